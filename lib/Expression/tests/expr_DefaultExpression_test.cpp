/*
 * Checks the default rule, which maps integers linearly to texts, degrees, ratio positions and
 * increments, against worked tables and against references computed in 64 or 128 bits. Most tests
 * share one constant rule with degrees from 30 to 330; what changes is the descriptor, built by
 * makeAttr from range, step, scaling and unit. Each call returns a code and puts its result in an
 * output argument, which the tests often preset to a marker such as 7, 77 or 99 to tell a written
 * result from an untouched one. The last two tests call the static number formatters directly,
 * without a descriptor.
 */
#include "expr_DefaultExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Expression;

namespace {

// The UTF-8 infinity sign takes three bytes, so a text of it alone has length 4 with its NUL, and
// 5 with a minus in front.
const std::string kInf = "\xE2\x88\x9E";

// Assigning plain ints makes the bounds and the step signed. The default and nominal values stay
// at their initial 0, and the default scaling 0 prints a value without decimals.
PrmAttribute makeAttr(int mn, int mx, int step = 1, uint32 scaling = 0, const char* unit = "") {
    PrmAttribute a;
    a.min = mn;
    a.max = mx;
    a.step = step;
    a.scaling = scaling;
    a.setUnit(unit);
    return a;
}

// The distance from 30 to 330 is the 300 in the worked numbers and reference formulas below.
const DefaultExpression kRule(30, 330);

TEST(DefaultExpression, NewAttributesAndDegreeOrder) {
    PrmAttribute a;
    for (const HVariant* v : {&a.min, &a.max, &a.nominal, &a.def, &a.step}) {
        EXPECT_EQ(v->getType(), HVariant::SINT);
        EXPECT_EQ(v->toInt32(), 0);
    }
    EXPECT_EQ(a.unitLength, 0u);
    EXPECT_EQ(a.unit[0], '\0');
    EXPECT_EQ(a.scaling, 0u);
    // The constructor sorts its two degrees, so the order in which they are given does not matter.
    const DefaultExpression swapped(330, 30);
    EXPECT_EQ(swapped.lowestDegree(), 30u);
    EXPECT_EQ(swapped.highestDegree(), 330u);
}

// The expected value is checked together with the code: EXPR_E_RANGE still delivers a value, the
// bound that was passed.
struct RoundCase {
    int mn, mx, step, value, expected;
    uint32 code;
};

TEST(DefaultExpression, RoundingTable) {
    // Halves go up, towards plus infinity: 15 gives 20, but -15 gives -10. Only an input outside
    // the range gives EXPR_E_RANGE; a result held at a bound does not, as with 2 in 1..9 at step
    // 10, which gives 1. A negative step counts by its size and step 0 means no grid. With step
    // 1000000000, 2100000000 goes to the upper bound, 47483647 away, and not to 2000000000, which
    // is 100000000 away.
    const RoundCase cases[] = {
        {0, 100, 10, 15, 20, 0},
        {0, 100, 10, 14, 10, 0},
        {0, 100, 10, 99, 100, 0},
        {0, 100, 10, 120, 100, EXPR_E_RANGE},
        {0, 100, 10, -5, 0, EXPR_E_RANGE},
        {-100, 0, 10, -15, -10, 0},
        {-100, 0, 10, -16, -20, 0},
        {-100, 0, 10, -20, -20, 0},
        {1, 9, 10, 9, 9, 0},
        {1, 9, 10, 2, 1, 0},
        {0, 100, -10, 15, 20, 0},
        {0, 100, 0, 37, 37, 0},
        {INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MAX, 0},
        {INT32_MIN, INT32_MAX, 0, INT32_MIN, INT32_MIN, 0},
        {INT32_MIN, INT32_MAX, INT32_MIN, 1000000000, 0, 0},
        {INT32_MIN, INT32_MAX, INT32_MIN, 1200000000, INT32_MAX, 0},
        {INT32_MIN, INT32_MAX, INT32_MIN, -1200000000, INT32_MIN, 0},
        {INT32_MIN, INT32_MAX, 1000000000, 2100000000, INT32_MAX, 0},
        {INT32_MIN, INT32_MAX, 1000000000, -2100000000, INT32_MIN, 0},
        {INT32_MIN, INT32_MAX, 1000000000, -1600000000, -2000000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mn << ".." << c.mx << " step " << c.step << " value " << c.value);
        HVariant out;
        EXPECT_EQ(kRule.rounding(out, HVariant(c.value), makeAttr(c.mn, c.mx, c.step), FINENESS_NORMAL), c.code);
        EXPECT_EQ(out.getType(), HVariant::SINT);
        EXPECT_EQ(out.toInt32(), c.expected);
    }
}

// An off-grid value moves to its neighbour on the grid in the direction of the click: from 15 one
// click up gives 20, not 25 or 30, and one down gives 10.
TEST(DefaultExpression, IncDec) {
    const PrmAttribute a = makeAttr(0, 100, 10);
    HVariant out;
    EXPECT_EQ(kRule.incDec(out, HVariant(15), a, 1, 1, FINENESS_NORMAL), 0u);
    EXPECT_EQ(out.toInt32(), 20);
    EXPECT_EQ(kRule.incDec(out, HVariant(15), a, -1, 1, FINENESS_NORMAL), 0u);
    EXPECT_EQ(out.toInt32(), 10);
    // Speed 0 acts like the slowest speed, so 20 moves by one step of 10.
    EXPECT_EQ(kRule.incDec(out, HVariant(20), a, 1, 0, FINENESS_NORMAL), 0u);
    EXPECT_EQ(out.toInt32(), 30);
    // 90 + 3 x 10 is 120, past the end: the output holds the bound 100 and the code says that the
    // full move was not possible.
    EXPECT_EQ(kRule.incDec(out, HVariant(90), a, 3, 1, FINENESS_NORMAL), EXPR_E_RANGE);
    EXPECT_EQ(out.toInt32(), 100);
    EXPECT_EQ(kRule.incDec(out, HVariant(10), a, -3, 1, FINENESS_NORMAL), EXPR_E_RANGE);
    EXPECT_EQ(out.toInt32(), 0);
    // The click counts from min, the final rounding from zero: 5 + 10 = 15 snaps up to 20.
    EXPECT_EQ(kRule.incDec(out, HVariant(5), makeAttr(5, 105, 10), 1, 1, FINENESS_NORMAL), 0u);
    EXPECT_EQ(out.toInt32(), 20);
}

// With step 1 each integer is on the grid, so snapping cannot hide an error in the sum. What is
// left to check is the overflow at both ends, where a 32-bit sum would wrap to the opposite side.
TEST(DefaultExpression, IncDecOnTheWidestRange) {
    const PrmAttribute a = makeAttr(INT32_MIN, INT32_MAX, 1);
    HVariant out;
    // Past either end of the 32-bit range: the bound, reported as out of range.
    EXPECT_EQ(kRule.incDec(out, HVariant(INT32_MAX - 1), a, 5, 1, FINENESS_NORMAL), EXPR_E_RANGE);
    EXPECT_EQ(out.toInt32(), INT32_MAX);
    EXPECT_EQ(kRule.incDec(out, HVariant(INT32_MIN + 1), a, -5, 1, FINENESS_NORMAL), EXPR_E_RANGE);
    EXPECT_EQ(out.toInt32(), INT32_MIN);
    EXPECT_EQ(kRule.incDec(out, HVariant(INT32_MAX), a, INT32_MAX, 10, FINENESS_NORMAL), EXPR_E_RANGE);
    EXPECT_EQ(out.toInt32(), INT32_MAX);
    EXPECT_EQ(kRule.incDec(out, HVariant(INT32_MIN), a, INT32_MIN, 10, FINENESS_NORMAL), EXPR_E_RANGE);
    EXPECT_EQ(out.toInt32(), INT32_MIN);
    // Inside: value + delta x steps per click, in 64 bits.
    for (int speed = 1; speed <= 10; ++speed) {
        SCOPED_TRACE(speed);
        // The speed is turned into a number of steps per click by the rule itself; this test takes
        // that number as given, and the next one checks it against a table.
        const int64 d = kRule.speedToDelta(a, speed, FINENESS_NORMAL);
        ASSERT_GE(d, 1);
        for (int v : {INT32_MIN + 1, -1, 0, 1000, INT32_MAX - 1}) {
            for (int delta : {-3, -1, 1, 3}) {
                const int64 reference = int64(v) + delta * d;
                // A sum that lands exactly on a bound is not out of range: INT32_MAX - 1 plus 1
                // gives INT32_MAX with code 0. Only when the clamp changes the reference is
                // EXPR_E_RANGE expected.
                const int64 clamped = reference > INT32_MAX ? INT32_MAX : reference < INT32_MIN ? INT32_MIN : reference;
                const uint32 code = kRule.incDec(out, HVariant(v), a, delta, speed, FINENESS_NORMAL);
                EXPECT_EQ(out.toInt32(), clamped) << "value " << v << " delta " << delta;
                EXPECT_EQ(code, reference == clamped ? 0u : EXPR_E_RANGE);
            }
        }
    }
}

// The steps per click depend on the speed and on the number of steps in the range, not on the
// bounds themselves.
TEST(DefaultExpression, SpeedToDeltaByRangeAndSpeed) {
    struct Row {
        PrmAttribute attr;
        uint32 expected[10];
    };
    // The first two rows agree because both ranges hold 1000 steps: 1000 / 1, and 10000 / 10 with
    // the sign of the step ignored. The last two both hold 10, too few for speed to make a
    // difference.
    const Row rows[] = {
        {makeAttr(0, 1000, 1), {1, 2, 2, 3, 4, 5, 8, 11, 21, 83}},
        {makeAttr(-5000, 5000, -10), {1, 2, 2, 3, 4, 5, 8, 11, 21, 83}},
        {makeAttr(0, 100, 1), {1, 1, 2, 2, 3, 4, 5, 5, 7, 10}},
        {makeAttr(0, 10, 1), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {makeAttr(0, 100, 10), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& row : rows) {
        for (uint32 speed = 1; speed <= 10; ++speed) {
            SCOPED_TRACE(::testing::Message() << "resolution " << kRule.getResolution(row.attr, FINENESS_NORMAL)
                                              << " speed " << speed);
            // The columns stand for speeds 1 to 10, hence the index speed - 1.
            EXPECT_EQ(kRule.speedToDelta(row.attr, speed, FINENESS_NORMAL), row.expected[speed - 1]);
        }
        // Speeds outside 1..10 take the nearest end of the table, even the largest unsigned
        // number.
        EXPECT_EQ(kRule.speedToDelta(row.attr, 0, FINENESS_NORMAL), row.expected[0]);
        EXPECT_EQ(kRule.speedToDelta(row.attr, 11, FINENESS_NORMAL), row.expected[9]);
        EXPECT_EQ(kRule.speedToDelta(row.attr, 0xFFFFFFFFu, FINENESS_NORMAL), row.expected[9]);
    }
}

// The resolution is the width of the range divided by the size of the step, and at least 1. So
// 0..5 with step 10, where the division gives 0, and the empty range 7..7 both answer 1, as does
// step 0. Callers can divide by it without a check for zero.
TEST(DefaultExpression, Resolution) {
    EXPECT_EQ(kRule.getResolution(makeAttr(0, 100, 0), FINENESS_NORMAL), 1u);
    EXPECT_EQ(kRule.getResolution(makeAttr(0, 100, 10), FINENESS_NORMAL), 10u);
    EXPECT_EQ(kRule.getResolution(makeAttr(0, 100, -10), FINENESS_NORMAL), 10u);
    EXPECT_EQ(kRule.getResolution(makeAttr(0, 5, 10), FINENESS_NORMAL), 1u);
    EXPECT_EQ(kRule.getResolution(makeAttr(7, 7, 1), FINENESS_NORMAL), 1u);
    // Wide ranges, against a 64-bit reference.
    const int64 wide = int64(INT32_MAX) - int64(INT32_MIN);
    // The width 4294967295 just fits an unsigned 32-bit number but not a signed one. The sign of
    // the step and the order of the bounds make no difference.
    EXPECT_EQ(kRule.getResolution(makeAttr(INT32_MIN, INT32_MAX, 1), FINENESS_NORMAL), uint32(wide));
    EXPECT_EQ(kRule.getResolution(makeAttr(INT32_MIN, INT32_MAX, -1), FINENESS_NORMAL), uint32(wide));
    EXPECT_EQ(kRule.getResolution(makeAttr(INT32_MAX, INT32_MIN, 1), FINENESS_NORMAL), uint32(wide));
    // The size of INT32_MIN is 2147483648, which has no positive signed counterpart; 4294967295
    // divided by it is 1.
    EXPECT_EQ(kRule.getResolution(makeAttr(INT32_MIN, INT32_MAX, INT32_MIN), FINENESS_NORMAL), 1u);
    EXPECT_EQ(kRule.getResolution(makeAttr(INT32_MIN, INT32_MAX, 3), FINENESS_NORMAL), uint32(wide / 3));
}

struct TextCase {
    int value;
    uint32 scaling;
    const char* unit;
    uint16 format;
    std::string text;  // as the buffer holds it, NULs included
    // Counts the NUL, so "7" has length 2. With a unit the NUL stands between number and unit: 5 +
    // 1 + 2 makes 8 for "12.50" and "dB".
    uint32 length;
};

TEST(DefaultExpression, ToTextTable) {
    // The scaling sets the number of decimals through the powers of ten it contains: 100 gives
    // two, 99 only one (75 becomes 7.5), and 4000000000 gives nine. The units ":1" and "ms" add
    // ":1" or "m" to the number even when no unit is asked for. The two extreme integers print as
    // infinity and drop that suffix.
    const TextCase cases[] = {
        {1250, 100, "dB", 0, std::string("12.50"), 6},
        {1250, 100, "dB", FORMAT_WITH_UNIT, std::string("12.50\0dB", 8), 8},
        {40, 10, ":1", 0, "4.0:1", 6},
        {1500, 1000, "ms", 0, "1.500m", 7},
        {-7, 0, "", 0, "-7", 3},
        {7, 1, "", 0, "7", 2},
        {75, 99, "", 0, "7.5", 4},
        {5, 4000000000u, "", 0, "0.000000005", 12},
        {INT32_MAX, 10, ":1", 0, kInf, 4},
        {INT32_MIN, 10, "m", 0, "-" + kInf, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " scaling " << c.scaling << " unit " << c.unit);
        char buffer[32];
        uint32 length = 99;
        EXPECT_EQ(kRule.toText(buffer, length, sizeof buffer, HVariant(c.value),
                               makeAttr(INT32_MIN, INT32_MAX, 1, c.scaling, c.unit), c.format),
                  0u);
        EXPECT_EQ(length, c.length);
        // Built with an explicit size, since a string made from the bare pointer would stop at the
        // NUL between number and unit.
        EXPECT_EQ(std::string(buffer, c.text.size()), c.text);
        // With a unit the NUL is looked for at 8 - 3 = 5, right after "12.50": the 3 stands for
        // the two letters of "dB" and the NUL itself.
        EXPECT_EQ(buffer[c.text.size() - (c.format & FORMAT_WITH_UNIT ? 3 : 0)], '\0');
        // getLength must report the same count as toText, so that a caller can size the buffer
        // before asking for the text.
        uint32 measured = 0;
        EXPECT_EQ(kRule.getLength(measured, HVariant(c.value), makeAttr(INT32_MIN, INT32_MAX, 1, c.scaling, c.unit),
                                  c.format),
                  0u);
        EXPECT_EQ(measured, c.length);
    }
}

// Values outside the range are refused here and not clamped, unlike in parsing and rounding.
TEST(DefaultExpression, ToTextFailures) {
    const PrmAttribute a = makeAttr(0, 10000, 1, 100, "dB");
    char buffer[32] = "";
    uint32 length = 99;
    EXPECT_EQ(kRule.toText(buffer, length, sizeof buffer, HVariant(10001), a, 0), EXPR_E_RANGE);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(kRule.toText(buffer, length, sizeof buffer, HVariant(-1), a, 0), EXPR_E_RANGE);
    EXPECT_EQ(kRule.toText(nullptr, length, sizeof buffer, HVariant(1), a, 0), EXPR_E_BUFFER);
    // A variant of raw bytes holds no number to compare with the range and is refused with the
    // same code.
    const uint8 bytes[] = {1, 2};
    EXPECT_EQ(kRule.toText(buffer, length, sizeof buffer, HVariant(bytes, 2), a, 0), EXPR_E_RANGE);
    // No room for the unit: the number stays written.
    EXPECT_EQ(kRule.toText(buffer, length, 13, HVariant(1250), makeAttr(0, 10000, 1, 100, "abcdefgh"),
                           FORMAT_WITH_UNIT),
              EXPR_E_BUFFER);
    // 6 bytes for the number and 8 letters of unit make 14, one more than the 13 given. The length
    // then describes the number alone, although the call reports an error.
    EXPECT_STREQ(buffer, "12.50");
    EXPECT_EQ(length, 6u);
    // Below the number's own minimum the call fails instead of reporting an empty success.
    EXPECT_EQ(kRule.toText(buffer, length, 12, HVariant(1250), a, 0), EXPR_E_BUFFER);
    // "12.50" would need just 6 bytes, but the number formatter asks for 13, the size of the
    // longest number with its sign, point and NUL.
    EXPECT_EQ(length, 0u);
}

// A text value is copied without regard to range or scaling. Unlike a number it is cut to fit:
// eight letters in 8 bytes keep seven, and the last byte goes to the NUL.
TEST(DefaultExpression, ToTextOfTextValuesIsTerminated) {
    const PrmAttribute a = makeAttr(0, 0);
    char buffer[16];
    uint32 length = 99;
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(kRule.toText(buffer, length, 8, HVariant(std::string("abcdefgh")), a, 0), 0u);
    EXPECT_STREQ(buffer, "abcdefg");
    // The 'x' behind the given capacity is still there, so the copy stayed within 8 bytes.
    EXPECT_EQ(buffer[8], 'x');
    // For a text value the length is 0 even on success, so it does not tell how much was copied.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(kRule.toText(buffer, length, 9, HVariant(std::string("abcdefgh")), a, 0), 0u);
    EXPECT_STREQ(buffer, "abcdefgh");
    // Capacity 1 leaves room for the NUL only and still succeeds; capacity 0 cannot hold even that
    // and fails.
    EXPECT_EQ(kRule.toText(buffer, length, 1, HVariant(std::string("abc")), a, 0), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(kRule.toText(buffer, length, 0, HVariant(std::string("abc")), a, 0), EXPR_E_BUFFER);
}

struct ParseCase {
    const char* text;
    uint32 length;
    int mn, mx;
    uint32 scaling;
    const char* unit;
    uint32 code;
    int expected;  // the value written, or the untouched 77 on failure
};

TEST(DefaultExpression, FromTextTable) {
    // This length means the whole text up to its NUL.
    constexpr uint32 W = 0xFFFFFFFFu;
    // The number is multiplied by the scaling, rounded with halves away from zero (-0.5 gives -1),
    // then clamped. With unit "ms" a text is read in seconds: "2.5m" is 0.0025 x 1000 x 1000 =
    // 2500, and "2" is 2000000 or the maximum if that is lower. For ratios the part after the
    // colon does not count, so "4.5:2" gives 45.
    const ParseCase cases[] = {
        {"2.5m", W, 0, 100000000, 1000, "ms", 0, 2500},
        {"2", W, 0, 100000000, 1000, "ms", 0, 2000000},
        {"2", W, 0, 10000, 1000, "ms", 0, 10000},
        {" 4:1", W, 0, 1000, 10, ":1", 0, 40},
        {"4", W, 0, 1000, 10, ":1", 0, 40},
        {"4.5:2", W, 0, 1000, 10, ":1", 0, 45},
        {"12.34", W, -10000, 10000, 100, "dB", 0, 1234},
        {"-12.34", W, -10000, 10000, 100, "dB", 0, -1234},
        {"0.5", W, -10, 10, 1, "", 0, 1},
        {"-0.5", W, -10, 10, 1, "", 0, -1},
        {"2.5", W, -10, 10, 1, "", 0, 3},
        {"-2.5", W, -10, 10, 1, "", 0, -3},
        {"13", W, 0, 100, 1, "", 0, 13},  // not put on the grid
        {"5k", W, 0, 1000, 1, "", 0, 1000},
        {"123", 2, 0, 1000, 1, "", 0, 12},
        {"inf", W, -50, 50, 1, "", 0, 50},
        {"-inf", W, -50, 50, 1, "", 0, -50},
        {"1e300", W, INT32_MIN, INT32_MAX, 1000, "", 0, INT32_MAX},
        {"-1e300", W, INT32_MIN, INT32_MAX, 1000, "", 0, INT32_MIN},
        {"7", W, 0, 100, 0, "", 0, 0},
        {"nan", W, -50, 50, 1, "", EXPR_E_ARG, 77},
        {"-nan", W, -50, 50, 1, "", EXPR_E_ARG, 77},
        {"", W, 0, 100, 1, "", EXPR_E_ARG, 77},
        {"   ", W, 0, 100, 1, "", EXPR_E_ARG, 77},
        {"  ", 1, 0, 100, 1, "", EXPR_E_ARG, 77},
        {"12", 0, 0, 100, 1, "", EXPR_E_ARG, 77},
        {"abc", W, 0, 100, 1, "", EXPR_E_ARG, 77},
        {"1.5kHz", W, 0, 100000, 1, "", EXPR_E_ARG, 77},
        {" :1", W, 0, 100, 10, ":1", EXPR_E_ARG, 77},
        {"4 :1", W, 0, 1000, 10, ":1", EXPR_E_ARG, 77},  // the blank does not count: "4:" is read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" unit " << c.unit);
        // 77 must survive a refused text: a failed parse leaves both the value and its type alone.
        HVariant out(77);
        // The step is 10 in each case, which is what makes the result 13 show that parsing does
        // not snap to the grid.
        EXPECT_EQ(kRule.fromText(out, c.text, c.length, makeAttr(c.mn, c.mx, 10, c.scaling, c.unit)), c.code);
        EXPECT_EQ(out.getType(), HVariant::SINT);
        EXPECT_EQ(out.toInt32(), c.expected);
    }
    HVariant out(77);
    EXPECT_EQ(kRule.fromText(out, nullptr, 3, makeAttr(0, 100)), EXPR_E_ARG);
    EXPECT_EQ(out.toInt32(), 77);
}

// A value maps to 30 + 300 x (value - min) / (max - min), rounded: 50 of 0..100 gives 180. The way
// to degrees does not clamp, so 200 gives 630, while the way back does.
TEST(DefaultExpression, DegreesOnSmallRanges) {
    const PrmAttribute a = makeAttr(0, 100);
    uint32 degree = 7;
    EXPECT_EQ(kRule.toDegree(degree, HVariant(50), a), 0u);
    EXPECT_EQ(degree, 180u);
    EXPECT_EQ(kRule.toDegree(degree, HVariant(0), a), 0u);
    EXPECT_EQ(degree, 30u);
    EXPECT_EQ(kRule.toDegree(degree, HVariant(100), a), 0u);
    EXPECT_EQ(degree, 330u);
    EXPECT_EQ(kRule.toDegree(degree, HVariant(200), a), 0u);  // not clamped
    EXPECT_EQ(degree, 630u);
    EXPECT_EQ(kRule.toDegree(degree, HVariant(-100), a), 0u);  // -269.5 toward zero, wrapped
    EXPECT_EQ(degree, uint32(int64(-269)));
    degree = 7;
    // Equal bounds leave no width to divide by. The call is refused and the degree keeps its 7.
    EXPECT_EQ(kRule.toDegree(degree, HVariant(1), makeAttr(5, 5)), EXPR_E_ARG);
    EXPECT_EQ(degree, 7u);

    HVariant out(77);
    // Degrees outside 30..330 give the nearest bound. Inside, the result is cut and not rounded:
    // one degree is a third of a step here, so 31 still gives 0.
    for (auto [deg, expected] : {std::pair{180u, 50}, {20u, 0}, {331u, 100}, {30u, 0}, {330u, 100}, {31u, 0}}) {
        EXPECT_EQ(kRule.fromDegree(out, deg, a), 0u);
        EXPECT_EQ(out.toInt32(), expected) << deg;
    }
    // With both ends at 90 there is no span to divide by, so exactly 90 is refused. Degrees on
    // either side need no division and give the minimum or the maximum.
    const DefaultExpression flat(90, 90);
    out = 77;
    EXPECT_EQ(flat.fromDegree(out, 90u, a), EXPR_E_ARG);
    EXPECT_EQ(out.toInt32(), 77);
    EXPECT_EQ(flat.fromDegree(out, 89u, a), 0u);
    EXPECT_EQ(out.toInt32(), 0);
    EXPECT_EQ(flat.fromDegree(out, 91u, a), 0u);
    EXPECT_EQ(out.toInt32(), 100);
}

// 64-bit references of the degree and ratio maps, written from their formulas.
uint32 degreeReference(int64 v, int64 mn, int64 mx) {
    const int64 span = uint32(uint32(mx) - uint32(mn));
    // Everything is put over the span before dividing, so just one rounding takes place. For 50 in
    // 0..100 this is 3000 + 15000 = 18000.
    const int64 num = 30 * span + 300 * (v - mn);
    // Adding half the divisor rounds to nearest; the doubling keeps that half whole for odd spans.
    // For 18000 and span 100: (36000 + 100) / 200 = 180.
    return uint32((2 * num + span) / (2 * span));
}

TEST(DefaultExpression, DegreesOnWideRanges) {
    // Several of these lie outside the narrower ranges, such as -1 in 0..1000, so results beyond
    // the ends and their wrap to 32 bits are compared too.
    const int values[] = {INT32_MIN, INT32_MIN + 1, -1000000000, -1, 0, 1, 1000000000, INT32_MAX - 1, INT32_MAX};
    const std::pair<int, int> ranges[] = {{INT32_MIN, INT32_MAX}, {INT32_MIN, 0}, {-1, INT32_MAX}, {0, 1000}};
    for (auto [mn, mx] : ranges) {
        const PrmAttribute a = makeAttr(mn, mx);
        for (int v : values) {
            uint32 degree = 0;
            EXPECT_EQ(kRule.toDegree(degree, HVariant(v), a), 0u);
            EXPECT_EQ(degree, degreeReference(v, mn, mx)) << mn << ".." << mx << " value " << v;
        }
        for (uint32 deg = 30; deg <= 330; deg += 15) {
            HVariant out;
            EXPECT_EQ(kRule.fromDegree(out, deg, a), 0u);
            // The minimum is part of the fraction, so the cut towards zero applies to the final
            // value. On the full range at 180 degrees the numerator is -150 and the result 0;
            // cutting the offset first would give -1.
            const int64 reference = (int64(mn) * 300 + (int64(mx) - mn) * (deg - 30)) / 300;
            EXPECT_EQ(out.toInt32(), reference) << mn << ".." << mx << " degree " << deg;
        }
    }
    uint32 degree = 0;
    EXPECT_EQ(kRule.toDegree(degree, HVariant(0), makeAttr(INT32_MIN, INT32_MAX)), 0u);
    EXPECT_EQ(degree, 180u);
}

// A scale of n steps has positions 0 to n - 1, so 100 of 0..100 on 128 steps is 127. Values
// outside the range are not clamped but wrap, and a range given from high to low counts backwards:
// 25 in 100..0 is 75 of 100.
TEST(DefaultExpression, RatiosOnSmallRanges) {
    uint32 ratio = 7;
    EXPECT_EQ(kRule.toRatio(ratio, 128, HVariant(100), makeAttr(0, 100)), 0u);
    EXPECT_EQ(ratio, 127u);
    EXPECT_EQ(kRule.toRatio(ratio, 128, HVariant(50), makeAttr(0, 100)), 0u);
    EXPECT_EQ(ratio, 64u);  // 63.5 rounds up
    EXPECT_EQ(kRule.toRatio(ratio, 101, HVariant(-50), makeAttr(0, 100)), 0u);
    EXPECT_EQ(ratio, uint32(int64(-49)));
    EXPECT_EQ(kRule.toRatio(ratio, 101, HVariant(25), makeAttr(100, 0)), 0u);
    EXPECT_EQ(ratio, 75u);
    ratio = 7;
    // A refused call sets the ratio to 0, whereas toDegree leaves its output untouched.
    EXPECT_EQ(kRule.toRatio(ratio, 0, HVariant(1), makeAttr(0, 100)), EXPR_E_ARG);
    EXPECT_EQ(ratio, 0u);
    ratio = 7;
    EXPECT_EQ(kRule.toRatio(ratio, 128, HVariant(1), makeAttr(3, 3)), EXPR_E_ARG);
    EXPECT_EQ(ratio, 0u);

    HVariant out(77);
    // With one step the last position is 0, which would be the divisor.
    EXPECT_EQ(kRule.fromRatio(out, 0u, 1, makeAttr(0, 100)), EXPR_E_ARG);
    EXPECT_EQ(out.getType(), HVariant::SINT);
    EXPECT_EQ(out.toInt32(), 0);
    EXPECT_EQ(kRule.fromRatio(out, 64u, 129, makeAttr(0, 100)), 0u);
    EXPECT_EQ(out.toInt32(), 50);
    EXPECT_EQ(kRule.fromRatio(out, 128u, 129, makeAttr(0, 100)), 0u);
    EXPECT_EQ(out.toInt32(), 100);
    // Positions beyond the last, 128 here, give the maximum.
    EXPECT_EQ(kRule.fromRatio(out, 900u, 129, makeAttr(0, 100)), 0u);
    EXPECT_EQ(out.toInt32(), 100);
    EXPECT_EQ(kRule.fromRatio(out, 2u, 5, makeAttr(0, 1)), 0u);
    EXPECT_EQ(out.toInt32(), 1);  // 0.5 away from zero
    EXPECT_EQ(kRule.fromRatio(out, 2u, 5, makeAttr(-1, 0)), 0u);
    EXPECT_EQ(out.toInt32(), -1);  // -0.5 away from zero
}

uint32 ratioReference(uint32 steps, int64 v, int64 mn, int64 mx) {
    const int64 num = int64(steps - 1) * (v - mn);
    // Rounds like degreeReference. For a range from high to low both parts of the fraction are
    // negative and the signs cancel: 25 in 100..0 on 101 steps is -15100 / -200, cut to 75.
    return uint32((2 * num + (mx - mn)) / (2 * (mx - mn)));
}

int64 fromRatioReference(uint32 ratio, uint32 steps, int64 mn, int64 mx) {
    const int64 last = steps - 1;
    const int64 num = mn * last + (mx - mn) * int64(ratio);
    // Integer division cuts towards zero, so negative numerators are negated, rounded and negated
    // back; that sends halves away from zero. For position 2 of 5 steps in -1..0 the numerator is
    // -2 and the result -(8 / 8) = -1.
    return num >= 0 ? (2 * num + last) / (2 * last) : -((-2 * num + last) / (2 * last));
}

TEST(DefaultExpression, RatiosOnWideRanges) {
    const int values[] = {INT32_MIN, INT32_MIN + 1, -1000000000, -1, 0, 1, 1000000000, INT32_MAX - 1, INT32_MAX};
    const std::pair<int, int> ranges[] = {
        {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {INT32_MIN, 0}, {-1, INT32_MAX}, {0, 1000}};
    // These step counts keep the products of the references within 64 bits: about 10^6 x 2^32 at
    // most.
    for (uint32 steps : {2u, 128u, 10001u, 1000001u}) {
        for (auto [mn, mx] : ranges) {
            const PrmAttribute a = makeAttr(mn, mx);
            for (int v : values) {
                uint32 ratio = 0;
                EXPECT_EQ(kRule.toRatio(ratio, steps, HVariant(v), a), 0u);
                EXPECT_EQ(ratio, ratioReference(steps, v, mn, mx))
                    << mn << ".." << mx << " value " << v << " steps " << steps;
            }
            for (uint32 r : {0u, 1u, steps / 3, steps / 2, steps - 2}) {
                HVariant out;
                EXPECT_EQ(kRule.fromRatio(out, r, steps, a), 0u);
                EXPECT_EQ(out.toInt32(), fromRatioReference(r, steps, mn, mx))
                    << mn << ".." << mx << " ratio " << r << " steps " << steps;
            }
        }
    }
    // Products beyond 64 bits keep their low 32 bits.
    uint32 ratio = 0;
    EXPECT_EQ(kRule.toRatio(ratio, 0xFFFFFFFFu, HVariant(INT32_MAX), makeAttr(0, 1)), 0u);
    // In the range 0..1 the divisor is 1, so the result is the bare product of the last position
    // and the value.
    EXPECT_EQ(ratio, uint32(4294967294ull * 2147483647ull));
    EXPECT_EQ(kRule.toRatio(ratio, 0xFFFFFFFFu, HVariant(INT32_MIN), makeAttr(INT32_MAX, INT32_MAX - 1)), 0u);
    // Here the width is -1 and the offset -4294967295, so the quotient is positive again and holds
    // the largest product two such factors reach.
    EXPECT_EQ(ratio, uint32(4294967294ull * 4294967295ull));
}

// Ratios whose products lie on either side of 2^61, where the division changes width.
TEST(DefaultExpression, RatiosAroundTheWidthOfTheDivision) {
    const PrmAttribute a = makeAttr(0, INT32_MAX);
    constexpr uint32 kSteps = 0xFFFFFFFFu;
    // The factor kSteps - 1 is 2^32 - 2, so a value of 2^29 gives 2^61 - 2^30, just below the
    // limit, and 2^29 + 1 is already above it.
    for (int v : {(1 << 29) - 1, 1 << 29, (1 << 29) + 1, (1 << 30) - 1, 1 << 30}) {
        // The reference works in 128 bits throughout, so it has no such change of width of its
        // own.
        const __int128 num = __int128(kSteps - 1) * v;
        const __int128 den = INT32_MAX;
        uint32 ratio = 0;
        EXPECT_EQ(kRule.toRatio(ratio, kSteps, HVariant(v), a), 0u);
        EXPECT_EQ(ratio, uint32(uint64(int64((2 * num + den) / (2 * den))))) << v;
    }
}

// The rule has no list of named values. The table calls refuse, yet still reset their outputs, so
// a caller that ignores the code sees a count of 0 and not a leftover number.
TEST(DefaultExpression, NoTablesAndNoColours) {
    uint32 count = 9;
    uint32 longest = 9;
    EXPECT_EQ(kRule.getTableNum(count, &longest, FORMAT_LONG), EXPR_E_UNSUPPORTED);
    EXPECT_EQ(count, 0u);
    char buffer[8];
    uint32 length = 9;
    EXPECT_EQ(kRule.getTableText(buffer, length, sizeof buffer, 0, FORMAT_LONG), EXPR_E_UNSUPPORTED);
    EXPECT_EQ(length, 0u);
    // Starts as an unsigned 5, so the checks show that the type is replaced along with the value.
    HVariant out(5u);
    EXPECT_EQ(kRule.indexToValue(out, 1, makeAttr(0, 10)), EXPR_E_UNSUPPORTED);
    EXPECT_EQ(out.getType(), HVariant::SINT);
    EXPECT_EQ(out.toInt32(), 0);
    uint32 index = 9;
    EXPECT_EQ(kRule.valueToIndex(index, HVariant(3), makeAttr(0, 10)), EXPR_E_UNSUPPORTED);
    EXPECT_EQ(index, 0u);
    // Four entries but only 3 are announced: the fourth must keep its 4.
    ColorFormat colours[4] = {1, 2, 3, 4};
    EXPECT_EQ(kRule.toIndicator(colours, 3, HVariant(1)), 0u);
    EXPECT_EQ(colours[0] | colours[1] | colours[2], 0u);
    EXPECT_EQ(colours[3], 4u);
    ColorFormat colour = 5;
    EXPECT_EQ(kRule.toColor(colour, HVariant(1)), 0u);
    EXPECT_EQ(colour, 0u);
}

TEST(DefaultExpression, IntegerTextWithModeSuffix) {
    char buffer[16];
    // The length includes the suffix and the NUL: six characters and one make 7.
    EXPECT_EQ(DefaultExpression::sintToText(buffer, 16, 1500, 3, DefaultExpression::MODE_MILLI), 7u);
    EXPECT_STREQ(buffer, "1.500m");
    EXPECT_EQ(DefaultExpression::sintToText(buffer, 16, 40, 1, DefaultExpression::MODE_RATIO), 6u);
    EXPECT_STREQ(buffer, "4.0:1");
    // The largest integer stands for infinity and takes no suffix, which leaves 3 bytes and the
    // NUL.
    EXPECT_EQ(DefaultExpression::sintToText(buffer, 16, INT32_MAX, 1, DefaultExpression::MODE_RATIO), 4u);
    EXPECT_EQ(buffer, kInf);
    EXPECT_EQ(DefaultExpression::sintToText(buffer, 16, 3, 0, DefaultExpression::MODE_PLAIN), 2u);
    EXPECT_STREQ(buffer, "3");
    // The longest number fills 13 bytes: no room for a suffix.
    EXPECT_EQ(DefaultExpression::sintToText(buffer, 13, -2147483647, 9, DefaultExpression::MODE_RATIO), 0u);
    EXPECT_STREQ(buffer, "");
    // 12 characters of number, 2 of suffix and the NUL make exactly 15.
    EXPECT_EQ(DefaultExpression::sintToText(buffer, 15, -2147483647, 9, DefaultExpression::MODE_RATIO), 15u);
    EXPECT_STREQ(buffer, "-2.147483647:1");
}

// Values move to the prefix that suits their size: 2500 becomes 2.5k and -0.05 becomes -50.0m. The
// fourth argument switches prefixes off. 1e30 is finite but prints as infinity, and 1e-30 shrinks
// to "0.00".
TEST(DefaultExpression, DoubleTextWithThreeDecimalsAtMost) {
    struct Case {
        double value;
        uint32 noPrefix;
        std::string text;
    };
    const Case cases[] = {
        {1.5, 0, "1.5"},       {1.25, 0, "1.25"},   {1.234, 0, "1.234"}, {2500.0, 0, "2.5k"},
        {-0.05, 0, "-50.0m"},  {0.0, 0, "0.0"},     {1e-30, 0, "0.00"},  {2500.0, 1, "2500.0"},
        {1e30, 0, kInf},       {-1e30, 0, "-" + kInf},
        {std::numeric_limits<double>::infinity(), 0, kInf},
        {-std::numeric_limits<double>::infinity(), 0, "-" + kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        char buffer[32];
        // The size counts bytes, not characters, so the infinity sign alone must return 4.
        EXPECT_EQ(DefaultExpression::doubleToText(buffer, sizeof buffer, c.value, c.noPrefix), c.text.size() + 1);
        EXPECT_EQ(buffer, c.text);
    }
    char buffer[32];
    // "1.0" would need 4 bytes, yet capacity 6 is refused.
    EXPECT_EQ(DefaultExpression::doubleToText(buffer, 6, 1.0, 0), 0u);
    EXPECT_EQ(DefaultExpression::doubleToText(nullptr, 32, 1.0, 0), 0u);
    EXPECT_EQ(DefaultExpression::doubleToText(buffer, 7, -999.499e3, 0), 0u);  // "-999.499k" does not fit
    // Without a prefix 1e300 has 301 digits before the point, far more than the 32 bytes hold; the
    // answer is 0 and not a cut number.
    EXPECT_EQ(DefaultExpression::doubleToText(buffer, sizeof buffer, 1e300, 1), 0u);
}

}  // namespace
