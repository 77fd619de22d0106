// A fixed first-in first-out stream of records that refuses records when full.
#ifndef HLIB_HDATASTREAM_H
#define HLIB_HDATASTREAM_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"

#define HLIB_E_STREAM_NOMEM ((uint32)0x80000002u) // no block could be had
#define HLIB_E_STREAM_ARG ((uint32)0x80000001u)   // capacity 0

namespace HLIB {

template <typename T> class HDataStream {
public:
    static const uint32 kKindExternal = 1; // no storage of its own
    static const uint32 kKindOwned = 3;    // a counted block of HNew

    HDataStream()
        : m_pMemory(nullptr), m_capacity(0), m_count(0), m_writePos(0), m_readPos(0), m_kind(kKindExternal),
          m_heapId(0) {}
    HDataStream(const HDataStream&) = delete;
    HDataStream& operator=(const HDataStream&) = delete;
    virtual ~HDataStream() { release(); }

    // Allocates capacity default records on heap id; on failure the stream stays empty with capacity 0.
    uint32 initialize(HeapId id, uint32 capacity) {
        release();
        m_heapId = id;
        if (capacity == 0) {
            return HLIB_E_STREAM_ARG;
        }
        m_pMemory = HNew<T>(id, "HLIB::HDataStream", capacity);
        if (m_pMemory == nullptr) {
            return HLIB_E_STREAM_NOMEM;
        }
        m_capacity = capacity;
        m_kind = kKindOwned;
        return HLIB_OK;
    }

    // Works over the caller's records, which the stream never frees.
    void attach(T* records, uint32 capacity) {
        release();
        m_pMemory = records;
        m_capacity = records != nullptr ? capacity : 0;
    }

    // All n records or none: false when fewer than n slots are free.
    bool push(const T* records, uint32 n) {
        if (n > m_capacity - m_count || (n != 0 && records == nullptr)) {
            return false;
        }
        for (uint32 i = 0; i < n; ++i) {
            m_pMemory[m_writePos] = records[i];
            m_writePos = advance(m_writePos);
        }
        m_count += n;
        return true;
    }
    bool push(const T& x) { return push(&x, 1); }

    // Copies the oldest record out; false when empty.
    bool pop(T& out) {
        if (m_count == 0) {
            return false;
        }
        out = m_pMemory[m_readPos];
        m_readPos = advance(m_readPos);
        --m_count;
        return true;
    }

    void clear() {
        m_count = 0;
        m_writePos = 0;
        m_readPos = 0;
    }

    uint32 capacity() const { return m_capacity; }
    uint32 count() const { return m_count; }
    uint32 freeSpace() const { return m_capacity - m_count; }
    uint32 writePos() const { return m_writePos; }
    uint32 readPos() const { return m_readPos; }
    uint32 storageKind() const { return m_kind; }
    HeapId heapId() const { return m_heapId; }
    T* memory() { return m_pMemory; }
    const T* memory() const { return m_pMemory; }

protected:
    uint32 advance(uint32 pos) const { return pos + 1 >= m_capacity ? 0 : pos + 1; }

    // An owned block goes back to the heap named in its header, every slot destroyed.
    void release() {
        if (m_kind == kKindOwned && m_pMemory != nullptr) {
            (void)HDelete(m_pMemory);
        }
        m_pMemory = nullptr;
        m_capacity = 0;
        m_count = 0;
        m_writePos = 0;
        m_readPos = 0;
        m_kind = kKindExternal;
    }

    T* m_pMemory;
    uint32 m_capacity;
    uint32 m_count;
    uint32 m_writePos;
    uint32 m_readPos;
    uint32 m_kind;
    HeapId m_heapId;
};

} // namespace HLIB

#endif // HLIB_HDATASTREAM_H
