/*
 * Keeps the ordered list of database pieces a preset consists of and turns a single piece into its
 * record and back. The component and parameter adders end in append, which checks the texts and
 * the uniq id, notes the component's current name and pushes the item; addItem takes a finished
 * one instead. Records are written and read by the detail helpers, to which an item passes its own
 * fields together with the uniq id of the component to work on. Values travel straight between
 * record and database; an item holds only the identity of its piece.
 */
#include "pdb_PresetContentsList.h"

#include "hlib_cfg.h"
#include "pdb_ContentsRecord.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDBCollection.h"

#include <cstring>

namespace PDB {

namespace {

constexpr size_t kMaxText = 255;
const char kSrc[] = "lib/PDB/pdb_PresetFile";
const char kMagic[] = "#PC1";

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
    return detail::isValidPiece(detail::ContentsPiece{m_kind, m_pdbName, m_componentName, m_address, m_uniqId, m_x, m_y});
}

uint32 PresetContentsItem::exportBinarySize(IParameterDB const& db, UniqId const& uid, bool withValues) const {
    detail::ContentsPiece const piece{m_kind, m_pdbName, m_componentName, m_address, uid, m_x, m_y};
    return detail::contentsRecordSize(db, piece, withValues, kSrc);
}

uint32 PresetContentsItem::exportBinary(IParameterDB const& db, UniqId const& uid, void* buffer, uint32 size,
                                        uint32 version, bool withValues) const {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_BADDATA;
    }
    detail::ContentsPiece const piece{m_kind, m_pdbName, m_componentName, m_address, uid, m_x, m_y};
    return detail::writeContentsRecord(db, piece, kMagic, buffer, size, version, withValues, kSrc);
}

uint32 PresetContentsItem::importBinary(IParameterDB& db, UniqId const& uid, void const* data, uint32 size,
                                        bool withValues, ImportAttr const& attr, bool noRecallBracket) {
    // Data shorter than the fixed header is refused before clear, so the item keeps its old state
    // in that case.
    if (data == nullptr || size < detail::kContentsHeaderSize) {
        return PDB_E_ARG;
    }
    (void)clear();
    detail::ContentsHead head;
    uint32 const r = detail::readContentsHead(data, size, kMagic, head, kSrc);
    // The head's fields are taken over before the result is tested, so after a failure the item
    // may differ from its old state and only the return value tells.
    m_kind = head.kind;
    m_pdbName = head.pdbName;
    m_uniqId = head.uid;
    m_componentName = head.componentName;
    m_address = head.address;
    m_x = head.x;
    m_y = head.y;
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (!withValues || !head.hasValues) {
        return PDB_OK;
    }
    // The head must fit before size - offset is formed: with a head of 120 bytes and a size of 100
    // the unsigned difference would wrap to 4294967276. The check also makes headSize fit the cast
    // to uint32.
    if (head.headSize > size) {
        return PDB_E_BADDATA;
    }
    // Kinds above 3 name no piece of a database, so their values are left unread.
    if (head.kind > KIND_PARAMETER) {
        return PDB_OK;
    }
    uint32 const offset = static_cast<uint32>(head.headSize);
    detail::ValuesImport const how{!noRecallBracket, true, false};
    return detail::importContentsValues(db, head, uid, static_cast<uint8 const*>(data) + offset, size - offset,
                                        attr, how, kSrc);
}

uint32 PresetContentsItem::exportOneData(uint8 type, uint32 elementSize, HVariant const& value, void* out,
                                         uint32 room) {
    return detail::exportElement(type, elementSize, value, out, room, kSrc);
}

uint32 PresetContentsItem::importOneData(uint8 type, uint32 elementSize, HVariant& value, void const* in,
                                         uint32 room) {
    return detail::importElement(type, elementSize, value, in, room, kSrc);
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
    // Looking at no more than 256 bytes is enough: a text of 300 bytes gives 256 and fails the
    // upper limit, and the scan does not run on through an unterminated one.
    size_t const n = strnlen(text, kMaxText + 1);
    return n >= 1 && n <= kMaxText;
}

bool PresetContentsList::isValidString(std::string const& text) {
    return detail::isProperText(text);
}

uint32 PresetContentsList::append(uint32 kind, IParameterDB const& db, UniqId const& uid, char const* address,
                                  uint32 x, uint32 y) {
    // Component items carry no address, so theirs is not checked and stays empty with x = y = 0.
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
    // append checks the address too, but the lookup below needs it first.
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

// A reference into the list holds only until the next add or clear, as the vector may move its
// elements; the shared empty item lives on.
PresetContentsItem const& PresetContentsList::item(uint32 n) const {
    static PresetContentsItem const empty;
    return n < m_items.size() ? m_items[n] : empty;
}

} // namespace PDB
