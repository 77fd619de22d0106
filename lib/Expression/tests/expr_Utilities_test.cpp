/*
 * Checks the number and text helpers that are called as static functions of Utilities. One group
 * parses and prints numbers with scale suffixes such as k and m, another compares text and skips
 * blanks, and the last finds the nearest entry in a sorted array or snaps a value to a step grid.
 * Most tests are tables or lists of direct calls that pin down limits, ties and refused input. The
 * printing functions return the bytes written including the NUL, and 0 when they refuse.
 */
#include "expr_Utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using ParameterProc::Utilities;

namespace {

// Passed as the length to have the text read up to its NUL.
constexpr uint32 kWhole = 0xFFFFFFFFu;
const std::string kInf = "\xE2\x88\x9E";

// A failing row also expects the value 0.0, so a half-read number such as the 1.5 of "1.5x" must
// not come back.
struct ParseCase {
    const char* text;
    uint32 length;
    double expected;
    bool fails;
};

TEST(Utilities, TextToDoubleTable) {
    // Blanks are dropped wherever they stand, even inside the number, and one suffix may follow
    // the digits. "1.5kHz" fails because of what follows the k, and "k" because it has no digits.
    // With length 2, "12k" loses its suffix and reads as 12.
    const ParseCase cases[] = {
        {"1.5k", kWhole, 1500.0, false},
        {"1.5 k", kWhole, 1500.0, false},
        {" 1 . 5 \tk ", kWhole, 1500.0, false},
        {"-2m", kWhole, -0.002, false},
        {"12", kWhole, 12.0, false},
        {"3u", kWhole, 3e-6, false},
        {"2Y", kWhole, 2e24, false},
        {"1.5kHz", kWhole, 0.0, true},
        {"1.5x", kWhole, 0.0, true},
        {"k", kWhole, 0.0, true},
        {"   ", kWhole, 0.0, false},   // nothing left: end of input, no error
        {" \t ", 3, 0.0, false},
        {"1.5", 0, 0.0, true},
        // The count is of kept characters: blanks do not use it up.
        {"  1 2 3", 2, 12.0, false},
        {"12k", 2, 12.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" length " + std::to_string(c.length));
        // Set to 0 for every row, since a successful parse does not write it.
        uint32 error = 0;
        const double v = Utilities::textToDouble(c.text, c.length, &error);
        EXPECT_EQ(error, c.fails ? Utilities::TEXT_E_PARSE : 0u);
        EXPECT_DOUBLE_EQ(v, c.expected);
    }
}

TEST(Utilities, TextToDoubleLeavesErrorWordOnSuccessAndNullText) {
    // The 7 must survive both calls: neither success nor a null text touches the error word. A
    // caller has to clear it first to be able to judge the result.
    uint32 error = 7;
    EXPECT_EQ(Utilities::textToDouble("1", kWhole, &error), 1.0);
    EXPECT_EQ(error, 7u);
    EXPECT_EQ(Utilities::textToDouble(nullptr, 4, &error), 0.0);
    EXPECT_EQ(error, 7u);
    // The error pointer may be null; a failed parse then shows only as 0.0, the same as a real
    // zero.
    EXPECT_EQ(Utilities::textToDouble("x", kWhole, nullptr), 0.0);
}

TEST(Utilities, TextToDoubleInfinityAndNan) {
    uint32 error = 0;
    EXPECT_EQ(Utilities::textToDouble("inf", kWhole, &error), std::numeric_limits<double>::infinity());
    // NaN is not equal to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(Utilities::textToDouble("nan", kWhole, &error)));
    EXPECT_EQ(error, 0u);
}

TEST(Utilities, TextToDoubleWholeTextOfAnyLength) {
    // 0xFFFFFFFF means "the whole text": the work buffer follows the text, short or long.
    uint32 error = 0;
    EXPECT_EQ(Utilities::textToDouble("7", kWhole, &error), 7.0);
    // 8003 characters in all, of which only "25k" is kept. A work buffer of a small fixed size
    // would lose the k at the very end.
    std::string longText(5000, ' ');
    longText += "25";
    longText.append(3000, '\t');
    longText += "k";
    EXPECT_EQ(Utilities::textToDouble(longText.c_str(), kWhole, &error), 25000.0);
    std::string digits(200, '0');
    digits += "4.5";
    EXPECT_EQ(Utilities::textToDouble(digits.c_str(), kWhole, &error), 4.5);
    // 201 kept characters are the 200 zeros and the 4, so the ".5" is cut off.
    EXPECT_EQ(Utilities::textToDouble(digits.c_str(), 201, &error), 4.0);
    EXPECT_EQ(error, 0u);
}

struct PrintCase {
    double value;
    const char* text;
};

TEST(Utilities, DoubleToTextTable) {
    // Values are shown with three significant digits: 2500 as "2.50k", 12.345 as "12.3". Rounding
    // does not move a value to the next suffix, so 999.6 becomes "1000" and not "1.00k". Beyond
    // the Y range the infinity sign is printed, and values too small for any suffix become "0.00"
    // without a minus.
    const PrintCase cases[] = {
        {0.0, "0.00"},      {2500.0, "2.50k"},     {0.05, "50.0m"},    {-3.0, "-3.00"},
        {1e30, "\xE2\x88\x9E"}, {-1e30, "-\xE2\x88\x9E"}, {12.345, "12.3"}, {123.4, "123"},
        {1.5e-6, "1.50u"},  {2e24, "2.00Y"},       {1e-30, "0.00"},    {-1e-30, "0.00"},
        {999.6, "1000"},    {1.5e27, "\xE2\x88\x9E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        char buffer[16];
        const uint32 n = Utilities::doubleToText(buffer, sizeof buffer, c.value);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(n, std::strlen(c.text) + 1);
    }
}

TEST(Utilities, DoubleToTextOfInfinityEnds) {
    char buffer[16];
    // The sign takes three bytes and the NUL one; the minus below adds a fifth.
    EXPECT_EQ(Utilities::doubleToText(buffer, sizeof buffer, std::numeric_limits<double>::infinity()), 4u);
    EXPECT_EQ(buffer, kInf);
    EXPECT_EQ(Utilities::doubleToText(buffer, sizeof buffer, -std::numeric_limits<double>::infinity()), 5u);
    EXPECT_EQ(buffer, "-" + kInf);
    // What "inf" parses to prints as the sign too.
    uint32 error = 0;
    EXPECT_EQ(Utilities::doubleToText(buffer, sizeof buffer, Utilities::textToDouble("inf", kWhole, &error)), 4u);
    EXPECT_EQ(buffer, kInf);
}

TEST(Utilities, DoubleToTextRefusesSmallBuffers) {
    char buffer[16] = "untouched";
    EXPECT_EQ(Utilities::doubleToText(nullptr, 16, 1.0), 0u);
    // "1.00" would fit into 6 bytes, but the least capacity is fixed at 7, the room for a text
    // like "-2.50k" with its NUL. A refusal leaves the buffer untouched.
    EXPECT_EQ(Utilities::doubleToText(buffer, 6, 1.0), 0u);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(Utilities::doubleToText(buffer, 7, -999.4e3), 6u);
    EXPECT_STREQ(buffer, "-999k");
}

TEST(Utilities, NumbersUseTheDecimalPoint) {
    char buffer[16];
    // The last argument is the number of decimals: 1250 with 2 reads as 12.50, five characters and
    // the NUL.
    EXPECT_EQ(Utilities::sintToText(buffer, sizeof buffer, 1250, 2), 6u);
    EXPECT_STREQ(buffer, "12.50");
    EXPECT_EQ(Utilities::doubleToText(buffer, sizeof buffer, 1.5), 5u);
    EXPECT_STREQ(buffer, "1.50");
    uint32 error = 0;
    EXPECT_EQ(Utilities::textToDouble("2.25", kWhole, &error), 2.25);
    EXPECT_EQ(error, 0u);
}

TEST(Utilities, IntegerToTextTable) {
    char buffer[16];
    EXPECT_EQ(Utilities::sintToText(buffer, 13, 1250, 2), 6u);
    EXPECT_STREQ(buffer, "12.50");
    // The smallest and largest int stand for minus and plus infinity, whatever the number of
    // decimals.
    EXPECT_EQ(Utilities::sintToText(buffer, 13, INT32_MIN, 0), 5u);
    EXPECT_EQ(buffer, "-" + kInf);
    EXPECT_EQ(Utilities::sintToText(buffer, 13, INT32_MAX, 3), 4u);
    EXPECT_EQ(buffer, kInf);
    // The lowest value printed as a number, with the most decimals allowed, gives the longest
    // text: 12 characters and the NUL. That is why 13 is the least capacity.
    EXPECT_EQ(Utilities::sintToText(buffer, 13, -2147483647, 9), 13u);
    EXPECT_STREQ(buffer, "-2.147483647");
    EXPECT_EQ(Utilities::sintToText(buffer, 13, -5, 0), 3u);
    EXPECT_STREQ(buffer, "-5");
    // The capacity is checked against the longest possible text, so 12 is refused even for a
    // single digit.
    EXPECT_EQ(Utilities::sintToText(buffer, 12, 1, 0), 0u);
    EXPECT_EQ(Utilities::sintToText(buffer, 13, 1, 10), 0u);
    EXPECT_EQ(Utilities::sintToText(nullptr, 13, 1, 0), 0u);

    // Without a minus one byte less is enough: ten digits, the point and the NUL. Only the largest
    // unsigned value stands for infinity; 0 is an ordinary number.
    EXPECT_EQ(Utilities::uintToText(buffer, 12, 4294967294u, 9), 12u);
    EXPECT_STREQ(buffer, "4.294967294");
    EXPECT_EQ(Utilities::uintToText(buffer, 12, 4294967295u, 0), 4u);
    EXPECT_EQ(buffer, kInf);
    EXPECT_EQ(Utilities::uintToText(buffer, 11, 1u, 0), 0u);

    // The 16-bit versions follow the same pattern with at most 4 decimals: "-3.2767" and its NUL
    // need 8 bytes, the unsigned "6.5534" needs 7.
    EXPECT_EQ(Utilities::sint16ToText(buffer, 8, -32767, 4), 8u);
    EXPECT_STREQ(buffer, "-3.2767");
    EXPECT_EQ(Utilities::sint16ToText(buffer, 8, -32768, 0), 5u);
    EXPECT_EQ(Utilities::sint16ToText(buffer, 8, 1, 5), 0u);
    EXPECT_EQ(Utilities::uint16ToText(buffer, 7, 65534, 4), 7u);
    EXPECT_STREQ(buffer, "6.5534");
    EXPECT_EQ(Utilities::uint16ToText(buffer, 7, 65535, 0), 4u);
    EXPECT_EQ(Utilities::uint16ToText(buffer, 6, 1, 0), 0u);
}

TEST(Utilities, CaseInsensitiveComparison) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The result is exactly -1, 0 or 1. A null on either side gives 1, so callers testing for 0
    // see no match. The last row needs bytes compared as unsigned, since a signed 0xFF would sort
    // before "a".
    const Case cases[] = {
        {"Hall", "HALL", 0}, {"", "", 1},         {nullptr, "a", 1}, {"a", nullptr, 1},
        {"abc", "abd", -1},  {"abd", "ABC", 1},   {"", "a", -1},     {"ab", "a", 1},
        // Bytes from 0x80 compare as they are; only ASCII letters change case.
        {"\xE4", "\xE4", 0}, {"\xC4", "\xE4", -1}, {"\xFF", "a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(Utilities::_strcmpi(c.a, c.b), c.expected);
    }
    EXPECT_EQ(Utilities::_strncmpi("Hallo", "HALLE", 4), 0);
    // The fifth characters differ: o sorts after e once case is ignored.
    EXPECT_EQ(Utilities::_strncmpi("Hallo", "HALLE", 5), 1);
    // Comparing zero characters counts as no match, unlike the standard strncmp, which returns 0.
    EXPECT_EQ(Utilities::_strncmpi("a", "a", 0), 1);
    EXPECT_EQ(Utilities::_strncmpi(nullptr, "a", 3), 1);
    EXPECT_EQ(Utilities::_strncmpi("\xE9t\xE9", "\xE9T\xE9", 3), 0);
}

TEST(Utilities, RemoveHeadSpace) {
    const char text[] = " \t\n x";
    // The result points into the caller's text and is not a copy. Tab and newline count as blanks,
    // so the x at offset 4 is found.
    EXPECT_EQ(Utilities::removeHeadSpace(text, 6), text + 4);
    EXPECT_EQ(Utilities::removeHeadSpace(text, 2), text + 2);  // all blank: just behind them
    EXPECT_EQ(Utilities::removeHeadSpace(text, 0), nullptr);
    EXPECT_EQ(Utilities::removeHeadSpace(nullptr, 3), nullptr);
    EXPECT_EQ(Utilities::removeHeadSpace("  ", 10), nullptr);  // a NUL first
    EXPECT_EQ(Utilities::removeHeadSpace("", 10), nullptr);
}

TEST(Utilities, NearestIndexAndPosition) {
    const unsigned u[] = {10, 20, 40};
    // A value half way between two entries goes to the lower one: 15 lies 5 from both 10 and 20
    // and gives 0, while 16 gives 1.
    EXPECT_EQ(Utilities::indexOfUInt(u, 3, 15), 0u);
    EXPECT_EQ(Utilities::indexOfUInt(u, 3, 16), 1u);
    EXPECT_EQ(Utilities::indexOfUInt(u, 3, 31), 2u);
    EXPECT_EQ(Utilities::indexOfUInt(u, 3, 30), 1u);
    EXPECT_EQ(Utilities::indexOfUInt(u, 3, 5), 0u);
    EXPECT_EQ(Utilities::indexOfUInt(u, 3, 99), 2u);
    EXPECT_EQ(Utilities::indexOfUInt(u, 3, 20), 1u);
    // A null or empty array also answers 0, so the caller has to know that the array holds
    // something before using the index.
    EXPECT_EQ(Utilities::indexOfUInt(nullptr, 3, 20), 0u);
    EXPECT_EQ(Utilities::indexOfUInt(u, 0, 20), 0u);
    // The DP functions give the position with its fraction: 30 is half way from 20 at index 1 to
    // 40 at index 2. Values outside the array end at 0 or at the last index.
    EXPECT_DOUBLE_EQ(Utilities::indexOfUIntDP(u, 3, 30), 1.5);
    EXPECT_DOUBLE_EQ(Utilities::indexOfUIntDP(u, 3, 5), 0.0);
    EXPECT_DOUBLE_EQ(Utilities::indexOfUIntDP(u, 3, 50), 2.0);
    EXPECT_DOUBLE_EQ(Utilities::indexOfUIntDP(u, 3, 20), 1.0);

    // The wide gaps test the distance calculation near the int limits. 1000000000 is nearer to 0,
    // as INT32_MAX is 1147483647 away; 1200000000 is nearer to INT32_MAX.
    const int s[] = {INT32_MIN, -5, 0, INT32_MAX};
    EXPECT_EQ(Utilities::indexOfSInt(s, 4, -3), 1u);
    EXPECT_EQ(Utilities::indexOfSInt(s, 4, 1000000000), 2u);
    EXPECT_EQ(Utilities::indexOfSInt(s, 4, 1200000000), 3u);
    // -1 is 4 of the 5 units from -5 to 0, so the position is 1 + 0.8.
    EXPECT_DOUBLE_EQ(Utilities::indexOfSIntDP(s, 4, -1), 1.8);
    EXPECT_EQ(Utilities::roundSInt(s, 4, -3), -5);

    const short s16[] = {-100, 0, 100};
    EXPECT_EQ(Utilities::indexOfSInt16(s16, 3, -50), 0u);
    EXPECT_EQ(Utilities::indexOfSInt16(s16, 3, 51), 2u);
    EXPECT_DOUBLE_EQ(Utilities::indexOfSInt16DP(s16, 3, 25), 1.25);
    EXPECT_EQ(Utilities::roundSInt16(s16, 3, 51), 100);
    const unsigned short u16[] = {1, 3};
    EXPECT_EQ(Utilities::indexOfUInt16(u16, 2, 2), 0u);
    EXPECT_DOUBLE_EQ(Utilities::indexOfUInt16DP(u16, 2, 2), 0.5);
    EXPECT_EQ(Utilities::roundUInt16(u16, 2, 3), 3);
    EXPECT_EQ(Utilities::roundUInt(u, 3, 31), 40u);
    EXPECT_EQ(Utilities::roundUInt(nullptr, 3, 31), 0u);

    const float f[] = {0.5f, 1.0f, 2.0f};
    // Unlike the integer searches, where a tie goes to the lower entry.
    EXPECT_EQ(Utilities::indexOfFloat(f, 3, 1.5f), 2u);  // half way rounds up by position
    EXPECT_EQ(Utilities::indexOfFloat(f, 3, 1.4f), 1u);
    EXPECT_EQ(Utilities::indexOfFloat(f, 3, 1.0f), 1u);
    EXPECT_EQ(Utilities::indexOfFloat(f, 3, 9.0f), 2u);
    // NaN has no nearest entry and falls back to index 0.
    EXPECT_EQ(Utilities::indexOfFloat(f, 3, std::nanf("")), 0u);
    EXPECT_DOUBLE_EQ(Utilities::indexOfFloatDP(f, 3, 0.75f), 0.5);
    EXPECT_EQ(Utilities::roundFloat(f, 3, 0.7f), 0.5f);
    EXPECT_EQ(Utilities::roundFloat(f, 3, 1.6f), 2.0f);
}

TEST(Utilities, GridSnapping) {
    // The arguments are minimum, maximum, step and value. 15 is half way between 10 and 20, and
    // here a tie goes up.
    EXPECT_EQ(Utilities::roundSInt(0, 100, 10, 15), 20);
    // The maximum counts as a stop even when it is off the grid: 94 is 4 from 90 but only 1 from
    // 95.
    EXPECT_EQ(Utilities::roundSInt(0, 95, 10, 94), 95);
    EXPECT_EQ(Utilities::roundSInt(0, 100, 10, 14), 10);
    EXPECT_EQ(Utilities::roundSInt(0, 100, 10, -3), 0);
    EXPECT_EQ(Utilities::roundSInt(0, 100, 10, 200), 100);
    // A step of 0 means no grid, so the value passes unchanged.
    EXPECT_EQ(Utilities::roundSInt(0, 100, 0, 37), 37);
    // The minimum 5 is 2 away and the next stop 10 is 3 away.
    EXPECT_EQ(Utilities::roundSInt(5, 100, 10, 7), 5);
    // The next multiple of the step, 3000000000, does not fit an int, so the maximum has to take
    // its place without the sum overflowing.
    EXPECT_EQ(Utilities::roundSInt(INT32_MIN, INT32_MAX, 1000000000, 2100000000), INT32_MAX);
    // The grid lies on multiples of the step and does not start at the minimum. The result is
    // -2000000000 although INT32_MIN is nearer to the value.
    EXPECT_EQ(Utilities::roundSInt(INT32_MIN, INT32_MAX, 1000000000, -2100000000), -2000000000);
    EXPECT_EQ(Utilities::roundUInt(0, 4294967295u, 1000000000u, 4100000000u), 4000000000u);
    // 4294000000 is 967295 from the maximum and 294000000 from the stop at 4000000000.
    EXPECT_EQ(Utilities::roundUInt(0, 4294967295u, 1000000000u, 4294000000u), 4294967295u);
    EXPECT_EQ(Utilities::roundUInt16(0, 65535, 1000, 65400), 65535);
    EXPECT_EQ(Utilities::roundSInt16(-32768, 32767, 1000, -32700), -32000);
    EXPECT_EQ(Utilities::roundFloat(0.0f, 1.0f, 0.25f, 0.375f), 0.5f);
    EXPECT_EQ(Utilities::roundFloat(0.0f, 1.0f, 0.25f, 0.3f), 0.25f);
    // For floats a step of 0 rounds to a whole number, whereas the integer version returns the
    // value as it is.
    EXPECT_EQ(Utilities::roundFloat(0.0f, 10.0f, 0.0f, 2.4f), 2.0f);
}

}  // namespace
