// Notifiers for a party that shares the queue's image and received its tables as blocks.
#ifndef NOTIFYQUEUE_ORDEREDNOTIFYSUB_H
#define NOTIFYQUEUE_ORDEREDNOTIFYSUB_H

#include "notifyqueue_SetOrderNotify.h"

namespace OrderedNotify {

class OrderedNotifySub {
public:
    // header: the queue's header as this party maps it; semaphoreId: the core's.
    OrderedNotifySub(unsigned short semaphoreId, void* header);
    virtual ~OrderedNotifySub() {}

    // A notifier over a table block (its count, then its entries), or null. Its owner ends it
    // with release().
    [[nodiscard]] SetOrderNotify* setOrderNotifyFactory(void* block);

private:
    T_ORDERED_NOTIFY_INFO* m_header;
    uint16 m_semaphoreId;
};

} // namespace OrderedNotify

#endif // NOTIFYQUEUE_ORDEREDNOTIFYSUB_H
