/*
 * Compares the scalar math functions, the float vector kernels and the circular delay line with
 * independent references: long double library results, plain loops, fixed tables and a queue that
 * models the line's history. The precision test takes its arguments from logSpaced and measures
 * error with ulps. Guard elements behind several outputs show that writes stop at the count. The
 * delay line tests bind a buffer with Init before moving samples, because Put advances the
 * position from which a later Get counts back.
 */
#include "HDSPF_sp_maxval_ch.h"
#include "dsp_lib.h"
#include "dsp_math.h"
#include "libwr_dly.h"
#include "libwr_dsplib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace {

// Distance in units in the last place between a double and a long double reference.
double ulps(double got, long double want) {
    // If just one side is NaN, the division at the end yields NaN, and EXPECT_LE against NaN
    // fails, so a lone NaN cannot pass.
    if (std::isnan(got) && std::isnan(want))
        return 0.0;
    // A wide long double can hold exp(1000), about 1.97e434, while a double cannot. The reference
    // then converts to infinity, and an infinite result counts as exact.
    if (std::isinf(got) || std::isinf(want))
        return got == static_cast<double>(want) ? 0.0 : 1e300;
    double const w = static_cast<double>(want);
    double const ulp = std::nextafter(std::fabs(w), std::numeric_limits<double>::infinity()) - std::fabs(w);
    // For the largest finite double the next value up is infinity, so the step is infinite and
    // would divide any error down to zero. An exact match is demanded instead.
    if (ulp == 0.0 || std::isinf(ulp))
        return got == w ? 0.0 : 1e300;
    // Subtracting in long double keeps the bits of the reference that rounding to w dropped, so
    // fractions of a unit are measured too.
    return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / ulp);
}

std::vector<double> logSpaced() {
    std::vector<double> xs;
    // 201 exponents times three factors give 603 arguments from 1e-300 to 7.3e300, all positive
    // and finite, so they suit log and square root as they are.
    for (int e = -300; e <= 300; e += 3)
        for (double m : {1.0, 2.5, 7.3})
            xs.push_back(m * std::pow(10.0, e));
    return xs;
}

TEST(DspMath, WithinFourUlpOfLongDouble) {
    for (double x : logSpaced()) {
        EXPECT_LE(ulps(calLog(x), std::log(static_cast<long double>(x))), 4.0) << x;
        EXPECT_LE(ulps(calLog10(x), std::log10(static_cast<long double>(x))), 4.0) << x;
        EXPECT_LE(ulps(calSqrt(x), std::sqrt(static_cast<long double>(x))), 4.0) << x;
        // Only the functions below take either sign. Large magnitudes push exp and calPow to
        // infinity or zero, which ulps handles in its special branches.
        for (double s : {x, -x}) {
            EXPECT_EQ(calFabs(s), x);
            long double const ls = s;
            EXPECT_LE(ulps(calExp(s), std::exp(ls)), 4.0) << s;
            // calPow takes the exponent alone; its base is ten.
            EXPECT_LE(ulps(calPow(s), std::pow(10.0L, ls)), 4.0) << s;
            // The trigonometric functions are compared where the argument reduction of a long double
            // reference is itself exact enough to judge by.
            if (x < 1e6) {
                EXPECT_LE(ulps(calSin(s), std::sin(ls)), 4.0) << s;
                EXPECT_LE(ulps(calCos(s), std::cos(ls)), 4.0) << s;
                EXPECT_LE(ulps(calTan(s), std::tan(ls)), 4.0) << s;
            }
        }
    }
}

