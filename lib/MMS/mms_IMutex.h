// The three locks a field is given: control, set and get, each with lock, unlock and try-lock.
#ifndef MMS_IMUTEX_H
#define MMS_IMUTEX_H

#include "hlib_defs.h"

namespace MMS {

// Each call answers 0 on success and a code with the top bit set on failure.
class IMutex {
public:
    virtual uint32 getPrmLock() = 0;
    virtual uint32 getPrmUnlock() = 0;
    virtual uint32 getPrmTryLock() = 0;
    virtual uint32 setPrmLock() = 0;
    virtual uint32 setPrmUnlock() = 0;
    virtual uint32 setPrmTryLock() = 0;
    virtual uint32 ctrlLock() = 0;
    virtual uint32 ctrlUnlock() = 0;
    virtual uint32 ctrlTryLock() = 0;
    virtual ~IMutex() = default;
};

} // namespace MMS

#endif // MMS_IMUTEX_H
