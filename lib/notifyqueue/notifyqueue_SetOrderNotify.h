// A producer's notifier for one table of the queue.
#ifndef NOTIFYQUEUE_SETORDERNOTIFY_H
#define NOTIFYQUEUE_SETORDERNOTIFY_H

#include "mms_SetOrderNotifyWrapper.h"
#include "notifyqueue_OrderedNotifyTypes.h"

namespace OrderedNotify {

// Points into the queue's image, which must outlive it. Its owner ends it with release().
class SetOrderNotify : public ISetOrderedNotify {
public:
    SetOrderNotify(T_ORDERED_NOTIFY_INFO* header, unsigned int count, T_ORDERED_NOTIFY_LIST_ITEM* entries,
                   unsigned short semaphoreId);
    SetOrderNotify(SetOrderNotify const&) = delete;
    SetOrderNotify& operator=(SetOrderNotify const&) = delete;

    // Destroys the notifier; 0.
    uint32 release() override;
    // Queues entry index at the end, moving it there when it is already pending; 0x80000000 for
    // an index not below the count, a notifier without image, or a header with a head but no
    // tail (then nothing changes).
    uint32 notify(unsigned int index) override;

protected:
    virtual ~SetOrderNotify() {}

private:
    T_ORDERED_NOTIFY_INFO* m_header;
    uint32 m_count;
    T_ORDERED_NOTIFY_LIST_ITEM* m_entries;
    uint16 m_semaphoreId;
};

} // namespace OrderedNotify

#endif // NOTIFYQUEUE_SETORDERNOTIFY_H
