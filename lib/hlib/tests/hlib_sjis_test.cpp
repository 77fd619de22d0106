#include <gtest/gtest.h>

#include "hlib_sjis2unicode.h"
#include "hlib_unicode2sjis.h"

TEST(Sjis, ToUnicode) {
    const struct {
        uint16 code;
        uint16 want;
    } cases[] = {
        {0x0041, 0x0041}, {0x007F, 0x007F}, {0x82A0, 0x3042}, {0x8140, 0x3000}, {0x815F, 0xFF3C},
        {0x889F, 0x4E9C}, {0x8740, 0x2460}, {0xFA40, 0x2170}, {0xED40, 0x7E8A}, {0xEAA4, 0x7199},
        {0x00B1, 0xFFFD},  // single-byte half-width katakana is not decoded here
        {0x0080, 0xFFFD}, {0x8100, 0xFFFD}, {0x817F, 0xFFFD}, {0xA040, 0xFFFD}, {0xFD40, 0xFFFD},
        {0x81FD, 0xFFFD}, {0x85A0, 0x0000},  // a valid position without a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hlib_sjis2unicode(c.code), c.want) << std::hex << c.code;
    }
}

TEST(Sjis, FromUnicode) {
    const struct {
        uint32 u;
        uint16 want;
    } cases[] = {
        {0x0000, 0x0000}, {0x0041, 0x0041}, {0xFF71, 0x00B1}, {0xFF61, 0x00A1}, {0xFF9F, 0x00DF},
        {0x3042, 0x82A0}, {0x2170, 0xFA40},  // IBM row, not the NEC-selected 0xEEEF
        {0x2252, 0x81E0},                    // JIS row wins over row 0x87
        {0x2160, 0x8754},                    // row 0x87 wins over the IBM rows
        {0xFFE2, 0x81CA}, {0x7E8A, 0xFA5C}, {0x00E9, 0x0000}, {0x10000, 0x0000}, {0x1F600, 0x0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hlib_unicode2sjis(c.u), c.want) << std::hex << c.u;
    }
}

// Every code the reverse table produces decodes back to the same character.
TEST(Sjis, ReverseTableRoundTrips) {
    for (uint32 u = 1; u <= 0xFFFF; ++u) {
        const uint16 code = hlib_unicode2sjis(u);
        if (code == 0 || (code >= 0xA1 && code <= 0xDF)) continue;
        EXPECT_EQ(hlib_sjis2unicode(code), u) << std::hex << u;
        EXPECT_NE(code >> 8, 0xEDu);
        EXPECT_NE(code >> 8, 0xEEu);
    }
}
