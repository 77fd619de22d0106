/*
 * Carves one mapped region into blocks that each carry a 16-byte header with their arena, size and
 * state. The arena record sits at the start of the region and blocks grow upwards from base to
 * top. Freed small blocks wait unmerged in exact-size bins; larger ones go to an address-ordered
 * list that merges them and can lower top again. An allocation tries these sources in turn and
 * merges the binned blocks only when none of them fits.
 */
#include "tms_ThreadArena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace TMS {

namespace {

constexpr uint64 kArenaMagic = 0x5448524541524E41ull;  // marks a live arena
constexpr uint32 kUsedTag = 0xA110CA7Eu;
constexpr uint32 kFreeTag = 0xF4EEB10Cu;
constexpr uint32 kAlign = 16;
// Blocks up to this total size (header included) live in exact-size bins; larger ones in one
// address-ordered list that merges neighbours.
constexpr uint32 kSmallMax = 1040;
// Bins are indexed by size / 16, so sizes up to 1040 need indices 0 to 65.
constexpr uint32 kBins = kSmallMax / kAlign + 1;
constexpr uint32 kMinSplit = 64;

struct BlockHeader {
    ThreadArena* arena;
    uint32 size;  // whole block, header included
    uint32 tag;
};
static_assert(sizeof(BlockHeader) == 16, "block header keeps payloads 16-byte aligned");

// The link overlays the first payload bytes, so a free block costs no extra memory.
struct FreeBlock {
    BlockHeader header;
    FreeBlock* next;
};

}  // namespace

struct alignas(16) ThreadArena {
    uint64 magic;
    size_t mapped;
    char* base;  // first block
    char* top;   // start of the untouched rest
    char* end;
    uint32 usedBytes;
    uint32 capacity;
    FreeBlock* bins[kBins];
    FreeBlock* large;
};

namespace {

inline uint32 roundUp(uint64 n, uint32 a) { return (uint32)((n + a - 1) / a * a); }

inline BlockHeader* headerOf(const void* block) {
    return (BlockHeader*)((char*)block - sizeof(BlockHeader));
}

// usedBytes counts whole blocks, header and rounding included; arenaFree takes the same h->size
// off again.
void* handOut(ThreadArena* a, BlockHeader* h, uint32 size) {
    h->arena = a;
    h->size = size;
    h->tag = kUsedTag;
    a->usedBytes += size;
    return (char*)h + sizeof(BlockHeader);
}

void binPush(ThreadArena* a, FreeBlock* b) {
    uint32 idx = b->header.size / kAlign;
    b->next = a->bins[idx];
    a->bins[idx] = b;
}

// Inserts into the address-ordered large list, merging with adjacent neighbours; a block that
// reaches the top gives its bytes back to the untouched rest.
void largeInsert(ThreadArena* a, FreeBlock* b) {
    FreeBlock* beforePrev = nullptr;
    FreeBlock* prev = nullptr;
    FreeBlock* cur = a->large;
    while (cur && cur < b) {
        beforePrev = prev;
        prev = cur;
        cur = cur->next;
    }
    if (cur && (char*)b + b->header.size == (char*)cur) {
        b->header.size += cur->header.size;
        cur = cur->next;
    }
    b->next = cur;
    FreeBlock* pred = prev;  // list predecessor of the block that now holds b's bytes
    if (prev && (char*)prev + prev->header.size == (char*)b) {
        prev->header.size += b->header.size;
        prev->next = b->next;
        b = prev;
        pred = beforePrev;
    } else if (prev) {
        prev->next = b;
    } else {
        a->large = b;
    }
    // Only the last block in address order can touch top. With top at offset 3104, freeing a block
    // of 2048 at offset 0 and then one of 1056 at 2048 merges both, moves top back to 0 and
    // empties the list.
    if (b->next == nullptr && (char*)b + b->header.size == a->top) {
        a->top = (char*)b;
        if (pred) pred->next = nullptr; else a->large = nullptr;
    }
}

void releaseBlock(ThreadArena* a, FreeBlock* b) {
    b->header.tag = kFreeTag;
    if (b->header.size <= kSmallMax) binPush(a, b);
    else largeInsert(a, b);
}

// First fit in address order. Taking 1056 from a block of 2048 leaves 992, which goes to a bin;
// from 1104 it would leave 48, below kMinSplit, so all 1104 bytes are handed out.
void* fromLarge(ThreadArena* a, uint32 size) {
    FreeBlock* prev = nullptr;
    for (FreeBlock* cur = a->large; cur; prev = cur, cur = cur->next) {
        if (cur->header.size < size) continue;
        // Unlinked before the split, because releaseBlock may put the remainder into this same
        // list.
        if (prev) prev->next = cur->next; else a->large = cur->next;
        uint32 rest = cur->header.size - size;
        uint32 take = cur->header.size;
        if (rest >= kMinSplit) {
            FreeBlock* r = (FreeBlock*)((char*)cur + size);
            r->header.arena = a;
            r->header.size = rest;
            releaseBlock(a, r);
            take = size;
        }
        return handOut(a, &cur->header, take);
    }
    return nullptr;
}

void* fromTop(ThreadArena* a, uint32 size) {
    if ((size_t)(a->end - a->top) < size) return nullptr;
    BlockHeader* h = (BlockHeader*)a->top;
    a->top += size;
    return handOut(a, h, size);
}

// Moves every binned block to the large list so that neighbours merge into bigger blocks.
void consolidate(ThreadArena* a) {
    for (uint32 i = 0; i < kBins; ++i) {
        FreeBlock* b = a->bins[i];
        a->bins[i] = nullptr;
        while (b) {
            // Read first, since largeInsert overwrites b->next.
            FreeBlock* next = b->next;
            largeInsert(a, b);
            b = next;
        }
    }
}

}  // namespace

