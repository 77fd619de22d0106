/*
 * Checks the conversions between UTF-8 and UTF-16 with tables of valid and malformed text, then
 * with buffers that are too small. Both functions return the length including the terminator, or 0
 * on failure, and only measure when given a null output of size 0.
 */
#include "fsw_charcode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the units before the terminator; p must be zero-terminated, or the loop reads past the
// buffer.
std::vector<unsigned short> units(unsigned short const* p) {
    std::vector<unsigned short> v;
    while (*p != 0) {
        v.push_back(*p++);
    }
    return v;
}

}  // namespace

TEST(Charcode, Utf8ToUtf16Table) {
    struct Case {
        char const* what;
        std::string src;
        std::vector<unsigned short> out;
    };
    // For the emoji, U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its
    // lower ten 0x200 give 0xDE00. In the unchecked case, C3 supplies 3 and 0x29 supplies its low
    // six bits: 3 * 64 + 0x29 = 0xE9.
    std::vector<Case> const cases = {
        {"ascii", "Ab", {'A', 'b'}},
        {"euro", "\xE2\x82\xAC", {0x20AC}},
        {"emoji pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"two-byte", "\xC3\xA9", {0xE9}},
        {"stray continuation skipped", "a\x80" "b", {'a', 'b'}},
        {"FE and FF skipped", "\xFE" "a\xFF", {'a'}},
        {"continuation bits unchecked", "\xC3\x29", {0xE9}},
        {"cut sequence dropped", "a\xE2\x82", {'a'}},
        {"beyond U+10FFFF dropped", "a\xF8\x88\x80\x80\x80" "b", {'a', 'b'}},
        {"ends at NUL", std::string("a\0b", 3), {'a'}},
    };
    for (auto const& c : cases) {
        unsigned short out[16];
        size_t n = Charcode_Utf8toUtf16(reinterpret_cast<unsigned char const*>(c.src.data()), c.src.size(), out, 16);
        EXPECT_EQ(n, c.out.size() + 1) << c.what;
        EXPECT_EQ(units(out), c.out) << c.what;
        // The measuring call must give the same length as the real one, since callers size their
        // buffer by it.
        EXPECT_EQ(Charcode_Utf8toUtf16(reinterpret_cast<unsigned char const*>(c.src.data()), c.src.size(), nullptr, 0),
                  c.out.size() + 1)
            << c.what;
    }
}

TEST(Charcode, Utf8ToUtf16Bounds) {
    unsigned char const text[] = "abc";
    unsigned short out[4] = {9, 9, 9, 9};
    EXPECT_EQ(Charcode_Utf8toUtf16(text, 3, out, 2), 0u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 9);  // nothing past the given size

    unsigned char const pairText[] = "a\xF0\x9F\x98\x80" "b";
    unsigned short two[3] = {9, 9, 9};
    EXPECT_EQ(Charcode_Utf8toUtf16(pairText, 6, two, 3), 0u);  // the pair does not fit with a terminator
    EXPECT_EQ(units(two), (std::vector<unsigned short>{'a'}));

    EXPECT_EQ(Charcode_Utf8toUtf16(nullptr, 3, out, 4), 0u);
    // A null output with a size other than 0 is an error, not a request to measure.
    EXPECT_EQ(Charcode_Utf8toUtf16(text, 3, nullptr, 4), 0u);
    EXPECT_EQ(Charcode_Utf8toUtf16(text, 3, out, 4), 4u);
    EXPECT_EQ(Charcode_Utf8toUtf16(text, 0, out, 4), 1u);
    EXPECT_EQ(out[0], 0);
}

TEST(Charcode, Utf16ToUtf8Table) {
    struct Case {
        char const* what;
        std::vector<unsigned short> src;
        std::string out;
        // Kept apart from the text because a failed conversion returns 0 and yet leaves the part
        // before the fault, terminated. A lone low surrogate is only dropped, while an unpaired
        // high one fails.
        size_t result;
    };
    std::vector<Case> const cases = {
        {"ascii", {'h', 'i'}, "hi", 3},
        {"euro", {0x20AC}, "\xE2\x82\xAC", 4},
        {"two-byte", {0xE9}, "\xC3\xA9", 3},
        {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", 5},
        {"lone low dropped", {'a', 0xDC00, 'b'}, "ab", 3},
        {"high then letter", {0xD83D, 'a'}, "", 0},
        {"high at the end", {'a', 0xD83D}, "a", 0},
        {"ends at zero unit", {'a', 0, 'b'}, "a", 2},
    };
    for (auto const& c : cases) {
        unsigned char out[16] = {};
        EXPECT_EQ(Charcode_Utf16toUtf8(c.src.data(), c.src.size(), out, sizeof out), c.result) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), c.out) << c.what;
    }
    unsigned short const three[] = {0x20AC, 'x'};
    unsigned char small[3] = {9, 9, 9};
    EXPECT_EQ(Charcode_Utf16toUtf8(three, 2, small, 3), 0u);  // 3 bytes of the euro need 4 with the terminator
    EXPECT_EQ(small[0], 0);
    // Three bytes for the euro, one for x and one for the terminator make 5.
    EXPECT_EQ(Charcode_Utf16toUtf8(three, 2, nullptr, 0), 5u);
}
