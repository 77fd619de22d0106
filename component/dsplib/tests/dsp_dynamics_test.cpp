/*
 * Checks the dynamics coefficient rules, the level conversions, the time tables and the peak
 * meters against values worked out here in long double or written as literals. The meters keep
 * their frame length and rate in module state set by meter_FsChange, while peaks and hold counters
 * belong to the caller. Each meter test therefore sets the rate first, then feeds frames and
 * watches the caller's arrays change. Extra elements past the end of some buffers show that a call
 * writes no more than its count.
 */
#include "dsp_meter.h"
#include "dyn_lib.h"
#include "dyn_math.h"
#include "dyn_tbl.h"

#include "expr_DynamicsExpression.h"
#include "expr_IndexTableExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(DynamicsCoefficients, RulesOverTheirRanges) {
    EXPECT_EQ(dyn_getOnOffCoef(0), 0.0f);
    EXPECT_EQ(dyn_getOnOffCoef(7), 1.0f);
    EXPECT_EQ(dyn_getBypassCoef(0), 1.0f);
    EXPECT_EQ(dyn_getBypassCoef(2), 0.0f);
    // The sweep crosses both ends of the range. Gains are in hundredths of a dB, so 600 gives
    // 10^0.3, about 1.995, and anything below 0 or above 1800 gives 1.
    for (int32 g = -5; g <= 1805; ++g) {
        float const want = g < 0 || g > 1800 ? 1.0f : static_cast<float>(std::pow(10.0L, g / 2000.0L));
        ASSERT_EQ(dyn_getGainCoef(g), want) << g;
    }
    EXPECT_NEAR(dyn_getGainCoef(1800), 7.943282f, 1e-6);
    EXPECT_EQ(dyn_getGainCoef(INT32_MIN), 1.0f);
    struct S {
        int32 ratio;
        float coef;
    };
    // Ratios are in tenths: 40 means 4:1 and gives 1 - 10/40 = 0.75, while 10 means 1:1 and gives
    // no slope. The last accepted ratio is 201; 9, 202 and negative ratios give 0.
    for (S s : {S{10, 0.0f}, S{40, 0.75f}, S{9, 0.0f}, S{202, 0.0f}, S{201, 1.0f - 10.0f / 201.0f}, S{-40, 0.0f}})
        EXPECT_EQ(dyn_getSlopeCoef(s.ratio), s.coef) << s.ratio;
    // Thresholds are in hundredths of a dB from -13801 to 0, so -1500 becomes -15. One step
    // outside either end gives 0, not the nearest limit.
    EXPECT_EQ(dyn_getANCThresholdCoef(-13801), -138.01f);
    EXPECT_EQ(dyn_getANCThresholdCoef(0), 0.0f);
    EXPECT_EQ(dyn_getANCThresholdCoef(-1500), -15.0f);
    EXPECT_EQ(dyn_getANCThresholdCoef(1), 0.0f);
    EXPECT_EQ(dyn_getANCThresholdCoef(-13802), 0.0f);
    // Knee 0 is a tiny positive width rather than zero, and indexes past 5 stay at the widest knee
    // of 10.
    float const knees[] = {0.0001f, 2, 4, 6, 8, 10, 10, 10};
    for (uint32 k = 0; k < 8; ++k)
        EXPECT_EQ(dyn_getKneeCoef(k), knees[k]) << k;
    EXPECT_EQ(dyn_getKneeCoef(UINT32_MAX), 10.0f);
    // The attack envelope is immediate here despite its 10 ms; the release rule with the same
    // arguments gives about 0.0645.
    EXPECT_EQ(dyn_getAttackEnvCoef(10, 48000, 32), 1.0f);

    for (float ms : {0.02f, 1.0f, 10.0f, 250.0f, 42700.0f})
        for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
            // The time constant in samples: 10 ms at 48000 is 480. The release envelope advances
            // 32 samples per step, hence exp(-32/t), while the smoothing rules advance one sample,
            // hence exp(-1/t).
            long double const t = static_cast<long double>(fs) * 0.001L * ms;
            EXPECT_NEAR(dyn_getReleaseEnvCoef(ms, fs, 32), static_cast<float>(1.0L - std::exp(-32.0L / t)), 1e-7);
            EXPECT_NEAR(dyn_getAttackSmoothingCoef(ms, fs, 0), static_cast<float>(1.0L - std::exp(-1.0L / t)), 1e-7);
            EXPECT_NEAR(dyn_getReleaseSmoothingCoef(ms, fs, 0), static_cast<float>(1.0L - std::exp(-1.0L / t)), 1e-7);
        }
    // No time means immediate; so do times and rates that would make the envelope grow.
    for (float ms : {0.0f, -5.0f, std::nanf("")}) {
        EXPECT_EQ(dyn_getReleaseEnvCoef(ms, 48000, 32), 1.0f) << ms;
        EXPECT_EQ(dyn_getAttackSmoothingCoef(ms, 48000, 0), 1.0f) << ms;
        EXPECT_EQ(dyn_getReleaseSmoothingCoef(ms, 48000, 0), 1.0f) << ms;
    }
    EXPECT_EQ(dyn_getReleaseEnvCoef(10, 0, 32), 1.0f);
}

