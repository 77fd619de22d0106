/*
 * Block copy through memmove; a count of 0 touches neither pointer.
 */
#include "libwr_dsplib.h"

#include <cstring>

extern "C" {

void libwr_sp_blk_move(const float* src, float* dst, uint32 n) {
    if (n != 0)
        std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}

} // extern "C"
