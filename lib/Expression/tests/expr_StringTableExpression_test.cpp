/*
 * Checks table-driven rules, which map an entry number to a display text and back. The broad test
 * walks a list pairing rule objects with their expected texts, where a text's position is the
 * value that must produce it. The later tests take single rules, or tables built on the spot,
 * through ranges, buffer limits, increments, knob degrees, slider ratios and the case of no table
 * at all. Values and texts mostly pass through the textOf and parse helpers; rules are called
 * directly where the test needs its own buffer or a null pointer.
 */
#include "expr_TestSupport.h"

#include <algorithm>
#include <cctype>
#include <memory>

using namespace Expression;
using namespace exprtest;

namespace {

// Position is the value, so reordering changes the expectations: "Thru" is 0 and "48dB/Oct
// Linkwitz" is 19. Three rules in allTables share this list, and the edge case tests rely on entry
// 3 being the 17-character "12dB/Oct Butrwrth".
const std::vector<std::string> kFilters = {
    "Thru",              "6dB/Oct",           "12dB/Oct AdjustGc", "12dB/Oct Butrwrth", "12dB/Oct Bessel",
    "12dB/Oct Linkwitz", "18dB/Oct AdjustGc", "18dB/Oct Butrwrth", "18dB/Oct Bessel",   "24dB/Oct AdjustGc",
    "24dB/Oct Butrwrth", "24dB/Oct Bessel",   "24dB/Oct Linkwitz", "36dB/Oct AdjustGc", "36dB/Oct Butrwrth",
    "36dB/Oct Bessel",   "48dB/Oct AdjustGc", "48dB/Oct Butrwrth", "48dB/Oct Bessel",   "48dB/Oct Linkwitz"};
// Entries 0 to 6. The SpProcEQTypeExpression row appends three more texts behind these, which
// become 7 to 9.
const std::vector<std::string> kPeq = {"PEQ",     "L.SHELF 6dB/Oct", "L.SHELF 12dB/Oct", "H.SHELF 6dB/Oct",
                                       "H.SHELF 12dB/Oct", "HPF", "LPF"};

// Takes the first list by value, so the insert works on a copy and the shared constant stays as it
// is.
std::vector<std::string> concat(std::vector<std::string> a, std::vector<std::string> const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rule is held through a pointer to the base class so that one vector can mix rule types. A
// shared pointer is used because a braced list copies its elements into the vector, which a
// unique_ptr would not allow.
struct TableCase {
    std::shared_ptr<StringTableExpression> rule;
    std::vector<std::string> texts;
};

// Creates the concrete rule R but returns it as the base type, which lets a TableCase be written
// with the rule type alone.
template <typename R>
std::shared_ptr<StringTableExpression> make() {
    return std::make_shared<R>();
}

// Every row must list its texts completely and in table order, since the walk compares both the
// count and each position. A new entry in a rule therefore needs its text at the same place here.
std::vector<TableCase> allTables() {
    return {
        {make<AutoMixChGroupExpression>(), {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {make<AutoMixChModeExpression>(), {"mute", "man", "auto"}},
        {make<ControlButtonTypeExpression>(), {"dB", "Hz", "Num"}},
        {make<ControlCompareTypeExpression>(), {"Greater", "Less", "Equal"}},
        {make<ControlFaderTypeExpression>(), {"dB", "Hz", "Num"}},
        {make<ControlLogicTypeExpression>(), {"AND", "NAND", "OR", "NOR", "XOR", "NOT XOR", "1 of N"}},
        {make<ControlNegateTypeExpression>(), {"Negate", "Square", "SquareRoot", "Absolute"}},
        {make<ControlRadioButtonTypeExpression>(), {"dB", "Hz", "Num"}},
        {make<DeEsserFilterTypeExpression>(), {"BELL", "H.SHELF"}},
        {make<DelayScaleExpression>(), {"ms", "sample", "meter", "feet"}},
        {make<DynEQAttackReleaseExpression>(), {"Fast", "Slow", "Auto"}},
        {make<DynEQKeyInExpression>(), {"Internal", "External"}},
        {make<DynEQModeExpression>(), {"Below", "Above"}},
        {make<DynKeyInExpression>(), {"KeyIn", "Self"}},
        {make<DynKneeExpression>(), {"HARD", "1", "2", "3", "4", "5"}},
        {make<FilterTypeExpression>(), kFilters},
        {make<GEQLimitExpression>(), {"+-15", "+-12", "+-6", "-24"}},
        {make<OscillatorWaveformExpression>(),
         {"SINE100Hz", "SINE1kHz", "SINE10kHz", "PINK NOISE", "BURST NOISE", "Vari"}},
        {make<PEQTypeExpression>(), kPeq},
        {make<PingPongDelayHiRatioExpression>(),
         {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}},
        {make<PitchShiftFBSModeExpression>(), {"Speech", "Music"}},
        {make<NimbTypeExpression>(), {"HALL", "ROOM", "PLATE"}},
        {make<RoomCombinerBGMExpression>(), {"BGM1", "BGM2", "BGM3", "BGM4"}},
        {make<SpProcEQTypeExpression>(), concat(kPeq, {"APF1", "APF2", "HORN"})},
        {make<SpProcFIRModeExpression>(), {"OFF", "FIR-X+FIR-EQ", "FIR-X", "FIR-EQ"}},
        {make<SpProcOutputMuteExpression>(), {"UNMUTED", "MUTED"}},
        {make<SpProcXOverHPFTypeExpression>(), kFilters},
        {make<SpProcXOverLPFTypeExpression>(), kFilters},
        {make<SpProcXOverPolarityExpression>(), {"NORMAL", "INVERT"}},
    };
}

// Alternating upper and lower case.
std::string mixedCase(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // Even positions go to upper case and odd ones to lower, so "Thru" becomes "ThRu"; digits
        // and punctuation stay. The cast to unsigned char is needed because toupper and tolower
        // are undefined for negative char values.
        s[i] = static_cast<char>(i % 2 ? std::tolower(static_cast<unsigned char>(s[i]))
                                       : std::toupper(static_cast<unsigned char>(s[i])));
    }
    return s;
}

TEST(StringTableExpression, EveryTableItsTextsCountAndRoundTrip) {
    // The range 0 to 100 covers the entries of every table in the list, the longest having 20, so
    // the attribute's limits do not get in the way of the walk.
    const PrmAttribute a = attr(0, 100);
    for (TableCase const& c : allTables()) {
        // Names the failing table by its first text, as the loop runs the same checks for all of
        // them. Each row must therefore hold at least one text.
        SCOPED_TRACE(c.texts[0]);
        const StringTableExpression& rule = *c.rule;
        EXPECT_EQ(rule.lowestDegree(), 30u);
        EXPECT_EQ(rule.highestDegree(), 330u);
        uint32 count = 0, longest = 0;
        ASSERT_EQ(rule.getTableNum(count, &longest, FORMAT_LONG), 0u);
        // Stops the test on a mismatch, because count bounds the index into c.texts below.
        ASSERT_EQ(count, c.texts.size());
        size_t expectLongest = 0;
        for (auto const& t : c.texts) expectLongest = std::max(expectLongest, t.size());
        EXPECT_EQ(longest, expectLongest);
        // The resolution is the number of entries and not something worked out from the attribute:
        // three for the mute, man, auto table although the range spans 100.
        EXPECT_EQ(rule.getResolution(a, FINENESS_NORMAL), count);
        for (uint32 i = 0; i < count; ++i) {
            // The longest text in the list has 17 characters, so 32 bytes leave room for it and
            // its NUL.
            char buffer[32];
            uint32 length = 0;
            ASSERT_EQ(rule.getTableText(buffer, length, sizeof buffer, i, FORMAT_LONG), 0u);
            EXPECT_EQ(std::string(buffer), c.texts[i]);
            EXPECT_EQ(length, c.texts[i].size());
            const Text shown = textOf(rule, HVariant(i), a);
            EXPECT_EQ(shown.code, 0u);
            EXPECT_EQ(shown.text, c.texts[i]);
            // toText counts the NUL while getTableText above does not: "Thru" is reported as 5
            // here and as 4 there.
            EXPECT_EQ(shown.length, c.texts[i].size() + 1);
            // Typed in any case, the text names its own entry (the first one where two entries share it).
            const Parsed back = parse(rule, mixedCase(shown.text).c_str(), a);
            EXPECT_EQ(back.code, 0u);
            EXPECT_EQ(back.value.getType(), HVariant::UINT);
            // None of the expected lists repeats a text, even when case is ignored, so exactly i
            // must come back.
            EXPECT_EQ(back.value.toUInt32(), i);
        }
    }
}

TEST(StringTableExpression, FilterTypeEdgeCases) {
    const FilterTypeExpression rule;
    const PrmAttribute a = attr(0, 19);
    const Text three = textOf(rule, HVariant(3), a);
    EXPECT_EQ(three.code, 0u);
    EXPECT_EQ(three.text, "12dB/Oct Butrwrth");
    // 17 characters and the NUL.
    EXPECT_EQ(three.length, 18u);
    EXPECT_EQ(parse(rule, "thru", a).value.toUInt32(), 0u);
    EXPECT_EQ(parse(rule, "Thru ", a).code, EXPR_E_ARG);  // the trailing blank is part of the text
    // The last entry is 19, so 20 is the first number past the end. It is refused for the text,
    // although toDegree and toRatio clamp such numbers.
    EXPECT_EQ(textOf(rule, HVariant(20), a).code, EXPR_E_RANGE);
    // The capacity is spelled out only to reach the format argument behind it; 3 is a format the
    // rule refuses.
    EXPECT_EQ(textOf(rule, HVariant(3), a, 255, 3).code, EXPR_E_UNSUPPORTED);
    // A text value is shown as its entry's own text.
    EXPECT_EQ(textOf(rule, HVariant("6DB/OCT", 0xFFFFFFFFu), a).text, "6dB/Oct");
    // An unknown text is an argument error, whereas an entry number outside the table is a range
    // error.
    EXPECT_EQ(textOf(rule, HVariant("nope", 0xFFFFFFFFu), a).code, EXPR_E_ARG);
    EXPECT_EQ(textOf(rule, HVariant("", 0xFFFFFFFFu), a).code, EXPR_E_ARG);
    const unsigned char bytes[] = {1, 2};
    // Raw bytes are not taken as a number or a text and end in the range error.
    EXPECT_EQ(textOf(rule, HVariant(bytes, 2), a).code, EXPR_E_RANGE);
    // The text ends at its length: "Thru" read from a longer buffer.
    EXPECT_EQ(parse(rule, "ThruXYZ", a, 4).value.toUInt32(), 0u);
    // Length 0 means no characters at all, even though the pointer leads to a valid entry text.
    EXPECT_EQ(parse(rule, "6dB/Oct", a, 0).code, EXPR_E_ARG);
    HVariant out;
    // A null text is refused even with a length that claims four characters.
    EXPECT_EQ(rule.fromText(out, nullptr, 4, a), EXPR_E_ARG);
}

TEST(StringTableExpression, TextsThatDoNotFitAreRefusedWhole) {
    const FilterTypeExpression rule;
    // The attribute carries a unit, but the unit is written only when the format includes
    // FORMAT_WITH_UNIT. The plain calls below need no room for it.
    PrmAttribute a = attr(0, 19, 0, 1, "dB");
    // 17 bytes hold the characters but not the NUL. The text is refused instead of being cut
    // short.
    EXPECT_EQ(textOf(rule, HVariant(3), a, 17).code, EXPR_E_BUFFER);
    // textOf fills its buffer with a non-zero byte first, so an empty result shows that the rule
    // itself wrote a NUL at the start.
    EXPECT_EQ(textOf(rule, HVariant(3), a, 17).text, "");
    EXPECT_EQ(textOf(rule, HVariant(3), a, 17).length, 0u);
    EXPECT_EQ(textOf(rule, HVariant(3), a, 18).text, "12dB/Oct Butrwrth");
    // Starts at a non-zero value so that a length left over from before could be told from one
    // that was written.
    uint32 length = 7;
    EXPECT_EQ(rule.toText(nullptr, length, 10, HVariant(0), a, FORMAT_LONG), EXPR_E_BUFFER);
    char one[1];
    // With capacity 0 not even a terminating NUL may be written.
    EXPECT_EQ(rule.toText(one, length, 0, HVariant(0), a, FORMAT_LONG), EXPR_E_BUFFER);
    // With the unit the text, its NUL and the unit must fit.
    char buffer[8];
    EXPECT_EQ(rule.toText(buffer, length, 8, HVariant(0), a, FORMAT_LONG | FORMAT_WITH_UNIT), 0u);
    // "Thru" takes 4 bytes, its NUL 1 and "dB" 2, which makes 7. A capacity of 7 is still refused
    // below, so the buffer must be larger than the reported length.
    EXPECT_EQ(length, 7u);
    // The explicit length 7 is needed on both sides, as a string built from the pointer alone
    // would end at the NUL behind "Thru".
    EXPECT_EQ(std::string(buffer, 7), std::string("Thru\0dB", 7));
    EXPECT_EQ(rule.toText(buffer, length, 7, HVariant(0), a, FORMAT_LONG | FORMAT_WITH_UNIT), EXPR_E_BUFFER);
    // The refusal resets the length from the 7 of the previous call and empties the buffer, so no
    // part of the earlier text is left to be read.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[0], '\0');
    // getTableText reports the characters without the NUL and refuses a text of the capacity.
    EXPECT_EQ(rule.getTableText(buffer, length, 5, 0, FORMAT_LONG), 0u);
    EXPECT_EQ(length, 4u);
    // Four characters in four bytes leave no room for the NUL.
    EXPECT_EQ(rule.getTableText(buffer, length, 4, 0, FORMAT_LONG), EXPR_E_BUFFER);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(rule.getTableText(buffer, length, 8, 20, FORMAT_LONG), EXPR_E_RANGE);
    EXPECT_EQ(rule.getTableText(buffer, length, 8, 0, 3), EXPR_E_UNSUPPORTED);
}

// incDec adds the delta to the entry number and clamps the sum to the table. From entry 5, a delta
// of 10 gives 15 and ends at 6, "LPF", and -10 gives -5 and ends at 0, "PEQ".
TEST(StringTableExpression, IncrementsStopAtTheEndsAndAnswerText) {
    const PEQTypeExpression rule;
    const PrmAttribute a = attr(0, 6);
    struct Case {
        HVariant value;
        int delta;
        const char* expected;
    };
    // The INT32_MAX and INT32_MIN rows need a sum wider than 32 bits: 5 + 2147483647 would
    // overflow a signed int and could end at the wrong side. The "hpf" row shows that a text is
    // first looked up, here as entry 5, and then moved to 4.
    const Case cases[] = {
        {HVariant(5), 10, "LPF"},
        {HVariant(5), -10, "PEQ"},
        {HVariant(5), 1, "LPF"},
        {HVariant(0), 1, "L.SHELF 6dB/Oct"},
        {HVariant("hpf", 0xFFFFFFFFu), -1, "H.SHELF 12dB/Oct"},
        {HVariant(5), INT32_MAX, "LPF"},
        {HVariant(5), INT32_MIN, "PEQ"},
        {HVariant(0xFFFFFFFFu), INT32_MIN, "LPF"},  // entry 4294967295 less 2^31 is still past the end
    };
    for (Case const& c : cases) {
        HVariant out;
        ASSERT_EQ(rule.incDec(out, c.value, a, c.delta, 7, FINENESS_NORMAL), 0u);
        // The answer is a text even where the starting value was a number, so a caller cannot go
        // on counting with it as an integer.
        EXPECT_EQ(out.getType(), HVariant::STR);
        EXPECT_STREQ(out.toString(), c.expected) << c.delta;
    }
    HVariant out;
    // A text that names no entry gives no starting point, so the increment fails instead of
    // beginning at entry 0.
    EXPECT_EQ(rule.incDec(out, HVariant("none", 0xFFFFFFFFu), a, 1, 1, FINENESS_NORMAL), EXPR_E_ARG);
}

TEST(StringTableExpression, DegreesRatiosAndTheEntryAtCount) {
    const NimbTypeExpression three;  // 3 entries
    const PrmAttribute a = attr(0, 2);
    // The knob runs from 30 to 330, so three entries lie 300 / 2 = 150 degrees apart: 30, 180 and
    // 330.
    struct DegreeCase {
        HVariant value;
        uint32 degree;
    };
    // Entry 3 of a 3-entry table stays at the knob's end like every entry beyond it.
    const DegreeCase degrees[] = {{HVariant(0), 30},  {HVariant(1), 180},     {HVariant(2), 330},
                                  {HVariant(3), 330}, {HVariant(100u), 330}, {HVariant("plate", 0xFFFFFFFFu), 330}};
    for (DegreeCase const& c : degrees) {
        uint32 degree = 0;
        ASSERT_EQ(three.toDegree(degree, c.value, a), 0u);
        EXPECT_EQ(degree, c.degree);
    }
    struct FromDegree {
        uint32 degree;
        const char* text;
    };
    // The nearest entry wins: 179 is 149 / 150 of the way to entry 1 and gives "ROOM", where
    // cutting off would give "HALL". Degrees outside the knob, 0 and 400, go to the nearer end.
    // The first element names its type because a bare braced list gives the loop nothing to deduce
    // from.
    for (FromDegree c : {FromDegree{179, "ROOM"}, {0, "HALL"}, {30, "HALL"}, {400, "PLATE"}, {330, "PLATE"}}) {
        HVariant out;
        ASSERT_EQ(three.fromDegree(out, c.degree, a), 0u);
        EXPECT_STREQ(out.toString(), c.text) << c.degree;
    }

    const DeEsserFilterTypeExpression two;
    // Shared by both directions. In the fromRatio loop below, value holds the ratio passed in and
    // ratio holds the entry number expected back.
    struct RatioCase {
        uint32 value, steps, ratio;
    };
    // Entry 2 (= count) answers as every entry beyond it: steps, never 254 of 128.
    for (RatioCase c : {RatioCase{0, 128, 0}, {1, 128, 127}, {2, 128, 128}, {5, 128, 128}, {1, 1000001, 1000000}}) {
        uint32 ratio = 7;
        // An entry inside the table is scaled by (steps - 1) / (count - 1). With two entries and
        // 128 steps, entry 1 gives 1 * 127 / 1 = 127, the last step.
        ASSERT_EQ(two.toRatio(ratio, c.steps, HVariant(c.value), a), 0u);
        EXPECT_EQ(ratio, c.ratio) << c.value;
    }
    uint32 ratio = 7;
    EXPECT_EQ(two.toRatio(ratio, 0, HVariant(0), a), EXPR_E_ARG);
    // The 7 set beforehand is gone, so a refused call still writes 0 to the result.
    EXPECT_EQ(ratio, 0u);
    HVariant out;
    for (RatioCase c : {RatioCase{0, 128, 0}, {63, 128, 0}, {64, 128, 1}, {127, 128, 1}, {500, 128, 1}}) {
        // The reverse scaling rounds to the nearest entry: 63 / 127 is just under one half and
        // gives 0, while 64 / 127 is just over and gives 1. A ratio beyond the steps, such as 500,
        // ends at the last entry.
        ASSERT_EQ(two.fromRatio(out, c.value, c.steps, a), 0u);
        EXPECT_EQ(out.getType(), HVariant::UINT);
        EXPECT_EQ(out.toUInt32(), c.ratio) << c.value;
    }
    EXPECT_EQ(two.fromRatio(out, 0, 1, a), EXPR_E_ARG);
    // The loop left an unsigned 1 in out, so a signed 0 shows that the refusal overwrites the
    // result.
    EXPECT_EQ(out.getType(), HVariant::SINT);
    EXPECT_EQ(out.toInt32(), 0);

    // A one-entry table keeps the lowest degree and ratio 0.
    const StringTableExpression::TableForm single[] = {{"Only", nullptr, nullptr}};
    // With one entry, count - 1 is 0, and the scaling used for longer tables would divide by zero.
    // This case has to be answered separately.
    const StringTableExpression one(single, 1, 30, 330);
    uint32 degree = 0;
    EXPECT_EQ(one.toDegree(degree, HVariant(0), a), 0u);
    EXPECT_EQ(degree, 30u);
    EXPECT_EQ(one.toRatio(ratio, 128, HVariant(0), a), 0u);
    EXPECT_EQ(ratio, 0u);
    EXPECT_EQ(one.fromRatio(out, 50, 128, a), 0u);
    EXPECT_EQ(out.toUInt32(), 0u);
}

// For indexToValue and valueToIndex the attribute's maximum is exclusive. Entry 2 is refused with
// a maximum of 2 and accepted with 3, while toDegree in the test before answers entry 2 under a
// maximum of 2.
TEST(StringTableExpression, IndexValueChecksRefuseTheMaximum) {
    const NimbTypeExpression rule;
    HVariant out;
    uint32 index = 9;
    EXPECT_EQ(rule.indexToValue(out, 2, attr(0, 2)), EXPR_E_RANGE);
    EXPECT_EQ(rule.indexToValue(out, 2, attr(0, 3)), 0u);
    EXPECT_EQ(out.toUInt32(), 2u);
    // The attribute would allow 3, but the table ends at 2; both limits have to hold.
    EXPECT_EQ(rule.indexToValue(out, 3, attr(0, 9)), EXPR_E_RANGE);
    EXPECT_EQ(rule.indexToValue(out, 0, attr(1, 3)), EXPR_E_RANGE);
    EXPECT_EQ(rule.valueToIndex(index, HVariant(1), attr(0, 3)), 0u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(rule.valueToIndex(index, HVariant(3), attr(0, 3)), EXPR_E_RANGE);
}

TEST(StringTableExpression, DynKneeTableQueries) {
    const DynKneeExpression rule;
    uint32 count = 0, longest = 0;
    EXPECT_EQ(rule.getTableNum(count, &longest, FORMAT_LONG), 0u);
    EXPECT_EQ(count, 6u);
    // The longest text is "HARD"; the length leaves out the NUL.
    EXPECT_EQ(longest, 4u);
    EXPECT_EQ(rule.getTableNum(count, &longest, 3), EXPR_E_UNSUPPORTED);
    char buffer[8];
    uint32 length = 0;
    EXPECT_EQ(rule.getTableText(buffer, length, sizeof buffer, 5, FORMAT_SHORT), 0u);
    EXPECT_STREQ(buffer, "5");
    EXPECT_EQ(length, 1u);
    // Starts as a non-null pointer so that the nullptr after the range error must have been
    // written by the call.
    char const* text = "x";
    // Six entries make 5 the last valid index.
    EXPECT_EQ(rule.get_String(&text, 6, FORMAT_LONG), EXPR_E_RANGE);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(rule.get_String(&text, 0, FORMAT_MEDIUM), 0u);
    EXPECT_STREQ(text, "HARD");
    EXPECT_EQ(rule.get_String(&text, 0, 8), EXPR_E_UNSUPPORTED);
    uint32 index = 0;
    EXPECT_EQ(rule.searchStrings("hard", 4, &index), 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(rule.searchStrings("", 4, &index), EXPR_E_ARG);
}

// A rule without entries still works where the default rule can step in, as for increments and
// resolution. Calls that need an entry fail, with a code that depends on the call.
TEST(StringTableExpression, WithoutATable) {
    const StringTableExpression rule(nullptr, 0, 30, 330);
    const PrmAttribute a = attr(0, 100, 0, 10);
    EXPECT_EQ(parse(rule, "Thru", a).code, EXPR_E_NOTABLE);
    // A number is only compared with the empty table and is out of range; a text needs a table to
    // search and gives EXPR_E_NOTABLE.
    EXPECT_EQ(textOf(rule, HVariant(0), a).code, EXPR_E_RANGE);
    EXPECT_EQ(textOf(rule, HVariant("Thru", 0xFFFFFFFFu), a).code, EXPR_E_NOTABLE);
    HVariant out;
    EXPECT_EQ(rule.incDec(out, HVariant(15), a, 1, 1, FINENESS_NORMAL), 0u);
    EXPECT_EQ(out.toInt32(), 20);  // the default rule's step grid
    // The range of 100 divided by the step of 10, as there is no entry count to use.
    EXPECT_EQ(rule.getResolution(a, FINENESS_NORMAL), 10u);
    uint32 count = 5;
    EXPECT_EQ(rule.getTableNum(count, nullptr, FORMAT_LONG), EXPR_E_UNSUPPORTED);
    // The 5 is replaced by 0, so a caller looping up to count does nothing even if it ignores the
    // code.
    EXPECT_EQ(count, 0u);
    uint32 length = 0;
    char buffer[8];
    EXPECT_EQ(rule.getTableText(buffer, length, sizeof buffer, 0, FORMAT_LONG), EXPR_E_UNSUPPORTED);
    EXPECT_EQ(rule.indexToValue(out, 0, a), EXPR_E_UNSUPPORTED);
    uint32 index = 0;
    EXPECT_EQ(rule.valueToIndex(index, HVariant(0), a), EXPR_E_UNSUPPORTED);
    char const* text = "x";
    // Unlike getTableText, this reports success and hands back a null pointer. A caller has to
    // check the pointer as well as the code.
    EXPECT_EQ(rule.get_String(&text, 0, FORMAT_LONG), 0u);
    EXPECT_EQ(text, nullptr);
    // A table pointer with count 0 and a count with no table are both "no table".
    const StringTableExpression::TableForm forms[] = {{"A", nullptr, nullptr}};
    EXPECT_EQ(StringTableExpression(forms, 0, 30, 330).getTableNum(count, nullptr, 1), EXPR_E_UNSUPPORTED);
    // The count of 3 given to the constructor is dropped when the pointer is null, which keeps
    // later index checks from admitting entries that do not exist.
    EXPECT_EQ(StringTableExpression(nullptr, 3, 30, 330).count(), 0u);
}

TEST(StringTableExpression, MediumAndShortFormsFallBackToTheLongOne) {
    // The members are the long, medium and short form in that order. Each entry lacks a different
    // one, so both fallbacks are exercised.
    const StringTableExpression::TableForm forms[] = {{"Long One", "Med", nullptr}, {"Second", nullptr, "S"}};
    const StringTableExpression rule(forms, 2, 30, 330);
    const PrmAttribute a = attr(0, 1);
    EXPECT_EQ(textOf(rule, HVariant(0), a, 255, FORMAT_MEDIUM).text, "Med");
    EXPECT_EQ(textOf(rule, HVariant(0), a, 255, FORMAT_SHORT).text, "Long One");
    EXPECT_EQ(textOf(rule, HVariant(1), a, 255, FORMAT_SHORT).text, "S");
    // The fallback counts towards the maximum: "Med" has 3 characters and "Second", standing in
    // for a missing medium form, has 6. For the short form it is "Long One" with 8 against "S"
    // with 1.
    EXPECT_EQ(rule.searchMaxStrlen(FORMAT_MEDIUM), 6u);
    EXPECT_EQ(rule.searchMaxStrlen(FORMAT_SHORT), 8u);
    // Parsing takes no format and accepts any of the three forms, again without regard to case.
    EXPECT_EQ(parse(rule, "s", a).value.toUInt32(), 1u);
    EXPECT_EQ(parse(rule, "MED", a).value.toUInt32(), 0u);
    HVariant out;
    ASSERT_EQ(rule.incDec(out, HVariant(1), a, -1, 1, FINENESS_NORMAL), 0u);
    EXPECT_STREQ(out.toString(), "Med");  // increments answer the medium form
}

}  // namespace
