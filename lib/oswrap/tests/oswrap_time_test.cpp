/*
 * Tests the millisecond timers against a clock the tests set by hand, then the real clock calls
 * and the atomic helpers. FakeClock puts fakeNow in the place the timers read their time from, so
 * a test moves time by assigning gNow, and expiry, wrap-around and a clock set back are checked to
 * the millisecond without sleeping. None of these tests initialises the layer, so the functions
 * called here have to work without it.
 */
#include <sys/time.h>

#include <atomic>

#include "oswrap_private.h"
#include "oswrap_test_util.h"

namespace {

// A millisecond count the test sets; the timers read it in place of the clock.
std::atomic<uint32> gNow{0};
uint32 fakeNow() { return gNow.load(); }

// The hook is a plain function pointer, which is why the count lives in a global. Teardown takes
// the hook out again so that later tests don't read a stale count.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override { oswrap_detail::timerClock.store(&fakeNow); }
    void TearDown() override { oswrap_detail::timerClock.store(nullptr); }
};

TEST_F(FakeClock, OneShotExpiresAndStaysExpired) {
    gNow = 1000;
    T_OSW_TIMER_MS t;
    ASSERT_EQ(oswrap_svcInitTimerMs(&t), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), OSWRAP_E_OBJ) << "stopped";
    ASSERT_EQ(oswrap_svcStartOneshotTimerMs(&t, 100), OSWRAP_E_OK);
    // Started at 1000 for 100 ms: still running at 1099, expired at 1100. The step back to 1050
    // shows that expiry is remembered and not worked out anew from the clock.
    struct {
        uint32 now, rc;
    } const steps[] = {{1000, 0}, {1099, 0}, {1100, OSWRAP_TIMEUP}, {1050, OSWRAP_TIMEUP}, {5000, OSWRAP_TIMEUP}};
    for (auto const& s : steps) {
        gNow = s.now;
        EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), s.rc) << "at " << s.now;
    }
    EXPECT_EQ(oswrap_svcIsActiveTimerMs(&t), OSWRAP_E_OK) << "expired counts as active";
    // The count still stands at 5000, so the new 10 ms have only begun and the check reports a
    // running timer.
    ASSERT_EQ(oswrap_svcStartOneshotTimerMs(&t, 10), OSWRAP_E_OK) << "restart from expired";
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_svcStopTimerMs(&t), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_svcIsActiveTimerMs(&t), OSWRAP_E_OBJ);
}

// When the count has wrapped below the start, the check moves the start to now and keeps the
// remaining time. From 0xFFFFFFF0 to 0x10 is 32 ms, so 100 - 32 = 68 ms are left, and the timer
// still expires 100 ms after it was started.
TEST_F(FakeClock, OneShotAcrossTheWrapIsRebased) {
    gNow = 0xFFFFFFF0u;
    T_OSW_TIMER_MS t;
    (void)oswrap_svcInitTimerMs(&t);
    ASSERT_EQ(oswrap_svcStartOneshotTimerMs(&t, 100), OSWRAP_E_OK);
    gNow = 0x10;  // 32 ms later
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), OSWRAP_E_OK);
    EXPECT_EQ(t.start, 0x10u);
    EXPECT_EQ(t.duration, 68u);
    gNow = 0x10 + 67;
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), OSWRAP_E_OK);
    gNow = 0x10 + 68;
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), OSWRAP_TIMEUP);
}

// A count below the start looks like a wrap here too, but the unsigned difference 40000 - 50000 is
// over four billion ms, far beyond the 100 ms asked for, so the timer is expired.
TEST_F(FakeClock, ClockSetBackExpiresAOneShot) {
    gNow = 50000;
    T_OSW_TIMER_MS t;
    (void)oswrap_svcInitTimerMs(&t);
    ASSERT_EQ(oswrap_svcStartOneshotTimerMs(&t, 100), OSWRAP_E_OK);
    gNow = 40000;
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), OSWRAP_TIMEUP);
}

