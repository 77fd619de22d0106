/*
 * Checks the OAK value helpers in two parts. The first runs tables of inputs through the pure
 * functions: scaling, text formatting, splitting, room lookup, and HVariant comparison and
 * arithmetic. The second uses a Velum component in a test database, where a subscriber's dirty
 * flags show which positions a write really changed. Those tests first store values that differ
 * from the cleared state, discard the resulting marks with dirty(), then call the helper and
 * compare both the stored values and the new marks.
 */
#include "oak_OakValueHelpers.h"

#include "oak_OakSendMessageFunc.h"
#include "oak_TestDatabase.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// Failure code returned by the helpers that report a status; success is 0.
constexpr uint32 kFail = 0x80000000u;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a binary variant from the string's bytes and explicit length, as opposed to the text
// variant made from a std::string.
HVariant bytes(std::string const& s) {
    return HVariant(reinterpret_cast<unsigned char const*>(s.data()), static_cast<unsigned int>(s.size()));
}

// The product of value and scale is cut toward zero, so 0.999 and -0.9 both give 0. toInt then
// saturates at the 32-bit limits, while toUInt keeps the low 32 bits of a 64-bit result: -10.5 x
// 100 is -1050, which reads as 4294967296 - 1050 = 4294966246.
TEST(OakValueHelpers, ScaledIntegersSaturateAndNaNIsZero) {
    struct Row {
        float v;
        uint32 scale;
        int asInt;
        uint32 asUInt;
    } const rows[] = {
        {-10.5f, 100, -1050, 4294966246u},
        {0.999f, 1, 0, 0},
        {2.5f, 10, 25, 25},
        {-1.0f, 1, -1, 4294967295u},
        {-0.9f, 1, 0, 0},
        {3e9f, 1, INT32_MAX, 3000000000u},
        {1e30f, 1, INT32_MAX, 0xFFFFFFFFu},  // low half of the largest 64-bit value
        {-1e30f, 1, INT32_MIN, 0u},          // low half of the smallest
        {kInf, 1, INT32_MAX, 0xFFFFFFFFu},
        {-kInf, 1, INT32_MIN, 0u},
        {kNaN, 1, 0, 0},
        {kInf, 0, 0, 0},  // 0 * infinity is NaN
        {1e30f, 0, 0, 0},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(OAK::toInt(r.v, r.scale), r.asInt) << r.v << " x " << r.scale;
        EXPECT_EQ(OAK::toUInt(r.v, r.scale), r.asUInt) << r.v << " x " << r.scale;
    }
}

TEST(OakValueHelpers, FloatsBooleansAndTexts) {
    // toFloat divides by the scale, and a scale of 0 gives 0 instead of an infinity: 5 / 0 is
    // expected to be 0.0.
    struct Row {
        int v;
        uint32 scale;
        float expected;
    } const floats[] = {{-1050, 100, -10.5f}, {5, 0, 0.0f}, {0, 0, 0.0f}, {1, 4, 0.25f}, {INT32_MIN, 1, -2147483648.0f}};
    for (auto const& r : floats) {
        EXPECT_EQ(OAK::toFloat(r.v, r.scale), r.expected) << r.v << " / " << r.scale;
    }
    EXPECT_EQ(OAK::toUint(true), 1u);
    EXPECT_EQ(OAK::toUint(false), 0u);
    EXPECT_TRUE(OAK::toBool(7));
    EXPECT_FALSE(OAK::toBool(0));

    // Only integer variants can be true. A float 1, the text "1" and a binary byte 1 all count as
    // false, and toStr returns an empty string for everything but text.
    struct VariantRow {
        char const* what;
        HVariant v;
        bool asBool;
        bool isInt;
        std::string asText;
    } const variants[] = {
        {"signed 2", HVariant(2), true, true, ""},
        {"signed -1", HVariant(-1), true, true, ""},
        {"unsigned 0", HVariant(0u), false, true, ""},
        {"float 1", HVariant(1.0f), false, false, ""},
        {"text 1", HVariant(std::string("1")), false, false, "1"},
        {"binary", bytes("\x01"), false, false, ""},
        {"invalid", HVariant(), false, false, ""},
    };
    for (auto const& r : variants) {
        EXPECT_EQ(OAK::toBoolFromVariant(r.v), r.asBool) << r.what;
        EXPECT_EQ(OAK::isInt(r.v), r.isInt) << r.what;
        EXPECT_EQ(OAK::toStr(r.v), r.asText) << r.what;
    }
}

