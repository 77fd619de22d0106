// Levels in 0.01 dB to linear and fixed-point gains, head-amp gain steps and decay coefficients.
#ifndef DSP_LEVEL_H
#define DSP_LEVEL_H

#include "hlib_defs.h"

extern "C" {

struct T_LEVEL_PRM {
    uint32 on;     // 0 = off
    uint32 invert; // non-zero = polarity inverted
    int32 level;   // 0.01 dB
};

// 10^(k/20) for k = 0..5 dB.
extern const float gl_HAStepTbl[6];

// Linear gain of a level record within [min, max]; min itself means off (gain 0). Outside the
// bounds: gain 0 and 0x80000000. Null arguments: 0x80000000, nothing written.
[[nodiscard]] uint32 dsp_cnvDbValToLin(const T_LEVEL_PRM* prm, float* gain);
[[nodiscard]] uint32 dsp_cnvDbValToLinEx(const T_LEVEL_PRM* prm, float* gain, int32 max, int32 min);
[[nodiscard]] uint32 dsp_cnvDGainDbValToLin(const T_LEVEL_PRM* prm, float* gain);
[[nodiscard]] uint32 dsp_cnvDATTGainDbValToLin(const T_LEVEL_PRM* prm, float* gain);
[[nodiscard]] uint32 dsp_cnvDCAGainDbValToLin(const T_LEVEL_PRM* prm, int32 maxTens, float* gain);
// Head-amp fine factor: the step table's entry for level mod 6 (the 6 dB multiples are applied
// elsewhere); levels beyond 1..72 give 0x80000000 with gain 1.
[[nodiscard]] uint32 dsp_cnvHADbValToLin(const T_LEVEL_PRM* prm, float* gain);
// Per-block coefficient of a 60 dB decay in ms; 1 for ms <= 0. 0x80000000 for a null coef or a
// rate that is not positive.
[[nodiscard]] uint32 dsp_calcHADecayCoef(double ms, double fsHz, uint32 blockSamples, float* coef);

// 10^(level/200)·2^28 rounded, level in 0.1 dB, saturating at the signed 32-bit range.
[[nodiscard]] int32 dbtbl(int32 level);
[[nodiscard]] int32 getDbtbl(int32 level);
// The same scaled by 2^25 and 2^19, for gains up to +36 and +72 dB.
[[nodiscard]] int32 dbtbl18dB(int32 level);
[[nodiscard]] int32 dbtbl_plus(int32 level);

} // extern "C"

#endif
