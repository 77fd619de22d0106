/*
 * Builds notifiers straight from a table block and a mapped header, with no name lookup, so the
 * core's table list isn't needed here.
 */
#include "notifyqueue_OrderedNotifySub.h"

#include <new>

namespace OrderedNotify {

OrderedNotifySub::OrderedNotifySub(unsigned short semaphoreId, void* header)
    : m_header(static_cast<T_ORDERED_NOTIFY_INFO*>(header)), m_semaphoreId(semaphoreId) {}

SetOrderNotify* OrderedNotifySub::setOrderNotifyFactory(void* block) {
    if (m_header == nullptr || block == nullptr) {
        return nullptr;
    }
    auto* const bytes = static_cast<unsigned char*>(block);
    // The count is read from the block now, and the notifier keeps that copy as its index limit.
    return new (std::nothrow) SetOrderNotify(m_header, tableCount(bytes),
                                             reinterpret_cast<T_ORDERED_NOTIFY_LIST_ITEM*>(bytes + kTableCountBytes),
                                             m_semaphoreId);
}

} // namespace OrderedNotify
