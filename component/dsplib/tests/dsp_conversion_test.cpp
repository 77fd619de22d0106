/*
 * Checks the conversions and tables of the DSP library against values worked out independently in
 * the test, from segments, decade mantissas or closed formulas in long double. Most tests sweep a
 * whole range and then add a short list of cases for the ends, invalid numbers and null pointers.
 * Outputs are preset to odd values such as 9999 or 77, so that a missing write, or a write that
 * should not happen, shows up. The result code is checked along with the value, because 0, 1 and
 * 0x80000000 separate success, an answer held at a limit and a refusal.
 */
#include "cnv_eqstep.h"
#include "cnv_faderstep.h"
#include "cnv_fs.h"
#include "cnv_geqq.h"
#include "dsp_calsub.h"
#include "dsp_level.h"
#include "dsp_lib.h"
#include "eq_table.h"

#include "expr_LevelFrequencyExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr uint32 kFail = 0x80000000u;

// Level of a fader position rebuilt from its five segments of equal steps.
int32 segmentLevel(uint32 k) {
    // Levels are in hundredths of a dB. Within a segment the level is start + step · (k − first),
    // so position 20 gives −9500 + 100 · 4 = −9100.
    struct Segment {
        uint32 first, last;
        int32 start, step;
    };
    // The segments join without a gap or a repeated level: position 15 ends at −9600 and 16 starts
    // at −9500, position 1022 is 995 and 1023 is 1000.
    Segment const segments[] = {{1, 1, -13800, 0},      {2, 15, -13500, 300}, {16, 33, -9500, 100},
                                {34, 223, -7780, 20},   {224, 423, -3990, 10}, {424, 1022, -1995, 5},
                                {1023, 1023, 1000, 0}};
    // Position 0 lies one unit below the lowest real level and stands apart from the segments.
    if (k == 0)
        return -13801;
    for (Segment const& s : segments)
        if (k >= s.first && k <= s.last)
            return s.start + s.step * static_cast<int32>(k - s.first);
    return 1000;
}

TEST(FaderSteps, EveryPositionFollowsTheSegmentsAndTheLevelLadder) {
    for (uint32 k = 0; k < 1024; ++k) {
        int32 level = 12345;
        ASSERT_EQ(cnvFader10IndexToDB(&level, k), 0u);
        EXPECT_EQ(level, segmentLevel(k)) << k;
        // The fine "Level" ladder of the parameter expressions is the same scale.
        EXPECT_EQ(level, Expression::LevelExpression::FineTable[k]) << k;
        // Only the first 511 entries of this table are compared.
        if (k < 511) {
            EXPECT_EQ(gl_FaderLevelTbl[k], level) << k;
        }
        // The way back must give the same position, which holds only because no two positions
        // share a level. Position 0 is left to the next test.
        if (k >= 1 && k <= 1023) {
            uint32 back = 9999;
            ASSERT_EQ(cnvDBToFader10Index(&back, level), 0u);
            EXPECT_EQ(back, k);
        }
    }
    int32 level = 0;
    // A position past the end gives the top level and still reports success.
    ASSERT_EQ(cnvFader10IndexToDB(&level, 5000), 0u);
    EXPECT_EQ(level, 1000);
    EXPECT_EQ(cnvFader10IndexToDB(nullptr, 3), kFail);
    EXPECT_EQ(cnvDBToFader10Index(nullptr, 3), kFail);
}

