#include "hlib_crc32.h"

#include <zlib.h>

// zlib computes the same reflected CRC-32 with the same pre- and post-inversion, and continues a
// finished CRC the way hlib_updateCRC32 does, so its vectorised loop is used as it is.
extern "C" uint32 hlib_updateCRC32(uint32 crc, const uint8* data, int32 n) {
    if (data == nullptr || n <= 0) {
        return crc;
    }
    return static_cast<uint32>(::crc32(crc, data, static_cast<uInt>(n)));
}

extern "C" uint32 hlib_getCRC32(const uint8* data, int32 n) {
    return hlib_updateCRC32(0u, data, n);
}
