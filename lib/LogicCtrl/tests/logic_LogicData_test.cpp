// Logic values: set-up, setters per kind, conversions through the rule, delivery between ports.
#include "logic_LogicData.h"
#include "logic_TestEnv.h"

#include <cmath>
#include <limits>

using namespace LogicCtrl;
using logic_test::breaksIn;

namespace {

// breaksIn compares this with the file name recorded for a debug break by exact equality, so it
// carries no extension and must match the recorded string letter for letter.
const std::string kSource = "lib/LogicCtrl/logic_LogicData";

// Builds a port of one kind. gtest's ASSERT macros need a function returning void, so a failed
// set-up is recorded with EXPECT and the object is returned anyway; the kind in the message tells
// which table row it was.
LogicData make(LogicDataType kind, HVariant min = HVariant(), HVariant max = HVariant(), uint32 res = 1,
               const char* rule = nullptr) {
    LogicData d;
    EXPECT_EQ(d.initialize(kind, rule, min, max, res), 0u) << kind;
    return d;
}

// The leading letter carries the variant type, so the right number in the wrong type still fails a
// comparison: int 5 gives s5, unsigned 5 gives u5. An empty value and other types give a dash.
std::string show(const HVariant& v) {
    switch (v.getType()) {
        case HVariant::SINT: return "s" + std::to_string(v.toInt32());
        case HVariant::UINT: return "u" + std::to_string(v.toUInt32());
        case HVariant::FLT: {
            // %g drops trailing zeros, so 0.25 prints as f0.25 and 1.0 as f1; 32 bytes hold the
            // longest float in this form.
            char b[32];
            snprintf(b, sizeof b, "f%g", v.toFloat());
            return b;
        }
        case HVariant::STR: return "t" + v.toStdString();
        default: return "-";
    }
}

// The raw value of any kind, without the kind check of getValue for events.
std::string raw(const LogicData& d) {
    // Relies on the numeric order of the kinds: those with a readable value run from normalised up
    // to text, 1 to 7. An event, 8, lies outside because getValue answers it with an invalid
    // value; it takes the detour through a text port below. A port without a kind shows a dash.
    if (d.type() >= LOGIC_DATA_NORMALIZED && d.type() <= LOGIC_DATA_STRING) return show(d.getValue());
    if (d.type() != LOGIC_DATA_EVENT) return "-";
    LogicData text;
    (void)text.initialize(LOGIC_DATA_STRING, nullptr, HVariant(), HVariant(), 1);
    (void)text.receive(d);  // a text port takes an event's value unchanged
    return show(text.getValue());
}

class Values : public logic_test::Registry {};

}  // namespace

TEST_F(Values, InitializeSetsRangeByKindAndRefusesUnknownKinds) {
    // The two neighbours of the valid kinds 1 to 8, and the largest number.
    for (LogicDataType k : {0u, 9u, 0xFFFFFFFFu}) {
        // Cleared in each round, because the last check expects exactly one report, the one for
        // this kind.
        hlib_test::resetHooks();
        LogicData d = make(LOGIC_DATA_SIGNED, HVariant(-5), HVariant(5), 3);
        (void)d.dataConsumed();
        // A refused initialize must leave the object as it was, so the kind and the resolution of
        // 3 are compared with the earlier set-up and not with the refused arguments.
        EXPECT_EQ(d.initialize(k, "Level", HVariant(1), HVariant(2), 7), 0x80000001u) << k;
        EXPECT_EQ(d.type(), LOGIC_DATA_SIGNED);
        EXPECT_EQ(d.resolution(), 3u);
        EXPECT_EQ(breaksIn(kSource), 1u);
    }
    // Kind 1 ignores the caller's range and resolution and has 0 to 1,000,000 fixed; kinds 2 to 6
    // keep what they are given; text and events have no range and resolution 1.
    struct Case {
        LogicDataType kind;
        std::string min, max;
        uint32 resolution;
    } const cases[] = {
        {1, "u0", "u1000000", 1000000}, {2, "s-3", "s40", 9}, {3, "s-3", "s40", 9}, {4, "s-3", "s40", 9},
        {5, "s-3", "s40", 9},           {6, "s-3", "s40", 9}, {7, "-", "-", 1},     {8, "-", "-", 1},
    };
    for (const Case& c : cases) {
        LogicData d;
        (void)d.setEvent();
        // The same signed limits go to all eight kinds, and kind 2 still reports s-3: initialize
        // stores the limits as given and does not convert them to the kind.
        ASSERT_EQ(d.initialize(c.kind, "", HVariant(-3), HVariant(40), 9), 0u);
        EXPECT_EQ(show(d.minimum()), c.min) << c.kind;
        EXPECT_EQ(show(d.maximum()), c.max) << c.kind;
        EXPECT_EQ(d.resolution(), c.resolution) << c.kind;
        EXPECT_FALSE(d.isDirty());
        EXPECT_EQ(d.getNormValue(), 0u);
        EXPECT_EQ(d.isContinuousValueOrMeterType(), c.kind >= 2 && c.kind <= 6) << c.kind;
    }
}

