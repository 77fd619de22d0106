/*
 * Saves one link group of the "Component" database as a big-endian record and writes such a record
 * back. A record is a header with the group's settings, followed by one entry per member. Export
 * collects the members and their sizes under a read lock, then fills the caller's buffer; import
 * checks the header and entry bounds before it takes the write lock and changes the group. Slot
 * numbers are not stored, so import finds each member again by comparing its component, address
 * and x/y with the group's slots.
 */
#include "pdb_LinkGroupContentsItem.h"

#include "hlib_cfg.h"
#include "linkgroup_LinkGroupAPI.h"
#include "pdb_ByteOrder.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_RecallBracket.h"

#include <cstring>
#include <string>
#include <vector>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/config/pdb_LinkGroupContentsItem";
// Four bytes go into the record; the terminating null is neither written nor compared.
const char kTag[] = "#LC1";
const char kComponentDB[] = "Component";
// A signed 32-bit level offset, then the 32-bit size of the member record without its padding.
constexpr uint32 kEntryHeaderSize = 8;
// What findIndex returns when no slot of the group holds the item.
constexpr uint32 kNoSlot = 65535;
constexpr uint8 kFactor = 255;

using KRV::LinkGroupAPI;
using detail::getBE16;
using detail::getBE32;
using detail::putBE16;
using detail::putBE32;

// Rounds up to a multiple of 4: 18 becomes 20, 20 stays 20. In 64 bits a size close to the 32-bit
// limit does not wrap to a small number.
uint64 padded(uint64 n) { return (n + 3) & ~uint64(3); }

AddressId const& ref(KRV::LinkGroupAddress a) { return LinkGroupAPI::getInstance().addressRef(a); }

// One member entry of a record that has been checked to hold together.
struct Entry {
    int32 offset;
    // Points into the caller's buffer, so an Entry is usable only as long as that buffer is.
    uint8 const* record;
    uint32 size;
};

struct Record {
    uint32 group = 0;
    bool active = false;
    uint8 mode = 0;
    uint32 typeCode = 0;
    // The group's own level, gain or on state; typeCode tells which.
    int32 master = 0;
    std::vector<Entry> entries;
};

