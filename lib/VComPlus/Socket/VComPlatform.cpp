// VCOM's shims over the kernel-object layer.
#include "VComPlatform.h"

#include "oswrap.h"

namespace VCOM {

// Forwards task and semaphore calls to oswrap and builds the interlocked operations on compiler
// atomics, while the spin lock and the debug output do nothing.
uint32 VComGetTaskId(unsigned short* id) { return oswrap_GetTskId(id); }

uint32 VComACreSem(unsigned short* id, char const* name)
{
    if (id == nullptr) return HLIB_E_FAIL;
    T_OSW_CSEM c = {nullptr, 0, 1, name};
    return oswrap_AcreSem(id, &c);
}

uint32 VComWaiSem(unsigned short id)
{
    (void)oswrap_WaiSem(id);
    return HLIB_OK;
}

uint32 VComSigSem(unsigned short id)
{
    (void)oswrap_SigSem(id);
    return HLIB_OK;
}

int VComInterlockedCompareExchange(int* target, int newValue, int expected)
{
    // On a mismatch the builtin writes the value it found into expected, so the old value is
    // returned either way: target 5 with expected 4 returns 5 and stays 5.
    __atomic_compare_exchange_n(target, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

int VComInterlockedIncrement(int* target) { return __atomic_fetch_add(target, 1, __ATOMIC_SEQ_CST); }

uint32 VComSpinLock() { return HLIB_OK; }

int VComDebugOutput(char const*, ...) { return 0; }

}  // namespace VCOM
