/*
 * Carries out the nine IMutex operations on two mutexes through three helpers, which take the
 * operation as a pointer to an IMutex member. Locks and try-locks go from first to second, unlocks
 * from second to first.
 */
#include "mms_DualMutex.h"

#include "mms_Result.h"

namespace MMS {

namespace {

uint32 combined(uint32 a, uint32 b) {
    return mmsFailed(a) || mmsFailed(b) ? MMS_E_FAIL : MMS_OK;
}

} // namespace

uint32 DualMutex::lockBoth(Op lock) {
    if (twoMutexes()) {
        // Stored before the second call because C++ does not fix the order in which the arguments
        // of combined() are evaluated, and the first mutex must be locked first.
        uint32 const first = (m_first->*lock)();
        return combined(first, (m_second->*lock)());
    }
    if (m_first != nullptr) {
        return (m_first->*lock)();
    }
    return m_second != nullptr ? (m_second->*lock)() : MMS_OK;
}

uint32 DualMutex::tryLockBoth(Op tryLock, Op unlock) {
    // With fewer than two distinct mutexes there is nothing to roll back, so lockBoth makes the
    // single call, or answers MMS_OK when both are null.
    if (!twoMutexes()) {
        return lockBoth(tryLock);
    }
    if (mmsFailed((m_first->*tryLock)())) {
        return MMS_E_FAIL;
    }
    if (mmsFailed((m_second->*tryLock)())) {
        (void)(m_first->*unlock)();
        return MMS_E_FAIL;
    }
    return MMS_OK;
}

uint32 DualMutex::unlockBoth(Op unlock) {
    if (twoMutexes()) {
        uint32 const second = (m_second->*unlock)();
        return combined(second, (m_first->*unlock)());
    }
    if (m_first != nullptr) {
        return (m_first->*unlock)();
    }
    return m_second != nullptr ? (m_second->*unlock)() : MMS_OK;
}

uint32 DualMutex::getPrmLock() {
    return lockBoth(&IMutex::getPrmLock);
}

uint32 DualMutex::getPrmUnlock() {
    return unlockBoth(&IMutex::getPrmUnlock);
}

uint32 DualMutex::getPrmTryLock() {
    return tryLockBoth(&IMutex::getPrmTryLock, &IMutex::getPrmUnlock);
}

uint32 DualMutex::setPrmLock() {
    return lockBoth(&IMutex::setPrmLock);
}

uint32 DualMutex::setPrmUnlock() {
    return unlockBoth(&IMutex::setPrmUnlock);
}

uint32 DualMutex::setPrmTryLock() {
    return tryLockBoth(&IMutex::setPrmTryLock, &IMutex::setPrmUnlock);
}

uint32 DualMutex::ctrlLock() {
    return lockBoth(&IMutex::ctrlLock);
}

uint32 DualMutex::ctrlUnlock() {
    return unlockBoth(&IMutex::ctrlUnlock);
}

uint32 DualMutex::ctrlTryLock() {
    return tryLockBoth(&IMutex::ctrlTryLock, &IMutex::ctrlUnlock);
}

} // namespace MMS