// Header and tag; the tag with a debug break.
uint32 readHeader(void const* buffer, uint32 size, Record& out) {
    // The header size also covers the entry count at offset 16, which readEntries reads without a
    // check of its own. Call this first.
    if (buffer == nullptr || size < LinkGroupContentsItem::kHeaderSize) {
        return PDB_E_FAIL;
    }
    uint8 const* p = static_cast<uint8 const*>(buffer);
    if (std::memcmp(p, kTag, 4) != 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    out.group = getBE32(p + 4);
    out.active = p[8] != 0;
    out.mode = p[9];
    out.typeCode = getBE16(p + 10);
    // Brings back the sign: 0xFFFFFF9C is read as -100.
    out.master = static_cast<int32>(getBE32(p + 12));
    return PDB_OK;
}

// Every entry must lie inside the record before any of it is used: sizes in 64 bits, an 8-byte
// entry header, and a member record of at least a record header that ends inside the record.
uint32 readEntries(void const* buffer, uint32 size, Record& out) {
    uint8 const* p = static_cast<uint8 const*>(buffer);
    // A 16-bit count, so a damaged record can make the reserve below ask for 65535 entries at the
    // most.
    uint32 const count = getBE16(p + 16);
    uint64 pos = LinkGroupContentsItem::kHeaderSize;
    out.entries.clear();
    out.entries.reserve(count);
    for (uint32 i = 0; i < count; ++i) {
        if (uint64(size) < pos + kEntryHeaderSize) {
            return PDB_E_FAIL;
        }
        uint64 const k = getBE32(p + pos + 4);
        // The padding is not required here: with k = 18 the entry must have 8 + 18 = 26 bytes,
        // although the next one starts 28 bytes on. A last entry may therefore end without its
        // padding.
        if (k < 16 || uint64(size) < pos + kEntryHeaderSize + k) {
            return PDB_E_FAIL;
        }
        out.entries.push_back(
            Entry{static_cast<int32>(getBE32(p + pos)), p + pos + kEntryHeaderSize, static_cast<uint32>(k)});
        pos += kEntryHeaderSize + padded(k);
    }
    return PDB_OK;
}

// The member of slot s of group g in db as a kind-3 item.
SnapshotContentsItem memberItem(IParameterDB const& db, uint32 g, uint32 s) {
    // A temporary list builds the item from the slot's component ID, address, x and y; its first
    // element is returned.
    SnapshotContentsList list;
    UniqId const uid(db.getUInt32(ref(KRV::LINKGROUP_PARAMETER_COMPONENTID), g, s, nullptr, 0, nullptr));
    HVariant address;
    (void)db.getVariant(address, ref(KRV::LINKGROUP_PARAMETER_ADDRESS), g, s, nullptr, 0);
    (void)list.addParameter(db, uid, address.toStdString().c_str(),
                            db.getUInt32(ref(KRV::LINKGROUP_PARAMETER_X), g, s, nullptr, 0, nullptr),
                            db.getUInt32(ref(KRV::LINKGROUP_PARAMETER_Y), g, s, nullptr, 0, nullptr));
    return list.item(0);
}

bool groupValid(IParameterDB const& db, uint32 g) {
    return db.getBool(ref(KRV::LINKGROUP_VALID), g, 0, nullptr, 0, nullptr);
}

// Used slots of g in db, ascending.
std::vector<uint32> usedSlots(IParameterDB const& db, uint32 g) {
    std::vector<uint32> out;
    // The slots of an invalid group are not looked at; it counts as having no members.
    if (!groupValid(db, g)) {
        return out;
    }
    uint32 const slots = LinkGroupAPI::getInstance().slotNum();
    for (uint32 s = 0; s < slots; ++s) {
        // A component ID of 0 marks a free slot. Used slots need not be adjacent, so the whole
        // range is searched.
        if (db.getUInt32(ref(KRV::LINKGROUP_PARAMETER_COMPONENTID), g, s, nullptr, 0, nullptr) != 0) {
            out.push_back(s);
        }
    }
    return out;
}

// The database keeps the type as text; LinkGroupAPI::typeCode turns it into the number stored in
// records.
std::string groupType(IParameterDB const& db, uint32 g) {
    HVariant type;
    (void)db.getVariant(type, ref(KRV::LINKGROUP_TYPE), g, 0, nullptr, 0);
    return type.toStdString();
}

// Members whose record can be made now, with their record sizes; the record's size in 64 bits.
struct Members {
    // Each item with the slot it came from; sizes[i] belongs to items[i].
    std::vector<std::pair<uint32, SnapshotContentsItem>> items;
    std::vector<uint32> sizes;
    // Starts at the header size, so a group without members still makes a valid record.
    uint64 total = LinkGroupContentsItem::kHeaderSize;
};

// Both callers hold the read lock on db, which keeps the slots from changing between the reads
// made here.
Members collectMembers(IParameterDB const& db, uint32 g, ParameterDBCollection& collection) {
    Members out;
    for (uint32 s : usedSlots(db, g)) {
        SnapshotContentsItem item = memberItem(db, g, s);
        uint32 const k = item.isValid() ? item.exportBinarySize(true, collection) : 0;
        // A member whose component or parameter is gone has nothing to keep.
        if (k == 0) {
            // The slot is left out of the size, the count and the entries alike, so the record
            // stays consistent and its level offset is not saved.
            continue;
        }
        // A member record of 18 bytes adds 8 + 20 = 28.
        out.total += kEntryHeaderSize + padded(k);
        out.items.emplace_back(s, std::move(item));
        out.sizes.push_back(k);
    }
    return out;
}

}  // namespace

