// The fast lock's holds as one task sees them and as others do, its callbacks, and its failures.
#include "hlib_HFastLock.h"

#include "devctrl_TestWorker.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace HLIB {

// The tests call HFastLock with explicit task ids, so one thread can play several tasks, and this
// peer reads the lock's private counters to check the state left behind. A table of steps goes
// through run(), which turns each step into a lock call; the answers, the callback trace, the
// debug breaks and the final counters are then compared. Real threads come in where a call has to
// block, where the internal mutex is probed, and where the task id itself is tested.
class HFastLockTestPeer {
public:
    static uint32 readers(HFastLock const& l) { return l.m_readers.load(); }
    static uint32 writeDepth(HFastLock const& l) { return l.m_writeDepth.load(); }
    static uint64 writer(HFastLock const& l) { return l.m_writer.load(); }
    // Asked from another thread, so that the answer means "somebody holds it".
    static bool internalMutexHeld(HFastLock& l) {
        bool held = false;
        // Joined before the answer is returned, so the reference to held stays valid and its write
        // is visible.
        std::thread([&] {
            // A successful try means that the mutex was free, and it must be released at once or
            // the lock under test would hang.
            held = !l.m_mutex.try_lock();
            if (!held) {
                l.m_mutex.unlock();
            }
        }).join();
        return held;
    }
};

} // namespace HLIB

