#include "pdb_PresetContentsList.h"

#include "pdb_Defs.h"
#include "pdb_ParameterDBCollection.h"

#include <cstring>

namespace PDB {

namespace {

constexpr size_t kMaxText = 255;

} // namespace

PresetContentsItem::PresetContentsItem() : m_kind(KIND_NONE), m_x(0), m_y(0) {}

uint32 PresetContentsItem::clear() {
    m_kind = KIND_NONE;
    m_pdbName.clear();
    m_uniqId.clear();
    m_componentName.clear();
    m_address.clear();
    m_x = 0;
    m_y = 0;
    return PDB_OK;
}

bool PresetContentsItem::isValid() const {
    if (m_kind > KIND_PARAMETER) {
        return true;
    }
    if (!PresetContentsList::isValidString(m_pdbName)) {
        return false;
    }
    if (m_kind == KIND_PARAMETERDB) {
        return true;
    }
    if (!m_uniqId.isValid() || !PresetContentsList::isValidString(m_componentName)) {
        return false;
    }
    if (m_kind == KIND_COMPONENT) {
        return true;
    }
    if (!PresetContentsList::isValidString(m_address)) {
        return false;
    }
    return m_kind == KIND_PARAMETER || (m_x != 0 && m_y != 0);
}

PresetContentsList::PresetContentsList() {}

PresetContentsList::~PresetContentsList() {}

uint32 PresetContentsList::clear() {
    m_items.clear();
    return PDB_OK;
}

bool PresetContentsList::isValidString(char const* text) {
    if (text == nullptr) {
        return false;
    }
    size_t const n = strnlen(text, kMaxText + 1);
    return n >= 1 && n <= kMaxText;
}

bool PresetContentsList::isValidString(std::string const& text) {
    return !text.empty() && text.size() <= kMaxText;
}

uint32 PresetContentsList::append(uint32 kind, IParameterDB const& db, UniqId const& uid, char const* address,
                                  uint32 x, uint32 y) {
    bool const withAddress = kind != PresetContentsItem::KIND_COMPONENT;
    if (!isValidString(db.name()) || !uid.isValid() || (withAddress && !isValidString(address))) {
        return PDB_E_ARG;
    }
    PresetContentsItem item;
    item.m_kind = kind;
    item.m_pdbName = db.name();
    item.m_uniqId = uid;
    item.m_componentName = db.componentName(db.getComponentIndex(uid));
    if (withAddress) {
        item.m_address = address;
        item.m_x = x;
        item.m_y = y;
    }
    m_items.push_back(std::move(item));
    return PDB_OK;
}

uint32 PresetContentsList::addComponent(IParameterDB const& db, UniqId const& uid) {
    return append(PresetContentsItem::KIND_COMPONENT, db, uid, nullptr, 0, 0);
}

uint32 PresetContentsList::addParameterArray(IParameterDB const& db, UniqId const& uid, char const* address) {
    if (!isValidString(address)) {
        return PDB_E_ARG;
    }
    ParameterInfo const& info = db.paramInfo(db.getComponentIndex(uid), db.getAddressIndex(uid, address));
    return append(PresetContentsItem::KIND_PARAMETER_ARRAY, db, uid, address, info.xSize(), info.ySize());
}

uint32 PresetContentsList::addParameter(IParameterDB const& db, UniqId const& uid, char const* address,
                                        uint32 x, uint32 y) {
    return append(PresetContentsItem::KIND_PARAMETER, db, uid, address, x, y);
}

uint32 PresetContentsList::addParameterArray(AddressId const& id) {
    IParameterDB const& db = gPDBCollection[gPDBCollection._instanceId(id.pdbName().c_str())];
    return addParameterArray(db, id.uniqId(), id.address().c_str());
}

uint32 PresetContentsList::addParameter(AddressId const& id, uint32 x, uint32 y) {
    IParameterDB const& db = gPDBCollection[gPDBCollection._instanceId(id.pdbName().c_str())];
    return addParameter(db, id.uniqId(), id.address().c_str(), x, y);
}

uint32 PresetContentsList::addItem(PresetContentsItem const& item) {
    if (!item.isValid()) {
        return PDB_E_ARG;
    }
    m_items.push_back(item);
    return PDB_OK;
}

PresetContentsItem const& PresetContentsList::item(uint32 n) const {
    static PresetContentsItem const empty;
    return n < m_items.size() ? m_items[n] : empty;
}

} // namespace PDB
