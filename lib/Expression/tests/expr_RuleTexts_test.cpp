// Display texts and parsing of the level, frequency, Q, weight, dynamics, index-ladder, time, range,
// ratio, switch and normalised-value rules.
#include "expr_TestSupport.h"
#include "hlib_TestHooks.h"

#include <atomic>
#include <thread>

using namespace Expression;
using namespace exprtest;

namespace {

// The rules are constants, but several of them consult a static inputFlg of their class. A typed
// entry in one test can therefore change the text seen in another unless the flag is cleared
// first.
const LevelExpression kLevel;
const Freq12F24Expression kFreq;
const DeEsserFrequencyExpression kDeEsser;
const PingPongDelayFrequencyExpression kPingPong;
const Q6F12Expression kQ;
const AutoMixWeightExpression kWeight;
const Dyna480AttackExpression kAttack;
const Dyna480RatioExpression kRatio480;
const Dyna480ReleaseExpression kRelease480;
const DynHoldExpression kHold;
const DynReleaseExpression kRelease;
const AGCResponseTimeExpression kAgc;
const NimbRevTimeExpression kRevTime;
const NimbHPFExpression kHpf;
const NimbLowFreqExpression kLowFreq;
const NimbLPFExpression kLpf;
const NimbInitialDelayExpression kInitDelay;
const ProcDelayTimeExpression kProcDelay;
const ControlDelayTimeExpression kCtrlDelay;
const ExternalEventDCTimeExpression kExtEvent;
const LimiterAttackExpression kLimiter;
const DynRangeExpression kDynRange;
const PDuckerRangeExpression kDucker;
const DynRatioExpression kDynRatio;
const OnOffExpression kOnOff;
const LogicNormValueExpression kNorm;

// Marks a row that runs with the typed-entry flags cleared and sets none of them.
std::atomic<bool>* const kNoFlag = nullptr;

// One call of toText with its expected outcome. The text is compared only when code is 0; length
// and code are compared in failing rows too, where length must be 0.
struct TextCase {
    char const* name;
    IExpression const* rule;
    PrmAttribute a;
    std::atomic<bool>* flag;  // set before the call when given
    HVariant value;
    std::string text;
    // Counts the terminating zero, so "0.00" has length 5. The InitDelay rows are the exception:
    // "12.5" has length 4 there. kInf takes three bytes, which makes "-" plus kInf come to 5.
    uint32 length;
    uint32 code;
};

class RuleTexts : public RuleTest {};

// Runs each row through toText and then getLength, which must agree on length and code. Most rows
// sit at a point where the format changes: a sentinel, a change of unit, a change in the number of
// decimals or a limit.
TEST_F(RuleTexts, TextTable) {
    // The value -13801 is one below -138.00 and stands for minus infinity, so the two neighbouring
    // values -13801 and -13800 give quite different texts.
    const PrmAttribute level = attr(-13801, 1000, 100);
    // With a scale of 10 a stored 200 is 20.0, and from 10000 on the text changes to thousands
    // with a k. The de-esser shows 99900 as 10.0k, because one decimal is too few for 9.99.
    const PrmAttribute freq = attr(0u, 400000u, 10);
    // The number of decimals shrinks as Q grows: 700 gives 0.700, 2500 gives 2.50 and 12500 gives
    // 12.5. With the typed-entry flag set, 2500 is shown as 2.5 instead.
    const PrmAttribute q = attr(0u, 63000u, 1000);
    const PrmAttribute weight = attr(-10000, 1500, 100);
    // The top value 65535 is shown as infinity and not as 655.35. The typed-entry flag drops a
    // closing zero but keeps one decimal: 400 gives 4.0:1 and 425 gives 4.25:1.
    const PrmAttribute ratio = attr(100u, 65535u, 100);
    // With a scale of 1 a stored count is a thousandth of the shown unit: 10 reads 10.00m and
    // 80000 reads 80.00. With a scale of 1000 a stored 1 reads 0.001m and stays in milli.
    const PrmAttribute micro = attr(0u, 100000u, 1);
    // With a scale of 1000000 the two rules differ at the small end. A stored 1 reads 0.00m for
    // Hold, which stays in milli, but 1.00u for Release. With the flag set both show the digits in
    // full, as in 205.089m for 205089.
    const PrmAttribute hold = attr(0u, 50000000u, 1000000);
    // For the index rules the value is a position in a table, not a quantity. The upper limit of
    // 100 lies beyond their tables on purpose, so the end of the table and not the limit refuses
    // the value: AGC accepts 58 and refuses 59. LPF starts at 34 and LowFreq at 1, so lower
    // positions are refused as well.
    const PrmAttribute steps = attr(0, 100);
    // A one-digit whole part gets a blank in front, and a minus sign goes before that blank: 150
    // gives " 1.5" and -150 gives "- 1.5". A typed 1.25 keeps both decimals and gets no blank.
    const PrmAttribute delay = attr(-100000, 100000, 100);
    // The limits span all of int, so no value is refused for its range and even INT32_MIN reaches
    // the formatter, where it reads as minus infinity. Halves round up: 1505 gives 1.51, and for
    // ExtEvent 49 gives 0.0s but 50 gives 0.1s.
    const PrmAttribute ms = attr(INT32_MIN, INT32_MAX);
    // The Limiter rows show that the unit text in the attribute matters: a stored 500 with a scale
    // of 1000 reads 0.5m under "ms" but 500.0m under "s". The ducker drops a closing zero, so
    // -1250 gives -12.5 while -1255 gives -12.55. The normalised value turns from 0.00 to 0.01
    // between 4999 and 5000.
    const TextCase cases[] = {
        {"Level -inf", &kLevel, level, kNoFlag, HVariant(-13801), "-" + kInf, 5, 0},
        {"Level -138", &kLevel, level, kNoFlag, HVariant(-13800), "-138.00", 8, 0},
        {"Level 0", &kLevel, level, kNoFlag, HVariant(0), "0.00", 5, 0},
        {"Level 10", &kLevel, level, kNoFlag, HVariant(1000), "10.00", 6, 0},
        {"Level above max", &kLevel, level, kNoFlag, HVariant(1001), "", 0, EXPR_E_ARG},
        {"Freq 20", &kFreq, freq, kNoFlag, HVariant(200u), "20.0", 5, 0},
        {"Freq 999", &kFreq, freq, kNoFlag, HVariant(9990u), "999", 4, 0},
        {"Freq 1k", &kFreq, freq, kNoFlag, HVariant(10000u), "1.00k", 6, 0},
        {"Freq 12.5k", &kFreq, freq, kNoFlag, HVariant(125000u), "12.5k", 6, 0},
        {"Freq 0", &kFreq, freq, kNoFlag, HVariant(0u), "0.00", 5, 0},
        {"DeEsser 40k", &kDeEsser, freq, kNoFlag, HVariant(400000u), "40.0k", 6, 0},
        {"DeEsser 9.99k", &kDeEsser, freq, kNoFlag, HVariant(99900u), "10.0k", 6, 0},
        {"PingPong low thru", &kPingPong, freq, kNoFlag, HVariant(200u), "Thru", 5, 0},
        {"PingPong high thru", &kPingPong, freq, kNoFlag, HVariant(160010u), "Thru", 5, 0},
        {"PingPong 1k", &kPingPong, freq, kNoFlag, HVariant(10000u), "1.00k", 6, 0},
        {"Q 0.7", &kQ, q, kNoFlag, HVariant(700u), "0.700", 6, 0},
        {"Q 2.5", &kQ, q, kNoFlag, HVariant(2500u), "2.50", 5, 0},
        {"Q typed 2.5", &kQ, q, &Q6F12Expression::inputFlg, HVariant(2500u), "2.5", 4, 0},
        {"Q 12.5", &kQ, q, kNoFlag, HVariant(12500u), "12.5", 5, 0},
        {"Weight -100", &kWeight, weight, kNoFlag, HVariant(-10000), "-100.0", 7, 0},
        {"Weight -0.5", &kWeight, weight, kNoFlag, HVariant(-50), "-0.50", 6, 0},
        {"Weight 15", &kWeight, weight, kNoFlag, HVariant(1500), "15.00", 6, 0},
        {"Ratio 4", &kRatio480, ratio, kNoFlag, HVariant(400u), "4.00:1", 7, 0},
        {"Ratio 15", &kRatio480, ratio, kNoFlag, HVariant(1500u), "15.0:1", 7, 0},
        {"Ratio inf", &kRatio480, ratio, kNoFlag, HVariant(65535u), kInf + ":1", 6, 0},
        {"Ratio typed 4", &kRatio480, ratio, &Dyna480RatioExpression::inputFlg, HVariant(400u), "4.0:1", 6, 0},
        {"Ratio typed 4.25", &kRatio480, ratio, &Dyna480RatioExpression::inputFlg, HVariant(425u), "4.25:1", 7, 0},
        {"Ratio below min", &kRatio480, ratio, kNoFlag, HVariant(50u), "", 0, EXPR_E_ARG},
        {"Attack 10m", &kAttack, micro, kNoFlag, HVariant(10u), "10.00m", 7, 0},
        {"Attack 5m", &kAttack, micro, kNoFlag, HVariant(5u), "5.000m", 7, 0},
        {"Attack 80", &kAttack, micro, kNoFlag, HVariant(80000u), "80.00", 6, 0},
        {"Attack negative", &kAttack, attr(-100, 100000, 1), kNoFlag, HVariant(-10), "-10.00m", 8, 0},
        {"Attack 1u stays milli", &kAttack, attr(0u, 100000u, 1000), kNoFlag, HVariant(1u), "0.001m", 7, 0},
        {"Attack 0", &kAttack, micro, kNoFlag, HVariant(0u), "0.00", 5, 0},
        {"Release480 62m", &kRelease480, micro, kNoFlag, HVariant(62u), "62.0m", 6, 0},
        {"Release480 10", &kRelease480, micro, kNoFlag, HVariant(9990u), "10.0", 5, 0},
        {"Hold 0.02m", &kHold, hold, kNoFlag, HVariant(20u), "0.02m", 6, 0},
        {"Hold 1.96", &kHold, hold, kNoFlag, HVariant(1960000u), "1.96", 5, 0},
        {"Hold 1u stays milli", &kHold, hold, kNoFlag, HVariant(1u), "0.00m", 6, 0},
        {"Hold 45m", &kHold, hold, kNoFlag, HVariant(45000u), "45.0m", 6, 0},
        {"Hold 450m", &kHold, hold, kNoFlag, HVariant(450000u), "450m", 5, 0},
        {"Hold typed", &kHold, hold, &DynHoldExpression::inputFlg, HVariant(205089u), "205.089m", 9, 0},
        {"Hold typed s", &kHold, hold, &DynHoldExpression::inputFlg, HVariant(1234567u), "1.234567", 9, 0},
        {"Hold above max", &kHold, hold, kNoFlag, HVariant(50000001u), "", 0, EXPR_E_ARG},
        {"Release 42.7", &kRelease, hold, kNoFlag, HVariant(42700000u), "42.7", 5, 0},
        {"Release 1u", &kRelease, hold, kNoFlag, HVariant(1u), "1.00u", 6, 0},
        {"Release 3.34m", &kRelease, hold, kNoFlag, HVariant(3340u), "3.34m", 6, 0},
        {"Release typed 500m", &kRelease, hold, &DynReleaseExpression::inputFlg, HVariant(500000u), "500.0m", 7, 0},
        {"Release typed s", &kRelease, hold, &DynReleaseExpression::inputFlg, HVariant(42123456u), "42.123456", 10, 0},
        {"AGC 100m", &kAgc, steps, kNoFlag, HVariant(0), "100m", 5, 0},
        {"AGC 1.0", &kAgc, steps, kNoFlag, HVariant(18), "1.0", 4, 0},
        {"AGC 5.0", &kAgc, steps, kNoFlag, HVariant(58), "5.0", 4, 0},
        {"AGC past", &kAgc, steps, kNoFlag, HVariant(59), "", 0, EXPR_E_UNSUPPORTED},
        {"RevTime first", &kRevTime, steps, kNoFlag, HVariant(0), "0.279", 6, 0},
        {"RevTime 2.05", &kRevTime, steps, kNoFlag, HVariant(19), "2.05", 5, 0},
        {"RevTime last", &kRevTime, steps, kNoFlag, HVariant(69), "27.9", 5, 0},
        {"RevTime past", &kRevTime, steps, kNoFlag, HVariant(70), "", 0, EXPR_E_UNSUPPORTED},
        {"HPF 20", &kHpf, steps, kNoFlag, HVariant(0), " 20", 4, 0},
        {"HPF 1k", &kHpf, steps, kNoFlag, HVariant(34), "1.00k", 6, 0},
        {"HPF 8k", &kHpf, steps, kNoFlag, HVariant(52), "8.00k", 6, 0},
        {"HPF past", &kHpf, steps, kNoFlag, HVariant(53), "", 0, EXPR_E_UNSUPPORTED},
        {"LPF below", &kLpf, steps, kNoFlag, HVariant(33), "", 0, EXPR_E_UNSUPPORTED},
        {"LPF past", &kLpf, steps, kNoFlag, HVariant(61), "", 0, EXPR_E_UNSUPPORTED},
        {"LPF 1k", &kLpf, steps, kNoFlag, HVariant(34), "1.00k", 6, 0},
        {"LPF 20k", &kLpf, steps, kNoFlag, HVariant(60), "20.0k", 6, 0},
        {"LowFreq below", &kLowFreq, steps, kNoFlag, HVariant(0), "", 0, EXPR_E_UNSUPPORTED},
        {"LowFreq 22", &kLowFreq, steps, kNoFlag, HVariant(1), " 22", 4, 0},
        {"LowFreq 125", &kLowFreq, steps, kNoFlag, HVariant(16), "125", 4, 0},
        {"InitDelay 12.5", &kInitDelay, attr(0, 2000, 10), kNoFlag, HVariant(125), "12.5", 4, 0},
        {"InitDelay remainder", &kInitDelay, attr(0, 20000, 100), kNoFlag, HVariant(1205), "12.5", 4, 0},
        {"InitDelay 0", &kInitDelay, attr(0, 2000, 10), kNoFlag, HVariant(0), "0.0", 3, 0},
        {"InitDelay scaling 0", &kInitDelay, attr(0, 2000, 0), kNoFlag, HVariant(125), "125.0", 5, 0},
        {"InitDelay text", &kInitDelay, attr(0, 2000, 10), kNoFlag, HVariant("12", 2), "", 0, EXPR_E_RANGE},
        {"ProcDelay 1.5", &kProcDelay, delay, kNoFlag, HVariant(150), " 1.5", 5, 0},
        {"ProcDelay 302.5", &kProcDelay, delay, kNoFlag, HVariant(30250), "302.5", 6, 0},
        {"ProcDelay -1.5", &kProcDelay, delay, kNoFlag, HVariant(-150), "- 1.5", 6, 0},
        {"ProcDelay typed 1.25", &kProcDelay, delay, &ProcDelayTimeExpression::inputFlg, HVariant(125), "1.25", 5, 0},
        {"ProcDelay typed 2", &kProcDelay, delay, &ProcDelayTimeExpression::inputFlg, HVariant(200), " 2.0", 5, 0},
        {"ProcDelay outside", &kProcDelay, delay, kNoFlag, HVariant(100001), "", 0, EXPR_E_ARG},
        {"CtrlDelay 250m", &kCtrlDelay, ms, kNoFlag, HVariant(250), "250m", 5, 0},
        {"CtrlDelay 999m", &kCtrlDelay, ms, kNoFlag, HVariant(999), "999m", 5, 0},
        {"CtrlDelay 1.00", &kCtrlDelay, ms, kNoFlag, HVariant(1000), "1.00", 5, 0},
        {"CtrlDelay 1.51", &kCtrlDelay, ms, kNoFlag, HVariant(1505), "1.51", 5, 0},
        {"CtrlDelay -inf", &kCtrlDelay, ms, kNoFlag, HVariant(INT32_MIN), "-" + kInf, 5, 0},
        {"CtrlDelay outside", &kCtrlDelay, attr(0, 100), kNoFlag, HVariant(101), "", 0, EXPR_E_ARG},
        {"ExtEvent 2.5s", &kExtEvent, ms, kNoFlag, HVariant(2500), "2.5s", 5, 0},
        {"ExtEvent 49", &kExtEvent, ms, kNoFlag, HVariant(49), "0.0s", 5, 0},
        {"ExtEvent 50", &kExtEvent, ms, kNoFlag, HVariant(50), "0.1s", 5, 0},
        {"Limiter ms", &kLimiter, attr(0, 100000, 1000, 1, "ms"), kNoFlag, HVariant(500), "0.5m", 5, 0},
        {"Limiter s", &kLimiter, attr(0, 100000, 1000, 1, "s"), kNoFlag, HVariant(500), "500.0m", 7, 0},
        {"Limiter 0", &kLimiter, attr(0, 100000, 1000, 1, "ms"), kNoFlag, HVariant(0), "0.0", 4, 0},
        {"Limiter negative", &kLimiter, attr(-1000, 100000, 1000, 1, "s"), kNoFlag, HVariant(-500), "-500.0m", 8, 0},
        {"Range -inf", &kDynRange, attr(-7210, 0, 100), kNoFlag, HVariant(-7210), "-" + kInf, 5, 0},
        {"Range -72", &kDynRange, attr(-7210, 0, 100), kNoFlag, HVariant(-7200), "-72.00", 7, 0},
        {"Range 0", &kDynRange, attr(-7210, 0, 100), kNoFlag, HVariant(0), "0.00", 5, 0},
        {"Ducker -inf", &kDucker, attr(-6010, 0, 100), kNoFlag, HVariant(-6010), "-" + kInf, 5, 0},
        {"Ducker -12.5", &kDucker, attr(-6010, 0, 100), kNoFlag, HVariant(-1250), "-12.5", 6, 0},
        {"Ducker -12.55", &kDucker, attr(-6010, 0, 100), kNoFlag, HVariant(-1255), "-12.55", 7, 0},
        {"DynRatio 1", &kDynRatio, attr(10u, 201u, 10), kNoFlag, HVariant(10u), "1.0:1", 6, 0},
        {"DynRatio 20", &kDynRatio, attr(10u, 201u, 10), kNoFlag, HVariant(200u), "20.0:1", 7, 0},
        {"DynRatio inf", &kDynRatio, attr(10u, 201u, 10), kNoFlag, HVariant(201u), kInf + ":1", 6, 0},
        {"OnOff on", &kOnOff, attr(0, 1), kNoFlag, HVariant(1), "ON", 3, 0},
        {"OnOff off", &kOnOff, attr(0, 1), kNoFlag, HVariant(0), "OFF", 4, 0},
        {"OnOff other", &kOnOff, attr(0, 1), kNoFlag, HVariant(2), "", 0, EXPR_E_RANGE},
        {"Norm half", &kNorm, attr(0, 1000000, 1000000), kNoFlag, HVariant(500000), "0.50", 5, 0},
        {"Norm full", &kNorm, attr(0, 1000000, 1000000), kNoFlag, HVariant(1000000), "1.00", 5, 0},
        {"Norm 4999", &kNorm, attr(0, 1000000, 1000000), kNoFlag, HVariant(4999), "0.00", 5, 0},
        {"Norm 5000", &kNorm, attr(0, 1000000, 1000000), kNoFlag, HVariant(5000), "0.01", 5, 0},
        {"Norm outside", &kNorm, attr(0, 1000000, 1000000), kNoFlag, HVariant(-1), "", 0, EXPR_E_RANGE},
    };
    for (TextCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are static and outlive a row. Without this, the row "Q 12.5" would run with
        // the flag left on by "Q typed 2.5" just before it.
        clearTypedEntryFlags();
        // The flag is set directly instead of through fromText, so a row tests the formatting
        // alone. It is still set for the getLength call below, which must count the typed form.
        if (c.flag != nullptr) *c.flag = true;
        const Text t = textOf(*c.rule, c.value, c.a);
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.length, c.length);
        if (c.code == 0) {
            EXPECT_EQ(t.text, c.text);
        }
        // getLength formats into its own 255 bytes and never cuts.
        uint32 length = 99;
        EXPECT_EQ(c.rule->getLength(length, c.value, c.a, FORMAT_LONG), c.code);
        // The 99 put in beforehand would remain if getLength did not write, so the failing rows
        // also show that it stores 0.
        EXPECT_EQ(length, c.length);
    }
}