uint32 LinkGroupContentsItem::exportBinarySize() const {
    return exportBinarySize(gPDBCollection);
}

uint32 LinkGroupContentsItem::exportBinarySize(ParameterDBCollection& collection) const {
    IParameterDB const* db = findPDB(kComponentDB, collection);
    if (db == nullptr) {
        return 0;
    }
    MutexReadLocker lock(*db);
    if (!groupValid(*db, m_group)) {
        return 0;
    }
    uint64 const total = collectMembers(*db, m_group, collection).total;
    // 0 stands for failure, as a real record has at least its header. A total beyond 32 bits is
    // reported that way instead of being cut to a wrong small size.
    return total > 0xFFFFFFFFu ? 0u : static_cast<uint32>(total);
}

uint32 LinkGroupContentsItem::exportBinary(void* buffer, uint32 size, uint32 exportOption) const {
    return exportBinary(buffer, size, exportOption, gPDBCollection);
}

uint32 LinkGroupContentsItem::exportBinary(void* buffer, uint32 size, uint32 exportOption,
                                           ParameterDBCollection& collection) const {
    IParameterDB const* db = findPDB(kComponentDB, collection);
    if (buffer == nullptr || db == nullptr) {
        return PDB_E_FAIL;
    }
    // Held until the last entry is written, so the members measured below are the ones that go
    // out.
    MutexReadLocker lock(*db);
    if (!groupValid(*db, m_group)) {
        return PDB_E_FAIL;
    }
    // Measured again, because the group may have changed since the caller asked for the size.
    Members const members = collectMembers(*db, m_group, collection);
    // The count has to fit the 16-bit field at offset 16.
    if (members.total > size || members.items.size() > 0xFFFFu) {
        return PDB_E_FAIL;
    }
    uint8* p = static_cast<uint8*>(buffer);
    // Clears header bytes that no field below sets, so nothing left in the caller's buffer gets
    // into the record.
    std::memset(p, 0, kHeaderSize);
    std::memcpy(p, kTag, 4);
    putBE32(p + 4, m_group);
    p[8] = db->getBool(ref(KRV::LINKGROUP_ACTIVE), m_group, 0, nullptr, 0, nullptr) ? 1 : 0;
    p[9] = static_cast<uint8>(db->getUInt32(ref(KRV::LINKGROUP_MODE), m_group, 0, nullptr, 0, nullptr));
    uint32 const code = LinkGroupAPI::typeCode(groupType(*db, m_group));
    putBE16(p + 10, code);
    int32 master = 0;
    switch (code) {
        case LinkGroupAPI::TYPE_LEVEL:
            master = db->getSInt32(ref(KRV::LINKGROUP_LEVEL), m_group, 0, nullptr, 0, nullptr);
            break;
        case LinkGroupAPI::TYPE_GAIN:
            master = db->getSInt32(ref(KRV::LINKGROUP_GAIN), m_group, 0, nullptr, 0, nullptr);
            break;
        case LinkGroupAPI::TYPE_ON:
            master = db->getBool(ref(KRV::LINKGROUP_ON), m_group, 0, nullptr, 0, nullptr) ? 1 : 0;
            break;
        default:
            // The tag and some fields are already in the buffer by now; after a failure its
            // content must not be used as a record.
            return PDB_E_FAIL;
    }
    // The cast keeps the bit pattern, so a negative level or gain survives: -100 is stored as
    // 0xFFFFFF9C.
    putBE32(p + 12, static_cast<uint32>(master));
    putBE16(p + 16, static_cast<uint32>(members.items.size()));
    uint64 pos = kHeaderSize;
    for (size_t i = 0; i < members.items.size(); ++i) {
        uint32 const s = members.items[i].first;
        uint32 const k = members.sizes[i];
        putBE32(p + pos,
                static_cast<uint32>(db->getSInt32(ref(KRV::LINKGROUP_PARAMETER_LEVELOFFSET), m_group, s, nullptr, 0,
                                                  nullptr)));
        // The unpadded size; readEntries works out the padding again with the same rounding, so
        // the two must change together.
        putBE32(p + pos + 4, k);
        if (HLIB_FAILED(members.items[i].second.exportBinary(p + pos + kEntryHeaderSize, k, exportOption, true,
                                                              collection))) {
            return PDB_E_FAIL;
        }
        uint64 const end = pos + kEntryHeaderSize + padded(k);
        // Zeroes the padding: with k = 18 these are the 2 bytes before the next entry. With k a
        // multiple of 4 the length is 0.
        std::memset(p + pos + kEntryHeaderSize + k, 0, static_cast<size_t>(end - (pos + kEntryHeaderSize + k)));
        pos = end;
    }
    return PDB_OK;
}