TEST(DynamicsMath, LevelsBothWays) {
    // The output vectors are one longer than the input, and the spare 9 must survive the
    // conversion.
    std::vector<float> db = {-120, -60, -6, 0, 0.5f, 6, 24}, lin(db.size() + 1, 9.0f), back(db.size() + 1, 9.0f);
    dynMath_LogLin(db.data(), lin.data(), static_cast<int32>(db.size()));
    for (size_t i = 0; i < db.size(); ++i)
        EXPECT_EQ(lin[i], static_cast<float>(std::pow(10.0L, 0.05L * db[i]))) << db[i];
    EXPECT_EQ(lin.back(), 9.0f);
    dynMath_LinLog(lin.data(), back.data(), static_cast<int32>(db.size()));
    // The expected value starts from the float that LogLin produced, not from the original dB, so
    // its rounding is not counted against LinLog. The 1e-10 is added in double before the
    // logarithm.
    for (size_t i = 0; i < db.size(); ++i)
        EXPECT_EQ(back[i], static_cast<float>(20.0L * std::log10(static_cast<long double>(static_cast<double>(lin[i]) + 1e-10))))
            << db[i];
    // With the 1e-10 offset, zero input gives 20·log10(1e-10) = -200 rather than minus infinity.
    float z = 0.0f, out = 1.0f;
    dynMath_LinLog(&z, &out, 1);
    EXPECT_EQ(out, -200.0f);
    dynMath_LinLog(&z, &out, -1); // nothing for n <= 0
    EXPECT_EQ(out, -200.0f);
    EXPECT_EQ(dynMath_pow(2.0f, 10.0f), 1024.0f);
}

TEST(DynamicsTables, EqualTheParameterLaddersAndHoldTheirEnds) {
    // The release and hold parameter ladders are a thousand times finer than these tables, so a
    // ladder value of 3340 becomes 3.34. The AGC ladder further down needs no scaling.
    for (uint32 i = 0; i < 169; ++i)
        EXPECT_EQ(gl_ReleaseTimeTbl[i], static_cast<float>(Expression::DynReleaseExpression::NormalTable[i] / 1000.0)) << i;
    for (uint32 i = 0; i < 214; ++i)
        EXPECT_EQ(gl_HoldTimeTbl[i], static_cast<float>(Expression::DynHoldExpression::NormalTable[i] / 1000.0)) << i;
    for (uint32 i = 0; i < 59; ++i)
        EXPECT_EQ(gl_AGCResTimeTbl[i], static_cast<float>(Expression::AGCResponseTimeExpression::IndexToMsec[i])) << i;
    for (uint32 i = 1; i < 169; ++i)
        EXPECT_LT(gl_ReleaseTimeTbl[i - 1], gl_ReleaseTimeTbl[i]);
    for (uint32 i = 1; i < 214; ++i)
        EXPECT_LT(gl_HoldTimeTbl[i - 1], gl_HoldTimeTbl[i]);
    // These compare addresses: the accessors hand out the tables themselves, not copies.
    EXPECT_EQ(dynTbl_getReleaseTimeTbl(), gl_ReleaseTimeTbl);
    EXPECT_EQ(dynTbl_getHoldTimeTbl(), gl_HoldTimeTbl);
    EXPECT_EQ(dynTbl_getAGCResTimeTbl(), gl_AGCResTimeTbl);
    EXPECT_EQ(dynTbl_getReleaseTimeVal(0), 3.34f);
    EXPECT_EQ(dynTbl_getReleaseTimeVal(168), 42700.0f);
    // An index past the end is clamped to the last entry, so 500 reads the same value as 168.
    EXPECT_EQ(dynTbl_getReleaseTimeVal(500), 42700.0f);
    EXPECT_EQ(dynTbl_getHoldTimeVal(0), 0.02f);
    EXPECT_EQ(dynTbl_getHoldTimeVal(213), 1960.0f);
    EXPECT_EQ(dynTbl_getHoldTimeVal(214), 1960.0f);
    EXPECT_EQ(dynTbl_getAGCResTimeVal(18), 1000.0f);
    EXPECT_EQ(dynTbl_getAGCResTimeVal(19), 1100.0f);
    EXPECT_EQ(dynTbl_getAGCResTimeVal(UINT32_MAX), 5000.0f);
    EXPECT_EQ(dynTbl_getAutoLimiterRlsTimeIndex(0, 0), 58u);
    EXPECT_EQ(dynTbl_getAutoLimiterRlsTimeIndex(2, 7), 3u);
    EXPECT_EQ(dynTbl_getAutoLimiterRlsTimeIndex(1, 3), 17u);
    // A first index of 3 or a second index of 8 lies outside the table and gives 0 instead of
    // being clamped.
    EXPECT_EQ(dynTbl_getAutoLimiterRlsTimeIndex(3, 0), 0u);
    EXPECT_EQ(dynTbl_getAutoLimiterRlsTimeIndex(0, 8), 0u);
}

