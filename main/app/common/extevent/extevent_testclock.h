// Test-only: the replaceable millisecond source of the external-event transmitter.
#ifndef EXTEVENT_TESTCLOCK_H
#define EXTEVENT_TESTCLOCK_H

#include "hlib_defs.h"

#include <atomic>

namespace extevent_detail {

// Millisecond source of the sessions' idle timing; null reads oswrap_Get1msCount.
extern std::atomic<uint32 (*)()> clock;

}  // namespace extevent_detail

#endif  // EXTEVENT_TESTCLOCK_H
