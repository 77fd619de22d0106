// Test-only: the replaceable millisecond source of the fade engine.
#ifndef FADETIME_TESTCLOCK_H
#define FADETIME_TESTCLOCK_H

#include "hlib_defs.h"

#include <atomic>

namespace fadetime_detail {

// Millisecond source of FADETIME::now(); null reads oswrap_Get1msCount.
extern std::atomic<uint32 (*)()> clock;

}  // namespace fadetime_detail

#endif  // FADETIME_TESTCLOCK_H
