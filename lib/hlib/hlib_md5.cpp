#include "hlib_md5.h"

#include <cstring>

static_assert(sizeof(T_MD5_CTX) == 88, "the context layout is shared with stored and exchanged state");

namespace {

inline uint32 rotl(uint32 x, uint32 s) { return (x << s) | (x >> (32u - s)); }

inline uint32 load32le(const uint8* p) {
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

inline void store32le(uint8* p, uint32 v) {
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
}

constexpr uint32 kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

#define MD5_STEP(f, a, b, c, d, k, s, i) a = b + rotl(a + f(b, c, d) + x[k] + kT[i], s)
#define MD5_F(b, c, d) (d ^ (b & (c ^ d)))
#define MD5_G(b, c, d) (c ^ (d & (b ^ c)))
#define MD5_H(b, c, d) (b ^ c ^ d)
#define MD5_I(b, c, d) (c ^ (b | ~d))

void transform(uint32 state[4], const uint8 block[64]) {
    uint32 x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = load32le(block + 4 * i);
    }
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];

    for (int i = 0; i < 16; i += 4) {
        MD5_STEP(MD5_F, a, b, c, d, i, 7, i);
        MD5_STEP(MD5_F, d, a, b, c, i + 1, 12, i + 1);
        MD5_STEP(MD5_F, c, d, a, b, i + 2, 17, i + 2);
        MD5_STEP(MD5_F, b, c, d, a, i + 3, 22, i + 3);
    }
    for (int i = 16; i < 32; i += 4) {
        MD5_STEP(MD5_G, a, b, c, d, (5 * i + 1) % 16, 5, i);
        MD5_STEP(MD5_G, d, a, b, c, (5 * i + 6) % 16, 9, i + 1);
        MD5_STEP(MD5_G, c, d, a, b, (5 * i + 11) % 16, 14, i + 2);
        MD5_STEP(MD5_G, b, c, d, a, (5 * i + 16) % 16, 20, i + 3);
    }
    for (int i = 32; i < 48; i += 4) {
        MD5_STEP(MD5_H, a, b, c, d, (3 * i + 5) % 16, 4, i);
        MD5_STEP(MD5_H, d, a, b, c, (3 * i + 8) % 16, 11, i + 1);
        MD5_STEP(MD5_H, c, d, a, b, (3 * i + 11) % 16, 16, i + 2);
        MD5_STEP(MD5_H, b, c, d, a, (3 * i + 14) % 16, 23, i + 3);
    }
    for (int i = 48; i < 64; i += 4) {
        MD5_STEP(MD5_I, a, b, c, d, (7 * i) % 16, 6, i);
        MD5_STEP(MD5_I, d, a, b, c, (7 * i + 7) % 16, 10, i + 1);
        MD5_STEP(MD5_I, c, d, a, b, (7 * i + 14) % 16, 15, i + 2);
        MD5_STEP(MD5_I, b, c, d, a, (7 * i + 21) % 16, 21, i + 3);
    }

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

}  // namespace

extern "C" void hlib_MD5Init(T_MD5_CTX* ctx) {
    ctx->count[0] = 0;
    ctx->count[1] = 0;
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xefcdab89u;
    ctx->state[2] = 0x98badcfeu;
    ctx->state[3] = 0x10325476u;
}

extern "C" void hlib_MD5Update(T_MD5_CTX* ctx, const uint8* data, uint32 n) {
    if (n == 0) {
        return;
    }
    uint32 used = (ctx->count[0] >> 3) & 0x3Fu;
    const uint32 bitsLo = n << 3;
    ctx->count[0] += bitsLo;
    if (ctx->count[0] < bitsLo) {
        ++ctx->count[1];
    }
    ctx->count[1] += n >> 29;

    if (used != 0) {
        const uint32 room = 64u - used;
        if (n < room) {
            std::memcpy(ctx->buffer + used, data, n);
            return;
        }
        std::memcpy(ctx->buffer + used, data, room);
        transform(ctx->state, ctx->buffer);
        data += room;
        n -= room;
    }
    while (n >= 64) {
        transform(ctx->state, data);
        data += 64;
        n -= 64;
    }
    if (n != 0) {
        std::memcpy(ctx->buffer, data, n);
    }
}

extern "C" void hlib_MD5Final(uint8 digest[16], T_MD5_CTX* ctx) {
    uint8 bits[8];
    store32le(bits, ctx->count[0]);
    store32le(bits + 4, ctx->count[1]);

    static const uint8 kPadding[64] = {0x80};
    const uint32 used = (ctx->count[0] >> 3) & 0x3Fu;
    const uint32 padLen = (used < 56) ? (56u - used) : (120u - used);
    hlib_MD5Update(ctx, kPadding, padLen);
    hlib_MD5Update(ctx, bits, 8);

    for (int i = 0; i < 4; ++i) {
        store32le(digest + 4 * i, ctx->state[i]);
    }
    std::memset(ctx, 0, sizeof(*ctx));
}
