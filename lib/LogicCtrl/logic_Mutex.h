// The logic library's lock: a kernel semaphore that its holder may take again.
#ifndef LOGIC_MUTEX_H
#define LOGIC_MUTEX_H

#include "hlib_defs.h"

#include <atomic>

namespace LogicCtrl {

class LogicMutex {
public:
    static constexpr uint16 kNoSemaphore = 0xFFFF;

    // A null name gives "Logic". When the semaphore cannot be made the lock stays invalid (after
    // a debug break) and every operation answers 0x80000000.
    explicit LogicMutex(const char* name);
    // Reports a debug break when still held.
    ~LogicMutex();
    LogicMutex(const LogicMutex&) = delete;
    LogicMutex& operator=(const LogicMutex&) = delete;

    // The holder may call begin again and must call end as often.
    uint32 begin() const;
    // 0x80000000 after a debug break, nothing released, unless the calling thread holds the lock.
    uint32 end() const;
    bool isValid() const { return m_semId < kNoSemaphore; }

private:
    uint16 m_semId;
    // The holding thread (the address of a thread-local object), null when free. Written only by
    // the holder; the semaphore orders everything else.
    mutable std::atomic<const void*> m_owner;
    mutable int32 m_nesting;
};

}  // namespace LogicCtrl

#endif  // LOGIC_MUTEX_H
