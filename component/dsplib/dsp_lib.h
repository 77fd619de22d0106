// Float vector kernels of the DSP helpers and the parameter-smoothing coefficient.
#ifndef DSP_LIB_H
#define DSP_LIB_H

#include "hlib_defs.h"

extern "C" {

// r[i] = m·x[i] + y[i] for i < n.
void DSPF_sp_w_vec_cn(const float* x, const float* y, float m, float* r, uint32 n);
// r[i] = x[i]·y[i] for i < n.
void DSPF_sp_vecmul_cn(const float* x, const float* y, float* r, uint32 n);

// coef = 1 − 0.001^(blockSamples / (0.03·fsHz)) in float: a 60 dB approach in 30 ms.
// 0x80000000 for a null coef or a rate that is not positive.
[[nodiscard]] uint32 calcInterpolationCoef(uint32 blockSamples, double fsHz, float* coef);

} // extern "C"

#endif
