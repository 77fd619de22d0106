/*
 * Gathers received parameter values in one process-wide list and later writes them to the
 * registered database under a single write lock. addParameter only stores a copy of each value;
 * update writes the list and empties it, and initialize selects the database and drops what was
 * gathered before.
 */
#include "comctrl_PdbParameterFlip.h"

#include "comctrl_Defs.h"

namespace ComControl {

PdbParameterFlip& PdbParameterFlip::getInstance() {
    static PdbParameterFlip instance;
    return instance;
}

uint32 PdbParameterFlip::initialize(unsigned pdbIndex, const PdbDirectory& dbs) {
    m_pdbIndex = pdbIndex;
    // Only the address is kept, so the directory must outlive this object's use of it.
    m_dbs = &dbs;
    m_items.clear();
    return COMCTRL_OK;
}

uint32 PdbParameterFlip::clear() {
    m_items.clear();
    return COMCTRL_OK;
}

uint32 PdbParameterFlip::addParameter(const unsigned& uniqId, const unsigned& addressIndex, const unsigned& x,
                                      const unsigned& y, const HVariant& value, const unsigned& factor) {
    ParameterFlipItem item;
    item.uniqId = uniqId;
    item.addressIndex = addressIndex;
    item.x = x;
    item.y = y;
    item.value = value;
    item.factor = factor;
    m_items.push_back(std::move(item));
    return COMCTRL_OK;
}

uint32 PdbParameterFlip::update() {
    PDB::IParameterDB& db = (*m_dbs)[m_pdbIndex];
    if (!db.isValid()) return COMCTRL_E_FAIL;
    uint32 result = COMCTRL_OK;
    (void)db.writeLock();
    for (const ParameterFlipItem& item : m_items) {
        // The component index is looked up at write time, so the list holds no index that could
        // have gone stale.
        const uint32 c = db.getComponentIndex(PDB::UniqId(item.uniqId));
        result |= db.setVariant(c, item.addressIndex, item.x, item.y, item.value,
                                static_cast<unsigned char>(item.factor & 0xFFu));
    }
    (void)db.writeUnlock();
    m_items.clear();
    return result;
}

}  // namespace ComControl
