#include "dyn_lib.h"

#include "dsp_math.h"

#include <cmath>

namespace {

// A time of 0 means immediate; a negative or unusable product would give a coefficient beyond 1,
// an envelope that grows instead of settling, so it is treated as immediate too.
float expCoef(double numerator, double samples) {
    if (!(samples > 0.0))
        return 1.0f;
    return static_cast<float>(1.0 - std::exp(-numerator / samples));
}

} // namespace

extern "C" {

float dyn_getOnOffCoef(uint32 on) { return on == 0 ? 0.0f : 1.0f; }

float dyn_getBypassCoef(uint32 bypass) { return bypass == 0 ? 1.0f : 0.0f; }

float dyn_getGainCoef(int32 gain) {
    if (static_cast<uint32>(gain) > 1800)
        return 1.0f;
    return static_cast<float>(calPow(gain / 2000.0));
}

float dyn_getSlopeCoef(int32 ratio) {
    if (ratio < 10 || ratio > 201)
        return 0.0f;
    return 1.0f - 10.0f / static_cast<float>(ratio);
}

float dyn_getANCThresholdCoef(int32 threshold) {
    if (threshold < -13801 || threshold > 0)
        return 0.0f;
    return static_cast<float>(threshold) * 0.01f;
}

float dyn_getKneeCoef(uint32 knee) {
    if (knee == 0)
        return 0.0001f;
    return knee <= 5 ? 2.0f * static_cast<float>(knee) : 10.0f;
}

float dyn_getAttackEnvCoef(float, float, uint16) { return 1.0f; }

float dyn_getReleaseEnvCoef(float ms, float fsHz, uint16 samplesPerFrame) {
    return expCoef(samplesPerFrame, double{fsHz} * 0.001 * double{ms});
}

float dyn_getAttackSmoothingCoef(float ms, float fsHz, uint16) { return expCoef(1.0, double{fsHz} * 0.001 * double{ms}); }

float dyn_getReleaseSmoothingCoef(float ms, float fsHz, uint16) {
    return expCoef(1.0, double{fsHz} * 0.001 * double{ms});
}

} // extern "C"