TEST_F(Values, SettersPerKind) {
    struct Case {
        const char* name;
        // The port before the operation; a row built with LogicData() is a port that has no kind.
        LogicData data;
        // A plain function pointer: the lambdas in the rows convert to it because they capture
        // nothing.
        uint32 (*op)(LogicData&);
        uint32 result;
        std::string value;
        uint32 norm;
        bool dirty;
    };
    auto setU = [](uint32 v) { return HVariant(v); };
    // The norm is the way from minimum to maximum in millionths: 100 in 0..200 gives 500,000, and
    // 5 in -10..10 gives 15/20, or 750,000. With the range reversed to 100..0, 150 is clipped to
    // 100, which is the minimum, so its norm is 0, while -5 ends at 0 with norm 1,000,000. A dash
    // in the value column means the port holds nothing.
    const Case cases[] = {
        {"norm setValue clips", make(1), [](LogicData& d) { return d.setValue(HVariant(2000000u)); }, 0, "u1000000",
         1000000, true},
        {"norm setNormValue clips", make(1), [](LogicData& d) { return d.setNormValue(2000000); }, 0, "u1000000",
         1000000, true},
        {"unsigned by rule", make(2, setU(0), setU(200)), [](LogicData& d) { return d.setValue(HVariant(100u)); }, 0,
         "u100", 500000, true},
        {"unsigned from norm", make(2, setU(0), setU(200)), [](LogicData& d) { return d.setNormValue(500000); }, 0,
         "u100", 500000, true},
        {"reversed range high", make(3, HVariant(100), HVariant(0)), [](LogicData& d) { return d.setValue(HVariant(150)); },
         0, "s100", 0, true},
        {"reversed range low", make(3, HVariant(100), HVariant(0)), [](LogicData& d) { return d.setValue(HVariant(-5)); },
         0, "s0", 1000000, true},
        {"kind 5 as signed", make(5, HVariant(-10), HVariant(10)), [](LogicData& d) { return d.setValue(HVariant(5)); },
         0, "s5", 750000, true},
        {"kind 6 as signed", make(6, HVariant(-10), HVariant(10)), [](LogicData& d) { return d.setValue(HVariant(-20)); },
         0, "s-10", 0, true},
        {"float quarter", make(4, HVariant(0.0f), HVariant(1.0f)), [](LogicData& d) { return d.setValue(HVariant(0.25f)); },
         0, "f0.25", 250000, true},
        {"float from norm", make(4, HVariant(0.0f), HVariant(1.0f)), [](LogicData& d) { return d.setNormValue(500000); },
         0, "f0.5", 500000, true},
        {"text setValue refused", make(7), [](LogicData& d) { return d.setValue(HVariant(1)); }, 0x80080000u, "-", 0,
         false},
        {"text setString", make(7), [](LogicData& d) { return d.setString("abc"); }, 0, "tabc", 0, true},
        {"text setNormValue refused", make(7), [](LogicData& d) { return d.setNormValue(3); }, 0x80080000u, "-", 0,
         false},
        {"event setValue does nothing", make(8), [](LogicData& d) { return d.setValue(HVariant(5u)); }, 0, "u0", 0,
         false},
        {"event raised", make(8), [](LogicData& d) { return d.setEvent(); }, 0, "u1000000", 1000000, true},
        {"unsigned event only dirty", make(2, setU(0), setU(200)), [](LogicData& d) { return d.setEvent(); }, 0, "-",
         0, true},
        {"none setValue", LogicData(), [](LogicData& d) { return d.setValue(HVariant(1)); }, 0x80080000u, "-", 0,
         false},
        {"none setEvent", LogicData(), [](LogicData& d) { return d.setEvent(); }, 0x80080000u, "-", 0, false},
        {"none setString", LogicData(), [](LogicData& d) { return d.setString("1"); }, 0x80080000u, "-", 0, false},
        {"signed text by rule", make(3, HVariant(-100), HVariant(100)), [](LogicData& d) { return d.setString("50"); },
         0, "s50", 750000, true},
        {"signed text refused", make(3, HVariant(-100), HVariant(100)),
         [](LogicData& d) { return d.setString("abc"); }, 0x80000003u, "-", 0, false},
    };
    for (const Case& c0 : cases) {
        // Copying marks a port dirty, so the copy is consumed before the operation; otherwise the
        // dirty column would show the copying. Rows without a kind keep the fresh object, since
        // dataConsumed refuses those.
        LogicData d;
        if (c0.data.isValid()) {
            d = c0.data;
            (void)d.dataConsumed();
        }
        EXPECT_EQ(c0.op(d), c0.result) << c0.name;
        EXPECT_EQ(raw(d), c0.value) << c0.name;
        EXPECT_EQ(d.getNormValue(), c0.norm) << c0.name;
        EXPECT_EQ(d.isDirty(), c0.dirty) << c0.name;
    }
}

