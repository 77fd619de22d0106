/*
 * Runs the bounded number parsers for signed, unsigned and decimal text through tables of input,
 * status, value and stopping point. Reading ends at the first character that does not fit, at the
 * terminator or after n characters, whichever comes first. Text without digits is a success with
 * value 0, so the end pointer is the way to notice it. Integer overflow saturates the value and
 * shows in the status.
 */
#include "hlib_strntol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct IntCase {
    const char* s;
    int base;
    uint32 n;
    uint32 rc;
    int32 value;
    int endAt; // offset of end in s
};

TEST(HlibStrntol, SignedTable) {
    const uint32 all = 0xFFFFFFFFu;
    // A limit of all ones leaves the end to the text. Sign and prefix count as consumed even when
    // no digit follows: "-" ends at 1 and "0x" at 2, where the C library's strtol would report 0
    // and 1. The minimum is written as -2147483647 - 1 because 2147483648 does not fit an int.
    const IntCase cases[] = {
        {"2147483647", 10, all, HLIB_OK, 2147483647, 10},
        {"2147483648", 10, all, HLIB_E_RANGE_HIGH, 2147483647, 10},
        {"-2147483648", 10, all, HLIB_OK, -2147483647 - 1, 11},
        {"-2147483649", 10, all, HLIB_E_NULL, -2147483647 - 1, 11},
        {"99999999999999999999x", 10, all, HLIB_E_RANGE_HIGH, 2147483647, 20}, // reading goes on
        {"  -12abc", 10, all, HLIB_OK, -12, 5},
        {"\t+7", 10, all, HLIB_OK, 7, 3},
        {"\n7", 10, all, HLIB_OK, 0, 0}, // only tab and space are blanks
        {"0x1f", 0, all, HLIB_OK, 31, 4},
        {"0X1F", 0, all, HLIB_OK, 31, 4},
        {"017", 0, all, HLIB_OK, 15, 3},
        {"09", 0, all, HLIB_OK, 0, 1},
        {"0", 0, all, HLIB_OK, 0, 1},
        {"0x1f", 16, all, HLIB_OK, 0, 1}, // an explicit base skips no prefix
        {"0x", 0, all, HLIB_OK, 0, 2},
        {"0x1f", 0, 1, HLIB_OK, 0, 1}, // fewer than 2 characters: base 10
        {"zZ", 36, all, HLIB_OK, 35 * 36 + 35, 2},
        {"12345", 10, 3, HLIB_OK, 123, 3},
        {"   5", 10, 2, HLIB_OK, 0, 2}, // n runs out among the blanks
        {"-", 10, all, HLIB_OK, 0, 1},
        {"", 10, all, HLIB_OK, 0, 0},
        {"101", 2, all, HLIB_OK, 5, 3},
        {"12", 10, 0, HLIB_OK, 0, 0},
    };
    for (const IntCase& c : cases) {
        int32 v = 99;
        const char* end = nullptr;
        EXPECT_EQ(hlib_strntol(&v, c.s, &end, c.base, c.n), c.rc) << c.s;
        EXPECT_EQ(v, c.value) << c.s;
        // Checked for overflow rows too, since the end pointer has to pass all digits even after
        // the value has saturated.
        EXPECT_EQ(end - c.s, c.endAt) << c.s;
    }
}

struct UIntCase {
    const char* s;
    int base;
    uint32 rc;
    uint32 value;
};

TEST(HlibStrntol, UnsignedTable) {
    // A minus sign negates modulo 2^32, so "-1" is a success with 0xFFFFFFFF. For "-4294967296"
    // the value first saturates to 0xFFFFFFFF, and negating that leaves 1.
    const UIntCase cases[] = {
        {"4294967295", 10, HLIB_OK, 0xFFFFFFFFu},
        {"4294967296", 10, HLIB_E_RANGE_HIGH, 0xFFFFFFFFu},
        {"-1", 10, HLIB_OK, 0xFFFFFFFFu},
        {"-4294967296", 10, HLIB_E_RANGE_HIGH, 1u}, // the saturated value is negated too
        {"ffffffff", 16, HLIB_OK, 0xFFFFFFFFu},
        {"0x100000000", 0, HLIB_E_RANGE_HIGH, 0xFFFFFFFFu},
        {" +42", 0, HLIB_OK, 42},
    };
    for (const UIntCase& c : cases) {
        uint32 v = 99;
        EXPECT_EQ(hlib_strntoul(&v, c.s, nullptr, c.base, 0xFFFFFFFFu), c.rc) << c.s;
        EXPECT_EQ(v, c.value) << c.s;
    }
}

TEST(HlibStrntol, BadArguments) {
    int32 v = 0;
    uint32 u = 0;
    // The tables use base 0 and bases from 2 to 36; these lie just outside. A null end pointer is
    // allowed, as these calls and the unsigned table show.
    const int badBases[] = {1, -1, 37};
    for (int b : badBases) {
        EXPECT_EQ(hlib_strntol(&v, "1", nullptr, b, 1), HLIB_E_ARG) << b;
        EXPECT_EQ(hlib_strntoul(&u, "1", nullptr, b, 1), HLIB_E_ARG) << b;
    }
    EXPECT_EQ(hlib_strntol(nullptr, "1", nullptr, 10, 1), HLIB_E_ARG);
    EXPECT_EQ(hlib_strntol(&v, nullptr, nullptr, 10, 1), HLIB_E_ARG);
    EXPECT_EQ(hlib_strntoul(nullptr, "1", nullptr, 10, 1), HLIB_E_ARG);
    EXPECT_EQ(hlib_strntoul(&u, nullptr, nullptr, 10, 1), HLIB_E_ARG);
    double d = 0;
    EXPECT_EQ(hlib_strntod(nullptr, "1", nullptr, 1), HLIB_E_ARG);
    EXPECT_EQ(hlib_strntod(&d, nullptr, nullptr, 1), HLIB_E_ARG);
}

struct DoubleCase {
    const char* s;
    uint32 n;
    double value;
    int endAt;
};

TEST(HlibStrntol, DecimalTable) {
    const uint32 all = 0xFFFFFFFFu;
    // There is no exponent syntax: "1e3" is 1 and stops at the 'e'. A second point also ends the
    // number, and a limit of 4 turns "12.75" into 12.7.
    const DoubleCase cases[] = {
        {"-1.25", all, -1.25, 5}, {"1.2.5", all, 1.25, 5}, {"1e3", all, 1.0, 1},
        {" .5x", all, 0.5, 3},    {"abc", all, 0.0, 0},    {"12.75", 4, 12.7, 4},
        {"  3", 1, 0.0, 1},       {"9", 0, 0.0, 0},        {"+0.125", all, 0.125, 6},
    };
    for (const DoubleCase& c : cases) {
        double v = 99;
        const char* end = nullptr;
        EXPECT_EQ(hlib_strntod(&v, c.s, &end, c.n), HLIB_OK) << c.s;
        EXPECT_DOUBLE_EQ(v, c.value) << c.s;
        EXPECT_EQ(end - c.s, c.endAt) << c.s;
    }
}

} // namespace
