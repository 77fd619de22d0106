// The parameter strategy of the link-group component type: a master written to a group moves the
// group's members through the link-group API.
#ifndef LINKGROUP_PDBPARAMETERSTRATEGYFORLINKGROUP_H
#define LINKGROUP_PDBPARAMETERSTRATEGYFORLINKGROUP_H

#include "hlib_defs.h"
#include "pdb_ParameterStrategy.h"

namespace KRV {

// Needs no initialisation; holds no data.
class PDBParameterStrategyForLinkGroup : public PDB::ParameterStrategy {
public:
    PDBParameterStrategyForLinkGroup() = default;
    ~PDBParameterStrategyForLinkGroup() override {}

    // Links nothing while the database recalls or when it is not "Component".
    uint32 linkParameterProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                             uint32 y, PDB::ParameterInfo const& info, HVariant const& newValue,
                             HVariant const& oldValue, uint8 factor) const override;
};

} // namespace KRV

#endif // LINKGROUP_PDBPARAMETERSTRATEGYFORLINKGROUP_H
