/*
 * Checks the bounded string and memory helpers and the character classes, mostly with tables run
 * against a reference result. The helpers do not share one meaning for their count: it can be a
 * buffer size with terminator, a number of characters with the terminator after them, or a window
 * one byte longer than the count. Several also return HLIB_E_NULL for a zero count, not just for a
 * null pointer. The tables hold each of these limits in place, and sentinel values in the outputs
 * show what a call did or did not write.
 */
#include "hlib_ctype.h"
#include "hlib_string.h"
#include "hlib_string_obsolete.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// size is the whole destination including the terminator, so "abcd" into 4 keeps three characters
// and reports truncation.
struct CopyCase {
    const char* src;
    uint32 size;
    uint32 rc;
    const char* want;
};

TEST(HlibString, StrcpyCutsAndTerminates) {
    const CopyCase cases[] = {
        {"abcdef", 4, HLIB_E_TRUNCATED, "abc"},
        {"abcdef", 1, HLIB_E_TRUNCATED, ""},
        {"abc", 4, HLIB_OK, "abc"},
        {"", 1, HLIB_OK, ""},
        {"abcd", 4, HLIB_E_TRUNCATED, "abc"},
    };
    for (const CopyCase& c : cases) {
        // Both names have to behave alike, so every row runs through each of them.
        for (auto* fn : {&hlib_strcpy, &hlib_strcpy_s}) {
            char dst[8];
            std::memset(dst, 'Z', sizeof dst);
            EXPECT_EQ(fn(dst, c.size, c.src), c.rc) << c.src << " size " << c.size;
            EXPECT_STREQ(dst, c.want);
            // Rows must keep size below 8, or this check itself would read outside dst.
            EXPECT_EQ(dst[c.size], 'Z') << "wrote past size";
        }
    }
    char dst[4] = "xy";
    // A size of 0 is reported like a null pointer and leaves the destination as it was.
    EXPECT_EQ(hlib_strcpy(dst, 0, "a"), HLIB_E_NULL);
    EXPECT_STREQ(dst, "xy");
    EXPECT_EQ(hlib_strcpy(nullptr, 4, "a"), HLIB_E_NULL);
    EXPECT_EQ(hlib_strcpy(dst, 4, nullptr), HLIB_E_NULL);
}

// Unlike hlib_strcpy, n counts characters without the terminator, so the destination needs n + 1
// bytes. Copying "abc" with n = 3 writes indexes 0 to 3 and leaves index 4 alone.
TEST(HlibString, StrncpyWritesTerminatorAtIndexN) {
    char dst[8];
    std::memset(dst, 'Z', sizeof dst);
    EXPECT_EQ(hlib_strncpy(dst, "abc", 3), HLIB_S_STRNCPY_FULL);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(dst[4], 'Z');
    EXPECT_EQ(hlib_strncpy(dst, "ab", 3), HLIB_OK);
    EXPECT_STREQ(dst, "ab");
    // The full code also came back for "abc" with n = 3, where nothing was lost, so it cannot be
    // used to detect a cut.
    EXPECT_EQ(hlib_strncpy(dst, "abcdef", 2), HLIB_S_STRNCPY_FULL);
    EXPECT_STREQ(dst, "ab");
    EXPECT_EQ(hlib_strncpy(dst, "a", 0), HLIB_E_NULL);
    EXPECT_EQ(hlib_strncpy(nullptr, "a", 1), HLIB_E_NULL);
    EXPECT_EQ(hlib_strncpy(dst, nullptr, 1), HLIB_E_NULL);
}

TEST(HlibString, Strlen) {
    const char text[] = {'a', 'b', 'c', 'd'}; // no terminator within the bound
    // Without a terminator the bound itself is the answer, and the read must not go past it, as
    // the array ends there.
    EXPECT_EQ(hlib_strlen(text, 4), 4u);
    EXPECT_EQ(hlib_strlen("ab", 10), 2u);
    EXPECT_EQ(hlib_strlen("ab", 1), 1u);
    EXPECT_EQ(hlib_strlen("ab", 0), 0u);
    EXPECT_EQ(hlib_strlen(nullptr, 5), 0u);
}

// The two functions differ by one byte. For "abc" and n = 3 the first looks at indexes 0 to 2 and
// finds no terminator, while the second also looks at index 3 and finds it.
struct LenCase {
    const char* s;
    uint32 n;
    uint32 rcS, lenS; // hlib_strnlen_s: window n bytes
    uint32 rc, len;   // hlib_strnlen: window n + 1 bytes
};

