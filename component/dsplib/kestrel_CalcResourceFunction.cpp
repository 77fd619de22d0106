/*
 * Estimates resource use from fitted models: a straight line over the product of two counts, or a
 * quadratic in two variables. The linear entry points share one helper, and the KRVa forms forward
 * to their KRV counterparts.
 */
#include "kestrel_CalcResourceFunction.h"

#include "hlib_cfg.h"

namespace KESTREL {

namespace {

constexpr const char* kSource = "component/dsplib/kestrel_CalcResourceFunction";

// The line argument tells the debug break which entry point failed.
uint32 lerp(uint32 offset, uint32 a, uint32 b, double intercept, double slope, unsigned int line) {
    uint32 const n = a * b; // the models count in 32 bits
    // Checked before the unsigned subtraction, which would wrap. With offset 100, counts 10 and
    // 20, slope 0.5 and intercept 5, the result is 55.5, truncated to 55.
    if (n < offset) {
        (void)hlib_cfg_dbgbrk(kSource, line);
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32>(static_cast<double>(n - offset) * slope + intercept + 0.5);
}

} // namespace

uint32 KRVCalcResourceLerp(uint32 offset, uint32 a, uint32 b, double intercept, double slope) {
    return lerp(offset, a, b, intercept, slope, __LINE__);
}

uint32 KRVaCalcResourceLerp(uint32 offset, uint32 a, uint32 b, double intercept, double slope) {
    return KRVCalcResourceLerp(offset, a, b, intercept, slope);
}

uint32 calcMemoryResourceLerp(uint32 offset, uint32 a, uint32 b, double intercept, double slope) {
    return lerp(offset, a, b, intercept, slope, __LINE__);
}

// c2 weights the cross term x * y and c4 the square of y.
uint32 KRVCalcResourceLSM(double x, double y, double c0, double c1, double c2, double c3, double c4, double c5) {
    return static_cast<uint32>(c0 * x * x + c1 * x + c2 * x * y + c3 * y + c4 * y * y + c5 + 0.5);
}

uint32 KRVaCalcResourceLSM(double x, double y, double c0, double c1, double c2, double c3, double c4,
                           double c5) {
    return KRVCalcResourceLSM(x, y, c0, c1, c2, c3, c4, c5);
}

} // namespace KESTREL
