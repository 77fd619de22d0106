// The broker's own field mutex: two named semaphores and the PrmSemaphore over them.
#ifndef DEVCTRL_MMSMUTEX_H
#define DEVCTRL_MMSMUTEX_H

#include "devctrl_PrmSemaphore.h"
#include "mms_IMutex.h"

namespace DeviceControl {

// Every lock operation is the inner PrmSemaphore's; without one (it could not be allocated)
// each answers 0x80000000.
class MMSMutex : public MMS::IMutex {
public:
    // Null names give "MMSPrm" and "MMSCtrl".
    MMSMutex(char const* prmSemName, char const* ctrlSemName);
    ~MMSMutex() override;
    MMSMutex(MMSMutex const&) = delete;
    MMSMutex& operator=(MMSMutex const&) = delete;

    uint32 getPrmLock() override;
    uint32 getPrmUnlock() override;
    uint32 getPrmTryLock() override;
    uint32 setPrmLock() override;
    uint32 setPrmUnlock() override;
    uint32 setPrmTryLock() override;
    uint32 ctrlLock() override;
    uint32 ctrlUnlock() override;
    uint32 ctrlTryLock() override;

    // Creates both semaphores and a PrmSemaphore over them. A semaphore that cannot be created
    // is reported and left out (its lock then fails); null, with the semaphores deleted, when
    // the PrmSemaphore cannot be allocated.
    [[nodiscard]] static PrmSemaphore* createMutex(char const* prmSemName, char const* ctrlSemName);

private:
    using Op = uint32 (MMS::IMutex::*)();
    uint32 forward(Op op);

    PrmSemaphore* m_mutex;
};

} // namespace DeviceControl

#endif // DEVCTRL_MMSMUTEX_H
