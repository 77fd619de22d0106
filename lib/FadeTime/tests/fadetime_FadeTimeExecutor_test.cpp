/*
 * Drives the fade executor through a replaceable clock and checks what ends up in the shadow
 * database. A test fills the original with targets and the shadow with start values, registers a
 * snapshot under a name, recalls it, then sets the time and ticks. Expected values follow from the
 * elapsed share of the fade time, and the state codes are 0 stopped, 1 fading and 2 paused. The
 * last part counts lock requests made in the wrong order and runs a writer thread against the
 * ticks.
 */
#include "fadetime_LinearFadingItem.h"
#include "fadetime_NonFadingItem.h"
#include "expr_LevelFrequencyExpression.h"
#include "expr_TimeRangeExpression.h"
#include "fadetime_TestFixture.h"

#include <cstring>
#include <thread>

namespace fadetime_test {
namespace {

using FADETIME::LinearFadingItem;
using FADETIME::NonFadingItem;

constexpr uint32 kAll = FADETIME::Address::kAll;

class ExecutorTest : public FadeFixture {
protected:
    // Every element of S32 fades from 0 in the shadow to 100 in the original.
    void startS32(char const* snapshot, uint32 delay, uint32 fadeTime, std::vector<char const*> names = {"S32"}) {
        // Only S32 is filled, even when names lists other parameters. The clock is left alone, so
        // the fade begins at the time gNow holds: a second call within a test starts where the
        // last tick ended.
        fill("S32", 100, 0);
        ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>(snapshot, arrayContents(names), delay, fadeTime));
        ASSERT_EQ(0u, m_executor.onRecalled(snapshot, 255));
    }
    // Ticks happen solely when a test asks for them, so a jump from 1200 to 3200 is one tick that
    // sees 2000 ms gone by.
    void tickAt(uint32 t) {
        gNow = t;
        ASSERT_EQ(0u, m_executor.onTimer());
    }
    // The value every element of S32 holds in the shadow, or -1 when they differ.
    static int uniformShadow(char const* name = "S32") {
        int const first = s32(shadow(), name, 0, 0);
        for (unsigned x = 0; x < kX; ++x) {
            for (unsigned y = 0; y < kY; ++y) {
                if (s32(shadow(), name, x, y) != first) return -1;
            }
        }
        return first;
    }
};

TEST_F(ExecutorTest, LinearFadeFollowsTheClock) {
    startS32("snap", 500, 1000);
    EXPECT_EQ(1u, m_executor.getState("snap"));
    // The fade runs from 500 to 1500 ms after the start. At 400 it is still in the delay with p =
    // 0; at 1250 p is (1250 - 500) / 1000 = 0.75, giving 75 and a progress of 7500, counted in
    // ten-thousandths. At 1499 the value 99.9 already rounds to 100 although the item is still
    // running; one millisecond later it stops, and its progress reads 0 again, not 10000.
    struct Tick {
        uint32 after;  // ms since the start
        int value;
        uint32 state;
        size_t running;
        uint32 progress;
    } const ticks[] = {
        {400, 0, 1, 1, 0},     {1000, 50, 1, 1, 5000},  {1250, 75, 1, 1, 7500},
        {1499, 100, 1, 1, 9990}, {1500, 100, 0, 0, 0},
    };
    for (Tick const& t : ticks) {
        tickAt(1000 + t.after);
        EXPECT_EQ(t.value, uniformShadow()) << t.after;
        // An unchanged value keeps the factor of its last change.
        EXPECT_EQ(t.value == 0 ? 255u : 240u, factor(shadow(), "S32", 7, 3)) << t.after;
        EXPECT_EQ(t.state, m_executor.getState("snap")) << t.after;
        EXPECT_EQ(t.running, m_executor.runningCount()) << t.after;
        EXPECT_EQ(t.progress, m_executor.getProgress("snap")) << t.after;
    }
    // The stopped item freed its entries and stays registered for the next recall.
    EXPECT_TRUE(m_executor.isFadingData("snap"));
    for (auto const& data : m_executor.pool().fadingDataList()) EXPECT_TRUE(data.isFree());
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

// A tick leaves the recall-safe column where it was, mid-fade and at the end, and moves the rest.
TEST_F(ExecutorTest, TicksLeaveRecallSafeElementsAlone) {
    // The protected set is given to the executor before the recall, so it is in force for the
    // steps on the way as well as for the final copy.
    PDB::SnapshotContentsList safe;
    ASSERT_EQ(0u, safe.addParameter(original(), PDB::UniqId(1), "S32", 2, kAll));
    ASSERT_EQ(0u, m_executor.updateRecallSafe(safe));
    startS32("snap", 0, 1000);
    for (uint32 const after : {500u, 1000u}) {
        tickAt(1000 + after);
        int const want = after == 500 ? 50 : 100;
        for (unsigned x = 0; x < kX; ++x) {
            for (unsigned y = 0; y < kY; ++y) {
                EXPECT_EQ(x == 2 ? 0 : want, s32(shadow(), "S32", x, y)) << after << " " << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

// The distance moved is rounded to whole steps, with half a step counting as one in the direction
// of travel. From 0 to 100 at p = 0.005 the distance is 0.5, giving 1; from 100 to 0 it gives 99,
// where rounding the value 99.5 itself would give 100. Upward and downward fades thus move off
// their start at the same moment.
TEST_F(ExecutorTest, StepsAreWholeStepsOfTheRule) {
    PDB::ParameterInfo const& s32Info = original().paramInfo(comp(), addr("S32"));
    struct Case {
        int from, to;
        double p;
        int expected;
    } const cases[] = {
        {0, 100, 0.005, 1}, {0, 100, 0.004, 0}, {100, 0, 0.005, 99}, {100, 0, 0.004, 100}, {100, 0, 0.0, 100}, {0, 100, 0.0049, 0},
        {0, 100, 1.0, 100}, {100, 0, 1.0, 0},   {0, 100, 0.0, 0},    {30, 30, 0.5, 30},
    };
    for (Case const& c : cases) {
        HVariant out;
        ASSERT_EQ(0u, LinearFadingItem::getNewValue(out, c.p, HVariant(c.from), HVariant(c.to), s32Info, m_default));
        EXPECT_EQ(c.expected, out.toInt32()) << c.from << "->" << c.to << " at " << c.p;
    }
    HVariant out;
    // Text has no position in the step space, so the call fails instead of picking one of the two
    // values.
    EXPECT_EQ(0x80000000u, LinearFadingItem::getNewValue(out, 0.5, HVariant("ab"), HVariant("cd"), s32Info, m_default));

    PDB::ParameterInfo const& floatInfo = original().paramInfo(comp(), addr("F"));
    m_recording.steps.clear();
    ASSERT_EQ(0u, LinearFadingItem::getNewValue(out, 0.25, HVariant(-1.0f), HVariant(1.0f), floatInfo, m_recording));
    ASSERT_FALSE(m_recording.steps.empty());
    // The rule must be asked with the same step count for start, target and result, or the
    // positions could not be compared. A quarter of the way from -1 to 1 is -1 + 0.25 * 2 = -0.5.
    for (uint32 n : m_recording.steps) EXPECT_EQ(20001u, n);
    EXPECT_FLOAT_EQ(-0.5f, out.toFloat());
}

TEST_F(ExecutorTest, FloatParameterFadesThroughItsRule) {
    for (unsigned x = 0; x < kX; ++x) {
        for (unsigned y = 0; y < kY; ++y) {
            ASSERT_FALSE(HLIB_FAILED(original().setFloat(comp(), addr("F"), x, y, 1.0f, 255)));
            ASSERT_FALSE(HLIB_FAILED(shadow().setFloat(comp(), addr("F"), x, y, -1.0f, 255)));
        }
    }
    // Emptied before the recall, so that the first recorded count below comes from this fade and
    // not from the setup.
    m_recording.steps.clear();
    ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>("f", arrayContents({"F"}), 0, 1000));
    ASSERT_EQ(0u, m_executor.onRecalled("f", 255));
    tickAt(1500);
    EXPECT_FLOAT_EQ(0.0f, shadow().getFloat(comp(), addr("F"), 3, 3, nullptr, 0, nullptr));
    ASSERT_FALSE(m_recording.steps.empty());
    EXPECT_EQ(20001u, m_recording.steps.front());
}

TEST_F(ExecutorTest, PauseMovesTheEnd) {
    startS32("snap", 0, 1000);
    tickAt(1200);
    EXPECT_EQ(20, uniformShadow());
    ASSERT_EQ(0u, m_executor.pauseAll(true));
    EXPECT_EQ(2u, m_executor.getState("snap"));
    tickAt(2000);
    tickAt(3200);
    EXPECT_EQ(20, uniformShadow());
    ASSERT_EQ(0u, m_executor.pauseAll(false));
    EXPECT_EQ(1u, m_executor.getState("snap"));
    tickAt(3700);
    EXPECT_EQ(70, uniformShadow());
    tickAt(3950);
    EXPECT_EQ(1u, m_executor.getState("snap"));
    tickAt(4000);
    EXPECT_EQ(100, uniformShadow());
    EXPECT_EQ(0u, m_executor.getState("snap"));
    // Pausing a stopped item changes nothing.
    ASSERT_EQ(0u, m_executor.pauseAll(true));
    EXPECT_EQ(0u, m_executor.getState("snap"));
}

TEST_F(ExecutorTest, ManualProgressHoldsTheItem) {
    startS32("snap", 0, 1000);
    tickAt(1100);
    EXPECT_EQ(10, uniformShadow());
    // The argument is a time on the same clock, not a duration: 1600 less the start at 1000 gives
    // p = 0.6. Setting it also pauses the item, which is why the tick at 5000 changes nothing.
    ASSERT_EQ(0u, m_executor.setProgressManually(1600));
    EXPECT_EQ(60, uniformShadow());
    EXPECT_EQ(2u, m_executor.getState("snap"));
    tickAt(5000);
    EXPECT_EQ(60, uniformShadow());
    // Held at p = 1: the targets are written but the item does not stop.
    ASSERT_EQ(0u, m_executor.setProgressManually(9000));
    EXPECT_EQ(100, uniformShadow());
    EXPECT_EQ(2u, m_executor.getState("snap"));
    // Resumes where the last tick left it (p = 0.1).
    ASSERT_EQ(0u, m_executor.pauseAll(false));
    // The release came at 5000, so 100 ms have been added to the p = 0.1 of the last running tick,
    // giving 0.2. The manual positions leave no trace in the timing.
    tickAt(5100);
    EXPECT_EQ(20, uniformShadow());
}

TEST_F(ExecutorTest, SecondRecallWhileFadingJumps) {
    startS32("snap", 0, 1000, {"S32", "U32"});
    tickAt(1500);
    EXPECT_EQ(50, uniformShadow());
    // Changed after the fade has taken its targets. The jump must copy what the original holds
    // now, so this element lands on 33 and not on the 100 it was heading for.
    setS32(original(), "S32", 2, 2, 33);
    ASSERT_EQ(0u, m_executor.onRecalled("snap", 77));
    EXPECT_EQ(0u, m_executor.getState("snap"));
    EXPECT_EQ(33, s32(shadow(), "S32", 2, 2));
    EXPECT_EQ(100, s32(shadow(), "S32", 6, 1));
    // The jump writes with the factor of the second recall, not with the 240 of a fade step.
    EXPECT_EQ(77u, factor(shadow(), "S32", 6, 1));
    for (auto const& data : m_executor.pool().fadingDataList()) EXPECT_TRUE(data.isFree());
    tickAt(1600);
    EXPECT_EQ(0u, m_executor.runningCount());
    // A later recall fades again.
    fill("S32", 0, 100);
    ASSERT_EQ(0u, m_executor.onRecalled("snap", 255));
    // The third recall came at 1600, so this is half of the fade time and the value is midway from
    // 100 down to 0.
    tickAt(2100);
    EXPECT_EQ(50, uniformShadow());
}

TEST_F(ExecutorTest, UserChangeStopsOnlyThatElement) {
    startS32("snap", 0, 1000);
    tickAt(1500);
    // The write alone does not reach the shadow; the executor acts when the change is reported in
    // the next call. It then copies the value at once and ends the fade of that element, so the
    // final tick leaves 30 there.
    setS32(original(), "S32", 5, 2, 30);
    ASSERT_EQ(0u, m_executor.onFoundChangedParameter(original(), comp(), addr("S32"), 5, 2));
    EXPECT_EQ(30, s32(shadow(), "S32", 5, 2));
    EXPECT_EQ(241u, factor(shadow(), "S32", 5, 2));
    tickAt(2000);
    EXPECT_EQ(30, s32(shadow(), "S32", 5, 2));
    EXPECT_EQ(100, s32(shadow(), "S32", 5, 1));
    EXPECT_EQ(100, s32(shadow(), "S32", 0, 0));

    // The same through stopIndividually.
    startS32("other", 0, 1000);
    // Stopping an element does not write to it: it stays at its start value 0, while its neighbour
    // is halfway at 2500 because this fade started at 2000.
    ASSERT_EQ(0u, m_executor.stopIndividually(address("S32"), 1, 1));
    tickAt(2500);
    EXPECT_EQ(0, s32(shadow(), "S32", 1, 1));
    EXPECT_EQ(50, s32(shadow(), "S32", 1, 2));
}

// A pass over several found changes: held, the shadow writes wait for the release and take the
// shadow's lock once; the shadow ends as the writes one by one leave it, its subscriber finds
// the same changes in the same order, and a user change stops its element's fade at once.
TEST_F(ExecutorTest, HeldMirrorWritesLeaveTheShadowAsWritesOneByOne) {
    // The subscriber exists to own a set of dirty marks in the shadow, which are scanned by hand
    // below; its callbacks therefore have nothing to do.
    struct Subscriber : PDB::IParameterDBCallback {
        uint32 rawCallbackChangePDBConfig() override { return 0; }
        uint32 rawCallbackSetPDBParameter() override { return 0; }
    } subscriber;
    uint32 const subscriberId = 0x00090001u;
    ASSERT_FALSE(HLIB_FAILED(shadow().addDirtyFlag(subscriberId, &subscriber, PDB::SubscribeAttr(0))));
    struct Change {
        unsigned x, y;
        int value;
        uint8 factor;
    } const changes[] = {{0, 3, 55, 255}, {1, 1, 40, 7}, {2, 2, 60, 241}, {5, 2, 30, 255}, {7, 0, 20, 255}};
    struct Outcome {
        std::vector<int> values;
        std::vector<uint8> factors;
        std::vector<unsigned> found;  // x * kY + y, in scan order
        int shadowLocks = 0;
    };
    // Runs the same sequence once with the writes going straight through and once with them held,
    // so the two outcomes can be compared field by field. Each pass sets the clock back to 1000
    // and stops its snapshot at the end, so the second does not inherit a running fade.
    auto pass = [&](bool held) {
        Outcome out;
        gNow = 1000;
        startS32(held ? "held" : "plain", 0, 1000);
        tickAt(1500);
        for (Change const& c : changes)
            EXPECT_FALSE(HLIB_FAILED(original().setSInt32(comp(), addr("S32"), c.x, c.y, c.value, c.factor)));
        // The setup and the tick at 1500 have marked elements dirty as well. Those marks are
        // captured and cleared here so that the scan after the changes finds the mirror writes
        // alone.
        int const dirtySet = static_cast<int>(shadow().getDirtyFlagSet(subscriberId));
        EXPECT_FALSE(HLIB_FAILED(shadow().captureDirtyFlag(dirtySet)));
        EXPECT_FALSE(HLIB_FAILED(shadow().clearAllDirty(dirtySet)));
        int const shadowBefore = s32(shadow(), "S32", 0, 3);
        // Reset as late as possible, so that the locks taken by the setup and the first tick are
        // not counted.
        RecordingMutex::outerShadowWriteLocks = 0;
        if (held) m_executor.holdMirrorWrites();
        for (Change const& c : changes)
            EXPECT_EQ(0u, m_executor.onFoundChangedParameter(original(), comp(), addr("S32"), c.x, c.y));
        // While held, the change has been reported but the shadow still shows its old value; the
        // release is what writes it. A hold without a release would leave the shadow behind the
        // original.
        if (held) {
            EXPECT_EQ(shadowBefore, s32(shadow(), "S32", 0, 3)) << "written before the release";
            EXPECT_EQ(0u, m_executor.releaseMirrorWrites());
        }
        out.shadowLocks = RecordingMutex::outerShadowWriteLocks.load();
        EXPECT_FALSE(HLIB_FAILED(shadow().captureDirtyFlag(dirtySet)));
        unsigned c = 0, a = 0, x = 0, y = 0;
        while (shadow().checkNextDirty(dirtySet, c, a, x, y, false) == HLIB_OK) out.found.push_back(x * kY + y);
        // The elements the changes stopped keep what they got; the others fade on.
        tickAt(1750);
        for (unsigned i = 0; i < kX; ++i) {
            for (unsigned j = 0; j < kY; ++j) {
                out.values.push_back(s32(shadow(), "S32", i, j));
                out.factors.push_back(factor(shadow(), "S32", i, j));
            }
        }
        EXPECT_EQ(0u, m_executor.stopAll());
        return out;
    };
    Outcome const plain = pass(false);
    Outcome const held = pass(true);
    EXPECT_EQ(plain.values, held.values);
    EXPECT_EQ(plain.factors, held.factors);
    EXPECT_EQ(plain.found, held.found);
    // Element (2, 2) is missing because nothing was written to it, and the others appear in
    // ascending order of x * kY + y, which is also the order the changes were made in.
    EXPECT_EQ((std::vector<unsigned>{0 * kY + 3, 1 * kY + 1, 5 * kY + 2, 7 * kY + 0}), held.found);
    EXPECT_EQ(30, held.values[5 * kY + 2]);
    // Stopped at the tick of 1500, so it keeps 50, while the untouched element (5, 1) has moved on
    // to 75 by 1750.
    EXPECT_EQ(50, held.values[2 * kY + 2]);
    EXPECT_EQ(75, held.values[5 * kY + 1]);
    // Written one by one, each of the four copied changes takes the shadow's lock; held, they
    // share a single lock.
    EXPECT_EQ(4, plain.shadowLocks);
    EXPECT_EQ(1, held.shadowLocks);
}

// One snapshot mixes a whole row, a single element and a parameter that does not fade. S32N must
// land during the recall with the recall's own factor 9, while the listed S32 elements wait for
// the ticks and the rest of S32 is never touched.
TEST_F(ExecutorTest, RectangleFadesAloneAndNonFadingRowsCopyAtOnce) {
    fill("S32", 100, 0);
    fill("S32N", 40, 0);
    PDB::SnapshotContentsList list;
    ASSERT_EQ(0u, list.addParameter(original(), PDB::UniqId(1), "S32", kAll, 3));
    ASSERT_EQ(0u, list.addParameter(original(), PDB::UniqId(1), "S32", 2, 1));
    ASSERT_EQ(0u, list.addParameterArray(original(), PDB::UniqId(1), "S32N"));
    ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>("r", list, 0, 1000));
    ASSERT_EQ(0u, m_executor.onRecalled("r", 9));
    EXPECT_EQ(40, uniformShadow("S32N"));
    EXPECT_EQ(9u, factor(shadow(), "S32N", 4, 0));
    tickAt(1500);
    for (unsigned x = 0; x < kX; ++x) {
        for (unsigned y = 0; y < kY; ++y) {
            bool const listed = y == 3 || (x == 2 && y == 1);
            EXPECT_EQ(listed ? 50 : 0, s32(shadow(), "S32", x, y)) << x << "," << y;
        }
    }
    tickAt(2000);
    EXPECT_EQ(100, s32(shadow(), "S32", 7, 3));
    EXPECT_EQ(0u, m_executor.getState("r"));
}

// A request for a name that is running is kept pending until the item finishes; for an idle name
// it takes effect at once. The clock is not reset between the cases, hence the times relative to
// gNow.
TEST_F(ExecutorTest, DeferredReplacementAndRemoval) {
    struct Case {
        char const* what;
        bool running;
        bool remove;
    } const cases[] = {
        {"replace idle", false, false},
        {"replace running", true, false},
        {"remove idle", false, true},
        {"remove running", true, true},
    };
    for (Case const& c : cases) {
        (void)m_executor.clear();
        startS32("snap", 0, 1000);
        if (!c.running) tickAt(gNow + 1000);
        ASSERT_EQ(c.running ? 1u : 0u, m_executor.getState("snap")) << c.what;
        // Passing the shadow's present value back in changes only the original. The new 20 is
        // there for the replacement to copy, and must not deflect the fade that is under way.
        fill("S32", 20, uniformShadow());
        if (c.remove) {
            ASSERT_EQ(0u, m_executor.requestRemoveData("snap"));
        } else {
            ASSERT_EQ(0u, m_executor.requestAddData<NonFadingItem>("snap", arrayContents({"S32"}), 0, 0));
        }
        EXPECT_EQ(c.running, m_executor.hasPending("snap")) << c.what;
        EXPECT_EQ(c.running || !c.remove, m_executor.isFadingData("snap")) << c.what;
        if (c.running) {
            // The running item goes on untouched and finishes its own fade.
            EXPECT_EQ(1u, m_executor.getState("snap")) << c.what;
            tickAt(gNow + 500);
            // Its targets were taken when it started.
            EXPECT_EQ(50, uniformShadow()) << c.what;
            // The fade ends at this tick, and the pending request is carried out with it: the name
            // now leads to the replacement, or to nothing after a removal.
            tickAt(gNow + 500);
            EXPECT_FALSE(m_executor.hasPending("snap")) << c.what;
            EXPECT_EQ(!c.remove, m_executor.isFadingData("snap")) << c.what;
        }
        if (!c.remove) {
            // The replacement copies at once and leaves the running list at the next tick.
            ASSERT_EQ(0u, m_executor.onRecalled("snap", 255)) << c.what;
            EXPECT_EQ(20, uniformShadow()) << c.what;
            EXPECT_EQ(1u, m_executor.runningCount()) << c.what;
            tickAt(gNow + 50);
            EXPECT_EQ(0u, m_executor.runningCount()) << c.what;
        } else {
            EXPECT_EQ(0x80000000u, m_executor.onRecalled("snap", 255)) << c.what;
        }
    }
}

TEST_F(ExecutorTest, NonFadingItemEndsAnotherFade) {
    startS32("fading", 0, 1000);
    tickAt(1500);
    setS32(original(), "S32", 0, 0, 90);
    fill("S32N", 7, 0);
    // The delay of 500 and the fade time of 1000 have no effect on this kind of item, as the
    // checks right after the recall show.
    ASSERT_EQ(0u, m_executor.requestAddData<NonFadingItem>("now", arrayContents({"S32", "S32N"}), 500, 1000));
    ASSERT_EQ(0u, m_executor.onRecalled("now", 3));
    EXPECT_EQ(90, s32(shadow(), "S32", 0, 0));
    EXPECT_EQ(100, s32(shadow(), "S32", 1, 0));
    EXPECT_EQ(7, uniformShadow("S32N"));
    EXPECT_EQ(3u, factor(shadow(), "S32", 1, 0));
    // If the linear item still drove the elements, this tick would write 70 over them. It goes on
    // running because it ends by time, not by having no elements left.
    tickAt(1700);
    // The linear item still runs but drives no element any more.
    EXPECT_EQ(1u, m_executor.getState("fading"));
    EXPECT_EQ(100, s32(shadow(), "S32", 1, 0));
    EXPECT_EQ(1u, m_executor.runningCount());
}

TEST_F(ExecutorTest, TextTargetGetsNoSteps) {
    ASSERT_FALSE(HLIB_FAILED(original().setString(comp(), addr("Str"), 0, 0, "xyz", 255)));
    ASSERT_FALSE(HLIB_FAILED(shadow().setString(comp(), addr("Str"), 0, 0, "ab", 255)));
    ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>("t", arrayContents({"Str"}), 0, 1000));
    ASSERT_EQ(0u, m_executor.onRecalled("t", 255));
    // Subscribing to an address in use returns the fade's own entry, which lets the test look at
    // the element state. The matching unsubscribe is needed so that the entry can become free when
    // the fade ends. The element counts as fading although it has no steps.
    FADETIME::Handle const h = m_executor.pool().subscribe(address("Str"));
    EXPECT_EQ(1u, m_executor.pool().getState(h, 0, 0));
    (void)m_executor.pool().unsubscribe(h);
    // Checked at the middle and at the end: reaching the end does not copy the target for an
    // element without steps, so the text stays as it was.
    for (uint32 t : {1500u, 2000u}) {
        tickAt(t);
        HVariant v;
        ASSERT_EQ(0u, shadow().getVariant(v, comp(), addr("Str"), 0, 0, nullptr, 0));
        EXPECT_STREQ("ab", v.toString()) << t;
    }
    EXPECT_EQ(0u, m_executor.getState("t"));
}

// A rule on the recording rule's scale that refuses every value at the top of its range, so the
// elements that start or end there get no steps.
class TopRefusingRule : public RecordingRule {
public:
    uint32 toRatio(uint32& ratio, uint32 n, HVariant const& value, Expression::PrmAttribute const& attr) const override {
        // The base rule runs first, so the request is recorded and ratio is filled in even when
        // the value is then refused. A caller has to go by the result and not by the ratio.
        uint32 const result = RecordingRule::toRatio(ratio, n, value, attr);
        return value.toFloat() >= attr.max.toFloat() ? Expression::EXPR_E_ARG : result;
    }
};

// Every value a tick writes is the one getNewValue gives for the element's start and target at that
// progress, across rules (linear, ladders, a reversed ladder, a floor, a ceiling, a refusing one),
// value types (signed, unsigned, float), whole parameters and a rectangle, upward, downward and
// still; an element the rule refuses keeps its value.
TEST_F(ExecutorTest, TicksWriteWhatGetNewValueGives) {
    Expression::LevelExpression level;
    Expression::Q6F12Expression q;
    Expression::DynRangeExpression floorRange;
    Expression::DynRatioExpression ceiling;
    TopRefusingRule refusing;
    struct RuleCase {
        char const* name;
        Expression::IExpression& rule;
    } const rules[] = {{"default", m_default}, {"level", level},       {"q", q},
                       {"floor", floorRange},  {"ratio", ceiling},     {"recording", m_recording},
                       {"refusing", refusing}};
    char const* const names[] = {"S32", "U32", "F"};
    auto startOf = [](unsigned n, unsigned x, unsigned y) { return (x * 13 + y * 7) % n; };
    // Column 5 uses the start formula again, which gives elements whose start and target are
    // equal. The other columns use different multipliers, so some of them rise and some fall.
    auto targetOf = [](unsigned n, unsigned x, unsigned y) { return x == 5 ? (x * 13 + y * 7) % n : (x * 29 + y * 11 + 50) % n; };
    auto asValue = [](char const* name, unsigned k) {
        // The same k from 0 to 100 is mapped into each type: S32 takes it as it is, U32 gets 0 to
        // 1000, and F gets -1 to 1 in steps of 0.02.
        if (std::strcmp(name, "S32") == 0) return HVariant(static_cast<int>(k));
        if (std::strcmp(name, "U32") == 0) return HVariant(static_cast<uint32>(k * 10));
        return HVariant(static_cast<float>(k) / 50.0f - 1.0f);
    };
    uint32 const rec = m_expressions.getKindValue("rec");
    for (RuleCase const& r : rules) {
        SCOPED_TRACE(r.name);
        // S32 and F find their rule under different kinds, so the rule under test is entered for
        // both. The old entries must go first, or the fixture's rules would remain.
        ASSERT_EQ(0u, m_expressions.clear());
        ASSERT_EQ(0u, m_expressions.add(0, r.rule));
        ASSERT_EQ(0u, m_expressions.add(rec, r.rule));
        // Per address and element the start and target the fade reads. Component 2 of the shadow,
        // outside the fade, takes getNewValue's answers through the same write path.
        std::vector<HVariant> start, target;
        for (char const* name : names) {
            for (unsigned x = 0; x < kX; ++x) {
                for (unsigned y = 0; y < kY; ++y) {
                    HVariant const a = asValue(name, startOf(101, x, y));
                    HVariant const b = asValue(name, targetOf(101, x, y));
                    ASSERT_FALSE(HLIB_FAILED(shadow().setVariant(comp(), addr(name), x, y, a, 255)));
                    // Component 2 gets the same start value, so that both sides begin equal and
                    // any later difference comes from the ticks.
                    ASSERT_FALSE(HLIB_FAILED(shadow().setVariant(comp(2), addr(name), x, y, a, 255)));
                    ASSERT_FALSE(HLIB_FAILED(original().setVariant(comp(), addr(name), x, y, b, 255)));
                    // Read back rather than taken from a and b: the fade works from what the
                    // database holds, which need not be exactly what was passed in.
                    HVariant stored;
                    ASSERT_EQ(0u, shadow().getVariant(stored, comp(), addr(name), x, y, nullptr, 0));
                    start.push_back(stored);
                    ASSERT_EQ(0u, original().getVariant(stored, comp(), addr(name), x, y, nullptr, 0));
                    target.push_back(stored);
                }
            }
        }
        // S32 and F whole, U32 as the rectangle x = 3, every y.
        PDB::SnapshotContentsList list;
        ASSERT_EQ(0u, list.addParameterArray(original(), PDB::UniqId(1), "S32"));
        ASSERT_EQ(0u, list.addParameterArray(original(), PDB::UniqId(1), "F"));
        ASSERT_EQ(0u, list.addParameter(original(), PDB::UniqId(1), "U32", 3, kAll));
        gNow = 1000;
        ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>("cmp", list, 0, 1000));
        ASSERT_EQ(0u, m_executor.onRecalled("cmp", 255));
        size_t moved = 0;
        for (uint32 const after : {0u, 137u, 500u, 861u, 999u, 1000u}) {
            tickAt(1000 + after);
            double const p = static_cast<double>(after) / 1000.0;
            size_t k = 0;
            for (char const* name : names) {
                PDB::ParameterInfo const& info = original().paramInfo(comp(), addr(name));
                for (unsigned x = 0; x < kX; ++x) {
                    for (unsigned y = 0; y < kY; ++y, ++k) {
                        // U32 is listed for column 3 alone; elsewhere neither side is written, so
                        // the comparison also shows that the fade stays inside its rectangle.
                        bool const fades = std::strcmp(name, "U32") != 0 || x == 3;
                        HVariant before;
                        ASSERT_EQ(0u, shadow().getVariant(before, comp(2), addr(name), x, y, nullptr, 0));
                        HVariant want;
                        // When the rule refuses the start or the target, component 2 is not
                        // written and keeps its value, which is just what the faded element is
                        // expected to do, even at p = 1.
                        if (fades && LinearFadingItem::getNewValue(want, p, start[k], target[k], info, r.rule) == 0) {
                            (void)shadow().setVariant(comp(2), addr(name), x, y, want, 240);
                        }
                        HVariant expected;
                        HVariant got;
                        ASSERT_EQ(0u, shadow().getVariant(expected, comp(2), addr(name), x, y, nullptr, 0));
                        ASSERT_EQ(0u, shadow().getVariant(got, comp(), addr(name), x, y, nullptr, 0));
                        // Counts real movement. Without it the test would also pass if nothing
                        // were written on either side, which is what the check after the loops
                        // rules out.
                        if (!(expected == before)) ++moved;
                        EXPECT_TRUE(got == expected) << name << " " << x << "," << y << " at " << after << ": "
                                                     << got.toFloat() << " != " << expected.toFloat();
                    }
                }
            }
        }
        EXPECT_GT(moved, 0u);
        EXPECT_EQ(0u, m_executor.getState("cmp"));
        EXPECT_TRUE(hlib_test::debugBreaks().empty());
    }
}

TEST_F(ExecutorTest, ParameterWithoutRuleLandsAtOnce) {
    fill("S32X", 100, 0);
    ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>("x", arrayContents({"S32X"}), 0, 1000));
    ASSERT_EQ(0u, m_executor.onRecalled("x", 255));
    // Checked before any tick: with no rule there is no step space to move through, so the recall
    // itself copies the value.
    EXPECT_EQ(100, uniformShadow("S32X"));
    tickAt(1500);
    EXPECT_EQ(100, uniformShadow("S32X"));
}

// The request is accepted and returns 0, so the debug break is what tells of the refusal. The item
// stays without effect: a later recall succeeds, the shadow keeps 0 and the next tick drops the
// item from the running list. A fade time of 0 could not be used as the divisor for the progress.
TEST_F(ExecutorTest, ZeroFadeTimeIsRefused) {
    ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>("z", arrayContents({"S32"}), 0, 0));
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("lib/FadeTime/fadetime_LinearFadingItem", hlib_test::debugBreaks()[0].file);
    fill("S32", 100, 0);
    ASSERT_EQ(0u, m_executor.onRecalled("z", 255));
    tickAt(1050);
    EXPECT_EQ(0, uniformShadow());
    EXPECT_EQ(0u, m_executor.runningCount());
}

