// The ladder walk shared by the table rules: increments, knob, ratio scale and resolution.
#include "expr_TestSupport.h"

using namespace Expression;
using namespace exprtest;

namespace {

// Entries are widened to long long so that int tables and unsigned tables share one element type,
// and comparing or subtracting two entries cannot wrap.
typedef std::vector<long long> Ladder;

// The array is taken by reference so that its length is deduced. A table that grows or shrinks is
// picked up here without a separate count.
template <typename T, size_t N>
Ladder of(T const (&table)[N]) {
    return Ladder(table, table + N);
}

// One table rule together with what the tests expect of it. The rule pointer refers to one of the
// constants below and is not owned.
struct LadderRule {
    char const* name;
    IExpression const* rule;
    // A rule that has a single table gets it in both normal and fine, so the tests need no special
    // case for it.
    Ladder normal;
    Ladder fine;
    // Chooses int or unsigned both for the values handed to the rule and for reading its answers.
    bool isSigned;
    bool reversed;  // a positive click and a rising ratio move down the ladder
};

const LevelExpression kLevel;
const Freq12F24Expression kFreq;
const DeEsserFrequencyExpression kDeEsser;
const PingPongDelayFrequencyExpression kPingPong;
const Q6F12Expression kQ;
const AutoMixWeightExpression kWeight;
const Dyna480AttackExpression kAttack;
const Dyna480RatioExpression kRatio;
const Dyna480ReleaseExpression kRelease480;
const DynHoldExpression kHold;
const DynReleaseExpression kRelease;

std::vector<LadderRule> ladderRules() {
    // The vector is built anew on each call. A range-for over the call keeps the temporary alive
    // until its loop ends, so references to its elements hold for that long. Q6F12 is the one row
    // marked reversed.
    return {
        {"Level", &kLevel, of(LevelExpression::NormalTable), of(LevelExpression::FineTable), true, false},
        {"Freq12F24", &kFreq, of(Freq12F24Expression::NormalTable), of(Freq12F24Expression::FineTable), false, false},
        {"DeEsser:Freq", &kDeEsser, of(DeEsserFrequencyExpression::NormalTable),
         of(DeEsserFrequencyExpression::NormalTable), false, false},
        {"PngPngDly:Freq", &kPingPong, of(PingPongDelayFrequencyExpression::NormalTable),
         of(PingPongDelayFrequencyExpression::NormalTable), false, false},
        {"Q6F12", &kQ, of(Q6F12Expression::NormalTable), of(Q6F12Expression::FineTable), false, true},
        {"AutoMix:Weight", &kWeight, of(AutoMixWeightExpression::NormalTable), of(AutoMixWeightExpression::NormalTable),
         true, false},
        {"Dyna480:Attack", &kAttack, of(Dyna480AttackExpression::NormalTable),
         of(Dyna480AttackExpression::NormalTable), false, false},
        {"Dyna480:Ratio", &kRatio, of(Dyna480RatioExpression::NormalTable), of(Dyna480RatioExpression::FineTable),
         false, false},
        {"Dyna480:Release", &kRelease480, of(Dyna480ReleaseExpression::NormalTable),
         of(Dyna480ReleaseExpression::NormalTable), false, false},
        {"Dyn:Hold", &kHold, of(DynHoldExpression::NormalTable), of(DynHoldExpression::NormalTable), false, false},
        {"Dyn:Release", &kRelease, of(DynReleaseExpression::NormalTable), of(DynReleaseExpression::NormalTable), false,
         false},
    };
}

// The cast settles which type the variant stores, so the value must fit in 32 bits.
HVariant valueOf(LadderRule const& r, long long v) {
    return r.isSigned ? HVariant(static_cast<int>(v)) : HVariant(static_cast<unsigned>(v));
}

long long readingOf(LadderRule const& r, HVariant const& v) {
    return r.isSigned ? static_cast<long long>(v.toInt32()) : static_cast<long long>(v.toUInt32());
}

// The limits are the two ends of the fine ladder, so min and max cut off no entry; this relies on
// the table being sorted upwards. The scale can be 100 for every rule because the tests here never
// look at display text.
PrmAttribute wholeLadder(LadderRule const& r) {
    return attr(valueOf(r, r.fine.front()), valueOf(r, r.fine.back()), 100);
}

class NumericTableRules : public RuleTest {};

// Sends each fine entry to a position on the ratio scale and back, and expects the very same
// entry. The scale must have far more steps than the table has entries: with 128 steps, 1024 level
// entries would have to share positions and could not all return.
TEST_F(NumericTableRules, RatioRoundTripOverEveryEntryAtLogicResolution) {
    constexpr uint32 kSteps = 1000001;
    for (LadderRule const& r : ladderRules()) {
        SCOPED_TRACE(r.name);
        const PrmAttribute a = wholeLadder(r);
        for (long long e : r.fine) {
            uint32 ratio = 0;
            ASSERT_EQ(r.rule->toRatio(ratio, kSteps, valueOf(r, e), a), 0u);
            ASSERT_LT(ratio, kSteps);
            HVariant out;
            ASSERT_EQ(r.rule->fromRatio(out, ratio, kSteps, a), 0u);
            ASSERT_EQ(readingOf(r, out), e) << "ratio " << ratio;
        }
        uint32 first = 0, last = 0;
        ASSERT_EQ(r.rule->toRatio(first, 128, valueOf(r, r.fine.front()), a), 0u);
        ASSERT_EQ(r.rule->toRatio(last, 128, valueOf(r, r.fine.back()), a), 0u);
        // With 128 steps the ends are 0 and 127. A reversed rule swaps them, so its lowest entry
        // sits at 127.
        EXPECT_EQ(first, r.reversed ? 127u : 0u);
        EXPECT_EQ(last, r.reversed ? 0u : 127u);
    }
}

TEST_F(NumericTableRules, DegreesRiseWithTheLadderAndSpanTheKnob) {
    for (LadderRule const& r : ladderRules()) {
        SCOPED_TRACE(r.name);
        const PrmAttribute a = wholeLadder(r);
        uint32 previous = 0;
        for (long long e : r.fine) {
            uint32 degree = 0;
            ASSERT_EQ(r.rule->toDegree(degree, valueOf(r, e), a), 0u);
            // Equal degrees are allowed. The knob has 301 whole degrees from 30 to 330, while the
            // level ladder has 1024 fine entries, so some neighbours must share one.
            EXPECT_GE(degree, previous);
            previous = degree;
        }
        uint32 degree = 0;
        ASSERT_EQ(r.rule->toDegree(degree, valueOf(r, r.fine.front()), a), 0u);
        EXPECT_EQ(degree, 30u);
        ASSERT_EQ(r.rule->toDegree(degree, valueOf(r, r.fine.back()), a), 0u);
        EXPECT_EQ(degree, 330u);
        HVariant out;
        ASSERT_EQ(r.rule->fromDegree(out, 330, a), 0u);
        EXPECT_EQ(readingOf(r, out), r.fine.back());
        // Degree 0 lies before the knob's start at 30 and still reads as the first entry.
        ASSERT_EQ(r.rule->fromDegree(out, 0, a), 0u);
        EXPECT_EQ(readingOf(r, out), r.fine.front());
    }
}

TEST_F(NumericTableRules, ResolutionByFineness) {
    for (LadderRule const& r : ladderRules()) {
        SCOPED_TRACE(r.name);
        const PrmAttribute a = wholeLadder(r);
        EXPECT_EQ(r.rule->getResolution(a, FINENESS_FINE), r.fine.size());
        EXPECT_EQ(r.rule->getResolution(a, FINENESS_NORMAL), r.normal.size());
        // A fineness of 0 counts the normal table, the same as FINENESS_NORMAL.
        EXPECT_EQ(r.rule->getResolution(a, 0), r.normal.size());
    }
}

TEST_F(NumericTableRules, OneClickAtSpeedOneMovesOneEntryOnAndOffTheLadder) {
    for (LadderRule const& r : ladderRules()) {
        SCOPED_TRACE(r.name);
        const PrmAttribute a = wholeLadder(r);
        for (FinenessOption fineness : {FINENESS_NORMAL, FINENESS_FINE}) {
            Ladder const& l = fineness == FINENESS_FINE ? r.fine : r.normal;
            // Flipping the sign for a reversed rule makes up mean "towards the larger entry" for
            // all rules, so the expectations below need no second branch.
            const int up = r.reversed ? -1 : 1;
            for (size_t i = 0; i < l.size(); ++i) {
                // The index is held at the ends, so a click past the last or first entry is
                // expected to leave the value where it is.
                const long long next = l[std::min(i + 1, l.size() - 1)];
                const long long previous = l[i == 0 ? 0 : i - 1];
                HVariant out;
                ASSERT_EQ(r.rule->incDec(out, valueOf(r, l[i]), a, up, 1, fineness), 0u);
                ASSERT_EQ(readingOf(r, out), next) << "up from " << l[i];
                ASSERT_EQ(r.rule->incDec(out, valueOf(r, l[i]), a, -up, 1, fineness), 0u);
                ASSERT_EQ(readingOf(r, out), previous) << "down from " << l[i];
                // Entries that differ by 1 have no value between them and are skipped. For the
                // normal level entries 0 and 100 the probe is 1: up must give 100 and down must
                // give 0.
                if (i + 1 < l.size() && l[i + 1] - l[i] > 1) {
                    // Off the ladder a click first lands on the neighbour in its direction.
                    const long long between = l[i] + 1;
                    ASSERT_EQ(r.rule->incDec(out, valueOf(r, between), a, up, 1, fineness), 0u);
                    ASSERT_EQ(readingOf(r, out), l[i + 1]) << "up from " << between;
                    ASSERT_EQ(r.rule->incDec(out, valueOf(r, between), a, -up, 1, fineness), 0u);
                    ASSERT_EQ(readingOf(r, out), l[i]) << "down from " << between;
                }
            }
        }
    }
}

TEST_F(NumericTableRules, ExtremeDeltasStopAtTheEnds) {
    for (LadderRule const& r : ladderRules()) {
        SCOPED_TRACE(r.name);
        const PrmAttribute a = wholeLadder(r);
        const long long middle = r.normal[r.normal.size() / 2];
        // The result must be an end of the ladder at any of these speeds. INT32_MAX times 10 does
        // not fit in 32 bits and INT32_MIN has no positive counterpart, so a plain int product or
        // negation in a rule would overflow.
        for (uint32 speed : {1u, 10u, 0u, 99u}) {
            HVariant out;
            ASSERT_EQ(r.rule->incDec(out, valueOf(r, middle), a, INT32_MAX, speed, FINENESS_NORMAL), 0u);
            EXPECT_EQ(readingOf(r, out), r.reversed ? r.normal.front() : r.normal.back());
            ASSERT_EQ(r.rule->incDec(out, valueOf(r, middle), a, INT32_MIN, speed, FINENESS_FINE), 0u);
            EXPECT_EQ(readingOf(r, out), r.reversed ? r.fine.back() : r.fine.front());
        }
    }
}

TEST_F(NumericTableRules, LevelLadderWalk) {
    const PrmAttribute a = attr(-13801, 1000, 100);
    struct Case {
        int value, delta;
        FinenessOption fineness;
        int expected;
    };
    // A delta of 0 leaves the off-ladder value 50 alone instead of snapping it to an entry. From
    // 0, the same single click gives 100 on the normal table and 5 on the fine one.
    const Case cases[] = {
        {0, 1, 0, 100},   {0, 1, FINENESS_FINE, 5}, {50, 1, 0, 100}, {50, -1, 0, 0},
        {50, 0, 0, 50},   {0, 1000, 0, 1000},       {-13801, 1, 0, -13800},
    };
    for (Case const& c : cases) {
        HVariant out;
        ASSERT_EQ(kLevel.incDec(out, HVariant(c.value), a, c.delta, 1, c.fineness), 0u);
        EXPECT_EQ(out.toInt32(), c.expected) << c.value << " by " << c.delta;
    }
    HVariant out;
    ASSERT_EQ(kLevel.incDec(out, HVariant(0), attr(-13801, 600, 100), INT32_MAX, 5, 0), 0u);
    EXPECT_EQ(out.toInt32(), 600);  // max is lower than the last entry
    EXPECT_EQ(kLevel.getResolution(a, FINENESS_FINE), 1024u);
    EXPECT_EQ(kLevel.getResolution(a, 0), 43u);
    EXPECT_EQ(kLevel.getResolution(a, 2), 43u);
}

TEST_F(NumericTableRules, LevelKnobAndScaleWithinLimits) {
    const PrmAttribute narrow = attr(-3000, 600, 100);
    uint32 degree = 0;
    ASSERT_EQ(kLevel.toDegree(degree, HVariant(-3000), attr(-13801, 1000)), 0u);
    ASSERT_EQ(kLevel.toDegree(degree, HVariant(-13801), attr(-13801, 1000)), 0u);
    EXPECT_EQ(degree, 30u);
    // The limits here are wider than the ladder. A knob spread evenly over -20000 to 5000 would
    // put 1000 at 282 degrees; 330 shows that the ladder's own end decides.
    ASSERT_EQ(kLevel.toDegree(degree, HVariant(1000), attr(-20000, 5000)), 0u);
    EXPECT_EQ(degree, 330u);
    ASSERT_EQ(kLevel.toDegree(degree, HVariant(700), narrow), 0u);
    EXPECT_EQ(degree, 330u);  // above max
    ASSERT_EQ(kLevel.toDegree(degree, HVariant(-5000), narrow), 0u);
    EXPECT_EQ(degree, 30u);  // below min
    HVariant out;
    // Reading the knob is not held to max 600, unlike the ratio scale below, whose ends are the
    // limits -3000 and 600.
    ASSERT_EQ(kLevel.fromDegree(out, 330, narrow), 0u);
    EXPECT_EQ(out.toInt32(), 1000);  // the knob spans the whole ladder
    uint32 ratio = 0;
    ASSERT_EQ(kLevel.toRatio(ratio, 128, HVariant(600), narrow), 0u);
    EXPECT_EQ(ratio, 127u);
    ASSERT_EQ(kLevel.fromRatio(out, 0, 128, narrow), 0u);
    EXPECT_EQ(out.toInt32(), -3000);
    ASSERT_EQ(kLevel.fromRatio(out, 127, 128, narrow), 0u);
    EXPECT_EQ(out.toInt32(), 600);
    out = HVariant(77);
    // A scale of one step has no distance between bottom and top, so it is refused. The 77 put in
    // beforehand shows that a refused call does not write its result.
    EXPECT_EQ(kLevel.fromRatio(out, 0, 1, narrow), EXPR_E_ARG);
    EXPECT_EQ(out.toInt32(), 77);  // unchanged
    EXPECT_EQ(kLevel.toRatio(ratio, 0, HVariant(0), narrow), EXPR_E_ARG);
}

// Only the ratio scale is reversed for Q: 63000 sits at ratio 0, yet at 330 degrees on the knob. A
// change to one direction must not carry over to the other.
TEST_F(NumericTableRules, QRatioRunsDownwardsButNotItsKnob) {
    const PrmAttribute a = attr(100u, 63000u, 1000);
    uint32 ratio = 0;
    ASSERT_EQ(kQ.toRatio(ratio, 128, HVariant(63000u), a), 0u);
    EXPECT_EQ(ratio, 0u);
    ASSERT_EQ(kQ.toRatio(ratio, 128, HVariant(100u), a), 0u);
    EXPECT_EQ(ratio, 127u);
    HVariant out;
    ASSERT_EQ(kQ.fromRatio(out, 0, 128, a), 0u);
    EXPECT_EQ(out.toUInt32(), 63000u);
    ASSERT_EQ(kQ.fromRatio(out, 500, 128, a), 0u);  // past the scale's top: the lowest Q
    EXPECT_EQ(out.toUInt32(), 100u);
    uint32 degree = 0;
    ASSERT_EQ(kQ.toDegree(degree, HVariant(63000u), a), 0u);
    EXPECT_EQ(degree, 330u);
}

}  // namespace
