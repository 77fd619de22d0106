// The field locks as several tasks see them: recursion, waiting, misplaced unlocks, the
// semaphores behind them, and a mixed load for the thread checker.
#include "devctrl_MMSMutex.h"
#include "devctrl_PrmSemaphore.h"
#include "devctrl_TestWorker.h"

#include "hlib_TestHooks.h"
#include "mms_TestLinkTree.h"
#include "oswrap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using DeviceControl::MMSMutex;
using DeviceControl::PrmSemaphore;
using devctrl_test::Worker;
using Op = uint32 (MMS::IMutex::*)();

// The tests drive MMSMutex, and in two places a bare PrmSemaphore, from several threads and
// compare each answer with 0 or kFail. Holds belong to the calling thread, so a Worker plays a
// second task: run() gives it a call that should return, post() one that may block. Table-driven
// tests keep the calls as IMutex member pointers, so one loop body serves control, set and get
// locks. Besides the answers they compare the recorded debug breaks, which the fixture resets
// before each test.
constexpr uint32 kFail = 0x80000000u;
// Spent in full at each passing check that a waiter is still blocked. Shortening it makes an early
// entry easier to miss; lengthening it only slows the test.
constexpr std::chrono::milliseconds kNothingArrives(100);

// Gives the break lines in the order they were recorded. A break from another file fails the test
// but its line is still collected, so the caller's comparison shows it too.
std::vector<unsigned int> breakLines(char const* file) {
    std::vector<unsigned int> lines;
    for (auto const& b : hlib_test::debugBreaks()) {
        EXPECT_EQ(b.file, file);
        lines.push_back(b.line);
    }
    return lines;
}

// Must run on the thread whose id is wanted, since the id is that of the caller.
uint64 myTask() {
    uint64 task = 0;
    EXPECT_EQ(HLIB::HFastLock::getTaskId(&task), 0u);
    return task;
}

// Guards g_callbacks, because the callbacks run on whichever thread locks or unlocks, Workers
// included.
std::mutex g_callbackMutex;
std::vector<std::string> g_callbacks;

uint32 recordLock(uint64 task) {
    std::lock_guard<std::mutex> g(g_callbackMutex);
    g_callbacks.push_back("L" + std::to_string(task));
    return 0;
}

uint32 recordUnlock(uint64 task) {
    std::lock_guard<std::mutex> g(g_callbackMutex);
    g_callbacks.push_back("U" + std::to_string(task));
    return 0;
}

// Several tests end by expecting no debug breaks at all, so what an earlier test recorded must be
// gone before the next begins. Tests that loop over cases and compare breaks in each one reset
// again per case.
class FieldLocks : public ::testing::Test {
protected:
    void SetUp() override { hlib_test::resetHooks(); }
};

TEST_F(FieldLocks, NestedSetLockTakesTheWriteHoldOnce) {
    g_callbacks.clear();
    PrmSemaphore s(0, 0, recordLock, recordUnlock);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.setPrmLock(), 0u);
    }
    // Only the third unlock may reach the unlock callback; the two before it just undo nesting.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.setPrmUnlock(), 0u);
    }
    std::string const me = std::to_string(myTask());
    // Three locks and three unlocks must leave two entries, one L and one U with this thread's id.
    // The list is read without its mutex, as no other thread has used s yet.
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{"L" + me, "U" + me}));
    // A fourth unlock has no lock to match and must fail without disturbing the free state checked
    // next.
    EXPECT_EQ(s.setPrmUnlock(), kFail);

    // Free for another task again.
    Worker other;
    EXPECT_EQ(other.run([&] { return s.setPrmLock(); }), 0u);
    EXPECT_EQ(other.run([&] { return s.setPrmUnlock(); }), 0u);
    // Still empty despite the failed unlock: s was built with semaphore ids 0, and without ids a
    // misplaced unlock records no break.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

