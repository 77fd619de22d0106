// The shared recursive lock of the file lists.
#include "hlib_TestHooks.h"
#include "mmsf_RecursiveMutex.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using DIVOZAV::RecursiveMutex;

// Spins until state holds exactly value. There is no timeout, so a value that is skipped or never
// stored hangs the test instead of failing it.
void waitFor(const std::atomic<int>& state, int value) {
    while (state.load() != value) {
        std::this_thread::yield();
    }
}

// The owner must survive the first end() and go back to 0xFFFF, the value for a free lock, only at
// the second: two begins need two ends.
TEST(RecursiveMutex, NestedBeginAndEndLeaveItFree) {
    RecursiveMutex m("list");
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(0u, m.begin());
    EXPECT_EQ(0u, m.begin());
    EXPECT_NE(0xFFFF, m.owner());
    EXPECT_EQ(0u, m.end());
    EXPECT_NE(0xFFFF, m.owner());
    EXPECT_EQ(0u, m.end());
    EXPECT_EQ(0xFFFF, m.owner());
}

TEST(RecursiveMutex, EndFromNonOwnerIsRefusedWithDebugBreak) {
    RecursiveMutex m(nullptr);
    hlib_test::resetHooks();
    // Free: nobody owns it.
    EXPECT_EQ(RecursiveMutex::E_NOT_OWNER, m.end());
    ASSERT_EQ(0u, m.begin());
    const uint16 holder = m.owner();
    uint32 foreign = 0;
    // The refusal depends on the calling thread, so end() has to run on a second one. foreign
    // starts at 0, so the check below passes only if the call really returned the error.
    std::thread other([&] { foreign = m.end(); });
    other.join();
    EXPECT_EQ(RecursiveMutex::E_NOT_OWNER, foreign);
    EXPECT_EQ(holder, m.owner());
    const auto breaks = hlib_test::debugBreaks();
    // One break comes from the end() on the free lock and one from the other thread's, so
    // breaks[1] is the foreign refusal.
    ASSERT_EQ(2u, breaks.size());
    EXPECT_EQ("lib/DIVOzav/mmsf_RecursiveMutex", breaks[1].file);
    EXPECT_EQ(0u, m.end());
    EXPECT_EQ(0xFFFF, m.owner());
}

TEST(RecursiveMutex, WithoutSemaphoreBothAnswerNoSemaphore) {
    std::vector<uint16> taken;
    T_OSW_CSEM csem{nullptr, 0, 1, "filler"};
    // Uses up the semaphores until none can be had, so that the mutex constructed next gets none.
    for (;;) {
        uint16 id = 0;
        if (oswrap_AcreSem(&id, &csem) != OSWRAP_E_OK || id == 0) {
            break;
        }
        taken.push_back(id);
    }
    {
        RecursiveMutex m("none");
        EXPECT_FALSE(m.isValid());
        EXPECT_EQ(RecursiveMutex::E_NO_SEMAPHORE, m.begin());
        EXPECT_EQ(RecursiveMutex::E_NO_SEMAPHORE, m.end());
    }
    // The semaphores must go back before the next mutex is made, which then proves that the
    // shortage was the only cause.
    for (uint16 id : taken) {
        oswrap_DelSem(id);
    }
    RecursiveMutex again("again");
    EXPECT_TRUE(again.isValid());
}

TEST(RecursiveMutex, SecondTaskWaitsForTheOwnersLastEnd) {
    RecursiveMutex m("wait");
    std::atomic<int> state{0};
    ASSERT_EQ(0u, m.begin());
    ASSERT_EQ(0u, m.begin());
    std::thread other([&] {
        state = 1;
        EXPECT_EQ(0u, m.begin());
        state = 2;
        EXPECT_EQ(0u, m.end());
    });
    // State 1 cannot be missed here: the other thread cannot get on to 2 while this one still
    // holds the lock twice.
    waitFor(state, 1);
    EXPECT_EQ(0u, m.end());
    // Still held once: the other task cannot have entered.
    EXPECT_EQ(1, state.load());
    EXPECT_EQ(0u, m.end());
    waitFor(state, 2);
    other.join();
    EXPECT_EQ(0xFFFF, m.owner());
}

} // namespace
