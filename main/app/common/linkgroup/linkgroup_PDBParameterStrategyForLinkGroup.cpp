/*
 * Forwards writes of link-group parameters to the one LinkGroupAPI instance, which decides whether
 * they move members.
 */
#include "linkgroup_PDBParameterStrategyForLinkGroup.h"

#include "linkgroup_LinkGroupAPI.h"
#include "pdb_IParameterDB.h"

namespace KRV {

uint32 PDBParameterStrategyForLinkGroup::linkParameterProc(PDB::IParameterDB& db, uint32 componentIndex,
                                                           uint32 addressIndex, uint32 x, uint32 y,
                                                           PDB::ParameterInfo const& info, HVariant const& newValue,
                                                           HVariant const& oldValue, uint8 factor) const {
    // Checked before the API is reached, so a recall that sets a master from 0 to 3 leaves both a
    // member at -10 and its offset untouched.
    if (db._IsRecalling() || db.name() != "Component") {
        return 0;
    }
    return LinkGroupAPI::getInstance().linkParameterProc(db, componentIndex, addressIndex, x, y, info, newValue,
                                                         oldValue, factor);
}

} // namespace KRV
