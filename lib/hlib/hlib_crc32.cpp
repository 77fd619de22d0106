#include "hlib_crc32.h"

#include <array>

namespace {

// Sixteen derived tables let the loop consume 16 bytes per step; table 0 is the classic byte table.
using CrcTables = std::array<std::array<uint32, 256>, 16>;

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
        for (int s = 1; s < 16; ++s) {
            const uint32 prev = t[s - 1][i];
            t[s][i] = (prev >> 8) ^ t[0][prev & 0xFFu];
        }
    }
    return t;
}

constexpr CrcTables kTables = makeTables();

inline uint32 load32le(const uint8* p) {
    // Assembled byte by byte so that the result does not depend on host order or alignment.
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

uint32 crcRaw(uint32 c, const uint8* p, uint32 n) {
    const auto& t = kTables;
    while (n >= 16) {
        const uint32 w0 = c ^ load32le(p);
        const uint32 w1 = load32le(p + 4);
        const uint32 w2 = load32le(p + 8);
        const uint32 w3 = load32le(p + 12);
        c = t[15][w0 & 0xFFu] ^ t[14][(w0 >> 8) & 0xFFu] ^ t[13][(w0 >> 16) & 0xFFu] ^ t[12][w0 >> 24] ^
            t[11][w1 & 0xFFu] ^ t[10][(w1 >> 8) & 0xFFu] ^ t[9][(w1 >> 16) & 0xFFu] ^ t[8][w1 >> 24] ^
            t[7][w2 & 0xFFu] ^ t[6][(w2 >> 8) & 0xFFu] ^ t[5][(w2 >> 16) & 0xFFu] ^ t[4][w2 >> 24] ^
            t[3][w3 & 0xFFu] ^ t[2][(w3 >> 8) & 0xFFu] ^ t[1][(w3 >> 16) & 0xFFu] ^ t[0][w3 >> 24];
        p += 16;
        n -= 16;
    }
    while (n-- > 0) {
        c = t[0][(c ^ *p++) & 0xFFu] ^ (c >> 8);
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
