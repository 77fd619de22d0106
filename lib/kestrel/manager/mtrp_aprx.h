// Fast polynomial logarithm and power approximations for the meter conversions.
#ifndef MTRP_APRX_H
#define MTRP_APRX_H

#include "hlib_defs.h"

#include <bit>

// Every step is a single-precision operation in a fixed order: meter codes derived from these
// results must not depend on how the compiler regroups the sums. The logarithms are inline: the
// meter conversions run them for every element of every meter update.

namespace MTRP_APRX_DETAIL {

// ln(1 + m) for m in [0, 1) plus (e - 127)·ln 2, e the biased exponent of a normal number.
inline float lnOfNormal(uint32 bits) {
    const int32 e = static_cast<int32>((bits >> 23) & 0xFFu);
    // The fraction as 1.m minus 1: exact, and shorter than an integer conversion.
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
    const float m2 = m * m;
    const float m3 = m2 * m;
    const float m4 = m3 * m;
    const float m5 = m4 * m;
    const float m6 = m5 * m;
    const float m7 = m6 * m;
    const float m8 = m7 * m;
    const float odd = ((0.16765407f * m5 + 0.036088493f * m7) + 0.33179903f * m3) + 0.9999964f * m;
    const float even = ((0.0064535444f * m8 + 0.09532939f * m6) + 0.2407338f * m4) + 0.49987411f * m2;
    return (odd - even) + static_cast<float>(e - 127) * 0.6931472f;
}

} // namespace MTRP_APRX_DETAIL

// Natural logarithm: 0 below 0 and for infinity or NaN, -87.3365 for zero and subnormal numbers.
inline float mtrp_aprx_ln(float x) {
    if (x < 0.0f)
        return 0.0f;
    const uint32 bits = std::bit_cast<uint32>(x);
    const uint32 e = (bits >> 23) & 0xFFu;
    if (e == 0)
        return -87.3365f;
    if (e == 0xFF)
        return 0.0f;
    return MTRP_APRX_DETAIL::lnOfNormal(bits);
}

// Base-10 logarithm with the same rules; -37.92976 for zero and subnormal numbers.
inline float mtrp_aprx_log10(float x) {
    if (x < 0.0f)
        return 0.0f;
    const uint32 bits = std::bit_cast<uint32>(x);
    const uint32 e = (bits >> 23) & 0xFFu;
    if (e == 0)
        return -37.92976f;
    if (e == 0xFF)
        return 0.0f;
    return MTRP_APRX_DETAIL::lnOfNormal(bits) * 0.4342945f;
}

// 10^x; accurate for |x| below 10, where the power of ten is an exact integer.
float mtrp_aprx_pow10(float x);
// e^x through mtrp_aprx_pow10.
float mtrp_aprx_exp(float x);
// x^y through mtrp_aprx_log10 and mtrp_aprx_pow10; 0 for x at or below 0.
float mtrp_aprx_pow(float x, float y);

#endif // MTRP_APRX_H
