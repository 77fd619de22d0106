/*
 * Exercises the layer's event flags from outside: waiting, polling, setting, clearing, deletion,
 * and the end of the layer under a blocked thread. The tests create their flags through makeFlag
 * and mostly judge them by result codes and by patternOf, which itself empties a flag that has the
 * clear attribute. Where a flag is deleted or the layer ended under a waiter, Sleepers first
 * confirms that the waiter is asleep. A test that calls oswrap_exit has to call oswrap_init again,
 * because the fixture's teardown expects a layer it can end.
 */
#include <atomic>
#include <thread>

#include "oswrap_test_util.h"

using oswrap_test::Layer;
using oswrap_test::msSince;
using oswrap_test::Sleepers;

namespace {

// A failed creation is only recorded with EXPECT, since ASSERT can't be used in a function that
// returns a value.
uint16 makeFlag(uint32 attr, uint32 pattern) {
    T_OSW_CFLG cflg = {nullptr, attr, pattern, "flag"};
    uint16 id = 0;
    EXPECT_EQ(oswrap_AcreFlg(&id, &cflg), OSWRAP_E_OK);
    return id;
}

// Reads the pattern; clears it on a flag with the clear attribute.
uint32 patternOf(uint16 id) {
    uint32 p = 0;
    // An AND-mode poll for no bits is always satisfied and reports the whole pattern.
    EXPECT_EQ(oswrap_PolFlg(&p, id, 0, OSWRAP_TWF_ANDW), OSWRAP_E_OK);
    return p;
}

// The last three columns give the outcome of a wait; a poll must match them too, except in the
// termination row. In the first row 0x6 & 0x3 is 0x2, enough for OR, yet the whole pattern 0x6 is
// reported.
struct WaitCase {
    char const* what;
    uint32 attr, initial, wanted, mode;
    uint32 rc, reported, left;
};

TEST_F(Layer, WaitAndPollOutcomes) {
    WaitCase const cases[] = {
        {"OR: any wanted bit", 0, 0x6, 0x3, OSWRAP_TWF_ORW, OSWRAP_E_OK, 0x6, 0x6},
        {"OR: termination bit alone satisfies", 0, 0x10000, 0x1, OSWRAP_TWF_ORW, OSWRAP_E_OK, 0x10000, 0x10000},
        {"AND: all wanted bits", 0, 0x7, 0x3, OSWRAP_TWF_ANDW, OSWRAP_E_OK, 0x7, 0x7},
        {"AND: one wanted bit missing", 0, 0x1, 0x3, OSWRAP_TWF_ANDW, OSWRAP_E_TMOUT, 0, 0x1},
        {"OR: nothing wanted is set", 0, 0x8, 0x1, OSWRAP_TWF_ORW, OSWRAP_E_TMOUT, 0, 0x8},
        {"clear attribute takes every bit read", OSWRAP_TA_CLR, 0x9, 0x1, OSWRAP_TWF_ORW, OSWRAP_E_OK, 0x9, 0},
        {"clear attribute on a miss keeps the pattern", OSWRAP_TA_CLR, 0x8, 0x1, OSWRAP_TWF_ORW, OSWRAP_E_TMOUT, 0,
         0x8},
    };
    for (WaitCase const& c : cases) {
        for (bool poll : {false, true}) {
            // Wait and poll each get a new flag, so a pattern cleared by one can't spoil the
            // other.
            uint16 const id = makeFlag(c.attr, c.initial);
            // The filler value shows that a miss writes 0 instead of leaving the variable alone.
            uint32 reported = 0xDEAD;
            uint32 const rc = poll ? oswrap_PolFlg(&reported, id, c.wanted, c.mode)
                                   : oswrap_TwaiFlg(&reported, id, c.wanted, c.mode, 0);
            // Only waits treat the termination bit as wanted.
            bool const termOnly = c.initial == 0x10000 && poll;
            // With 0x10000 set and 0x1 wanted, the wait succeeds and reports 0x10000, while the
            // poll times out and reports 0.
            EXPECT_EQ(rc, termOnly ? OSWRAP_E_TMOUT : c.rc) << c.what << (poll ? " (poll)" : " (wait)");
            EXPECT_EQ(reported, termOnly ? 0u : c.reported) << c.what << (poll ? " (poll)" : " (wait)");
            EXPECT_EQ(patternOf(id), c.left) << c.what << (poll ? " (poll)" : " (wait)");
            EXPECT_EQ(oswrap_DelFlg(id), OSWRAP_E_OK);
        }
    }
}

TEST_F(Layer, NullPatternPointerIsAllowed) {
    uint16 const id = makeFlag(0, 1);
    EXPECT_EQ(oswrap_TwaiFlg(nullptr, id, 1, OSWRAP_TWF_ORW, 0), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_PolFlg(nullptr, id, 2, OSWRAP_TWF_ORW), OSWRAP_E_TMOUT);
}

// The mask names the bits to keep: 0xF0F0 & 0x0FF0 leaves 0x00F0, and mask 0 empties the flag.
TEST_F(Layer, ClearKeepsTheMaskBits) {
    uint16 const id = makeFlag(0, 0);
    struct {
        uint32 before, mask, after;
    } const cases[] = {{0xFF, 0, 0}, {0x3, 0xFFFFFFFE, 0x2}, {0xF0F0, 0x0FF0, 0x00F0}};
    for (auto const& c : cases) {
        // One flag serves all rows, so bits left by the row before must go first.
        ASSERT_EQ(oswrap_ClrFlg(id, 0), OSWRAP_E_OK);
        ASSERT_EQ(oswrap_SetFlg(id, c.before), OSWRAP_E_OK);
        ASSERT_EQ(oswrap_ClrFlg(id, c.mask), OSWRAP_E_OK);
        EXPECT_EQ(patternOf(id), c.after) << std::hex << c.before << " & " << c.mask;
    }
}

TEST_F(Layer, TimedWaitRunsOut) {
    uint16 const id = makeFlag(0, 0);
    auto const start = std::chrono::steady_clock::now();
    uint32 p = 0xDEAD;
    EXPECT_EQ(oswrap_TwaiFlg(&p, id, 1, OSWRAP_TWF_ORW, 1500), OSWRAP_E_TMOUT);
    long long const ms = msSince(start);
    // The lower limit allows 10 ms of clock rounding; the upper one is wide, so a loaded machine
    // doesn't fail the test.
    EXPECT_GE(ms, 1490);
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(p, 0u);
}

TEST_F(Layer, SetFromAnotherThreadWakesTheWaiter) {
    uint16 const id = makeFlag(OSWRAP_TA_CLR, 0);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(oswrap_SetFlg(id, 0x100), OSWRAP_E_OK);  // not wanted: the waiter sleeps on
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(oswrap_SetFlg(id, 0x4), OSWRAP_E_OK);
    });
    uint32 p = 0;
    EXPECT_EQ(oswrap_WaiFlg(&p, id, 0x4, OSWRAP_TWF_ORW), OSWRAP_E_OK);
    // 0x100 is still in the pattern as well, because an unsatisfied wait clears nothing, so only
    // the wanted bit is compared.
    EXPECT_EQ(p & 0x4, 0x4u);
    setter.join();
}