TEST_F(Values, EventsCountAndConsumptionEndsThem) {
    LogicData e(LOGIC_DATA_EVENT, "");
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    EXPECT_EQ(e.setEvent(), 0u);
    EXPECT_EQ(e.setEvent(), 0u);
    EXPECT_EQ(e.getEventCount(), 2u);
    EXPECT_EQ(e.dataUpdate(), 0u);
    EXPECT_EQ(e.dataConsumed(), 0u);
    EXPECT_EQ(e.getEventCount(), 0u);
    EXPECT_EQ(e.getNormValue(), 0u);
    EXPECT_EQ(raw(e), "u0");
    EXPECT_FALSE(e.isDirty());
    // With no event pending, dataUpdate leaves an event port clean, whereas on a signed port it
    // marks the value as new, which the receive test further down relies on.
    EXPECT_EQ(e.dataUpdate(), 0u);
    EXPECT_FALSE(e.isDirty());

    // The value accessors of the wrong kind report and give empty answers.
    hlib_test::resetHooks();
    EXPECT_FALSE(e.getValue().isValid());
    LogicData n = make(1);
    EXPECT_EQ(n.getEventCount(), 0u);
    LogicData none;
    EXPECT_FALSE(none.getValue().isValid());
    EXPECT_EQ(none.dataConsumed(), 0x80080000u);
    EXPECT_EQ(none.dataUpdate(), 0x80080000u);
    EXPECT_EQ(none.resetData(), 0u);
    // Counted from the reset above, so it covers just this block: five reports for the five calls
    // before resetData, which succeeds even on a port without a kind.
    EXPECT_EQ(breaksIn(kSource), 5u);

    // The constructor for events reports any other kind.
    hlib_test::resetHooks();
    // The report does not stop the construction: the object still takes the signed kind.
    LogicData notEvent(LOGIC_DATA_SIGNED, "");
    EXPECT_EQ(notEvent.type(), LOGIC_DATA_SIGNED);
    LogicData eventWithValue(LOGIC_DATA_EVENT, HVariant(5u), "", HVariant(), HVariant(), 1);
    EXPECT_EQ(breaksIn(kSource), 2u);
    // Built after the count above, which covers the two misuses alone. The initial value is
    // clipped as in setValue: 300 in 0..200 becomes 200.
    LogicData valued(LOGIC_DATA_UNSIGNED, HVariant(300u), "", HVariant(0u), HVariant(200u), 1);
    EXPECT_EQ(raw(valued), "u200");
}