TEST(OakValueHelpers, ZeroBasedAndZeroPadded) {
    // The start value 77 shows that a rejected 0 leaves the output untouched, whereas 33 is stored
    // as 32.
    uint32 out = 77;
    EXPECT_EQ(OAK::to0base(0, out), kFail);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(OAK::to0base(1, out), 0u);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(OAK::to0base(33, out), 0u);
    EXPECT_EQ(out, 32u);

    // The width is exact, not a minimum: short numbers gain leading zeros and long ones lose their
    // high digits, so 987 in 2 gives "87" and width 0 gives an empty text.
    struct Row {
        uint32 n;
        uint32 width;
        char const* text;
    } const padded[] = {{7, 3, "007"},           {987, 2, "87"}, {5, 0, ""}, {0, 3, "000"}, {120, 2, "20"},
                        {4294967295u, 12, "004294967295"}, {4294967295u, 10, "4294967295"}, {1, 1, "1"}};
    for (auto const& r : padded) {
        EXPECT_EQ(OAK::toStrWithZero(r.n, r.width), r.text) << r.n << " in " << r.width;
    }

    // The channel is zero-based and printed one higher, so 127 in width 3 becomes "128". With
    // width 0 only the base text remains.
    struct Name {
        char const* base;
        uint32 ch;
        uint32 width;
        char const* text;
    } const names[] = {{"Speaker", 0, 2, "Speaker01"}, {"Obj ", 127, 3, "Obj 128"}, {"Zone ", 31, 2, "Zone 32"},
                       {"A", 5, 0, "A"},               {"", 9, 2, "10"}};
    for (auto const& r : names) {
        HVariant const v = OAK::makeChName(r.base, r.ch, r.width);
        EXPECT_EQ(v.getType(), HVariant::STR);
        EXPECT_EQ(v.toStdString(), r.text);
    }
}

// A separator ends a field but does not open a new one at the end of the text. Thus "a,," has two
// fields, "a" and an empty one, "," has a single empty field, and an empty text has none.
TEST(OakValueHelpers, SplitKeepsInnerAndLeadingEmptyFieldsOnly) {
    using Fields = std::vector<std::string>;
    struct Row {
        char const* text;
        Fields fields;
    } const rows[] = {
        {"a,,b", {"a", "", "b"}}, {",a", {"", "a"}}, {"a,b,", {"a", "b"}}, {"a,,", {"a", ""}},
        {"", {}},                 {"abc", {"abc"}},  {",", {""}},          {",,", {"", ""}},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(OAK::split(r.text, ','), r.fields) << '"' << r.text << '"';
    }
    EXPECT_EQ(OAK::split("x;y", ';'), (Fields{"x", "y"}));
}

TEST(OakValueHelpers, RoomNamesInAnyCase) {
    // Letter case is ignored but the rest must match exactly. 0 is both the id of the first room
    // and the result for an unknown name or a variant that is not text.
    struct Row {
        HVariant name;
        uint32 id;
    } const rows[] = {
        {HVariant(std::string("Recital Hall")), 0},
        {HVariant(std::string("small concert hall")), 1},
        {HVariant(std::string("SMALL SYMPHONY HALL")), 2},
        {HVariant(std::string("lArGe CoNcErT hAlL")), 3},
        {HVariant(std::string("Large Symphony Hall")), 4},
        {HVariant(std::string("cathedral")), 5},
        {HVariant(std::string("Cathedral ")), 0},  // a trailing blank names no room
        {HVariant(std::string("Arena")), 0},
        {HVariant(5), 0},
        {HVariant(), 0},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(OAK::toRoomID(r.name), r.id) << r.name.toStdString();
    }
    // A null entry is stepped over, so "y" is still found at index 2. An empty or null table
    // yields 0.
    char const* table[] = {"x", nullptr, "Y"};
    EXPECT_EQ(OAK::toValue(table, 3, HVariant(std::string("y"))), 2u);
    EXPECT_EQ(OAK::toValue(table, 0, HVariant(std::string("y"))), 0u);
    EXPECT_EQ(OAK::toValue(nullptr, 3, HVariant(std::string("y"))), 0u);
}

