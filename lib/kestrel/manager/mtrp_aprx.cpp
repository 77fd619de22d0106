#include "mtrp_aprx.h"

#include <cmath>

namespace {

// 10^a for a finite a > 0.
float pow10Positive(float a) {
    float p;
    float f;
    if (a < 10.0f) {
        const int32 n = static_cast<int32>(a);
        f = a - static_cast<float>(n);
        int32 tens = 1;
        for (int32 i = 0; i < n; ++i)
            tens *= 10;
        p = static_cast<float>(tens);
    } else {
        // Beyond the exact integer powers the product continues in floating point; it reaches
        // infinity by the 39th factor, so the loop stays short for any argument.
        const float n = std::trunc(a);
        f = a - n;
        p = 1e9f;
        for (float k = 9.0f; k < n && std::isfinite(p); k += 1.0f)
            p *= 10.0f;
    }
    if (f == 0.0f)
        return p;
    const float f2 = f * f;
    const float f3 = f2 * f;
    const float f4 = f3 * f;
    const float f5 = f4 * f;
    const float f6 = f5 * f;
    const float f7 = f6 * f;
    const float w = (((((0.00093264267f * f7 + 0.002554918f * f6) + 0.01742112f * f5) + 0.072951734f * f4) +
                      0.25439358f * f3) +
                     0.6627309f * f2) +
                    1.1512928f * f;
    return (((w + w) + w * w) + 1.0f) * p;
}

// The common tail of pow10, exp and pow for an argument that is not 0.
float pow10NonZero(float x) {
    if (std::isnan(x))
        return x;
    const float a = std::fabs(x);
    const float r = std::isinf(a) ? a : pow10Positive(a);
    return x < 0.0f ? 1.0f / r : r;
}

} // namespace

float mtrp_aprx_pow10(float x) {
    if (x == 0.0f)
        return 1.0f;
    return pow10NonZero(x);
}

float mtrp_aprx_exp(float x) {
    if (x == 0.0f)
        return 1.0f;
    const float t = static_cast<float>(static_cast<double>(x) * 0.4342944819032518);
    if (t == 0.0f)
        return 1.0f;
    return pow10NonZero(t);
}

float mtrp_aprx_pow(float x, float y) {
    if (x <= 0.0f)
        return 0.0f;
    if (y == 0.0f)
        return 1.0f;
    const float t = mtrp_aprx_log10(x) * y;
    if (t == 0.0f)
        return 1.0f;
    return pow10NonZero(t);
}
