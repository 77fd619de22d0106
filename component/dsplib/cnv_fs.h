// Times in milliseconds or microseconds to sample and frame counts at a sampling rate, and back.
#ifndef CNV_FS_H
#define CNV_FS_H

#include "hlib_defs.h"

extern "C" {

// Counts saturate at 0 and 2^32 − 1 (a time that is not a number gives 0) with result 1;
// 0x80000000 for a null output or a divisor of 0, the output untouched.

// ms = samples · 1000 / fsHz.
[[nodiscard]] uint32 cnvSampleNumToTime(uint32 samples, double fsHz, float* ms);
// samples = ms · fsHz · 0.001, truncated.
[[nodiscard]] uint32 cnvTimeToSampleNum(double ms, double fsHz, uint32* samples);
// frames = ms · fsHz · 0.001 / samplesPerFrame, truncated.
[[nodiscard]] uint32 cnvTimeToFrameNum(double ms, double fsHz, uint32* frames, uint32 samplesPerFrame);
// samples = us · fsHz · 10^-6, rounded to nearest.
[[nodiscard]] uint32 cnvDelayTimeToSampleNum(double us, double fsHz, uint32* samples);

} // extern "C"

#endif
