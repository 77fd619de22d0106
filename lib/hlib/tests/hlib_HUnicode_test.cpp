/*
 * Exercises two single-character types: HUnicode, which holds one code point, and HChar, which
 * holds one 8-bit value. Most checks preload the object or the used counter with a value that
 * cannot be the right answer, make one conversion, then compare status, bytes consumed and stored
 * value. The round-trip tests encode into a small buffer and give the reported length to the
 * matching decoder, so both sides must agree on it.
 */
#include "hlib_HUnicode.h"

#include <gtest/gtest.h>

#include <vector>

#include "hlib_HChar.h"

using HLIB::HChar;
using HLIB::HUnicode;

namespace {

// The length n is kept apart from bytes, so a row can pass length 0 while bytes[0] still exists
// for the failure message.
struct Utf8Case {
    std::vector<unsigned char> bytes;
    unsigned int n;
    uint32 result;
    unsigned int used;
    unsigned int value;
};

}  // namespace

// A value above 0x10FFFF is not kept but replaced by 0xFFFD, both in the constructors and in
// set(). 0x10FFFF itself is the last value that passes.
TEST(HUnicode, ConstructionKeepsRange) {
    EXPECT_EQ(HUnicode(0x110000u).get(), 0xFFFDu);
    EXPECT_EQ(HUnicode(0x10FFFFu).get(), 0x10FFFFu);
    EXPECT_EQ(HUnicode(static_cast<wchar_t>(-1)).get(), 0xFFFDu);
    EXPECT_EQ(HUnicode('A').get(), 0x41u);
    // A plain char above 0x7F is not taken as Latin-1: 0xE9 gives the replacement value, not
    // U+00E9.
    EXPECT_EQ(HUnicode(static_cast<char>(0xE9)).get(), 0xFFFDu);
    HUnicode u;
    EXPECT_TRUE(u.isNull());
    u.set(0x7FFFFFFFu);
    EXPECT_EQ(u.get(), 0xFFFDu);
}

TEST(HUnicode, SingleByteConversions) {
    HUnicode u;
    // Reading a Latin-1 byte above 0x7F fails here, while toLatin1 below does write 0xE9. The two
    // directions are pinned separately.
    EXPECT_EQ(u.fromLatin1(static_cast<char>(0xE9)), HLIB_CHR_E_RANGE);
    EXPECT_EQ(u.get(), 0xFFFDu);
    EXPECT_EQ(u.fromAscii(static_cast<char>(0x80)), HLIB_CHR_E_NOTREPR);
    EXPECT_EQ(u.fromAscii('z'), HLIB_OK);
    EXPECT_EQ(u.get(), unsigned('z'));

    char c = 0;
    EXPECT_EQ(HUnicode(0xE9u).toLatin1(c, '?'), HLIB_OK);
    EXPECT_EQ(static_cast<unsigned char>(c), 0xE9);
    // When the character cannot be represented, the output still receives the substitute passed as
    // second argument, so c is written on failure as well.
    EXPECT_EQ(HUnicode(0xE9u).toAscii(c, '?'), HLIB_CHR_E_NOTREPR);
    EXPECT_EQ(c, '?');
    EXPECT_EQ(HUnicode(0x20ACu).toLatin1(c, '#'), HLIB_CHR_E_NOTREPR);
    EXPECT_EQ(c, '#');

    unsigned int used = 9;
    // A high and a low surrogate are joined: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The status
    // differs from HLIB_OK, so a caller testing only for HLIB_OK would miss this success.
    EXPECT_EQ(u.fromWChar(L'\xD83D', L'\xDE00', &used), HLIB_CHR_S_PAIR);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(u.get(), 0x1F600u);
    // The second unit counts only after a high surrogate; after 'a' it is ignored and used is 1.
    EXPECT_EQ(u.fromWChar(L'a', L'\xDE00', &used), HLIB_OK);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(u.fromWChar(static_cast<wchar_t>(0x110000)), HLIB_CHR_E_RANGE);
    EXPECT_EQ(u.fromMBCS(nullptr, 0), HLIB_CHR_E_MBCS);
    unsigned char buf[4];
    EXPECT_EQ(u.toMBCS(buf, 4, &used), HLIB_CHR_E_MBCS);
    EXPECT_EQ(used, 0u);
}

