// Meter operations over the components that the calling thread sees.
#ifndef KESTREL_METERFUNC_H
#define KESTREL_METERFUNC_H

#include "hlib_defs.h"

namespace KESTREL {
namespace MeterFunc {

// Every meter pool of the calling thread's view; the pools' own results are not looked at. 0.
uint32 clearAllMeters();
uint32 resetAllPeakHoldMeters();

} // namespace MeterFunc
} // namespace KESTREL

#endif // KESTREL_METERFUNC_H