// Covers three kinds of call: no buffer, a capacity of 0, and a capacity that is above 0 but below
// the rule's minimum. The first two are errors; the third succeeds with an empty text.
TEST_F(RuleTexts, NullBuffersAndSmallCapacities) {
    struct Case {
        IExpression const* rule;
        uint32 nullCode;  // null buffer or capacity 0
        uint32 smallest;  // below this capacity the rule writes only an empty text
    };
    // The minimum belongs to the rule and not to the text at hand. Level shows 0 as "0.00", which
    // needs 5 bytes, yet capacities 5 and 6 still give an empty text. The normalised value differs
    // from the others in its error code.
    const Case cases[] = {
        {&kLevel, EXPR_E_UNSUPPORTED, 7},  {&kFreq, EXPR_E_UNSUPPORTED, 7},   {&kQ, EXPR_E_UNSUPPORTED, 7},
        {&kAttack, EXPR_E_UNSUPPORTED, 7}, {&kHold, EXPR_E_UNSUPPORTED, 7},   {&kAgc, EXPR_E_UNSUPPORTED, 7},
        {&kCtrlDelay, EXPR_E_UNSUPPORTED, 13}, {&kExtEvent, EXPR_E_UNSUPPORTED, 13},
        {&kDynRange, EXPR_E_UNSUPPORTED, 7},   {&kNorm, EXPR_E_BUFFER, 13},
    };
    // The value 0 lies inside these limits and is also a valid first position for AGC, so a
    // failure here can only come from the buffer.
    const PrmAttribute a = attr(0, 10, 100);
    for (Case const& c : cases) {
        uint32 length = 5;
        EXPECT_EQ(c.rule->toText(nullptr, length, 64, HVariant(0), a, 0), c.nullCode);
        // The length was 5 before the call, so 0 shows that a refused call resets it.
        EXPECT_EQ(length, 0u);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.rule->toText(buffer, length, 0, HVariant(0), a, 0), c.nullCode);
        // With a capacity of 0 not even the terminating zero may be written, so the fill byte has
        // to survive.
        EXPECT_EQ(buffer[0], 'x');
        for (uint32 capacity = 1; capacity < c.smallest; ++capacity) {
            std::memset(buffer, 'x', sizeof buffer);
            length = 5;
            // The return code is 0 even though nothing was shown. A caller has to look at the
            // length to notice that the buffer was too small.
            EXPECT_EQ(c.rule->toText(buffer, length, capacity, HVariant(0), a, 0), 0u) << capacity;
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(buffer[0], '\0');
        }
    }
    uint32 length = 0;
    char buffer[4];
    // "OFF" needs 4 bytes with its terminating zero. With 3 this rule reports an error, where the
    // rules above give an empty text.
    EXPECT_EQ(kOnOff.toText(buffer, length, 3, HVariant(0), attr(0, 1), 0), EXPR_E_UNSUPPORTED);
}

