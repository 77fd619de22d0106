/*
 * Describes pieces of databases and turns each one into a binary record and back. An item only
 * names its piece; the values stay in a database that is looked up by name at export or import, so
 * one record can be written from one collection and read into another. The adders that start from
 * a database build their items through append, while addItem takes a finished one. The record
 * layout is left to the detail helpers, and overloads without a collection work on gPDBCollection.
 */
#include "pdb_SnapshotContentsList.h"

#include "hlib_cfg.h"
#include "pdb_ContentsRecord.h"
#include "pdb_Defs.h"
#include "pdb_PresetContentsList.h"

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_SnapshotFile";
const char kMagic[] = "#SC1";

}  // namespace

SnapshotContentsItem::SnapshotContentsItem() : m_kind(KIND_NONE), m_x(0), m_y(0) {}

uint32 SnapshotContentsItem::clear() {
    *this = SnapshotContentsItem();
    return PDB_OK;
}

bool SnapshotContentsItem::isValid() const {
    return detail::isValidPiece(
        detail::ContentsPiece{m_kind, m_pdbName, m_componentName, m_address, m_uniqId, m_x, m_y});
}

// All seven fields count, so two array items for the same address taken at different sizes are
// unequal. SnapshotData::clean relies on this when it matches a stored record to a list entry.
bool SnapshotContentsItem::operator==(SnapshotContentsItem const& o) const {
    return m_kind == o.m_kind && m_pdbName == o.m_pdbName && m_uniqId == o.m_uniqId &&
           m_componentName == o.m_componentName && m_address == o.m_address && m_x == o.m_x && m_y == o.m_y;
}

IParameterDB* SnapshotContentsItem::findPDB(std::string const& name, ParameterDBCollection& collection) {
    return PDB::findPDB(name, collection);
}

uint32 SnapshotContentsItem::exportBinarySize(bool withValues) const {
    return exportBinarySize(withValues, gPDBCollection);
}

uint32 SnapshotContentsItem::exportBinarySize(bool withValues, ParameterDBCollection& collection) const {
    detail::ContentsPiece const piece{m_kind, m_pdbName, m_componentName, m_address, m_uniqId, m_x, m_y};
    // The head is sized from the item's own fields, so no database is needed without values or for
    // a kind above 3. Only the size with values depends on what the live database holds.
    if (!withValues || m_kind > KIND_PARAMETER) {
        return static_cast<uint32>(detail::contentsHeadSize(piece));
    }
    IParameterDB const* db = findPDB(m_pdbName, collection);
    return db != nullptr ? detail::contentsRecordSize(*db, piece, true, kSrc) : 0u;
}

uint32 SnapshotContentsItem::exportBinary(void* buffer, uint32 size, uint32 version, bool withValues) const {
    return exportBinary(buffer, size, version, withValues, gPDBCollection);
}

uint32 SnapshotContentsItem::exportBinary(void* buffer, uint32 size, uint32 version, bool withValues,
                                          ParameterDBCollection& collection) const {
    // The item is checked before anything is sized or looked up. The buffer test below covers just
    // the head; the full size goes on to the writer. Unlike the size query, this needs an existing
    // database even without values, because the writer takes it by reference.
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_BADDATA;
    }
    detail::ContentsPiece const piece{m_kind, m_pdbName, m_componentName, m_address, m_uniqId, m_x, m_y};
    if (buffer == nullptr || size < detail::contentsHeadSize(piece)) {
        return PDB_E_ARG;
    }
    IParameterDB const* db = findPDB(m_pdbName, collection);
    if (db == nullptr) {
        return PDB_E_NULLOBJECT;
    }
    return detail::writeContentsRecord(*db, piece, kMagic, buffer, size, version, withValues, kSrc);
}

uint32 SnapshotContentsItem::importBinary(void const* data, uint32 size, bool withValues, ImportAttr const& attr) {
    return importBinary(data, size, withValues, attr, gPDBCollection);
}

uint32 SnapshotContentsItem::importBinary(void const* data, uint32 size, bool withValues, ImportAttr const& attr,
                                          ParameterDBCollection& collection) {
    // A null or too short input is refused before the item is cleared, so the item keeps its old
    // contents in that case and in no later failure.
    if (data == nullptr || size < detail::kContentsHeaderSize) {
        return PDB_E_ARG;
    }
    (void)clear();
    detail::ContentsHead head;
    // The fields are filled from the head before the result is tested, so after an error the item
    // holds whatever the reader left in the head.
    uint32 const r = detail::readContentsHead(data, size, kMagic, head, kSrc);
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
    // A record of a kind above 3 names no database: there is nothing to recall.
    if (!withValues || !head.hasValues || head.kind > KIND_PARAMETER) {
        return PDB_OK;
    }
    // A record that announces values needs at least one byte after its head: a 40-byte head in a
    // 40-byte record is refused. Passing this test also proves that the head size fits 32 bits, so
    // the cast and the subtraction below cannot wrap.
    if (head.headSize >= size) {
        return PDB_E_BADDATA;
    }
    IParameterDB* db = findPDB(head.pdbName, collection);
    // The item keeps the head it has just read, so the caller can still see which database the
    // record names when that database is missing.
    if (db == nullptr) {
        return PDB_E_NULLOBJECT;
    }
    uint32 const offset = static_cast<uint32>(head.headSize);
    detail::ValuesImport const how{true, false, true};
    return detail::importContentsValues(*db, head, head.uid, static_cast<uint8 const*>(data) + offset,
                                        size - offset, attr, how, kSrc);
}