TEST(HUnicode, FromUtf8Table) {
    // The used column follows the kind of failure: 0 for input that ends too early, 1 for a
    // malformed sequence, the whole sequence for a value out of range. F4 90 80 80 decodes to
    // 0x110000, one past the limit, hence 4. C0 80 is malformed, whereas E0 81 81 passes as (1 <<
    // 6) + 1 = 0x41.
    const Utf8Case cases[] = {
        {{0x41}, 1, HLIB_OK, 1, 0x41},
        {{0xE2, 0x82, 0xAC}, 3, HLIB_OK, 3, 0x20AC},
        {{0xC0, 0x80}, 2, HLIB_CHR_E_MALFORMED, 1, 0xFFFD},
        {{0x80}, 1, HLIB_CHR_E_MALFORMED, 1, 0xFFFD},
        {{0xFE}, 1, HLIB_CHR_E_MALFORMED, 1, 0xFFFD},
        {{0xE2, 0x82}, 2, HLIB_CHR_E_SHORT, 0, 0xFFFD},
        {{0x41}, 0, HLIB_CHR_E_SHORT, 0, 0xFFFD},
        {{0xF4, 0x90, 0x80, 0x80}, 4, HLIB_CHR_E_RANGE, 4, 0xFFFD},
        {{0xE2, 0x00, 0xAC}, 3, HLIB_CHR_E_MALFORMED, 1, 0xFFFD},
        {{0xE0, 0x81, 0x81}, 3, HLIB_OK, 3, 0x41},  // overlong forms are accepted
        {{0xF8, 0x80, 0x80, 0x80, 0x80}, 5, HLIB_OK, 5, 0},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 6, HLIB_CHR_E_RANGE, 6, 0xFFFD},
    };
    for (const auto& c : cases) {
        // Neither 0x1234 nor 99 occurs in the table, so a value or count that the decoder left
        // unwritten shows up as a mismatch.
        HUnicode u(0x1234u);
        unsigned int used = 99;
        EXPECT_EQ(u.fromUTF8(c.bytes.data(), c.n, &used), c.result) << std::hex << unsigned(c.bytes[0]);
        EXPECT_EQ(used, c.used) << std::hex << unsigned(c.bytes[0]);
        EXPECT_EQ(u.get(), c.value) << std::hex << unsigned(c.bytes[0]);
    }
    // A null source resets used but leaves the stored value alone, unlike the short and malformed
    // rows above, which store 0xFFFD.
    HUnicode u(0x1234u);
    unsigned int used = 99;
    EXPECT_EQ(u.fromUTF8(nullptr, 4, &used), HLIB_CHR_E_NULL);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(u.get(), 0x1234u);
}

