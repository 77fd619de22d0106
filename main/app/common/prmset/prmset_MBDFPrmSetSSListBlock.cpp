/*
 * Packs a snapshot list into a container record of fixed-size entries and reads it back.
 * initialize starts the record before it stores the packed bytes; exportList opens the record,
 * then rebuilds number and name entry by entry.
 */
#include "prmset_MBDFPrmSetSSListBlock.h"

#include "fcache_MBDF.h"
#include "pdb_Defs.h"
#include "prmset_ListBlockCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace PRMSET {

uint32 MBDFPrmSetSSListBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFPrmSetSSListBlock>(TAG);
}

uint32 MBDFPrmSetSSListBlock::initialize(const char* subTag, const std::vector<SnapshotItem>& list) {
    const uint32 r = startRecord(TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    const uint16 n = static_cast<uint16>(list.size());
    try {
        std::vector<uint8> bytes(2 + size_t(kEntrySize) * n, 0);
        detail::putLE16(bytes.data(), n);
        for (uint32 i = 0; i < n; ++i) {
            // Entry i starts at 2 + 42 * i: entry 0 at byte 2, entry 1 at byte 44.
            uint8* entry = bytes.data() + 2 + size_t(kEntrySize) * i;
            detail::putLE16(entry, list[i].number);
            // The buffer starts zeroed, so a short name is padded; a name of 40 bytes or more
            // fills the field and leaves no terminator.
            std::memcpy(entry + 2, list[i].fileName.data(), std::min<size_t>(list[i].fileName.size(), kNameSize));
        }
        return detail::storeListData(*this, bytes);
    } catch (const std::bad_alloc&) {
        return PDB::PDB_E_BLOCKMEM;
    }
}

uint32 MBDFPrmSetSSListBlock::exportList(const char* subTag, std::vector<SnapshotItem>& out) const {
    out.clear();
    uint16 count = 0;
    const uint8* p = nullptr;
    uint32 room = 0;
    const uint32 r = detail::openList(*this, isValid(), subTag, count, p, room);
    if (HLIB_FAILED(r)) {
        return r;
    }
    for (uint32 i = 0; i < count; ++i, p += kEntrySize, room -= kEntrySize) {
        if (room < kEntrySize) {
            detail::reportShortList(__LINE__);
            break;
        }
        const char* name = reinterpret_cast<const char*>(p + 2);
        // The search for the end stops at 40 bytes, since a full name field has no zero to stop
        // at.
        out.push_back(SnapshotItem{detail::getLE16(p), std::string(name, strnlen(name, kNameSize))});
    }
    return PDB::PDB_OK;
}

bool MBDFPrmSetSSListBlock::isValid() const {
    return isRecordValid(TAG);
}

}  // namespace PRMSET
