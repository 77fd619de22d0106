#include "tms_TMSMutex.h"

#include "hlib_TestHooks.h"
#include "tms_TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace TMS;
using tms_test::sawBreak;

namespace {

const char* kFile = "lib/TMS/TMSMutex";

// Starts a task that takes the mutex and reports when it holds it.
struct Contender {
    std::atomic<bool> holds{false};
    std::atomic<bool> letGo{false};
    std::thread thread;
    explicit Contender(const TMSMutex& m) {
        thread = std::thread([this, &m] {
            m.begin();
            holds = true;
            while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m.end();
        });
    }
    ~Contender() {
        letGo = true;
        thread.join();
    }
    // The contender must still be blocked after a while; a broken lock would let it in.
    bool stillBlocked() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !holds;
    }
    // True once the contender holds the mutex; false after about 20 s.
    bool waitHolds() {
        for (int i = 0; i < 20000 && !holds; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holds;
    }
};

}  // namespace

TEST(TMSMutex, RecursiveBeginNeedsAsManyEnds) {
    TMSMutex m("rec");
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.begin(), 0u);
    EXPECT_EQ(m.begin(), 0u);
    Contender other(m);
    EXPECT_EQ(m.end(), 0u);
    EXPECT_TRUE(other.stillBlocked());  // one level still held
    EXPECT_EQ(m.end(), 0u);
    EXPECT_TRUE(other.waitHolds());
}

TEST(TMSMutex, UnlockByNonHolderIsRefused) {
    struct Case {
        const char* what;
        bool heldByOther;
        unsigned line;
    };
    const Case cases[] = {
        {"held by another task", true, 113},
        {"held by nobody", false, 109},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hlib_test::resetHooks();
        TMSMutex m("unlock");
        std::unique_ptr<Contender> holder;
        if (c.heldByOther) {
            holder = std::make_unique<Contender>(m);
            EXPECT_TRUE(holder->waitHolds());
        }
        EXPECT_EQ(m.end(), 0x80000005u);
        EXPECT_TRUE(sawBreak(kFile, c.line));
        // The refused unlock must not have released anything: a new contender still waits
        // while this task holds the lock.
        holder.reset();
        EXPECT_EQ(m.begin(), 0u);
        {
            Contender late(m);
            EXPECT_TRUE(late.stillBlocked());
            EXPECT_EQ(m.end(), 0u);
            EXPECT_TRUE(late.waitHolds());
        }
        EXPECT_EQ(m.owner(), 0xFFFF);
    }
}

TEST(TMSMutex, CreationFailureLeavesItInvalid) {
    hlib_test::resetHooks();
    // The automatic semaphore ids run out after at most 151 creations.
    std::vector<std::unique_ptr<TMSMutex>> all;
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
        all.push_back(std::make_unique<TMSMutex>(nullptr));
        failed = !all.back()->isValid();
    }
    ASSERT_TRUE(failed);
    const TMSMutex& bad = *all.back();
    EXPECT_TRUE(sawBreak(kFile, 41));
    EXPECT_EQ(bad.begin(), 0x80000000u);
    EXPECT_EQ(bad.end(), 0x80000000u);
}

TEST(TMSMutex, DestroyingAHeldMutexIsReported) {
    hlib_test::resetHooks();
    {
        TMSMutex m("held");
        m.begin();
        m.begin();
    }
    EXPECT_TRUE(sawBreak(kFile, 49));
    // The semaphore was released with it: a fresh mutex on the reused id is free.
    TMSMutex again("again");
    Contender c(again);
    EXPECT_TRUE(c.waitHolds());
}

TEST(TMSScopedLock, HoldsForTheScopeAndToleratesNoMutex) {
    TMSMutex m("scope");
    {
        TMSScopedLock lock(m);
        EXPECT_NE(m.owner(), 0xFFFF);
        TMSScopedLock again(&m);  // recursive
    }
    EXPECT_EQ(m.owner(), 0xFFFF);

    hlib_test::resetHooks();
    { TMSScopedLock none(nullptr); }
    EXPECT_TRUE(sawBreak(kFile, 57));
}