TEST(DspMath, SpecialValuesAndEdges) {
    EXPECT_NEAR(calPow(1.0), 10.0, 1e-12);
    EXPECT_EQ(calPow(0.0), 1.0);
    EXPECT_NEAR(calPow(-0.3), 0.501187, 1e-6);
    EXPECT_EQ(calSqrt(0.0), 0.0);
    // A negative argument yields 0 here, unlike the NaN of the library square root and of calLog
    // below.
    EXPECT_EQ(calSqrt(-4.0), 0.0);
    EXPECT_EQ(calSqrt(2.0), 1.4142135623730951);
    EXPECT_NEAR(calSqrt(1e300), 1e150, 1e136); // beyond a fixed Newton run from 1
    EXPECT_EQ(calLog(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(calLog(-1.0)));
    // Arguments where a term-by-term series never settles in useful time.
    EXPECT_NEAR(calLog(1e20), 20.0 * std::log(10.0), 1e-12);
    EXPECT_NEAR(calLog(1e-10), -10.0 * std::log(10.0), 1e-12);
    EXPECT_NEAR(calLog10(1e20), 20.0, 1e-14);
    EXPECT_EQ(calExp(0.0), 1.0);
    EXPECT_EQ(calSin(0.0), 0.0);
    EXPECT_EQ(calCos(0.0), 1.0);
    EXPECT_EQ(pluginDiv(7.0, 2.0), 3.5);
}

TEST(DspMath, RemainderTables) {
    struct F {
        double x, y, r;
    };
    // The result takes the sign of the dividend, whatever the sign of the divisor. A zero divisor
    // gives 0, where std::fmod would give NaN.
    F const fmods[] = {
        {7, 3, 1}, {-7, 3, -1}, {7, -3, 1}, {-7, -3, -1}, {7, 0, 0}, {0, 3, 0}, {5.5, 2, 1.5},
        {1e30, 3, std::fmod(1e30, 3.0)}, // quotient beyond 64 bits
        {-1e300, 7, std::fmod(-1e300, 7.0)},
    };
    for (F const& f : fmods)
        EXPECT_EQ(calFmod(f.x, f.y), f.r) << f.x << " " << f.y;

    struct M {
        int32 a, b, r;
    };
    // A zero divisor returns the dividend, unlike calFmod. INT32_MIN with -1 has its own row
    // because the plain % operator overflows there: the quotient 2147483648 does not fit in int32.
    // In the last row, 7 times -306783378 is -2147483646, which leaves -2.
    M const mods[] = {
        {-4, 3, -1}, {-3, 3, 0}, {7, 0, 7}, {7, 3, 1}, {5, -3, 2}, {-5, -3, -2}, {0, 5, 0},
        {INT32_MAX, 1, 0}, {INT32_MIN, -1, 0}, {INT32_MIN, 1, 0}, {INT32_MIN, INT32_MIN, 0},
        {INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MIN, 0, INT32_MIN}, {INT32_MIN, 7, -2},
    };
    for (M const& m : mods)
        EXPECT_EQ(pluginModulo(m.a, m.b), m.r) << m.a << " " << m.b;
}

TEST(DspVector, KernelsMatchPlainLoops) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-4.0f, 4.0f);
    for (uint32 n : {0u, 1u, 3u, 17u, 4096u}) {
        // The extra element holds 99 in the outputs, and it keeps data() usable when n is 0, where
        // only the guard is checked.
        std::vector<float> x(n + 1), y(n + 1), r(n + 1, 99.0f), q(n + 1, 99.0f);
        for (uint32 i = 0; i < n; ++i) {
            x[i] = d(rng);
            y[i] = d(rng);
        }
        float const m = 0.37f;
        // Results are compared exactly, so a kernel that rounds differently from the plain
        // expression fails.
        DSPF_sp_w_vec_cn(x.data(), y.data(), m, r.data(), n);
        for (uint32 i = 0; i < n; ++i)
            EXPECT_EQ(r[i], m * x[i] + y[i]);
        EXPECT_EQ(r[n], 99.0f); // nothing past n
        DSPF_sp_vecmul_cn(x.data(), y.data(), q.data(), n);
        for (uint32 i = 0; i < n; ++i)
            EXPECT_EQ(q[i], x[i] * y[i]);
        EXPECT_EQ(q[n], 99.0f);
    }
}

