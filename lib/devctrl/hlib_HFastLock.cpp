/*
 * Implements a reader/writer lock as two counters and a writer id, guarded by one mutex. The grant
 * functions decide whether a hold is allowed; the blocking calls repeat that test with a short
 * sleep between tries, and the try calls ask once. Unlocking only lowers a counter, and a waiting
 * task notices at its next poll.
 */
#include "hlib_HFastLock.h"

#include "hlib_cfg.h"
#include "oswrap.h"

#include <pthread.h>
#include <unistd.h>

namespace HLIB {

namespace {

constexpr char const* kSourcePath = "lib/devctrl/hlib_HFastLock";
constexpr unsigned int kLineNotWriter = 87;
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kPollMs = 1;

} // namespace

HFastLock::HFastLock(Callback lockCallback, Callback unlockCallback)
    : m_lockCallback(lockCallback), m_unlockCallback(unlockCallback) {}

bool HFastLock::grantRead(uint64 task) {
    uint64 const writer = m_writer.load(std::memory_order_relaxed);
    if (writer != kNoTask && writer == task) {
        return true;
    }
    if (m_writeDepth.load(std::memory_order_relaxed) != 0) {
        return false;
    }
    // The callback runs with the mutex held, and std::mutex is not recursive, so it must not call
    // the locking methods of this same lock.
    if (m_lockCallback != nullptr) {
        (void)m_lockCallback(task);
    }
    return true;
}

bool HFastLock::grantWrite(uint64 task) {
    uint64 const writer = m_writer.load(std::memory_order_relaxed);
    // Tested before the reader count, so a writer that has taken shared holds of its own can still
    // re-enter.
    if (writer != kNoTask && writer == task) {
        m_writeDepth.store(m_writeDepth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    if (m_readers.load(std::memory_order_relaxed) != 0 || m_writeDepth.load(std::memory_order_relaxed) != 0) {
        return false;
    }
    if (m_lockCallback != nullptr) {
        (void)m_lockCallback(task);
    }
    // Read again: the callback may have touched the lock.
    m_writeDepth.store(m_writeDepth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    m_writer.store(task, std::memory_order_relaxed);
    return true;
}

uint32 HFastLock::ReadLock(uint64 task) {
    for (;;) {
        {
            // The inner block ends the guard before the sleep; otherwise no holder could get the
            // mutex to unlock.
            std::lock_guard<std::mutex> guard(m_mutex);
            if (grantRead(task)) {
                m_readers.store(m_readers.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                return 0;
            }
        }
        (void)oswrap_WaiTsk(kPollMs);
    }
}

uint32 HFastLock::tryReadLock(uint64 task) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!grantRead(task)) {
        // Cannot be 0, as a read is refused only while the write depth is not 0.
        return m_writeDepth.load(std::memory_order_relaxed);
    }
    m_readers.store(m_readers.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return 0;
}

uint32 HFastLock::WriteLock(uint64 task) {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (grantWrite(task)) {
                return 0;
            }
        }
        (void)oswrap_WaiTsk(kPollMs);
    }
}

uint32 HFastLock::tryWriteLock(uint64 task) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (grantWrite(task)) {
        return 0;
    }
    return m_readers.load(std::memory_order_relaxed) + m_writeDepth.load(std::memory_order_relaxed);
}

uint32 HFastLock::ReadUnlock(uint64 task) {
    std::lock_guard<std::mutex> guard(m_mutex);
    uint32 const readers = m_readers.load(std::memory_order_relaxed);
    // Going below 0 would wrap the count to 0xFFFFFFFF and keep every new writer out.
    if (readers == 0) {
        return kFail;
    }
    m_readers.store(readers - 1, std::memory_order_relaxed);
    if (m_unlockCallback != nullptr) {
        (void)m_unlockCallback(task);
    }
    return 0;
}

uint32 HFastLock::WriteUnlock(uint64 task) {
    if (m_writer.load(std::memory_order_relaxed) != task) {
        (void)hlib_cfg_dbgbrk(kSourcePath, kLineNotWriter);
        return kFail;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    uint32 const depth = m_writeDepth.load(std::memory_order_relaxed);
    if (depth == 0) {
        return kFail;
    }
    m_writeDepth.store(depth - 1, std::memory_order_relaxed);
    if (m_unlockCallback != nullptr) {
        (void)m_unlockCallback(task);
    }
    // The writer id stays until the outermost unlock: from depth 2 the first call leaves 1 and
    // keeps it, the second reaches 0 and clears it.
    if (m_writeDepth.load(std::memory_order_relaxed) == 0) {
        m_writer.store(kNoTask, std::memory_order_relaxed);
    }
    return 0;
}

// Holds the internal mutex until leaveCriticalSection, which the same thread must call. Calling
// ReadLock or WriteLock in between would block on that mutex.
uint32 HFastLock::enterCriticalSection() {
    m_mutex.lock();
    return 0;
}

uint32 HFastLock::leaveCriticalSection() {
    m_mutex.unlock();
    return 0;
}

uint32 HFastLock::forceUnlok() {
    m_readers.store(0, std::memory_order_relaxed);
    m_writeDepth.store(0, std::memory_order_relaxed);
    m_writer.store(kNoTask, std::memory_order_relaxed);
    return 0;
}

// Runs when the thread's cached id is still 0. The static registers the fork handler once per
// process, and the handler sets the copied id back to 0 in the child.
uint64 HFastLock::firstTaskId() {
    // A forked child's only thread is a new thread: it asks again.
    static int const forkHandler = pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });
    (void)forkHandler;
    t_threadId = static_cast<uint64>(gettid());
    return t_threadId;
}

} // namespace HLIB
