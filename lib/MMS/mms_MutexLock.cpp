/*
 * Takes the locks named by the kind bits when constructed and gives the same ones back when
 * destroyed. With kLockWrite that is ctrlLock, setPrmLock, then at scope end setPrmUnlock,
 * ctrlUnlock; the get lock is never touched.
 */
#include "mms_MutexLock.h"

#include "mms_IMutex.h"

namespace MMS {

MutexLock::MutexLock(IMutex* mutex, uint8 kind) : m_mutex(mutex), m_kind(kind) {
    if (m_mutex == nullptr) {
        return;
    }
    if ((m_kind & MMS_LOCK_CTRL) != 0) {
        (void)m_mutex->ctrlLock();
    }
    if ((m_kind & MMS_LOCK_SET) != 0) {
        (void)m_mutex->setPrmLock();
    }
    if ((m_kind & MMS_LOCK_GET) != 0) {
        (void)m_mutex->getPrmLock();
    }
}

MutexLock::~MutexLock() {
    if (m_mutex == nullptr) {
        return;
    }
    if ((m_kind & MMS_LOCK_GET) != 0) {
        (void)m_mutex->getPrmUnlock();
    }
    if ((m_kind & MMS_LOCK_SET) != 0) {
        (void)m_mutex->setPrmUnlock();
    }
    if ((m_kind & MMS_LOCK_CTRL) != 0) {
        (void)m_mutex->ctrlUnlock();
    }
}

} // namespace MMS
