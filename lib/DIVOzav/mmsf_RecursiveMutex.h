// The recursive lock that several file lists share: one task may take it several times.
#ifndef MMSF_RECURSIVEMUTEX_H
#define MMSF_RECURSIVEMUTEX_H

#include "hlib_defs.h"
#include "tms_TMSMutex.h"

namespace DIVOZAV {

class RecursiveMutex : private TMS::TMSMutex {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    static constexpr uint32 E_NO_SEMAPHORE = 0x80000002u;
    static constexpr uint32 E_NOT_OWNER = 0x8000000Au;

    // A null name gives "DIVOZAV". Without a semaphore begin and end answer E_NO_SEMAPHORE.
    explicit RecursiveMutex(const char* name = nullptr);
    virtual ~RecursiveMutex();

    // E_FAIL after a debug break when the caller has no task id.
    virtual uint32 begin() const;
    // E_NOT_OWNER after a debug break, nothing released, unless the caller holds the lock.
    virtual uint32 end() const;
    using TMS::TMSMutex::isValid;
    // Task id of the holder, 0xFFFF when free.
    using TMS::TMSMutex::owner;
};

} // namespace DIVOZAV

#endif // MMSF_RECURSIVEMUTEX_H