// One text handed to fromText. In rows that expect an error, value and type are placeholders and
// are not compared.
struct ParseCase {
    char const* name;
    IExpression const* rule;
    PrmAttribute a;
    char const* text;
    uint32 code;
    long long value;  // the stored value's reading in its own type
    int type;
};

TEST_F(RuleTexts, ParseTable) {
    // The stored type follows the rule and not the type of the limits: Freq12F24 has unsigned
    // limits here and still stores a signed value, while the attack rule stores an unsigned one.
    const int S = HVariant::SINT;
    const int U = HVariant::UINT;
    // Text outside the limits is pulled in rather than refused: -200 would be -20000 and becomes
    // -13801, or -9000 under the narrower limits of a later row.
    const PrmAttribute level = attr(-13801, 1000, 100);
    // Several rows fix how a rule treats odd text. Leading blanks are accepted before a ratio, but
    // a blank before the colon is not. Index rules store a position: AGC 1.05 gives 18, the entry
    // shown as 1.0. Level refuses "loud", while CtrlDelay takes "abc" as 0 and then raises it to a
    // min of 100. Some bounds belong to the rule itself: Dyn:Range stops at -7210 although min is
    // -8000, and DynRatio turns 50 into 201 although max is 300. OnOff ignores its limits
    // altogether.
    const ParseCase cases[] = {
        {"Level -INF", &kLevel, level, "-INF", 0, -13801, S},
        {"Level inf", &kLevel, level, "inf", EXPR_E_ARG, 0, 0},
        {"Level -200", &kLevel, level, "-200", 0, -13801, S},
        {"Level -200 narrow", &kLevel, attr(-9000, 1000, 100), "-200", 0, -9000, S},
        {"Level 3.456", &kLevel, level, "3.456", 0, 346, S},
        {"Level junk", &kLevel, level, "loud", EXPR_E_ARG, 0, 0},
        {"Freq 1k", &kFreq, attr(200u, 200000u, 10), "1k", 0, 10000, S},
        {"Freq below", &kFreq, attr(200u, 200000u, 10), "5", 0, 200, S},
        {"Freq kHz", &kFreq, attr(200u, 200000u, 10), "1kHz", EXPR_E_ARG, 0, 0},
        {"Q 2.5", &kQ, attr(100u, 63000u, 1000), "2.5", 0, 2500, S},
        {"PingPong Thru", &kPingPong, attr(200u, 160010u, 10), "Thru", EXPR_E_ARG, 0, 0},
        {"PingPong 1k", &kPingPong, attr(200u, 160010u, 10), "1k", 0, 10000, S},
        {"Weight -0.5", &kWeight, attr(-10000, 1500, 100), "-0.5", 0, -50, S},
        {"Attack 10m", &kAttack, attr(10u, 80000u, 1), "10m", 0, 10, U},
        {"Attack -5m", &kAttack, attr(10u, 80000u, 1), "-5m", 0, 10, U},
        {"Release480 1", &kRelease480, attr(62u, 9990u, 1), "1", 0, 1000, S},
        {"Ratio 4:1", &kRatio480, attr(100u, 65535u, 100), "4:1", 0, 400, U},
        {"Ratio 4", &kRatio480, attr(100u, 65535u, 100), "4", 0, 400, U},
        {"Ratio 4.0:1", &kRatio480, attr(100u, 65535u, 100), "  4.0:1", 0, 400, U},
        {"Ratio blank before colon", &kRatio480, attr(100u, 65535u, 100), "4 :1", EXPR_E_ARG, 0, 0},
        {"Ratio blank", &kRatio480, attr(100u, 65535u, 100), "   ", EXPR_E_ARG, 0, 0},
        {"Hold", &kHold, attr(0u, 2000000u, 1000000), "0.205089", 0, 205089, U},
        {"Release", &kRelease, attr(0u, 50000000u, 1000000), "0.5", 0, 500000, U},
        {"AGC 0.33", &kAgc, attr(0, 58), "0.33", 0, 5, S},
        {"AGC 1.05", &kAgc, attr(0, 58), "1.05", 0, 18, S},
        {"AGC clamped", &kAgc, attr(0, 10), "5", 0, 10, S},
        {"AGC negative", &kAgc, attr(0, 58), "-1", 0, 0, S},
        {"RevTime 2", &kRevTime, attr(0, 69), "2", 0, 18, S},
        {"HPF 1k", &kHpf, attr(0, 52), "1k", 0, 34, S},
        {"LPF 20000", &kLpf, attr(34, 60), "20000", 0, 60, S},
        {"LPF 22", &kLpf, attr(34, 60), "22", 0, 34, S},
        {"LowFreq 22", &kLowFreq, attr(1, 59), "22", 0, 1, S},
        {"InitDelay 12.5", &kInitDelay, attr(0, 2000, 10), "12.5", 0, 125, S},
        {"InitDelay blanks", &kInitDelay, attr(0, 2000, 10), "   ", EXPR_E_ARG, 0, 0},
        {"ProcDelay 1.25", &kProcDelay, attr(0, 100000, 100), "1.25", 0, 125, S},
        {"CtrlDelay 1.5", &kCtrlDelay, attr(0, 100000), "1.5", 0, 1500, S},
        {"CtrlDelay 250", &kCtrlDelay, attr(0, 100000), "250", 0, 250, S},
        {"CtrlDelay 250m", &kCtrlDelay, attr(0, 100000), "250m", 0, 250, S},
        {"CtrlDelay abc", &kCtrlDelay, attr(0, 100000), "abc", 0, 0, S},
        {"CtrlDelay abc min", &kCtrlDelay, attr(100, 100000), "abc", 0, 100, S},
        {"CtrlDelay 2s", &kCtrlDelay, attr(0, 100000), "2s", 0, 0, S},
        {"CtrlDelay empty", &kCtrlDelay, attr(0, 100000), "", EXPR_E_ARG, 0, 0},
        {"ExtEvent 2.5", &kExtEvent, attr(0, 100000), "2.5", 0, 2500, S},
        {"ExtEvent 2.5s", &kExtEvent, attr(0, 100000), "2.5s", 0, 2500, S},
        {"ExtEvent 2.5m", &kExtEvent, attr(0, 100000), "2.5m", 0, 0, S},
        {"Limiter 0.5m", &kLimiter, attr(0, 100000, 1000, 1, "ms"), "0.5m", 0, 500, S},
        {"Range -100", &kDynRange, attr(-8000, 0, 100), "-100", 0, -7210, S},
        {"Range blank", &kDynRange, attr(-8000, 0, 100), " ", EXPR_E_ARG, 0, 0},
        {"Ducker -100", &kDucker, attr(-8000, 0, 100), "-100", 0, -6010, S},
        {"DynRatio 4:1", &kDynRatio, attr(10u, 201u, 10), "4:1", 0, 40, U},
        {"DynRatio blank before colon", &kDynRatio, attr(10u, 201u, 10), "4 :1", EXPR_E_ARG, 0, 0},
        {"DynRatio 50", &kDynRatio, attr(10u, 300u, 10), "50", 0, 201, U},
        {"OnOff on", &kOnOff, attr(0, 1), "on", 0, 1, S},
        {"OnOff OFF", &kOnOff, attr(5, 9), "OFF", 0, 0, S},
        {"OnOff 1", &kOnOff, attr(5, 9), "1", 0, 1, S},
        {"OnOff yes", &kOnOff, attr(0, 1), "yes", EXPR_E_ARG, 0, 0},
        {"Norm 0.5", &kNorm, attr(0, 1000000, 1000000), "0.5", 0, 500000, S},
        {"Norm abc", &kNorm, attr(0, 1000000, 1000000), "abc", 0, 0, S},
    };
    for (ParseCase const& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(*c.rule, c.text, c.a);
        EXPECT_EQ(p.code, c.code);
        // After an error there is no stored value to check.
        if (c.code != 0) continue;
        EXPECT_EQ(p.value.getType(), c.type);
        // Unsigned results go through toUInt32 and are widened before the comparison, so a value
        // above INT32_MAX would not turn negative.
        EXPECT_EQ(c.type == HVariant::UINT ? static_cast<long long>(p.value.toUInt32()) : p.value.toInt32(), c.value);
    }
}