// Task A takes its locks (each at once), task B asks for one and must wait until A's last
// unlock: not after any earlier one.
TEST_F(FieldLocks, WaiterGetsInAtTheHoldersLastUnlock) {
    // One scenario: a takes holderLocks in order, b asks for waiterLock, then a gives
    // holderUnlocks in order. The two lists must match in length and kind, or b would never get in
    // or an unlock would fail.
    struct Case {
        char const* name;
        std::vector<Op> holderLocks;
        Op waiterLock;
        std::vector<Op> holderUnlocks;
        Op waiterUnlock;
    };
    // In the third case A holds set and get, and B wants get. B must still wait after A's
    // getPrmUnlock, because the set hold remains, and gets in after setPrmUnlock.
    Case const cases[] = {
        {"control lock taken twice",
         {&MMS::IMutex::ctrlLock, &MMS::IMutex::ctrlLock},
         &MMS::IMutex::ctrlLock,
         {&MMS::IMutex::ctrlUnlock, &MMS::IMutex::ctrlUnlock},
         &MMS::IMutex::ctrlUnlock},
        {"set lock taken twice",
         {&MMS::IMutex::setPrmLock, &MMS::IMutex::setPrmLock},
         &MMS::IMutex::setPrmLock,
         {&MMS::IMutex::setPrmUnlock, &MMS::IMutex::setPrmUnlock},
         &MMS::IMutex::setPrmUnlock},
        {"the set holder reads at once, another reader waits",
         {&MMS::IMutex::setPrmLock, &MMS::IMutex::getPrmLock},
         &MMS::IMutex::getPrmLock,
         {&MMS::IMutex::getPrmUnlock, &MMS::IMutex::setPrmUnlock},
         &MMS::IMutex::getPrmUnlock},
        {"a writer waits for the last reader",
         {&MMS::IMutex::getPrmLock, &MMS::IMutex::getPrmLock},
         &MMS::IMutex::setPrmLock,
         {&MMS::IMutex::getPrmUnlock, &MMS::IMutex::getPrmUnlock},
         &MMS::IMutex::setPrmUnlock},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        hlib_test::resetHooks();
        MMSMutex m("WtPrm", "WtCtrl");
        // Declared after m, so both threads are joined before the mutex is destroyed.
        Worker a, b;
        for (Op lock : c.holderLocks) {
            // All holder calls go through the same Worker, since a nested lock from another thread
            // would wait instead of nesting.
            ASSERT_EQ(a.run([&] { return (m.*lock)(); }), 0u);
        }
        // Posted, not run: the call is meant to block, and run() would sit out its 20 s bound. The
        // job refers to m and c, which both outlive b.
        b.post([&] { return (m.*c.waiterLock)(); });
        // Says only that b has picked the job up, perhaps not yet that it is inside the lock call;
        // the timed check that follows covers the gap.
        ASSERT_TRUE(b.started());
        // Checking before each unlock finds B waiting after none and after one of the two unlocks,
        // which leaves the second as the one that lets it in.
        for (Op unlock : c.holderUnlocks) {
            // B getting in now would be a fault whenever it happened.
            EXPECT_FALSE(b.finished(kNothingArrives));
            EXPECT_EQ(a.run([&] { return (m.*unlock)(); }), 0u);
        }
        ASSERT_TRUE(b.finished());
        EXPECT_EQ(b.lastResult(), 0u);
        // B must release on its own thread, as the hold is its own.
        EXPECT_EQ(b.run([&] { return (m.*c.waiterUnlock)(); }), 0u);
        EXPECT_TRUE(hlib_test::debugBreaks().empty());
    }
}

