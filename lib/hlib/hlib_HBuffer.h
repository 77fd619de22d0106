// A fixed block of plain elements on a named heap, without a block header.
#ifndef HLIB_HBUFFER_H
#define HLIB_HBUFFER_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"

#include <type_traits>

namespace HLIB {

// Takes one uninitialised array from the heap manager registered for an id and gives it back to
// that heap on destruction. The constructor either gets the whole array or leaves null memory with
// count 0, so users test data() or size() before indexing. Copying is deleted because two owners
// would free the same memory.
template <typename T> class HBuffer {
    static_assert(std::is_trivially_default_constructible<T>::value &&
                      std::is_trivially_destructible<T>::value,
                  "the elements are raw heap memory");

public:
    // Null memory and count 0 when the heap has no manager or the allocation fails.
    HBuffer(HeapId id, const char* tag, uint32 count)
        : m_heapId(id), m_tag(tag), m_pMemory(nullptr), m_count(0) {
        IHeapManager* manager = GetHeapManager(id);
        // The product is formed in 64 bits so that it can't wrap: 0x40000000 elements of 4 bytes
        // make 0x100000000, which is refused, where 32 bits would give 0.
        const uint64 bytes = static_cast<uint64>(count) * sizeof(T);
        if (manager == nullptr || count == 0 || bytes > 0xFFFFFFFFu) {
            return;
        }
        m_pMemory = static_cast<T*>(
            manager->allocateMemory(static_cast<uint32>(bytes), GetHeapDebugOutputMode(id), tag));
        if (m_pMemory != nullptr) {
            m_count = count;
        }
    }
    HBuffer(const HBuffer&) = delete;
    HBuffer& operator=(const HBuffer&) = delete;
    virtual ~HBuffer() {
        if (m_pMemory != nullptr) {
            // Looked up again from the id, since only the id is kept, not the manager that
            // allocated.
            IHeapManager* manager = GetHeapManager(m_heapId);
            if (manager != nullptr) {
                (void)manager->freeMemory(m_pMemory, GetHeapDebugOutputMode(m_heapId));
            }
        }
        m_pMemory = nullptr;
        m_count = 0;
    }

    T* data() { return m_pMemory; }
    const T* data() const { return m_pMemory; }
    uint32 size() const { return m_count; }
    // The index is not checked; i must be below size().
    T& operator[](uint32 i) { return m_pMemory[i]; }
    const T& operator[](uint32 i) const { return m_pMemory[i]; }
    HeapId heapId() const { return m_heapId; }
    const char* tag() const { return m_tag; }

protected:
    HeapId m_heapId;
    const char* m_tag;
    T* m_pMemory;
    uint32 m_count;
};

} // namespace HLIB

#endif // HLIB_HBUFFER_H
