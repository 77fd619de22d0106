/*
 * Checks the two UTF-8 helpers: the size a lead byte announces, and cutting a text to a byte limit
 * without splitting a character.
 */
#include "oak_OakXwPresetPEQ.h"

#include <gtest/gtest.h>

namespace {

TEST(OakUtf8, CharSizeByLeadByte) {
    struct Row {
        unsigned char byte;
        unsigned size;
    } const rows[] = {
        {0x00, 1}, {'a', 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
        {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFE, 0}, {0xFF, 0},
    };
    // Size 0 marks bytes that cannot lead a character: the continuation bytes 0x80 to 0xBF, and
    // 0xF8 upwards.
    for (Row const& r : rows) {
        EXPECT_EQ(r.size, OAK::utf8CharSize(static_cast<char>(r.byte))) << std::hex << unsigned(r.byte);
    }
}

TEST(OakUtf8, TruncateKeepsWholeCharacters) {
    std::string const aEuro = "a\xC3\xA9\xE2\x82\xAC";                // a, e-acute, euro sign: 1 + 2 + 3
    std::string const clef = "\xF0\x9D\x84\x9E";                       // one 4-byte character
    std::string const stray = "\x80\x80" "ab";                         // continuation bytes cost nothing
    struct Row {
        std::string text;
        uint64 max;
        std::string expected;
    } const rows[] = {
        {"", 0, ""},
        {"", 5, ""},
        {"abcdef", 4, "abcd"},
        {"abcdef", 0, ""},
        {"abc", 3, "abc"},
        {"abc", 100, "abc"},
        {aEuro, 4, "a\xC3\xA9"},
        {aEuro, 5, "a\xC3\xA9"},
        {aEuro, 6, aEuro},
        {aEuro, 2, "a"},
        {aEuro, 1, "a"},
        {clef, 3, ""},
        {clef, 4, clef},
        {"x" + clef, 4, "x"},
        {stray, 0, "\x80\x80"},
        {stray, 1, "\x80\x80" "a"},
        {"a\xFF" "b", 2, "a\xFF" "b"},
    };
    // In aEuro the first two characters use 1 + 2 bytes, so a limit of 5 has no room for the
    // 3-byte euro sign and the cut falls after 3. A byte of size 0 uses up nothing, so a, 0xFF, b
    // fits into 2.
    for (Row const& r : rows) {
        EXPECT_EQ(r.expected, OAK::truncateUTF8(r.text, r.max)) << "limit " << r.max;
    }
}

}  // namespace