// The test's own thread is the task that holds nothing; a Worker holds the lock where the case
// asks for a holder.
TEST_F(FieldLocks, UnlockByATaskThatHoldsNothing) {
    struct Case {
        char const* name;
        bool semaphoreIds;
        Op lock;
        Op unlock;
        bool heldByOther;
        // Expected debug break lines, compared exactly: 240 when another task holds the lock, 233
        // when nobody does, none when there are no semaphore ids.
        std::vector<unsigned int> lines;
    };
    Case const cases[] = {
        {"set lock of another task", true, &MMS::IMutex::setPrmLock, &MMS::IMutex::setPrmUnlock, true, {240}},
        {"set lock held by nobody", true, &MMS::IMutex::setPrmLock, &MMS::IMutex::setPrmUnlock, false, {233}},
        {"control lock of another task", true, &MMS::IMutex::ctrlLock, &MMS::IMutex::ctrlUnlock, true, {240}},
        {"control lock held by nobody", true, &MMS::IMutex::ctrlLock, &MMS::IMutex::ctrlUnlock, false, {233}},
        {"no semaphore ids, set lock of another task", false, &MMS::IMutex::setPrmLock, &MMS::IMutex::setPrmUnlock,
         true, {}},
        {"no semaphore ids, set lock held by nobody", false, &MMS::IMutex::setPrmLock, &MMS::IMutex::setPrmUnlock,
         false, {}},
        {"no semaphore ids, control lock held by nobody", false, &MMS::IMutex::ctrlLock, &MMS::IMutex::ctrlUnlock,
         false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        hlib_test::resetHooks();
        MMSMutex named("UnPrm", "UnCtrl");
        PrmSemaphore bare(0, 0, nullptr, nullptr);
        // The cast gives both arms the interface type, so m refers to one of the two objects
        // themselves.
        MMS::IMutex& m = c.semaphoreIds ? static_cast<MMS::IMutex&>(named) : bare;
        Worker holder;
        if (c.heldByOther) {
            // Locked twice so that a refused unlock that wrongly took one level off would show:
            // the second unlock below would then fail.
            ASSERT_EQ(holder.run([&] { return (m.*c.lock)(); }), 0u);
            ASSERT_EQ(holder.run([&] { return (m.*c.lock)(); }), 0u);
        }
        EXPECT_EQ((m.*c.unlock)(), kFail);
        EXPECT_EQ(breakLines("lib/devctrl/devctrl_PrmSemaphore"), c.lines);
        if (c.heldByOther) {
            // Holder and nesting are as they were: two unlocks give the lock back.
            EXPECT_EQ(holder.run([&] { return (m.*c.unlock)(); }), 0u);
            EXPECT_EQ(holder.run([&] { return (m.*c.unlock)(); }), 0u);
            // A third task gets the lock only if the holder's two unlocks really freed it.
            Worker next;
            EXPECT_EQ(next.run([&] { return (m.*c.lock)(); }), 0u);
            EXPECT_EQ(next.run([&] { return (m.*c.unlock)(); }), 0u);
        }
    }
}

// Null names must fall back to MMSPrm and MMSCtrl, and given names are used as they are.
TEST_F(FieldLocks, SemaphoresAreNamedAndGoWithTheMutex) {
    struct Case {
        char const* prmName;
        char const* ctrlName;
        char const* prmFound;
        char const* ctrlFound;
    };
    Case const cases[] = {{nullptr, nullptr, "MMSPrm", "MMSCtrl"}, {"NmPrm", "NmCtrl", "NmPrm", "NmCtrl"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.prmFound);
        uint16 prm = 0;
        uint16 ctrl = 0;
        {
            // The inner scope ends the mutex before the second pair of lookups, which must no
            // longer find either name.
            MMSMutex m(c.prmName, c.ctrlName);
            ASSERT_EQ(oswrap_VinqSem(&prm, c.prmFound), OSWRAP_E_OK);
            ASSERT_EQ(oswrap_VinqSem(&ctrl, c.ctrlFound), OSWRAP_E_OK);
            // Equal ids would mean that both names lead to one semaphore.
            EXPECT_NE(prm, ctrl);
        }
        EXPECT_EQ(oswrap_VinqSem(&prm, c.prmFound), OSWRAP_E_NONAME);
        EXPECT_EQ(oswrap_VinqSem(&ctrl, c.ctrlFound), OSWRAP_E_NONAME);
    }
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

// A try-lock that answered 0 would leave its caller unprotected, and its unlock would fail.
TEST_F(FieldLocks, TryLocksAnswerNotTakenAndTakeNothing) {
    struct Case {
        char const* name;
        Op tryLock;
        Op lock;
        Op unlock;
    };
    Case const cases[] = {
        {"get", &MMS::IMutex::getPrmTryLock, &MMS::IMutex::getPrmLock, &MMS::IMutex::getPrmUnlock},
        {"set", &MMS::IMutex::setPrmTryLock, &MMS::IMutex::setPrmLock, &MMS::IMutex::setPrmUnlock},
        {"control", &MMS::IMutex::ctrlTryLock, &MMS::IMutex::ctrlLock, &MMS::IMutex::ctrlUnlock},
    };
    // One mutex serves all three cases because each case leaves it free.
    MMSMutex m("TryPrm", "TryCtrl");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Nobody holds anything here, so the refusal is the fixed answer of a try-lock and not a
        // sign of contention.
        EXPECT_EQ((m.*c.tryLock)(), kFail);
        // Fails because the try took no hold. Breaks are not compared in this test, since a
        // misplaced set or control unlock on a mutex with semaphores records one.
        EXPECT_EQ((m.*c.unlock)(), kFail);
        Worker other;
        EXPECT_EQ(other.run([&] { return (m.*c.lock)(); }), 0u);
        EXPECT_EQ(other.run([&] { return (m.*c.unlock)(); }), 0u);
    }
}

// Every automatic semaphore id is taken: the mutex is made without semaphores and its control
// lock, which would wait on one, reports the failure instead of a lock it does not hold.
TEST_F(FieldLocks, ControlLockWithoutSemaphoreFails) {
    // Gives the ids back however the test ends, including at a failed ASSERT, so that later tests
    // can create semaphores. It is declared before m and so outlives it.
    struct TakenIds {
        std::vector<uint16> ids;
        ~TakenIds() {
            for (uint16 id : ids) {
                (void)oswrap_DelSem(id);
            }
        }
    } taken;
    T_OSW_CSEM const record = {nullptr, 0, 1, "Filler"};
    uint32 rc = OSWRAP_E_OK;
    // One attempt more than OSWRAP_MAX_SEM, so that the loop can reach the refusal even when no id
    // was in use before.
    for (int i = 0; i <= OSWRAP_MAX_SEM; ++i) {
        uint16 id = 0;
        rc = oswrap_AcreSem(&id, &record);
        if (rc != OSWRAP_E_OK) {
            break;
        }
        taken.ids.push_back(id);
    }
    // Any other error would leave ids free, and the mutex below could then get its semaphores.
    ASSERT_EQ(rc, OSWRAP_E_NOID);

    MMSMutex m(nullptr, nullptr);
    EXPECT_EQ(breakLines("lib/devctrl/devctrl_MMSMutex"), std::vector<unsigned int>{45});
    // Only failure is required, not a particular code.
    uint32 const locked = m.ctrlLock();
    EXPECT_TRUE(HLIB_FAILED(locked)) << std::hex << locked;
    EXPECT_EQ(m.ctrlUnlock(), kFail);
    // The fast lock needs no semaphore.
    EXPECT_EQ(m.setPrmLock(), 0u);
    // The set holder may also read, and the holds are released in reverse order.
    EXPECT_EQ(m.getPrmLock(), 0u);
    EXPECT_EQ(m.getPrmUnlock(), 0u);
    EXPECT_EQ(m.setPrmUnlock(), 0u);
}

// Four tasks take control, set and get locks in the field's order, in changing mixes. Plain
// variables written under the exclusive locks and read under the shared one let the thread
// checker see any lapse; the counters say the same without it.
TEST_F(FieldLocks, FourTasksMixTheLocks) {
    MMSMutex m("MixPrm", "MixCtrl");
    constexpr int kThreads = 4;
    constexpr int kRounds = 120;
    std::atomic<int> inSet{0};
    std::atomic<int> inCtrl{0};
    std::atomic<int> inGet{0};
    std::atomic<int> faults{0};
    std::atomic<int> readersTogether{0};
    // Plain ints on purpose: atomics would hide a missing exclusion from the thread checker.
    int setValue = 0;   // under the set lock
    int ctrlValue = 0;  // under the control lock
    std::atomic<bool> overlapped{false};

    // Readers overlap: two tasks meet inside the get lock.
    auto meet = [&] {
        EXPECT_EQ(m.getPrmLock(), 0u);
        ++readersTogether;
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readersTogether.load() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        if (readersTogether.load() >= 2) {
            overlapped = true;
        }
        EXPECT_EQ(m.getPrmUnlock(), 0u);
    };
    std::thread r1(meet);
    std::thread r2(meet);
    r1.join();
    r2.join();
    EXPECT_TRUE(overlapped.load());

    auto task = [&](int self) {
        int mySets = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Kind 0 takes get, 1 control, 2 set, 3 all three, 4 control and get. In round 0 tasks
            // 0 to 3 do kinds 0 to 3, and each then steps through all five, 24 times in 120
            // rounds.
            int const kind = (self + round) % 5;
            bool const ctrl = kind == 1 || kind == 3 || kind == 4;
            bool const set = kind == 2 || kind == 3;
            bool const get = kind == 0 || kind == 3 || kind == 4;
            // Control, then set, then get, in every mix, and released in reverse. A task taking
            // them in another order could deadlock with the rest.
            if (ctrl) {
                EXPECT_EQ(m.ctrlLock(), 0u);
                if (++inCtrl != 1) {
                    ++faults;
                }
                ++ctrlValue;
            }
            if (set) {
                EXPECT_EQ(m.setPrmLock(), 0u);
                EXPECT_EQ(m.setPrmLock(), 0u);
                // A set holder must be alone: first in, with no reader inside.
                if (++inSet != 1 || inGet.load() != 0) {
                    ++faults;
                }
                ++setValue;
                ++mySets;
            }
            if (get) {
                EXPECT_EQ(m.getPrmLock(), 0u);
                ++inGet;
                // A reader may see one set holder only if that is itself, as in kind 3.
                if (inSet.load() != (set ? 1 : 0)) {
                    ++faults;
                }
                // Volatile keeps the read from being optimised away, so the thread checker has an
                // access to judge.
                volatile int seen = setValue;
                (void)seen;
                --inGet;
                EXPECT_EQ(m.getPrmUnlock(), 0u);
            }
            if (set) {
                // Counted down before the unlock, because the next holder may enter at once and
                // would otherwise see a false fault.
                --inSet;
                EXPECT_EQ(m.setPrmUnlock(), 0u);
                EXPECT_EQ(m.setPrmUnlock(), 0u);
            }
            if (ctrl) {
                --inCtrl;
                EXPECT_EQ(m.ctrlUnlock(), 0u);
            }
        }
        return mySets;
    };
    std::vector<std::thread> threads;
    std::atomic<int> sets{0};
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value, as the loop changes it while the threads run.
        threads.emplace_back([&, i] { sets += task(i); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(faults.load(), 0);
    // Each task sets in kinds 2 and 3, 48 times, so both sides are 192; a lost update would leave
    // setValue lower.
    EXPECT_EQ(setValue, sets.load());
    // Kinds 1, 3 and 4 of five take control: 4 * 120 * 3 / 5 = 288. This holds only while kRounds
    // is a multiple of 5.
    EXPECT_EQ(ctrlValue, kThreads * kRounds * 3 / 5);
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

} // namespace

// The broker's mutex over a linked field: two tasks write one member each of one link, and each
// write carries its change to the other member inside its own locks.
TEST_F(FieldLocks, TwoWritersOfALinkedField) {
    MMSMutex m("LnkPrm", "LnkCtrl");
    EXPECT_EQ(MMS_test::linkWritersOffset(&m, 400), 10);
}
