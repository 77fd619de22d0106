/*
 * Offers stateless element-wise float kernels and a smoothing coefficient that depends on block
 * length and sample rate.
 */
#include "dsp_lib.h"

#include <cmath>

extern "C" {

void DSPF_sp_w_vec_cn(const float* x, const float* y, float m, float* r, uint32 n) {
    for (uint32 i = 0; i < n; ++i)
        r[i] = m * x[i] + y[i];
}

void DSPF_sp_vecmul_cn(const float* x, const float* y, float* r, uint32 n) {
    for (uint32 i = 0; i < n; ++i)
        r[i] = x[i] * y[i];
}

uint32 calcInterpolationCoef(uint32 blockSamples, double fsHz, float* coef) {
    if (coef == nullptr || !(fsHz > 0.0))
        return HLIB_E_FAIL;
    // 48 samples at 48000 Hz give 48/1440, about 0.033, hence a coefficient of about 0.206.
    float const exponent = static_cast<float>(blockSamples) / (0.03f * static_cast<float>(fsHz));
    *coef = 1.0f - std::pow(0.001f, exponent);
    return HLIB_OK;
}

} // extern "C"
