/*
 * Checks five expression rules that translate between a stored integer, its display text and, for
 * the metre rule, a float. Each table row is run through toText or fromText, and both the result
 * code and the output are compared. The list conversions toInt and toFloat are tested separately,
 * because four of the rules leave a list as it is while the metre rule rewrites it in place.
 * Success in the text conversions is 0, whereas a list that was converted answers 1.
 */
#include "oak_OakExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using OAK::IExpression;

// Refusals are compared with this exact code, so a different code with the top bit set would also
// fail the tests.
constexpr uint32 kFail = 0x80000000u;
constexpr int32 kMax = std::numeric_limits<int32>::max();
constexpr int32 kMin = std::numeric_limits<int32>::min();

IExpression const& onOff() {
    return OAK::xwExpression_OnOff;
}
IExpression const& recallSafe() {
    return OAK::xwExpression_RecallSafeAll;
}
IExpression const& level() {
    return OAK::xwExpression_Level;
}
IExpression const& delay() {
    return OAK::xwExpression_DelayTime;
}
IExpression const& metres() {
    return OAK::xwExpression_MtoCm;
}

// One toText call. A null text marks a row that must be refused, and for those rows the buffer
// content is not compared.
struct TextRow {
    IExpression const* rule;
    uint32 capacity;
    HVariant value;
    uint32 result;
    char const* text; // expected buffer on success
};

TEST(OakExpression, ToText) {
    // Level, delay and metres print with two decimals: level and metres divide by 100 (-600 gives
    // "-6.00"), delay by 1000 (1500 gives "1.50"). Level prints "-INF" from -13801 downwards, so
    // -13800 is the lowest value shown as a number. These three rules refuse a capacity of 5 even
    // though "0.00" with its terminator takes exactly 5 bytes. From 6 on they write, cutting a
    // longer number to fit.
    TextRow const rows[] = {
        {&onOff(), 33, HVariant(0), 0, "OFF"},
        {&onOff(), 33, HVariant(1u), 0, "ON"},
        {&onOff(), 33, HVariant(2), kFail, nullptr},
        {&onOff(), 33, HVariant(-1), kFail, nullptr},
        {&onOff(), 3, HVariant(0), kFail, nullptr}, // "OFF" needs 4 bytes
        {&onOff(), 0, HVariant(1), kFail, nullptr},
        {&recallSafe(), 33, HVariant(0), 0, "AllOff"},
        {&recallSafe(), 33, HVariant(1), 0, "Partial"},
        {&recallSafe(), 33, HVariant(2), 0, "AllOn"},
        {&recallSafe(), 33, HVariant(-1), kFail, nullptr},
        {&recallSafe(), 33, HVariant(3), kFail, nullptr},
        {&level(), 33, HVariant(-600), 0, "-6.00"},
        {&level(), 33, HVariant(1000), 0, "10.00"},
        {&level(), 33, HVariant(-13800), 0, "-138.00"},
        {&level(), 33, HVariant(-13801), 0, "-INF"},
        {&level(), 33, HVariant(-20000), 0, "-INF"},
        {&level(), 33, HVariant(kMin), 0, "-INF"},
        {&level(), 5, HVariant(0), kFail, nullptr},
        {&level(), 6, HVariant(0), 0, "0.00"},
        {&level(), 6, HVariant(kMax), 0, "21474"}, // cut to the capacity
        {&level(), 33, HVariant(2.5f), 0, "0.00"}, // read as an integer: a float reads 0
        {&delay(), 33, HVariant(1500), 0, "1.50"},
        {&delay(), 33, HVariant(-3000), 0, "-3.00"},
        {&delay(), 5, HVariant(1500), kFail, nullptr},
        {&metres(), 33, HVariant(250), 0, "2.50"},
        {&metres(), 33, HVariant(-125), 0, "-1.25"},
        {&metres(), 5, HVariant(250), kFail, nullptr},
    };
    for (TextRow const& r : rows) {
        // The array is as large as the biggest capacity in the table. Its initial text makes a
        // call that reports success without writing fail the comparison.
        char buffer[33] = "unchanged";
        uint32 const result = r.rule->toText(buffer, r.capacity, r.value);
        EXPECT_EQ(r.result, result) << r.value.toInt32() << " capacity " << r.capacity;
        if (r.text != nullptr) {
            EXPECT_STREQ(r.text, buffer);
        }
    }
    // A null buffer must be refused even when the capacity claims there is room.
    for (IExpression const* rule : {&onOff(), &recallSafe(), &level(), &delay(), &metres()}) {
        EXPECT_EQ(kFail, rule->toText(nullptr, 33, HVariant(0)));
    }
}

