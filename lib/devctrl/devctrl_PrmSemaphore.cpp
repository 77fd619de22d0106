/*
 * Gives a field its get, set and control locks and keeps track of which task holds each. The
 * public methods only choose a kind; lock and unlock ask for the thread id and decide whether the
 * call is a nested one, and waiSemHelper and sigSemHelper do the real taking and releasing. Get
 * and set use the shared and exclusive sides of one fast lock, while control uses an
 * operating-system semaphore.
 */
#include "devctrl_PrmSemaphore.h"

#include "hlib_cfg.h"
#include "oswrap.h"

namespace DeviceControl {

namespace {

constexpr char const* kSourcePath = "lib/devctrl/devctrl_PrmSemaphore";
constexpr unsigned int kLineUnknownTask = 224;
constexpr unsigned int kLineNotHeld = 233;
constexpr unsigned int kLineOtherHolder = 240;
constexpr uint32 kFail = 0x80000000u;

} // namespace

PrmSemaphore::PrmSemaphore(uint16 prmSemId, uint16 ctrlSemId, HLIB::HFastLock::Callback lockCallback,
                           HLIB::HFastLock::Callback unlockCallback)
    : m_semId{0, prmSemId, ctrlSemId}, m_holder{kNoHolder, kNoHolder, kNoHolder}, m_nesting{0, 0, 0},
      m_fastLock(lockCallback, unlockCallback) {}

void PrmSemaphore::setHolder(uint32 kind, uint64 task, uint16 nesting) {
    m_holder[kind].store(task, std::memory_order_relaxed);
    m_nesting[kind].store(nesting, std::memory_order_relaxed);
}

uint32 PrmSemaphore::waiSemHelper(uint32 kind, uint64 task) {
    uint32 rc = kFail;
    switch (kind) {
    case SEM_TYPE_GET:
        rc = m_fastLock.ReadLock(task);
        break;
    case SEM_TYPE_SET:
        rc = m_fastLock.WriteLock(task);
        break;
    case SEM_TYPE_CTRL:
        rc = oswrap_WaiSem(m_semId[SEM_TYPE_CTRL]);
        break;
    default:
        return kFail;
    }
    // The holder is recorded only once the lock is taken, with nesting 0 for a single hold.
    if (!HLIB_FAILED(rc)) {
        setHolder(kind, task, 0);
    }
    return rc;
}

uint32 PrmSemaphore::sigSemHelper(uint32 kind, uint64 task) {
    if (kind >= kKinds) {
        return kFail;
    }
    // Cleared before the release: afterwards another task may already have taken the lock and
    // recorded itself, and a late clear would wipe that out.
    setHolder(kind, kNoHolder, 0);
    switch (kind) {
    case SEM_TYPE_GET:
        return m_fastLock.ReadUnlock(task);
    case SEM_TYPE_SET:
        return m_fastLock.WriteUnlock(task);
    default:
        return oswrap_SigSem(m_semId[SEM_TYPE_CTRL]);
    }
}

uint32 PrmSemaphore::lock(uint32 kind) {
    if (kind >= kKinds) {
        return kFail;
    }
    uint64 task = kNoHolder;
    uint32 const idResult = HLIB::HFastLock::getTaskId(&task);
    bool const known = !HLIB_FAILED(idResult);
    if (!known) {
        task = kNoHolder;
    }
    uint32 waited = 0;
    if (kind == SEM_TYPE_GET) {
        // Not recursive: every call adds a shared hold.
        waited = waiSemHelper(kind, task);
    } else if (known) {
        // The comparison needs no lock, because a task's own id is in the slot only if that task
        // put it there. Three locks in a row leave nesting at 2; two unlocks bring it to 0 and the
        // third releases.
        if (task != holder(kind)) {
            waited = waiSemHelper(kind, task);
        } else {
            m_nesting[kind].store(static_cast<uint16>(m_nesting[kind].load(std::memory_order_relaxed) + 1),
                                  std::memory_order_relaxed);
        }
    } else {
        waited = waiSemHelper(kind, holder(kind) != kNoHolder ? kNoHolder : kUnknownHolder);
    }
    // A lock that could not be waited for is not held: say so rather than pass the id result.
    return HLIB_FAILED(waited) ? waited : idResult;
}

uint32 PrmSemaphore::unlock(uint32 kind) {
    if (kind >= kKinds) {
        return kFail;
    }
    uint64 task = kNoHolder;
    bool const known = !HLIB_FAILED(HLIB::HFastLock::getTaskId(&task));
    if (!known) {
        task = kNoHolder;
    }
    // Shared holders share one slot that names just the latest of them, so it cannot tell whether
    // this task holds the lock and is not checked.
    if (kind == SEM_TYPE_GET) {
        return sigSemHelper(kind, task);
    }
    uint64 const current = holder(kind);
    if (known && task == current) {
        uint16 const nesting = m_nesting[kind].load(std::memory_order_relaxed);
        // An inner unlock just counts down; the underlying lock stays taken.
        if (nesting > 0) {
            m_nesting[kind].store(static_cast<uint16>(nesting - 1), std::memory_order_relaxed);
            return 0;
        }
        return sigSemHelper(kind, task);
    }
    if (!known && current == kUnknownHolder) {
        return sigSemHelper(kind, kUnknownHolder);
    }
    if (m_semId[kind] != 0) {
        // The reported line tells the causes apart: the task is unknown, nobody holds the lock, or
        // another task does.
        unsigned int const line = !known                 ? kLineUnknownTask
                                  : current == kNoHolder ? kLineNotHeld
                                                         : kLineOtherHolder;
        (void)hlib_cfg_dbgbrk(kSourcePath, line);
    }
    return kFail;
}

uint32 PrmSemaphore::forceUnlok() {
    (void)m_fastLock.forceUnlok();
    // The records must go along with the holds. A former set holder still on record would have its
    // next lock counted as nesting, without taking the fast lock.
    for (uint32 kind = 0; kind < kKinds; ++kind) {
        setHolder(kind, kNoHolder, 0);
    }
    return 0;
}

uint32 PrmSemaphore::getPrmLock() {
    return lock(SEM_TYPE_GET);
}

uint32 PrmSemaphore::getPrmUnlock() {
    return unlock(SEM_TYPE_GET);
}

uint32 PrmSemaphore::getPrmTryLock() {
    return kFail;
}

uint32 PrmSemaphore::setPrmLock() {
    return lock(SEM_TYPE_SET);
}

uint32 PrmSemaphore::setPrmUnlock() {
    return unlock(SEM_TYPE_SET);
}

uint32 PrmSemaphore::setPrmTryLock() {
    return kFail;
}

uint32 PrmSemaphore::ctrlLock() {
    return lock(SEM_TYPE_CTRL);
}

uint32 PrmSemaphore::ctrlUnlock() {
    return unlock(SEM_TYPE_CTRL);
}

uint32 PrmSemaphore::ctrlTryLock() {
    return kFail;
}

} // namespace DeviceControl