// Checks rounding, clicks and the ratio scale for rules whose own bounds can be tighter than the
// attribute's. In those cases the rule's bound has to win.
TEST_F(RuleTexts, RangeRules) {
    HVariant out;
    EXPECT_EQ(kLevel.rounding(out, HVariant(-13805), attr(-13801, 1000, 100), 0), 0u);
    EXPECT_EQ(out.toInt32(), -13801);
    EXPECT_EQ(kLevel.rounding(out, HVariant(1500), attr(-13801, 1000, 100), 0), 0u);
    EXPECT_EQ(out.toInt32(), 1000);
    EXPECT_EQ(kDynRange.rounding(out, HVariant(-8000), attr(-7210, 0, 100), 0), 0u);
    EXPECT_EQ(out.toInt32(), -7210);
    EXPECT_EQ(kDynRange.rounding(out, HVariant(-8000), attr(-9000, 0, 100), 0), 0u);
    EXPECT_EQ(out.toInt32(), -7210);  // the floor holds below a lower min
    // The rule's own top of 201 holds although max is 300, so 250 comes back as 201.
    EXPECT_EQ(kDynRatio.rounding(out, HVariant(250u), attr(10u, 300u, 10), 0), 0u);
    EXPECT_EQ(out.toUInt32(), 201u);

    // Dyn:Range counts its grid from the floor; the ducker from min.
    const PrmAttribute range = attr(-9000, 0, 100, 100);
    // The floor -7210 is itself a grid point, so one click of 100 gives -7110, which is no
    // multiple of 100.
    EXPECT_EQ(kDynRange.incDec(out, HVariant(-7210), range, 1, 1, 0), 0u);
    EXPECT_EQ(out.toInt32(), -7110);
    // A huge delta at speed 10 must end at max 0 and, downwards, at the floor -7210 rather than at
    // min -9000. The product of the two does not fit in 32 bits.
    EXPECT_EQ(kDynRange.incDec(out, HVariant(-5000), range, INT32_MAX, 10, 0), 0u);
    EXPECT_EQ(out.toInt32(), 0);
    EXPECT_EQ(kDynRange.incDec(out, HVariant(-5000), range, INT32_MIN, 10, 0), 0u);
    EXPECT_EQ(out.toInt32(), -7210);
    // The start -6010 lies between the grid points -6100 and -6000, so this click moves by 10
    // only, where the one from the floor above moved by a full 100.
    EXPECT_EQ(kDucker.incDec(out, HVariant(-6010), range, 1, 1, 0), 0u);
    EXPECT_EQ(out.toInt32(), -6000);  // counted from min -9000 in steps of 100

    uint32 ratio = 0;
    // The scale starts at the floor and not at min: -7210 is at 0 although min is -9000.
    EXPECT_EQ(kDynRange.toRatio(ratio, 128, HVariant(-7210), range), 0u);
    EXPECT_EQ(ratio, 0u);
    EXPECT_EQ(kDynRange.toRatio(ratio, 128, HVariant(0), range), 0u);
    EXPECT_EQ(ratio, 127u);
    EXPECT_EQ(kDynRange.toRatio(ratio, 0, HVariant(0), range), EXPR_E_ARG);
    // With min equal to max there is no span to place a value on, so the call is refused, just as
    // a scale without steps is.
    EXPECT_EQ(kDynRange.toRatio(ratio, 128, HVariant(0), attr(-7210, -7210)), EXPR_E_ARG);
    EXPECT_EQ(kDynRange.fromRatio(out, 0, 128, range), 0u);
    EXPECT_EQ(out.toInt32(), -7210);
    EXPECT_EQ(kDynRange.fromRatio(out, 127, 128, range), 0u);
    EXPECT_EQ(out.toInt32(), 0);
    EXPECT_EQ(kDynRange.fromRatio(out, 1, 1, range), EXPR_E_ARG);
    // The value is still the 0 from the call before, so a refused fromRatio leaves its result
    // alone.
    EXPECT_EQ(out.toInt32(), 0);

    const PrmAttribute dyn = attr(10u, 400u, 10);
    // The top of the scale is the rule's 201 and not max 400, so 201 is at 127 and 127 reads back
    // as 201.
    EXPECT_EQ(kDynRatio.toRatio(ratio, 128, HVariant(201u), dyn), 0u);
    EXPECT_EQ(ratio, 127u);
    EXPECT_EQ(kDynRatio.toRatio(ratio, 128, HVariant(10u), dyn), 0u);
    EXPECT_EQ(ratio, 0u);
    EXPECT_EQ(kDynRatio.fromRatio(out, 127, 128, dyn), 0u);
    EXPECT_EQ(out.toUInt32(), 201u);
    EXPECT_EQ(kDynRatio.toRatio(ratio, 128, HVariant(10u), attr(10u, 10u)), EXPR_E_ARG);

    // Ten grid steps per click, however large the delta.
    const PrmAttribute ms = attr(0, 100000, 0, 1);
    // The grid step is 1, so one click goes from 100 to 110, and down to 90 in the next call.
    EXPECT_EQ(kCtrlDelay.incDec(out, HVariant(100), ms, 1, 1, 0), 0u);
    EXPECT_EQ(out.toInt32(), 110);
    EXPECT_EQ(kProcDelay.incDec(out, HVariant(100), ms, -1, 1, 0), 0u);
    EXPECT_EQ(out.toInt32(), 90);
    (void)kCtrlDelay.incDec(out, HVariant(100), ms, INT32_MAX, 1, 0);
    // Ten times INT32_MAX does not fit in 32 bits, so the count must be limited before it is
    // applied. Only the value is checked here, not the return code.
    EXPECT_EQ(out.toInt32(), 100000);
    (void)kProcDelay.incDec(out, HVariant(100), ms, INT32_MIN, 1, 0);
    EXPECT_EQ(out.toInt32(), 0);
}

