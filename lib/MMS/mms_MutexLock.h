// The scoped lock of a field operation: some of an IMutex's three locks, always taken control, set,
// get and released in reverse.
#ifndef MMS_MUTEXLOCK_H
#define MMS_MUTEXLOCK_H

#include "hlib_defs.h"

namespace MMS {

class IMutex;

// Kind bits, and the combinations the field uses.
inline constexpr uint8 MMS_LOCK_CTRL = 0x1u;
inline constexpr uint8 MMS_LOCK_GET = 0x2u;
inline constexpr uint8 MMS_LOCK_SET = 0x4u;
inline constexpr uint8 kLockControl = MMS_LOCK_CTRL;
inline constexpr uint8 kLockRead = MMS_LOCK_CTRL | MMS_LOCK_GET;
inline constexpr uint8 kLockWrite = MMS_LOCK_CTRL | MMS_LOCK_SET;
inline constexpr uint8 kLockAll = MMS_LOCK_CTRL | MMS_LOCK_GET | MMS_LOCK_SET;

// A null mutex makes it do nothing. The lock calls' answers are not looked at: a lock that fails
// is still released, as the mutex's owner chose a lock that does not fail in practice.
class MutexLock {
public:
    MutexLock(IMutex* mutex, uint8 kind);
    virtual ~MutexLock();
    MutexLock(MutexLock const&) = delete;
    MutexLock& operator=(MutexLock const&) = delete;

private:
    IMutex* m_mutex;
    uint8 m_kind;
};

} // namespace MMS

#endif // MMS_MUTEXLOCK_H
