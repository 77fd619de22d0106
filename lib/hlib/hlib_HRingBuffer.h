// A fixed ring of records on a named heap that drops its oldest record when full.
#ifndef HLIB_HRINGBUFFER_H
#define HLIB_HRINGBUFFER_H

#include "hlib_HHeapManager.h"
#include "hlib_HRecordRing.h"
#include "hlib_defs.h"

#define HLIB_E_RING_ARG ((uint32)0x80000001u)   // capacity 0, or index beyond the capacity
#define HLIB_E_RING_NOMEM ((uint32)0x80000002u) // no block could be had
#define HLIB_E_RING_EMPTY ((uint32)0x80000003u) // the ring has no memory

namespace HLIB {

template <typename T> class HRingBuffer : public detail::HRecordRing<T> {
    typedef detail::HRecordRing<T> Base;

public:
    static const uint32 kKindNone = 0;
    static const uint32 kKindOwned = 2;

    HRingBuffer() : Base(kKindNone, kKindOwned) {}
    virtual ~HRingBuffer() {}

    // Frees an earlier block, then allocates capacity default records on heap id.
    uint32 initialize(HeapId id, unsigned int capacity) {
        this->release();
        if (capacity == 0) {
            return HLIB_E_RING_ARG;
        }
        return this->allocate(id, capacity, "HLIB::HRingBuffer") ? HLIB_OK : HLIB_E_RING_NOMEM;
    }

    // Copies x in, dropping the oldest record when full; HLIB_E_RING_EMPTY without memory.
    uint32 push(const T& x) {
        if (this->m_pMemory == nullptr || this->m_capacity == 0) {
            return HLIB_E_RING_EMPTY;
        }
        if (this->m_count == this->m_capacity) {
            this->m_readPos = this->advance(this->m_readPos);
            --this->m_count;
        }
        this->m_pMemory[this->m_writePos] = x;
        this->m_writePos = this->advance(this->m_writePos);
        ++this->m_count;
        return HLIB_OK;
    }

    // Copy of the i-th record from the oldest; slots beyond size() hold what they last held.
    uint32 at(unsigned int i, T& out) const {
        if (this->m_pMemory == nullptr) {
            out = T();
            return HLIB_E_RING_EMPTY;
        }
        if (i >= this->m_capacity) {
            out = T();
            return HLIB_E_RING_ARG;
        }
        uint32 slot = this->m_readPos + i;
        if (slot >= this->m_capacity) {
            slot -= this->m_capacity;
        }
        out = this->m_pMemory[slot];
        return HLIB_OK;
    }

    uint32 size() const { return this->m_count; }
};

} // namespace HLIB

#endif // HLIB_HRINGBUFFER_H
