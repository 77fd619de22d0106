// Per-channel maximum of consecutive sample blocks.
#ifndef HDSPF_SP_MAXVAL_CH_H
#define HDSPF_SP_MAXVAL_CH_H

#include "hlib_defs.h"

extern "C" {

// out[c] = the largest of in[c·n .. c·n + n − 1] for c < channels; minus infinity for n = 0.
void HDSPF_sp_maxval_ch(const float* in, float* out, uint32 n, uint32 channels);

} // extern "C"

#endif