// A scaling of 10 still gives a text but also records one debug break. The expected 0.01 comes
// from 50 / 100 = 0.5 hundredths, rounded up.
TEST_F(RuleTexts, NormalisedValueWithASmallScalingReportsAndDividesByAHundred) {
    // Breaks recorded by earlier tests would spoil the count below, so the record is emptied
    // first, and again before the second call.
    hlib_test::resetHooks();
    const Text t = textOf(kNorm, HVariant(50), attr(0, 1000, 10));
    EXPECT_EQ(t.code, 0u);
    EXPECT_EQ(t.text, "0.01");
    const auto breaks = hlib_test::debugBreaks();
    // This has to be an ASSERT, because the next line reads the first element.
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].file, "lib/Expression/expression_LogicNormValueExpression");
    hlib_test::resetHooks();
    (void)textOf(kNorm, HVariant(50), attr(0, 1000, 100));
    // A scaling of 100 is already large enough to pass without a report.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

// The indicator shows an attack time as one lit lamp out of eight. The shortest time lights the
// first lamp and the longest the last.
TEST_F(RuleTexts, AttackIndicator) {
    const PrmAttribute a = attr(10u, 80000u, 1);
    ColorFormat colours[8];
    // A missing buffer and a capacity of 0 both return 3, where a usable buffer returns 0.
    EXPECT_EQ(kAttack.toIndicator(nullptr, 8, HVariant(10u), a), 3u);
    EXPECT_EQ(kAttack.toIndicator(colours, 0, HVariant(10u), a), 3u);
    // Returns the position of the single lit lamp, or -1 when all are dark, and fails the test if
    // a second one is lit. The array is not cleared beforehand, so the rule must write all eight
    // entries itself. EXPECT is used because ASSERT cannot be placed in a function that returns a
    // value.
    auto lit = [&](HVariant v) {
        EXPECT_EQ(kAttack.toIndicator(colours, 8, v, a), 0u);
        int which = -1;
        for (int i = 0; i < 8; ++i) {
            if (colours[i] == 0) continue;
            EXPECT_EQ(colours[i], 0x73B200u);
            EXPECT_EQ(which, -1);
            which = i;
        }
        return which;
    };
    EXPECT_EQ(lit(HVariant(10u)), 0);
    EXPECT_EQ(lit(HVariant(5u)), 0);  // clamped to min
    EXPECT_EQ(lit(HVariant(80000u)), 7);
    // An entry from inside the table lights a lamp between the two ends, which the limit checks
    // above would not show.
    EXPECT_EQ(lit(HVariant(Dyna480AttackExpression::NormalTable[142])), 3);
    // The interface's indicator writes zeros only.
    colours[0] = 5;
    // Going through the interface picks the overload without an attribute. The 5 stored beforehand
    // shows that the zero is really written.
    EXPECT_EQ(static_cast<IExpression const&>(kAttack).toIndicator(colours, 8, HVariant(10u)), 0u);
    EXPECT_EQ(colours[0], 0u);
}