TEST(Meter, HoldThenDecayAtFortyEightKilohertz) {
    ASSERT_EQ(meter_FsChange(48000.0f, 32), 0u);
    // 1.5848931e-5 is -96 dB as a ratio, and 53232 samples are 1.109 s at 48000. The root spreads
    // that fall over 32-sample frames, about 0.9934 per frame.
    long double const decay = std::pow(1.5848931e-5L, 32.0L / 53232.0L);
    std::vector<float> frame(32, 0.0f);
    frame[7] = -0.5f; // the magnitude counts
    float peak = 0.0f;
    uint32 hold = 0;
    ASSERT_EQ(meter_calcMeter(frame.data(), &peak, &hold, nullptr, nullptr, 1), 0u);
    EXPECT_EQ(peak, 0.5f);
    EXPECT_EQ(hold, 0u);
    std::vector<float> silence(32, 0.0f);
    // The hold lasts 300 frames, 0.2 s at this setting, during which the peak must not move at
    // all.
    for (int k = 1; k <= 300; ++k) {
        ASSERT_EQ(meter_calcMeter(silence.data(), &peak, &hold, nullptr, nullptr, 1), 0u);
        ASSERT_EQ(peak, 0.5f) << k;
    }
    // 1.109 s to fall 96 dB: the frame count that makes that time.
    int const framesFor96 = static_cast<int>(std::ceil(1.109L * 48000.0L / 32.0L));
    // 1.109 · 48000 / 32 is 1663.5, rounded up to 1664; one frame more puts the level clearly
    // below -96 dB.
    for (int k = 1; k <= framesFor96 + 1; ++k) {
        ASSERT_EQ(meter_calcMeter(silence.data(), &peak, &hold, nullptr, nullptr, 1), 0u);
        long double const want = 0.5L * std::pow(decay, k);
        ASSERT_NEAR(peak / want, 1.0L, 1e-3L) << k;
    }
    EXPECT_LT(20.0 * std::log10(peak / 0.5), -96.0);

    // An equal peak restarts the hold.
    peak = 0.5f;
    hold = 250;
    ASSERT_EQ(meter_calcMeter(frame.data(), &peak, &hold, nullptr, nullptr, 1), 0u);
    EXPECT_EQ(hold, 0u);
    EXPECT_EQ(peak, 0.5f);
}

