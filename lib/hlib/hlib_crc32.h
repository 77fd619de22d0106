// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), over one buffer or continued over pieces.
#ifndef HLIB_CRC32_H
#define HLIB_CRC32_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// The CRC of n bytes; 0 for a null data or n <= 0.
uint32 hlib_getCRC32(const uint8* data, int32 n);
// The CRC continued over n more bytes; crc unchanged for a null data or n <= 0.
uint32 hlib_updateCRC32(uint32 crc, const uint8* data, int32 n);

HLIB_EXTERN_C_END

#endif  // HLIB_CRC32_H
