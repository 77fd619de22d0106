/*
 * Checks the timer classes against the real clock, from wrapping time arithmetic up to the tick
 * source that calls back from its own task. ObjectTimer and ThreadTimerManager are driven by hand:
 * the test sleeps past a period, calls run() on its own thread and looks at what the observer
 * recorded. OSTimer is a shared instance, so both of its tests stop it before they end. Sleeps may
 * last longer than asked, so the checks use lower bounds, remainders or measured time rather than
 * exact durations.
 */
#include "tms_Defs.h"
#include "tms_OSTimer.h"
#include "tms_ThreadTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace TMS;

namespace {

// Records the id and count of each call in order. It needs no lock because run() calls it on the
// test's own thread.
struct Observer : IObjectTimerObserver {
    std::vector<std::pair<uint32, uint32>> calls;
    uint32 onTimer(uint32 id, uint32 count) override {
        calls.push_back({id, count});
        return 0;
    }
};

}  // namespace

TEST(ThreadTime, DifferencesWrap) {
    // Time is a 32-bit counter that wraps: from 0xFFFFFFFB it takes 5 steps to reach 0 and 5 more
    // to reach 5, hence 10.
    EXPECT_EQ(diffTime(5, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(diffTime(10, 5), 5u);
    EXPECT_EQ(offsetTime(0xFFFFFFFFu, 2), 1u);
    // A negative offset wraps backwards: 1 minus 2 gives 0xFFFFFFFF.
    EXPECT_EQ(offsetTime(1, -2), 0xFFFFFFFFu);
}

TEST(ObjectTimer, PeriodicTimerKeepsItsPhase) {
    Observer o;
    ObjectTimer t;
    ASSERT_EQ(t.initialize(4, 100, false, o), 0u);
    ASSERT_EQ(t.start(), 0u);
    // The start stamp is the reference for the phase: later stamps must lie a whole number of 100
    // ms periods after it.
    const uint32 phase = t.previousTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(350));  // a busy thread
    ASSERT_EQ(t.run(), 0u);
    ASSERT_EQ(o.calls.size(), 1u);  // once, however many periods passed
    // A sleep of 350 ms gives 3 periods, with the stamp moved on by 300 and not by 350. A slower
    // machine may give more, so the number is computed and not fixed.
    const uint32 periods = diffTime(t.previousTime(), phase) / 100;
    EXPECT_EQ(diffTime(t.previousTime(), phase) % 100, 0u);
    EXPECT_GE(periods, 3u);
    EXPECT_EQ(o.calls[0], std::make_pair(4u, 1u));  // the next count
    EXPECT_EQ(t.getCount(), periods);               // every missed period counted
    // The next call comes on the old phase and hands over the jumped count.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    ASSERT_EQ(t.run(), 0u);
    ASSERT_GE(o.calls.size(), 2u);
    // With 3 periods counted, the next call hands over at least 4, although the observer has been
    // called only once before.
    EXPECT_GT(o.calls[1].second, periods);
    EXPECT_EQ(diffTime(t.previousTime(), phase) % 100, 0u);
}

TEST(ObjectTimer, OneShotAndStates) {
    Observer o;
    ObjectTimer t;
    EXPECT_FALSE(t.isValid());
    EXPECT_EQ(t.start(), 0x80000000u);
    // An interval of 0 is refused and leaves the timer invalid, yet the same object can be
    // initialized again with a good interval.
    EXPECT_EQ(t.initialize(1, 0, true, o), 0x80000002u);
    EXPECT_FALSE(t.isValid());
    ASSERT_EQ(t.initialize(1, 20, true, o), 0u);
    EXPECT_EQ(t.run(), 0u);  // stopped: nothing
    ASSERT_EQ(t.start(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
    EXPECT_EQ(t.run(), 0u);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].second, 1u);
    EXPECT_FALSE(t.isRunning());
    // The observer was given count 1, but a one-shot timer that has fired is stopped and its own
    // count is back at 0.
    EXPECT_EQ(t.getCount(), 0u);
    EXPECT_EQ(t.release(), 0u);
    EXPECT_EQ(t.getTimerId(), 0xFFFFFFFFu);
}

TEST(ThreadTimerManager, AddFindDelete) {
    // Declared before the manager, so it is destroyed after the manager that uses it.
    TMSMutex mutex("timers");
    Observer o;
    ThreadTimerManager m;
    EXPECT_TRUE(m.getTimer(1).isNull());  // no mutex yet
    EXPECT_EQ(m.addTimer(1), 0x80000004u);
    ASSERT_EQ(m.initialize(mutex), 0u);
    EXPECT_EQ(m.addTimer(1, 50, false, o), 0u);
    // The result tells only that the entry was added, not that its interval was accepted.
    EXPECT_EQ(m.addTimer(2, 0, false, o), 0u);  // refused interval: stays invalid, still 0
    EXPECT_FALSE(m.getTimer(1).isNull());
    EXPECT_FALSE(m.getTimer(1).isRunning());  // added stopped

    // An unknown id yields a null timer object instead of a failure, so calls can be chained
    // without a check; its start() answers 0 and does nothing visible.
    IObjectTimer& missing = m.getTimer(9);
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(missing.getTimerId(), 0xFFFFFFFFu);
    EXPECT_EQ(missing.start(), 0u);

    EXPECT_EQ(m.deleteTimer(9, false), 0x80000009u);
    EXPECT_EQ(m.deleteTimer(1, true), 0u);
    EXPECT_TRUE(m.getTimer(1).isNull());
    EXPECT_EQ(m.addTimer(3, 10, false, o), 0u);
    EXPECT_EQ(m.deleteTimer(3, false), 0u);
    EXPECT_TRUE(m.getTimer(3).isNull());
}

TEST(ThreadTimerManager, ObserverMayDeleteItsTimer) {
    TMSMutex mutex("timers");
    ThreadTimerManager m;
    ASSERT_EQ(m.initialize(mutex), 0u);
    // Deletes the very timer that is calling it, so the manager has to cope with an entry that
    // disappears in the middle of its run().
    struct Deleter : IObjectTimerObserver {
        ThreadTimerManager* m = nullptr;
        int calls = 0;
        uint32 onTimer(uint32 id, uint32) override {
            ++calls;
            return m->deleteTimer(id, false);
        }
    } d;
    d.m = &m;
    ASSERT_EQ(m.addTimer(1, 5, false, d), 0u);
    ASSERT_EQ(m.getTimer(1).start(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(m.run(), 0u);
    // About six periods of 5 ms went by, but one run() makes one call, and the second run() finds
    // no timer left.
    EXPECT_EQ(d.calls, 1);
    EXPECT_TRUE(m.getTimer(1).isNull());
    EXPECT_EQ(m.run(), 0u);
    EXPECT_EQ(d.calls, 1);
}

TEST(OSTimer, StartAndStopGuards) {
    struct Ticks : IOSTimerCallback {
        // The counter is atomic because the tick task increments it while the test thread reads
        // it.
        std::atomic<int> n{0};
        uint32 onOSTimer() override {
            ++n;
            return 0;
        }
    } ticks;
    OSTimer& timer = OSTimer::getInstance();
    EXPECT_EQ(timer.stop(), 0x80000000u);  // not running
    EXPECT_EQ(timer.start(0, ticks), 0x80000000u);
    // Taken before start() so that the measured time covers the whole life of the timer and the
    // upper bound below holds.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(timer.start(10, ticks), 0u);
    EXPECT_EQ(timer.start(10, ticks), 0x80000000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Counted, not timed: at least five ticks, however slowly the tick task is scheduled.
    for (int i = 0; i < 20000 && ticks.n < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(timer.stop(), 0u);
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    int n = ticks.n;
    EXPECT_GE(n, 5);
    // With 205 ms elapsed the limit is 205 / 10 + 1 = 21; the extra one allows for a tick at the
    // very start.
    EXPECT_LE(n, elapsedMs / 10 + 1);  // never more than one tick an interval
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.n, n);  // no ticks after stop
}

// A callback that names its next tick gets that one and no other; a wish from another thread
// for an earlier one wakes the sleeping source.
TEST(OSTimer, TicksAsPlannedByTheCallback) {
    struct Planner : IOSTimerCallback {
        std::atomic<uint32> delayMs{0xFFFFFFFFu};  // none
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> at;
        uint32 onOSTimer() override {
            {
                // The lock covers only the list and is released before the calls into OSTimer, so
                // the two are not held together.
                std::lock_guard<std::mutex> lock(mutex);
                at.push_back(std::chrono::steady_clock::now());
            }
            const uint32 d = delayMs.load();
            if (d == 0xFFFFFFFFu) OSTimer::getInstance().planNoTick();
            else OSTimer::getInstance().planNextTick(nowMs(), d);
            return 0;
        }
        size_t ticks() {
            std::lock_guard<std::mutex> lock(mutex);
            return at.size();
        }
    } planner;
    OSTimer& timer = OSTimer::getInstance();
    ASSERT_EQ(timer.start(10, planner), 0u);
    for (int i = 0; i < 20000 && planner.ticks() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The 100 ms would have room for ten ticks of the 10 ms interval given to start(), so a single
    // one shows that the plan replaces the interval.
    EXPECT_EQ(planner.ticks(), 1u);  // the first tick always comes, then none was asked for

    // Set before tickBy() so that the tick it brings about already reads 30 and plans its
    // successor.
    planner.delayMs = 30;
    timer.tickBy(nowMs(), 0);
    for (int i = 0; i < 20000 && planner.ticks() < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Ends the chain: a tick already planned may still come, and that one asks for no other.
    planner.delayMs = 0xFFFFFFFFu;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(timer.stop(), 0u);
    std::lock_guard<std::mutex> lock(planner.mutex);
    ASSERT_GE(planner.at.size(), 6u);
    // From the second tick on, each came no sooner than the 30 ms asked for (whole ticks: 30 ms).
    for (size_t i = 2; i < planner.at.size(); ++i)
        EXPECT_GE(planner.at[i] - planner.at[i - 1], std::chrono::microseconds(29500)) << "tick " << i;
}
