// Storage and positions shared by the fixed record rings (HRingBuffer, HDataStream).
#ifndef HLIB_HRECORDRING_H
#define HLIB_HRECORDRING_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"

namespace HLIB {
namespace detail {

// Records in a counted block of HNew (or the caller's memory), a count and two wrapping positions.
template <typename T> class HRecordRing {
public:
    HRecordRing(const HRecordRing&) = delete;
    HRecordRing& operator=(const HRecordRing&) = delete;

    uint32 capacity() const { return m_capacity; }
    uint32 writePos() const { return m_writePos; }
    uint32 readPos() const { return m_readPos; }
    uint32 storageKind() const { return m_kind; }
    HeapId heapId() const { return m_heapId; }
    T* memory() { return m_pMemory; }
    const T* memory() const { return m_pMemory; }

    // Forgets the records; they stay in place.
    void clear() {
        m_count = 0;
        m_writePos = 0;
        m_readPos = 0;
    }

protected:
    HRecordRing(uint32 emptyKind, uint32 ownedKind)
        : m_pMemory(nullptr), m_capacity(0), m_count(0), m_writePos(0), m_readPos(0), m_kind(emptyKind),
          m_heapId(0), m_emptyKind(emptyKind), m_ownedKind(ownedKind) {}
    ~HRecordRing() { release(); }

    uint32 advance(uint32 pos) const { return pos + 1 >= m_capacity ? 0 : pos + 1; }

    // An owned block goes back to the heap named in its header, every record destroyed.
    void release() {
        if (m_kind == m_ownedKind && m_pMemory != nullptr) {
            (void)HDelete(m_pMemory);
        }
        m_pMemory = nullptr;
        m_capacity = 0;
        clear();
        m_kind = m_emptyKind;
        m_heapId = 0;
    }

    // capacity default records from HNew on heap id; false (and nothing held) when none could be had.
    bool allocate(HeapId id, uint32 capacity, const char* tag) {
        m_heapId = id;
        m_pMemory = HNew<T>(id, tag, capacity);
        if (m_pMemory == nullptr) {
            return false;
        }
        m_capacity = capacity;
        m_kind = m_ownedKind;
        return true;
    }

    T* m_pMemory;
    uint32 m_capacity;
    uint32 m_count;
    uint32 m_writePos;
    uint32 m_readPos;
    uint32 m_kind;
    HeapId m_heapId;

private:
    uint32 m_emptyKind;
    uint32 m_ownedKind;
};

} // namespace detail
} // namespace HLIB

#endif // HLIB_HRECORDRING_H