// Compares each level with a plain search for the first position whose level is not lower. This
// also covers levels between two positions, which the round trip can't reach.
TEST(FaderSteps, LevelsGoUpToTheNextPosition) {
    for (int32 level = -14000; level <= 1100; ++level) {
        uint32 want = 0;
        if (level >= -13800) {
            want = 1023;
            for (uint32 k = 1; k <= 1023; ++k)
                if (segmentLevel(k) >= level) {
                    want = k;
                    break;
                }
        }
        // Position 1022 is 995, so anything higher has only the top position left.
        if (level > 995)
            want = 1023;
        uint32 got = 9999;
        ASSERT_EQ(cnvDBToFader10Index(&got, level), 0u);
        ASSERT_EQ(got, want) << level;
    }
    struct Case {
        int32 level;
        uint32 index;
    };
    // Position 822 is −5 and 823 is 0, so −4 goes up to 823, while 1 already needs 824, which is
    // 5. The two extreme integers show that the conversion doesn't overflow.
    for (Case c : {Case{-13801, 0}, Case{-13800, 1}, Case{-13799, 2}, Case{-4, 823}, Case{0, 823}, Case{1, 824},
                   Case{996, 1023}, Case{2000, 1023}, Case{INT32_MIN, 0}, Case{INT32_MAX, 1023}}) {
        uint32 got = 9999;
        ASSERT_EQ(cnvDBToFader10Index(&got, c.level), 0u);
        EXPECT_EQ(got, c.index) << c.level;
    }
}

// R80 and R40 rebuilt from their decade mantissas.
std::vector<double> ladder(std::vector<int> const& mantissas, double first, size_t count) {
    // A mantissa of 100 in the first decade gives 10, and each further decade is ten times higher.
    // Rounding to thousandths removes the noise of the repeated multiplication, so the search for
    // the first value and the later float comparison can be exact.
    std::vector<double> all;
    for (double decade = 0.1; decade < 1e6; decade *= 10)
        for (int m : mantissas)
            all.push_back(std::round(m * decade * 1000.0) / 1000.0);
    size_t i = 0;
    // There is no bound check: first must lie within the list, with count values left from there
    // on.
    while (all[i] < first)
        ++i;
    return {all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(i + count)};
}

// One decade of 80 steps; the position in this list fixes the table index, so the order matters.
std::vector<int> const kR80 = {100, 103, 106, 109, 112, 115, 118, 122, 125, 128, 132, 136, 140, 145, 150, 155,
                               160, 165, 170, 175, 180, 185, 190, 195, 200, 206, 212, 218, 224, 230, 236, 243,
                               250, 258, 265, 272, 280, 290, 300, 307, 315, 325, 335, 345, 355, 365, 375, 387,
                               400, 412, 425, 437, 450, 462, 475, 487, 500, 515, 530, 545, 560, 580, 600, 615,
                               630, 650, 670, 690, 710, 730, 750, 775, 800, 825, 850, 875, 900, 925, 950, 975};
std::vector<int> const kR40 = {100, 106, 112, 118, 125, 132, 140, 150, 160, 170, 180, 190, 200, 212,
                               224, 236, 250, 265, 280, 300, 315, 335, 355, 375, 400, 425, 450, 475,
                               500, 530, 560, 600, 630, 670, 710, 750, 800, 850, 900, 950};

TEST(EqSteps, TablesRebuildFromTheDecades) {
    std::vector<double> const r80 = ladder(kR80, 16.0, 256);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(gl_fEqStepFqValTbl[i], static_cast<float>(r80[i])) << i;
    // In the full ladder from 10 Hz, 16 Hz is entry 16 and 1000 Hz is entry 160, which makes it
    // index 144 here. Index 255 is entry 271, mantissa 243 in the fourth decade, so 24300 Hz.
    EXPECT_EQ(gl_fEqStepFqValTbl[144], 1000.0f);
    EXPECT_EQ(gl_fEqStepFqValTbl[255], 24300.0f);
    // The mixer table starts at 20 Hz, and its 60 entries end at 600 Hz.
    std::vector<double> const r40 = ladder(kR40, 20.0, 60);
    for (size_t i = 0; i < 60; ++i)
        EXPECT_EQ(gl_fMixerIoFqValTbl[i], static_cast<float>(r40[i])) << i;
    // The 24-steps-an-octave frequency ladder of the parameter expressions, in 0.1 Hz, is R80 from 20 Hz.
    for (size_t i = 0; i < 241; ++i)
        EXPECT_EQ(gl_fEqStepFqValTbl[i + 8] * 10.0f, static_cast<float>(Expression::Freq12F24Expression::FineTable[i]))
            << i;
}