// Bit 0 passes back and forth: the setter sets it only after seeing it clear, the waiter clears it
// only after its wait. A set that fell between the waiter's test and its sleep without waking it
// would leave both sides stuck until the 10 s timeout fails the round.
TEST_F(Layer, NoSetIsLostBetweenTestAndSleep) {
    uint16 const id = makeFlag(0, 0);
    constexpr int kRounds = 2000;
    std::thread setter([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (patternOf(id) & 1) std::this_thread::yield();
            ASSERT_EQ(oswrap_SetFlg(id, 1), OSWRAP_E_OK);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(oswrap_TwaiFlg(nullptr, id, 1, OSWRAP_TWF_ORW, 10000), OSWRAP_E_OK) << "round " << i;
        ASSERT_EQ(oswrap_ClrFlg(id, ~1u), OSWRAP_E_OK);
    }
    setter.join();
}

// Deleting a flag wakes every sleeper with the not-existing code, also when the id is at once
// used again.
TEST_F(Layer, DeletionWakesEveryWaiter) {
    for (bool recreate : {false, true}) {
        uint16 const id = makeFlag(0, 0);
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        Sleepers sleepers(3);
        size_t index = 0;
        // Two endless waits and one timed wait, so both ways of blocking have to notice the
        // deletion.
        for (uint32 timeout : {OSWRAP_TMO_FEVR, OSWRAP_TMO_FEVR, 60000u}) {
            // timeout and index change with each pass of the loop, so the thread needs its own
            // copies.
            waiters.emplace_back([&, timeout, index] {
                uint32 p = 0xDEAD;
                sleepers.announce(index);
                EXPECT_EQ(oswrap_TwaiFlg(&p, id, 1, OSWRAP_TWF_ORW, timeout), OSWRAP_E_NOEXS);
                EXPECT_EQ(p, 0u);
                ++woken;
            });
            ++index;
        }
        // Without this a late thread could start its wait after the deletion and, with recreate,
        // block on the new flag.
        ASSERT_TRUE(sleepers.allAsleep());
        auto const start = std::chrono::steady_clock::now();
        ASSERT_EQ(oswrap_DelFlg(id), OSWRAP_E_OK);
        if (recreate) {
            T_OSW_CFLG cflg = {nullptr, 0, 0, "again"};
            ASSERT_EQ(oswrap_CreFlg(1, &cflg), OSWRAP_E_OK);
            uint16 again = 0;
            ASSERT_EQ(oswrap_AcreFlg(&again, &cflg), OSWRAP_E_OK);
            EXPECT_EQ(again, id);
        }
        for (std::thread& t : waiters) t.join();
        EXPECT_EQ(woken.load(), 3);
        // Well under the 60 s timeout, so the timed waiter was woken and did not just run out.
        EXPECT_LT(msSince(start), 30000);
        if (recreate) {
            EXPECT_EQ(oswrap_DelFlg(id), OSWRAP_E_OK);
            EXPECT_EQ(oswrap_DelFlg(1), OSWRAP_E_OK);
        }
    }
}

TEST_F(Layer, ExitWakesAWaiter) {
    uint16 const id = makeFlag(0, 0);
    Sleepers sleepers(1);
    std::thread waiter([&] {
        sleepers.announce(0);
        EXPECT_EQ(oswrap_WaiFlg(nullptr, id, 1, OSWRAP_TWF_ORW), OSWRAP_E_NOEXS);
    });
    ASSERT_TRUE(sleepers.allAsleep());
    ASSERT_EQ(oswrap_exit(), OSWRAP_E_OK);
    // The waiter has to be out of the old layer before a new one is set up.
    waiter.join();
    ASSERT_EQ(oswrap_init(), OSWRAP_E_OK);
}

}  // namespace
