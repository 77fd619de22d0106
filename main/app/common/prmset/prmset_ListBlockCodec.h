// What the two list blocks share: the little-endian count, storing the bytes and the checks of
// reading them back.
#ifndef PRMSET_LISTBLOCKCODEC_H
#define PRMSET_LISTBLOCKCODEC_H

#include "fcache_MBDFAbstractBlock.h"
#include "hlib_defs.h"

#include <vector>

namespace PRMSET {
namespace detail {

inline void putLE16(uint8* p, uint16 v) {
    p[0] = static_cast<uint8>(v);
    p[1] = static_cast<uint8>(v >> 8);
}
inline void putLE32(uint8* p, uint32 v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8>(v >> (8 * i));
    }
}
inline uint16 getLE16(const uint8* p) { return static_cast<uint16>(p[0] | (p[1] << 8)); }
inline uint32 getLE32(const uint8* p) {
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

// The block's data becomes bytes; 0x80000001 when it cannot be stored.
HLIB_NODISCARD uint32 storeListData(FILECACHE::MBDFAbstractBlock& block, const std::vector<uint8>& bytes);

// Checks of a read: validity, sub-tag and the count. On 0 count holds the stored count and
// entries the data after it.
HLIB_NODISCARD uint32 openList(const FILECACHE::MBDFAbstractBlock& block, bool valid, const char* subTag,
                               uint16& count, const uint8*& entries, uint32& room);

// A count that runs past the data: reported to the debug-break hook.
void reportShortList(unsigned line);

}  // namespace detail
}  // namespace PRMSET

#endif  // PRMSET_LISTBLOCKCODEC_H
