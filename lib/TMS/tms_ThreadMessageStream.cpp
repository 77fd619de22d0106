/*
 * Queues messages by copy in a fixed ring, guarded by the mutex given to initialize. push writes
 * at m_write and pop reads at m_read, and both wrap at m_capacity, so messages leave in the order
 * they came. With no ring allocated, count and capacity are both 0, and push and pop return on
 * their count checks before they touch a slot.
 */
#include "tms_ThreadMessageStream.h"

#include "tms_Defs.h"

namespace TMS {

namespace {

constexpr uint32 kNoStorage = 1;
constexpr uint32 kOwnsStorage = 3;
constexpr uint32 kMaxCapacity = 0xFFFFFF;

}  // namespace

ThreadMessageStream::ThreadMessageStream()
    : m_slots(nullptr), m_capacity(0), m_count(0), m_write(0), m_read(0), m_state(kNoStorage), m_heap(0),
      m_mutex(nullptr) {}

ThreadMessageStream::~ThreadMessageStream() { destroyStorage(); }

// Takes no lock: initialize calls it under the mutex, and the destructor needs the stream to be
// out of use by then.
void ThreadMessageStream::destroyStorage() {
    if (m_slots) (void)HLIB::HDelete(m_slots);
    m_slots = nullptr;
    m_capacity = 0;
    m_count = m_write = m_read = 0;
    m_state = kNoStorage;
}

uint32 ThreadMessageStream::initialize(const TMSMutex& mutex, HLIB::HeapId heap, uint32 capacity) {
    m_mutex = &mutex;
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    // Messages still queued are dropped here, even when the new capacity is then refused.
    destroyStorage();
    m_heap = heap;
    if (capacity == 0 || capacity > kMaxCapacity) return TMS_E_FAIL;
    m_slots = HLIB::HNew<AbstractMessage>(heap, "HLIB::HDataStream", capacity);
    if (!m_slots) return TMS_E_FAIL;
    m_capacity = capacity;
    m_state = kOwnsStorage;
    return HLIB_OK;
}

uint32 ThreadMessageStream::push(const AbstractMessage& message) {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    if (m_count == m_capacity) return TMS_E_FULL;
    m_slots[m_write] = message;
    m_write = (m_write + 1 == m_capacity) ? 0 : m_write + 1;
    ++m_count;
    return HLIB_OK;
}

uint32 ThreadMessageStream::pop(AbstractMessage& message) {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    if (m_count == 0) return TMS_E_EMPTY;
    message = m_slots[m_read];
    m_read = (m_read + 1 == m_capacity) ? 0 : m_read + 1;
    --m_count;
    // Of two queued messages the first pop gives TMS_S_MORE and the second HLIB_OK, so a caller
    // can drain the queue without asking count().
    return m_count ? TMS_S_MORE : HLIB_OK;
}

uint32 ThreadMessageStream::clear() {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    m_count = m_write = m_read = 0;
    return HLIB_OK;
}

// Keeps the slots and the capacity, so the stream can be used again without another initialize.
uint32 ThreadMessageStream::release() { return clear(); }

bool ThreadMessageStream::isEmpty() const {
    if (!mutexValid()) return true;
    TMSScopedLock lock(m_mutex);
    return m_count == 0;
}

bool ThreadMessageStream::isFull() const {
    if (!mutexValid()) return false;
    TMSScopedLock lock(m_mutex);
    return m_count == m_capacity;
}

uint32 ThreadMessageStream::count() const {
    if (!mutexValid()) return 0;
    TMSScopedLock lock(m_mutex);
    return m_count;
}

}  // namespace TMS
