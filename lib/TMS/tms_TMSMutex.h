// Recursive per-task mutex: one atomic word while uncontended, a kernel semaphore to wait in, and a
// scoped lock over it.
#ifndef TMS_TMSMUTEX_H
#define TMS_TMSMUTEX_H

#include "hlib_defs.h"

#include <atomic>

namespace TMS {

// Result of end() by a task that does not hold the mutex.
constexpr uint32 TMSMUTEX_E_NOTOWNER = 0x80000005u;

class TMSMutex {
public:
    // A null name gives "TMSMutex". When the semaphore cannot be made the mutex stays invalid.
    explicit TMSMutex(const char* name = nullptr);
    ~TMSMutex();

    TMSMutex(const TMSMutex&) = delete;
    TMSMutex& operator=(const TMSMutex&) = delete;

    // The holder may call begin again and must call end as often.
    uint32 begin() const;
    // Refused (TMSMUTEX_E_NOTOWNER, nothing changes) unless the calling task holds the mutex.
    uint32 end() const;
    bool isValid() const { return m_semId != kNone; }

    // Task id of the holder, 0xFFFF when free.
    uint16 owner() const { return static_cast<uint16>(m_state.load(std::memory_order_relaxed) & kOwnerMask); }

    // How a lock built on this one differs: the semaphore name given a null name, the result of
    // end() by a task that does not hold it, the source its debug breaks name, and what begin()
    // and end() answer when the semaphore could not be made.
    struct Flavour {
        const char* defaultName;
        uint32 notOwnerResult;
        const char* source;
        uint32 noSemaphoreResult = HLIB_E_FAIL;
    };

protected:
    // The flavour must outlive the lock.
    TMSMutex(const char* name, const Flavour& flavour);

private:
    static constexpr uint16 kNone = 0xFFFF;
    static constexpr uint32 kOwnerMask = 0xFFFFu;
    static constexpr uint32 kContended = 0x10000u;

    // Waits in the semaphore until the word shows the mutex free, then takes it.
    void beginContended(uint16 self) const;

    const Flavour* m_flavour;
    uint16 m_semId;
    // Low half: the holder's task id (kNone when free), set by the task that takes the mutex and
    // cleared only by the holder, so a task reading its own id there holds it. kContended: a task
    // may sleep in the semaphore; the release that clears it signals the semaphore. Waiters keep
    // no count here, so one that outlives its mutex cannot upset the next one at its place.
    mutable std::atomic<uint32> m_state;
    // Touched only by the holder.
    mutable int32 m_nesting;
};

// Holds a mutex for a scope. Given no mutex it reports a debug break and the scope runs unlocked.
class TMSScopedLock {
public:
    explicit TMSScopedLock(const TMSMutex* mutex);
    explicit TMSScopedLock(const TMSMutex& mutex) : TMSScopedLock(&mutex) {}
    ~TMSScopedLock();

    TMSScopedLock(const TMSScopedLock&) = delete;
    TMSScopedLock& operator=(const TMSScopedLock&) = delete;

private:
    const TMSMutex* m_mutex;
};

}  // namespace TMS

#endif  // TMS_TMSMUTEX_H
