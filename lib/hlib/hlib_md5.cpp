/*
 * Computes an MD5 digest over input that may arrive in pieces of different lengths. hlib_MD5Init
 * sets the start state, hlib_MD5Update counts the bits and feeds whole 64-byte blocks to
 * transform, and hlib_MD5Final pads the input, writes the digest and zeroes the context. Bytes
 * that do not yet fill a block wait in the context buffer, and the bit count alone tells how many
 * of them are valid. The calls must come in that order, with hlib_MD5Init again before a context
 * is reused.
 */
#include "hlib_md5.h"

#include <cstddef>
#include <cstring>

// 16 bytes of state, 8 of count and 64 of buffer make 88.
static_assert(sizeof(T_MD5_CTX) == 88, "the context layout is shared with stored and exchanged state");

namespace {

// s must be 1 to 31, since a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32 rotl(uint32 x, uint32 s) { return (x << s) | (x >> (32u - s)); }

// Built byte by byte, so the result does not depend on the host's byte order and p needs no
// alignment.
inline uint32 load32le(const uint8* p) {
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

inline void store32le(uint8* p, uint32 v) {
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
}

// One step, summed so that only the round function waits for b: the word and the constant join a
// first. G adds its two halves, which share no bit, so that the half without b starts early too.
#define MD5_STEP(f, a, b, c, d, k, s, t)                                                                   \
    a += load32le(block + 4 * (k)) + uint32(t);                                                                  \
    a += f(b, c, d);                                                                                       \
    a = rotl(a, s) + b
#define MD5_STEP_G(a, b, c, d, k, s, t)                                                                    \
    a += load32le(block + 4 * (k)) + uint32(t) + (~d & c);                                                       \
    a += d & b;                                                                                            \
    a = rotl(a, s) + b
// Picks c where a bit of b is 1 and d where it is 0: with b = 1 the d terms cancel and leave c,
// with b = 0 the masked part vanishes.
#define MD5_F(b, c, d) (d ^ (b & (c ^ d)))
#define MD5_H(b, c, d) (b ^ c ^ d)
#define MD5_I(b, c, d) (c ^ (b | ~d))

// Consumes blocks 64-byte blocks, the state kept in registers from one block to the next.
void transform(uint32 state[4], const uint8* block, size_t blocks) {
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks != 0; --blocks, block += 64) {
        // The values before the block are kept because they are added back after its 64 steps.
        uint32 const a0 = a, b0 = b, c0 = c, d0 = d;

        // Each step changes just its first argument, and the arguments rotate so that a, d, c and
        // b are updated in turn. Every step reads the result of the one before, so the order is
        // fixed. This round takes the words in order 0 to 15.
        MD5_STEP(MD5_F, a, b, c, d, 0, 7, 0xd76aa478);
        MD5_STEP(MD5_F, d, a, b, c, 1, 12, 0xe8c7b756);
        MD5_STEP(MD5_F, c, d, a, b, 2, 17, 0x242070db);
        MD5_STEP(MD5_F, b, c, d, a, 3, 22, 0xc1bdceee);
        MD5_STEP(MD5_F, a, b, c, d, 4, 7, 0xf57c0faf);
        MD5_STEP(MD5_F, d, a, b, c, 5, 12, 0x4787c62a);
        MD5_STEP(MD5_F, c, d, a, b, 6, 17, 0xa8304613);
        MD5_STEP(MD5_F, b, c, d, a, 7, 22, 0xfd469501);
        MD5_STEP(MD5_F, a, b, c, d, 8, 7, 0x698098d8);
        MD5_STEP(MD5_F, d, a, b, c, 9, 12, 0x8b44f7af);
        MD5_STEP(MD5_F, c, d, a, b, 10, 17, 0xffff5bb1);
        MD5_STEP(MD5_F, b, c, d, a, 11, 22, 0x895cd7be);
        MD5_STEP(MD5_F, a, b, c, d, 12, 7, 0x6b901122);
        MD5_STEP(MD5_F, d, a, b, c, 13, 12, 0xfd987193);
        MD5_STEP(MD5_F, c, d, a, b, 14, 17, 0xa679438e);
        MD5_STEP(MD5_F, b, c, d, a, 15, 22, 0x49b40821);

        // Word index is (5 * i + 1) mod 16 for step i of this round: 1, 6, 11, 0 and so on.
        MD5_STEP_G(a, b, c, d, 1, 5, 0xf61e2562);
        MD5_STEP_G(d, a, b, c, 6, 9, 0xc040b340);
        MD5_STEP_G(c, d, a, b, 11, 14, 0x265e5a51);
        MD5_STEP_G(b, c, d, a, 0, 20, 0xe9b6c7aa);
        MD5_STEP_G(a, b, c, d, 5, 5, 0xd62f105d);
        MD5_STEP_G(d, a, b, c, 10, 9, 0x02441453);
        MD5_STEP_G(c, d, a, b, 15, 14, 0xd8a1e681);
        MD5_STEP_G(b, c, d, a, 4, 20, 0xe7d3fbc8);
        MD5_STEP_G(a, b, c, d, 9, 5, 0x21e1cde6);
        MD5_STEP_G(d, a, b, c, 14, 9, 0xc33707d6);
        MD5_STEP_G(c, d, a, b, 3, 14, 0xf4d50d87);
        MD5_STEP_G(b, c, d, a, 8, 20, 0x455a14ed);
        MD5_STEP_G(a, b, c, d, 13, 5, 0xa9e3e905);
        MD5_STEP_G(d, a, b, c, 2, 9, 0xfcefa3f8);
        MD5_STEP_G(c, d, a, b, 7, 14, 0x676f02d9);
        MD5_STEP_G(b, c, d, a, 12, 20, 0x8d2a4c8a);

        // Word index is (3 * i + 5) mod 16: 5, 8, 11, 14, 1 and so on.
        MD5_STEP(MD5_H, a, b, c, d, 5, 4, 0xfffa3942);
        MD5_STEP(MD5_H, d, a, b, c, 8, 11, 0x8771f681);
        MD5_STEP(MD5_H, c, d, a, b, 11, 16, 0x6d9d6122);
        MD5_STEP(MD5_H, b, c, d, a, 14, 23, 0xfde5380c);
        MD5_STEP(MD5_H, a, b, c, d, 1, 4, 0xa4beea44);
        MD5_STEP(MD5_H, d, a, b, c, 4, 11, 0x4bdecfa9);
        MD5_STEP(MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60);
        MD5_STEP(MD5_H, b, c, d, a, 10, 23, 0xbebfbc70);
        MD5_STEP(MD5_H, a, b, c, d, 13, 4, 0x289b7ec6);
        MD5_STEP(MD5_H, d, a, b, c, 0, 11, 0xeaa127fa);
        MD5_STEP(MD5_H, c, d, a, b, 3, 16, 0xd4ef3085);
        MD5_STEP(MD5_H, b, c, d, a, 6, 23, 0x04881d05);
        MD5_STEP(MD5_H, a, b, c, d, 9, 4, 0xd9d4d039);
        MD5_STEP(MD5_H, d, a, b, c, 12, 11, 0xe6db99e5);
        MD5_STEP(MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8);
        MD5_STEP(MD5_H, b, c, d, a, 2, 23, 0xc4ac5665);

        // Word index is (7 * i) mod 16: 0, 7, 14, 5, 12 and so on.
        MD5_STEP(MD5_I, a, b, c, d, 0, 6, 0xf4292244);
        MD5_STEP(MD5_I, d, a, b, c, 7, 10, 0x432aff97);
        MD5_STEP(MD5_I, c, d, a, b, 14, 15, 0xab9423a7);
        MD5_STEP(MD5_I, b, c, d, a, 5, 21, 0xfc93a039);
        MD5_STEP(MD5_I, a, b, c, d, 12, 6, 0x655b59c3);
        MD5_STEP(MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92);
        MD5_STEP(MD5_I, c, d, a, b, 10, 15, 0xffeff47d);
        MD5_STEP(MD5_I, b, c, d, a, 1, 21, 0x85845dd1);
        MD5_STEP(MD5_I, a, b, c, d, 8, 6, 0x6fa87e4f);
        MD5_STEP(MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0);
        MD5_STEP(MD5_I, c, d, a, b, 6, 15, 0xa3014314);
        MD5_STEP(MD5_I, b, c, d, a, 13, 21, 0x4e0811a1);
        MD5_STEP(MD5_I, a, b, c, d, 4, 6, 0xf7537e82);
        MD5_STEP(MD5_I, d, a, b, c, 11, 10, 0xbd3af235);
        MD5_STEP(MD5_I, c, d, a, b, 2, 15, 0x2ad7d2bb);
        MD5_STEP(MD5_I, b, c, d, a, 9, 21, 0xeb86d391);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP
#undef MD5_STEP_G
#undef MD5_F
#undef MD5_H
#undef MD5_I

}  // namespace

extern "C" void hlib_MD5Init(T_MD5_CTX* ctx) {
    // A zero count marks the buffer as empty, so its bytes need no clearing.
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
    // Bytes waiting in the buffer: bits / 8 modulo 64. After 65 bytes the count is 520 and used is
    // 1. The low word is enough, because 2^32 bits is a whole number of blocks.
    uint32 used = (ctx->count[0] >> 3) & 0x3Fu;
    const uint32 bitsLo = n << 3;
    ctx->count[0] += bitsLo;
    // A sum below its addend has wrapped: 0xFFFFFFF8 + 16 gives 8, which is less than 16, so one
    // is carried.
    if (ctx->count[0] < bitsLo) {
        ++ctx->count[1];
    }
    // These are the top three bits of n that the shift by 3 pushed out of bitsLo.
    ctx->count[1] += n >> 29;

    if (used != 0) {
        const uint32 room = 64u - used;
        // The block stays incomplete, so nothing is hashed yet.
        if (n < room) {
            std::memcpy(ctx->buffer + used, data, n);
            return;
        }
        std::memcpy(ctx->buffer + used, data, room);
        transform(ctx->state, ctx->buffer, 1);
        data += room;
        n -= room;
    }
    // The buffer is empty here, so whole blocks are hashed straight from the caller's memory. With
    // n = 150, two blocks are consumed, data moves on by 128 and 22 bytes remain for the buffer.
    if (n >= 64) {
        transform(ctx->state, data, n / 64);
        data += n & ~63u;
        n &= 63u;
    }
    if (n != 0) {
        std::memcpy(ctx->buffer, data, n);
    }
}

extern "C" void hlib_MD5Final(uint8 digest[16], T_MD5_CTX* ctx) {
    uint8 bits[8];
    // The length must be saved before padding, because hlib_MD5Update adds the padding to the
    // count as well.
    store32le(bits, ctx->count[0]);
    store32le(bits + 4, ctx->count[1]);

    static const uint8 kPadding[64] = {0x80};
    const uint32 used = (ctx->count[0] >> 3) & 0x3Fu;
    // Pads to 56 bytes modulo 64, leaving 8 for the length, and adds at least the 0x80 byte. With
    // used = 55 that is 1 byte; with used = 56 there is no room left, so 64 bytes run into a
    // further block.
    const uint32 padLen = (used < 56) ? (56u - used) : (120u - used);
    hlib_MD5Update(ctx, kPadding, padLen);
    // These 8 bytes complete the last block, so the state is final after this call.
    hlib_MD5Update(ctx, bits, 8);

    for (int i = 0; i < 4; ++i) {
        store32le(digest + 4 * i, ctx->state[i]);
    }
    std::memset(ctx, 0, sizeof(*ctx));
}
