/*
 * Checks the packing of a version into a 32-bit word, and its decoding, printing, parsing and
 * comparison. The top byte is 'V' or 'R', then come the major number, minor * 10 + sub, and the
 * letter counted from 'a' as 0. A word of 0 is what failed encoding and parsing give, and it
 * cannot be a valid version because its top byte is neither letter.
 */
#include "hlib_makeVersion.h"

#include <gtest/gtest.h>

#include <string>

#include "hlib_TestHooks.h"

namespace {

uint32 word(uint32 v, uint32 major, uint32 minor, uint32 sub, char letter) {
    // A starting value that the encoder must replace on success.
    uint32 w = 0xDEAD;
    EXPECT_EQ(hlib_encodeVersion(&w, v, major, minor, sub, letter), HLIB_OK);
    return w;
}

std::string text(uint32 w) {
    char buf[16];
    (void)hlib_makeVersionString(buf, sizeof buf, w);
    return buf;
}

}  // namespace

TEST(Version, EncodeAndPrint) {
    EXPECT_EQ(word(1, 1, 0, 2, 'd'), 0x56010203u);
    EXPECT_EQ(text(0x56010203u), "V1.02d");
    // Letter 'a' is stored as 0 and not printed.
    EXPECT_EQ(text(word(1, 1, 0, 2, 'a')), "V1.02");
    EXPECT_EQ(text(word(0, 255, 9, 9, 'Z')), "R255.99z");

    const struct {
        uint32 v, major, minor, sub;
        char letter;
    } bad[] = {{1, 1, 10, 2, 'a'}, {2, 1, 0, 0, 'a'}, {1, 256, 0, 0, 'a'}, {1, 1, 0, 10, 'a'}, {1, 1, 0, 0, '1'}};
    // One value per row is out of range: minor 10, v 2, major 256, sub 10, and a digit as the
    // letter.
    for (const auto& b : bad) {
        uint32 w = 0xDEAD;
        EXPECT_EQ(hlib_encodeVersion(&w, b.v, b.major, b.minor, b.sub, b.letter), HLIB_E_FAIL);
        EXPECT_EQ(w, 0u);
    }
    char buf[16];
    EXPECT_EQ(hlib_makeVersionString(buf, sizeof buf, 0x41010203u), HLIB_E_FAIL);
    EXPECT_STREQ(buf, "V?.???");
}

TEST(Version, NullOutputIsADebugBreak) {
    // The list of recorded breaks is shared, so it is emptied before counting.
    hlib_test::resetHooks();
    EXPECT_EQ(hlib_encodeVersion(nullptr, 1, 1, 0, 0, 'a'), HLIB_E_FAIL);
    ASSERT_EQ(hlib_test::debugBreaks().size(), 1u);
    EXPECT_NE(hlib_test::debugBreaks()[0].file.find("hlib_makeVersion"), std::string::npos);
}

TEST(Version, Decode) {
    uint32 v = 9, major = 9, minor = 9, sub = 9;
    char letter = '?';
    // 0x0A is 10, which splits into minor 1 and sub 0; the last byte 1 is 'b'.
    EXPECT_EQ(hlib_decodeVersion(&v, &major, &minor, &sub, &letter, 0x56020A01u), HLIB_OK);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(major, 2u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(sub, 0u);
    EXPECT_EQ(letter, 'b');
    // Outputs may be null, which makes this a plain validity check.
    EXPECT_EQ(hlib_decodeVersion(nullptr, nullptr, nullptr, nullptr, nullptr, 0x52000000u), HLIB_OK);
    // In turn: a top byte that is neither 'V' nor 'R', 0x64 = 100 above 99, 0x1A = 26 past 'z',
    // and an empty word.
    for (uint32 bad : {0x53000000u, 0x52006400u, 0x5200001Au, 0u}) {
        EXPECT_EQ(hlib_decodeVersion(&v, &major, &minor, &sub, &letter, bad), HLIB_E_FAIL) << std::hex << bad;
    }
}

TEST(Version, TextToWord) {
    const struct {
        const char* text;
        uint32 n;
        uint32 want;
    } cases[] = {
        {"V2.10b", 6, 0x56020A01u},  {"r1.02", 5, 0x52010200u},  {"V1.02D", 6, 0x56010203u},
        {"V1.02 ", 6, 0x56010200u},  {"V12.34", 99, 0x560C2200u}, {"V1", 99, 0x56010000u},
        {"V1.0", 4, 0x56010000u},    {"V1.0", 99, 0u},           {"V1.", 99, 0u},
        {"V1.02", 99, 0x56010200u},  {"X1.02", 5, 0u},           {"V1.0x", 5, 0u},
        {"V", 99, 0x56000000u},      {"R", 1, 0x52000000u},
        {"V1.02!", 6, 0u},           {"V1,02", 5, 0u},           {"V256.00", 7, 0u},
        {"", 0, 0u},
    };
    // n may cut the text short: "V1.0" with n 4 is accepted as 1.00, but with n 99 the NUL follows
    // a lone digit and the result is 0. A trailing space counts as no letter.
    for (const auto& c : cases) {
        EXPECT_EQ(hlib_makeVersionNumber(c.text, c.n), c.want) << c.text;
    }
    EXPECT_EQ(hlib_makeVersionNumber(nullptr, 5), 0u);
}

TEST(Version, Compare) {
    const uint32 r110 = hlib_makeVersionNumber("R1.10", 5), r120 = hlib_makeVersionNumber("R1.20", 5);
    const uint32 r102 = hlib_makeVersionNumber("R1.02", 5), r103 = hlib_makeVersionNumber("R1.03", 5);
    const struct {
        uint32 a, b;
        int32 want;
    } cases[] = {
        {r110, r120, -4},
        {r120, r110, 4},
        {r102, r103, -2},
        {hlib_makeVersionNumber("V2.00", 5), r110, 8},
        {hlib_makeVersionNumber("V1.10b", 6), r110, 1},
        {hlib_makeVersionNumber("V1.10", 5), r110, 0},  // the 'V'/'R' letter is not compared
        {r110, 0u, 64},
        {0u, r110, -64},
        {0u, 1u, 0},
    };
    // The most significant difference alone sets the result: 8 for major, 4 for minor, 2 for sub,
    // 1 for the letter. V2.00 against R1.10 is thus 8, whatever the minor numbers say. A valid
    // word beats an invalid one by 64, and two invalid words compare equal.
    for (const auto& c : cases) {
        EXPECT_EQ(hlib_compareVersion(c.a, c.b), c.want) << std::hex << c.a << " " << c.b;
    }
}
