// Fixed-capacity private memory arena of one thread: allocate, free, destroy all at once.
#ifndef TMS_THREADARENA_H
#define TMS_THREADARENA_H

#include "hlib_defs.h"

#include <cstddef>

namespace TMS {

struct ThreadArena;

// Reserves capacity bytes; null when the region cannot be had or capacity is 0.
// The arena takes no lock: it belongs to one thread.
ThreadArena* arenaCreate(uint32 capacity);

// Unmaps the region and everything still allocated from it; null is ignored.
void arenaDestroy(ThreadArena* arena);

// A 16-byte aligned block, or null when size is 0 or the arena has no room left.
void* arenaAllocate(ThreadArena* arena, uint32 size);

// Returns block to the arena it came from (found from the block itself). A null block or one
// that no arena handed out gives HLIB_E_FAIL; nothing is changed then.
uint32 arenaFree(void* block);

// The arena that handed out block, or null.
ThreadArena* arenaOf(const void* block);

// Bytes of the region not handed out (free lists and the untouched top).
uint32 arenaFreeBytes(const ThreadArena* arena);

}  // namespace TMS

#endif  // TMS_THREADARENA_H
