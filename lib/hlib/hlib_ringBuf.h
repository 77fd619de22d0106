// A ring of 1-, 2- or 4-byte elements over caller memory; positions carry an 8-bit lap counter.
#ifndef HLIB_RINGBUF_H
#define HLIB_RINGBUF_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

#define HLIB_RINGBUF_E_ARG ((uint32)0x80000001u)
#define HLIB_RINGBUF_E_FULL ((uint32)0x80000002u)  // not every element fitted
#define HLIB_RINGBUF_E_EMPTY ((uint32)0x80000003u) // nothing to read, or the descriptor is corrupt
#define HLIB_RINGBUF_S_MORE ((uint32)4u)           // more elements remain than were read

#define HLIB_RINGBUF_MAX_COUNT 0x1000000u

// A position: element index in the low 24 bits, lap counter in the high 8 bits.
typedef struct {
    uint16 elementSize;
    uint32 count;
    void* area;
    uint32 writePos;
    uint32 readPos;
} T_RINGBUF_INFO;

HLIB_NODISCARD uint32 hlib_ringBufInit(uint16 elementSize, uint32 count, void* area, T_RINGBUF_INFO* info);
uint32 hlib_ringBufClear(T_RINGBUF_INFO* info);
// Marks every element as stored.
uint32 hlib_ringBufFull(T_RINGBUF_INFO* info);
uint32 hlib_ringBufGetDataSize(const T_RINGBUF_INFO* info);
uint32 hlib_ringBufGetBlankSize(const T_RINGBUF_INFO* info);
uint32 hlib_ringBufIsCorrupt(const T_RINGBUF_INFO* info);
uint32 hlib_ringBufSetData(uint32 n, const void* elements, uint32* done, T_RINGBUF_INFO* info);
uint32 hlib_ringBufGetData(uint32 n, void* elements, uint32* done, T_RINGBUF_INFO* info);

HLIB_EXTERN_C_END

#endif // HLIB_RINGBUF_H
