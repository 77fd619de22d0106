/*
 * Pins down the narrow and wide formatting engines in three ways: fixed expected strings where
 * they differ from the C library, a grid of formats compared with std::snprintf where they agree,
 * and a sweep over buffer sizes for cut output. Most checks go through fmt or wfmt, which call the
 * argument-list entry points and return the stored characters as a string. The size counts the
 * terminator, and the written count is the number of characters really stored, not the length the
 * full text would have had.
 */
#include "hlib_snprintf.h"
#include "hlib_wsnprintf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Formats through the argument-list entry point, which skips the compiler's printf checks: several
// formats below are ones the engine reads differently from the C library on purpose.
std::string fmt(uint32 size, uint32* written, const char* format, ...) {
    // The result is built from the written count rather than from the terminator, so a NUL stored
    // by %c survives into the comparison. written must not be null here, and a size of 0 fails the
    // return code check.
    std::vector<char> buf(size + 1, 'Z');
    va_list args;
    va_start(args, format);
    const uint32 rc = hlib_vsnprintf(buf.data(), size, written, format, args);
    va_end(args);
    EXPECT_EQ(rc, HLIB_OK) << format;
    return std::string(buf.data(), *written);
}

std::wstring wfmt(uint32 size, uint32* written, const wchar_t* format, ...) {
    std::vector<wchar_t> buf(size + 1, L'Z');
    va_list args;
    va_start(args, format);
    const uint32 rc = hlib_wvsnprintf(buf.data(), size, written, format, args);
    va_end(args);
    EXPECT_EQ(rc, HLIB_OK);
    // The buffer was filled with 'Z', so this proves that the engine itself put the terminator
    // right after the last counted character.
    EXPECT_EQ(buf[*written], L'\0');
    return std::wstring(buf.data(), *written);
}

