/*
 * Resolves the setup parameters under one base address and recognises changes to them. bind looks
 * up an id for each sub-name and records the index range of the parameters whose names begin with
 * the base; the other methods rely on those results, so bind must succeed first.
 */
#include "functrigger_SetupArea.h"

#include "functrigger_Types.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterInfo.h"

namespace FuncTrigger {

SetupArea::SetupArea(const char* const (&subNames)[kSubCount], uint32 functionIndex)
    : m_subNames(subNames), m_functionIndex(functionIndex), m_first(0), m_end(0) {}

uint32 SetupArea::bind(const char* databaseName, const PDB::UniqId& component, const char* baseAddress) {
    PDB::IParameterDB& db = PDB::gPDBCollection[PDB::gPDBCollection._instanceId(databaseName)];
    const uint32 c = db.getComponentIndex(component);
    // Leaves before any member is touched, so an earlier binding survives an unknown component.
    if (c == 0xFFFFFFFFu)
        return FT_E_FAIL;
    m_base = baseAddress;
    for (uint32 i = 0; i < kSubCount; ++i) {
        m_ids[i] = db.getAddressId(component, (m_base + "/" + m_subNames[i]).c_str());
    }
    // With no matching name the range stays 0 to 0, which holds no index, so isSetupChange is
    // false.
    m_first = 0;
    m_end = 0;
    bool found = false;
    const uint32 count = db.addressNum(c);
    for (uint32 a = 0; a < count; ++a) {
        if (db.paramInfo(c, a).name().compare(0, m_base.size(), m_base) != 0)
            continue;
        if (!found)
            m_first = a;
        found = true;
        // Moves on with each match and ends one past the last: matches at 4, 5 and 7 give m_first
        // 4 and m_end 8.
        m_end = a + 1;
    }
    return HLIB_OK;
}

PDB::IParameterDB& SetupArea::database(uint32 sub) const {
    return PDB::gPDBCollection[m_ids[sub].instanceId()];
}

bool SetupArea::isParameter(uint32 sub, const PDB::IParameterDB& db, uint32 componentIndex,
                            uint32 parameterIndex) const {
    const PDB::AddressId& id = m_ids[sub];
    return id.isCached() && db.instanceId() == id.instanceId() && componentIndex == id.componentIndex() &&
           parameterIndex == id.addressIndex();
}

bool SetupArea::isSetupChange(const PDB::IParameterDB& db, uint32 componentIndex,
                              uint32 parameterIndex) const {
    // The function's id can speak for the whole range, since bind uses one database and component
    // for all of them.
    const PDB::AddressId& id = functionAddress();
    // The indexes first: most changes an output facade hears are of other components.
    return componentIndex == id.componentIndex() && parameterIndex >= m_first && parameterIndex < m_end &&
           id.isCached() && db.instanceId() == id.instanceId();
}

bool SetupArea::readFunction(uint32 x, uint32 y, HVariant& out) const {
    const PDB::AddressId& id = functionAddress();
    return !HLIB_FAILED(database(m_functionIndex).getVariant(out, id, x, y, nullptr, 0));
}

} // namespace FuncTrigger