TEST(OakValueHelpers, ToleranceEquality) {
    // The difference must be strictly below the tolerance: 1.0 and 1.5 with 0.5 are not the same.
    // The first value's type picks the comparison, so float 3 matches integer 3, but integer 3
    // does not match float 3. Texts and integers need no tolerance, and invalid or NaN values
    // never match, even with themselves.
    struct Row {
        char const* what;
        HVariant a;
        HVariant b;
        float tolerance;
        bool same;
    } const rows[] = {
        {"within", HVariant(1.0f), HVariant(1.004f), 0.005f, true},
        // The single-precision difference is 0.0049999952.
        {"at the tolerance in decimal", HVariant(1.0f), HVariant(1.005f), 0.005f, true},
        {"beyond", HVariant(1.0f), HVariant(1.0051f), 0.005f, false},
        {"exactly the tolerance", HVariant(1.0f), HVariant(1.5f), 0.5f, false},
        {"float and text", HVariant(1.0f), HVariant(std::string("1")), 0.005f, false},
        {"float and integer", HVariant(3.0f), HVariant(3), 0.001f, true},
        {"integer and float", HVariant(3), HVariant(3.0f), 0.001f, false},
        {"integers", HVariant(3), HVariant(3), 0.0f, true},
        {"signed and unsigned", HVariant(3u), HVariant(3), 0.0f, true},
        {"texts", HVariant(std::string("ab")), HVariant(std::string("ab")), 0.0f, true},
        {"invalid", HVariant(), HVariant(), 1.0f, false},
        {"NaN", HVariant(kNaN), HVariant(kNaN), 1.0f, false},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(OAK::isSame(r.a, r.b, r.tolerance), r.same) << r.what;
    }
}

TEST(OakValueHelpers, SumAndDifferenceWrapInTheTypeOfTheFirst) {
    // The result takes the type of the first operand. A signed first operand ignores a float or
    // text second, so 5 + 2.5 stays 5, while a float first operand accepts an integer: 1.5 + 2 is
    // 3.5. Integers wrap at 32 bits, so -1 plus 0xFFFFFFFF, whose bits are also -1, gives -2.
    struct Row {
        char const* what;
        bool subtract;
        HVariant a;
        HVariant b;
        HVariant expected;
    } const rows[] = {
        {"unsigned below zero", true, HVariant(2u), HVariant(3u), HVariant(4294967295u)},
        {"signed plus float", false, HVariant(5), HVariant(2.5f), HVariant(5)},
        {"signed past the top", false, HVariant(INT32_MAX), HVariant(1), HVariant(INT32_MIN)},
        {"signed past the bottom", true, HVariant(INT32_MIN), HVariant(1), HVariant(INT32_MAX)},
        {"signed minus the lowest", true, HVariant(0), HVariant(INT32_MIN), HVariant(INT32_MIN)},
        {"unsigned past the top", false, HVariant(0xFFFFFFFFu), HVariant(1u), HVariant(0u)},
        {"signed plus unsigned bits", false, HVariant(-1), HVariant(0xFFFFFFFFu), HVariant(-2)},
        {"float plus integer", false, HVariant(1.5f), HVariant(2), HVariant(3.5f)},
        {"float minus text", true, HVariant(1.5f), HVariant(std::string("x")), HVariant(1.5f)},
        {"signed minus text", true, HVariant(5), HVariant(std::string("9")), HVariant(5)},
    };
    for (auto const& r : rows) {
        HVariant const v = r.subtract ? OAK::subHVariant(r.a, r.b) : OAK::addHVariant(r.a, r.b);
        // The type is checked apart from the value, so the right number in the wrong type also
        // fails.
        EXPECT_EQ(v.getType(), r.expected.getType()) << r.what;
        EXPECT_TRUE(v == r.expected) << r.what;
    }
    // Text, binary and invalid first operands have no arithmetic, and the result is an invalid
    // variant.
    for (HVariant const& a : {HVariant(std::string("t")), bytes("b"), HVariant()}) {
        EXPECT_FALSE(OAK::addHVariant(a, HVariant(1)).isValid());
        EXPECT_FALSE(OAK::subHVariant(a, HVariant(1)).isValid());
    }
}