TEST(DspVector, MaxPerChannel) {
    std::vector<float> in = {1, -2, 3, -5, -4, -6, 0.5f, 0.25f, 0.75f};
    float out[4] = {7, 7, 7, 7};
    // Each channel's samples lie together: 1, -2, 3 give 3. The second channel is all negative, so
    // a maximum that started from zero would give 0 instead of -4.
    HDSPF_sp_maxval_ch(in.data(), out, 3, 3);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], -4.0f);
    EXPECT_EQ(out[2], 0.75f);
    EXPECT_EQ(out[3], 7.0f);
    // With no samples the two channels get negative infinity, the start value of a running
    // maximum.
    HDSPF_sp_maxval_ch(in.data(), out, 0, 2);
    EXPECT_EQ(out[0], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(out[1], -std::numeric_limits<float>::infinity());
}

TEST(DspVector, BlockMove) {
    float a[6] = {1, 2, 3, 4, 5, 6};
    // Source comes first, destination second. A simple forward copy would overwrite a[2] and a[3]
    // before reading them and leave 2 in a[5]; the expected 4 needs a move that respects overlap.
    libwr_sp_blk_move(a, a + 2, 4); // overlapping
    EXPECT_EQ(a[2], 1.0f);
    EXPECT_EQ(a[5], 4.0f);
    libwr_sp_blk_move(nullptr, nullptr, 0);
}

TEST(DelayLine, ExampleFromTheSizeEightLine) {
    float buf[8];
    sLIBWR_DLY_STR line{};
    ASSERT_EQ(libwrDly_Init(&line, 8, buf), 0u);
    float const a[5] = {1, 2, 3, 4, 5}, b[5] = {6, 7, 8, 9, 10};
    ASSERT_EQ(libwrDly_Put(&line, a, 5), 0u);
    // Ten samples in eight cells wrap to position 2, leaving 9, 10, 3, 4, 5, 6, 7, 8 in the
    // buffer. The newest four are then read across the seam from cells 6, 7, 0 and 1, oldest
    // first.
    ASSERT_EQ(libwrDly_Put(&line, b, 5), 0u);
    EXPECT_EQ(line.position, 2);
    float out[4];
    ASSERT_EQ(libwrDly_Get(&line, out, 4, 0), 0u);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[3], 10.0f);
    float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(libwrDly_Put(&line, c, 6), 0u); // ends exactly at the end
    EXPECT_EQ(line.position, 0);
}