// One fromText call. The value of a refused row is just a filler, since the loop checks the marker
// instead.
struct FromRow {
    IExpression const* rule;
    char const* text;
    uint32 result;
    int32 value; // on success; else the value must stay at its marker
};

TEST(OakExpression, FromText) {
    // The named rules need the exact word, including case and length. Level and delay read a
    // leading whole number and ignore what follows, so "-6.5" gives -600 and "1e30" reads as 1 and
    // gives 100. Scaling saturates: 21474836 * 100 = 2147483600 still fits, while 21474837 * 100
    // does not and becomes kMax. Metres reads a real number with exponent and infinity, rounds
    // halves away from zero ("0.005" gives 1, "-0.005" gives -1) and refuses NaN.
    FromRow const rows[] = {
        {&onOff(), "OFF", 0, 0},
        {&onOff(), "ON", 0, 1},
        {&onOff(), "on", kFail, 0},
        {&onOff(), "ON ", kFail, 0},
        {&onOff(), "", kFail, 0},
        {&recallSafe(), "AllOff", 0, 0},
        {&recallSafe(), "Partial", 0, 1},
        {&recallSafe(), "AllOn", 0, 2},
        {&recallSafe(), "allon", kFail, 0},
        {&level(), "-INF", 0, -13801},
        {&level(), "-inf", kFail, 0},
        {&level(), "-6.5", 0, -600},
        {&level(), "10", 0, 1000},
        {&level(), "12abc", 0, 1200},
        {&level(), "abc", kFail, 0},
        {&level(), "", kFail, 0},
        {&level(), " \t\n\v\f\r-7", 0, -700},
        {&level(), "- 7", kFail, 0},
        {&level(), "0x10", 0, 0},
        {&level(), "99999999999", 0, kMax},
        {&level(), "-99999999999", 0, kMin},
        {&level(), "21474836", 0, 2147483600},
        {&level(), "21474837", 0, kMax},
        {&level(), "-21474837", 0, kMin},
        {&level(), "1e30", 0, 100},
        {&level(), "nan", kFail, 0},
        {&delay(), "-3", 0, -3000},
        {&delay(), "2", 0, 2000},
        {&delay(), "2.5", 0, 2000},
        {&delay(), "2147484", 0, kMax},
        {&delay(), "-99999999999", 0, kMin},
        {&delay(), "\n5", 0, 5000},
        {&delay(), "soon", kFail, 0},
        {&delay(), "", kFail, 0},
        {&delay(), "-", kFail, 0},
        {&level(), "+3", 0, 300},
        {&level(), "-", kFail, 0},
        {&metres(), "", kFail, 0},
        {&metres(), " x1", kFail, 0},
        {&metres(), "1.25", 0, 125},
        {&metres(), "-2.5", 0, -250},
        {&metres(), "0.004", 0, 0},
        {&metres(), "0.005", 0, 1},
        {&metres(), "-0.005", 0, -1},
        {&metres(), "abc", kFail, 0},
        {&metres(), "1e30", 0, kMax},
        {&metres(), "-1e30", 0, kMin},
        {&metres(), "-INF", 0, kMin},
        {&metres(), "-inf", 0, kMin},
        {&metres(), "inf", 0, kMax},
        {&metres(), "21474836.47", 0, kMax},
        {&metres(), "-21474836.48", 0, kMin},
        {&metres(), "nan", kFail, 0},
        {&metres(), "-nan", kFail, 0},
    };
    // This number is not an expected value in the table, so a refused conversion that still wrote
    // its output would be noticed.
    int32 const kMarker = 4242;
    for (FromRow const& r : rows) {
        HVariant v(kMarker);
        uint32 const result = r.rule->fromText(&v, r.text);
        EXPECT_EQ(r.result, result) << r.text;
        if (r.result == 0) {
            EXPECT_EQ(HVariant::SINT, v.getType()) << r.text;
            EXPECT_EQ(r.value, v.toInt32()) << r.text;
        } else {
            EXPECT_EQ(kMarker, v.toInt32()) << r.text;
        }
    }
    for (IExpression const* rule : {&onOff(), &recallSafe(), &level(), &delay(), &metres()}) {
        // A default-constructed variant is invalid, and a null text must leave it that way.
        HVariant v;
        EXPECT_EQ(kFail, rule->fromText(nullptr, "ON"));
        EXPECT_EQ(kFail, rule->fromText(&v, nullptr));
        EXPECT_FALSE(v.isValid());
    }
}

