// Coefficient rules of a dynamics processor: gain, ratio, threshold, knee, envelopes.
#ifndef DYN_LIB_H
#define DYN_LIB_H

#include "hlib_defs.h"

extern "C" {

[[nodiscard]] float dyn_getOnOffCoef(uint32 on);
[[nodiscard]] float dyn_getBypassCoef(uint32 bypass);
// 10^(gain/2000) for 0..1800 (0.01 dB), else 1.
[[nodiscard]] float dyn_getGainCoef(int32 gain);
// 1 − 10/ratio for ratios 10..201 (tenths), else 0.
[[nodiscard]] float dyn_getSlopeCoef(int32 ratio);
// Threshold in dB for −13801..0 (0.01 dB), else 0.
[[nodiscard]] float dyn_getANCThresholdCoef(int32 threshold);
[[nodiscard]] float dyn_getKneeCoef(uint32 knee);
[[nodiscard]] float dyn_getAttackEnvCoef(float ms, float fsHz, uint16 samplesPerFrame);
// 1 − e^(−samplesPerFrame / (fsHz·0.001·ms)); 1 when that time is not positive.
[[nodiscard]] float dyn_getReleaseEnvCoef(float ms, float fsHz, uint16 samplesPerFrame);
// 1 − e^(−1 / (fsHz·0.001·ms)); 1 when that time is not positive.
[[nodiscard]] float dyn_getAttackSmoothingCoef(float ms, float fsHz, uint16 unused);
[[nodiscard]] float dyn_getReleaseSmoothingCoef(float ms, float fsHz, uint16 unused);

} // extern "C"

#endif