uint32 LinkGroupContentsItem::importBinary(void const* buffer, uint32 size, ImportAttr const& attr) const {
    return importBinary(buffer, size, attr, gPDBCollection);
}

uint32 LinkGroupContentsItem::importBinary(void const* buffer, uint32 size, ImportAttr const& attr,
                                           ParameterDBCollection& collection) const {
    if (buffer == nullptr || size < kHeaderSize) {
        return PDB_E_FAIL;
    }
    IParameterDB* db = findPDB(kComponentDB, collection);
    if (db == nullptr) {
        return PDB_E_FAIL;
    }
    Record record;
    uint32 r = readHeader(buffer, size, record);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Done before the lock and the first write, so a record with a broken entry leaves the group
    // as it was.
    r = readEntries(buffer, size, record);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // The write lock for the whole import: no other writer's link falls between the fields.
    RecallBracket bracket(*db, RecallBracket::RECALL);
    if (!bracket.isLocked()) {
        return PDB_E_FAIL;
    }
    uint32 const g = record.group;
    // A group that is gone or has another type by now is skipped and reported as success. The type
    // must match because it decides what the master value means: a stored gain must not end up as
    // a level.
    if (!groupValid(*db, g) || LinkGroupAPI::typeCode(groupType(*db, g)) != record.typeCode) {
        return PDB_OK;
    }
    (void)db->setBool(ref(KRV::LINKGROUP_ACTIVE), g, 0, record.active, kFactor);
    (void)db->setUInt32(ref(KRV::LINKGROUP_MODE), g, 0, record.mode, kFactor);
    switch (record.typeCode) {
        case LinkGroupAPI::TYPE_LEVEL:
            (void)db->setSInt32(ref(KRV::LINKGROUP_LEVEL), g, 0, record.master, kFactor);
            break;
        case LinkGroupAPI::TYPE_GAIN:
            (void)db->setSInt32(ref(KRV::LINKGROUP_GAIN), g, 0, record.master, kFactor);
            break;
        default:
            (void)db->setBool(ref(KRV::LINKGROUP_ON), g, 0, record.master != 0, kFactor);
            break;
    }
    for (Entry const& entry : record.entries) {
        SnapshotContentsItem item;
        // This call, with false, fills the item that findIndex compares. The one with true comes
        // after the slot is found, so a parameter that is no longer in the group is passed over.
        if (HLIB_FAILED(item.importBinary(entry.record, entry.size, false, attr, collection))) {
            continue;
        }
        uint32 const s = findIndex(*db, item, g);
        if (s == kNoSlot) {
            // One unmatched member does not end the import; the remaining entries are still
            // handled.
            continue;
        }
        (void)item.importBinary(entry.record, entry.size, true, attr, collection);
        (void)db->setSInt32(ref(KRV::LINKGROUP_PARAMETER_LEVELOFFSET), g, s, entry.offset, kFactor);
    }
    return PDB_OK;
}

// Looks at the header alone, so success says nothing about the entries. On failure *group is left
// unchanged.
uint32 LinkGroupContentsItem::exportLinkGroupIndex(void const* buffer, uint32 size, uint32* group) {
    if (group == nullptr) {
        return PDB_E_FAIL;
    }
    Record record;
    uint32 const r = readHeader(buffer, size, record);
    if (HLIB_FAILED(r)) {
        return r;
    }
    *group = record.group;
    return PDB_OK;
}

