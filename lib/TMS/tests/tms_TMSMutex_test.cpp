#include "tms_TMSMutex.h"

#include "hlib_TestHooks.h"
#include "oswrap.h"
#include "tms_TestEnv.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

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

// Runs fn on a plain thread with a stack of its own that is not handed back before the test
// ends, so that no two of these threads share a thread handle.
class FreshThreads {
public:
    ~FreshThreads() {
        for (void* s : m_stacks) munmap(s, kStack);
    }
    bool run(void (*fn)(void*), void* arg) {
        void* stack =
            mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (stack == MAP_FAILED) return false;
        m_stacks.push_back(stack);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, stack, kStack);
        pthread_t t;
        bool ok = pthread_create(&t, &attr, &FreshThreads::body, new Job{fn, arg}) == 0;
        pthread_attr_destroy(&attr);
        return ok && pthread_join(t, nullptr) == 0;
    }

private:
    // Room for what the sanitizers keep on a thread's stack.
    static constexpr size_t kStack = 1024 * 1024;
    struct Job {
        void (*fn)(void*);
        void* arg;
    };
    static void* body(void* p) {
        std::unique_ptr<Job> job(static_cast<Job*>(p));
        job->fn(job->arg);
        return nullptr;
    }
    std::vector<void*> m_stacks;
};

TEST(TMSMutex, WorksAfterManyShortLivedPlainThreads) {
    // Each plain thread names itself as the owner by a task id of the kernel-object layer; the
    // ids of threads that ended must come free again.
    struct Shared {
        TMSMutex m{"ShortLive"};
        std::atomic<int> locked{0};
    } shared;
    ASSERT_TRUE(shared.m.isValid());
    auto lockOnce = [](void* p) {
        Shared& s = *static_cast<Shared*>(p);
        if (s.m.begin() != HLIB_OK) return;
        ++s.locked;
        (void)s.m.end();
    };
    constexpr int kThreads = 1000;
    FreshThreads threads;
    for (int i = 0; i < kThreads; ++i) ASSERT_TRUE(threads.run(lockOnce, &shared));
    EXPECT_EQ(shared.locked.load(), kThreads);
    std::thread late([&] {
        EXPECT_EQ(shared.m.begin(), HLIB_OK);
        EXPECT_EQ(shared.m.end(), HLIB_OK);
    });
    late.join();
}

TEST(TMSMutex, ResultsOfBeginAndEndOnOneTask) {
    // Each step is a begin (+) or an end (-); the table gives every result and whether the task
    // still holds the mutex afterwards.
    struct Case {
        const char* steps;
        std::vector<uint32> results;
        bool holdsAfter;
    };
    const Case cases[] = {
        {"+-", {0, 0}, false},
        {"++-", {0, 0, 0}, true},
        {"++--", {0, 0, 0, 0}, false},
        {"+++---", {0, 0, 0, 0, 0, 0}, false},
        {"-", {0x80000005u}, false},
        {"+--", {0, 0, 0x80000005u}, false},
        {"+-+", {0, 0, 0}, true},
    };
    uint16 self = 0;
    ASSERT_EQ(oswrap_GetTskId(&self), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        TMSMutex m("steps");
        std::vector<uint32> results;
        for (const char* s = c.steps; *s; ++s) results.push_back(*s == '+' ? m.begin() : m.end());
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(m.owner(), c.holdsAfter ? self : 0xFFFF);
        // Whatever the steps left, the mutex serves another task once this one lets go.
        while (m.owner() == self) ASSERT_EQ(m.end(), 0u);
        Contender other(m);
        EXPECT_TRUE(other.waitHolds());
    }
}

TEST(TMSMutex, WaitingTasksAreLetInOneAtATime) {
    TMSMutex m("queue");
    ASSERT_EQ(m.begin(), 0u);
    constexpr int kWaiting = 3;
    std::vector<std::unique_ptr<Contender>> waiting;
    for (int i = 0; i < kWaiting; ++i) waiting.push_back(std::make_unique<Contender>(m));
    for (auto& w : waiting) EXPECT_TRUE(w->stillBlocked());
    ASSERT_EQ(m.end(), 0u);
    // Each release lets exactly one more in; none is left asleep with the mutex free.
    for (int admitted = 1; admitted <= kWaiting; ++admitted) {
        Contender* holder = nullptr;
        for (int i = 0; i < 20000 && holder == nullptr; ++i) {
            for (auto& w : waiting)
                if (w && w->holds) holder = w.get();
            if (holder == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(holder, nullptr) << admitted;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int holding = 0;
        for (auto& w : waiting) holding += (w && w->holds) ? 1 : 0;
        EXPECT_EQ(holding, 1) << admitted;
        for (auto& w : waiting)
            if (w.get() == holder) w.reset();  // lets go, then joins
    }
    EXPECT_EQ(m.owner(), 0xFFFF);
}

TEST(TMSMutex, TasksThatTakeItInTurnNeverOverlap) {
    // Several tasks take the mutex many times, some of them twice over; a plain counter guarded
    // by it must come out exact and nobody may find another inside.
    struct Shared {
        TMSMutex m{"turns"};
        int inside = 0;
        long count = 0;
        std::atomic<int> overlaps{0};
    } s;
    constexpr int kTasks = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([&s, t] {
            for (int i = 0; i < kRounds; ++i) {
                const bool twice = ((i + t) % 3) == 0;
                (void)s.m.begin();
                if (twice) (void)s.m.begin();
                if (s.inside++ != 0) s.overlaps.fetch_add(1);
                ++s.count;
                --s.inside;
                if (twice) (void)s.m.end();
                (void)s.m.end();
            }
        });
    }
    for (auto& t : tasks) t.join();
    EXPECT_EQ(s.overlaps.load(), 0);
    EXPECT_EQ(s.count, static_cast<long>(kTasks) * kRounds);
    EXPECT_EQ(s.m.owner(), 0xFFFF);
}
