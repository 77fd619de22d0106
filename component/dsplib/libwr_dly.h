// Ring-buffer delay line over a caller-owned float buffer.
#ifndef LIBWR_DLY_H
#define LIBWR_DLY_H

#include "hlib_defs.h"

extern "C" {

struct sLIBWR_DLY_STR {
    float* buffer;
    int32 size;     // floats in buffer
    int32 position; // next write, 0 <= position < size
};

// Zeroes the buffer and starts writing at 0. 0x80000000 for a null line or buffer or size <= 0,
// the line untouched.
[[nodiscard]] uint32 libwrDly_Init(sLIBWR_DLY_STR* line, int32 size, float* buffer);
// Writes n samples (n <= size) and moves the write position on.
[[nodiscard]] uint32 libwrDly_Put(sLIBWR_DLY_STR* line, const float* in, int32 n);
[[nodiscard]] uint32 libwrDly_PutDW(sLIBWR_DLY_STR* line, const float* in, int32 n);
// Reads n samples that end `delay` samples before the write position (delay + n <= size).
[[nodiscard]] uint32 libwrDly_Get(const sLIBWR_DLY_STR* line, float* out, int32 n, int32 delay);
[[nodiscard]] uint32 libwrDly_GetDW(const sLIBWR_DLY_STR* line, float* out, int32 n, int32 delay);

} // extern "C"

#endif
