// Every rule writes within the capacity it is given and reads within the length it is given, and
// parsed numbers reach integers only through clamps.
#include "expr_DefaultExpression.h"
#include "expr_Parse.h"
#include "expr_TestSupport.h"

#include <limits>
#include <memory>

using namespace Expression;
using namespace exprtest;

namespace {

// One row of the sweep: a rule, the descriptor and values to run it with, and the answers expected
// from it. Four tests loop over these rows; zeroCode, smallest and smallCode matter only to the
// capacity test, while clampsParsed also guards the increment test.
struct SweptRule {
    char const* name;
    std::shared_ptr<IExpression> rule;
    PrmAttribute a;
    std::vector<HVariant> values;
    // Null for a rule without such a flag; the capacity test then makes one pass instead of two.
    std::atomic<bool>* flag;  // swept with the flag clear and set
    uint32 zeroCode;          // the answer to capacity 0
    // A threshold on the capacity, not on the text: with 7, capacities 1 to 6 are refused even for
    // a text of 4 bytes. With 1 no capacity falls below it, since 0 is answered by zeroCode, so
    // smallCode goes unused.
    uint32 smallest;          // below this capacity: smallCode and no text
    uint32 smallCode;
    // False for the on/off and the two type rules, whose parsed and stepped values are then not
    // compared with the range.
    bool clampsParsed;  // a parsed value always lands inside [min, max]
};

// Returns the base type, so that rules of different classes fit in the same field. It takes no
// arguments; a rule that needs some, such as DefaultExpression with its degrees, is built with
// std::make_shared directly.
template <typename R>
std::shared_ptr<IExpression> make() {
    return std::make_shared<R>();
}

// Builds signed variants, and uints below builds unsigned ones. The type matters as much as the
// number: the attack rule is swept once with each, on the same unsigned range.
std::vector<HVariant> ints(std::initializer_list<int> v) {
    std::vector<HVariant> out;
    for (int x : v) out.emplace_back(x);
    return out;
}

std::vector<HVariant> uints(std::initializer_list<unsigned> v) {
    std::vector<HVariant> out;
    for (unsigned x : v) out.emplace_back(x);
    return out;
}

// Builds new rules on each call, but the flags are static members of the rule classes and outlive
// the list. The two "Dyna480:Ratio" rows point at the same flag, so a test has to set it for
// itself before it relies on it.
std::vector<SweptRule> sweptRules() {
    const uint32 E7 = EXPR_E_UNSUPPORTED;
    // Shared by the rules with small index ranges, so it holds values on and just past their ends:
    // 58 for 0..58, 69 and 70 for 0..69, 33 and 34 for 34..60, 60 and 61 for the same top end, and
    // both 32-bit extremes.
    const std::vector<HVariant> steps = ints({-1, 0, 1, 18, 33, 34, 52, 58, 60, 61, 69, 70, INT32_MAX, INT32_MIN});
    // The last four entries of a row are zeroCode, smallest, smallCode and clampsParsed. Most rows
    // answer a capacity that is too small with code 0 and an empty text; "OnOff" answers
    // capacities 1 to 3 with the unsupported code instead.
    return {
        {"Level", make<LevelExpression>(), attr(-13801, 1000, 100),
         ints({-13801, -13800, -1234, -5, 0, 5, 995, 1000, 1001, INT32_MIN}), nullptr, E7, 7, 0, true},
        {"Level wide", make<LevelExpression>(), attr(INT32_MIN, INT32_MAX, 1), ints({INT32_MIN, -1, 123456, INT32_MAX}),
         nullptr, E7, 7, 0, true},
        {"Freq12F24", make<Freq12F24Expression>(), attr(200u, 200000u, 10),
         uints({0, 200, 9990, 10000, 125000, 200000, 4294967295u}), nullptr, E7, 7, 0, true},
        {"DeEsser:Freq", make<DeEsserFrequencyExpression>(), attr(200u, 400000u, 1),
         uints({0, 1, 400000, 4294967295u}), nullptr, E7, 7, 0, true},
        {"PngPngDly:Freq", make<PingPongDelayFrequencyExpression>(), attr(200u, 160010u, 10),
         uints({200, 10000, 160010, 4294967295u}), nullptr, E7, 7, 0, true},
        {"Q6F12", make<Q6F12Expression>(), attr(100u, 63000u, 1000), uints({100, 2500, 12345, 63000, 4294967295u}),
         &Q6F12Expression::inputFlg, E7, 7, 0, true},
        {"AutoMix:Weight", make<AutoMixWeightExpression>(), attr(-10000, 1500, 100),
         ints({-10000, -50, 1500, INT32_MIN, INT32_MAX}), nullptr, E7, 7, 0, true},
        {"Dyna480:Attack", make<Dyna480AttackExpression>(), attr(10u, 80000u, 1),
         uints({0, 5, 10, 100, 80000, 4294967295u}), nullptr, E7, 7, 0, true},
        {"Dyna480:Attack signed", make<Dyna480AttackExpression>(), attr(10u, 80000u, 1), ints({-123456, INT32_MIN}),
         nullptr, E7, 7, 0, true},
        {"Dyna480:Ratio", make<Dyna480RatioExpression>(), attr(100u, 65535u, 100),
         uints({50, 100, 425, 1500, 65535, 4294967295u}), &Dyna480RatioExpression::inputFlg, E7, 7, 0, true},
        {"Dyna480:Ratio wide", make<Dyna480RatioExpression>(), attr(0u, 4294967295u, 1), uints({1, 4294967295u}),
         &Dyna480RatioExpression::inputFlg, E7, 7, 0, true},
        {"Dyna480:Release", make<Dyna480ReleaseExpression>(), attr(62u, 9990u, 1), ints({0, 62, 9990, -62, INT32_MIN}),
         nullptr, E7, 7, 0, true},
        {"Dyn:Hold", make<DynHoldExpression>(), attr(0u, 4294967295u, 1000000),
         uints({0, 20, 205089, 1234567, 1960000, 4294967295u}), &DynHoldExpression::inputFlg, E7, 7, 0, true},
        {"Dyn:Release", make<DynReleaseExpression>(), attr(0u, 4294967295u, 1000000),
         uints({0, 3340, 42123456, 42700000, 4294967295u}), &DynReleaseExpression::inputFlg, E7, 7, 0, true},
        {"AGC:ResponseTime", make<AGCResponseTimeExpression>(), attr(0, 58), steps, nullptr, E7, 7, 0, true},
        {"Nimb:RevTime", make<NimbRevTimeExpression>(), attr(0, 69), steps, nullptr, E7, 7, 0, true},
        {"Nimb:HPF", make<NimbHPFExpression>(), attr(0, 52), steps, nullptr, E7, 7, 0, true},
        {"Nimb:LowFreq", make<NimbLowFreqExpression>(), attr(1, 59), steps, nullptr, E7, 7, 0, true},
        {"Nimb:LPF", make<NimbLPFExpression>(), attr(34, 60), steps, nullptr, E7, 7, 0, true},
        {"Nimb:InitDelay", make<NimbInitialDelayExpression>(), attr(0, 2000, 10),
         ints({0, 125, 2000, -1, INT32_MAX}), nullptr, E7, 1, 0, true},
        {"Proc:Delay:Time", make<ProcDelayTimeExpression>(), attr(-100000, 100000, 100),
         ints({-100000, -150, 0, 150, 30250, 30212, 100000}), &ProcDelayTimeExpression::inputFlg, E7, 7, 0, true},
        {"CtrlDelay:Time", make<ControlDelayTimeExpression>(), attr(INT32_MIN, INT32_MAX),
         ints({INT32_MIN, -1000, 0, 999, 1000, 1505, INT32_MAX}), nullptr, E7, 13, 0, true},
        {"ExtEvent:Time", make<ExternalEventDCTimeExpression>(), attr(INT32_MIN, INT32_MAX),
         ints({INT32_MIN, -49, 0, 2500, INT32_MAX}), nullptr, E7, 13, 0, true},
        {"Limiter:Attack", make<LimiterAttackExpression>(), attr(INT32_MIN, INT32_MAX, 1, 1, "s"),
         ints({INT32_MIN, -1, 0, 500, INT32_MAX}), nullptr, E7, 7, 0, true},
        {"Dyn:Range", make<DynRangeExpression>(), attr(-7210, 0, 100), ints({-7210, -7200, -1255, 0, 1}), nullptr, E7, 7,
         0, true},
        {"PDucker:Range", make<PDuckerRangeExpression>(), attr(-6010, 0, 100), ints({-6010, -1250, -1255, 0}), nullptr,
         E7, 7, 0, true},
        {"Dyn:Ratio", make<DynRatioExpression>(), attr(10u, 4294967295u, 10), uints({10, 200, 201, 4294967295u}),
         nullptr, E7, 7, 0, true},
        {"OnOff", make<OnOffExpression>(), attr(0, 1), ints({0, 1, 2}), nullptr, E7, 4, E7, false},
        {"Logic:NormValue", make<LogicNormValueExpression>(), attr(INT32_MIN, INT32_MAX, 1000000),
         ints({INT32_MIN, -5000, 0, 4999, 500000, INT32_MAX}), nullptr, EXPR_E_BUFFER, 13, 0, true},
        {"Logic:NormValue fine", make<LogicNormValueExpression>(), attr(INT32_MIN, INT32_MAX, 150),
         ints({INT32_MIN, INT32_MAX}), nullptr, EXPR_E_BUFFER, 13, 0, true},
        {"Proc:Filter:Type", make<FilterTypeExpression>(), attr(0, 19), ints({0, 3, 19, 20}), nullptr, EXPR_E_BUFFER, 1,
         0, false},
        {"CtrlLogic:Type", make<ControlLogicTypeExpression>(), attr(0, 6), ints({0, 5, 6, 7}), nullptr, EXPR_E_BUFFER, 1,
         0, false},
    };
}

class BoundedInput : public RuleTest {};

// Takes each text once with ample room as the reference, then asks for it again at each capacity
// from 0 to 16. The checks form a ladder whose order counts: no capacity at all, a value the rule
// refuses anyway, a capacity below the rule's minimum, a text that fits, and one that does not.
TEST_F(BoundedInput, TextsNeverPassTheCapacity) {
    for (SweptRule const& r : sweptRules()) {
        SCOPED_TRACE(r.name);
        for (bool flagSet : {false, true}) {
            if (flagSet && r.flag == nullptr) continue;
            // Set before the reference is taken, so that the reference and the bounded texts are
            // made in the same state. The flag stays set after the second pass; the next row that
            // uses it clears it on its first.
            if (r.flag != nullptr) *r.flag = flagSet;
            for (HVariant const& value : r.values) {
                SCOPED_TRACE(value.toInt32());
                const Text reference = textOf(*r.rule, value, r.a, 255);
                // 16 lies above each minimum in the table (1, 4, 7 and 13), so both sides of every
                // threshold are visited.
                for (uint32 capacity = 0; capacity <= 16; ++capacity) {
                    SCOPED_TRACE(capacity);
                    // Exactly the capacity: one byte more is an AddressSanitizer report.
                    std::unique_ptr<char[]> buffer(new char[capacity]);
                    // With the buffer full of 'x', a NUL found at the front must have been written
                    // by the rule.
                    std::memset(buffer.get(), 'x', capacity);
                    // 99 is more than any capacity tried here, so a length of 0 proves that the
                    // rule wrote it.
                    uint32 length = 99;
                    const uint32 code = r.rule->toText(buffer.get(), length, capacity, value, r.a, FORMAT_LONG);
                    // Handled first because the buffer has no bytes: the looks at buffer[0]
                    // further down would read outside it.
                    if (capacity == 0) {
                        EXPECT_EQ(code, r.zeroCode);
                        EXPECT_EQ(length, 0u);
                        continue;
                    }
                    // A refused value must report length 0 at each capacity. The code is compared
                    // only from the minimum upwards, since below it the rule may answer for the
                    // capacity before it looks at the value.
                    if (reference.code != 0) {
                        EXPECT_EQ(length, 0u);
                        if (capacity >= r.smallest) {
                            EXPECT_EQ(code, reference.code);
                        }
                        continue;
                    }
                    if (capacity < r.smallest) {
                        EXPECT_EQ(code, r.smallCode);
                        EXPECT_EQ(length, 0u);
                        // A rule that reports success here must still leave an empty string, or
                        // the caller would print what the buffer held before. Where smallCode is
                        // an error, the contents are left open.
                        if (r.smallCode == 0) {
                            EXPECT_EQ(buffer[0], '\0');
                        }
                    } else if (reference.text.size() + 1 <= capacity) {
                        // The size plus 1 counts the terminating NUL: a text of 7 characters is
                        // accepted at capacity 8 and at 7 goes to the branch below.
                        EXPECT_EQ(code, 0u);
                        EXPECT_EQ(length, reference.length);
                        EXPECT_EQ(std::string(buffer.get()), reference.text);
                    } else {
                        // A text that does not fit is refused whole, not cut: "42.123456" cut to 6
                        // characters would read as the different number 42.123.
                        EXPECT_EQ(code, EXPR_E_BUFFER);
                        EXPECT_EQ(length, 0u);
                        EXPECT_EQ(buffer[0], '\0');
                    }
                }
            }
        }
    }
}

// Seven bytes is the minimum these rules accept, so the minimum check lets the call through and
// only the length of the finished text can refuse it. The first three texts have 7 characters and
// miss by just the NUL; the last two need 9 and 10 bytes.
TEST_F(BoundedInput, TheTextsThatOverranASevenByteBufferAreRefused) {
    struct Case {
        std::shared_ptr<IExpression> rule;
        PrmAttribute a;
        std::atomic<bool>* flag;
        HVariant value;
        std::string text;  // as shown with room enough
    };
    // The third number of attr is the scaling that places the decimal point: -13800 / 100 gives
    // -138.00, 302125 / 1000 gives 302.125 and 1234567 / 1000000 gives 1.234567.
    const Case cases[] = {
        {make<LevelExpression>(), attr(-13801, 1000, 100), nullptr, HVariant(-13800), "-138.00"},
        {make<Dyna480AttackExpression>(), attr(0u, 80000u, 1), nullptr, HVariant(100u), "100.00m"},
        {make<ProcDelayTimeExpression>(), attr(0, 1000000, 1000), &ProcDelayTimeExpression::inputFlg, HVariant(302125),
         "302.125"},
        {make<DynHoldExpression>(), attr(0u, 2000000u, 1000000), &DynHoldExpression::inputFlg, HVariant(1234567u),
         "1.234567"},
        {make<DynReleaseExpression>(), attr(0u, 50000000u, 1000000), &DynReleaseExpression::inputFlg,
         HVariant(42123456u), "42.123456"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // The flags are shared by all objects of a rule class, so one set by an earlier case would
        // still be set here. All are cleared first, then just the one this case needs is set.
        clearTypedEntryFlags();
        if (c.flag != nullptr) *c.flag = true;
        // Shows that the rule does produce the long text in this state, so the refusal below comes
        // from the capacity and not from the value.
        EXPECT_EQ(textOf(*c.rule, c.value, c.a, 255).text, c.text);
        std::unique_ptr<char[]> buffer(new char[7]);
        uint32 length = 99;
        EXPECT_EQ(c.rule->toText(buffer.get(), length, 7, c.value, c.a, 0), EXPR_E_BUFFER);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(buffer[0], '\0');
    }
}

// Feeds each rule texts that convert badly to an integer. NaN has to be refused by every rule; any
// other text may be refused or taken, but a value that is taken must lie within the descriptor's
// range if the rule clamps.
TEST_F(BoundedInput, ParsersClampRefuseNaNAndHonourTheLength) {
    // 4294967296 is 2^32, one more than an unsigned 32-bit integer holds, and the negative numbers
    // lie below the unsigned ranges.
    char const* const texts[] = {"nan", "inf", "-inf", "1e300", "-1e300", "-5m", "4294967296", "-1", "NAN", "-nan"};
    for (SweptRule const& r : sweptRules()) {
        SCOPED_TRACE(r.name);
        for (char const* text : texts) {
            SCOPED_TRACE(text);
            // A heap copy without a NUL: reading one byte past the length is an AddressSanitizer report.
            const size_t n = std::strlen(text);
            std::unique_ptr<char[]> exact(new char[n]);
            std::memcpy(exact.get(), text, n);
            HVariant out(-999999);
            const uint32 code = r.rule->fromText(out, exact.get(), static_cast<uint32>(n), r.a);
            // strstr minds the case, so both spellings are looked for; "-nan" is found by the
            // first.
            if (std::strstr(text, "nan") != nullptr || std::strstr(text, "NAN") != nullptr) {
                EXPECT_EQ(code, EXPR_E_ARG);
                continue;
            }
            // A refusal is a valid answer here, as a rule need not know a word such as "inf".
            if (code != 0 || !r.clampsParsed) continue;
            // The type of the result picks the comparison, because unsigned bounds go up to
            // 4294967295, which a signed 32-bit integer cannot hold.
            if (out.getType() == HVariant::UINT) {
                EXPECT_GE(out.toUInt32(), r.a.min.toUInt32());
                EXPECT_LE(out.toUInt32(), r.a.max.toUInt32());
            } else {
                EXPECT_GE(out.toInt32(), r.a.min.toInt32());
                EXPECT_LE(out.toInt32(), r.a.max.toInt32());
            }
        }
        // Only the first four characters are the text.
        const Parsed whole = parse(*r.rule, "12.5", r.a);
        // The length 4 ends the text before the "x". A rule may refuse "12.5" altogether; what
        // counts is that the cut text gets the same answer as the plain one.
        const Parsed cut = parse(*r.rule, "12.5xyz", r.a, 4);
        EXPECT_EQ(cut.code, whole.code);
        EXPECT_TRUE(cut.value.equal(whole.value));
    }
}

// Pins down the exact bound, where the test above asks only for the range. Being clamped is no
// error for a parser: the code is 0 and the value is the bound on the side of the number.
TEST_F(BoundedInput, HugeNumbersLandOnTheNearEnd) {
    struct Case {
        std::shared_ptr<IExpression> rule;
        PrmAttribute a;
        char const* text;
        long long expected;
    };
    // "4294967296" kept to its low 32 bits would be 0; the expected 100000 shows that the clamp
    // comes before the conversion to an integer. In the same way "-5m" must give the unsigned
    // minimum 10 and not a huge wrapped number.
    const Case cases[] = {
        {make<Q6F12Expression>(), attr(100u, 63000u, 1000), "1e300", 63000},
        {make<Q6F12Expression>(), attr(100u, 63000u, 1000), "-1e300", 100},
        {make<Dyna480AttackExpression>(), attr(10u, 80000u, 1), "-5m", 10},
        {make<Dyna480AttackExpression>(), attr(10u, 80000u, 1), "inf", 80000},
        {make<LogicNormValueExpression>(), attr(0, 1000000, 1000000), "1e30", 1000000},
        {make<LogicNormValueExpression>(), attr(0, 1000000, 1000000), "-1e30", 0},
        {make<AGCResponseTimeExpression>(), attr(0, 58), "1e300", 58},
        {make<NimbLPFExpression>(), attr(34, 60), "-1", 34},
        {make<ControlDelayTimeExpression>(), attr(0, 100000), "4294967296", 100000},
        {make<ExternalEventDCTimeExpression>(), attr(0, 100000), "-inf", 0},
        {make<NimbInitialDelayExpression>(), attr(0, 2000, 10), "1e300", 2000},
        {make<DynRatioExpression>(), attr(10u, 201u, 10), "1e300", 201},
        {make<LevelExpression>(), attr(-13801, 1000, 100), "-1e300", -13801},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        const Parsed p = parse(*c.rule, c.text, c.a);
        ASSERT_EQ(p.code, 0u);
        // Both branches widen to long long, which holds the signed and the unsigned 32-bit values
        // without a change of sign.
        EXPECT_EQ(p.value.getType() == HVariant::UINT ? static_cast<long long>(p.value.toUInt32()) : p.value.toInt32(),
                  c.expected);
    }
}

// An infinity times a descriptor's scaling of 0 is no number at all: refused like NaN, the value
// left as it was (it once reached an integer cast as NaN). With any other scaling it still lands
// on a bound (above).
TEST_F(BoundedInput, AnInfinityWithScalingZeroIsRefused) {
    struct Case {
        char const* name;
        std::shared_ptr<IExpression> rule;
        PrmAttribute a;
    };
    const Case cases[] = {
        {"Default", std::make_shared<DefaultExpression>(0u, 270u), attr(-50, 50, 0)},
        {"Dyn:Hold", make<DynHoldExpression>(), attr(0u, 4294967295u, 0)},
        {"Dyna480:Attack", make<Dyna480AttackExpression>(), attr(10u, 80000u, 0)},
        {"Dyna480:Ratio", make<Dyna480RatioExpression>(), attr(100u, 65535u, 0)},
        {"Q6F12", make<Q6F12Expression>(), attr(100u, 63000u, 0)},
        {"Level", make<LevelExpression>(), attr(-13801, 1000, 0)},
        {"AutoMix:Weight", make<AutoMixWeightExpression>(), attr(-10000, 1500, 0)},
        {"Proc:Delay:Time", make<ProcDelayTimeExpression>(), attr(-100000, 100000, 0)},
        {"Dyn:Range", make<DynRangeExpression>(), attr(-7210, 0, 0)},
        {"Dyn:Ratio", make<DynRatioExpression>(), attr(10u, 4294967295u, 0)},
        {"Logic:NormValue", make<LogicNormValueExpression>(), attr(INT32_MIN, INT32_MAX, 0)},
    };
    for (Case const& c : cases) {
        // A level reads "-inf" as its own lowest step: there an overflowing number stands for it.
        const bool level = std::string(c.name) == "Level";
        // "1e999" is beyond the largest double, about 1.8e308, so it is read as infinity and meets
        // the zero scaling just as "inf" does.
        for (char const* text : {"inf", level ? "-1e999" : "-inf", "1e999"}) {
            SCOPED_TRACE(std::string(c.name) + " " + text);
            const Parsed p = parse(*c.rule, text, c.a);
            EXPECT_EQ(p.code, EXPR_E_ARG);
            EXPECT_EQ(p.value, HVariant(-999999));
        }
        // A finite number with the same scaling is taken.
        EXPECT_EQ(parse(*c.rule, "1", c.a).code, 0u) << c.name;
    }
}

// Casting NaN to an integer is undefined in C++, so the helpers must sort it out before the cast;
// they answer 0.
TEST(RoundingHelpers, NaNIsSafe) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(roundToInt32(nan), 0);
    EXPECT_EQ(roundToUInt32(nan), 0u);
    EXPECT_EQ(truncToUInt32(nan), 0u);
    // Infinity times 0 is NaN, while infinity times 10 stays infinite and can be clamped. 1e308
    // times 0 is plainly 0, so a finite number passes however large it is.
    EXPECT_TRUE(scalesToNaN(std::numeric_limits<double>::infinity(), 0));
    EXPECT_FALSE(scalesToNaN(std::numeric_limits<double>::infinity(), 10));
    EXPECT_FALSE(scalesToNaN(1e308, 0));
}

}  // namespace

