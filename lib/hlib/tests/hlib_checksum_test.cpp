/*
 * Checks the CRC-32 and MD5 routines against published values, and CRC-32 also against zlib as an
 * independent reference. Both are run over whole buffers and over the same data in pieces, which
 * must give equal results. An MD5 context goes through Init, one or more Updates and Final, and
 * Final leaves it zeroed.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hlib_crc32.h"
#include "hlib_md5.h"

namespace {

const uint8* bytes(const char* s) { return reinterpret_cast<const uint8*>(s); }

std::string md5Hex(const std::string& s) {
    T_MD5_CTX ctx;
    hlib_MD5Init(&ctx);
    hlib_MD5Update(&ctx, bytes(s.data()), static_cast<uint32>(s.size()));
    uint8 d[16];
    hlib_MD5Final(d, &ctx);
    // 32 hex digits and the NUL.
    char hex[33];
    for (int i = 0; i < 16; ++i) {
        // Size 3 leaves room for two digits and a NUL, and the next round overwrites that NUL.
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    }
    return hex;
}

}  // namespace

TEST(Crc32, CheckValueAndEmpty) {
    EXPECT_EQ(hlib_getCRC32(bytes("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(hlib_getCRC32(bytes("x"), 0), 0u);
    // Null data or a negative length counts as empty input and gives 0.
    EXPECT_EQ(hlib_getCRC32(nullptr, 5), 0u);
    EXPECT_EQ(hlib_getCRC32(bytes("x"), -1), 0u);
    // With nothing to add, the running value comes back unchanged instead of being reset.
    EXPECT_EQ(hlib_updateCRC32(0x1234u, nullptr, 9), 0x1234u);
    EXPECT_EQ(hlib_updateCRC32(0x1234u, bytes("x"), 0), 0x1234u);
}

TEST(Crc32, MatchesZlibOnRandomBuffersAndPieces) {
    // The fixed seed gives the same buffers on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (size_t len : {1u, 7u, 8u, 9u, 63u, 64u, 1000u, 65537u}) {
        std::vector<uint8> buf(len);
        for (auto& b : buf) b = static_cast<uint8>(rng());
        const uint32 want = static_cast<uint32>(crc32(0L, buf.data(), static_cast<uInt>(len)));
        EXPECT_EQ(hlib_getCRC32(buf.data(), static_cast<int32>(len)), want) << len;
        // Any split point continues to the CRC of the whole.
        for (size_t cut : {size_t(0), len / 3, len - 1}) {
            // The value passed on is a finished CRC, with no separate closing step. For cut 0 it
            // is 0, the CRC of no data, and the update must then produce the CRC of the whole.
            const uint32 first = hlib_getCRC32(buf.data(), static_cast<int32>(cut));
            EXPECT_EQ(hlib_updateCRC32(first, buf.data() + cut, static_cast<int32>(len - cut)), want)
                << len << " cut " << cut;
        }
    }
}

// The suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321Suite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-character text leaves no room in its 64-byte block for the padding and length, so it
    // needs a second block; the 80-character text fills one block and starts another.
    for (const auto& c : cases) {
        EXPECT_EQ(md5Hex(c.text), c.digest) << '"' << c.text << '"';
    }
}

// Many blocks in one update, and a context that starts part-filled, against the known digest of
// a million times "a".
TEST(Md5, MillionAsInLongRuns) {
    const std::string text(1000000, 'a');
    EXPECT_EQ(md5Hex(text), "7707d6ae4e027c70eea2a935c2296f21");
    T_MD5_CTX ctx;
    hlib_MD5Init(&ctx);
    hlib_MD5Update(&ctx, bytes(text.data()), 7);
    // The first 57 bytes complete the block begun with 7; the remaining 999936 bytes are exactly
    // 15624 blocks of 64.
    hlib_MD5Update(&ctx, bytes(text.data() + 7), static_cast<uint32>(text.size() - 7));
    uint8 d[16];
    hlib_MD5Final(d, &ctx);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdateAndFinalClears) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    const std::string whole = md5Hex(text);
    // Steps on both sides of the 64-byte block make pieces end before, on and after a block
    // boundary.
    for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u}) {
        T_MD5_CTX ctx;
        hlib_MD5Init(&ctx);
        for (size_t i = 0; i < text.size(); i += step) {
            // The last piece may be shorter: with step 65 it is 300 - 260 = 40 bytes.
            const size_t n = std::min(step, text.size() - i);
            hlib_MD5Update(&ctx, bytes(text.data() + i), static_cast<uint32>(n));
        }
        uint8 d[16];
        hlib_MD5Final(d, &ctx);
        char hex[33];
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        EXPECT_EQ(whole, hex) << step;
        const T_MD5_CTX zero{};
        // Final wipes the context, so hashing cannot carry on from it; Init must come first again.
        EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
    }
}
