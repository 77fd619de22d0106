// Biquad coefficients of one equaliser or filter section by the pre-warped bilinear transform.
#ifndef EQ_COEF_H
#define EQ_COEF_H

#include "hlib_defs.h"

extern "C" {

struct EQ_PARAM_RAW {
    double q;
    double freqHz;
    int16 gain;   // 0.1 dB
    uint16 type;  // 0..14; higher is a flat section
    double freqFactor; // multiplies the pre-warped frequency
};

// y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2]
struct EQ_DCOEF {
    double b0, b1, b2, reserved, a1, a2;
};
struct EQ_FCOEF {
    float b0, b1, b2, reserved, a1, a2;
};

// A frequency at or above half the rate is computed at half the rate and written back into raw.
// 0x80000000 for a null argument, a rate that is not positive or a field that is not a number;
// dcoef is then untouched.
[[nodiscard]] uint32 eq_coegenRaw(EQ_PARAM_RAW* raw, EQ_DCOEF* dcoef, double fsHz);
[[nodiscard]] uint32 eq_fcoegenRaw(EQ_PARAM_RAW* raw, EQ_FCOEF* fcoef, double fsHz);

} // extern "C"

#endif