// A rule with a typed-entry flag, limits for it, and a text it accepts.
struct FlagRule {
    char const* name;
    IExpression const* rule;
    std::atomic<bool>* flag;
    PrmAttribute a;
    char const* good;
    bool setOnBadText;  // set before any check, or only once the text parsed
};

// Follows the flag through its whole life: text input sets it, incDec and fromRatio clear it, and
// the calls that only read a value leave it as it is.
TEST_F(RuleTexts, TypedEntryFlagsSetByTextClearedByIncrementAndRatio) {
    // Three of the rules set the flag even when the text is then refused. The two marked false set
    // it only for text they accept, so "bad" leaves their flag clear.
    const FlagRule rules[] = {
        {"Q6F12", &kQ, &Q6F12Expression::inputFlg, attr(100u, 63000u, 1000), "2.5", true},
        {"Dyna480:Ratio", &kRatio480, &Dyna480RatioExpression::inputFlg, attr(100u, 65535u, 100), "4", false},
        {"Dyn:Hold", &kHold, &DynHoldExpression::inputFlg, attr(20u, 1960000u, 1000000), "0.5", true},
        {"Dyn:Release", &kRelease, &DynReleaseExpression::inputFlg, attr(3340u, 42700000u, 1000000), "0.5", true},
        {"Proc:Delay:Time", &kProcDelay, &ProcDelayTimeExpression::inputFlg, attr(0, 100000, 100), "2", false},
    };
    for (FlagRule const& r : rules) {
        SCOPED_TRACE(r.name);
        clearTypedEntryFlags();
        EXPECT_EQ(parse(*r.rule, "bad", r.a).code, EXPR_E_ARG);
        EXPECT_EQ(r.flag->load(), r.setOnBadText);
        // Some rules have set the flag on the bad text, so it is cleared again; otherwise the
        // check after the good text would prove nothing.
        clearTypedEntryFlags();
        const Parsed p = parse(*r.rule, r.good, r.a);
        ASSERT_EQ(p.code, 0u);
        EXPECT_TRUE(r.flag->load());
        HVariant out;
        (void)r.rule->incDec(out, p.value, r.a, 1, 1, FINENESS_NORMAL);
        EXPECT_FALSE(r.flag->load());
        (void)r.rule->fromText(out, r.good, static_cast<uint32>(std::strlen(r.good)), r.a);
        // The flag has to be on again before fromRatio is called, or the next check would pass
        // merely because incDec had already cleared it.
        EXPECT_TRUE(r.flag->load());
        (void)r.rule->fromRatio(out, 3, 128, r.a);
        EXPECT_FALSE(r.flag->load());
        (void)r.rule->fromText(out, r.good, static_cast<uint32>(std::strlen(r.good)), r.a);
        // Other operations leave it alone.
        uint32 ratio = 0, degree = 0;
        (void)r.rule->toRatio(ratio, 128, p.value, r.a);
        (void)r.rule->toDegree(degree, p.value, r.a);
        (void)textOf(*r.rule, p.value, r.a);
        // The flag was last set by fromText, and toRatio, toDegree and toText have run since. If
        // showing a value cleared it, a typed value would change its look on the next redraw.
        EXPECT_TRUE(r.flag->load());
    }
}