TEST(EqSteps, R80StepOfEveryFrequencyAndMidpoint) {
    for (uint32 i = 0; i < 256; ++i) {
        double const f = gl_fEqStepFqValTbl[i];
        uint32 step = 999;
        // Both end frequencies report 1 although they are exact table values; the R40 conversion
        // reports 0 for its ends.
        EXPECT_EQ(libCnvFreqToEqStep(&step, f), i == 0 || i == 255 ? 1u : 0u) << i;
        EXPECT_EQ(step, i);
        double back = 0;
        EXPECT_EQ(libCnvEqStepToFreq(&back, i), 0u);
        EXPECT_EQ(back, f);
        if (i < 255) {
            // The switch between two steps lies at their arithmetic mean, and the mean itself
            // belongs to the lower step. Probing 0.001 to each side pins the boundary down.
            double const mean = (f + gl_fEqStepFqValTbl[i + 1]) / 2.0;
            ASSERT_EQ(libCnvFreqToEqStep(&step, mean - 0.001), 0u);
            EXPECT_EQ(step, i);
            ASSERT_EQ(libCnvFreqToEqStep(&step, mean), 0u);
            EXPECT_EQ(step, i) << "the mean stays low";
            ASSERT_EQ(libCnvFreqToEqStep(&step, mean + 0.001), 0u);
            EXPECT_EQ(step, i + 1);
        }
    }
    struct Case {
        double f;
        uint32 step, result;
    };
    // Steps 8 and 9 are 20.0 and 20.6 Hz with their middle at 20.3, so 20.3 stays at 8 and 20.31
    // moves to 9. Frequencies outside the table, infinity included, are held at the nearest end
    // with result 1.
    for (Case c : {Case{1000, 144, 0}, Case{16, 0, 1}, Case{1, 0, 1}, Case{-5, 0, 1}, Case{20.31, 9, 0},
                   Case{20.3, 8, 0}, Case{24300, 255, 1}, Case{1e9, 255, 1},
                   Case{std::numeric_limits<double>::infinity(), 255, 1}}) {
        uint32 step = 999;
        EXPECT_EQ(libCnvFreqToEqStep(&step, c.f), c.result) << c.f;
        EXPECT_EQ(step, c.step) << c.f;
    }
    uint32 step = 7;
    // NaN has no nearest step, so it is refused and the old step is kept.
    EXPECT_EQ(libCnvFreqToEqStep(&step, std::nan("")), kFail);
    EXPECT_EQ(step, 7u);
    EXPECT_EQ(libCnvFreqToEqStep(nullptr, 100), kFail);
    double f = 0;
    // A step past the end still writes the last frequency, but with result 1.
    EXPECT_EQ(libCnvEqStepToFreq(&f, 256), 1u);
    EXPECT_EQ(f, 24300.0);
    EXPECT_EQ(libCnvEqStepToFreq(nullptr, 3), kFail);
}

// Same sweep as for R80 with two differences to preserve: the mean of two steps goes up, and the
// exact end frequencies count as in range.
TEST(EqSteps, R40NearestStepTiesGoUp) {
    for (uint16 i = 0; i < 60; ++i) {
        double const f = gl_fMixerIoFqValTbl[i];
        uint16 step = 999;
        EXPECT_EQ(libCnvMixerIoFreqToEqStep(&step, f), 0u);
        EXPECT_EQ(step, i);
        double back = 0;
        EXPECT_EQ(libCnvMixerIoEqStepToFreq(&back, i), 0u);
        EXPECT_EQ(back, f);
        if (i < 59) {
            double const mean = (f + gl_fMixerIoFqValTbl[i + 1]) / 2.0;
            ASSERT_EQ(libCnvMixerIoFreqToEqStep(&step, mean - 0.001), 0u);
            EXPECT_EQ(step, i);
            ASSERT_EQ(libCnvMixerIoFreqToEqStep(&step, mean), 0u);
            EXPECT_EQ(step, i + 1) << "a tie goes up";
            ASSERT_EQ(libCnvMixerIoFreqToEqStep(&step, mean + 0.001), 0u);
            EXPECT_EQ(step, i + 1);
        }
    }
    struct Case {
        double f;
        uint16 step;
        uint32 result;
    };
    // 22 Hz lies between 21.2 and 22.4, above their middle of 21.8, so it becomes step 2. 10 and
    // 700 Hz are outside and are held at the ends with result 1.
    for (Case c : {Case{10, 0, 1}, Case{22, 2, 0}, Case{700, 59, 1}, Case{20, 0, 0}, Case{600, 59, 0}}) {
        uint16 step = 999;
        EXPECT_EQ(libCnvMixerIoFreqToEqStep(&step, c.f), c.result) << c.f;
        EXPECT_EQ(step, c.step) << c.f;
    }
    uint16 step = 7;
    EXPECT_EQ(libCnvMixerIoFreqToEqStep(&step, std::nan("")), kFail);
    EXPECT_EQ(step, 7u);
    EXPECT_EQ(libCnvMixerIoFreqToEqStep(nullptr, 100), kFail);
    double f = 0;
    EXPECT_EQ(libCnvMixerIoEqStepToFreq(&f, 60), 1u);
    EXPECT_EQ(f, 600.0);
}

