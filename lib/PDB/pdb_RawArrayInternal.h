// Helpers shared by the storage classes: block clipping and float truncation.
#ifndef PDB_RAWARRAYINTERNAL_H
#define PDB_RAWARRAYINTERNAL_H

#include "hlib_defs.h"
#include "pdb_Defs.h"

#include <cmath>
#include <cstdint>

namespace PDB {
namespace detail {

// Elements to copy between storages: n, and PDB_S_PARTIAL when fewer than num fit.
inline uint32 clipBlock(uint32 dstCount, uint32 dstPos, uint32 srcCount, uint32 srcPos, uint32 num, uint32& n) {
    n = 0;
    if (dstPos >= dstCount || srcPos >= srcCount) {
        return PDB_S_PARTIAL;
    }
    uint32 r = PDB_OK;
    n = num;
    if (dstCount - dstPos < num) {
        n = dstCount - dstPos;
        r = PDB_S_PARTIAL;
    }
    if (n > srcCount - srcPos) {
        n = srcCount - srcPos;
        r = PDB_S_PARTIAL;
    }
    return r;
}

// Elements to copy from an image holding available elements, from start on.
inline uint32 clipImage(uint64 available, uint32 start, uint32 num, uint32& n) {
    n = 0;
    if (available <= start) {
        return PDB_S_PARTIAL;
    }
    uint64 const rest = available - start;
    if (rest < num) {
        n = static_cast<uint32>(rest);
        return PDB_S_PARTIAL;
    }
    n = num;
    return PDB_OK;
}

// Truncation toward zero that stays defined for NaN (0) and out-of-range values (saturated).
inline int32 truncToInt32(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    if (f >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (f < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32>(f);
}

inline int64 truncToInt64(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    if (f >= 9223372036854775808.0f) {
        return INT64_MAX;
    }
    if (f < -9223372036854775808.0f) {
        return INT64_MIN;
    }
    return static_cast<int64>(f);
}

// Item sizes whose stride fits 32 bits.
inline bool isItemSizeUsable(uint32 itemSize) { return itemSize != 0 && itemSize <= 0xFFFFFFFCu; }

}  // namespace detail
}  // namespace PDB

#endif  // PDB_RAWARRAYINTERNAL_H