TEST(HlibString, StrnlenWindows) {
    // When no terminator is found, the length is n. The row with 0xFFFFFFFF matters for
    // hlib_strnlen, because n + 1 in 32 bits would wrap to an empty window.
    const LenCase cases[] = {
        {"abc", 3, HLIB_E_NOTFOUND, 3, HLIB_OK, 3},          {"abc", 4, HLIB_OK, 3, HLIB_OK, 3},
        {"abcd", 3, HLIB_E_NOTFOUND, 3, HLIB_E_NOTFOUND, 3}, {"", 0, HLIB_E_NOTFOUND, 0, HLIB_OK, 0},
        {"abc", 0, HLIB_E_NOTFOUND, 0, HLIB_E_NOTFOUND, 0},  {"abc", 0xFFFFFFFFu, HLIB_OK, 3, HLIB_OK, 3},
    };
    for (const LenCase& c : cases) {
        uint32 len = 77;
        EXPECT_EQ(hlib_strnlen_s(c.s, c.n, &len), c.rcS) << c.s << "/" << c.n;
        EXPECT_EQ(len, c.lenS) << c.s << "/" << c.n;
        len = 77;
        EXPECT_EQ(hlib_strnlen(c.s, c.n, &len), c.rc) << c.s << "/" << c.n;
        EXPECT_EQ(len, c.len) << c.s << "/" << c.n;
    }
    uint32 len = 77;
    EXPECT_EQ(hlib_strnlen_s(nullptr, 3, &len), HLIB_E_NULL);
    // The length is cleared even though the call fails.
    EXPECT_EQ(len, 0u);
    len = 77;
    EXPECT_EQ(hlib_strnlen(nullptr, 3, &len), HLIB_E_NULL);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(hlib_strnlen_s("a", 3, nullptr), HLIB_E_NULL);
    EXPECT_EQ(hlib_strnlen("a", 3, nullptr), HLIB_E_NULL);
}

struct CmpCase {
    const char* a;
    const char* b;
    uint32 n;
    uint32 want;
};

TEST(HlibString, StrncmpComparesSignedBytes) {
    // The result describes the first argument relative to the second. A terminator ends the
    // comparison, so a huge n is fine for short strings, and n = 0 is an error, not equality.
    const CmpCase cases[] = {
        {"a", "\xC0", 1, HLIB_CMP_GREATER}, // 0xC0 is negative as a signed byte
        {"abc", "abd", 3, HLIB_CMP_SMALLER},
        {"abc", "abd", 2, HLIB_CMP_EQUAL},
        {"abd", "abc", 0xFFFFFFFFu, HLIB_CMP_GREATER},
        {"ab", "ab", 0xFFFFFFFFu, HLIB_CMP_EQUAL},
        {"ab", "abc", 5, HLIB_CMP_SMALLER},
        {"abc", "ab", 5, HLIB_CMP_GREATER},
        {"a", "a", 0, HLIB_E_NULL},
        {nullptr, "a", 1, HLIB_E_NULL},
        {"a", nullptr, 1, HLIB_E_NULL},
    };
    for (const CmpCase& c : cases) {
        EXPECT_EQ(hlib_strncmp(c.a, c.b, c.n), c.want)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
}

TEST(HlibString, MemcmpComparesUnsignedBytes) {
    for (auto* fn : {&hlib_memcmp, &hlib_memncmp}) {
        // The same pair gives HLIB_CMP_GREATER in hlib_strncmp: here 0xC0 counts as 192, there as
        // -64.
        EXPECT_EQ(fn("a", "\xC0", 1), HLIB_CMP_SMALLER);
        EXPECT_EQ(fn("ab\0x", "ab\0y", 4), HLIB_CMP_SMALLER); // does not stop at NUL
        EXPECT_EQ(fn("b", "a", 1), HLIB_CMP_GREATER);
        EXPECT_EQ(fn("a", "b", 0), HLIB_CMP_EQUAL);
        // The null check comes before the size, so a null pointer is an error even with nothing to
        // compare.
        EXPECT_EQ(fn(nullptr, "b", 0), HLIB_E_NULL);
        EXPECT_EQ(fn("a", nullptr, 1), HLIB_E_NULL);
    }
}

struct ChrCase {
    const char* s;
    int c;
    uint32 n;
    uint32 rc;
    int index; // -1: found is null
};

// The window is n + 1 bytes: with n = 1, 'Y' at index 1 of "AY" is found, but 'Z' at index 2 of
// "AYZ" is not.
TEST(HlibString, StrnchrTestsTheByteAtIndexN) {
    const ChrCase cases[] = {
        {"AY", 'Y', 1, HLIB_OK, 1},           {"AY", 'A', 1, HLIB_OK, 0},
        {"AYZ", 'Z', 1, HLIB_E_NOTFOUND, -1}, {"A\0Y", 'Y', 3, HLIB_E_NOTFOUND, -1}, // a NUL ends the scan
        {"abc", 'c' + 256, 5, HLIB_OK, 2},                                           // the byte value of c
        {"abc", 'c', 0, HLIB_E_NULL, -1},     {nullptr, 'c', 3, HLIB_E_NULL, -1},
    };
    for (const ChrCase& c : cases) {
        // Starts non-null, so the rows with index -1 prove that a failed call resets it, argument
        // errors included.
        const char* found = "sentinel";
        EXPECT_EQ(hlib_strnchr(c.s, c.c, c.n, &found), c.rc) << c.c << "/" << c.n;
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, c.s + c.index);
        }
    }
    EXPECT_EQ(hlib_strnchr("abc", 'a', 3, nullptr), HLIB_E_NULL);
}