TEST(HUnicode, Utf16Decoding) {
    HUnicode u(0x1234u);
    unsigned int used = 99;
    const unsigned char pairBE[] = {0xD8, 0x3D, 0xDE, 0x00};
    EXPECT_EQ(u.fromUTF16BE(pairBE, 4, &used), HLIB_OK);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(u.get(), 0x1F600u);
    const unsigned char pairLE[] = {0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(u.fromUTF16LE(pairLE, 4, &used), HLIB_OK);
    EXPECT_EQ(u.get(), 0x1F600u);

    // A low surrogate with no high one before it is malformed; only one byte is reported as
    // consumed, not the whole two-byte unit.
    const unsigned char low[] = {0xDC, 0x00};
    EXPECT_EQ(u.fromUTF16BE(low, 2, &used), HLIB_CHR_E_MALFORMED);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(u.get(), 0xFFFDu);

    // Three bytes hold the high surrogate and half of the low one. That counts as short input, and
    // here the old value survives, whereas short UTF-8 input replaces it with 0xFFFD.
    u.set(0x1234u);
    EXPECT_EQ(u.fromUTF16BE(pairBE, 3, &used), HLIB_CHR_E_SHORT);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(u.get(), 0x1234u);
    EXPECT_EQ(u.fromUTF16BE(pairBE, 1, &used), HLIB_CHR_E_SHORT);
    EXPECT_EQ(u.fromUTF16BE(nullptr, 4, &used), HLIB_CHR_E_NULL);
    EXPECT_EQ(u.get(), 0x1234u);
}

TEST(HUnicode, Encoding) {
    unsigned char buf[8] = {};
    unsigned int used = 99;
    EXPECT_EQ(HUnicode(0x1F600u).toUTF8(buf, 4, &used), HLIB_OK);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), (std::vector<unsigned char>{0xF0, 0x9F, 0x98, 0x80}));
    // The filler value 7 shows that a failed encode leaves the first byte of the buffer as it was.
    unsigned char small[3] = {7, 7, 7};
    EXPECT_EQ(HUnicode(0x1F600u).toUTF8(small, 3, &used), HLIB_CHR_E_SPACE);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(small[0], 7);
    EXPECT_EQ(HUnicode(0x41u).toUTF8(nullptr, 3, &used), HLIB_CHR_E_NULL);

    // Little-endian order swaps the bytes inside each unit, but the high surrogate still comes
    // first.
    EXPECT_EQ(HUnicode(0x1F600u).toUTF16LE(buf, 4, &used), HLIB_OK);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), (std::vector<unsigned char>{0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(HUnicode(0x1F600u).toUTF16BE(buf, 3, &used), HLIB_CHR_E_SPACE);
    EXPECT_EQ(used, 0u);
    // A lone surrogate value is written as one unit.
    EXPECT_EQ(HUnicode(0xD800u).toUTF16BE(buf, 2, &used), HLIB_OK);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(buf[0], 0xD8);

    // One wchar_t is wide enough for 0x1F600 here, so no pair is made: the second output is set to
    // 0 and used is 1.
    wchar_t w1 = 1, w2 = 1;
    EXPECT_EQ(HUnicode(0x1F600u).toWChar(w1, w2, &used), HLIB_OK);
    EXPECT_EQ(static_cast<uint32>(w1), 0x1F600u);
    EXPECT_EQ(w2, 0);
    EXPECT_EQ(used, 1u);
}

// Every code point outside the surrogate range survives UTF-8 and both UTF-16 orders.
TEST(HUnicode, EveryCodePointRoundTrips) {
    for (uint32 cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are left out because a lone one can be encoded as a single unit but not
        // decoded again.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const HUnicode u(cp);
        unsigned char buf[4];
        unsigned int used = 0, back = 0;
        HUnicode d;
        // The decoder gets exactly the length the encoder reported and must consume all of it. The
        // loop stops at the first failure, as one fault could otherwise be reported for over a
        // million values.
        if (u.toUTF8(buf, 4, &used) != HLIB_OK || d.fromUTF8(buf, used, &back) != HLIB_OK || back != used ||
            d != u) {
            ADD_FAILURE() << "UTF-8 " << std::hex << cp;
            break;
        }
        if (u.toUTF16BE(buf, 4, &used) != HLIB_OK || d.fromUTF16BE(buf, used, &back) != HLIB_OK || back != used ||
            d != u) {
            ADD_FAILURE() << "UTF-16BE " << std::hex << cp;
            break;
        }
        if (u.toUTF16LE(buf, 4, &used) != HLIB_OK || d.fromUTF16LE(buf, used, &back) != HLIB_OK || back != used ||
            d != u) {
            ADD_FAILURE() << "UTF-16LE " << std::hex << cp;
            break;
        }
    }
}

TEST(HUnicode, ClassesAndCase) {
    EXPECT_TRUE(HUnicode('a').isLower());
    EXPECT_TRUE(HUnicode('7').isDigit());
    EXPECT_TRUE(HUnicode('f').isHexDigit());
    EXPECT_TRUE(HUnicode(' ').isBlank());
    EXPECT_TRUE(HUnicode('!').isPunct());
    EXPECT_FALSE(HUnicode(0xE9u).isAlphabet());  // ASCII only
    EXPECT_TRUE(HUnicode(0xE9u).isPrint());
    EXPECT_FALSE(HUnicode('\n').isPrint());
    HUnicode u('q');
    // getUpperChar only returns the upper-case value; toUpper changes the object.
    EXPECT_EQ(u.getUpperChar(), unsigned('Q'));
    EXPECT_EQ(u.get(), unsigned('q'));
    EXPECT_EQ(u.toUpper(), HLIB_OK);
    EXPECT_EQ(u.get(), unsigned('Q'));
    EXPECT_EQ(HUnicode(0xE9u).getUpperChar(), 0xE9u);
    // These are the edges of the surrogate ranges: 0xDBFF is the last high one, 0xDC00 the first
    // low one, 0xDFFF the last of both, 0xE000 the first value after them.
    EXPECT_TRUE(HUnicode(0xDBFFu).isHighSurrogate());
    EXPECT_TRUE(HUnicode(0xDC00u).isLowSurrogate());
    EXPECT_TRUE(HUnicode(0xDFFFu).isSurrogate());
    EXPECT_FALSE(HUnicode(0xE000u).isSurrogate());
    // This overload judges its argument, not the object, which holds 'Q' at this point.
    EXPECT_TRUE(u.isLowSurrogate(static_cast<unsigned short>(0xDE00)));
    EXPECT_TRUE(HUnicode('a') < HUnicode('b'));
    EXPECT_TRUE(HUnicode('b') > HUnicode('a'));
}

// HChar ends at 0xFF and falls back to a space (0x20) where HUnicode stores 0xFFFD.
TEST(HChar, DiffersFromHUnicodeWhereItMust) {
    EXPECT_EQ(HChar(0x100u).get(), 0x20u);
    EXPECT_EQ(HChar(static_cast<wchar_t>(0xFF)).get(), 0xFFu);
    HChar c;
    unsigned int used = 99;
    // The pair is recognised and both units are consumed, yet its value does not fit, so a space
    // is stored under a success status.
    EXPECT_EQ(c.fromWChar(L'\xD83D', L'\xDE00', &used), HLIB_CHR_S_PAIR);
    EXPECT_EQ(c.get(), 0x20u);
    EXPECT_EQ(used, 2u);

    const unsigned char eacute[] = {0xC3, 0xA9};
    EXPECT_EQ(c.fromUTF8(eacute, 2, &used), HLIB_OK);
    EXPECT_EQ(c.get(), 0xE9u);
    // A well-formed character too large for 8 bits is still consumed in full, so a caller can step
    // over it with used.
    const unsigned char euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_EQ(c.fromUTF8(euro, 3, &used), HLIB_CHR_E_RANGE);
    EXPECT_EQ(c.get(), 0x20u);
    EXPECT_EQ(used, 3u);

    const unsigned char wide[] = {0x20, 0xAC};
    EXPECT_EQ(c.fromUTF16BE(wide, 2, &used), HLIB_CHR_E_RANGE);
    EXPECT_EQ(used, 2u);
    const unsigned char pair[] = {0xD8, 0x3D, 0xDE, 0x00};
    EXPECT_EQ(c.fromUTF16BE(pair, 4, &used), HLIB_CHR_E_RANGE);
    EXPECT_EQ(used, 4u);
    const unsigned char latin[] = {0xE9, 0x00};
    EXPECT_EQ(c.fromUTF16LE(latin, 2, &used), HLIB_OK);
    EXPECT_EQ(c.get(), 0xE9u);

    // From here on c holds the 0xE9 decoded just above; the encoders below all start from it.
    char out = 0;
    EXPECT_EQ(c.toLatin1(out, '?'), HLIB_OK);
    EXPECT_EQ(static_cast<unsigned char>(out), 0xE9);
    EXPECT_EQ(c.toAscii(out, '?'), HLIB_CHR_E_NOTREPR);
    EXPECT_EQ(out, '?');
    unsigned char buf[2];
    EXPECT_EQ(c.toUTF8(buf, 2, &used), HLIB_OK);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(buf[0], 0xC3);
    EXPECT_EQ(buf[1], 0xA9);
    EXPECT_EQ(c.toUTF8(buf, 1, &used), HLIB_CHR_E_SPACE);
    EXPECT_EQ(c.toUTF16BE(buf, 2, &used), HLIB_OK);
    EXPECT_EQ(buf[0], 0x00);
    EXPECT_EQ(buf[1], 0xE9);
    EXPECT_TRUE(c.isPrint());
    EXPECT_FALSE(c.isSurrogate());
}

// Every 8-bit value survives UTF-8 and UTF-16 in HChar.
TEST(HChar, EveryByteRoundTrips) {
    for (unsigned int b = 0; b < 256; ++b) {
        const HChar c(b);
        // Two bytes are enough for each 8-bit value: 0xFF becomes C3 BF in UTF-8 and one unit in
        // UTF-16.
        unsigned char buf[2];
        unsigned int used = 0, back = 0;
        HChar d;
        ASSERT_EQ(c.toUTF8(buf, 2, &used), HLIB_OK);
        ASSERT_EQ(d.fromUTF8(buf, used, &back), HLIB_OK) << b;
        EXPECT_EQ(d, c) << b;
        ASSERT_EQ(c.toUTF16LE(buf, 2, &used), HLIB_OK);
        ASSERT_EQ(d.fromUTF16LE(buf, used, &back), HLIB_OK) << b;
        EXPECT_EQ(d, c) << b;
    }
}
