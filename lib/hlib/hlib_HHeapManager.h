// Named heaps: heap identifiers, the heap manager interface and registry, counted allocation
// (HNew/HDelete with an 8-byte block header) and the allocator the containers use.
#ifndef HLIB_HHEAPMANAGER_H
#define HLIB_HHEAPMANAGER_H

#include "hlib_defs.h"

#include <cstddef>
#include <new>
#include <stdexcept>

// Registry failure when the slot is already taken (the first registration stays).
#define HLIB_E_HEAP_TAKEN ((uint32)0x80000001u)

namespace HLIB {

// 0 to 31 are valid; 0 is the process heap.
typedef uint8 HeapId;

const uint32 kHeapIdCount = 32;
const uint32 kHNewMaxCount = 0xFFFFFF;
const uint32 kHNewHeaderSize = 8;

class IHeapManager {
public:
    virtual const char* getName() const = 0;
    // Largest block in bytes the heap can hand out; 0xFFFFFFFF for no limit.
    virtual uint32 getMaxBlock() const = 0;
    // trace asks for a trace line naming the allocation by tag.
    virtual void* allocateMemory(uint32 size, bool trace, const char* tag) = 0;
    // 0, or HLIB_E_FAIL for a null p.
    virtual uint32 freeMemory(void* p, bool trace) = 0;
    virtual ~IHeapManager() {}
};

// The process heap over malloc and free, registered as heap 0.
class GlobalHeapManagerBase : public IHeapManager {
public:
    GlobalHeapManagerBase() {}
    const char* getName() const override;
    uint32 getMaxBlock() const override;
    void* allocateMemory(uint32 size, bool trace, const char* tag) override;
    uint32 freeMemory(void* p, bool trace) override;
    ~GlobalHeapManagerBase() override {}
    // Sink of the trace lines; this one prints nothing.
    virtual int debugOutput(const char* format, ...) HLIB_PRINTF(2, 3);
};

HLIB_NODISCARD uint32 SubscribeHeapId(HeapId id, IHeapManager& manager);
// The registered manager, or null (also for an id above 31).
IHeapManager* GetHeapManager(HeapId id);
uint32 SetHeapDebugOutput(HeapId id, bool on);
bool GetHeapDebugOutputMode(HeapId id);
// The process heap manager; never null.
IHeapManager* GetGlobalHeapManager();

namespace detail {
void writeBlockHeader(uint8* block, HeapId id, uint32 count);
void readBlockHeader(const uint8* objects, HeapId* id, uint32* count);
} // namespace detail

// count (1 to 0xFFFFFF) default-constructed objects on heap id behind the block header; null when
// the heap has no manager, count is out of range, the block would not fit in 32 bits, or no memory.
template <typename T> T* HNew(HeapId id, const char* tag, uint32 count) {
    static_assert(alignof(T) <= kHNewHeaderSize, "objects after the block header are 8-byte aligned");
    IHeapManager* manager = GetHeapManager(id);
    if (manager == nullptr || count == 0 || count > kHNewMaxCount) {
        return nullptr;
    }
    const uint64 bytes = static_cast<uint64>(count) * sizeof(T) + kHNewHeaderSize;
    if (bytes > 0xFFFFFFFFu) {
        return nullptr;
    }
    uint8* block = static_cast<uint8*>(
        manager->allocateMemory(static_cast<uint32>(bytes), GetHeapDebugOutputMode(id), tag));
    if (block == nullptr) {
        return nullptr;
    }
    detail::writeBlockHeader(block, id, count);
    T* objects = reinterpret_cast<T*>(block + kHNewHeaderSize);
    for (uint32 i = 0; i < count; ++i) {
        new (objects + i) T();
    }
    return objects;
}

// Destroys the objects of a block made by HNew and frees it on the heap named in its header;
// HLIB_E_FAIL (and nothing touched) for null or when that heap has no manager.
template <typename T> uint32 HDelete(T* p) {
    if (p == nullptr) {
        return HLIB_E_FAIL;
    }
    HeapId id = 0;
    uint32 count = 0;
    detail::readBlockHeader(reinterpret_cast<const uint8*>(p), &id, &count);
    IHeapManager* manager = GetHeapManager(id);
    if (manager == nullptr) {
        return HLIB_E_FAIL;
    }
    for (uint32 i = 0; i < count; ++i) {
        p[i].~T();
    }
    const uint32 rc =
        manager->freeMemory(reinterpret_cast<uint8*>(p) - kHNewHeaderSize, GetHeapDebugOutputMode(id));
    return rc & 0x80000000u;
}

// Standard-library allocator on a named heap (the process heap when the id has no manager).
// allocate throws std::length_error beyond max_size() and std::bad_alloc when the heap is empty.
template <typename T> class HAllocator {
public:
    typedef T value_type;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    explicit HAllocator(HeapId id = 0, const char* tag = nullptr) : m_tag(tag), m_heapId(id) {}
    template <typename U>
    HAllocator(const HAllocator<U>& other) : m_tag(other.tag()), m_heapId(other.heapId()) {}

    const char* tag() const { return m_tag; }
    HeapId heapId() const { return m_heapId; }

    T* allocate(std::size_t n) {
        IHeapManager* manager = resolve();
        if (n > max_size()) {
            throw std::length_error("HAllocator");
        }
        void* p =
            manager->allocateMemory(static_cast<uint32>(n * sizeof(T)), GetHeapDebugOutputMode(m_heapId),
                                    m_tag != nullptr ? m_tag : "HAllocator");
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { (void)resolve()->freeMemory(p, GetHeapDebugOutputMode(m_heapId)); }
    std::size_t max_size() const { return resolve()->getMaxBlock() / sizeof(T); }

    template <typename U> bool operator==(const HAllocator<U>& other) const {
        return resolve() == other.resolve();
    }
    template <typename U> bool operator!=(const HAllocator<U>& other) const { return !(*this == other); }

    IHeapManager* resolve() const {
        IHeapManager* m = GetHeapManager(m_heapId);
        return m != nullptr ? m : GetGlobalHeapManager();
    }

private:
    const char* m_tag;
    HeapId m_heapId;
};

} // namespace HLIB

#endif // HLIB_HHEAPMANAGER_H