// Adds the parameters a record covers to the list: the group's active flag, mode and master value,
// then its members. The values in the record are not written to the group.
uint32 LinkGroupContentsItem::exportContentsList(void const* buffer, uint32 size, SnapshotContentsList& list) {
    Record record;
    uint32 r = readHeader(buffer, size, record);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Checked before the first use of ref, which takes its addresses from this same LinkGroupAPI.
    if (!LinkGroupAPI::getInstance().isValid()) {
        return PDB_E_FAIL;
    }
    r = readEntries(buffer, size, record);
    if (HLIB_FAILED(r)) {
        return r;
    }
    uint32 const g = record.group;
    (void)list.addParameter(ref(KRV::LINKGROUP_ACTIVE), g, 0);
    (void)list.addParameter(ref(KRV::LINKGROUP_MODE), g, 0);
    // Already right for TYPE_LEVEL, whose case below has nothing to set.
    KRV::LinkGroupAddress master = KRV::LINKGROUP_LEVEL;
    switch (record.typeCode) {
        case LinkGroupAPI::TYPE_LEVEL:
            break;
        case LinkGroupAPI::TYPE_GAIN:
            master = KRV::LINKGROUP_GAIN;
            break;
        case LinkGroupAPI::TYPE_ON:
            master = KRV::LINKGROUP_ON;
            break;
        default:
            // Active and mode are in the list by now, so a caller that gets this failure holds a
            // partly extended list.
            return PDB_E_FAIL;
    }
    (void)list.addParameter(ref(master), g, 0);
    for (Entry const& entry : record.entries) {
        SnapshotContentsItem item;
        (void)item.importBinary(entry.record, entry.size, false, ImportAttr());
        // The item names its own database, looked up in the global collection as there is no
        // collection parameter here. A member whose database is not found is left out.
        IParameterDB* db = findPDB(item.pdbName(), gPDBCollection);
        if (db != nullptr) {
            (void)list.addParameter(*db, item.uniqId(), item.address().c_str(), item.x(), item.y());
        }
    }
    return PDB_OK;
}

// Returns the slot of group g that holds the same parameter as item, or kNoSlot. Items of another
// kind or another database cannot match.
uint32 findIndex(IParameterDB& db, SnapshotContentsItem const& item, uint32 g) {
    if (item.kind() != SnapshotContentsItem::KIND_PARAMETER || item.pdbName() != db.name()) {
        return kNoSlot;
    }
    // importBinary calls this with the write lock already held, so the lock has to let its holder
    // read as well.
    MutexReadLocker lock(db);
    // Slots come in ascending order, so if a parameter is in the group twice the lowest slot is
    // returned.
    for (uint32 s : usedSlots(db, g)) {
        uint32 const uid = db.getUInt32(ref(KRV::LINKGROUP_PARAMETER_COMPONENTID), g, s, nullptr, 0, nullptr);
        HVariant address;
        (void)db.getVariant(address, ref(KRV::LINKGROUP_PARAMETER_ADDRESS), g, s, nullptr, 0);
        // The ID alone is not enough: the component that has it now must also carry the name
        // stored in the item. Address, x and y then single out one parameter of that component.
        if (uid == item.uniqId().value() && db.componentName(db.getComponentIndex(UniqId(uid))) == item.componentName() &&
            address.toStdString() == item.address() &&
            db.getUInt32(ref(KRV::LINKGROUP_PARAMETER_X), g, s, nullptr, 0, nullptr) == item.x() &&
            db.getUInt32(ref(KRV::LINKGROUP_PARAMETER_Y), g, s, nullptr, 0, nullptr) == item.y()) {
            return s;
        }
    }
    return kNoSlot;
}

}  // namespace PDB
