/*
 * Filters float blocks through one biquad, computing in float or double according to the type of
 * the coefficients and state. The public overloads forward to two templates, one per filter
 * structure. The state lives in the caller's array and is updated by each block, so successive
 * blocks continue the same signal. coef[3] is never read.
 */
#include "dsp_proc_iir.h"

namespace {

template <typename T>
void df2t(const float* x, const T* coef, T* state, float* y, uint32 n) {
    T const b0 = coef[0], b1 = coef[1], b2 = coef[2], a1 = coef[4], a2 = coef[5];
    T s1 = state[0], s2 = state[1];
    for (uint32 i = 0; i < n; ++i) {
        // Read before y[i] is written, so x and y may be the same array.
        T const in = x[i];
        float const out = static_cast<float>(s1 + b0 * in);
        T const fb = out; // the feedback sees the stored sample
        // s1 needs the old s2, so it must be updated first.
        s1 = b1 * in - a1 * fb + s2;
        s2 = b2 * in - a2 * fb;
        y[i] = out;
    }
    state[0] = s1;
    state[1] = s2;
}

template <typename T>
uint32 df1(const float* x, const T* coef, T* state, float* y, uint32 order, uint32 n) {
    if (order < 2) // the biquad reads state[0..4]
        return HLIB_E_FAIL;
    T const b0 = coef[0], b1 = coef[1], b2 = coef[2], a1 = coef[4], a2 = coef[5];
    if (order == 2) {
        T x1 = state[1], x2 = state[2], y1 = state[3], y2 = state[4];
        // Loaded so that an empty block writes state[0] back unchanged.
        T x0 = state[0];
        for (uint32 i = 0; i < n; ++i) {
            x0 = x[i];
            float const out = static_cast<float>(b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
            x2 = x1;
            x1 = x0;
            y2 = y1;
            y1 = out;
            y[i] = out;
        }
        // state[0] and state[1] both end up holding the last input, just as the shifting loop
        // below leaves them.
        state[0] = x0;
        state[1] = x1;
        state[2] = x2;
        state[3] = y1;
        state[4] = y2;
        return HLIB_OK;
    }
    for (uint32 i = 0; i < n; ++i) {
        state[0] = x[i];
        float const out =
            static_cast<float>(b0 * state[0] + b1 * state[1] + b2 * state[2] - a1 * state[3] - a2 * state[4]);
        // Runs from the top down so that each value is moved before it is overwritten. The shift
        // also carries the oldest input into state[order + 1], which the new output then replaces.
        for (uint32 k = 2 * order; k >= 1; --k)
            state[k] = state[k - 1];
        state[order + 1] = out;
        y[i] = out;
    }
    return HLIB_OK;
}

} // namespace

void directForm2TransIir(const float* x, const float* coef, float* state, float* y, uint32 n) {
    df2t(x, coef, state, y, n);
}

void directForm2TransIir(const float* x, const double* coef, double* state, float* y, uint32 n) {
    df2t(x, coef, state, y, n);
}

uint32 directForm1IIr(const float* x, const float* coef, float* state, float* y, uint32 order, uint32 n) {
    return df1(x, coef, state, y, order, n);
}

uint32 directForm1IIr(const float* x, const double* coef, double* state, float* y, uint32 order, uint32 n) {
    return df1(x, coef, state, y, order, n);
}