namespace {

// Checks the length limit at two levels: the bare number parser, then a whole rule, whose answer
// must match the one for the same text with its NUL.
TEST(BoundedParsing, ExactLengthTextsAreNotReadPast) {
    // Heap copies without a NUL: AddressSanitizer reports any byte read after them.
    auto exact = [](char const* text) {
        const size_t n = std::strlen(text);
        std::unique_ptr<char[]> copy(new char[n]);
        std::memcpy(copy.get(), text, n);
        return copy;
    };
    // Has to start at 0, because a successful parse leaves the error as it was.
    uint32 error = 0;
    // The temporary copy lives until the end of the full expression, so the pointer is valid
    // throughout the call.
    EXPECT_EQ(ParameterProc::Utilities::textToDouble(exact("12").get(), 2, &error), 12.0);
    EXPECT_EQ(error, 0u);
    const DefaultExpression rule(30, 330);
    const PrmAttribute a = attr(-1000, 1000, 1);
    // Blanks in front, between digits and before a prefix letter, and a sign: places where a
    // parser looks ahead and could run past the end.
    for (char const* text : {"1 2", "  7", "5 k", "-3"}) {
        HVariant out;
        const uint32 code = rule.fromText(out, exact(text).get(), static_cast<uint32>(std::strlen(text)), a);
        const Parsed terminated = parse(rule, text, a);
        EXPECT_EQ(code, terminated.code) << text;
        // The values are compared only when the text was taken; after a refusal each variable
        // keeps its own starting value.
        EXPECT_TRUE(out.equal(terminated.value) || code != 0) << text;
    }
}

}  // namespace

