// Saturating double-to-integer conversions of the DSP helpers.
#ifndef DSP_SATURATE_H
#define DSP_SATURATE_H

#include "hlib_defs.h"

#include <cmath>
#include <cstdint>

namespace dsplib {

// Truncates toward zero into [0, 2^32 − 1]; NaN gives 0. `clamped` tells whether the value was out.
inline uint32 saturateU32(double v, bool& clamped) {
    clamped = !(v >= 0.0 && v < 4294967296.0);
    if (std::isnan(v) || v < 0.0)
        return 0;
    if (v >= 4294967296.0)
        return UINT32_MAX;
    return static_cast<uint32>(v);
}

// Truncates toward zero into the signed 32-bit range; NaN gives 0.
inline int32 saturateS32(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0)
        return INT32_MAX;
    if (v <= -2147483649.0)
        return INT32_MIN;
    return static_cast<int32>(v);
}

} // namespace dsplib

#endif