TEST_F(ExecutorTest, UnknownHandlesAndClear) {
    EXPECT_EQ(0x80000000u, m_executor.start("none", 255));
    EXPECT_EQ(0x80000000u, m_executor.stop("none"));
    EXPECT_EQ(0u, m_executor.getState("none"));
    EXPECT_EQ(0u, m_executor.getProgress("none"));
    // Removing an unknown name succeeds, as the wanted result is already there, while starting or
    // stopping one is an error.
    EXPECT_EQ(0u, m_executor.requestRemoveData("none"));

    startS32("snap", 0, 1000);
    ASSERT_EQ(0u, m_executor.requestAddData<LinearFadingItem>("snap", arrayContents({"U32"}), 0, 1000));
    ASSERT_TRUE(m_executor.hasPending("snap"));
    // Drops the running item together with the request waiting for it. A request left behind would
    // replace the new item of the same name when that one finishes.
    ASSERT_EQ(0u, m_executor.clear());
    EXPECT_FALSE(m_executor.hasPending("snap"));
    EXPECT_FALSE(m_executor.isFadingData("snap"));
    // A fresh item is not replaced by the old request when it finishes.
    startS32("snap", 0, 1000);
    tickAt(gNow + 1000);
    EXPECT_TRUE(m_executor.isFadingData("snap"));
    fill("S32", 0, 100);
    ASSERT_EQ(0u, m_executor.onRecalled("snap", 255));
    tickAt(gNow + 500);
    EXPECT_EQ(50, uniformShadow());

    ASSERT_EQ(0u, m_executor.stop("snap"));
    EXPECT_EQ(0u, m_executor.runningCount());
    EXPECT_EQ(0u, m_executor.getState("snap"));
}

}  // namespace
}  // namespace fadetime_test

