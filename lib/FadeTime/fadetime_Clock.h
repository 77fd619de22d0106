// The fade engine's millisecond clock and its wrapping time arithmetic.
#ifndef FADETIME_CLOCK_H
#define FADETIME_CLOCK_H

#include "hlib_defs.h"

namespace FADETIME {

// The 1-ms count the engine times its fades with.
uint32 now();

// Both wrap modulo 2^32, so a fade keeps its timing across the counter's wrap.
inline uint32 diffTime(uint32 a, uint32 b) { return a - b; }
inline uint32 offsetTime(uint32 t, int32 d) { return t + static_cast<uint32>(d); }

}  // namespace FADETIME

#endif  // FADETIME_CLOCK_H