TEST(DelayLine, OutOfLimitCallsChangeNothing) {
    float buf[8] = {};
    sLIBWR_DLY_STR line{};
    EXPECT_EQ(libwrDly_Init(&line, 0, buf), 0x80000000u);
    EXPECT_EQ(libwrDly_Init(&line, 8, nullptr), 0x80000000u);
    EXPECT_EQ(libwrDly_Init(nullptr, 8, buf), 0x80000000u);
    // The refused Init calls must not have stored anything in the struct.
    EXPECT_EQ(line.buffer, nullptr);
    ASSERT_EQ(libwrDly_Init(&line, 8, buf), 0u);
    float in[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(libwrDly_Put(&line, in, 3), 0u);
    sLIBWR_DLY_STR const before = line;
    std::vector<float> const contents(buf, buf + 8);
    float out[9] = {};
    struct Bad {
        int32 n, delay;
    };
    // Get needs a count and delay that are not negative and together fit in the size: 4 + 5 is 9,
    // over 8. The INT32_MAX pair would overflow a 32-bit sum. Put looks at the count alone, so it
    // accepts the pairs with 4 and 1.
    for (Bad b : {Bad{9, 0}, Bad{-1, 0}, Bad{4, 5}, Bad{1, -1}, Bad{INT32_MAX, INT32_MAX}}) {
        EXPECT_EQ(libwrDly_Put(&line, in, b.n), b.n > 8 || b.n < 0 ? 0x80000000u : 0u) << b.n;
        if (b.n > 8 || b.n < 0) {
            EXPECT_EQ(line.position, before.position);
        }
        // An accepted Put has moved the position and overwritten cells, so both are put back
        // before Get is tried.
        line = before;
        std::copy(contents.begin(), contents.end(), buf);
        EXPECT_EQ(libwrDly_Get(&line, out, b.n, b.delay), 0x80000000u) << b.n << " " << b.delay;
        EXPECT_EQ(libwrDly_GetDW(&line, out, b.n, b.delay), 0x80000000u);
    }
    EXPECT_EQ(libwrDly_PutDW(&line, in, 9), 0x80000000u);
    EXPECT_EQ(libwrDly_Put(&line, nullptr, 2), 0x80000000u);
    sLIBWR_DLY_STR broken = line;
    broken.buffer = nullptr;
    EXPECT_EQ(libwrDly_Put(&broken, in, 1), 0x80000000u);
    broken = line;
    broken.size = 0;
    EXPECT_EQ(libwrDly_Get(&broken, out, 0, 0), 0x80000000u);
    broken = line;
    // Valid positions run from 0 to size - 1, so 8 is already outside and must stay as it was.
    broken.position = 8;
    EXPECT_EQ(libwrDly_Put(&broken, in, 1), 0x80000000u);
    EXPECT_EQ(broken.position, 8);
    EXPECT_EQ(line.position, before.position);
    EXPECT_EQ(std::vector<float>(buf, buf + 8), contents);
}

TEST(DelayLine, MatchesAHistoryModelOverRandomBlocks) {
    constexpr int32 kSize = 64;
    for (bool dw : {false, true}) {
        std::mt19937 rng(dw ? 11 : 5);
        std::vector<float> buf(kSize);
        sLIBWR_DLY_STR line{};
        ASSERT_EQ(libwrDly_Init(&line, kSize, buf.data()), 0u);
        std::deque<float> history(kSize, 0.0f); // the last kSize samples written, oldest first
        // Running numbers make each sample distinct. At most 640000 are written, below 2^24, so
        // float holds them exactly.
        float next = 1.0f;
        for (int block = 0; block < 10000; ++block) {
            int32 const n = std::uniform_int_distribution<int32>(0, kSize)(rng);
            std::vector<float> in(static_cast<size_t>(n));
            for (float& v : in)
                v = next++;
            ASSERT_EQ(dw ? libwrDly_PutDW(&line, in.data(), n) : libwrDly_Put(&line, in.data(), n), 0u);
            for (float v : in) {
                history.push_back(v);
                history.pop_front();
            }
            int32 const m = std::uniform_int_distribution<int32>(0, kSize)(rng);
            // Limiting the delay to kSize - m keeps the request within the stored history.
            int32 const delay = std::uniform_int_distribution<int32>(0, kSize - m)(rng);
            std::vector<float> out(static_cast<size_t>(m) + 1, -1.0f);
            ASSERT_EQ(dw ? libwrDly_GetDW(&line, out.data(), m, delay) : libwrDly_Get(&line, out.data(), m, delay), 0u);
            // For m 4 and delay 2 the expected samples are history[58] to history[61], which skips
            // the newest two.
            for (int32 i = 0; i < m; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], history[static_cast<size_t>(kSize - delay - m + i)])
                    << block << " " << m << " " << delay;
            ASSERT_EQ(out[static_cast<size_t>(m)], -1.0f);
        }
    }
}

TEST(DelayLine, PutAndPutDWLeaveTheSameBuffer) {
    std::vector<float> a(13), b(13);
    sLIBWR_DLY_STR la{}, lb{};
    ASSERT_EQ(libwrDly_Init(&la, 13, a.data()), 0u);
    ASSERT_EQ(libwrDly_Init(&lb, 13, b.data()), 0u);
    float in[13];
    for (int k = 0; k < 50; ++k) {
        for (int i = 0; i < 13; ++i)
            in[i] = static_cast<float>(k * 13 + i);
        // The count alternates between 0 and 7. Steps of 7 around 13 cells reach each start
        // position within the 25 non-empty writes.
        int32 const n = (k * 7) % 14;
        ASSERT_EQ(libwrDly_Put(&la, in, n), 0u);
        ASSERT_EQ(libwrDly_PutDW(&lb, in, n), 0u);
        ASSERT_EQ(a, b);
        ASSERT_EQ(la.position, lb.position);
    }
}

} // namespace
