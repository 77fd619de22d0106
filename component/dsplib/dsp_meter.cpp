/*
 * Tracks peaks that rise at once, hold for a number of frames and then shrink by a constant factor
 * per call. A rate change computes the frame size, decay and hold as shared settings, which the
 * metering calls then load. Peaks and hold counts belong to the caller and must persist from one
 * call to the next.
 */
#include "dsp_meter.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Largest magnitude of n samples, minus infinity for none. Eight running maxima keep the compare
// chain short; a NaN sample never wins a compare, so the order of the lanes cannot matter.
float maxAbs(const float* x, uint32 n) {
    // Lies below any finite peak, so an empty frame can never raise one.
    constexpr float kNone = -std::numeric_limits<float>::infinity();
    float lane[8] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    uint32 i = 0;
    for (; i + 8 <= n; i += 8)
        for (uint32 k = 0; k < 8; ++k) {
            float const a = std::fabs(x[i + k]);
            lane[k] = a > lane[k] ? a : lane[k];
        }
    // The up to seven samples left over go into lane 0.
    for (; i < n; ++i) {
        float const a = std::fabs(x[i]);
        lane[0] = a > lane[0] ? a : lane[0];
    }
    float m = lane[0];
    for (uint32 k = 1; k < 8; ++k)
        m = lane[k] > m ? lane[k] : m;
    return m;
}

// Process-wide by design: a rate change retunes every meter at once. Relaxed atomics keep a
// concurrent change from tearing a value; each call reads each setting once.
std::atomic<uint32> g_NumSamplePerFrame{0};
// Until a rate change succeeds, all three settings are 0: meter_calcMeter then scans no samples
// and a finite peak drops to 0 on the next call.
std::atomic<float> g_MeterDecay{0.0f};
std::atomic<uint32> g_MeterPeakHoldTh{0};

} // namespace

extern "C" {

uint32 meter_init(uint32* values, uint32 n) {
    if (n == 0)
        return HLIB_OK;
    if (values == nullptr)
        return HLIB_E_FAIL;
    std::memset(values, 0, static_cast<size_t>(n) * sizeof(uint32));
    return HLIB_OK;
}

uint32 meter_FsChange(float fsHz, uint32 samplesPerFrame) {
    // The negated compares also reject NaN, and the upper limit keeps fsHz * 0.2 within uint32 for
    // the conversion below.
    if (samplesPerFrame == 0 || !(fsHz > 0.0f) || !(fsHz < 4294967296.0f / 0.2f))
        return HLIB_E_FAIL;
    // The base is 10^-4.8, which is -96 dB. For 48 samples at 48000 Hz the exponent is 48/53232
    // and the decay about 0.990 per frame.
    float const decay =
        std::pow(1.5848931e-5f, static_cast<float>(samplesPerFrame) / (fsHz * 1.109f));
    // 48000 Hz and 48 samples give 9600 / 48 = 200 frames. The division rounds down, so a frame
    // longer than 0.2 s gives a hold of 0.
    auto const hold = static_cast<uint32>(std::trunc(fsHz * 0.2f)) / samplesPerFrame;
    g_NumSamplePerFrame.store(samplesPerFrame, std::memory_order_relaxed);
    g_MeterDecay.store(decay, std::memory_order_relaxed);
    g_MeterPeakHoldTh.store(hold, std::memory_order_relaxed);
    return HLIB_OK;
}

uint32 meter_calcMeter(const float* channels, float* peaks, uint32* holdCounts, void*, void*, uint32 nChannels) {
    if (nChannels == 0)
        return HLIB_OK;
    if (channels == nullptr || peaks == nullptr || holdCounts == nullptr)
        return HLIB_E_FAIL;
    uint32 const frame = g_NumSamplePerFrame.load(std::memory_order_relaxed);
    float const decay = g_MeterDecay.load(std::memory_order_relaxed);
    uint32 const hold = g_MeterPeakHoldTh.load(std::memory_order_relaxed);
    for (uint32 c = 0; c < nChannels; ++c) {
        float const m = maxAbs(channels, frame);
        channels += frame;
        // Counted before the test: with a hold of 200, a peak stays put for 200 quieter calls and
        // first decays on the 201st. An equal or louder frame restarts the count.
        ++holdCounts[c];
        if (m >= peaks[c]) {
            peaks[c] = m;
            holdCounts[c] = 0;
        } else if (holdCounts[c] > hold) {
            peaks[c] *= decay;
        }
    }
    return HLIB_OK;
}

uint32 meter_calcGRMeter(const float* in, float* out, void*, uint32 n) {
    if (n == 0)
        return HLIB_OK;
    if (in == nullptr || out == nullptr)
        return HLIB_E_FAIL;
    // memmove allows the input and output to overlap.
    std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
    return HLIB_OK;
}

uint32 meter_calcGainMeter(const float* in, float* peaks, uint32* holdCounts, float* work, uint32 n) {
    if (n == 0)
        return HLIB_OK;
    if (in == nullptr || peaks == nullptr || holdCounts == nullptr || work == nullptr)
        return HLIB_E_FAIL;
    float const decay = g_MeterDecay.load(std::memory_order_relaxed);
    uint32 const hold = g_MeterPeakHoldTh.load(std::memory_order_relaxed);
    for (uint32 i = 0; i < n; ++i)
        work[i] = std::fabs(in[i]);
    for (uint32 i = 0; i < n; ++i) {
        ++holdCounts[i];
        if (work[i] >= peaks[i]) {
            peaks[i] = work[i];
            holdCounts[i] = 0;
        }
    }
    // A value raised in the pass above has a count of 0, so it is not decayed in the same call,
    // even with a hold of 0.
    for (uint32 i = 0; i < n; ++i)
        if (holdCounts[i] > hold)
            peaks[i] *= decay;
    return HLIB_OK;
}

} // extern "C"
