// Byte runs in and out of a ring of 1-byte elements, with the ring's own position rules.
#ifndef COMCTRL_RINGBYTES_H
#define COMCTRL_RINGBYTES_H

#include "hlib_defs.h"
#include "hlib_ringBuf.h"

#include <cstring>

namespace ComControl {
namespace ring {

inline constexpr uint32 kIndexMask = 0x00FFFFFFu;
inline constexpr uint32 kLapMask = 0xFF000000u;
inline constexpr uint32 kLapOne = 0x01000000u;

// Position advanced by n (at most the capacity): the index wraps at the capacity and the lap
// counter, in the top 8 bits, counts the wraps modulo 256.
inline uint32 advance(uint32 pos, uint32 n, uint32 capacity) {
    const uint32 index = (pos & kIndexMask) + n;
    if (index < capacity) return (pos & kLapMask) | index;
    return ((pos & kLapMask) + kLapOne) | (index - capacity);
}

// The ring's own count of stored bytes (hlib_ringBufGetDataSize), inline for the encoders' hot
// path: write index - read index, plus the capacity when the laps differ by one; -1 when the
// state is inconsistent (no storage, laps further apart, an index outside the capacity, or a
// count outside 0 to the capacity).
inline int64 stored(const T_RINGBUF_INFO& r) {
    const uint32 w = r.writePos & kIndexMask, rd = r.readPos & kIndexMask;
    const uint32 laps = ((r.writePos >> 24) - (r.readPos >> 24)) & 0xFFu;
    if (r.area == nullptr || r.elementSize != 1 || laps > 1 || w >= r.count || rd >= r.count) return -1;
    const int64 n = int64(w) - int64(rd) + (laps == 1 ? int64(r.count) : 0);
    return n < 0 || n > int64(r.count) ? -1 : n;
}

// Both are 0 for an inconsistent state, as the ring's own.
inline uint32 dataSize(const T_RINGBUF_INFO& r) {
    const int64 n = stored(r);
    return n < 0 ? 0 : static_cast<uint32>(n);
}
inline uint32 freeSize(const T_RINGBUF_INFO& r) {
    const int64 n = stored(r);
    return n < 0 ? 0 : static_cast<uint32>(r.count - n);
}

// Copies n bytes to the storage from pos on, wrapping at the capacity; the caller has checked
// that they are free.
inline void copyIn(const T_RINGBUF_INFO& r, uint32 pos, const void* data, uint32 n) {
    if (n == 0) return;
    unsigned char* area = static_cast<unsigned char*>(r.area);
    const uint32 index = pos & kIndexMask;
    if (n == 8 && index + 8 <= r.count) {  // a frame header, the common case: one fixed-size copy
        std::memcpy(area + index, data, 8);
        return;
    }
    const uint32 first = n < r.count - index ? n : r.count - index;
    std::memcpy(area + index, data, first);
    if (first < n) std::memcpy(area, static_cast<const unsigned char*>(data) + first, n - first);
}

// Copies n stored bytes from pos on out of the storage, wrapping at the capacity.
inline void copyOut(const T_RINGBUF_INFO& r, uint32 pos, void* out, uint32 n) {
    if (n == 0) return;
    const unsigned char* area = static_cast<const unsigned char*>(r.area);
    const uint32 index = pos & kIndexMask;
    const uint32 first = n < r.count - index ? n : r.count - index;
    std::memcpy(out, area + index, first);
    if (first < n) std::memcpy(static_cast<unsigned char*>(out) + first, area, n - first);
}

}  // namespace ring
}  // namespace ComControl

#endif  // COMCTRL_RINGBYTES_H
