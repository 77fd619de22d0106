/*
 * Queues table entries in a doubly linked list whose links live inside the shared image. Each
 * notify() holds the semaphore, checks the index, then unlinks the entry and appends it, so an
 * entry is pending at most once and its latest notification sets its place. Links are offsets from
 * the header; 0 ends the list.
 */
#include "notifyqueue_SetOrderNotify.h"

#include "notifyqueue_SemaphoreHold.h"

namespace OrderedNotify {

namespace {

constexpr uint32 kFail = 0x80000000u;

} // namespace

SetOrderNotify::SetOrderNotify(T_ORDERED_NOTIFY_INFO* header, unsigned int count,
                               T_ORDERED_NOTIFY_LIST_ITEM* entries, unsigned short semaphoreId)
    : m_header(header), m_count(count), m_entries(entries), m_semaphoreId(semaphoreId) {}

uint32 SetOrderNotify::release() {
    delete this;
    return 0;
}

uint32 SetOrderNotify::notify(unsigned int index) {
    SemaphoreHold hold(m_semaphoreId);
    if (m_header == nullptr || m_entries == nullptr || index >= m_count) {
        return kFail;
    }
    T_ORDERED_NOTIFY_LIST_ITEM& entry = m_entries[index];
    int64 const self = offsetFromHeader(m_header, &entry);
    int64 const head = loadLink(m_header->head);
    int64 const tail = loadLink(m_header->tail);
    if (head == 0) {
        storeLink(m_header->head, self);
        storeLink(m_header->tail, self);
        storeLink(entry.previous, 0);
        storeLink(entry.next, 0);
        return 0;
    }
    if (tail == 0) {
        return kFail;
    }
    // Already last, so its place is right; going on would link the entry to itself.
    if (self == tail) {
        return 0;
    }
    // Out of its place (a no-op for an entry that is not pending), then onto the end.
    int64 const previous = loadLink(entry.previous);
    // Both links are read before the append below overwrites them.
    int64 const next = loadLink(entry.next);
    if (previous != 0) {
        storeLink(entryAt(m_header, previous)->next, next);
    }
    if (next != 0) {
        storeLink(entryAt(m_header, next)->previous, previous);
    }
    // A head that isn't the tail has a successor, so the queue can't become empty here.
    if (self == head) {
        storeLink(m_header->head, next);
    }
    storeLink(entry.previous, tail);
    storeLink(entry.next, 0);
    storeLink(entryAt(m_header, tail)->next, self);
    storeLink(m_header->tail, self);
    return 0;
}

} // namespace OrderedNotify
