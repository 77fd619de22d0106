/*
 * Reverses bytes in place by swapping from both ends towards the middle, for one value or for each
 * whole element of an array.
 */
#include "hlib_swapEndian.h"

#include <utility>

namespace {

inline void reverse(uint8* p, uint32 n) {
    // n must be at least 1, since n - 1 would wrap for 0; n = 4 swaps bytes 0 and 3, then 1 and 2.
    for (uint32 i = 0, j = n - 1; i < j; ++i, --j) {
        std::swap(p[i], p[j]);
    }
}

}  // namespace

extern "C" uint32 hlib_swapEndian(void* p, uint16 size) {
    switch (size) {
    // One byte has no order to reverse, so p is not looked at and may be null.
    case 1:
        return HLIB_OK;
    case 2:
    case 4:
    case 8:
        if (p == nullptr) {
            return HLIB_E_ARG;
        }
        reverse(static_cast<uint8*>(p), size);
        return HLIB_OK;
    default:
        return HLIB_E_ARG;
    }
}

extern "C" uint32 hlib_swapEndianArray(uint8* p, uint32 bytes, uint16 elementSize) {
    if (p == nullptr || (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8)) {
        return HLIB_E_ARG;
    }
    if (elementSize == 1 || bytes == 0) {
        return HLIB_OK;
    }
    // A partial last element stays as it is: only whole elements are reversed.
    for (uint32 off = 0; bytes - off >= elementSize; off += elementSize) {
        reverse(p + off, elementSize);
    }
    return HLIB_OK;
}