namespace {

class ExtremeScales : public RuleTest {};

TEST_F(ExtremeScales, DegreesAndRatiosOnAnyScaleStayDefined) {
    // 0 and 1 are the degenerate scales: the last position is steps - 1, which wraps for 0 and is
    // a zero divisor for 1.
    const uint32 stepsList[] = {0, 1, 2, 128, 1000001, UINT32_MAX};
    for (SweptRule const& r : sweptRules()) {
        SCOPED_TRACE(r.name);
        for (uint32 steps : stepsList) {
            for (HVariant const& value : r.values) {
                // Rules on the default scale do not clamp a value outside the range; only defined
                // behaviour is asked for here (the sanitizers watch every conversion).
                uint32 ratio = 0;
                (void)r.rule->toRatio(ratio, steps, value, r.a);
                uint32 degree = 0;
                (void)r.rule->toDegree(degree, value, r.a);
            }
            // Covers the first, middle and last position, one past the last, and the largest
            // number. For steps 0, steps - 1 wraps to UINT32_MAX, which is well defined for
            // unsigned numbers.
            for (uint32 ratio : {0u, steps / 2, steps - 1, steps, UINT32_MAX}) {
                HVariant out;
                (void)r.rule->fromRatio(out, ratio, steps, r.a);
            }
        }
        for (uint32 degree : {0u, 30u, 180u, 330u, UINT32_MAX}) {
            HVariant out;
            (void)r.rule->fromDegree(out, degree, r.a);
        }
    }
    // The last entry of a table lands on the scale's last position, however large the scale.
    const DeEsserFilterTypeExpression two;
    // Positions count from 0, so the last of 4294967295 steps is 4294967294; value 1 is the top of
    // the range 0..1.
    uint32 ratio = 0;
    ASSERT_EQ(two.toRatio(ratio, UINT32_MAX, HVariant(1u), attr(0, 1)), 0u);
    EXPECT_EQ(ratio, UINT32_MAX - 1);
}

}  // namespace

