/*
 * Drives a lock for many readers or one writer through chosen orders of events and checks who gets
 * in, who waits and which calls are refused. Each Actor is a thread with its own queue of steps,
 * so a test can post a call that blocks, use waitFor until the lock's counters show it waiting,
 * and only then make the next move. Refused calls are counted by the debug breaks recorded for the
 * lock's source. The last tests cover a null lock and work that is put off until a writer's last
 * release.
 */
#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace PDB;

namespace {

// A thread that runs posted steps in order; a step that blocks in the lock blocks the thread.
class Actor {
public:
    Actor() : m_thread([this] { run(); }) {}
    ~Actor() {
        {
            // m_stop is set under the mutex so that run cannot test it, miss the notification and
            // then sleep for good. The join waits for steps still queued, so a step blocked in a
            // lock has to be let through before its Actor goes.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

    std::future<uint32> post(std::function<uint32()> step) {
        std::packaged_task<uint32()> task(std::move(step));
        // The future has to be taken before the task is moved into the queue.
        std::future<uint32> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_steps.push_back(std::move(task));
        }
        m_cond.notify_all();
        return result;
    }
    // Waits for the step to finish, so it suits only calls that return at once. A call expected to
    // block goes through post.
    uint32 run(std::function<uint32()> step) { return post(std::move(step)).get(); }

private:
    void run() {
        for (;;) {
            std::packaged_task<uint32()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [this] { return m_stop || !m_steps.empty(); });
                // With no steps left, only m_stop can have ended the wait. Steps queued before the
                // stop are therefore still run.
                if (m_steps.empty()) {
                    return;
                }
                task = std::move(m_steps.front());
                m_steps.pop_front();
            }
            // Runs after m_mutex has been released, so post keeps working while this step blocks
            // in the lock under test.
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::packaged_task<uint32()>> m_steps;
    bool m_stop = false;
    // Declared last because members are built in this order: the thread starts in run() at once
    // and uses all the members above.
    std::thread m_thread;
};

// Waits until the lock reaches a state; fails instead of hanging when it never does.
void waitFor(std::function<bool()> const& state) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!state()) {
        // A failure returns from waitFor only, and the calling test goes on.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "lock never reached the state";
        std::this_thread::yield();
    }
}

bool isReady(std::future<uint32> const& f) {
    // A poll that does not wait. False may also mean that the thread has not got that far yet, so
    // the tests back it up with the lock's counters or a lock that is known to be held.
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

size_t breaksFrom(char const* file) {
    size_t n = 0;
    for (auto const& b : hlib_test::debugBreaks()) {
        // Breaks recorded for other files are left out, so they cannot disturb the expected
        // counts.
        n += b.file == file ? 1 : 0;
    }
    return n;
}

const char kSrc[] = "lib/PDB/pdb_Mutex";

}  // namespace

TEST(ReadWriteMutex, WriterReadsFreelyAndRecursesOnWrite) {
    hlib_test::resetHooks();
    ReadWriteMutex m;
    EXPECT_EQ(0u, m.writeLock());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, m.readLock());
    }
    EXPECT_EQ(0, m.readerCount());
    // Five releases for three locks all succeed: while the thread is the writer, its read calls
    // are not counted at all.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(0u, m.readUnlock());
    }
    EXPECT_EQ(0, m.readerCount());
    // The second write hold of the same thread. The first release below leaves the lock active and
    // the second one frees it.
    EXPECT_EQ(0u, m.writeLock());
    EXPECT_EQ(0u, m.writeUnlock());
    EXPECT_TRUE(m.isWriterActive());
    EXPECT_EQ(0u, m.writeUnlock());
    EXPECT_FALSE(m.isWriterActive());
    EXPECT_EQ(PDB_E_STATE, m.writeUnlock());
    EXPECT_EQ(1u, breaksFrom(kSrc));

    // Another thread's write lock cannot be released here.
    Actor other;
    EXPECT_EQ(0u, other.run([&] { return m.writeLock(); }));
    EXPECT_EQ(PDB_E_STATE, m.writeUnlock());
    EXPECT_TRUE(m.isWriterActive());
    EXPECT_EQ(0u, other.run([&] { return m.writeUnlock(); }));
    EXPECT_EQ(2u, breaksFrom(kSrc));
}

