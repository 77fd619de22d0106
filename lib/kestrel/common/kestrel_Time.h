// Arithmetic on the wrapping 32-bit millisecond counter of the component framework's timers.
#ifndef KESTREL_TIME_H
#define KESTREL_TIME_H

#include "hlib_defs.h"

namespace KESTREL {

// now - then modulo 2^32: right across the counter's wrap.
uint32 diffTimeMs(uint32 now, uint32 then);
// time + offset modulo 2^32.
uint32 offsetTimeMs(uint32 time, int32 offset);

} // namespace KESTREL

#endif // KESTREL_TIME_H