namespace {

// Multiplies the largest deltas with slow and fast speeds, where a product in 32 bits would
// overflow. Speeds 0 and 99 lie outside 1..10 on purpose.
TEST_F(ExtremeScales, ExtremeIncrementsStayDefinedAndInRange) {
    for (SweptRule const& r : sweptRules()) {
        SCOPED_TRACE(r.name);
        for (HVariant const& value : r.values) {
            for (int delta : {INT32_MAX, INT32_MIN, 1, -1, 0}) {
                for (uint32 speed : {0u, 1u, 10u, 99u}) {
                    for (FinenessOption fineness : {FINENESS_FINE, FINENESS_NORMAL}) {
                        HVariant out;
                        const uint32 code = r.rule->incDec(out, value, r.a, delta, speed, fineness);
                        // With delta 0 the range is not demanded, since the swept value itself may
                        // lie outside it. Failed calls and rules that do not clamp are passed over
                        // as well.
                        if (HLIB_FAILED(code) || delta == 0 || !r.clampsParsed) continue;
                        if (out.getType() == HVariant::UINT) {
                            EXPECT_GE(out.toUInt32(), r.a.min.toUInt32());
                            EXPECT_LE(out.toUInt32(), r.a.max.toUInt32());
                        } else if (out.getType() == HVariant::SINT) {
                            EXPECT_GE(out.toInt32(), r.a.min.toInt32());
                            EXPECT_LE(out.toInt32(), r.a.max.toInt32());
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
