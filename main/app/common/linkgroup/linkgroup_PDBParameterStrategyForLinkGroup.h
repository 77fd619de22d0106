// The parameter strategy of the link-group component type.
// Stand-in: it holds the strategy's place in the component type so that the type registers and its
// parameters can be written, but it applies no link: linkParameterProc answers 0 and a change of a
// group's master value moves no member. The link-group API, which makes every member follow its
// master, replaces it in place.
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

    uint32 linkParameterProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                             uint32 y, PDB::ParameterInfo const& info, HVariant const& newValue,
                             HVariant const& oldValue, uint8 factor) const override;
};

} // namespace KRV

#endif // LINKGROUP_PDBPARAMETERSTRATEGYFORLINKGROUP_H
