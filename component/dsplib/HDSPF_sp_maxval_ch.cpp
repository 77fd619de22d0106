/*
 * Scans each channel's block of n samples in turn; a NaN sample never replaces the running
 * maximum, since its comparison is false.
 */
#include "HDSPF_sp_maxval_ch.h"

#include <limits>

extern "C" {

void HDSPF_sp_maxval_ch(const float* in, float* out, uint32 n, uint32 channels) {
    for (uint32 c = 0; c < channels; ++c) {
        float m = -std::numeric_limits<float>::infinity();
        for (uint32 i = 0; i < n; ++i)
            m = in[i] > m ? in[i] : m;
        out[c] = m;
        in += n;
    }
}

} // extern "C"
