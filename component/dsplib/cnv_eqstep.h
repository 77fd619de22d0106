// Equaliser frequency steps: the R80 ladder (16 Hz..24.3 kHz) and the R40 ladder of mixer inputs
// and outputs (20..600 Hz).
#ifndef CNV_EQSTEP_H
#define CNV_EQSTEP_H

#include "hlib_defs.h"

extern "C" {

extern const float gl_fEqStepFqValTbl[256];
extern const float gl_fMixerIoFqValTbl[60];

// R80 step of a frequency in Hz: 1 when clamped to an end, else 0; 0x80000000 for a null step or
// a frequency that is not a number.
[[nodiscard]] uint32 libCnvFreqToEqStep(uint32* step, double freqHz);
// Frequency of an R80 step: 1 when the step lies outside 0..255 (clamped), else 0.
[[nodiscard]] uint32 libCnvEqStepToFreq(double* freqHz, uint32 step);
// R40 step of a frequency: the nearer entry, the upper one at equal distance.
[[nodiscard]] uint32 libCnvMixerIoFreqToEqStep(uint16* step, double freqHz);
[[nodiscard]] uint32 libCnvMixerIoEqStepToFreq(double* freqHz, uint32 step);

} // extern "C"

#endif
