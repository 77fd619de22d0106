// A fixed ring of records on a named heap that drops its oldest record when full.
#ifndef HLIB_HRINGBUFFER_H
#define HLIB_HRINGBUFFER_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"

#define HLIB_E_RING_ARG ((uint32)0x80000001u)   // capacity 0, or index beyond the capacity
#define HLIB_E_RING_NOMEM ((uint32)0x80000002u) // no block could be had
#define HLIB_E_RING_EMPTY ((uint32)0x80000003u) // the ring has no memory

namespace HLIB {

template <typename T> class HRingBuffer {
public:
    static const uint32 kKindNone = 0;
    static const uint32 kKindOwned = 2;

    HRingBuffer()
        : m_pMemory(nullptr), m_capacity(0), m_size(0), m_writePos(0), m_readPos(0), m_kind(kKindNone),
          m_heapId(0) {}
    HRingBuffer(const HRingBuffer&) = delete;
    HRingBuffer& operator=(const HRingBuffer&) = delete;
    virtual ~HRingBuffer() { release(); }

    // Frees an earlier block, then allocates capacity default records on heap id.
    uint32 initialize(HeapId id, unsigned int capacity) {
        release();
        if (capacity == 0) {
            return HLIB_E_RING_ARG;
        }
        m_heapId = id;
        m_pMemory = HNew<T>(id, "HLIB::HRingBuffer", capacity);
        if (m_pMemory == nullptr) {
            return HLIB_E_RING_NOMEM;
        }
        m_capacity = capacity;
        m_kind = kKindOwned;
        return HLIB_OK;
    }

    // Copies x in, dropping the oldest record when full; HLIB_E_RING_EMPTY without memory.
    uint32 push(const T& x) {
        if (m_pMemory == nullptr || m_capacity == 0) {
            return HLIB_E_RING_EMPTY;
        }
        if (m_size == m_capacity) {
            m_readPos = advance(m_readPos);
            --m_size;
        }
        m_pMemory[m_writePos] = x;
        m_writePos = advance(m_writePos);
        ++m_size;
        return HLIB_OK;
    }

    // Copy of the i-th record from the oldest; slots beyond size() hold what they last held.
    uint32 at(unsigned int i, T& out) const {
        if (m_pMemory == nullptr) {
            out = T();
            return HLIB_E_RING_EMPTY;
        }
        if (i >= m_capacity) {
            out = T();
            return HLIB_E_RING_ARG;
        }
        uint32 slot = m_readPos + i;
        if (slot >= m_capacity) {
            slot -= m_capacity;
        }
        out = m_pMemory[slot];
        return HLIB_OK;
    }

    // Forgets the records; they stay in place.
    void clear() {
        m_size = 0;
        m_writePos = 0;
        m_readPos = 0;
    }

    uint32 capacity() const { return m_capacity; }
    uint32 size() const { return m_size; }
    uint32 writePos() const { return m_writePos; }
    uint32 readPos() const { return m_readPos; }
    uint32 storageKind() const { return m_kind; }
    HeapId heapId() const { return m_heapId; }
    T* memory() { return m_pMemory; }
    const T* memory() const { return m_pMemory; }

protected:
    uint32 advance(uint32 pos) const { return pos + 1 >= m_capacity ? 0 : pos + 1; }

    void release() {
        if (m_kind == kKindOwned && m_pMemory != nullptr) {
            (void)HDelete(m_pMemory);
        }
        m_pMemory = nullptr;
        m_capacity = 0;
        m_size = 0;
        m_writePos = 0;
        m_readPos = 0;
        m_kind = kKindNone;
        m_heapId = 0;
    }

    T* m_pMemory;
    uint32 m_capacity;
    uint32 m_size;
    uint32 m_writePos;
    uint32 m_readPos;
    uint32 m_kind;
    HeapId m_heapId;
};

} // namespace HLIB

#endif // HLIB_HRINGBUFFER_H