TEST(OakExpression, ScalingAndDefaultConversions) {
    EXPECT_EQ(1u, onOff().getScaling());
    EXPECT_EQ(1u, recallSafe().getScaling());
    EXPECT_EQ(1u, level().getScaling());
    EXPECT_EQ(1u, delay().getScaling());
    EXPECT_EQ(100u, metres().getScaling());
    // Answer 0 here means nothing was converted and is no error: float, text and integer pass
    // through unchanged, and an empty list is accepted as well.
    for (IExpression const* rule : {&onOff(), &recallSafe(), &level(), &delay()}) {
        std::vector<HVariant> list = {HVariant(2.5f), HVariant("x", 1024), HVariant(-7)};
        EXPECT_EQ(0u, rule->toInt(list));
        EXPECT_EQ(0u, rule->toFloat(list));
        ASSERT_EQ(3u, list.size());
        EXPECT_EQ(HVariant(2.5f), list[0]);
        EXPECT_TRUE(list[1] == "x");
        EXPECT_EQ(HVariant(-7), list[2]);
        std::vector<HVariant> empty;
        EXPECT_EQ(0u, rule->toInt(empty));
        EXPECT_EQ(0u, rule->toFloat(empty));
    }
}

TEST(OakExpression, MetresToInt) {
    // The stored integer is metres times 100, rounded with halves away from zero: -0.015 gives
    // -1.5 and is stored as -2. Values outside the int32 range, infinities included, end at the
    // nearest limit.
    struct Row {
        float value;
        int32 stored;
    } const rows[] = {
        {2.5f, 250},
        {1.25f, 125},
        {-0.015f, -2},
        {0.004f, 0},
        {-2.5f, -250},
        {0.0f, 0},
        {1e30f, kMax},
        {-1e30f, kMin},
        {std::numeric_limits<float>::infinity(), kMax},
        {-std::numeric_limits<float>::infinity(), kMin},
        {21474836.0f, kMax}, // 2^31 in single precision
        {-21474836.48f, kMin},
    };
    for (Row const& r : rows) {
        std::vector<HVariant> list = {HVariant(r.value)};
        EXPECT_EQ(1u, metres().toInt(list)) << r.value;
        EXPECT_EQ(HVariant::SINT, list[0].getType());
        EXPECT_EQ(r.stored, list[0].toInt32()) << r.value;
    }
    // The result stays 1 for three elements, so it is a status and not a count of converted
    // values.
    std::vector<HVariant> three = {HVariant(1.0f), HVariant(-2.0f), HVariant(0.5f)};
    EXPECT_EQ(1u, metres().toInt(three));
    EXPECT_EQ(HVariant(100), three[0]);
    EXPECT_EQ(HVariant(-200), three[1]);
    EXPECT_EQ(HVariant(50), three[2]);

    // Unlike the other four rules, the metre rule refuses an empty list.
    std::vector<HVariant> empty;
    EXPECT_EQ(kFail, metres().toInt(empty));
    // Elements are converted in order until the first one that is not a float. A caller must
    // therefore expect a partly converted list after a refusal.
    std::vector<HVariant> notFloat = {HVariant(1.0f), HVariant(3), HVariant(2.0f)};
    EXPECT_EQ(kFail, metres().toInt(notFloat));
    EXPECT_EQ(HVariant(100), notFloat[0]); // converted before the refusal
    EXPECT_EQ(HVariant(3), notFloat[1]);
    EXPECT_EQ(HVariant(2.0f), notFloat[2]);
    std::vector<HVariant> nan = {HVariant(std::numeric_limits<float>::quiet_NaN())};
    EXPECT_EQ(kFail, metres().toInt(nan));
}

TEST(OakExpression, MetresToFloat) {
    std::vector<HVariant> list = {HVariant(250), HVariant(-125), HVariant(kMin)};
    EXPECT_EQ(1u, metres().toFloat(list));
    EXPECT_EQ(HVariant(2.5f), list[0]);
    EXPECT_EQ(HVariant(-1.25f), list[1]);
    EXPECT_EQ(HVariant(-21474836.48f), list[2]);
    std::vector<HVariant> empty;
    EXPECT_EQ(kFail, metres().toFloat(empty));
    // The element must be a signed integer: 250u is refused although HVariant(250) is accepted.
    for (HVariant const& bad : {HVariant("2", 1024), HVariant(250u), HVariant(2.5f), HVariant()}) {
        std::vector<HVariant> one = {bad};
        EXPECT_EQ(kFail, metres().toFloat(one)) << bad.getType();
    }
}

} // namespace