TEST(HlibString, MemoryFill) {
    unsigned char b[6] = {9, 9, 9, 9, 9, 9};
    // Only the low byte of the fill value counts, so 0x1AB writes 0xAB.
    EXPECT_EQ(hlib_memset(b, 0x1AB, 5), HLIB_OK);
    EXPECT_EQ(b[4], 0xAB);
    EXPECT_EQ(b[5], 9);
    EXPECT_EQ(hlib_memset(b, 0, 0), HLIB_E_NULL);
    EXPECT_EQ(hlib_memset(nullptr, 0, 1), HLIB_E_NULL);

    unsigned char c[4] = {};
    EXPECT_EQ(hlib_memcpy(c, "xyz", 3), HLIB_OK);
    EXPECT_EQ(std::memcmp(c, "xyz", 3), 0);
    // A zero size is fine for the copy, while hlib_memset refuses it just above.
    EXPECT_EQ(hlib_memcpy(c, "q", 0), HLIB_OK);
    EXPECT_EQ(hlib_memncpy(nullptr, "q", 0), HLIB_E_NULL);

    alignas(4) uint32 words[3] = {};
    // The size is in bytes: 8 fills two words and leaves the third at 0.
    EXPECT_EQ(hlib_memsetlong(words, 0xA1B2C3D4u, 8), HLIB_OK);
    EXPECT_EQ(words[1], 0xA1B2C3D4u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(hlib_memsetlong(words, 1, 6), HLIB_E_NULL); // not a multiple of 4
    EXPECT_EQ(hlib_memsetlong(words, 1, 0), HLIB_E_NULL);
    // words is aligned to 4, so one byte further is certain to be misaligned and the call has to
    // refuse it.
    uint32* unaligned = reinterpret_cast<uint32*>(reinterpret_cast<char*>(words) + 1);
    EXPECT_EQ(hlib_memsetlong(unaligned, 1, 4), HLIB_E_NULL);
}

// Each class over all of 0..255 and a few values outside it, against the sets it names.
TEST(HlibCtype, ClassesMatchTheirAsciiSets) {
    const std::string digits = "0123456789";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    auto has = [](const std::string& set, int c) {
        // The range test comes before the cast, because char(321) would turn into 'A' and make an
        // outside value look like a letter.
        return c > 0 && c < 128 && set.find(char(c)) != std::string::npos;
    };
    // The classes are compared with bool values, so they have to yield exactly 0 or 1, and values
    // outside 0 to 255 belong to no class.
    for (int c = -300; c < 600; ++c) {
        const bool d = has(digits, c), u = has(upper, c), l = has(lower, c);
        EXPECT_EQ(hlib_isdigit(c), d) << c;
        EXPECT_EQ(hlib_isupper(c), u) << c;
        EXPECT_EQ(hlib_islower(c), l) << c;
        EXPECT_EQ(hlib_isalpha(c), u || l) << c;
        EXPECT_EQ(hlib_isalnum(c), d || u || l) << c;
        EXPECT_EQ(hlib_isxdigit(c), d || has("abcdefABCDEF", c)) << c;
        EXPECT_EQ(hlib_isblank(c), c == 9 || c == 32) << c;
        EXPECT_EQ(hlib_isspace(c), (c >= 9 && c <= 13) || c == 32) << c;
        EXPECT_EQ(hlib_iscntrl(c), (c >= 0 && c <= 31) || c == 127) << c;
        EXPECT_EQ(hlib_isprint(c), c >= 32 && c <= 126) << c;
        EXPECT_EQ(hlib_isgraph(c), c >= 33 && c <= 126) << c;
        EXPECT_EQ(hlib_ispunct(c), c >= 33 && c <= 126 && !(d || u || l)) << c;
        // Anything but a lowercase letter comes back unchanged, negative and large values
        // included.
        EXPECT_EQ(hlib_toupper(c), l ? c - 32 : c) << c;
        EXPECT_EQ(hlib_tolower(c), u ? c + 32 : c) << c;
    }
}

} // namespace
