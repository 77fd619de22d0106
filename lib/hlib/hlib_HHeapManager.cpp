/*
 * Keeps the table that maps heap ids to managers and trace switches, supplies the malloc-based
 * process heap as id 0, and packs the header in front of counted blocks. Table access goes through
 * registry(), which fills the table on first use, so heaps can be registered or used from static
 * constructors. Managers are held by pointer and no function here removes one, so a registered
 * manager must outlive the use of its id.
 */
#include "hlib_HHeapManager.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace HLIB {

namespace {

struct Registry {
    IHeapManager* managers[kHeapIdCount];
    uint8 debugOutput[kHeapIdCount];
    bool initialised;
};

// Static storage, zero before any code runs; never torn down.
Registry gRegistry;

// The process heap manager is never destroyed, so allocations from static destructors still work.
GlobalHeapManagerBase& processHeap() {
    alignas(GlobalHeapManagerBase) static unsigned char storage[sizeof(GlobalHeapManagerBase)];
    // Only the pointer is a static object with a value to set up; the manager sits in raw storage,
    // so no destructor is run for it at exit.
    static GlobalHeapManagerBase* instance = new (storage) GlobalHeapManagerBase();
    return *instance;
}

Registry& registry() {
    if (!gRegistry.initialised) {
        for (uint32 i = 0; i < kHeapIdCount; ++i) {
            gRegistry.managers[i] = nullptr;
            gRegistry.debugOutput[i] = 0;
        }
        gRegistry.managers[0] = &processHeap();
        gRegistry.initialised = true;
    }
    return gRegistry;
}

// A block address in a 32-bit trace field: the low 32 bits, cut on purpose.
unsigned int traceAddress(std::uintptr_t address) {
    return static_cast<unsigned int>(address & 0xFFFFFFFFu);
}

} // namespace

const char* GlobalHeapManagerBase::getName() const {
    return "GlobalHeapManager";
}

uint32 GlobalHeapManagerBase::getMaxBlock() const {
    return 0xFFFFFFFFu;
}

void* GlobalHeapManagerBase::allocateMemory(uint32 size, bool trace, const char* tag) {
    void* p = std::malloc(size);
    if (trace) {
        const char* shown = tag != nullptr ? tag : "????";
        if (p != nullptr) {
            debugOutput("     %s::new    > 0x%08X (%12d) = %s\n", getName(),
                        traceAddress(reinterpret_cast<std::uintptr_t>(p)), static_cast<int>(size), shown);
        } else {
            debugOutput("[NG] %s::new    > NULL       (%12d) = %s\n", getName(), static_cast<int>(size),
                        shown);
        }
    }
    return p;
}

uint32 GlobalHeapManagerBase::freeMemory(void* p, bool trace) {
    if (p == nullptr) {
        return HLIB_E_FAIL;
    }
    // The line is written before the free, while the address still belongs to this block.
    if (trace) {
        debugOutput("     %s::delete > 0x%08X\n", getName(),
                    traceAddress(reinterpret_cast<std::uintptr_t>(p)));
    }
    std::free(p);
    return HLIB_OK;
}

int GlobalHeapManagerBase::debugOutput(const char*, ...) {
    return 0;
}

uint32 SubscribeHeapId(HeapId id, IHeapManager& manager) {
    Registry& r = registry();
    if (id >= kHeapIdCount) {
        return HLIB_E_FAIL;
    }
    // Id 0 always ends here, because registry() has already given that slot to the process heap.
    if (r.managers[id] != nullptr) {
        return HLIB_E_HEAP_TAKEN;
    }
    r.managers[id] = &manager;
    return HLIB_OK;
}

IHeapManager* GetHeapManager(HeapId id) {
    Registry& r = registry();
    return id < kHeapIdCount ? r.managers[id] : nullptr;
}

uint32 SetHeapDebugOutput(HeapId id, bool on) {
    Registry& r = registry();
    if (id >= kHeapIdCount || r.managers[id] == nullptr) {
        return HLIB_E_FAIL;
    }
    r.debugOutput[id] = on ? 1 : 0;
    return HLIB_OK;
}

bool GetHeapDebugOutputMode(HeapId id) {
    Registry& r = registry();
    // An id out of range or without a manager reads as off, so callers may ask before checking the
    // id.
    return id < kHeapIdCount && r.managers[id] != nullptr && r.debugOutput[id] != 0;
}

IHeapManager* GetGlobalHeapManager() {
    return &processHeap();
}

namespace detail {

// The count has three bytes, high byte first, which is why HNew stops at 0xFFFFFF. Heap 3 with
// 1000 objects (0x0003E8) gives 03 00 03 E8 and four zero bytes.
void writeBlockHeader(uint8* block, HeapId id, uint32 count) {
    block[0] = id;
    block[1] = static_cast<uint8>(count >> 16);
    block[2] = static_cast<uint8>(count >> 8);
    block[3] = static_cast<uint8>(count);
    block[4] = block[5] = block[6] = block[7] = 0;
}

void readBlockHeader(const uint8* objects, HeapId* id, uint32* count) {
    // Valid only for the pointer HNew returned; a pointer to a later element would read object
    // data as a header.
    const uint8* h = objects - kHNewHeaderSize;
    *id = h[0];
    *count = (static_cast<uint32>(h[1]) << 16) | (static_cast<uint32>(h[2]) << 8) | h[3];
}

} // namespace detail

} // namespace HLIB
