// A reader/writer lock keyed by task id: one internal mutex, waits that poll every millisecond.
#ifndef HLIB_HFASTLOCK_H
#define HLIB_HFASTLOCK_H

#include "hlib_defs.h"

#include <atomic>
#include <mutex>

namespace HLIB {

class HFastLockTestPeer;

// The writer may re-enter and may take shared holds of its own; every other shared hold waits
// while a write hold exists. A waiting writer does not hold readers back: it gets the lock at a
// moment when no reader holds it, so it can starve under readers that never all leave. A task
// that holds a shared hold and asks for the write lock waits for ever.
class HFastLock {
public:
    // Called with the task id under the internal mutex; the answer is not looked at.
    using Callback = uint32 (*)(uint64 task);

    static constexpr uint64 kNoTask = ~uint64(0);

    HFastLock(Callback lockCallback, Callback unlockCallback);
    HFastLock(HFastLock const&) = delete;
    HFastLock& operator=(HFastLock const&) = delete;

    // Wait until the hold is granted; always 0.
    uint32 ReadLock(uint64 task);
    uint32 WriteLock(uint64 task);
    // 0 when granted, else the write depth.
    [[nodiscard]] uint32 tryReadLock(uint64 task);
    // 0 when granted, else readers plus write depth.
    [[nodiscard]] uint32 tryWriteLock(uint64 task);
    // 0x80000000 when there is no shared hold.
    uint32 ReadUnlock(uint64 task);
    // 0x80000000 when task is not the writer (with a debug break; the lock stays held) or
    // there is no exclusive hold.
    uint32 WriteUnlock(uint64 task);

    uint32 enterCriticalSection();
    uint32 leaveCriticalSection();
    // Drops every hold without waking or asking anybody.
    uint32 forceUnlok();

    // The calling thread's operating-system thread id.
    [[nodiscard]] static uint32 getTaskId(uint64* out) {
        if (out == nullptr) {
            return 0x80000000u;
        }
        uint64 const known = t_threadId;
        *out = known != 0 ? known : firstTaskId();
        return 0;
    }

private:
    // The locks ask on every operation and gettid() is a system call each time, so every thread
    // keeps its own from its first question.
    static inline thread_local uint64 t_threadId = 0;
    static uint64 firstTaskId();

    friend class HFastLockTestPeer;

    // Both run under the internal mutex.
    bool grantRead(uint64 task);
    bool grantWrite(uint64 task);

    // Changed under m_mutex (forceUnlok aside); atomics only because the writer check of
    // WriteUnlock and forceUnlok read or write them without it.
    std::atomic<uint32> m_readers{0};
    std::atomic<uint32> m_writeDepth{0};
    std::atomic<uint64> m_writer{kNoTask};
    Callback m_lockCallback;
    Callback m_unlockCallback;
    std::mutex m_mutex;
};

} // namespace HLIB

#endif // HLIB_HFASTLOCK_H
