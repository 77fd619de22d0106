/*
 * Implements a delay line as a ring of floats, with one pair of routines for writing and reading
 * and the block copy passed in as a function. The plain and DW entry points differ only in that
 * copy. libwrDly_Init has to come first, since put and get refuse a line without a valid buffer,
 * size and position; only put moves the position.
 */
#include "libwr_dly.h"

#include "libwr_dsplib.h"

#include <cstring>

namespace {

using Copy = void (*)(const float* src, float* dst, uint32 n);

void plainCopy(const float* src, float* dst, uint32 n) {
    // memcpy must not be given a null pointer even for 0 bytes, and an empty transfer may pass
    // one.
    if (n != 0)
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(float));
}

// Every call is checked against the line as it stands: a bad host value must not move the
// position or write outside the buffer.
bool usable(const sLIBWR_DLY_STR* line) {
    return line != nullptr && line->buffer != nullptr && line->size > 0 && line->position >= 0 &&
           line->position < line->size;
}

uint32 put(sLIBWR_DLY_STR* line, const float* in, int32 n, Copy copy) {
    if (!usable(line) || n < 0 || n > line->size || (n > 0 && in == nullptr))
        return HLIB_E_FAIL;
    auto const un = static_cast<uint32>(n);
    auto const pos = static_cast<uint32>(line->position);
    auto const size = static_cast<uint32>(line->size);
    // Splits the block at the end of the ring: with size 8, position 6 and n = 5, two samples go
    // to the end, three to the start, and the position becomes 11 − 8 = 3.
    uint32 const first = size - pos < un ? size - pos : un;
    copy(in, line->buffer + pos, first);
    copy(in + first, line->buffer, un - first);
    uint32 next = pos + un;
    if (next >= size)
        next -= size;
    line->position = static_cast<int32>(next);
    return HLIB_OK;
}

uint32 get(const sLIBWR_DLY_STR* line, float* out, int32 n, int32 delay, Copy copy) {
    // The sum is formed in 64 bits because delay + n can overflow an int32.
    if (!usable(line) || n < 0 || delay < 0 || int64_t{delay} + n > line->size || (n > 0 && out == nullptr))
        return HLIB_E_FAIL;
    // As delay + n is at most size, one added turn is enough: size 8, position 3, n = 4 and delay
    // 2 give −3, so reading starts at 5 and takes 5, 6, 7 and 0.
    int64_t start = int64_t{line->position} - delay - n;
    if (start < 0)
        start += line->size;
    auto const un = static_cast<uint32>(n);
    auto const s = static_cast<uint32>(start);
    auto const size = static_cast<uint32>(line->size);
    uint32 const first = size - s < un ? size - s : un;
    copy(line->buffer + s, out, first);
    copy(line->buffer, out + first, un - first);
    return HLIB_OK;
}

} // namespace

extern "C" {

uint32 libwrDly_Init(sLIBWR_DLY_STR* line, int32 size, float* buffer) {
    if (line == nullptr || buffer == nullptr || size <= 0)
        return HLIB_E_FAIL;
    std::memset(buffer, 0, static_cast<size_t>(size) * sizeof(float));
    line->buffer = buffer;
    line->size = size;
    line->position = 0;
    return HLIB_OK;
}

uint32 libwrDly_Put(sLIBWR_DLY_STR* line, const float* in, int32 n) { return put(line, in, n, plainCopy); }

uint32 libwrDly_PutDW(sLIBWR_DLY_STR* line, const float* in, int32 n) { return put(line, in, n, libwr_sp_blk_move); }

uint32 libwrDly_Get(const sLIBWR_DLY_STR* line, float* out, int32 n, int32 delay) {
    return get(line, out, n, delay, plainCopy);
}

uint32 libwrDly_GetDW(const sLIBWR_DLY_STR* line, float* out, int32 n, int32 delay) {
    return get(line, out, n, delay, libwr_sp_blk_move);
}

} // extern "C"