// Where the engine differs from the C library on purpose: no precision, no length modifiers,
// unknown conversions written as text, '0' over '-', no sign on zero, %c without padding,
// a null string printed as empty.
TEST(HlibSnprintf, DeliberateDifferences) {
    uint32 w = 0;
    EXPECT_EQ(fmt(64, &w, "%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042");
    EXPECT_EQ(fmt(64, &w, "%5d|%-5d|%05d", -42, -42, -42), "  -42|-42  |-0042");
    // Zero gets no sign even with '+', but the width still applies: %+05d gives five zeros.
    EXPECT_EQ(fmt(64, &w, "%+d|%+d|%+05d", 5, 0, 0), "+5|0|00000");
    EXPECT_EQ(fmt(64, &w, "%-05d|%0-5u|%-08X|", 42, 7u, 0xBEEFu), "00042|00007|0000BEEF|");
    // A width is parsed and ignored for %c, and only the low byte of the argument is used: 0x143
    // becomes 0x43, 'C'.
    EXPECT_EQ(fmt(64, &w, "%5c|%-3c|%05c", 'A', 'B', 0x143), "A|B|C");
    // The width is a minimum, so "abcdef" is not cut to three. A null string still gets its
    // padding, and '0' pads a string with spaces.
    EXPECT_EQ(fmt(64, &w, "%3s|%-4s|%s|%05s|%+3s", "abcdef", nullptr, nullptr, "ab", "x"),
              "abcdef|    ||   ab|  x");
    EXPECT_EQ(fmt(64, &w, "%f", 1.5), "f");
    EXPECT_EQ(fmt(64, &w, "%lu %d", 7, 8), "lu 7"); // no argument consumed by the unknown conversion
    // The '%' is dropped and the rest is copied as text from the first character that is not
    // understood.
    EXPECT_EQ(fmt(64, &w, "%.2f|%i|%p|%o|%#x|%*d|%hd", 1), ".2f|i|p|o|#x|*d|hd");
    EXPECT_EQ(fmt(64, &w, "% d", 3), " d");
    EXPECT_EQ(fmt(64, &w, "100%%"), "100%");
    EXPECT_EQ(fmt(64, &w, "%-%d", 5), "5"); // a '%' after flags starts a new conversion
    EXPECT_EQ(fmt(64, &w, "abc%"), "abc");
    // A conversion that the end of the format cuts off prints nothing, flags and width included.
    EXPECT_EQ(fmt(64, &w, "abc%-5"), "abc");
    EXPECT_EQ(fmt(64, &w, "%%%d%%", 1), "%1%");
    // A zero %c is stored and counted like any other character, so the expected string needs an
    // explicit length of 3.
    EXPECT_EQ(fmt(64, &w, "a%cb", 0), std::string("a\0b", 3));
    EXPECT_EQ(w, 3u);
}

TEST(HlibSnprintf, CutsAtTheSizeAndReportsStoredCharacters) {
    uint32 w = 99;
    EXPECT_EQ(fmt(4, &w, "abcdef"), "abc");
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(fmt(1, &w, "abcdef"), "");
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(fmt(8, &w, ""), "");
    EXPECT_EQ(w, 0u);
    // The '1' would come after the padding and never gets a place: size 8 leaves room for 7 spaces
    // and the terminator.
    EXPECT_EQ(fmt(8, &w, "%4000000000d", 1), "       "); // a huge width only fills the room
    EXPECT_EQ(fmt(6, &w, "%-12s|", "ab"), "ab   ");

    char buf[8] = "keep";
    // Size 0 leaves no room even for a terminator, so the call fails and the buffer keeps its
    // text.
    EXPECT_EQ(hlib_snprintf(buf, 0, &w, "x"), HLIB_E_FAIL);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(hlib_snprintf(nullptr, 8, &w, "x"), HLIB_E_FAIL);
    EXPECT_EQ(hlib_snprintf(buf, 8, &w, nullptr), HLIB_E_FAIL);
    // The written count is optional.
    EXPECT_EQ(hlib_snprintf(buf, 8, nullptr, "%d", 12), HLIB_OK);
    EXPECT_STREQ(buf, "12");
}

// Everything outside the deliberate differences formats as the C library does.
TEST(HlibSnprintf, MatchesTheCLibraryOverAGrid) {
    const char* flagSets[] = {"", "-", "+", "0", "+-", "-+", "0+", "+0", "00", "--", "++"};
    const char* widths[] = {"", "1", "2", "5", "8", "10", "11", "13"};
    const int ints[] = {0, 1, -1, 7, -7, 42, -42, 99999, -100000, INT_MAX, INT_MIN, 0x7FFF, 255, 4096};
    const char* strings[] = {"", "a", "abcd", "hello world!", "0123456789abcdefghij"};
    int compared = 0;
    auto check = [&](const std::string& format, auto arg) {
        // 128 characters hold any result of the grid: the widest field is 13 and the longest
        // string 20, plus the two brackets. A longer entry would make n exceed what is stored in
        // want.
        char want[128];
        const int n = std::snprintf(want, sizeof want, format.c_str(), arg);
        ASSERT_GE(n, 0);
        uint32 w = 0;
        EXPECT_EQ(fmt(sizeof want, &w, format.c_str(), arg), std::string(want, static_cast<size_t>(n)))
            << "format " << format;
        ++compared;
    };
    for (const char* flags : flagSets) {
        const std::string f(flags);
        const bool zero = f.find('0') != std::string::npos;
        const bool left = f.find('-') != std::string::npos;
        const bool plus = f.find('+') != std::string::npos;
        if (zero && left) {
            continue;
        }
        for (const char* width : widths) {
            const std::string conv = "<%" + f + width;
            for (int v : ints) {
                // The C library prints "+0" here and the engine prints "0", so this pair stays out
                // of the grid.
                if (!(plus && v == 0)) {
                    check(conv + "d>", v);
                }
                // '+' concerns signed conversions only, so these three are compared with it as
                // well.
                check(conv + "u>", static_cast<unsigned int>(v));
                check(conv + "x>", static_cast<unsigned int>(v));
                check(conv + "X>", static_cast<unsigned int>(v));
            }
            // '0' with %s is undefined in the C library, which leaves nothing to compare against.
            if (!zero && !plus) {
                for (const char* s : strings) {
                    check(conv + "s>", s);
                }
            }
        }
    }
    // No widths here, because the engine ignores them for %c. 0x141 checks that only the low byte
    // 0x41 is printed.
    for (int c : {int('A'), int('z'), int(' '), 0x141, 0xE9}) {
        check("<%c>", c);
    }
    // Guards against skip conditions that quietly empty the grid; the present tables give 5005
    // comparisons.
    EXPECT_GT(compared, 1000);
}

// The cut output is the C library's output cut to size - 1 characters.
TEST(HlibSnprintf, CutMatchesTheCLibrary) {
    const char* format = "%s %5d:%-8X|%08x %u";
    // The full text has 38 characters, so sizes up to 38 cut it and larger ones do not.
    // std::snprintf returns 38 each time, hence the minimum with size - 1 below.
    for (uint32 size = 1; size < 48; ++size) {
        char want[64];
        const int n = std::snprintf(want, size, format, "tag", -17, 0xABCu, 0x1Fu, 4000000000u);
        uint32 w = 0;
        const std::string got = fmt(size, &w, format, "tag", -17, 0xABCu, 0x1Fu, 4000000000u);
        EXPECT_EQ(got, std::string(want)) << size;
        EXPECT_EQ(w, std::min<uint32>(static_cast<uint32>(n), size - 1)) << size;
    }
}

TEST(HlibWsnprintf, WideEngine) {
    uint32 w = 0;
    EXPECT_EQ(wfmt(64, &w, L"%5d|%-5d|%05d|%+d", -42, 42, 42, 0), L"  -42|42   |00042|0");
    EXPECT_EQ(wfmt(64, &w, L"%08X %x %u", 0xBEEFu, 0u, 4294967295u), L"0000BEEF 0 4294967295");
    // The expected literal is split because a hex escape takes every hex digit that follows, and
    // the 'e' would become part of \x263A.
    EXPECT_EQ(wfmt(64, &w, L"%c%c|%-4s|%3s", static_cast<wchar_t>(0x263A), L'e', L"ab", nullptr),
              L"\x263A"
              L"e|ab  |   ");
    EXPECT_EQ(wfmt(64, &w, L"%f %ld 100%%", 3), L"f ld 100%");
    EXPECT_EQ(wfmt(4, &w, L"abcdef"), L"abc");
    EXPECT_EQ(w, 3u);
    wchar_t buf[4];
    EXPECT_EQ(hlib_wsnprintf(buf, 0, &w, L"x"), HLIB_E_FAIL);
    EXPECT_EQ(hlib_wsnprintf(nullptr, 4, &w, L"x"), HLIB_E_FAIL);
    EXPECT_EQ(hlib_wsnprintf(buf, 4, &w, nullptr), HLIB_E_FAIL);
    EXPECT_EQ(hlib_wsnprintf(buf, 4, nullptr, L"%d", 123), HLIB_OK);
    EXPECT_EQ(std::wstring(buf), L"123");
}

} // namespace