TEST(ReadWriteMutex, ReaderRecursionAndUnheldRelease) {
    hlib_test::resetHooks();
    ReadWriteMutex m;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, m.readLock());
    }
    EXPECT_EQ(1, m.readerCount());
    // readerCount counts threads, not holds. ownReadRecursion counts the holds beyond the first,
    // so three locks give 2, one gives 0 and none gives -1.
    EXPECT_EQ(2, m.ownReadRecursion());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, m.readUnlock());
    }
    EXPECT_EQ(0, m.readerCount());
    EXPECT_EQ(-1, m.ownReadRecursion());
    EXPECT_EQ(0u, breaksFrom(kSrc));
    EXPECT_EQ(PDB_E_STATE, m.readUnlock());
    EXPECT_EQ(1u, breaksFrom(kSrc));
    EXPECT_EQ(0, m.readerCount());
}

TEST(ReadWriteMutex, ArrivingReaderQueuesBehindWaitingWriterWhileHoldersRelock) {
    ReadWriteMutex m;
    // Declared after m, so the threads are joined before the lock is destroyed.
    Actor r1, r2, r3, w;
    ASSERT_EQ(0u, r1.run([&] { return m.readLock(); }));
    ASSERT_EQ(0u, r2.run([&] { return m.readLock(); }));
    std::future<uint32> writer = w.post([&] { return m.writeLock(); });
    // Without this wait r3 could ask before the writer is queued and would simply get in.
    waitFor([&] { return m.waitingWriterCount() == 1; });

    std::future<uint32> third = r3.post([&] { return m.readLock(); });
    waitFor([&] { return m.waitingReaderCount() == 1; });
    EXPECT_EQ(2, m.readerCount());
    // A holder takes the lock again at once, writer or not.
    EXPECT_EQ(0u, r1.run([&] { return m.readLock(); }));
    EXPECT_EQ(2, m.readerCount());

    // r1 holds the lock twice and r2 once, so the writer gets in only after these three releases.
    EXPECT_EQ(0u, r1.run([&] { return m.readUnlock(); }));
    EXPECT_EQ(0u, r1.run([&] { return m.readUnlock(); }));
    EXPECT_EQ(0u, r2.run([&] { return m.readUnlock(); }));
    EXPECT_EQ(0u, writer.get());
    EXPECT_TRUE(m.isWriterActive());
    EXPECT_FALSE(isReady(third));
    EXPECT_EQ(1, m.waitingReaderCount());

    EXPECT_EQ(0u, w.run([&] { return m.writeUnlock(); }));
    EXPECT_EQ(0u, third.get());
    EXPECT_EQ(1, m.readerCount());
    EXPECT_EQ(0u, r3.run([&] { return m.readUnlock(); }));
    EXPECT_EQ(0, m.readerCount());
}

TEST(ReadWriteMutex, ReadersWaitingAtWriterReleaseEnterBeforeTheNextWriter) {
    ReadWriteMutex m;
    Actor w1, w2, r1, r2;
    ASSERT_EQ(0u, w1.run([&] { return m.writeLock(); }));
    std::future<uint32> read1 = r1.post([&] { return m.readLock(); });
    std::future<uint32> read2 = r2.post([&] { return m.readLock(); });
    waitFor([&] { return m.waitingReaderCount() == 2; });
    std::future<uint32> write2 = w2.post([&] { return m.writeLock(); });
    waitFor([&] { return m.waitingWriterCount() == 1; });

    // Both kinds are waiting now. The two readers enter together, and w2 stays queued although no
    // writer is active.
    EXPECT_EQ(0u, w1.run([&] { return m.writeUnlock(); }));
    EXPECT_EQ(0u, read1.get());
    EXPECT_EQ(0u, read2.get());
    EXPECT_EQ(2, m.readerCount());
    EXPECT_FALSE(isReady(write2));
    EXPECT_EQ(1, m.waitingWriterCount());

    // One reader's last release ends the readers' turn: a new reader queues behind the writer.
    EXPECT_EQ(0u, r1.run([&] { return m.readUnlock(); }));
    Actor r3;
    std::future<uint32> read3 = r3.post([&] { return m.readLock(); });
    waitFor([&] { return m.waitingReaderCount() == 1; });
    // The last reader leaves while w2 and r3 both wait, and this time the writer goes first.
    EXPECT_EQ(0u, r2.run([&] { return m.readUnlock(); }));
    EXPECT_EQ(0u, write2.get());
    EXPECT_FALSE(isReady(read3));
    EXPECT_EQ(0u, w2.run([&] { return m.writeUnlock(); }));
    EXPECT_EQ(0u, read3.get());
    EXPECT_EQ(0u, r3.run([&] { return m.readUnlock(); }));
}

