/*
 * Turns a section's type, frequency, Q and gain into biquad coefficients. The double entry point
 * validates the record, limits its frequency and lets one function choose the formulas by type;
 * the float entry point runs the same path and narrows the result. Coefficients are already
 * divided by the leading denominator term, so a filter loop needs no further scaling. Nothing is
 * kept between calls.
 */
#include "eq_coef.h"

#include "dsp_math.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

EQ_DCOEF flat() { return EQ_DCOEF{1.0, 0.0, 0.0, 0.0, 0.0, 0.0}; }

// b2 and a2 stay 0, so a first-order section runs in the same biquad loop.
EQ_DCOEF firstOrder(double b0, double b1, double a1) { return EQ_DCOEF{b0, b1, 0.0, 0.0, a1, 0.0}; }

EQ_DCOEF compute(EQ_PARAM_RAW const& raw, double fsHz) {
    // The tangent makes up for the frequency warping of the bilinear transform: 12000 Hz at 48000
    // Hz gives tan(pi/4) = 1 before the factor.
    double const K = calTan(raw.freqHz * kPi / fsHz) * raw.freqFactor;
    // A comes from the size of the gain and is never below 1; its sign later selects the boost or
    // cut formula. Gain 60 and -60 both give about 1.995.
    double const A = calPow(std::abs(static_cast<int32>(raw.gain)) / 200.0);
    double const Q = raw.q;
    double const K2 = K * K;
    bool const boost = raw.gain > 0;
    bool const cut = raw.gain < 0;
    switch (raw.type) {
    // Peaking section: A widens the numerator for a boost and the denominator for a cut, making
    // the two exact inverses. With K = 1, Q = 1 and A = 2, a boost gives b0 = 4/3, b2 = 0 and a2 =
    // 1/3, a gain of 2 at the centre.
    case 0: {
        if (!boost && !cut)
            return flat();
        double const wide = boost ? 1.0 : A; // the denominator's bandwidth term
        double const narrow = boost ? A : 1.0;
        double const D = 1.0 + wide * K / Q + K2;
        double const a1 = 2.0 * (K2 - 1.0) / D;
        return EQ_DCOEF{(1.0 + narrow * K / Q + K2) / D, a1, (1.0 - narrow * K / Q + K2) / D, 0.0, a1,
                        (1.0 - wide * K / Q + K2) / D};
    }
    case 1:
    // Only the sign of the gain counts here: zero or positive gives a band-pass with unity gain at
    // the centre, negative a notch.
    case 12: {
        double const D = 1.0 + K / Q + K2;
        double const a1 = 2.0 * (K2 - 1.0) / D;
        double const a2 = (1.0 - K / Q + K2) / D;
        if (raw.gain >= 0)
            return EQ_DCOEF{(K / Q) / D, 0.0, -(K / Q) / D, 0.0, a1, a2};
        return EQ_DCOEF{(1.0 + K2) / D, a1, (1.0 + K2) / D, 0.0, a1, a2};
    }
    // Second-order low shelf: gain A at 0 Hz and 1 at half the rate. A cut swaps numerator and
    // denominator and divides by n0 instead. Q is not used.
    case 2: {
        if (!boost && !cut)
            return flat();
        double const KsA = K * std::sqrt(A);
        double const n0 = (1.0 + KsA) * (1.0 + KsA), n1 = 2.0 * (K2 * A - 1.0), n2 = (1.0 - KsA) * (1.0 - KsA);
        double const d0 = (1.0 + K) * (1.0 + K), d1 = 2.0 * (K2 - 1.0), d2 = (1.0 - K) * (1.0 - K);
        if (boost)
            return EQ_DCOEF{n0 / d0, n1 / d0, n2 / d0, 0.0, d1 / d0, d2 / d0};
        return EQ_DCOEF{d0 / n0, d1 / n0, d2 / n0, 0.0, n1 / n0, n2 / n0};
    }
    // The high-shelf counterpart: gain 1 at 0 Hz and A at half the rate, again inverted for a cut.
    case 3: {
        if (!boost && !cut)
            return flat();
        double const sA = std::sqrt(A);
        double const n0 = (K + sA) * (K + sA), n1 = 2.0 * (K2 - A), n2 = (sA - K) * (sA - K);
        double const d0 = (1.0 + K) * (1.0 + K), d1 = 2.0 * (K2 - 1.0), d2 = (1.0 - K) * (1.0 - K);
        if (boost)
            return EQ_DCOEF{n0 / d0, n1 / d0, n2 / d0, 0.0, d1 / d0, d2 / d0};
        return EQ_DCOEF{d0 / n0, d1 / n0, d2 / n0, 0.0, n1 / n0, n2 / n0};
    }
    case 4:
    // Low-pass (4) and high-pass (5) share their denominator and differ in the numerator; each has
    // unity gain in its pass band.
    case 5: {
        double const D = 1.0 + K / Q + K2;
        double const a1 = 2.0 * (K2 - 1.0) / D;
        double const a2 = (1.0 - K / Q + K2) / D;
        if (raw.type == 4)
            return EQ_DCOEF{K2 / D, 2.0 * K2 / D, K2 / D, 0.0, a1, a2};
        return EQ_DCOEF{1.0 / D, -2.0 / D, 1.0 / D, 0.0, a1, a2};
    }
    // First-order low-pass; K = 1 gives b0 = b1 = 0.5 and a1 = 0.
    case 6:
        return firstOrder(K / (1.0 + K), K / (1.0 + K), (K - 1.0) / (K + 1.0));
    case 7:
        return firstOrder(1.0 / (1.0 + K), -1.0 / (1.0 + K), (K - 1.0) / (K + 1.0));
    // First-order low shelf. A boost keeps the pole at K, a cut keeps the zero there.
    case 8:
        if (boost)
            return firstOrder((K * A + 1.0) / (K + 1.0), (K * A - 1.0) / (K + 1.0), (K - 1.0) / (K + 1.0));
        if (cut)
            return firstOrder((K + 1.0) / (K * A + 1.0), (K - 1.0) / (K * A + 1.0), (K * A - 1.0) / (K * A + 1.0));
        return flat();
    // First-order high shelf with the same rule: the pole stays at K for a boost, the zero for a
    // cut.
    case 9:
        if (boost)
            return firstOrder((K + A) / (K + 1.0), (K - A) / (K + 1.0), (K - 1.0) / (K + 1.0));
        if (cut)
            return firstOrder((K + 1.0) / (K + A), (K - 1.0) / (K + A), (K - A) / (K + A));
        return flat();
    // Low shelf like type 8, but with the roles exchanged: a boost keeps the zero at K and a cut
    // the pole, so the transition falls elsewhere for the same frequency.
    case 10:
        if (boost)
            return firstOrder((K + 1.0) / (K / A + 1.0), (K - 1.0) / (K / A + 1.0), (K / A - 1.0) / (K / A + 1.0));
        if (cut)
            return firstOrder((K / A + 1.0) / (K + 1.0), (K / A - 1.0) / (K + 1.0), (K - 1.0) / (K + 1.0));
        return flat();
    // High shelf that differs from type 9 in the same way.
    case 11:
        if (boost)
            return firstOrder(A * (K + 1.0) / (K * A + 1.0), A * (K - 1.0) / (K * A + 1.0),
                              (K * A - 1.0) / (K * A + 1.0));
        if (cut)
            return firstOrder((K + 1.0 / A) / (K + 1.0), (K - 1.0 / A) / (K + 1.0), (K - 1.0) / (K + 1.0));
        return flat();
    // First-order all-pass: the numerator is the denominator reversed, so only the phase changes.
    case 13: {
        double const c = (K - 1.0) / (K + 1.0);
        return firstOrder(c, 1.0, c);
    }
    // Second-order all-pass, built by the same reversal.
    case 14: {
        double const D = 1.0 + K / Q + K2;
        double const a1 = 2.0 * (K2 - 1.0) / D;
        double const a2 = (1.0 - K / Q + K2) / D;
        return EQ_DCOEF{a2, a1, 1.0, 0.0, a1, a2};
    }
    default:
        return flat();
    }
}

} // namespace

