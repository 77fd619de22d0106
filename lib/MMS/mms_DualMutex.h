// The locks of two fields as one IMutex, for a copy from one field into another: each lock is
// taken on the source's mutex first, then on the destination's, and released in reverse.
#ifndef MMS_DUALMUTEX_H
#define MMS_DUALMUTEX_H

#include "mms_IMutex.h"

namespace MMS {

// Either mutex may be null; one object given twice is locked once. Neither is owned. A combined
// answer is MMS_E_FAIL when either call failed; with one mutex its answer is passed on unchanged.
// A try-lock that gets the first mutex but not the second releases the first again, so a failed
// try-lock never leaves anything held.
class DualMutex : public IMutex {
public:
    DualMutex(IMutex* first, IMutex* second) : m_first(first), m_second(second) {}

    uint32 getPrmLock() override;
    uint32 getPrmUnlock() override;
    uint32 getPrmTryLock() override;
    uint32 setPrmLock() override;
    uint32 setPrmUnlock() override;
    uint32 setPrmTryLock() override;
    uint32 ctrlLock() override;
    uint32 ctrlUnlock() override;
    uint32 ctrlTryLock() override;

private:
    using Op = uint32 (IMutex::*)();
    [[nodiscard]] bool twoMutexes() const {
        return m_first != nullptr && m_second != nullptr && m_first != m_second;
    }
    uint32 lockBoth(Op lock);
    uint32 tryLockBoth(Op tryLock, Op unlock);
    uint32 unlockBoth(Op unlock);

    IMutex* m_first;
    IMutex* m_second;
};

} // namespace MMS

#endif // MMS_DUALMUTEX_H