uint32 SnapshotContentsItem::exportOneData(uint8 type, uint32 elementSize, HVariant const& value, void* out,
                                           uint32 room) {
    return detail::exportElement(type, elementSize, value, out, room, kSrc);
}

uint32 SnapshotContentsItem::importOneData(uint8 type, uint32 elementSize, HVariant& value, void const* in,
                                           uint32 room) {
    return detail::importElement(type, elementSize, value, in, room, kSrc);
}

// ---- list

SnapshotContentsList::SnapshotContentsList() {}

SnapshotContentsList::~SnapshotContentsList() {}

uint32 SnapshotContentsList::clear() {
    m_items.clear();
    return PDB_OK;
}

bool SnapshotContentsList::isValidString(char const* text) { return PresetContentsList::isValidString(text); }

bool SnapshotContentsList::isValidString(std::string const& text) { return detail::isProperText(text); }

uint32 SnapshotContentsList::append(uint32 kind, IParameterDB const& db, UniqId const& uid, char const* address,
                                    uint32 x, uint32 y) {
    // Each step up in kind needs more: 0 a database name, 1 also a uniq id, 2 and 3 also an
    // address. For kind 1 withAddress is false, so the null address passed by addComponent is
    // never examined.
    bool const withComponent = kind != SnapshotContentsItem::KIND_PARAMETERDB;
    bool const withAddress = withComponent && kind != SnapshotContentsItem::KIND_COMPONENT;
    if (!isValidString(db.name()) || (withComponent && !uid.isValid()) ||
        (withAddress && !isValidString(address))) {
        return PDB_E_ARG;
    }
    SnapshotContentsItem item;
    item.m_kind = kind;
    item.m_pdbName = db.name();
    if (withComponent) {
        item.m_uniqId = uid;
        // The component name is read from db at this moment and kept in the item. An id that db
        // does not hold is not refused here; SnapshotData::store checks for presence when it
        // captures.
        item.m_componentName = db.componentName(db.getComponentIndex(uid));
    }
    if (withAddress) {
        item.m_address = address;
        item.m_x = x;
        item.m_y = y;
    }
    m_items.push_back(std::move(item));
    return PDB_OK;
}

uint32 SnapshotContentsList::addParameterDB(IParameterDB const& db) {
    return append(SnapshotContentsItem::KIND_PARAMETERDB, db, UniqId(), nullptr, 0, 0);
}

uint32 SnapshotContentsList::addComponent(IParameterDB const& db, UniqId const& uid) {
    return append(SnapshotContentsItem::KIND_COMPONENT, db, uid, nullptr, 0, 0);
}

uint32 SnapshotContentsList::addParameterArray(IParameterDB const& db, UniqId const& uid, char const* address) {
    // append tests the address again, but the lookup below uses it earlier, so a null pointer must
    // be stopped here.
    if (!isValidString(address)) {
        return PDB_E_ARG;
    }
    ParameterInfo const& info = db.paramInfo(db.getComponentIndex(uid), db.getAddressIndex(uid, address));
    return append(SnapshotContentsItem::KIND_PARAMETER_ARRAY, db, uid, address, info.xSize(), info.ySize());
}

uint32 SnapshotContentsList::addParameter(IParameterDB const& db, UniqId const& uid, char const* address, uint32 x,
                                          uint32 y) {
    return append(SnapshotContentsItem::KIND_PARAMETER, db, uid, address, x, y);
}

uint32 SnapshotContentsList::addParameterArray(AddressId const& id) {
    IParameterDB const& db = gPDBCollection[gPDBCollection._instanceId(id.pdbName().c_str())];
    return addParameterArray(db, id.uniqId(), id.address().c_str());
}

uint32 SnapshotContentsList::addParameter(AddressId const& id, uint32 x, uint32 y) {
    IParameterDB const& db = gPDBCollection[gPDBCollection._instanceId(id.pdbName().c_str())];
    return addParameter(db, id.uniqId(), id.address().c_str(), x, y);
}

uint32 SnapshotContentsList::addItem(SnapshotContentsItem const& item) {
    if (!item.isValid()) {
        return PDB_E_ARG;
    }
    m_items.push_back(item);
    return PDB_OK;
}

// The reference points into the vector, so it is good only until the list is next changed. The
// empty item is built on first use and has kind 4.
SnapshotContentsItem const& SnapshotContentsList::item(uint32 n) const {
    static SnapshotContentsItem const empty;
    return n < m_items.size() ? m_items[n] : empty;
}

}  // namespace PDB
