// Resource-figure formulas of the DSP models: a line over the element count and a quadratic fit.
#ifndef KESTREL_CALCRESOURCEFUNCTION_H
#define KESTREL_CALCRESOURCEFUNCTION_H

#include "hlib_defs.h"

namespace KESTREL {

// (a·b − offset)·slope + intercept, rounded; 0xFFFFFFFF after a report when a·b is below offset.
uint32 KRVCalcResourceLerp(uint32 offset, uint32 a, uint32 b, double intercept, double slope);
uint32 KRVaCalcResourceLerp(uint32 offset, uint32 a, uint32 b, double intercept, double slope);
uint32 calcMemoryResourceLerp(uint32 offset, uint32 a, uint32 b, double intercept, double slope);

// c0·x² + c1·x + c2·x·y + c3·y + c4·y² + c5, rounded.
uint32 KRVCalcResourceLSM(double x, double y, double c0, double c1, double c2, double c3, double c4, double c5);
uint32 KRVaCalcResourceLSM(double x, double y, double c0, double c1, double c2, double c3, double c4,
                           double c5);

} // namespace KESTREL

#endif // KESTREL_CALCRESOURCEFUNCTION_H
