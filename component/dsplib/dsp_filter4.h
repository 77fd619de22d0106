// Crossover filters of up to four biquad sections: Butterworth, Bessel and Linkwitz–Riley
// families from 6 to 48 dB per octave.
#ifndef DSP_FILTER4_H
#define DSP_FILTER4_H

#include "hlib_defs.h"

extern "C" {

struct getCoefFilter4Param {
    uint16 flat;
    float fsHz;
    uint16 type;      // 0 off, 1 Butterworth at gain g at the cut-off, 2 Butterworth, 3 Bessel, 4 Linkwitz–Riley
    uint16 slopeCode; // 0..5: 6, 12, 18, 24, 36, 48 dB per octave
    uint16 pass;      // 0 low, 1 high
    double freqHz;
    int16 gain;       // g, −6..+6 dB
    void* buffer;     // four EQ_DCOEF
    uint16 capacity;  // in 32-bit words, at least 48
    uint32 written;   // words written
};

// Section Q per slope row (0, 6, 12, 18, 24, 36, 48 dB), g + 6 and section; −1 first order, 0 unused.
extern const double Bw_sloptbl[7][13][4];
// Per slope row and section: low-pass frequency factor, high-pass factor, Q (−1 first order).
extern const double Be_sloptbl[7][4][3];

[[nodiscard]] uint32 getCoefFilter4(getCoefFilter4Param* param);
[[nodiscard]] uint32 getBw_sloptbl(uint32 slopeDb, int32 g, uint32 section, double* q);
[[nodiscard]] uint32 getBe_sloptbl(uint32 slopeDb, uint32 section, uint32 pass, double* q, double* factor);
// Direct read by row indexes; out of range gives 0.0 with *error 0x80000000.
[[nodiscard]] double getBw_sloptblFromDbPerOctCode(uint32 slopeIndex, uint32 gIndex, uint32 section, uint32* error);
[[nodiscard]] uint32 cnvFilter4UIcodeToDbPerOctCode(uint32 uiCode, uint16* slopeCode);
[[nodiscard]] uint32 cnvFilter4UIcodeToFilterType(uint32 uiCode, uint16* type);

} // extern "C"

#endif