TEST_F(Values, CopiesAreDirtyAndKeepTheirOwnCount) {
    LogicData src = make(3, HVariant(0), HVariant(10));
    (void)src.setValue(HVariant(4));
    (void)src.dataConsumed();
    // src was consumed just before, so the dirty flag of the copy comes from copying itself.
    LogicData copy(src);
    EXPECT_TRUE(copy.isDirty());
    EXPECT_EQ(raw(copy), "s4");
    LogicData ev = make(8);
    (void)ev.setEvent();
    LogicData target = make(8);
    (void)target.dataConsumed();
    target = ev;
    // Assignment does not take over the one event pending in ev; target stays at the count its own
    // consumption left, 0.
    EXPECT_EQ(target.getEventCount(), 0u);
    EXPECT_TRUE(target.isDirty());
    LogicData moved(std::move(copy));
    EXPECT_TRUE(moved.isDirty());
}

TEST_F(Values, ResetAndChangeAttr) {
    LogicData d = make(3, HVariant(0), HVariant(100));
    (void)d.setValue(HVariant(80));
    // With false as the last argument the new range leaves the value alone, so 80 stays although
    // the maximum is now 50. With true the value is clipped to 50, the new maximum, and the norm
    // becomes 1,000,000.
    EXPECT_EQ(d.changeAttr("", HVariant(0), HVariant(50), 1, false), 0u);
    EXPECT_EQ(raw(d), "s80");
    EXPECT_EQ(d.changeAttr("", HVariant(0), HVariant(50), 1, true), 0u);
    EXPECT_EQ(raw(d), "s50");
    EXPECT_EQ(d.getNormValue(), 1000000u);
    EXPECT_EQ(d.resetData(), 0u);
    EXPECT_EQ(raw(d), "-");
    EXPECT_EQ(d.getNormValue(), 0u);
    EXPECT_FALSE(d.isDirty());
    LogicData none;
    EXPECT_EQ(none.changeAttr("", HVariant(), HVariant(), 1, true), 0x80000001u);
}

