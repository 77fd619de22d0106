// Biquad loops over float sample blocks, with float or double coefficients and state.
#ifndef DSP_PROC_IIR_H
#define DSP_PROC_IIR_H

#include "hlib_defs.h"

// Coefficients in the six-value layout b0, b1, b2, (unused), a1, a2. The float and double forms
// share a name, so these two loops keep C++ linkage.

// Transposed direct form II; state holds s1, s2.
void directForm2TransIir(const float* x, const float* coef, float* state, float* y, uint32 n);
void directForm2TransIir(const float* x, const double* coef, double* state, float* y, uint32 n);

// Direct form I; state holds the current input, the previous inputs and the previous outputs
// (2·order + 1 values). Below order 2 nothing is touched and 0x80000000 returned.
[[nodiscard]] uint32 directForm1IIr(const float* x, const float* coef, float* state, float* y, uint32 order, uint32 n);
[[nodiscard]] uint32 directForm1IIr(const float* x, const double* coef, double* state, float* y, uint32 order,
                                    uint32 n);

#endif
