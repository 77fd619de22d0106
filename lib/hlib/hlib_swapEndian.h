// Byte-order reversal of single values and of arrays of values, in place.
#ifndef HLIB_SWAPENDIAN_H
#define HLIB_SWAPENDIAN_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// Reverses one value of 1, 2, 4 or 8 bytes; 0x80000001 for any other size.
HLIB_NODISCARD uint32 hlib_swapEndian(void* p, uint16 size);
// Reverses each element of elementSize (1, 2, 4 or 8) bytes; a partial last element is left alone.
HLIB_NODISCARD uint32 hlib_swapEndianArray(uint8* p, uint32 bytes, uint16 elementSize);

HLIB_EXTERN_C_END

#endif  // HLIB_SWAPENDIAN_H