ThreadArena* arenaCreate(uint32 capacity) {
    if (capacity == 0) return nullptr;
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) page = 4096;
    // Summed in 64 bits so that a capacity near 4 GB does not wrap before it is rounded up to
    // whole pages.
    uint64 want = (uint64)roundUp(sizeof(ThreadArena), kAlign) + capacity;
    size_t mapped = (size_t)((want + (uint64)page - 1) / (uint64)page * (uint64)page);
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    if (region == MAP_FAILED) return nullptr;
    ThreadArena* a = new (region) ThreadArena{};
    a->magic = kArenaMagic;
    a->mapped = mapped;
    a->base = (char*)region + roundUp(sizeof(ThreadArena), kAlign);
    a->top = a->base;
    a->end = a->base + capacity;
    a->capacity = capacity;
    return a;
}

void arenaDestroy(ThreadArena* arena) {
    if (!arena) return;
    arena->magic = 0;
    munmap(arena, arena->mapped);
}

// A request for 100 bytes becomes 116 with the header, is rounded to 128 and looks in bin 8. Small
// sizes then prefer the top to cutting up a large block; large sizes search the list before they
// use up more of the top.
void* arenaAllocate(ThreadArena* a, uint32 size) {
    if (!a || size == 0 || (uint64)size + sizeof(BlockHeader) > a->capacity) return nullptr;
    uint32 total = roundUp((uint64)size + sizeof(BlockHeader), kAlign);
    if (total < sizeof(FreeBlock)) total = roundUp(sizeof(FreeBlock), kAlign);
    if (total <= kSmallMax) {
        FreeBlock* b = a->bins[total / kAlign];
        if (b) {
            a->bins[total / kAlign] = b->next;
            return handOut(a, &b->header, total);
        }
        if (void* p = fromTop(a, total)) return p;
        if (void* p = fromLarge(a, total)) return p;
    } else {
        if (void* p = fromLarge(a, total)) return p;
        if (void* p = fromTop(a, total)) return p;
    }
    // Merging may also have lowered top, so both sources are tried again.
    consolidate(a);
    if (void* p = fromLarge(a, total)) return p;
    return fromTop(a, total);
}

// Payloads are 16-byte aligned, so a misaligned pointer is refused before its header is read.
// releaseBlock replaces kUsedTag, which is why a block that was just freed gives null here.
ThreadArena* arenaOf(const void* block) {
    if (!block || ((uintptr_t)block % kAlign) != 0) return nullptr;
    const BlockHeader* h = headerOf(block);
    if (h->tag != kUsedTag || !h->arena || h->arena->magic != kArenaMagic) return nullptr;
    ThreadArena* a = h->arena;
    if ((const char*)h < a->base || (const char*)block + h->size - sizeof(BlockHeader) > a->top) return nullptr;
    return a;
}

uint32 arenaFree(void* block) {
    ThreadArena* a = arenaOf(block);
    if (!a) return HLIB_E_FAIL;
    BlockHeader* h = headerOf(block);
    // Must come before releaseBlock, where merging can enlarge h->size.
    a->usedBytes -= h->size;
    releaseBlock(a, (FreeBlock*)h);
    return HLIB_OK;
}

// The sum may be scattered over many blocks, so one request of this size can still fail.
uint32 arenaFreeBytes(const ThreadArena* a) {
    if (!a) return 0;
    return a->capacity - a->usedBytes;
}

}  // namespace TMS
