/*
 * Keeps a first-in, first-out ring of small elements in memory supplied by the caller. Each
 * position joins an index with a lap counter, so a full ring (same index, one lap apart) differs
 * from an empty one (same index, same lap). The function stored checks the descriptor and derives
 * the fill level; the size queries and both transfer functions rely on it before touching the
 * area.
 */
#include "hlib_ringBuf.h"

#include <cstddef>
#include <cstring>

namespace {

// The largest allowed count, 0x1000000, has 0xFFFFFF as its last index, which just fits the mask.
constexpr uint32 kIndexMask = 0x00FFFFFFu;

inline uint32 indexOf(uint32 pos) { return pos & kIndexMask; }
inline uint32 lapOf(uint32 pos) { return pos >> 24; }

// Stored elements, or -1 when the descriptor is inconsistent. An index at or beyond the count is
// inconsistent too: using it would address memory outside the caller's area.
int64 stored(const T_RINGBUF_INFO* info) {
    if (info == nullptr || info->area == nullptr ||
        (info->elementSize != 1 && info->elementSize != 2 && info->elementSize != 4)) {
        return -1;
    }
    const uint32 w = indexOf(info->writePos), r = indexOf(info->readPos);
    // Taken modulo 256 so that the lap counter may wrap: write lap 0 after read lap 255 still
    // gives 1.
    const uint32 d = (lapOf(info->writePos) - lapOf(info->readPos)) & 0xFFu;
    if (d > 1 || (info->count > 0 && (w >= info->count || r >= info->count))) {
        return -1;
    }
    // With count 8, the writer at index 2 one lap ahead and the reader at index 5, ahead is 10 and
    // 5 elements are stored.
    const int64 ahead = int64(w) + (d == 1 ? int64(info->count) : 0);
    if (ahead < int64(r) || ahead - r > int64(info->count)) {
        return -1;
    }
    return ahead - r;
}

inline uint32 advance(uint32 pos, uint32 count) {
    // Past the last element the index returns to 0 and the lap goes up by one.
    const uint32 idx = indexOf(pos) + 1;
    if (idx >= count) {
        return ((lapOf(pos) + 1u) & 0xFFu) << 24;
    }
    return (pos & ~kIndexMask) | idx;
}

// memcpy keeps unaligned caller buffers well-defined; the size is always 1, 2 or 4.
void copyElement(void* dst, uint32 di, const void* src, uint32 si, uint16 size) {
    std::memcpy(static_cast<uint8*>(dst) + size_t(di) * size,
                static_cast<const uint8*>(src) + size_t(si) * size, size);
}

inline void setDone(uint32* done, uint32 v) {
    if (done != nullptr) {
        *done = v;
    }
}

}  // namespace

extern "C" uint32 hlib_ringBufInit(uint16 elementSize, uint32 count, void* area, T_RINGBUF_INFO* info) {
    if ((elementSize != 1 && elementSize != 2 && elementSize != 4) || count > HLIB_RINGBUF_MAX_COUNT ||
        area == nullptr || info == nullptr) {
        return HLIB_RINGBUF_E_ARG;
    }
    info->elementSize = elementSize;
    info->count = count;
    info->area = area;
    info->writePos = 0;
    info->readPos = 0;
    return HLIB_OK;
}

extern "C" uint32 hlib_ringBufClear(T_RINGBUF_INFO* info) {
    if (info != nullptr) {
        info->writePos = 0;
        info->readPos = 0;
    }
    return HLIB_OK;
}

extern "C" uint32 hlib_ringBufFull(T_RINGBUF_INFO* info) {
    if (info != nullptr) {
        // Equal indexes one lap apart make the fill level equal to count.
        info->writePos = 1u << 24;
        info->readPos = 0;
    }
    return HLIB_OK;
}

extern "C" uint32 hlib_ringBufGetDataSize(const T_RINGBUF_INFO* info) {
    const int64 s = stored(info);
    return s < 0 ? 0u : static_cast<uint32>(s);
}

extern "C" uint32 hlib_ringBufGetBlankSize(const T_RINGBUF_INFO* info) {
    const int64 s = stored(info);
    return s < 0 ? 0u : static_cast<uint32>(info->count - s);
}

extern "C" uint32 hlib_ringBufIsCorrupt(const T_RINGBUF_INFO* info) { return stored(info) < 0 ? 1u : 0u; }

extern "C" uint32 hlib_ringBufSetData(uint32 n, const void* elements, uint32* done, T_RINGBUF_INFO* info) {
    setDone(done, 0);
    if (elements == nullptr && n > 0) {
        return HLIB_RINGBUF_E_ARG;
    }
    // A null or inconsistent descriptor gives room 0, so the loop below never uses info.
    const uint32 room = hlib_ringBufGetBlankSize(info);
    const uint32 k = n < room ? n : room;
    for (uint32 i = 0; i < k; ++i) {
        copyElement(info->area, indexOf(info->writePos), elements, i, info->elementSize);
        info->writePos = advance(info->writePos, info->count);
    }
    setDone(done, k);
    return k < n ? HLIB_RINGBUF_E_FULL : HLIB_OK;
}

extern "C" uint32 hlib_ringBufGetData(uint32 n, void* elements, uint32* done, T_RINGBUF_INFO* info) {
    setDone(done, 0);
    const int64 s = stored(info);
    // This also catches a null or corrupt descriptor, and comes before the check of elements, so
    // an empty ring reports E_EMPTY even when elements is null.
    if (s <= 0) {
        return HLIB_RINGBUF_E_EMPTY;
    }
    if (elements == nullptr && n > 0) {
        return HLIB_RINGBUF_E_ARG;
    }
    const uint32 avail = static_cast<uint32>(s);
    const uint32 k = n < avail ? n : avail;
    for (uint32 i = 0; i < k; ++i) {
        copyElement(elements, i, info->area, indexOf(info->readPos), info->elementSize);
        info->readPos = advance(info->readPos, info->count);
    }
    setDone(done, k);
    return avail > n ? HLIB_RINGBUF_S_MORE : HLIB_OK;
}
