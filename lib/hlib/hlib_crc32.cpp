#include "hlib_crc32.h"

#include <array>

namespace {

// Eight derived tables let the loop consume 8 bytes per step; table 0 is the classic byte table.
using CrcTables = std::array<std::array<uint32, 256>, 8>;

constexpr CrcTables makeTables() {
    CrcTables t{};
    for (uint32 i = 0; i < 256; ++i) {
        uint32 c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        }
        t[0][i] = c;
    }
    for (uint32 i = 0; i < 256; ++i) {
        for (int s = 1; s < 8; ++s) {
            const uint32 prev = t[s - 1][i];
            t[s][i] = (prev >> 8) ^ t[0][prev & 0xFFu];
        }
    }
    return t;
}

constexpr CrcTables kTables = makeTables();

uint32 crcRaw(uint32 c, const uint8* p, uint32 n) {
    while (n >= 8) {
        // Little-endian assembly of the bytes keeps the result independent of host order.
        const uint32 lo = c ^ (uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
        const uint32 hi = uint32(p[4]) | uint32(p[5]) << 8 | uint32(p[6]) << 16 | uint32(p[7]) << 24;
        c = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^ kTables[5][(lo >> 16) & 0xFFu] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFFu] ^ kTables[2][(hi >> 8) & 0xFFu] ^
            kTables[1][(hi >> 16) & 0xFFu] ^ kTables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) {
        c = kTables[0][(c ^ *p++) & 0xFFu] ^ (c >> 8);
    }
    return c;
}

}  // namespace

extern "C" uint32 hlib_updateCRC32(uint32 crc, const uint8* data, int32 n) {
    if (data == nullptr || n <= 0) {
        return crc;
    }
    return ~crcRaw(~crc, data, static_cast<uint32>(n));
}

extern "C" uint32 hlib_getCRC32(const uint8* data, int32 n) {
    return hlib_updateCRC32(0u, data, n);
}
