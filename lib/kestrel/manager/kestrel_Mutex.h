// The component framework's named lock, which its holder may take again.
#ifndef KESTREL_MUTEX_H
#define KESTREL_MUTEX_H

#include "hlib_defs.h"
#include "tms_TMSMutex.h"

namespace KESTREL {

// The thread system's recursive semaphore lock under the framework's own name and result codes.
class KESTRELMutex : private TMS::TMSMutex {
public:
    // When the semaphore cannot be made the lock is not valid and answers 0x80000000.
    explicit KESTRELMutex(const char* name = "KESTREL");

    // The holder may call begin again and must call end as often.
    using TMS::TMSMutex::begin;
    // 0x80000000 after a debug break, nothing released, unless the calling thread holds the lock.
    using TMS::TMSMutex::end;
    using TMS::TMSMutex::isValid;
    // Task id of the holder, 0xFFFF when free.
    using TMS::TMSMutex::owner;
};

} // namespace KESTREL

#endif // KESTREL_MUTEX_H
