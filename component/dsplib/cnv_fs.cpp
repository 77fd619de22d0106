/*
 * Scales a time by the sampling rate in double precision, then stores the count through one shared
 * clamping helper; the reverse direction is a plain division.
 */
#include "cnv_fs.h"

#include "dsp_saturate.h"

namespace {

uint32 store(double v, uint32* out) {
    bool clamped = false;
    *out = dsplib::saturateU32(v, clamped);
    return clamped ? 1u : HLIB_OK;
}

} // namespace

extern "C" {

uint32 cnvSampleNumToTime(uint32 samples, double fsHz, float* ms) {
    // The rate is the divisor only in this function, so only here is 0 rejected.
    if (ms == nullptr || fsHz == 0.0 || std::isnan(fsHz))
        return HLIB_E_FAIL;
    *ms = static_cast<float>(samples * 1000.0 / fsHz);
    return HLIB_OK;
}

uint32 cnvTimeToSampleNum(double ms, double fsHz, uint32* samples) {
    if (samples == nullptr)
        return HLIB_E_FAIL;
    return store(ms * fsHz * 0.001, samples);
}

uint32 cnvTimeToFrameNum(double ms, double fsHz, uint32* frames, uint32 samplesPerFrame) {
    if (frames == nullptr || samplesPerFrame == 0)
        return HLIB_E_FAIL;
    return store(ms * fsHz * 0.001 / samplesPerFrame, frames);
}

uint32 cnvDelayTimeToSampleNum(double us, double fsHz, uint32* samples) {
    if (samples == nullptr)
        return HLIB_E_FAIL;
    // Half a sample turns truncation into rounding: 11 µs at 48 kHz is 0.528, plus 0.5 gives
    // 1.028, so 1.
    return store(us * fsHz * 1e-6 + 0.5, samples);
}

} // extern "C"