TEST_F(FakeClock, ModesExcludeEachOther) {
    gNow = 10;
    T_OSW_TIMER_MS t;
    (void)oswrap_svcInitTimerMs(&t);
    ASSERT_EQ(oswrap_svcStartFreerunTimerMs(&t), OSWRAP_E_OK);
    // A refused start must leave the running stopwatch as it was, which the state check confirms.
    EXPECT_EQ(oswrap_svcStartOneshotTimerMs(&t, 5), OSWRAP_E_OBJ);
    EXPECT_EQ(t.state, OSWRAP_TIMER_FREERUN);
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(&t), OSWRAP_E_OBJ);
    gNow = 35;
    uint32 elapsed = 0;
    // Started at 10 and read at 35, so 25 ms have passed: under a limit of 26, but a limit of 25
    // counts as reached.
    EXPECT_EQ(oswrap_svcWatchFreerunTimerMs(&t, &elapsed, 26), OSWRAP_E_OK);
    EXPECT_EQ(elapsed, 25u);
    EXPECT_EQ(oswrap_svcWatchFreerunTimerMs(&t, &elapsed, 25), OSWRAP_TIMEUP);
    EXPECT_EQ(oswrap_svcWatchFreerunTimerMs(&t, nullptr, 0), OSWRAP_TIMEUP) << "limit 0 is reached at once";
    ASSERT_EQ(oswrap_svcStartFreerunTimerMs(&t), OSWRAP_E_OK) << "a running stopwatch restarts";
    EXPECT_EQ(oswrap_svcWatchFreerunTimerMs(&t, &elapsed, 1), OSWRAP_E_OK);
    EXPECT_EQ(elapsed, 0u);

    T_OSW_TIMER_MS o;
    (void)oswrap_svcInitTimerMs(&o);
    ASSERT_EQ(oswrap_svcStartOneshotTimerMs(&o, 1), OSWRAP_E_OK);
    gNow = 100;
    ASSERT_EQ(oswrap_svcCheckOneshotTimerMs(&o), OSWRAP_TIMEUP);
    // Even an expired one-shot keeps its mode, so it can't be started as a stopwatch.
    EXPECT_EQ(oswrap_svcStartFreerunTimerMs(&o), OSWRAP_E_OBJ);
    // A refused watch must still write the elapsed time, as 0.
    elapsed = 7;
    EXPECT_EQ(oswrap_svcWatchFreerunTimerMs(&o, &elapsed, 1), OSWRAP_E_OBJ);
    EXPECT_EQ(elapsed, 0u);
}

TEST(OswrapTimer, NullTimerIsRefused) {
    EXPECT_EQ(oswrap_svcInitTimerMs(nullptr), OSWRAP_E_PAR);
    EXPECT_EQ(oswrap_svcStartOneshotTimerMs(nullptr, 1), OSWRAP_E_PAR);
    EXPECT_EQ(oswrap_svcCheckOneshotTimerMs(nullptr), OSWRAP_E_PAR);
    EXPECT_EQ(oswrap_svcStartFreerunTimerMs(nullptr), OSWRAP_E_PAR);
    EXPECT_EQ(oswrap_svcWatchFreerunTimerMs(nullptr, nullptr, 0), OSWRAP_E_PAR);
    EXPECT_EQ(oswrap_svcIsActiveTimerMs(nullptr), OSWRAP_E_PAR);
}

TEST(OswrapClock, MillisecondCountFollowsTheWallClock) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // The count is the wall clock in milliseconds cut to 32 bits, so the expected value is cut the
    // same way.
    uint32 const expected = static_cast<uint32>(uint64(tv.tv_sec) * 1000u + uint64(tv.tv_usec) / 1000u);
    uint32 count = 0;
    EXPECT_EQ(oswrap_Get1msCount(&count), OSWRAP_E_OK);
    // The unsigned difference stays right across a wrap, and a count that ran behind would give a
    // huge number and fail.
    EXPECT_LT(count - expected, 5000u);
    // One more than the largest valid microsecond value, so a call that didn't write it would
    // fail.
    uint32 s = 0, us = 1000000;
    EXPECT_EQ(oswrap_Get1usCount(&s, &us), OSWRAP_E_OK);
    EXPECT_LT(us, 1000000u);
    EXPECT_LT(s - static_cast<uint32>(tv.tv_sec), 5u);
    EXPECT_EQ(oswrap_WaiTsk(0), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_WaiTsk(2), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_CnvSysClk(1234), 1234u);
    EXPECT_EQ(oswrap_CnvSysClkToMsec(77), 77u);
    EXPECT_EQ(oswrap_VsysClk(), OSWRAP_E_NOSPT);
    EXPECT_EQ(oswrap_RefSys(), OSWRAP_E_NOSPT);
    EXPECT_EQ(oswrap_RotRdq(), OSWRAP_E_OK);
}

TEST(OswrapAtomic, ReturnThePreviousValue) {
    uint32 v = 5;
    EXPECT_EQ(oswrap_InterlockedIncrement(&v), 5u);
    EXPECT_EQ(v, 6u);
    // The new value comes before the compared one: 7 is stored because the variable holds 6.
    // Further down it holds 5, so nothing is stored and 5 is returned.
    EXPECT_EQ(oswrap_InterlockedCompareExchange(&v, 7, 6), 6u);
    EXPECT_EQ(v, 7u);
    v = 5;
    EXPECT_EQ(oswrap_InterlockedCompareExchange(&v, 7, 6), 5u);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(oswrap_InterlockedDecrement(&v), 5u);
    EXPECT_EQ(v, 4u);
    v = 0;
    // No stop at zero: the decrement wraps to 0xFFFFFFFF.
    EXPECT_EQ(oswrap_InterlockedDecrement(&v), 0u);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(oswrap_InterlockedExchange(&v, 9), 0xFFFFFFFFu);
    EXPECT_EQ(v, 9u);
}

}  // namespace
