// Test-only: the replaceable millisecond source of the software timers.
#ifndef OSWRAP_TESTCLOCK_H
#define OSWRAP_TESTCLOCK_H

#include "hlib_defs.h"

#include <atomic>

namespace oswrap_detail {

// Millisecond source of the software timers; null reads oswrap_Get1msCount. Tests set it to
// drive timers without waiting and to reach counts near the 32-bit wrap.
extern std::atomic<uint32 (*)()> timerClock;

}  // namespace oswrap_detail

#endif  // OSWRAP_TESTCLOCK_H