TEST(OakValueHelpers, OrderingByTheTypeOfTheFirst) {
    // The second value is read in the type of the first: 1u against -1 compares 1 with 4294967295
    // and is less, while float 1 against integer 2 compares as floats. NaN and an invalid first
    // value are not less than the other.
    struct Row {
        char const* what;
        HVariant a;
        HVariant b;
        bool less;
    } const rows[] = {
        {"signed", HVariant(-1), HVariant(0), true},
        {"unsigned", HVariant(4294967295u), HVariant(0u), false},
        {"unsigned against signed bits", HVariant(1u), HVariant(-1), true},
        {"signed and float", HVariant(1), HVariant(2.0f), false},
        {"float and integer", HVariant(1.0f), HVariant(2), true},
        {"float and text", HVariant(1.0f), HVariant(std::string("2")), false},
        {"NaN", HVariant(kNaN), HVariant(1.0f), false},
        {"texts: the shorter second", HVariant(std::string("abc")), HVariant(std::string("ab")), true},
        {"texts: the longer second", HVariant(std::string("ab")), HVariant(std::string("abc")), false},
        {"text and number", HVariant(std::string("abc")), HVariant(1), false},
        {"binaries", bytes("abc"), bytes("ab"), true},
        {"binary and number", bytes("a"), HVariant(1), true},
        {"invalid", HVariant(), HVariant(1), false},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(OAK::lessHVariant(r.a, r.b), r.less) << r.what;
    }
}

// The solo arrays of the real component and a subscriber's view of them.
class SoloClear : public oak_test::VelumDatabase {
protected:
    // Subscriber id under which the collector is registered and whose dirty flags dirty() reads.
    static constexpr unsigned kSubscriber = 9;

    // The base fixture is set up first, and the subscription is added before any test writes, so
    // that later changes are marked for this subscriber.
    void SetUp() override {
        VelumDatabase::SetUp();
        ASSERT_EQ(0u, db().addDirtyFlag(kSubscriber, &m_collector, PDB::SubscribeAttr(0)));
    }

    // One solo array: its address text, its number of channels, and the value each channel holds
    // after a clear.
    struct Array {
        char const* name;
        uint32 channels;
        uint32 cleared;
    };
    // The two kinds of array clear to opposite values: "On" goes to 0 and "On_Internal" goes to 1.
    // A clear that wrote the same value everywhere would fail.
    static constexpr Array kArrays[] = {
        {"OBA/Solo/On", 128, 0},        {"OBA/Solo/On_Internal", 128, 1},
        {"SpeakerOut/Solo/On", 64, 0},  {"SpeakerOut/Solo/On_Internal", 64, 1},
        {"SubwooferOut/Solo/On", 16, 0}, {"SubwooferOut/Solo/On_Internal", 16, 1},
    };

    // Writes one channel at y 0. The assertion sits in a helper, so a failed write is reported and
    // ends only this function, not the calling test.
    void put(char const* name, uint32 x, int value) {
        ASSERT_EQ(0u, db().setVariant(db().getAddressId(PDB::UniqId(oak_test::kVelum), name), x, 0, HVariant(value),
                                      1));
    }
    // (address text, x) of every position marked since the last call.
    std::set<std::pair<std::string, uint32>> dirty() {
        std::set<std::pair<std::string, uint32>> found;
        // The marks are captured under the subscriber's flag before they are walked. If the
        // capture fails the set comes back empty, just as it does when nothing changed.
        uint32 const flag = db().getDirtyFlagSet(kSubscriber);
        if (HLIB_FAILED(db().captureDirtyFlag(static_cast<int>(flag)))) {
            return found;
        }
        unsigned int c = 0, a = 0, x = 0, y = 0;
        // Runs until the call returns something other than 0. y is dropped, so marks differing
        // only in y would merge into one entry.
        while (db().checkNextDirty(static_cast<int>(flag), c, a, x, y, false) == 0) {
            found.emplace(db().getAddressId(c, a).address(), x);
        }
        return found;
    }
    // Looks at each channel of the six arrays, not only those a test changed, so a clear that
    // stops short or disturbs other channels is noticed.
    void expectCleared() {
        for (Array const& a : kArrays) {
            for (uint32 x = 0; x < a.channels; ++x) {
                EXPECT_EQ(stored(a.name, x).toUInt32(), a.cleared) << a.name << " " << x;
            }
        }
    }