TEST(ReadWriteMutex, ReadHolderAskingForWriteIsRefusedWithoutWaiting) {
    hlib_test::resetHooks();
    ReadWriteMutex m;
    ASSERT_EQ(0u, m.readLock());
    // Waiting here could never end, because the writer would wait for its own read hold. The
    // refusal leaves that hold in place and puts no writer in the queue.
    EXPECT_EQ(PDB_E_STATE, m.writeLock());
    EXPECT_EQ(1u, breaksFrom(kSrc));
    EXPECT_EQ(0, m.waitingWriterCount());
    EXPECT_FALSE(m.isWriterActive());
    {
        MutexWriteLocker locker(m);
        EXPECT_FALSE(locker.isLocked());
        EXPECT_EQ(PDB_E_STATE, locker.result());
    }
    // The locker released nothing it did not get.
    EXPECT_EQ(2u, breaksFrom(kSrc));
    EXPECT_EQ(1, m.readerCount());
    EXPECT_EQ(0u, m.readUnlock());

    // Another thread can write once the reader is gone.
    Actor w;
    EXPECT_EQ(0u, w.run([&] { return m.writeLock(); }));
    EXPECT_EQ(0u, w.run([&] { return m.writeUnlock(); }));
}

TEST(ReadWriteMutex, ScopedLockers) {
    hlib_test::resetHooks();
    ReadWriteMutex m;
    {
        MutexWriteLocker outer(m);
        EXPECT_TRUE(outer.isLocked());
        MutexReadLocker inner(m);
        EXPECT_TRUE(inner.isLocked());
        EXPECT_TRUE(m.isWriterActive());
        // The read lock inside the write lock adds no reader. inner is destroyed before outer, so
        // it is released while the thread is still the writer.
        EXPECT_EQ(0, m.readerCount());
    }
    EXPECT_FALSE(m.isWriterActive());
    {
        MutexReadLocker a(m);
        MutexReadLocker b(m);
        EXPECT_EQ(1, m.readerCount());
        EXPECT_EQ(1, m.ownReadRecursion());
    }
    EXPECT_EQ(0, m.readerCount());
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST(ReadWriteMutex, DestroyedWhileHeldReportsEachHold) {
    hlib_test::resetHooks();
    {
        ReadWriteMutex m;
        ASSERT_EQ(0u, m.readLock());
    }
    EXPECT_EQ(1u, breaksFrom(kSrc));
    {
        ReadWriteMutex m;
        ASSERT_EQ(0u, m.writeLock());
    }
    EXPECT_EQ(2u, breaksFrom(kSrc));
}

// Past the holds a thread keeps inline: recursion, refusal and release still hold for each.
TEST(ReadWriteMutex, OneThreadHoldingManyLocks) {
    hlib_test::resetHooks();
    std::vector<std::unique_ptr<ReadWriteMutex>> locks;
    for (int i = 0; i < 40; ++i) {
        locks.push_back(std::make_unique<ReadWriteMutex>());
        ASSERT_EQ(0u, locks.back()->readLock());
        ASSERT_EQ(0u, locks.back()->readLock());
    }
    for (auto& m : locks) {
        EXPECT_EQ(1, m->ownReadRecursion());
        // Each lock has to find its own read hold among the 40 and refuse, which gives the 40
        // breaks counted below.
        EXPECT_EQ(PDB_E_STATE, m->writeLock());
    }
    EXPECT_EQ(40u, breaksFrom(kSrc));
    // Released out of order, once each, then all the way.
    for (size_t i = 0; i < locks.size(); i += 3) {
        EXPECT_EQ(0u, locks[i]->readUnlock());
        EXPECT_EQ(0u, locks[i]->readUnlock());
        EXPECT_EQ(-1, locks[i]->ownReadRecursion());
    }
    for (size_t i = 0; i < locks.size(); ++i) {
        EXPECT_EQ(i % 3 == 0 ? -1 : 1, locks[i]->ownReadRecursion()) << i;
        if (i % 3 == 0) {
            continue;
        }
        EXPECT_EQ(0u, locks[i]->readUnlock());
        EXPECT_EQ(0u, locks[i]->readUnlock());
    }
    for (auto& m : locks) {
        EXPECT_EQ(0, m->readerCount());
        EXPECT_EQ(0u, m->writeLock());
        EXPECT_EQ(0u, m->writeUnlock());
    }
    EXPECT_EQ(40u, breaksFrom(kSrc));
}

// Readers and writers on many threads, a bounded number of rounds each: a writer is alone
// (readers see both halves of its change or neither) and every thread gets through.
TEST(ReadWriteMutex, WritersAreAloneAmongManyThreads) {
    ReadWriteMutex m;
    long first = 0, second = 0;
    std::atomic<int> writersInside{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                // Threads 0 and 1 always write. The other four write in the rounds 0, 64, 128 and
                // so on, and read in the rest.
                if (t < 2 || i % 64 == 0) {
                    MutexWriteLocker w(m);
                    // A value other than 0 means that another writer is inside. The threads only
                    // count such cases, and the test checks the sum after the joins.
                    if (writersInside.fetch_add(1) != 0) {
                        ++torn;
                    }
                    // Plain variables, guarded by m alone, so a writer that is not alone can show
                    // up as a lost or half-made change.
                    ++first;
                    ++second;
                    writersInside.fetch_sub(1);
                } else {
                    MutexReadLocker r(m);
                    // Taken again on purpose: a writer may have queued since r was taken, and the
                    // thread must still get in.
                    MutexReadLocker again(m);
                    if (writersInside.load() != 0 || first != second) {
                        ++torn;
                    }
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(0, torn.load());
    // 20000 / 64 is 312, plus one for round 0 makes 313 writes in each of four threads: 40000 +
    // 1252 = 41252.
    EXPECT_EQ(2 * 20000 + 4 * (20000 / 64 + 1), first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(0, m.readerCount());
    EXPECT_FALSE(m.isWriterActive());
    EXPECT_EQ(0, m.waitingReaderCount());
    EXPECT_EQ(0, m.waitingWriterCount());
}

TEST(NullMutex, EveryOperationSucceedsInAnyOrder) {
    NullMutex& m = NullMutex::getNullObject();
    EXPECT_EQ(&m, &NullMutex::getNullObject());
    // Released before it was ever locked, which a ReadWriteMutex would refuse.
    EXPECT_EQ(0u, m.readUnlock());
    EXPECT_EQ(0u, m.writeUnlock());
    EXPECT_EQ(0u, m.writeLock());
    EXPECT_EQ(0u, m.readLock());
    EXPECT_EQ(0u, m.writeLock());
    MutexWriteLocker locker(m);
    EXPECT_TRUE(locker.isLocked());
}

namespace {

// Records which work ran and in what order. It is a global because the work is handed over as
// plain functions, which can capture nothing.
std::vector<int> gRan;
void workA() { gRan.push_back(1); }
void workB() { gRan.push_back(2); }

}  // namespace

// Work left by a writer runs once it has let go of its last write lock, over every lock it holds.
TEST(ReadWriteMutex, WorkLeftByAWriterRunsAtItsLastRelease) {
    gRan.clear();
    EXPECT_FALSE(runAfterWriteUnlock(&workA));  // no lock held: the caller runs it
    {
        MutexWriteLocker nul(NullMutex::getNullObject());
        EXPECT_FALSE(runAfterWriteUnlock(&workA));  // the null lock holds nothing
    }
    ReadWriteMutex first, second;
    {
        MutexReadLocker reader(first);
        EXPECT_FALSE(runAfterWriteUnlock(&workA));  // a read hold is not a write
    }
    // Two holds on first and one on second. The work has to wait until all three are gone,
    // whichever lock is released last.
    ASSERT_EQ(first.writeLock(), 0u);
    ASSERT_EQ(first.writeLock(), 0u);
    ASSERT_EQ(second.writeLock(), 0u);
    EXPECT_TRUE(runAfterWriteUnlock(&workA));
    EXPECT_TRUE(runAfterWriteUnlock(&workB));
    EXPECT_TRUE(runAfterWriteUnlock(&workA));  // once, however often left
    // This leaves one hold on first, and the next line frees second completely. The thread still
    // counts as a writer, so nothing runs.
    ASSERT_EQ(first.writeUnlock(), 0u);
    ASSERT_EQ(second.writeUnlock(), 0u);
    EXPECT_TRUE(gRan.empty());
    // Another thread's release runs none of this thread's work.
    std::thread([&] {
        MutexWriteLocker other(second);
    }).join();
    EXPECT_TRUE(gRan.empty());
    ASSERT_EQ(first.writeUnlock(), 0u);
    // In the order in which the work was left, with workA once although it was left twice.
    EXPECT_EQ(gRan, (std::vector<int>{1, 2}));
    // Nothing is left after the release, and a failed release runs nothing.
    EXPECT_FALSE(runAfterWriteUnlock(&workA));
    hlib_test::resetHooks();
    EXPECT_EQ(first.writeUnlock(), 0x80080000u);
    EXPECT_EQ(gRan.size(), 2u);
    // A lock destroyed while its writer holds it ends the holds: the work does not wait for ever.
    {
        // gRan gets its third entry from the destructor, which ends both holds at once. The last
        // check shows that the thread no longer counts as a writer afterwards.
        ReadWriteMutex gone;
        ASSERT_EQ(gone.writeLock(), 0u);
        ASSERT_EQ(gone.writeLock(), 0u);
        EXPECT_TRUE(runAfterWriteUnlock(&workB));
    }
    EXPECT_EQ(gRan, (std::vector<int>{1, 2, 2}));
    EXPECT_FALSE(runAfterWriteUnlock(&workA));
}
