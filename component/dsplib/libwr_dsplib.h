// Block copy used by the delay line.
#ifndef LIBWR_DSPLIB_H
#define LIBWR_DSPLIB_H

#include "hlib_defs.h"

extern "C" {

// Copies n floats from src to dst (the blocks may overlap).
void libwr_sp_blk_move(const float* src, float* dst, uint32 n);

} // extern "C"

#endif
