#include "dsp_math.h"

#include <cmath>

// Built on the platform's functions: plain series lose accuracy or run unbounded at the ends of the
// double range, and the conversions need the same results at every magnitude.
extern "C" {

double calLog(double x) { return std::log(x); }

double calLog10(double x) { return std::log10(x); }

double calFabs(double x) { return x >= 0.0 ? x : -x; }

double calFmod(double x, double y) {
    if (x == 0.0 || y == 0.0)
        return 0.0;
    return std::fmod(x, y);
}

double calSin(double x) { return std::sin(x); }

double calCos(double x) { return std::cos(x); }

double calTan(double x) { return std::tan(x); }

double calExp(double x) { return std::exp(x); }

double calPow(double x) { return std::pow(10.0, x); }

double calSqrt(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

double pluginDiv(double a, double b) { return a / b; }

int32 pluginModulo(int32 a, int32 b) {
    if (b == 0)
        return a;
    if (b == -1) // INT32_MIN % -1 traps; every remainder by -1 is 0
        return 0;
    return a % b;
}

} // extern "C"
