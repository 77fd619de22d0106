// A fixed first-in first-out stream of records that refuses records when full.
#ifndef HLIB_HDATASTREAM_H
#define HLIB_HDATASTREAM_H

#include <algorithm>

#include "hlib_HHeapManager.h"
#include "hlib_HRecordRing.h"
#include "hlib_defs.h"

#define HLIB_E_STREAM_NOMEM ((uint32)0x80000002u) // no block could be had
#define HLIB_E_STREAM_ARG ((uint32)0x80000001u)   // capacity 0

namespace HLIB {

template <typename T> class HDataStream : public detail::HRecordRing<T> {
    typedef detail::HRecordRing<T> Base;

public:
    static const uint32 kKindExternal = 1; // no storage of its own
    static const uint32 kKindOwned = 3;    // a counted block of HNew

    HDataStream() : Base(kKindExternal, kKindOwned) {}
    virtual ~HDataStream() {}

    // Allocates capacity default records on heap id; on failure the stream stays empty with capacity 0.
    uint32 initialize(HeapId id, uint32 capacity) {
        this->release();
        this->m_heapId = id;
        if (capacity == 0) {
            return HLIB_E_STREAM_ARG;
        }
        return this->allocate(id, capacity, "HLIB::HDataStream") ? HLIB_OK : HLIB_E_STREAM_NOMEM;
    }

    // Works over the caller's records, which the stream never frees.
    void attach(T* records, uint32 capacity) {
        this->release();
        this->m_pMemory = records;
        this->m_capacity = records != nullptr ? capacity : 0;
    }

    // All n records or none: false when fewer than n slots are free.
    bool push(const T* records, uint32 n) {
        if (n > this->m_capacity - this->m_count || (n != 0 && records == nullptr)) {
            return false;
        }
        // In at most two runs: up to the end of the storage, then from its start.
        uint32 done = 0;
        while (done < n) {
            const uint32 run = std::min(n - done, this->m_capacity - this->m_writePos);
            std::copy(records + done, records + done + run, this->m_pMemory + this->m_writePos);
            done += run;
            this->m_writePos = this->m_writePos + run >= this->m_capacity ? 0 : this->m_writePos + run;
        }
        this->m_count += n;
        return true;
    }
    bool push(const T& x) { return push(&x, 1); }

    // Copies the oldest record out; false when empty.
    bool pop(T& out) {
        if (this->m_count == 0) {
            return false;
        }
        out = this->m_pMemory[this->m_readPos];
        this->m_readPos = this->advance(this->m_readPos);
        --this->m_count;
        return true;
    }

    // Copies up to n of the oldest records out, in order; returns how many.
    uint32 pop(T* out, uint32 n) {
        const uint32 take = std::min(n, this->m_count);
        uint32 done = 0;
        while (done < take) {
            const uint32 run = std::min(take - done, this->m_capacity - this->m_readPos);
            std::copy(this->m_pMemory + this->m_readPos, this->m_pMemory + this->m_readPos + run, out + done);
            done += run;
            this->m_readPos = this->m_readPos + run >= this->m_capacity ? 0 : this->m_readPos + run;
        }
        this->m_count -= take;
        return take;
    }

    uint32 count() const { return this->m_count; }
    uint32 freeSpace() const { return this->m_capacity - this->m_count; }
};

} // namespace HLIB

#endif // HLIB_HDATASTREAM_H
