#include "linkgroup_PDBParameterStrategyForLinkGroup.h"

namespace KRV {

uint32 PDBParameterStrategyForLinkGroup::linkParameterProc(PDB::IParameterDB&, uint32, uint32, uint32, uint32,
                                                           PDB::ParameterInfo const&, HVariant const&,
                                                           HVariant const&, uint8) const {
    return HLIB_OK;
}

} // namespace KRV
