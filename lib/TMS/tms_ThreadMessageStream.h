// Bounded message queue of one thread: a ring of message slots allocated once.
#ifndef TMS_THREADMESSAGESTREAM_H
#define TMS_THREADMESSAGESTREAM_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "tms_AbstractMessage.h"
#include "tms_TMSMutex.h"

namespace TMS {

class ThreadMessageStream {
public:
    ThreadMessageStream();
    virtual ~ThreadMessageStream();

    ThreadMessageStream(const ThreadMessageStream&) = delete;
    ThreadMessageStream& operator=(const ThreadMessageStream&) = delete;

    // Allocates capacity slots on heap (1 to 0xFFFFFF); TMS_E_RESOURCE for an invalid mutex,
    // TMS_E_FAIL for a capacity of 0 or when the slots cannot be had (the queue is then always full).
    uint32 initialize(const TMSMutex& mutex, HLIB::HeapId heap, uint32 capacity);
    // Copies message into the next slot; TMS_E_FULL when every slot is taken.
    uint32 push(const AbstractMessage& message);
    // Copies the oldest message out: TMS_S_MORE when more wait, 0 when now empty, TMS_E_EMPTY.
    uint32 pop(AbstractMessage& message);
    // Forgets the waiting messages; the slots stay allocated.
    uint32 clear();
    uint32 release();
    bool isEmpty() const;
    bool isFull() const;

    uint32 capacity() const { return m_capacity; }
    uint32 count() const;

private:
    bool mutexValid() const { return m_mutex && m_mutex->isValid(); }
    void destroyStorage();

    AbstractMessage* m_slots;
    uint32 m_capacity;
    uint32 m_count;
    uint32 m_write;
    uint32 m_read;
    uint32 m_state;
    HLIB::HeapId m_heap;
    const TMSMutex* m_mutex;
};

}  // namespace TMS

#endif  // TMS_THREADMESSAGESTREAM_H
