/*
 * Checks the equaliser and crossover coefficient generators against analog filter theory, and the
 * biquad loops against a direct difference equation. Parameters go into a generator, and the
 * resulting section is either evaluated on the unit circle by response() or run over samples. A
 * section is six consecutive values, b0, b1, b2, an unused slot, a1 and a2, which is why it can be
 * passed to the loops as a pointer to b0 and compared byte for byte. Crossover buffers hold four
 * such sections, and cascade() multiplies their responses.
 */
#include "dsp_filter4.h"
#include "dsp_iir.h"
#include "dsp_proc_iir.h"
#include "eq_coef.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using cld = std::complex<long double>;
constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Response of a section at f in Hz.
template <typename C>
cld response(C const& c, long double f, long double fs) {
    cld const z1 = std::polar(1.0L, -2.0L * kPi * f / fs); // z^-1
    cld const num = static_cast<long double>(c.b0) + static_cast<long double>(c.b1) * z1 +
                    static_cast<long double>(c.b2) * z1 * z1;
    // The leading denominator coefficient is an implied 1, and a1 and a2 are added here, so a loop
    // that runs the section has to subtract them.
    cld const den = 1.0L + static_cast<long double>(c.a1) * z1 + static_cast<long double>(c.a2) * z1 * z1;
    return num / den;
}

// The analog prototype of each type at normalised s, for gain A (> 1 boost, < 1 cut, 1 none).
cld prototype(int type, cld s, long double A, long double Q, int gain) {
    // Boost or cut is decided by the sign of gain, not by A. The caller builds A from the absolute
    // gain, so A is at least 1 and the cut forms are written as reciprocals of the boost forms.
    bool const boost = gain > 0, cut = gain < 0;
    long double const sA = std::sqrt(A);
    switch (type) {
    // Peak filter: at the centre s = j, s² + 1 vanishes and the boost form leaves exactly A. Far
    // from the centre it tends to 1.
    case 0:
        if (boost)
            return (s * s + A * s / Q + 1.0L) / (s * s + s / Q + 1.0L);
        if (cut)
            return (s * s + s / Q + 1.0L) / (s * s + A * s / Q + 1.0L);
        return 1.0L;
    case 1:
    case 12:
        // For these types the gain only selects the shape: zero or more gives a band-pass with
        // magnitude 1 at the centre, and negative gives a notch with magnitude 0 there.
        if (gain >= 0)
            return (s / Q) / (s * s + s / Q + 1.0L);
        return (s * s + 1.0L) / (s * s + s / Q + 1.0L);
    case 2: {
        // Second-order low shelf: squaring turns the square root back into A at s = 0, while high
        // frequencies tend to 1. Type 3 is its mirror.
        cld const h = (s + sA) / (s + 1.0L);
        return boost ? h * h : cut ? 1.0L / (h * h) : cld(1.0L);
    }
    case 3: {
        cld const h = (1.0L + sA * s) / (1.0L + s);
        return boost ? h * h : cut ? 1.0L / (h * h) : cld(1.0L);
    }
    case 4: return 1.0L / (s * s + s / Q + 1.0L);
    case 5: return s * s / (s * s + s / Q + 1.0L);
    case 6: return 1.0L / (s + 1.0L);
    case 7: return s / (s + 1.0L);
    case 8: {
        cld const h = (s + A) / (s + 1.0L);
        return boost ? h : cut ? 1.0L / h : cld(1.0L);
    }
    case 9: {
        cld const h = (1.0L + A * s) / (1.0L + s);
        return boost ? h : cut ? 1.0L / h : cld(1.0L);
    }
    case 10: {
        // Has the same end gains as type 8, A at DC and 1 at the top, but moves the pole down to
        // 1/A instead of moving the zero up to A.
        cld const h = (s + 1.0L) / (s + 1.0L / A);
        return boost ? h : cut ? 1.0L / h : cld(1.0L);
    }
    case 11: {
        // The matching high shelf: 1 at DC, and A as s grows.
        cld const h = A * (1.0L + s) / (A + s);
        return boost ? h : cut ? 1.0L / h : cld(1.0L);
    }
    case 13: return (1.0L - s) / (1.0L + s);
    case 14: return (s * s - s / Q + 1.0L) / (s * s + s / Q + 1.0L);
    // Type 15 ends up here and must pass the signal through unchanged.
    default: return 1.0L;
    }
}