TEST(Meter, ChannelsAreConsecutiveFrames) {
    ASSERT_EQ(meter_FsChange(48000.0f, 4), 0u);
    std::vector<float> in = {0.1f, -0.2f, 0, 0, 0.9f, 0, 0, 0, 0, 0, 0, -0.3f};
    // Channel 0 sees 0.2 above its 0.15 and restarts its hold, channel 1 sees 0.9 below its 1.0
    // and counts on from 5 to 6, and channel 2 rises from 0 to 0.3.
    float peaks[3] = {0.15f, 1.0f, 0.0f};
    uint32 holds[3] = {5, 5, 5};
    ASSERT_EQ(meter_calcMeter(in.data(), peaks, holds, nullptr, nullptr, 3), 0u);
    EXPECT_EQ(peaks[0], 0.2f);
    EXPECT_EQ(holds[0], 0u);
    EXPECT_EQ(peaks[1], 1.0f); // below the held peak, still holding
    EXPECT_EQ(holds[1], 6u);
    EXPECT_EQ(peaks[2], 0.3f);
    // A null input is refused when there are channels to read, but zero channels succeed even with
    // every pointer null.
    EXPECT_EQ(meter_calcMeter(nullptr, peaks, holds, nullptr, nullptr, 3), 0x80000000u);
    EXPECT_EQ(meter_calcMeter(nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0u);
}

TEST(Meter, PeakAnywhereInAnOddFrameAndNaNNeverWins) {
    ASSERT_EQ(meter_FsChange(48000.0f, 13), 0u);
    for (uint32 at = 0; at < 13; ++at) {
        std::vector<float> in(13, 0.125f);
        in[at] = -0.75f;
        // The NaN sits five places after the peak, wrapping round, so it never overwrites it. It
        // follows the peak for the first eight positions and precedes it for the rest, covering
        // both orders of comparison.
        in[(at + 5) % 13] = std::nanf("");
        float peak = 0.0f;
        uint32 hold = 9;
        ASSERT_EQ(meter_calcMeter(in.data(), &peak, &hold, nullptr, nullptr, 1), 0u);
        EXPECT_EQ(peak, 0.75f) << at;
        EXPECT_EQ(hold, 0u);
    }
}

TEST(Meter, GainMeterAndCopy) {
    ASSERT_EQ(meter_FsChange(48000.0f, 32), 0u);
    long double const decay = std::pow(1.5848931e-5L, 32.0L / 53232.0L);
    float in[2] = {-0.5f, 0.25f}, peaks[2] = {0, 0}, work[2] = {};
    uint32 holds[2] = {};
    // The gain meter takes one value per channel instead of a frame, and writes the magnitudes
    // into the work array. Its hold and decay still follow the 32-sample setting made above.
    ASSERT_EQ(meter_calcGainMeter(in, peaks, holds, work, 2), 0u);
    EXPECT_EQ(work[0], 0.5f);
    EXPECT_EQ(peaks[0], 0.5f);
    EXPECT_EQ(peaks[1], 0.25f);
    float const zero[2] = {0, 0};
    for (int k = 1; k <= 300; ++k)
        ASSERT_EQ(meter_calcGainMeter(zero, peaks, holds, work, 2), 0u);
    EXPECT_EQ(peaks[0], 0.5f);
    for (int k = 1; k <= 10; ++k)
        ASSERT_EQ(meter_calcGainMeter(zero, peaks, holds, work, 2), 0u);
    EXPECT_NEAR(peaks[0] / (0.5L * std::pow(decay, 10)), 1.0L, 1e-3L);
    EXPECT_NEAR(peaks[1] / (0.25L * std::pow(decay, 10)), 1.0L, 1e-3L);

    // The copy keeps the sign, unlike the meters, and leaves the third element alone.
    float out[3] = {9, 9, 9};
    ASSERT_EQ(meter_calcGRMeter(in, out, nullptr, 2), 0u);
    EXPECT_EQ(out[0], -0.5f);
    EXPECT_EQ(out[1], 0.25f);
    EXPECT_EQ(out[2], 9.0f);
    uint32 words[3] = {1, 2, 3};
    ASSERT_EQ(meter_init(words, 2), 0u);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(meter_init(nullptr, 0), 0u);
    EXPECT_EQ(meter_init(nullptr, 1), 0x80000000u);
}

TEST(Meter, RefusedSettingsChangeNothing) {
    ASSERT_EQ(meter_FsChange(48000.0f, 32), 0u);
    EXPECT_EQ(meter_FsChange(48000.0f, 0), 0x80000000u);
    EXPECT_EQ(meter_FsChange(0.0f, 32), 0x80000000u);
    EXPECT_EQ(meter_FsChange(std::nanf(""), 32), 0x80000000u);
    EXPECT_EQ(meter_FsChange(-48000.0f, 32), 0x80000000u);
    EXPECT_EQ(meter_FsChange(1e30f, 32), 0x80000000u);
    // Still 32 samples a frame with a 300-frame hold.
    std::vector<float> frames(64, 0.0f);
    // Sample 40 is in channel 1 only while a frame is 32 samples long, so finding it there shows
    // that the refused calls left the length unchanged.
    frames[40] = 0.7f;
    float peaks[2] = {0, 0};
    uint32 holds[2] = {300, 300};
    ASSERT_EQ(meter_calcMeter(frames.data(), peaks, holds, nullptr, nullptr, 2), 0u);
    EXPECT_EQ(peaks[1], 0.7f);
    peaks[0] = 0.5f;
    holds[0] = 299;
    ASSERT_EQ(meter_calcMeter(frames.data(), peaks, holds, nullptr, nullptr, 1), 0u);
    EXPECT_EQ(peaks[0], 0.5f); // the 300th held frame
    ASSERT_EQ(meter_calcMeter(frames.data(), peaks, holds, nullptr, nullptr, 1), 0u);
    EXPECT_LT(peaks[0], 0.5f);
}

} // namespace
