// One biquad section from a filter kind, in double or float coefficients.
#ifndef DSP_IIR_H
#define DSP_IIR_H

#include "hlib_defs.h"

extern "C" {

struct getCoefIIRParam {
    uint16 precision; // 1 double, 0 float
    uint16 flat;      // 1: flat section
    float fsHz;
    int16 kind;       // 2..22 except 14
    double freqHz;
    uint32 gain;      // low 16 bits: signed gain in 0.1 dB
    double q;
    void* out;        // EQ_DCOEF or EQ_FCOEF
    uint16 capacity;  // of out, in 32-bit words
    double freqFactor; // used by kinds 16..19
};

// 0x80000000 for a null request or output, an unknown kind or precision, or an output capacity
// below 12 words (double) or 6 words (float).
[[nodiscard]] uint32 getCoefIIR(getCoefIIRParam* param);

} // extern "C"

#endif