extern "C" {

uint32 eq_coegenRaw(EQ_PARAM_RAW* raw, EQ_DCOEF* dcoef, double fsHz) {
    if (raw == nullptr || dcoef == nullptr || !(fsHz > 0.0) || std::isnan(raw->freqHz) || std::isnan(raw->q) ||
        std::isnan(raw->freqFactor))
        return HLIB_E_FAIL;
    // Above half the rate the pre-warped frequency turns negative and the section unstable.
    if (raw->freqHz >= fsHz / 2.0)
        raw->freqHz = fsHz / 2.0;
    *dcoef = compute(*raw, fsHz);
    return HLIB_OK;
}

uint32 eq_fcoegenRaw(EQ_PARAM_RAW* raw, EQ_FCOEF* fcoef, double fsHz) {
    if (fcoef == nullptr)
        return HLIB_E_FAIL;
    // Computed into a local, so fcoef stays untouched on failure. The frequency limit still
    // reaches the caller's raw.
    EQ_DCOEF d{};
    uint32 const r = eq_coegenRaw(raw, &d, fsHz);
    if (r != HLIB_OK)
        return r;
    *fcoef = EQ_FCOEF{static_cast<float>(d.b0), static_cast<float>(d.b1), static_cast<float>(d.b2), 0.0f,
                      static_cast<float>(d.a1), static_cast<float>(d.a2)};
    return HLIB_OK;
}

} // extern "C"
