// Level mathematics of the dynamics processors over float blocks.
#ifndef DYN_MATH_H
#define DYN_MATH_H

#include "hlib_defs.h"

extern "C" {

// out[i] = 10^(0.05·in[i]): dB to linear.
void dynMath_LogLin(const float* in, float* out, int32 n);
// out[i] = 20·log10(in[i] + 10^-10): linear to dB.
void dynMath_LinLog(const float* in, float* out, int32 n);
[[nodiscard]] float dynMath_pow(float base, float exponent);

} // extern "C"

#endif