TEST_F(Values, ScaleBetweenResolutionsRoundsHalvesAwayFromZero) {
    // Wide enough that no signed result in the table is clipped; the unsigned twin has its minimum
    // at 0, which turns the negative results into u0.
    LogicData s = make(3, HVariant(-100000), HVariant(100000));
    LogicData u = make(2, HVariant(0u), HVariant(100000u));
    struct Case {
        // The result is x times to, over from. 15 from 100 to 10 is 1.5 and gives 2; 25 is 2.5 and
        // gives 3, where rounding to even would give 2; -25 gives -3; 4 from 10 to 1 is 0.4 and
        // gives 0.
        int x;
        uint32 from, to;
        std::string signedResult, unsignedResult;
    } const cases[] = {
        {15, 10, 100, "s150", "u150"},  {-15, 10, 100, "s-150", "u0"}, {15, 100, 10, "s2", "u2"},
        {-15, 100, 10, "s-2", "u0"},    {25, 100, 10, "s3", "u3"},     {-25, 100, 10, "s-3", "u0"},
        {5, 10, 1, "s1", "u1"},         {-5, 10, 1, "s-1", "u0"},      {4, 10, 1, "s0", "u0"},
        {-4, 10, 1, "s0", "u0"},        {7, 1, 1, "s7", "u7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(s.scaleAndClipValue(HVariant(c.x), c.from, c.to)), c.signedResult) << c.x << " " << c.from;
        EXPECT_EQ(show(u.scaleAndClipValue(HVariant(c.x), c.from, c.to)), c.unsignedResult) << c.x << " " << c.from;
    }
    LogicData f = make(4, HVariant(-10.0f), HVariant(10.0f));
    // -15 from 10 to 100 is -150, which is clipped to the minimum of -10.
    EXPECT_EQ(show(f.scaleAndClipValue(HVariant(-15), 10, 100)), "f-10");
    EXPECT_EQ(show(f.scaleAndClipValue(HVariant(3.0f), 100, 10)), "f0.3");
    hlib_test::resetHooks();
    // A resolution of 0 on either side cannot be scaled with: the value comes back unscaled, with
    // one report per call.
    EXPECT_EQ(show(s.scaleAndClipValue(HVariant(-15), 0, 100)), "s-15");
    EXPECT_EQ(show(s.scaleAndClipValue(HVariant(-15), 10, 0)), "s-15");
    EXPECT_EQ(breaksIn(kSource), 2u);
}

TEST_F(Values, ReceiveBySourceAndTargetKind) {
    auto source = [](LogicDataType k) {
        LogicData d;
        switch (k) {
            case 1: d = make(1); (void)d.setNormValue(500000); break;
            case 2: d = make(2, HVariant(0u), HVariant(200u)); (void)d.setValue(HVariant(100u)); break;
            // Resolution 10 makes this -15 stand for -1.5, so a receiver with another resolution
            // has to rescale it.
            case 3: d = make(3, HVariant(-100), HVariant(100), 10); (void)d.setValue(HVariant(-15)); break;
            case 4: d = make(4, HVariant(0.0f), HVariant(1.0f)); (void)d.setValue(HVariant(0.25f)); break;
            case 7: d = make(7); (void)d.setString("abc"); break;
            case 8: d = make(8); (void)d.setEvent(); break;
        }
        return d;
    };
    // The signed target has resolution 100 and the float target ends at 2, so that rescaling and
    // clipping show in the table below.
    auto target = [](LogicDataType k) {
        switch (k) {
            case 2: return make(2, HVariant(0u), HVariant(200u));
            case 3: return make(3, HVariant(-1000), HVariant(1000), 100);
            case 4: return make(4, HVariant(0.0f), HVariant(2.0f));
            default: return make(k);
        }
    };
    // How cells come about: -15 at resolution 10 becomes -150 at 100; 100 at resolution 1 becomes
    // 10,000 and is clipped to 1000; norm 500,000 into 0..200 gives 100; an event delivers
    // 1,000,000, which lands on the maximum. Column 1 stays s0 because a normalised target takes
    // just the norm, and a normalised source gives text and event targets no value either.
    const LogicDataType kinds[] = {1, 2, 3, 4, 7, 8};
    // Raw value the target ends with; rows the source kind, columns the target kind.
    const std::string expected[6][6] = {
        /* 1 */ {"s0", "u100", "s0", "f1", "-", "u0"},
        /* 2 */ {"s0", "u100", "s1000", "f2", "u100", "u100"},
        /* 3 */ {"s0", "u0", "s-150", "f0", "s-15", "s-15"},
        /* 4 */ {"s0", "u0", "s0", "f0.25", "f0.25", "f0.25"},
        /* 7 */ {"s0", "u0", "s0", "f0", "tabc", "tabc"},
        /* 8 */ {"s0", "u200", "s1000", "f2", "u1000000", "u1000000"},
    };
    for (int si = 0; si < 6; ++si)
        for (int ti = 0; ti < 6; ++ti) {
            const LogicData src = source(kinds[si]);
            LogicData dst = target(kinds[ti]);
            (void)dst.dataConsumed();
            const LogicDataType kindBefore = dst.type();
            EXPECT_EQ(dst.receive(src), 0u);
            EXPECT_EQ(raw(dst), expected[si][ti]) << kinds[si] << " -> " << kinds[ti];
            EXPECT_TRUE(dst.isDirty()) << kinds[si] << " -> " << kinds[ti];
            EXPECT_EQ(dst.type(), kindBefore);
            // When either side is normalised, the norm is handed over as it is and not worked out
            // again from a value and a range.
            if (kinds[ti] == 1 || kinds[si] == 1) {
                EXPECT_EQ(dst.getNormValue(), src.getNormValue());
            }
            // A delivery raises no count in an event target. The norm shows it instead: full
            // scale, except from a normalised source, whose 500,000 is passed on.
            if (kinds[ti] == 8) {
                EXPECT_EQ(dst.getEventCount(), 0u);
                EXPECT_EQ(dst.getNormValue(), kinds[si] == 1 ? 500000u : 1000000u);
            }
        }
    // Dirty: a clean source of an unchanged value leaves the target clean; a dirty one marks it.
    LogicData src = source(3);
    LogicData dst = target(3);
    (void)dst.receive(src);
    (void)dst.dataConsumed();
    (void)src.dataConsumed();
    (void)dst.receive(src);
    EXPECT_FALSE(dst.isDirty());
    (void)src.dataUpdate();
    (void)dst.receive(src);
    EXPECT_TRUE(dst.isDirty());
    // A normalised input: unchanged norm from a clean source stays clean.
    LogicData n = target(1);
    (void)src.dataConsumed();
    (void)n.receive(src);
    (void)n.dataConsumed();
    (void)n.receive(src);
    EXPECT_FALSE(n.isDirty());
    // A normalised source of 500,000 into 0..200 with the default rule gives 100.
    LogicData into200 = make(3, HVariant(0), HVariant(200));
    (void)into200.receive(source(1));
    EXPECT_EQ(raw(into200), "s100");
}

TEST_F(Values, FloatPortsBeyondTheScaledRangeSaturate) {
    // 2147.48 is the largest signed 32-bit number, 2,147,483,647, divided by 1,000,000. Both ends
    // of +-3000 still map to norm 1,000,000 and 0, but the way back from the norm stops at that
    // limit, so the port yields 2147.48 although its range ends at 3000.
    LogicData f = make(4, HVariant(-3000.0f), HVariant(3000.0f));
    EXPECT_EQ(f.setValue(HVariant(3000.0f)), 0u);
    EXPECT_EQ(f.getNormValue(), 1000000u);
    EXPECT_EQ(f.setValue(HVariant(-3000.0f)), 0u);
    EXPECT_EQ(f.getNormValue(), 0u);
    EXPECT_EQ(f.setNormValue(1000000), 0u);
    EXPECT_NEAR(f.getValue().toFloat(), 2147.48f, 0.01f);
    // NaN is no value: refused, the value kept.
    EXPECT_EQ(f.setValue(HVariant(std::numeric_limits<float>::quiet_NaN())), 0x80000001u);
    EXPECT_NEAR(f.getValue().toFloat(), 2147.48f, 0.01f);
    // Inside +-2147.48 nothing changes.
    LogicData g = make(4, HVariant(-2000.0f), HVariant(2000.0f));
    EXPECT_EQ(g.setValue(HVariant(1000.0f)), 0u);
    // (1000 + 2000) / 4000 is 0.75. The way back from 250,000 is -2000 plus a quarter of 4000, or
    // -1000.
    EXPECT_EQ(g.getNormValue(), 750000u);
    EXPECT_EQ(g.setNormValue(250000), 0u);
    EXPECT_FLOAT_EQ(g.getValue().toFloat(), -1000.0f);
}

TEST_F(Values, LevelRuleGivesItsFineLadder) {
    LogicData level = make(3, HVariant(-13801), HVariant(1000), 100, "Level");
    EXPECT_EQ(level.setNormValue(500000), 0u);
    // A straight line would put the middle of -13801..1000 near -6400; the Level rule bends the
    // scale, so half way is -1555. The norm stays exactly as it was set.
    EXPECT_EQ(raw(level), "s-1555");
    EXPECT_EQ(level.getNormValue(), 500000u);
}
