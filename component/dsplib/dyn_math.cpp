/*
 * Converts blocks between dB and linear values and wraps a float power; a count of zero or less
 * does nothing.
 */
#include "dyn_math.h"

#include "dsp_math.h"

#include <cmath>

extern "C" {

void dynMath_LogLin(const float* in, float* out, int32 n) {
    for (int32 i = 0; i < n; ++i)
        out[i] = static_cast<float>(calPow(0.05 * in[i]));
}

void dynMath_LinLog(const float* in, float* out, int32 n) {
    // The offset makes a zero input -200 dB instead of minus infinity.
    for (int32 i = 0; i < n; ++i)
        out[i] = static_cast<float>(20.0 * std::log10(double{in[i]} + 1e-10));
}

float dynMath_pow(float base, float exponent) { return std::pow(base, exponent); }

} // extern "C"
