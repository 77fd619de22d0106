// Locks of the parameter databases: the lock interface, the recursive reader/writer lock, the
// null lock and the scoped lockers.
#ifndef PDB_MUTEX_H
#define PDB_MUTEX_H

#include "hlib_defs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace PDB {

class IMutex {
public:
    virtual ~IMutex() {}
    virtual uint32 readLock() const = 0;
    virtual uint32 readUnlock() const = 0;
    virtual uint32 writeLock() = 0;
    virtual uint32 writeUnlock() = 0;
};

// Recursive for readers and the writer; the writer reads freely. After a writer leaves, readers
// take their turn even while writers wait; once a reader thread lets go, arriving readers queue
// behind waiting writers again.
class ReadWriteMutex : public IMutex {
public:
    ReadWriteMutex();
    ~ReadWriteMutex() override;
    ReadWriteMutex(ReadWriteMutex const&) = delete;
    ReadWriteMutex& operator=(ReadWriteMutex const&) = delete;

    uint32 readLock() const override;
    uint32 readUnlock() const override;
    // A thread that holds only read locks is refused (PDB_E_STATE) instead of waiting for itself.
    uint32 writeLock() override;
    uint32 writeUnlock() override;

    // Snapshots of the state, for tests that order threads by it.
    int32 readerCount() const;
    int32 waitingReaderCount() const;
    int32 waitingWriterCount() const;
    bool isWriterActive() const;
    // Extra holds of the calling thread's read record; -1 when it has none.
    int32 ownReadRecursion() const;

private:
    // The state word: holding threads (not holds) in the low bits, and two marks. While nobody
    // waits, a reader (no writer inside) or a writer (nobody inside) takes the lock with one
    // exchange; a thread that has to wait does so on the internal mutex, which keeps the order
    // rules above.
    static constexpr uint32 kReaderMask = (1u << 28) - 1;
    // A writer holds the lock.
    static constexpr uint32 kWriter = 1u << 28;
    // A thread waits on the internal mutex: arriving readers and writers go there too, and a
    // release wakes them.
    static constexpr uint32 kWaiters = 1u << 29;

    // Whether the calling thread holds the write lock. Only the writer sets the mark to itself and
    // clears it again, so the look needs no internal mutex: nested locks of the writer (every
    // database call inside a linked write) stay off the mutex other threads wait on.
    bool isOwnWrite() const { return m_writerMark.load(std::memory_order_relaxed) == ownMark(); }
    static void const* ownMark();
    // Wait on the internal mutex until the lock is the caller's (its read hold counted, or
    // the writer mark set); the caller records the hold.
    void waitForRead() const;
    void waitForWrite();
    // Sets or clears kWaiters after the waiting counts changed; the internal mutex is held.
    void updateWaitersMark() const;

    // The calling thread's read holds are kept on the thread, under this id (an address could
    // be a destroyed lock's).
    uint64_t const m_id;
    mutable std::atomic<uint32> m_state;
    // Cleared when a writer leaves, set when a reader thread lets go: while clear, readers come
    // in before waiting writers.
    mutable std::atomic<bool> m_readerTurnEnded;
    // The waiting counts are kept under the internal mutex.
    int32 m_waitingWriters;
    mutable int32 m_waitingReaders;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    // The writer's mark (ownMark()), null when there is none; its recursion is the writer's alone.
    std::atomic<void const*> m_writerMark;
    uint32 m_writerRecursion;
};

// Leaves fn for the moment the calling thread lets go of the last write lock (of any
// ReadWriteMutex) it holds: a thread told of a change under the lock is then woken once the lock
// is free, instead of waking only to wait for it. Each function left runs once, in the order
// left. False when the thread holds no such lock or no more can be left: the caller runs it now.
[[nodiscard]] bool runAfterWriteUnlock(void (*fn)());

// The lock of databases that need none: every operation does nothing and returns 0.
class NullMutex : public IMutex {
public:
    static NullMutex& getNullObject();

    uint32 readLock() const override { return 0; }
    uint32 readUnlock() const override { return 0; }
    uint32 writeLock() override { return 0; }
    uint32 writeUnlock() override { return 0; }
};

// Holds the read lock for a scope; unlocks only what it got.
class MutexReadLocker {
public:
    explicit MutexReadLocker(IMutex const& mutex);
    ~MutexReadLocker();
    MutexReadLocker(MutexReadLocker const&) = delete;
    MutexReadLocker& operator=(MutexReadLocker const&) = delete;

    uint32 result() const { return m_result; }
    bool isLocked() const { return !HLIB_FAILED(m_result); }

private:
    IMutex const& m_mutex;
    uint32 m_result;
};

// Holds the write lock for a scope; unlocks only what it got.
class MutexWriteLocker {
public:
    explicit MutexWriteLocker(IMutex& mutex);
    ~MutexWriteLocker();
    MutexWriteLocker(MutexWriteLocker const&) = delete;
    MutexWriteLocker& operator=(MutexWriteLocker const&) = delete;

    uint32 result() const { return m_result; }
    bool isLocked() const { return !HLIB_FAILED(m_result); }

private:
    IMutex& m_mutex;
    uint32 m_result;
};

}  // namespace PDB

#endif  // PDB_MUTEX_H
