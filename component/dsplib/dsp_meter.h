// Peak meters with hold and decay. One set of settings serves every meter of the process.
#ifndef DSP_METER_H
#define DSP_METER_H

#include "hlib_defs.h"

extern "C" {

// Sets n words to 0; 0x80000000 for a null array with n > 0.
[[nodiscard]] uint32 meter_init(uint32* values, uint32 n);
// Frame size, the decay per frame (96 dB in 1.109 s) and the hold of 0.2 s in frames.
// 0x80000000 for a frame size of 0 or a rate that is not positive, the settings unchanged.
[[nodiscard]] uint32 meter_FsChange(float fsHz, uint32 samplesPerFrame);
// channels: nChannels consecutive frames of the set frame size.
[[nodiscard]] uint32 meter_calcMeter(const float* channels, float* peaks, uint32* holdCounts, void* p4, void* p5,
                                     uint32 nChannels);
[[nodiscard]] uint32 meter_calcGRMeter(const float* in, float* out, void* p3, uint32 n);
// Per-value peaks; work receives |in|.
[[nodiscard]] uint32 meter_calcGainMeter(const float* in, float* peaks, uint32* holdCounts, float* work, uint32 n);

} // extern "C"

#endif