namespace {

using HLIB::HFastLock;
using Peer = HLIB::HFastLockTestPeer;

constexpr uint32 kFail = 0x80000000u;
constexpr uint64 kNone = HFastLock::kNoTask;

// What the callbacks saw: "L<task>" or "U<task>", space-separated, and whether each call ran
// with the internal mutex held.
std::string g_callbacks;
// Counted here and checked once at the end of each case.
int g_callbacksWithoutMutex = 0;
// The lock whose mutex record() probes, or null for no probe. It must point to a live lock
// whenever a recording callback can run.
HFastLock* g_lock = nullptr;

void record(char kind, uint64 task) {
    if (!g_callbacks.empty()) {
        g_callbacks += ' ';
    }
    // The right operand is a std::string, so kind is joined as a character and not added as a
    // number.
    g_callbacks += kind + std::to_string(task);
    if (g_lock != nullptr && !Peer::internalMutexHeld(*g_lock)) {
        ++g_callbacksWithoutMutex;
    }
}

uint32 onLock(uint64 task) {
    record('L', task);
    return 0;
}

uint32 onUnlock(uint64 task) {
    record('U', task);
    return 0;
}

enum class Op { Read, Write, TryRead, TryWrite, ReadUnlock, WriteUnlock, Force };

// The expected answer is 0 for success and kFail for a misplaced unlock. A refused try answers
// with a count of the holds in its way.
struct Step {
    uint64 task;
    Op op;
    uint32 expected;
};

// The steps run in order on one fresh lock; the last three fields are the state after the final
// step.
struct Case {
    char const* name;
    std::vector<Step> steps;
    char const* callbacks;
    std::vector<unsigned int> breakLines;
    uint32 readers;
    uint32 writeDepth;
    uint64 writer;
};

uint32 run(HFastLock& l, Step const& s) {
    switch (s.op) {
    case Op::Read:
        return l.ReadLock(s.task);
    case Op::Write:
        return l.WriteLock(s.task);
    case Op::TryRead:
        return l.tryReadLock(s.task);
    case Op::TryWrite:
        return l.tryWriteLock(s.task);
    case Op::ReadUnlock:
        return l.ReadUnlock(s.task);
    case Op::WriteUnlock:
        return l.WriteUnlock(s.task);
    case Op::Force:
        return l.forceUnlok();
    }
    // Every enumerator returns above; this only gives the function a value on the remaining path.
    return 1;
}

// One thread plays several tasks: a step that would have to wait is asked as a try instead.
TEST(HFastLock, HoldsOfSeveralTasks) {
    // A refused tryWriteLock counts write depth plus shared holds, a refused tryReadLock the write
    // depth alone: with task 1 holding one write and two reads, task 2 gets 3 and then 1. The
    // writer's nested locks add no L, but each unlock adds a U, hence "L1 U1 U1 U1". With nobody
    // writing, the stored writer equals kNone, so an unlock under that id could pass for the
    // writer's; it must fail too, though without a break. forceUnlok runs no callback, so its
    // trace has no U.
    Case const cases[] = {
        {"two readers hold at once",
         {{1, Op::Read, 0}, {2, Op::Read, 0}, {3, Op::TryWrite, 2}, {1, Op::ReadUnlock, 0}, {2, Op::ReadUnlock, 0},
          {3, Op::TryWrite, 0}, {3, Op::WriteUnlock, 0}},
         "L1 L2 U1 U2 L3 U3", {}, 0, 0, kNone},
        {"the writer re-enters without a second lock callback",
         {{1, Op::Write, 0}, {1, Op::Write, 0}, {1, Op::TryWrite, 0}, {2, Op::TryRead, 3}, {1, Op::WriteUnlock, 0},
          {2, Op::TryRead, 2}, {1, Op::WriteUnlock, 0}, {1, Op::WriteUnlock, 0}, {2, Op::TryRead, 0}},
         "L1 U1 U1 U1 L2", {}, 1, 0, kNone},
        {"the writer takes shared holds while it writes",
         {{1, Op::Write, 0}, {1, Op::Read, 0}, {1, Op::TryRead, 0}, {2, Op::TryWrite, 3}, {2, Op::TryRead, 1},
          {1, Op::ReadUnlock, 0}, {1, Op::ReadUnlock, 0}, {1, Op::WriteUnlock, 0}},
         "L1 U1 U1 U1", {}, 0, 0, kNone},
        {"tryWriteLock with two shared holds answers 2",
         {{1, Op::Read, 0}, {2, Op::Read, 0}, {3, Op::TryWrite, 2}}, "L1 L2", {}, 2, 0, kNone},
        {"a reader's own write request counts its shared hold",
         {{1, Op::Read, 0}, {1, Op::TryWrite, 1}}, "L1", {}, 1, 0, kNone},
        {"tryReadLock under another task's write hold answers the write depth",
         {{1, Op::Write, 0}, {1, Op::Write, 0}, {2, Op::TryRead, 2}}, "L1", {}, 0, 2, 1},
        {"WriteUnlock from a non-writer leaves the writer in place",
         {{1, Op::Write, 0}, {2, Op::WriteUnlock, kFail}, {2, Op::TryWrite, 1}}, "L1", {87}, 0, 1, 1},
        {"WriteUnlock with nobody writing", {{1, Op::WriteUnlock, kFail}}, "", {87}, 0, 0, kNone},
        {"WriteUnlock under the no-task id with nobody writing", {{kNone, Op::WriteUnlock, kFail}}, "", {}, 0, 0,
         kNone},
        {"ReadUnlock without a shared hold", {{1, Op::ReadUnlock, kFail}}, "", {}, 0, 0, kNone},
        {"after the last write unlock another task writes",
         {{1, Op::Write, 0}, {1, Op::WriteUnlock, 0}, {2, Op::Write, 0}}, "L1 U1 L2", {}, 0, 1, 2},
        {"forceUnlok drops every hold",
         {{1, Op::Write, 0}, {1, Op::Read, 0}, {2, Op::TryRead, 1}, {3, Op::Force, 0}, {2, Op::TryWrite, 0}}, "L1 L2",
         {}, 0, 1, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new lock for each case, since some cases end with holds still in place.
        HFastLock lock(onLock, onUnlock);
        g_lock = &lock;
        g_callbacks.clear();
        g_callbacksWithoutMutex = 0;
        hlib_test::resetHooks();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Not an ASSERT, so the later steps still run; the step number tells which one went
            // wrong.
            EXPECT_EQ(run(lock, c.steps[i]), c.steps[i].expected) << "step " << i;
        }
        EXPECT_EQ(g_callbacks, c.callbacks);
        EXPECT_EQ(g_callbacksWithoutMutex, 0);
        std::vector<unsigned int> lines;
        for (auto const& b : hlib_test::debugBreaks()) {
            EXPECT_EQ(b.file, "lib/devctrl/hlib_HFastLock");
            lines.push_back(b.line);
        }
        // Exact lines in order: 87 for a write unlock by a task that is not the writer, otherwise
        // none.
        EXPECT_EQ(lines, c.breakLines);
        EXPECT_EQ(Peer::readers(lock), c.readers);
        EXPECT_EQ(Peer::writeDepth(lock), c.writeDepth);
        EXPECT_EQ(Peer::writer(lock), c.writer);
        // Cleared before the lock goes out of scope, so the pointer never outlives it.
        g_lock = nullptr;
    }
}

TEST(HFastLock, TaskIdIsTheThreadsOwn) {
    uint64 mine = 0;
    ASSERT_EQ(HFastLock::getTaskId(&mine), 0u);
    // The id must be the kernel's thread id, not a handle of the thread library.
    EXPECT_EQ(mine, static_cast<uint64>(gettid()));
    uint64 again = 0;
    ASSERT_EQ(HFastLock::getTaskId(&again), 0u);
    EXPECT_EQ(again, mine);
    uint64 other = 0;
    // The calling thread is still alive while the other one asks, so the two ids cannot coincide
    // through reuse.
    std::thread([&] { (void)HFastLock::getTaskId(&other); }).join();
    EXPECT_NE(other, mine);
    EXPECT_NE(other, 0u);
    // A null destination is refused with kFail.
    EXPECT_EQ(HFastLock::getTaskId(nullptr), kFail);

    // A forked child's thread is another thread than the one that forked.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        uint64 inChild = 0;
        // In a forked child the only thread has a thread id equal to the process id, so an id
        // remembered from the parent would show here. _exit skips the parent's exit handlers and
        // test reporting; the result travels in the exit code.
        _exit(HFastLock::getTaskId(&inChild) == 0 && inChild == static_cast<uint64>(getpid()) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit code means something only if the child ended
    // normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Blocking waits across threads: a reader waits for the writer to finish, a writer for the last
// reader to leave, and neither gets in earlier.
TEST(HFastLock, WaitsEndWhenTheOtherHoldEnds) {
    struct Case {
        char const* name;
        Op hold;
        Op wait;
        Op release;
        Op waiterRelease;
    };
    Case const cases[] = {
        {"reader behind a writer", Op::Write, Op::Read, Op::WriteUnlock, Op::ReadUnlock},
        {"writer behind a reader", Op::Read, Op::Write, Op::ReadUnlock, Op::WriteUnlock},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // No callbacks here: the recorders write unguarded globals, and in this test two threads
        // use the lock.
        HFastLock lock(nullptr, nullptr);
        // The test thread acts as task 1 and the waiter as task 2. run() ignores the third field,
        // so the answer is checked here.
        ASSERT_EQ(run(lock, {1, c.hold, 0}), 0u);
        // Declared after the lock, so its thread is joined before the lock is destroyed.
        devctrl_test::Worker waiter;
        waiter.post([&] { return run(lock, {2, c.wait, 0}); });
        ASSERT_TRUE(waiter.started());
        // Getting in now would be a fault whenever it happened.
        EXPECT_FALSE(waiter.finished(std::chrono::milliseconds(100)));
        EXPECT_EQ(run(lock, {1, c.release, 0}), 0u);
        ASSERT_TRUE(waiter.finished());
        EXPECT_EQ(waiter.lastResult(), 0u);
        // Released from the test's thread although the Worker took it: the hold belongs to the
        // task id passed in, not to the calling thread.
        EXPECT_EQ(run(lock, {2, c.waiterRelease, 0}), 0u);
        // Both counters back at 0 show that the wait left no stray hold behind.
        EXPECT_EQ(Peer::readers(lock), 0u);
        EXPECT_EQ(Peer::writeDepth(lock), 0u);
    }
}

} // namespace