TEST(EqCoefficients, SectionsFollowTheirAnalogPrototypes) {
    double const rates[] = {32000, 44100, 48000, 96000};
    double const freqs[] = {50, 315, 1000, 5000, 12500}; // R80 steps, all below every half rate
    double const qs[] = {0.1, 0.707, 1, 4, 63};
    // Gains are in tenths of a dB, so 180 is 18 dB.
    int const gains[] = {-180, -60, 0, 60, 180};
    for (int type = 0; type <= 15; ++type)
        for (double fs : rates)
            for (double f0 : freqs)
                for (double q : qs)
                    for (int gain : gains) {
                        EQ_PARAM_RAW raw{q, f0, static_cast<int16>(gain), static_cast<uint16>(type), 1.0};
                        EQ_DCOEF d{};
                        EQ_FCOEF fc{};
                        ASSERT_EQ(eq_coegenRaw(&raw, &d, fs), 0u);
                        ASSERT_EQ(eq_fcoegenRaw(&raw, &fc, fs), 0u);
                        ASSERT_EQ(d.reserved, 0.0);
                        // The bilinear transform bends the frequency axis by a tangent. Dividing
                        // the tangent of each probe frequency by this one puts f0 exactly at s =
                        // j, where the prototypes have their corner.
                        long double const K = std::tan(kPi * f0 / fs);
                        long double const A = std::pow(10.0L, std::abs(gain) / 200.0L);
                        for (int i = 0; i < 32; ++i) {
                            // Thirty-two points spaced evenly in pitch from 20 Hz to 0.45 of the
                            // rate, stopping short of half the rate where the tangent runs to
                            // infinity.
                            long double const f = 20.0L * std::pow(0.45L * fs / 20.0L, i / 31.0L);
                            cld const s(0.0L, std::tan(kPi * f / fs) / K);
                            cld const want = prototype(type, s, A, q, gain);
                            // The error limit is absolute where the response is below 1 and
                            // relative above it, so an 18 dB boost, about 7.94, is allowed
                            // proportionally more.
                            long double const scale = std::max(1.0L, std::abs(want));
                            ASSERT_LE(std::abs(response(d, f, fs) - want), 1e-9L * scale)
                                << type << " fs " << fs << " f0 " << f0 << " q " << q << " g " << gain << " f " << (double)f;
                            // Float coefficients quantise poles close to z = 1: the float form is judged
                            // where its poles stay clear of it (otherwise it is the double form rounded).
                            if (f0 >= 1000 && q <= 4) {
                                ASSERT_LE(std::abs(response(fc, f, fs) - want), 1e-4L * scale)
                                    << type << " fs " << fs << " f0 " << f0 << " q " << q << " g " << gain << " f " << (double)f;
                            }
                        }
                        // The float generator must give the double result rounded once, not a
                        // separate calculation in float.
                        EXPECT_EQ(fc.b0, static_cast<float>(d.b0));
                        EXPECT_EQ(fc.b1, static_cast<float>(d.b1));
                        EXPECT_EQ(fc.b2, static_cast<float>(d.b2));
                        EXPECT_EQ(fc.a1, static_cast<float>(d.a1));
                        EXPECT_EQ(fc.a2, static_cast<float>(d.a2));
                        // Boost and cut are inverses; the all-passes keep magnitude 1.
                        if (gain > 0 && type != 1 && type != 12) {
                            // Types 1 and 12 are left out because flipping the sign there picks
                            // another filter shape rather than the inverse.
                            EQ_PARAM_RAW inv{q, f0, static_cast<int16>(-gain), static_cast<uint16>(type), 1.0};
                            EQ_DCOEF di{};
                            ASSERT_EQ(eq_coegenRaw(&inv, &di, fs), 0u);
                            for (long double f : {100.0L, 1000.0L, 9000.0L}) {
                                // Types 4 to 7 do not depend on gain, so both sections are the
                                // same and the product is the squared magnitude instead of 1.
                                EXPECT_NEAR(static_cast<double>(std::abs(response(d, f, fs) * response(di, f, fs))),
                                            type >= 4 && type <= 7 ? static_cast<double>(std::norm(response(d, f, fs))) : 1.0,
                                            type >= 4 && type <= 7 ? 1.0 : 1e-9);
                            }
                        }
                        if (type == 13 || type == 14) {
                            EXPECT_NEAR(static_cast<double>(std::abs(response(d, 777.0L, fs))), 1.0, 1e-12);
                        }
                    }
}

TEST(EqCoefficients, ShelfAndPeakGains) {
    long double const A = std::pow(10.0L, 60 / 200.0L);
    struct Case {
        uint16 type;
        long double dc, nyquist;
    };
    // With 6 dB, A is about 1.995. Types 2 and 8 lift DC, 3 and 9 lift half the rate, and the peak
    // leaves both ends at 1.
    for (Case c : {Case{2, A, 1}, Case{3, 1, A}, Case{8, A, 1}, Case{9, 1, A}, Case{0, 1, 1}}) {
        EQ_PARAM_RAW raw{1.0, 1000, 60, c.type, 1.0};
        EQ_DCOEF d{};
        ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
        EXPECT_NEAR(static_cast<double>(std::abs(response(d, 0.0L, 48000))), static_cast<double>(c.dc), 1e-12) << c.type;
        EXPECT_NEAR(static_cast<double>(std::abs(response(d, 24000.0L, 48000))), static_cast<double>(c.nyquist), 1e-9)
            << c.type;
    }
    EQ_PARAM_RAW raw{1.0, 1000, 60, 0, 1.0};
    EQ_DCOEF d{};
    ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
    EXPECT_NEAR(static_cast<double>(std::abs(response(d, 1000.0L, 48000))), static_cast<double>(A), 1e-12);
    // Zero gain must give the exact unit section, not merely one whose poles and zeros cancel;
    // hence equality without tolerance.
    raw.gain = 0;
    ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
    EXPECT_EQ(d.b0, 1.0);
    EXPECT_EQ(d.b1, 0.0);
    EXPECT_EQ(d.a1, 0.0);
    EXPECT_EQ(d.a2, 0.0);
}