namespace fadetime_test {
namespace {

// These tests read the counters of RecordingMutex, which are static and so carry over from one
// test to the next unless they are set back.
class LockOrderTest : public FadeFixture {};

// Every shared-lock request made while the shadow's lock is held is counted by the fixture.
TEST_F(LockOrderTest, NoSharedLockInsideTheShadowLock) {
    fill("S32", 100, 0);
    fill("S32N", 5, 0);
    PDB::SnapshotContentsList whole;
    // Taking the whole component brings in parameters with a rule, without one and with text, so
    // the ways an element can be handled all run under the lock check.
    ASSERT_EQ(0u, whole.addComponent(original(), PDB::UniqId(1)));
    ASSERT_EQ(0u, m_executor.requestAddData<FADETIME::LinearFadingItem>("w", whole, 0, 1000));
    ASSERT_EQ(0u, m_executor.onRecalled("w", 255));
    // The steps of 50 ms go past the end of the fade at 2000, so the stopping tick and an idle one
    // are covered too.
    for (uint32 t = 1050; t <= 2100; t += 50) {
        gNow = t;
        ASSERT_EQ(0u, m_executor.onTimer());
    }
    EXPECT_EQ(0u, m_executor.getState("w"));
    EXPECT_EQ(100, s32(shadow(), "S32", 3, 3));
    // A jump, and a non-fading start.
    fill("S32", 0, 100);
    ASSERT_EQ(0u, m_executor.onRecalled("w", 255));
    gNow = 2200;
    ASSERT_EQ(0u, m_executor.onTimer());
    // The item is running since the recall at 2100, so this one jumps to the destination and the
    // shadow holds the original's 0 at once.
    ASSERT_EQ(0u, m_executor.onRecalled("w", 255));
    EXPECT_EQ(0, s32(shadow(), "S32", 3, 3));
    ASSERT_EQ(0u, m_executor.requestAddData<FADETIME::NonFadingItem>("n", whole, 0, 0));
    ASSERT_EQ(0u, m_executor.onRecalled("n", 255));
    ASSERT_EQ(0u, m_executor.onTimer());
    EXPECT_EQ(0, RecordingMutex::violations.load());

    // The recorder sees the wrong order when it happens.
    unsigned const c = comp();
    unsigned const a = addr("S32");
    // Proves that the counter works, since a count of 0 above would mean little otherwise. Reading
    // paramInfo of the original asks for the shared lock while the shadow's is held, which is the
    // order the executor must avoid, as two threads taking the locks in opposite orders can block
    // each other. The count is then set back to 0 for the tests that follow.
    ASSERT_EQ(0u, m_executor.writeLock());
    (void)original().paramInfo(c, a);
    ASSERT_EQ(0u, m_executor.writeUnlock());
    EXPECT_EQ(1, RecordingMutex::violations.load());
    RecordingMutex::violations = 0;
}

// Run under -DVELUM_TSAN=ON: a writer of "Component" races the ticks of a fade.
TEST_F(LockOrderTest, WriterOfTheOriginalDuringTicks) {
    fill("S32", 100, 0);
    PDB::SnapshotContentsList whole;
    ASSERT_EQ(0u, whole.addComponent(original(), PDB::UniqId(1)));
    ASSERT_EQ(0u, m_executor.requestAddData<FADETIME::LinearFadingItem>("w", whole, 0, 1000));
    ASSERT_EQ(0u, m_executor.onRecalled("w", 255));
    std::atomic<bool> done{false};
    // Looked up before the thread starts and captured by reference. The writer changes S32N and
    // not S32, so the final value of S32 stays predictable whatever the timing.
    unsigned const c = comp();
    unsigned const a = addr("S32N");
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !done.load(); ++i) {
            (void)original().setSInt32(c, a, static_cast<unsigned>(i) % kX, 0, i % 100, 255);
        }
    });
    for (uint32 t = 1050; t <= 2050; t += 50) {
        gNow = t;
        ASSERT_EQ(0u, m_executor.onTimer());
    }
    // Ends the writer early if it has not yet made its 2000 writes. The join has to come before
    // the locals it refers to go out of scope.
    done = true;
    writer.join();
    EXPECT_EQ(100, s32(shadow(), "S32", 0, 0));
}

}  // namespace
}  // namespace fadetime_test