// A rule with the values that have to survive being shown and parsed again.
struct RoundTrip {
    char const* name;
    IExpression const* rule;
    PrmAttribute a;
    std::vector<long long> values;
    bool isSigned;
    // Given when the typed form must not be used. Parsing an entry sets the flag, so it has to be
    // cleared before each text. Only Q6F12 passes one; Dyna480:Ratio does not, so from its second
    // entry on it is shown in typed form.
    std::atomic<bool>* clearBeforeText;
};

// Copies a table without its first "from" and last "dropLast" entries, which together must not
// exceed N. This leaves out ends that are shown as a symbol and not as a number.
template <typename T, size_t N>
std::vector<long long> of(T const (&table)[N], size_t from = 0, size_t dropLast = 0) {
    return std::vector<long long>(table + from, table + N - dropLast);
}

// Both ends are included: 34 to 60 gives 27 positions. If from is above to, the result is empty.
std::vector<long long> stepsUpTo(long long from, long long to) {
    std::vector<long long> v;
    for (long long i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// A text shown to the user must lead back to the same stored value when it is typed in again, or
// confirming an unchanged field would alter the setting.
TEST_F(RuleTexts, EveryLadderEntryReadsBackFromItsText) {
    // Level leaves out its first entry and Dyna480:Ratio its last, the ones that stand for
    // infinity. The ping-pong rule leaves out both ends, since they show as Thru, which its parser
    // refuses. For the index rules the limits match the range of positions, as a position outside
    // the table has no text.
    const RoundTrip trips[] = {
        {"Level", &kLevel, attr(-13801, 1000, 100), of(LevelExpression::FineTable, 1), true, nullptr},
        {"Freq12F24", &kFreq, attr(200u, 200000u, 10), of(Freq12F24Expression::FineTable), false, nullptr},
        {"DeEsser:Freq", &kDeEsser, attr(200u, 400000u, 10), of(DeEsserFrequencyExpression::NormalTable), false,
         nullptr},
        {"PngPngDly:Freq", &kPingPong, attr(200u, 160010u, 10), of(PingPongDelayFrequencyExpression::NormalTable, 1, 1),
         false, nullptr},
        {"Q6F12", &kQ, attr(100u, 63000u, 1000), of(Q6F12Expression::FineTable), false, &Q6F12Expression::inputFlg},
        {"AutoMix:Weight", &kWeight, attr(-10000, 1500, 100), of(AutoMixWeightExpression::NormalTable), true, nullptr},
        {"Dyna480:Ratio", &kRatio480, attr(100u, 65535u, 100), of(Dyna480RatioExpression::FineTable, 0, 1), false,
         nullptr},
        {"Dyna480:Attack", &kAttack, attr(10u, 80000u, 1), of(Dyna480AttackExpression::NormalTable), false, nullptr},
        {"AGC:ResponseTime", &kAgc, attr(0, 58), stepsUpTo(0, 58), true, nullptr},
        {"Nimb:RevTime", &kRevTime, attr(0, 69), stepsUpTo(0, 69), true, nullptr},
        {"Nimb:HPF", &kHpf, attr(0, 52), stepsUpTo(0, 52), true, nullptr},
        {"Nimb:LowFreq", &kLowFreq, attr(1, 59), stepsUpTo(1, 59), true, nullptr},
        {"Nimb:LPF", &kLpf, attr(34, 60), stepsUpTo(34, 60), true, nullptr},
    };
    for (RoundTrip const& r : trips) {
        SCOPED_TRACE(r.name);
        for (long long e : r.values) {
            // 9.99 kHz shows with the precision of 10.0k, which reads back as the next entry.
            if (r.rule == &kDeEsser && e == 99900) continue;
            if (r.clearBeforeText != nullptr) *r.clearBeforeText = false;
            const HVariant v = r.isSigned ? HVariant(static_cast<int>(e)) : HVariant(static_cast<unsigned>(e));
            const Text t = textOf(*r.rule, v, r.a);
            // ASSERT ends the whole test at the first entry that fails, so later rules are not
            // tried in that run.
            ASSERT_EQ(t.code, 0u) << e;
            const Parsed p = parse(*r.rule, t.text.c_str(), r.a);
            ASSERT_EQ(p.code, 0u) << t.text;
            const long long back = r.isSigned ? p.value.toInt32() : static_cast<long long>(p.value.toUInt32());
            ASSERT_EQ(back, e) << t.text;
        }
    }
}

// One thread keeps setting and clearing the Q flag while the other shows a value. The text may
// take either form depending on the moment, but it must be one of the two in full.
TEST_F(RuleTexts, QFlagUnderTwoThreads) {
    const PrmAttribute a = attr(100u, 63000u, 1000);
    // The parse sets the flag and the click clears it, so each round changes it twice.
    auto typing = [&] {
        for (int i = 0; i < 2000; ++i) {
            (void)parse(kQ, "2.5", a);
            HVariant out;
            (void)kQ.incDec(out, HVariant(2500u), a, 1, 1, FINENESS_NORMAL);
        }
    };
    // An ASSERT that fails here leaves only this lambda; the other thread and the joins below
    // still run to their end.
    auto showing = [&] {
        for (int i = 0; i < 2000; ++i) {
            const Text t = textOf(kQ, HVariant(2500u), a);
            ASSERT_EQ(t.code, 0u);
            ASSERT_TRUE(t.text == "2.5" || t.text == "2.50") << t.text;
        }
    };
    std::thread first(typing);
    std::thread second(showing);
    // Both threads use the attribute by reference, so they must finish before it goes out of
    // scope. Destroying a thread that has not been joined would also end the program.
    first.join();
    second.join();
}

}  // namespace
