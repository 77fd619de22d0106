// The consumer's core of the ordered notification queue: the header, the named tables and the
// notifiers for them.
#ifndef NOTIFYQUEUE_ORDEREDNOTIFYCORE_H
#define NOTIFYQUEUE_ORDEREDNOTIFYCORE_H

#include "mms_ISharedMemory.h"
#include "notifyqueue_IGetOrderedNotify.h"
#include "notifyqueue_OrderedNotifyTypes.h"
#include "notifyqueue_SetOrderNotify.h"

namespace OrderedNotify {

// The core's own record of one table, kept in the core's memory.
struct T_ORDERED_NOTIFY_NOTIFY_TABLE {
    char name[kTableNameBytes];  // 1 to 23 characters, zero-filled
    unsigned char* block;
    T_ORDERED_NOTIFY_LIST_ITEM* entries;  // byte 4 of the block
    T_ORDERED_NOTIFY_NOTIFY_TABLE* next;  // creation order
};

// Header and tables come from the memory area, or from the process heap without one. Every
// operation that names the semaphore holds it throughout; id 0 takes nothing and leaves the
// serialising to the owner. A core whose header could not be allocated fails every operation.
class OrderedNotifyCore : public IGetOrderedNotify {
public:
    OrderedNotifyCore(unsigned short semaphoreId, MMS::ISharedMemory* memory);
    ~OrderedNotifyCore() override;
    OrderedNotifyCore(OrderedNotifyCore const&) = delete;
    OrderedNotifyCore& operator=(OrderedNotifyCore const&) = delete;

    // A table of count entries under a unique name of 1 to 23 characters (under the semaphore);
    // 0 or 0x80000000.
    [[nodiscard]] uint32 create(char const* name, unsigned int count);
    // A new notifier for the named table (under the semaphore), or null. Its owner ends it with
    // release().
    [[nodiscard]] SetOrderNotify* setOrderNotifyFactory(char const* name);
    // Under the semaphore. 0x80000000 without header or output, and when the first entry lies in
    // no table (it is taken off all the same).
    uint32 getFirst(char* tableName, unsigned int* index) override;
    // A table's block and its size, for a core over a memory area only (under the semaphore).
    [[nodiscard]] uint32 getSharedList(char const* name, void** block, unsigned int* size) const;

    // These take no semaphore: callers hold it.
    [[nodiscard]] T_ORDERED_NOTIFY_NOTIFY_TABLE const* findKeyTable(char const* name, unsigned int length) const;
    // The table whose entries hold offset: its 24-byte name and the entry index; 0x80000000 for
    // none.
    [[nodiscard]] uint32 findTable(char* name, unsigned int* index, long offset) const;
    // Takes the first pending entry off the queue; 0.
    uint32 extractFirst();

private:
    void* allocate(uint64 size) const;
    void release(void* block) const;

    T_ORDERED_NOTIFY_NOTIFY_TABLE* m_tables;
    T_ORDERED_NOTIFY_INFO* m_header;
    MMS::ISharedMemory* m_memory;
    uint16 m_semaphoreId;
};

} // namespace OrderedNotify

#endif // NOTIFYQUEUE_ORDEREDNOTIFYCORE_H
