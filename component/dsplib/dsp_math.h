// Elementary functions of the DSP helpers (double in, double out) and integer division helpers.
#ifndef DSP_MATH_H
#define DSP_MATH_H

#include "hlib_defs.h"

extern "C" {

// Natural logarithm; 0 gives minus infinity, negatives NaN.
[[nodiscard]] double calLog(double x);
// Base-10 logarithm; same special values as calLog.
[[nodiscard]] double calLog10(double x);
[[nodiscard]] double calFabs(double x);
// Remainder with the sign of x; 0 when x or y is 0.
[[nodiscard]] double calFmod(double x, double y);
[[nodiscard]] double calSin(double x);
[[nodiscard]] double calCos(double x);
[[nodiscard]] double calTan(double x);
[[nodiscard]] double calExp(double x);
// 10 to the power x.
[[nodiscard]] double calPow(double x);
// Square root; 0 for x <= 0.
[[nodiscard]] double calSqrt(double x);
[[nodiscard]] double pluginDiv(double a, double b);
// Remainder of a / b with the sign of a; b = 0 gives a.
[[nodiscard]] int32 pluginModulo(int32 a, int32 b);

} // extern "C"

#endif
