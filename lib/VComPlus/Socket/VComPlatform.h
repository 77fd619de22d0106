// VCOM's shims over the kernel-object layer and its debug-text hook.
#ifndef VCOM_PLATFORM_H
#define VCOM_PLATFORM_H

#include "hlib_defs.h"

namespace VCOM {

uint32 VComGetTaskId(unsigned short* id);
HLIB_NODISCARD uint32 VComACreSem(unsigned short* id, char const* name);
uint32 VComWaiSem(unsigned short id);
uint32 VComSigSem(unsigned short id);
int VComInterlockedCompareExchange(int* target, int newValue, int expected);
int VComInterlockedIncrement(int* target);
uint32 VComSpinLock();
// Receives every diagnostic text of VCOM and discards it.
int VComDebugOutput(char const* format, ...) HLIB_PRINTF(1, 2);

}  // namespace VCOM

#endif  // VCOM_PLATFORM_H