TEST(TimeConversions, CountsTruncateRoundAndSaturate) {
    uint32 n = 0;
    // The delay conversion takes microseconds and rounds to nearest: 250000 µs at 48000 Hz are
    // 12000 samples.
    EXPECT_EQ(cnvDelayTimeToSampleNum(250000, 48000, &n), 0u);
    EXPECT_EQ(n, 12000u);
    EXPECT_EQ(cnvDelayTimeToSampleNum(10.4, 48000, &n), 0u); // 0.4992 + 0.5
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(cnvDelayTimeToSampleNum(10.43, 48000, &n), 0u); // 0.50064 + 0.5
    EXPECT_EQ(n, 1u);
    // This conversion takes milliseconds and truncates: 10.51 ms are 504.48 samples, so 504.
    // Similarly 0.0104 ms are 0.4992 samples, so 0.
    EXPECT_EQ(cnvTimeToSampleNum(10.51, 48000, &n), 0u);
    EXPECT_EQ(n, 504u);
    EXPECT_EQ(cnvTimeToSampleNum(0.0104, 48000, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(cnvTimeToFrameNum(10.7, 48000, &n, 32), 0u); // 513.6 / 32 = 16.05
    EXPECT_EQ(n, 16u);
    float ms = 0;
    EXPECT_EQ(cnvSampleNumToTime(480, 48000, &ms), 0u);
    EXPECT_EQ(ms, 10.0f);

    // Out of range: saturated with result 1, never undefined.
    struct Case {
        double t;
        uint32 want;
    };
    // Negative times and NaN give 0, and times too large for the counter give UINT32_MAX.
    for (Case c : {Case{-5.0, 0u}, Case{1e30, UINT32_MAX}, Case{std::nan(""), 0u},
                   Case{-std::numeric_limits<double>::infinity(), 0u},
                   Case{std::numeric_limits<double>::infinity(), UINT32_MAX}}) {
        n = 77;
        EXPECT_EQ(cnvTimeToSampleNum(c.t, 48000, &n), 1u) << c.t;
        EXPECT_EQ(n, c.want);
        n = 77;
        // The factor of 1000 turns the milliseconds of the case into the microseconds this
        // function expects.
        EXPECT_EQ(cnvDelayTimeToSampleNum(c.t * 1000, 48000, &n), 1u) << c.t;
        EXPECT_EQ(n, c.want);
        n = 77;
        EXPECT_EQ(cnvTimeToFrameNum(c.t, 48000, &n, 32), 1u) << c.t;
        EXPECT_EQ(n, c.want);
    }
    // A divisor of 0 is refused and the output kept.
    n = 77;
    EXPECT_EQ(cnvTimeToFrameNum(10, 48000, &n, 0), kFail);
    EXPECT_EQ(n, 77u);
    ms = 3;
    EXPECT_EQ(cnvSampleNumToTime(10, 0, &ms), kFail);
    EXPECT_EQ(ms, 3.0f);
    EXPECT_EQ(cnvTimeToSampleNum(1, 48000, nullptr), kFail);
}

TEST(LevelToLinear, EveryLevelOfEachVariant) {
    using Conv = uint32 (*)(const T_LEVEL_PRM*, float*);
    // Each converter has its own level range; min is the level that means silence. The lambdas
    // bring functions with extra arguments to one signature, and dsp_cnvDbValToLinEx takes its
    // range from the call, maximum first.
    struct Variant {
        Conv conv;
        int32 min, max;
    };
    Variant const variants[] = {{dsp_cnvDbValToLin, -13801, 1000},
                                {dsp_cnvDGainDbValToLin, -9600, 2400},
                                {dsp_cnvDATTGainDbValToLin, -10000, 1700},
                                {[](const T_LEVEL_PRM* p, float* g) { return dsp_cnvDCAGainDbValToLin(p, 1, g); },
                                 -13801, 1000},
                                {[](const T_LEVEL_PRM* p, float* g) { return dsp_cnvDbValToLinEx(p, g, 600, -2000); },
                                 -2000, 600}};
    for (Variant const& v : variants) {
        // Two levels beyond each end are included, so that both limits are tested from either
        // side.
        for (int32 level = v.min - 2; level <= v.max + 2; ++level) {
            for (uint32 invert : {0u, 1u}) {
                T_LEVEL_PRM const prm{1, invert, level};
                float gain = 55.0f;
                uint32 const r = v.conv(&prm, &gain);
                // A level out of range is refused, yet the gain is still set to 0 and not left at
                // 55.
                if (level < v.min || level > v.max) {
                    ASSERT_EQ(r, kFail) << level;
                    ASSERT_EQ(gain, 0.0f);
                } else if (level == v.min) {
                    // The lowest level gives exactly 0 and not the tiny value of the power
                    // formula.
                    ASSERT_EQ(r, 0u);
                    ASSERT_EQ(gain, 0.0f);
                } else {
                    ASSERT_EQ(r, 0u);
                    // Hundredths of a dB need a divisor of 2000: −2000 is −20 dB and gives 0.1.
                    // Inversion changes only the sign.
                    long double const want = std::pow(10.0L, level / 2000.0L) * (invert ? -1 : 1);
                    float const w = static_cast<float>(want);
                    // Allows a difference of one float step towards zero, measured at the expected
                    // value, so the tolerance scales with the gain.
                    ASSERT_LE(std::fabs(gain - w), std::fabs(std::nextafter(w, 0.0f) - w)) << level;
                }
            }
        }
        // A level that is switched off gives gain 0 with success, although 0 dB would otherwise be
        // 1.0.
        T_LEVEL_PRM const off{0, 0, 0};
        float gain = 5.0f;
        EXPECT_EQ(v.conv(&off, &gain), 0u);
        EXPECT_EQ(gain, 0.0f);
        EXPECT_EQ(v.conv(nullptr, &gain), kFail);
        EXPECT_EQ(v.conv(&off, nullptr), kFail);
    }
    T_LEVEL_PRM prm{1, 0, 0};
    float gain = 0;
    EXPECT_EQ(dsp_cnvDbValToLin(&prm, &gain), 0u);
    EXPECT_EQ(gain, 1.0f);
    prm.invert = 1;
    EXPECT_EQ(dsp_cnvDbValToLin(&prm, &gain), 0u);
    EXPECT_EQ(gain, -1.0f);
    // A large maximum must not overflow the bound itself.
    prm = {1, 0, 3000};
    EXPECT_EQ(dsp_cnvDCAGainDbValToLin(&prm, INT32_MAX, &gain), 0u);
    // 3000 is 30 dB, so the gain is 10 to the power of 1.5.
    EXPECT_NEAR(gain, 31.6227766f, 1e-5);
}

TEST(LevelToLinear, HeadAmpStepsAndDecay) {
    // The six entries are the gains of 0 to 5 dB in steps of 1 dB.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(gl_HAStepTbl[k], static_cast<float>(std::pow(10.0L, k / 20.0L))) << k;
    struct Case {
        uint32 on;
        int32 level;
        float gain;
        uint32 result;
    };
    // The gain repeats every six levels: 71 leaves a remainder of 5 and takes the last table
    // entry, 72 leaves 0 and gives 1.0. Levels outside 0 to 72 fail, but with a gain of 1.0 and
    // not 0.
    for (Case c : {Case{0, 5, 0.0f, 0}, Case{1, 0, 1.0f, 0}, Case{1, 1, gl_HAStepTbl[1], 0},
                   Case{1, 6, 1.0f, 0}, Case{1, 71, gl_HAStepTbl[5], 0}, Case{1, 72, 1.0f, 0},
                   Case{1, 73, 1.0f, kFail}, Case{1, -1, 1.0f, kFail}}) {
        T_LEVEL_PRM const prm{c.on, 0, c.level};
        float gain = 9.0f;
        EXPECT_EQ(dsp_cnvHADbValToLin(&prm, &gain), c.result) << c.level;
        EXPECT_EQ(gain, c.gain) << c.level;
    }
    float coef = 0;
    // A time of 0 or less gives a coefficient of 1, so the target is reached in one block.
    EXPECT_EQ(dsp_calcHADecayCoef(0, 48000, 32, &coef), 0u);
    EXPECT_EQ(coef, 1.0f);
    EXPECT_EQ(dsp_calcHADecayCoef(-1, 48000, 32, &coef), 0u);
    EXPECT_EQ(coef, 1.0f);
    for (double ms : {0.5, 10.0, 100.0, 3000.0}) {
        ASSERT_EQ(dsp_calcHADecayCoef(ms, 48000, 32, &coef), 0u);
        // The remaining distance falls to a thousandth after ms milliseconds. For 10 ms, 480
        // samples are 15 blocks of 32, and the coefficient is 1 − 0.001^(1/15), about 0.369.
        long double const want = 1.0L - std::pow(0.001L, 32.0L / (ms * 48.0L));
        EXPECT_NEAR(coef, static_cast<float>(want), 1e-6) << ms;
    }
    coef = 4;
    EXPECT_EQ(dsp_calcHADecayCoef(10, 0, 32, &coef), kFail);
    EXPECT_EQ(dsp_calcHADecayCoef(std::nan(""), 48000, 32, &coef), kFail);
    EXPECT_EQ(coef, 4.0f);
    for (uint32 block : {1u, 32u, 64u, 1440u}) {
        ASSERT_EQ(calcInterpolationCoef(block, 48000, &coef), 0u);
        // The same formula with a fixed time of 30 ms; a block of 1440 samples is exactly that
        // long at 48000 Hz, so the coefficient is 0.999.
        long double const want = 1.0L - std::pow(0.001L, block / (0.03L * 48000.0L));
        EXPECT_NEAR(coef, static_cast<float>(want), 2e-6) << block;
    }
    EXPECT_EQ(calcInterpolationCoef(32, 0, &coef), kFail);
}

TEST(LevelToLinear, FixedPointTablesRoundAndSaturate) {
    struct Family {
        int32 (*f)(int32);
        long double scale;
        int32 firstOver; // the first level in 0.1 dB whose value passes 2^31 − 1
    };
    // The scales are 2^28, 2^25 and 2^19. 2^31 is 8 times the first, which is 18.06 dB, so 181
    // tenths is the first level that saturates; the ratios 64 and 4096 lead to 362 and 723 in the
    // same way.
    Family const families[] = {{dbtbl, 268435456.0L, 181}, {getDbtbl, 268435456.0L, 181},
                               {dbtbl18dB, 33554432.0L, 362}, {dbtbl_plus, 524288.0L, 723}};
    for (Family const& fam : families) {
        for (int32 level = -1500; level < fam.firstOver + 20; ++level) {
            // Adding 0.5 before the floor rounds to nearest. Levels are in tenths of a dB here,
            // hence the divisor of 200.
            long double const exact = std::pow(10.0L, level / 200.0L) * fam.scale + 0.5L;
            int32 const got = fam.f(level);
            if (level >= fam.firstOver) {
                ASSERT_EQ(got, INT32_MAX) << level;
            } else {
                // Within 1 where the rounding boundary lies closer than the series' own accuracy.
                ASSERT_LE(std::fabs(static_cast<long double>(got) - std::floor(exact)), 1.0L) << level;
                long double const frac = exact - std::floor(exact);
                // An exact match is asked for only where the value is not so close to a rounding
                // boundary that a tiny error could tip it.
                if (frac > 1e-12L * exact && 1.0L - frac > 1e-12L * exact) {
                    ASSERT_EQ(got, static_cast<int32>(std::floor(exact))) << level;
                }
            }
        }
        // The extreme integers must end in saturation and in 0, without overflow in the level
        // arithmetic.
        EXPECT_EQ(fam.f(INT32_MAX), INT32_MAX);
        EXPECT_EQ(fam.f(INT32_MIN), 0);
    }
    EXPECT_EQ(dbtbl(0), 268435456);
    EXPECT_EQ(dbtbl(200), INT32_MAX); // +20 dB
}

TEST(Tables, PanHeadAmpQAndGraphicEqualiser) {
    for (uint32 i = 0; i < 128; ++i) {
        // A quarter of a cosine over positions 0 to 126; position 127 is 0 as well. The centre
        // table is the same curve times the square root of 2.
        long double const c = i < 127 ? std::cos(3.14159265358979323846L * i / 252.0L) : 0.0L;
        float lr = 5, cc = 5;
        ASSERT_EQ(getPan_Table_LR(i, &lr), 0u);
        ASSERT_EQ(getPan_Table_C(i, &cc), 0u);
        EXPECT_NEAR(lr, static_cast<float>(c), 1e-7) << i;
        EXPECT_NEAR(cc, static_cast<float>(c * std::sqrt(2.0L)), 2e-7) << i;
    }
    // Position 63 is the middle of the curve, an eighth of a turn: 0.7071 for left and right and
    // 1.0 for the centre.
    EXPECT_NEAR(gl_panTable_LRNominal[63], 0.707107f, 1e-6);
    EXPECT_EQ(gl_panTable_LRNominal[126], 0.0f);
    EXPECT_NEAR(gl_panTable_CNominal[63], 1.0f, 1e-6);
    float v = 3;
    // The first index past the 128 entries is refused, and the output stays at 3.
    EXPECT_EQ(getPan_Table_C(128, &v), kFail);
    EXPECT_EQ(getPan_Table_LR(UINT32_MAX, &v), kFail);
    EXPECT_EQ(v, 3.0f);

    for (uint16 code = 0; code <= 112; ++code) {
        float q = 0;
        ASSERT_EQ(dsp_cnvNewEQQfromCode(code, &q), 0u);
        // The fine Q ladder of the parameter expressions holds the same values in thousandths.
        EXPECT_EQ(q, static_cast<float>(Expression::Q6F12Expression::FineTable[code] / 1000.0)) << code;
    }
    float q = 2;
    // Codes end at 112; higher ones fail without touching q.
    EXPECT_EQ(dsp_cnvNewEQQfromCode(113, &q), kFail);
    EXPECT_EQ(dsp_cnvNewEQQfromCode(0xFFFF, &q), kFail);
    EXPECT_EQ(q, 2.0f);

    struct G {
        uint32 bands;
        double gain;
        float q;
        uint32 result;
    };
    // A gain right on a boundary stays with the lower q: 31 bands give 4.5 at 1.0 and 5.0 at 1.01,
    // and 7 bands give 2.2 at 18.0 and 2.5 at 18.01. A band count of 10 has its own error code,
    // different from the one for NaN, and both keep the preset 9.
    for (G g : {G{15, -4.0, 2.8f, 0}, G{31, 0.0, 4.5f, 0}, G{31, 1.0, 4.5f, 0}, G{31, 1.01, 5.0f, 0},
                G{7, 18.0, 2.2f, 0}, G{7, 18.01, 2.5f, 0}, G{15, -100, 5.0f, 0}, G{7, 8.5, 1.6f, 0},
                G{31, 16.5, 7.9f, 0}, G{10, 1.0, 9.0f, 0x80000001u}, G{15, std::nan(""), 9.0f, kFail}}) {
        float got = 9.0f;
        EXPECT_EQ(geq_cnvGain2Q(g.bands, g.gain, &got), g.result) << g.bands << " " << g.gain;
        EXPECT_EQ(got, g.q) << g.bands << " " << g.gain;
    }
}

} // namespace