// Poles on or inside the unit circle: the stability triangle of z² + a1·z + a2.
bool stableOrMarginal(EQ_DCOEF const& d) {
    // Both roots stay within the circle when |a2| ≤ 1 and |a1| ≤ 1 + a2. The small margin admits
    // rounding on the edge, such as a1 = 1 with a2 = 0, a single pole at z = -1.
    return std::fabs(d.a2) <= 1.0 + 1e-12 && std::fabs(d.a1) <= 1.0 + d.a2 + 1e-12;
}

TEST(EqCoefficients, HalfRateAndAboveComputeAtHalfRate) {
    EQ_PARAM_RAW raw{0.707, 20000, 0, 4, 1.0};
    EQ_DCOEF d{};
    // The parameter block is both input and output: a frequency at or above half the rate is
    // written back as half the rate, here 20000 as 16000.
    ASSERT_EQ(eq_coegenRaw(&raw, &d, 32000), 0u);
    EXPECT_EQ(raw.freqHz, 16000.0);
    // Below half the rate nothing moves.
    raw.freqHz = 15999;
    ASSERT_EQ(eq_coegenRaw(&raw, &d, 32000), 0u);
    EXPECT_EQ(raw.freqHz, 15999.0);
    struct Case {
        double fs, f;
    };
    // Each frequency lies a little above half its rate, for example 22400 against 22050.
    for (Case c : {Case{48000, 24300}, Case{44100, 22400}, Case{44100, 23000}, Case{44100, 24300}}) {
        for (uint16 type = 0; type <= 14; ++type) {
            for (int16 gain : {int16{-120}, int16{120}}) {
                EQ_PARAM_RAW r{0.707, c.f, gain, type, 1.0};
                ASSERT_EQ(eq_coegenRaw(&r, &d, c.fs), 0u);
                EXPECT_EQ(r.freqHz, c.fs / 2);
                // At half the rate poles may sit on z = −1 (to rounding), where the zeros cancel them;
                // unclamped they lay at radius 1.02 and the output grew without bound.
                EXPECT_TRUE(stableOrMarginal(d)) << c.fs << " " << c.f << " " << type;
                std::vector<float> x(48000), y(48000);
                // Seeding by type makes the noise repeatable, so a failure can be reproduced from
                // the printed type.
                std::mt19937 rng(type);
                std::uniform_real_distribution<float> u(-1.0f, 1.0f);
                for (float& v : x)
                    v = u(rng);
                double st[2] = {};
                // Running noise through the section complements the pole test: a growing output
                // would pass the limit of 100 long before 48000 samples.
                directForm2TransIir(x.data(), &d.b0, st, y.data(), 48000);
                float peak = 0;
                for (float v : y)
                    peak = std::max(peak, std::fabs(v));
                EXPECT_LT(peak, 100.0f) << c.fs << " " << c.f << " " << type;
            }
        }
    }
    EXPECT_EQ(eq_coegenRaw(&raw, &d, 0), 0x80000000u);
    EXPECT_EQ(eq_coegenRaw(&raw, &d, std::nan("")), 0x80000000u);
    // Puts a NaN into the frequency, the Q and the frequency factor in turn. The prefilled sevens
    // show that a refused request leaves the output as it was.
    for (int field = 0; field < 3; ++field) {
        EQ_PARAM_RAW bad{0.707, 1000, 60, 0, 1.0};
        (field == 0 ? bad.freqHz : field == 1 ? bad.q : bad.freqFactor) = std::nan("");
        EQ_DCOEF kept{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(eq_coegenRaw(&bad, &kept, 48000), 0x80000000u) << field;
        EXPECT_EQ(kept.b0, 7.0);
        EQ_FCOEF fkept{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(eq_fcoegenRaw(&bad, &fkept, 48000), 0x80000000u) << field;
        EXPECT_EQ(fkept.b0, 7.0f);
    }
    EXPECT_EQ(eq_coegenRaw(nullptr, &d, 48000), 0x80000000u);
    EXPECT_EQ(eq_fcoegenRaw(&raw, nullptr, 48000), 0x80000000u);
}

TEST(SectionRequest, KindsCapacitiesAndPrecision) {
    double out[7] = {};
    // The request starts with an unsupported kind and is then corrected one field at a time, so
    // each refusal below has a single cause.
    getCoefIIRParam p{1, 0, 48000.0f, 14, 1000, 60, 1.0, out, 12, 1.0};
    EXPECT_EQ(getCoefIIR(&p), 0x80000000u);
    for (int16 kind : {int16{1}, int16{23}, int16{-3}}) {
        p.kind = kind;
        EXPECT_EQ(getCoefIIR(&p), 0x80000000u) << kind;
    }
    p.kind = 15;
    p.precision = 2;
    EXPECT_EQ(getCoefIIR(&p), 0x80000000u);
    p.precision = 1;
    p.capacity = 11; // six doubles need 12 words
    out[6] = 42;
    EXPECT_EQ(getCoefIIR(&p), 0x80000000u);
    p.capacity = 12;
    p.out = nullptr;
    EXPECT_EQ(getCoefIIR(&p), 0x80000000u);
    p.out = out;
    ASSERT_EQ(getCoefIIR(&p), 0u);
    EXPECT_EQ(out[6], 42.0); // nothing past the section
    EQ_PARAM_RAW raw{1.0, 1000, 60, 0, 1.0};
    EQ_DCOEF d{};
    ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
    // Comparing bytes also covers the unused slot, so the request must write the whole section
    // exactly as the direct call does.
    EXPECT_EQ(std::memcmp(out, &d, sizeof d), 0);

    // Float output in six words.
    float fout[6] = {};
    // Capacity counts 32-bit words: six floats need 6, where six doubles need 12.
    getCoefIIRParam f{0, 0, 48000.0f, 15, 1000, 60, 1.0, fout, 5, 1.0};
    EXPECT_EQ(getCoefIIR(&f), 0x80000000u);
    f.capacity = 6;
    ASSERT_EQ(getCoefIIR(&f), 0u);
    EXPECT_EQ(fout[0], static_cast<float>(d.b0));

    // Kind to type: each kind matches its section computed directly.
    struct K {
        int16 kind;
        uint16 type;
        int16 gain;
        bool noQ;
    };
    // Kinds 12 and 13 share types 1 and 12 with kinds 6 and 7, but force the negative-gain shape:
    // the request carries 60 while the expected section uses -1.
    for (K k : {K{2, 7, 60, false}, K{3, 5, 60, false}, K{4, 6, 60, false}, K{5, 4, 60, false}, K{6, 1, 60, false},
                K{6, 1, -60, false}, K{7, 12, 60, false}, K{8, 8, 60, true}, K{9, 2, 60, true}, K{10, 9, 60, true},
                K{11, 3, -60, true}, K{12, 1, -1, false}, K{13, 12, -1, false}, K{15, 0, -60, false},
                K{20, 13, 60, false}, K{21, 14, 60, false}, K{22, 11, 60, false}}) {
        // The gain travels in an unsigned field as its low 16 bits, so -60 is sent as 65476 and
        // has to be read back as a signed 16-bit value.
        getCoefIIRParam r{1, 0, 48000.0f, k.kind, 1000, static_cast<uint32>(static_cast<uint16>(k.kind == 12 || k.kind == 13 ? 60 : k.gain)),
                          2.0, out, 12, 3.0};
        ASSERT_EQ(getCoefIIR(&r), 0u) << k.kind;
        // The request asks for a frequency factor of 3, yet the expected section uses 1, so these
        // kinds must ignore it. Kinds 8 to 11 must likewise ignore the requested Q.
        EQ_PARAM_RAW w{k.noQ ? 0.0 : 2.0, 1000, k.gain, k.type, 1.0};
        ASSERT_EQ(eq_coegenRaw(&w, &d, 48000), 0u);
        EXPECT_EQ(std::memcmp(out, &d, sizeof d), 0) << k.kind;
    }
    // Bessel kinds take the request's frequency factor.
    getCoefIIRParam b{1, 0, 48000.0f, 19, 1000, 0, 0.7, out, 12, 1.5};
    ASSERT_EQ(getCoefIIR(&b), 0u);
    EQ_PARAM_RAW w{0.7, 1000, 0, 4, 1.5};
    ASSERT_EQ(eq_coegenRaw(&w, &d, 48000), 0u);
    EXPECT_EQ(std::memcmp(out, &d, sizeof d), 0);
    // The flat flag overrides the filter and yields a unit section, while the call still succeeds.
    b.flat = 1;
    ASSERT_EQ(getCoefIIR(&b), 0u);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[4], 0.0);
}

// Cascade response of the four sections of a crossover buffer.
cld cascade(double const* buf, long double f, long double fs) {
    cld h = 1.0L;
    // Sections lie six doubles apart. Unused ones are unit sections, so multiplying all four is
    // right for every slope.
    for (int k = 0; k < 4; ++k) {
        EQ_DCOEF c{};
        std::memcpy(&c, buf + 6 * k, sizeof c);
        h *= response(c, f, fs);
    }
    return h;
}

long double db(cld h) { return 20.0L * std::log10(std::abs(h)); }

// Builds one crossover side and returns the status. On success it also checks the reported size: 4
// sections of 6 doubles are 48 words of 32 bits, so buf needs room for 24 doubles.
uint32 crossover(double* buf, uint16 type, uint16 slope, uint16 pass, double fc, int16 g = 0, double fs = 48000) {
    getCoefFilter4Param p{0, static_cast<float>(fs), type, slope, pass, fc, g, buf, 48, 0};
    uint32 const r = getCoefFilter4(&p);
    if (r == 0) {
        EXPECT_EQ(p.written, 48u);
    }
    return r;
}

TEST(Crossover, ButterworthAndLinkwitzRileyMagnitudes) {
    double lp[24], hp[24];
    // Indexed by slope code; each order adds 6 dB per octave, so code 0 is 6 dB and code 5 is 48
    // dB.
    int const orders[] = {1, 2, 3, 4, 6, 8};
    for (double fc : {100.0, 1000.0, 10000.0}) {
        long double const K = std::tan(kPi * fc / 48000.0L);
        for (uint16 slope = 0; slope <= 5; ++slope) {
            int const n = orders[slope];
            ASSERT_EQ(crossover(lp, 2, slope, 0, fc), 0u);
            ASSERT_EQ(crossover(hp, 2, slope, 1, fc), 0u);
            for (int i = 0; i < 32; ++i) {
                long double const f = 20.0L * std::pow(1000.0L, i / 31.0L);
                long double const w = std::tan(kPi * f / 48000.0L) / K;
                // Butterworth magnitude in dB: at the cut-off w is 1 and every order gives -3.01.
                // The high-pass is the same curve with w inverted.
                long double const wantLp = -10.0L * std::log10(1.0L + std::pow(w, 2.0L * n));
                long double const wantHp = -10.0L * std::log10(1.0L + std::pow(1.0L / w, 2.0L * n));
                EXPECT_NEAR(static_cast<double>(db(cascade(lp, f, 48000))), static_cast<double>(wantLp), 1e-4)
                    << "BW n " << n << " fc " << fc << " f " << (double)f;
                EXPECT_NEAR(static_cast<double>(db(cascade(hp, f, 48000))), static_cast<double>(wantHp), 1e-4)
                    << "BW hp n " << n << " fc " << fc << " f " << (double)f;
            }
        }
        // Linkwitz-Riley is built from two equal Butterworth halves, so only the even-order slopes
        // of 12, 24 and 48 dB are tried. The magnitude is 1/(1 + w^m), which is -6.02 dB at the
        // cut-off.
        for (uint16 slope : {uint16{1}, uint16{3}, uint16{5}}) {
            int const m = orders[slope];
            ASSERT_EQ(crossover(lp, 4, slope, 0, fc), 0u);
            ASSERT_EQ(crossover(hp, 4, slope, 1, fc), 0u);
            for (int i = 0; i < 32; ++i) {
                long double const f = 20.0L * std::pow(1000.0L, i / 31.0L);
                long double const w = std::tan(kPi * f / 48000.0L) / K;
                cld const l = cascade(lp, f, 48000), h = cascade(hp, f, 48000);
                EXPECT_NEAR(static_cast<double>(db(l)), static_cast<double>(-20.0L * std::log10(1.0L + std::pow(w, m))),
                            1e-4)
                    << "LR m " << m << " fc " << fc;
                // LR sums flat: in phase at 24 and 48 dB, with one side inverted at 12 dB.
                cld const sum = m % 4 == 0 ? l + h : l - h;
                EXPECT_NEAR(static_cast<double>(std::abs(sum)), 1.0, 1e-6) << m << " " << (double)f;
            }
        }
        // AdjustGc: the magnitude at the cut-off is 2^(g/6).
        for (uint16 slope = 1; slope <= 5; ++slope)
            for (int16 g = -6; g <= 6; ++g) {
                // Over this range the cut-off magnitude runs from 0.5 at g = -6 to 2 at g = 6,
                // about 1 dB per step, and the tolerance scales with it.
                ASSERT_EQ(crossover(lp, 1, slope, 0, fc, g), 0u);
                EXPECT_NEAR(static_cast<double>(std::abs(cascade(lp, fc, 48000))), std::pow(2.0, g / 6.0),
                            1e-4 * std::pow(2.0, g / 6.0))
                    << slope << " " << g << " " << fc;
            }
    }
}

// Magnitude-normalised Bessel low-pass of order n at normalised frequency w.
long double besselMagnitude(int n, long double w) {
    // Reverse Bessel polynomials and the frequency scale that puts −3.01 dB at w = 1.
    static long double const coeffs[][9] = {{1, 1},
                                            {3, 3, 1},
                                            {15, 15, 6, 1},
                                            {105, 105, 45, 10, 1},
                                            {10395, 10395, 4725, 1260, 210, 21, 1},
                                            {2027025, 2027025, 945945, 270270, 51975, 6930, 630, 36, 1}};
    static long double const scale[] = {1.0L, 1.36165412871613L, 1.75567236868121L, 2.11391767490422L,
                                        2.70339506120292L, 3.17961723751065L};
    // Maps the order to its table row. Orders 5 and 7 have no row, and any order not named here
    // would silently use the row for 8.
    int const idx = n == 1 ? 0 : n == 2 ? 1 : n == 3 ? 2 : n == 4 ? 3 : n == 6 ? 4 : 5;
    // Without this scale the -3 dB point would not fall at w = 1. For order 2, s = 1.36165j makes
    // the denominator about 1.146 + 4.085j, and 3/4.243 is 0.7071.
    cld const s(0.0L, w * scale[idx]);
    cld p = 0.0L, sp = 1.0L;
    for (int k = 0; k <= n; ++k) {
        p += coeffs[idx][k] * sp;
        sp *= s;
    }
    // Dividing the constant term by the polynomial makes the magnitude 1 at DC.
    return std::abs(coeffs[idx][0] / p);
}

TEST(Crossover, BesselNearTheExactResponse) {
    double lp[24], hp[24];
    int const orders[] = {1, 2, 3, 4, 6, 8};
    for (double fc : {100.0, 1000.0, 10000.0}) {
        long double const K = std::tan(kPi * fc / 48000.0L);
        for (uint16 slope = 1; slope <= 5; ++slope) {
            int const n = orders[slope];
            ASSERT_EQ(crossover(lp, 3, slope, 0, fc), 0u);
            ASSERT_EQ(crossover(hp, 3, slope, 1, fc), 0u);
            // The exact value is -3.01 dB, so the 0.02 tolerance around -3.0 admits it.
            EXPECT_NEAR(static_cast<double>(db(cascade(lp, fc, 48000))), -3.0, 0.02) << n << " " << fc;
            EXPECT_NEAR(static_cast<double>(db(cascade(hp, fc, 48000))), -3.0, 0.02) << n << " " << fc;
            for (int i = 0; i < 64; ++i) {
                long double const f = 20.0L * std::pow(1000.0L, i / 63.0L);
                long double const w = std::tan(kPi * f / 48000.0L) / K;
                long double const want = 20.0L * std::log10(besselMagnitude(n, w));
                // The shape is compared only down to -40 dB, and within 0.15 dB rather than the
                // 1e-4 used for Butterworth.
                if (want > -40.0L) {
                    EXPECT_NEAR(static_cast<double>(db(cascade(lp, f, 48000))), static_cast<double>(want), 0.15)
                        << n << " " << fc << " " << (double)f;
                }
                long double const wantHp = 20.0L * std::log10(besselMagnitude(n, 1.0L / w));
                if (wantHp > -40.0L) {
                    EXPECT_NEAR(static_cast<double>(db(cascade(hp, f, 48000))), static_cast<double>(wantHp), 0.15)
                        << n << " hp " << fc << " " << (double)f;
                }
            }
        }
    }
}

TEST(Crossover, EdgeCasesAndRefusals) {
    double buf[25];
    buf[24] = 42;
    getCoefFilter4Param p{0, 48000.0f, 2, 3, 0, 1000, 0, buf, 48, 0};
    ASSERT_EQ(getCoefFilter4(&p), 0u);
    EXPECT_EQ(p.written, 48u);
    EXPECT_EQ(buf[24], 42.0);
    for (int k = 0; k < 2; ++k) {
        // These are the Q values of a fourth-order Butterworth filter. Their product is 0.7071,
        // which gives the -3 dB at the cut-off.
        EQ_PARAM_RAW raw{k == 0 ? 0.541196 : 1.306563, 1000, 1, 4, 1.0};
        EQ_DCOEF d{};
        ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
        EXPECT_EQ(std::memcmp(buf + 6 * k, &d, sizeof d), 0) << k;
    }
    // A 24 dB slope needs two sections; the other two must be filled with unit sections, because
    // users of the buffer run through all four.
    for (int k = 2; k < 4; ++k) {
        EXPECT_EQ(buf[6 * k], 1.0);
        EXPECT_EQ(buf[6 * k + 1], 0.0);
        EXPECT_EQ(buf[6 * k + 4], 0.0);
    }
    // 6 dB: one first-order section.
    for (uint16 pass : {uint16{0}, uint16{1}}) {
        p = {0, 48000.0f, 2, 0, pass, 1000, 0, buf, 48, 0};
        ASSERT_EQ(getCoefFilter4(&p), 0u);
        EQ_PARAM_RAW raw{-1.0, 1000, 1, static_cast<uint16>(pass == 0 ? 6 : 7), 1.0};
        EQ_DCOEF d{};
        ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
        EXPECT_EQ(std::memcmp(buf, &d, sizeof d), 0);
        EXPECT_EQ(buf[6], 1.0);
        EXPECT_EQ(buf[18], 1.0);
    }
    // Type 0 passes the signal through, so all four sections are unit ones even though a 24 dB
    // slope is requested.
    p = {0, 48000.0f, 0, 3, 0, 1000, 0, buf, 48, 0};
    ASSERT_EQ(getCoefFilter4(&p), 0u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(buf[6 * k], 1.0);
    struct Bad {
        uint16 type, slope, pass;
        int16 g;
        uint16 capacity;
    };
    // Each row breaks one field: slope, type, pass, gain on either side of ±6, and a capacity one
    // word short. The gain is checked even for type 0, which has no use for it.
    for (Bad b : {Bad{2, 6, 0, 0, 48}, Bad{5, 3, 0, 0, 48}, Bad{2, 3, 2, 0, 48}, Bad{1, 3, 0, 7, 48},
                  Bad{0, 3, 0, -7, 48}, Bad{2, 3, 0, 0, 47}}) {
        p = {0, 48000.0f, b.type, b.slope, b.pass, 1000, b.g, buf, b.capacity, 0};
        EXPECT_EQ(getCoefFilter4(&p), 0x80000000u) << b.type << " " << b.slope << " " << b.pass << " " << b.g;
        EXPECT_EQ(p.written, 0u);
    }
    p = {0, 48000.0f, 2, 3, 0, 1000, 0, nullptr, 48, 0};
    EXPECT_EQ(getCoefFilter4(&p), 0x80000000u);
    EXPECT_EQ(getCoefFilter4(nullptr), 0x80000000u);
}

TEST(Crossover, TableAccessorsAndUiCodes) {
    double q = 0, factor = 0;
    // A low-pass section's magnitude at its cut-off equals its Q, so the Q values of a slope
    // multiply to 2^(g/6). At 12 dB there is one section, and a gain of 6 gives Q = 2.
    EXPECT_EQ(getBw_sloptbl(24, -3, 1, &q), 0u);
    EXPECT_EQ(q, 1.306563);
    EXPECT_EQ(getBw_sloptbl(12, 6, 0, &q), 0u);
    EXPECT_EQ(q, 2.0);
    // The 18 dB slope includes a first-order section worth 0.7071 at the cut-off, so a gain of -6,
    // a total of 0.5, leaves 0.7071 for this one.
    EXPECT_EQ(getBw_sloptbl(18, -6, 1, &q), 0u);
    EXPECT_NEAR(q, 0.707107, 1e-6);
    for (uint32 slope : {1u, 30u, 96u})
        EXPECT_EQ(getBw_sloptbl(slope, 0, 0, &q), 0x80000000u);
    EXPECT_EQ(getBw_sloptbl(24, 7, 0, &q), 0x80000000u);
    EXPECT_EQ(getBw_sloptbl(24, 0, 4, &q), 0x80000000u);
    EXPECT_EQ(getBe_sloptbl(24, 1, 1, &q, &factor), 0u);
    EXPECT_EQ(q, 0.80554);
    EXPECT_EQ(factor, 0.622688);
    EXPECT_EQ(getBe_sloptbl(24, 1, 2, &q, &factor), 0x80000000u);
    uint32 err = 5;
    // This form takes plain indexes, whose last valid values are 6, 12 and 3. It returns the Q
    // directly and reports its status through the pointer.
    EXPECT_EQ(getBw_sloptblFromDbPerOctCode(6, 12, 3, &err), 7.920408);
    EXPECT_EQ(err, 0u);
    // One step past each limit returns 0.0 with the error set; resetting err to 5 beforehand shows
    // that the call really writes it.
    for (auto idx : {std::array<uint32, 3>{7, 0, 0}, {0, 13, 0}, {0, 0, 4}, {UINT32_MAX, 0, 0}}) {
        err = 5;
        EXPECT_EQ(getBw_sloptblFromDbPerOctCode(idx[0], idx[1], idx[2], &err), 0.0);
        EXPECT_EQ(err, 0x80000000u);
    }
    // The UI codes joined with the 20 filter names they stand for.
    char const* const names[20] = {"Thru", "6dB/Oct", "12dB/Oct AdjustGc", "12dB/Oct Butrwrth", "12dB/Oct Bessel",
                                   "12dB/Oct Linkwitz", "18dB/Oct AdjustGc", "18dB/Oct Butrwrth", "18dB/Oct Bessel",
                                   "24dB/Oct AdjustGc", "24dB/Oct Butrwrth", "24dB/Oct Bessel", "24dB/Oct Linkwitz",
                                   "36dB/Oct AdjustGc", "36dB/Oct Butrwrth", "36dB/Oct Bessel", "48dB/Oct AdjustGc",
                                   "48dB/Oct Butrwrth", "48dB/Oct Bessel", "48dB/Oct Linkwitz"};
    char const* const kinds[5] = {"Thru", "AdjustGc", "Butrwrth", "Bessel", "Linkwitz"};
    int const slopes[6] = {6, 12, 18, 24, 36, 48};
    for (uint32 ui = 0; ui < 20; ++ui) {
        // The 99s are outside both code ranges, so a conversion that succeeds without writing
        // would be noticed.
        uint16 slope = 99, type = 99;
        ASSERT_EQ(cnvFilter4UIcodeToDbPerOctCode(ui, &slope), 0u);
        ASSERT_EQ(cnvFilter4UIcodeToFilterType(ui, &type), 0u);
        std::string const name = names[ui];
        if (ui == 0) {
            EXPECT_EQ(type, 0u);
            continue;
        }
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix; \"12dB/Oct\" cannot pass for a 2 dB name.
        EXPECT_EQ(name.rfind(std::to_string(slopes[slope]) + "dB/Oct", 0), 0u) << name;
        // Code 1 is named only by its slope, so there is no kind in its name to look for.
        if (ui > 1) {
            EXPECT_NE(name.find(kinds[type]), std::string::npos) << name;
        }
    }
    uint16 v = 3;
    EXPECT_EQ(cnvFilter4UIcodeToDbPerOctCode(20, &v), 0x80000000u);
    EXPECT_EQ(cnvFilter4UIcodeToFilterType(20, &v), 0x80000000u);
    EXPECT_EQ(v, 3u);
}

// Long-double difference equation of a biquad; its output is a float sample, and that is what
// feeds back.
std::vector<long double> reference(std::vector<float> const& x, EQ_DCOEF const& c) {
    std::vector<long double> y(x.size());
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // The history before the first sample is zero, the same as the cleared states given to the
        // loops.
        long double const out = c.b0 * x[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x[i];
        // The older output must be shifted before the newer one is replaced. The returned value
        // stays unrounded, while the fed-back one is rounded to float.
        y2 = y1;
        y1 = static_cast<float>(out);
        y[i] = out;
    }
    return y;
}

double relRms(std::vector<float> const& got, std::vector<long double> const& want) {
    // Error energy over reference energy, so limits do not depend on signal level. The reference
    // must not be silent, or the division has no meaning.
    long double err = 0, ref = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        err += (got[i] - want[i]) * (got[i] - want[i]);
        ref += want[i] * want[i];
    }
    return static_cast<double>(std::sqrt(err / ref));
}

TEST(BiquadLoops, BothFormsMatchTheDifferenceEquation) {
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> input(4096);
    for (float& v : input)
        v = noise(rng);
    std::vector<float> impulse(4096, 0.0f);
    impulse[0] = 1.0f;
    EQ_PARAM_RAW const raws[] = {{0.707, 1000, 60, 0, 1.0}, {4.0, 200, -120, 0, 1.0}, {0.7, 5000, 0, 4, 1.0},
                                 {1.0, 100, 0, 5, 1.0},     {1.0, 300, 90, 2, 1.0}};
    for (EQ_PARAM_RAW raw : raws) {
        EQ_DCOEF d{};
        EQ_FCOEF f{};
        ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
        ASSERT_EQ(eq_fcoegenRaw(&raw, &f, 48000), 0u);
        // The rounded coefficients, widened again with a zero in the unused slot. The float runs
        // are compared with this filter, so only arithmetic error counts and not the rounding of
        // the coefficients.
        EQ_DCOEF const fd{f.b0, f.b1, f.b2, 0, f.a1, f.a2};
        for (auto const* x : {&input, &impulse}) {
            std::vector<long double> const want = reference(*x, d);
            std::vector<long double> const wantF = reference(*x, fd);
            std::vector<float> y1(4096), y2(4096), y3(4096), y4(4096);
            // The transposed form keeps two state values and the direct form is given five. The
            // state type follows the coefficient type, while samples are float throughout.
            double ds2[2] = {}, ds1[5] = {};
            float fs2[2] = {}, fs1[5] = {};
            directForm2TransIir(x->data(), &d.b0, ds2, y1.data(), 4096);
            ASSERT_EQ(directForm1IIr(x->data(), &d.b0, ds1, y2.data(), 2, 4096), 0u);
            directForm2TransIir(x->data(), &f.b0, fs2, y3.data(), 4096);
            ASSERT_EQ(directForm1IIr(x->data(), &f.b0, fs1, y4.data(), 2, 4096), 0u);
            EXPECT_LE(relRms(y1, want), 1e-6) << raw.type;
            EXPECT_LE(relRms(y2, want), 1e-6) << raw.type;
            EXPECT_LE(relRms(y3, wantF), 1e-4) << raw.type;
            EXPECT_LE(relRms(y4, wantF), 1e-4) << raw.type;
            std::vector<long double> const y1l(y1.begin(), y1.end());
            EXPECT_LE(relRms(y2, y1l), 1e-6);
        }
    }
}

TEST(BiquadLoops, StateCarriesAcrossBlocksAndLowOrdersAreRefused) {
    EQ_PARAM_RAW raw{0.707, 1000, 60, 0, 1.0};
    EQ_DCOEF d{};
    ASSERT_EQ(eq_coegenRaw(&raw, &d, 48000), 0u);
    std::vector<float> x(256), whole(256), parts(256);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    double s[5] = {}, t[5] = {};
    ASSERT_EQ(directForm1IIr(x.data(), &d.b0, s, whole.data(), 2, 256), 0u);
    // The second call continues with the state left by the first, at the same offset in input and
    // output: 100 + 156 makes the full 256. Equality is exact, since splitting a block must not
    // change a single bit.
    ASSERT_EQ(directForm1IIr(x.data(), &d.b0, t, parts.data(), 2, 100), 0u);
    ASSERT_EQ(directForm1IIr(x.data() + 100, &d.b0, t, parts.data() + 100, 2, 156), 0u);
    EXPECT_EQ(whole, parts);
    double u[2] = {}, v[2] = {};
    directForm2TransIir(x.data(), &d.b0, u, whole.data(), 256);
    directForm2TransIir(x.data(), &d.b0, v, parts.data(), 17);
    // The transposed form is split at the odd length of 17, so block boundaries need no particular
    // alignment.
    directForm2TransIir(x.data() + 17, &d.b0, v, parts.data() + 17, 239);
    EXPECT_EQ(whole, parts);
    // Orders 0 and 1 leave state and output alone (the biquad would read past a short state).
    for (uint32 order : {0u, 1u}) {
        double st[3] = {7, 8, 9};
        float y[4] = {5, 5, 5, 5};
        EXPECT_EQ(directForm1IIr(x.data(), &d.b0, st, y, order, 4), 0x80000000u);
        EXPECT_EQ(st[0], 7.0);
        EXPECT_EQ(st[2], 9.0);
        EXPECT_EQ(y[0], 5.0f);
    }
}

} // namespace
