/*
 * Packs a list of 32-bit link-group indexes into a container record and reads it back, leaving the
 * byte work to the detail helpers. initialize starts the record under its sub-tag and then stores
 * the packed list; exportList opens the record and takes the indexes out in stored order.
 */
#include "prmset_MBDFPrmSetLinkGroupListBlock.h"

#include "fcache_MBDF.h"
#include "pdb_Defs.h"
#include "prmset_ListBlockCodec.h"

#include <new>

namespace PRMSET {

uint32 MBDFPrmSetLinkGroupListBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFPrmSetLinkGroupListBlock>(TAG);
}

uint32 MBDFPrmSetLinkGroupListBlock::initialize(const char* subTag, const std::vector<uint32>& list) {
    const uint32 r = startRecord(TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    const uint16 n = static_cast<uint16>(list.size());
    try {
        // The count takes 2 bytes and each index 4, so three indexes make 2 + 4 * 3 = 14 bytes.
        std::vector<uint8> bytes(2 + size_t(kEntrySize) * n, 0);
        detail::putLE16(bytes.data(), n);
        for (uint32 i = 0; i < n; ++i) {
            detail::putLE32(bytes.data() + 2 + size_t(kEntrySize) * i, list[i]);
        }
        return detail::storeListData(*this, bytes);
    } catch (const std::bad_alloc&) {
        return PDB::PDB_E_BLOCKMEM;
    }
}

uint32 MBDFPrmSetLinkGroupListBlock::exportList(const char* subTag, std::vector<uint32>& out) const {
    out.clear();
    uint16 count = 0;
    const uint8* p = nullptr;
    uint32 room = 0;
    const uint32 r = detail::openList(*this, isValid(), subTag, count, p, room);
    if (HLIB_FAILED(r)) {
        return r;
    }
    for (uint32 i = 0; i < count; ++i, p += kEntrySize, room -= kEntrySize) {
        // Checked before each read, so p stays inside the data and room cannot wrap below zero.
        if (room < kEntrySize) {
            detail::reportShortList(__LINE__);
            break;
        }
        out.push_back(detail::getLE32(p));
    }
    return PDB::PDB_OK;
}

bool MBDFPrmSetLinkGroupListBlock::isValid() const {
    return isRecordValid(TAG);
}

}  // namespace PRMSET