    // Registered by address in SetUp, so it has to be a member that lives through the test body
    // rather than a local there.
    oak_test::Collector m_collector;
};

TEST_F(SoloClear, ClearsEverySwitchAndMarksOnlyTheChangedChannels) {
    // Each value is the opposite of its array's cleared value, so the clear has to change it.
    // Channels 63 and 15 are the last of their arrays and catch a loop that ends one too early.
    put("OBA/Solo/On", 3, 1);
    put("OBA/Solo/On_Internal", 3, 0);
    put("SpeakerOut/Solo/On", 63, 1);
    put("SubwooferOut/Solo/On", 15, 1);
    put("SubwooferOut/Solo/On_Internal", 0, 0);
    (void)dirty();

    EXPECT_EQ(OAK::soloClear(oak_test::kVelum), 0u);
    expectCleared();
    std::set<std::pair<std::string, uint32>> const expected = {
        {"OBA/Solo/On", 3},         {"OBA/Solo/On_Internal", 3},          {"SpeakerOut/Solo/On", 63},
        {"SubwooferOut/Solo/On", 15}, {"SubwooferOut/Solo/On_Internal", 0},
    };
    // Five channels were changed and exactly five marks are expected. The others already held
    // their cleared value, and rewriting an equal value leaves no mark.
    EXPECT_EQ(dirty(), expected);

    // A second clear finds nothing to change.
    EXPECT_EQ(OAK::soloClear(oak_test::kVelum), 0u);
    EXPECT_TRUE(dirty().empty());
}

// An unknown component, an unknown name and a null name all return the failure code. The empty
// dirty set and the solo still at 1 show that none of them wrote before failing.
TEST_F(SoloClear, UnknownComponentOrNameWritesNothing) {
    put("OBA/Solo/On", 0, 1);
    (void)dirty();
    EXPECT_EQ(OAK::soloClear(99), kFail);
    EXPECT_EQ(OAK::setParamAll(oak_test::kVelum, "OBA/Solo/Missing", HVariant(0), 255), kFail);
    EXPECT_EQ(OAK::setParamAll(oak_test::kVelum, nullptr, HVariant(0), 255), kFail);
    EXPECT_TRUE(dirty().empty());
    EXPECT_EQ(stored("OBA/Solo/On", 0).toUInt32(), 1u);
}

// Checks both halves of the write on all 128 channels: the stored value -700 and the factor 7 kept
// beside it for the same position.
TEST_F(SoloClear, SetParamAllWritesEveryChannelAtYZeroWithItsFactor) {
    EXPECT_EQ(OAK::setParamAll(oak_test::kVelum, "OBA/Object/Fader/Level", HVariant(-700), 7), 0u);
    PDB::AddressId const a = db().getAddressId(PDB::UniqId(oak_test::kVelum), "OBA/Object/Fader/Level");
    for (uint32 x = 0; x < 128; ++x) {
        EXPECT_EQ(stored("OBA/Object/Fader/Level", x).toInt32(), -700) << x;
        EXPECT_EQ(db().getFactor(a.componentIndex(), a.addressIndex(), x, 0), 7u) << x;
    }
}

TEST_F(SoloClear, TheDirectOperationClearsWhateverTheFactor) {
    // Both switches are set again on every pass, because the previous pass cleared them and the
    // next factor would otherwise have nothing to clear. 0 and 255 are the ends of the uint8
    // range.
    for (uint8 factor : {uint8(0), uint8(1), uint8(255)}) {
        put("OBA/Solo/On", 5, 1);
        put("SpeakerOut/Solo/On_Internal", 2, 0);
        EXPECT_EQ(OAK::sendMessageSoloClear(oak_test::kVelum, factor), 0u) << int(factor);
        expectCleared();
    }
    // As with soloClear, a component id that is not in the database gives the failure code.
    EXPECT_EQ(OAK::sendMessageSoloClear(99, 0), kFail);
}

}  // namespace
