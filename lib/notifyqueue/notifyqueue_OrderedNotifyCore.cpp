/*
 * Keeps named tables of notification entries and one doubly linked queue that runs through the
 * entries of all of them. create adds a table, setOrderNotifyFactory makes a producer object for
 * one, and getFirst turns the queue's head back into a table name and index before unlinking it.
 * Links are offsets from the shared header, with 0 for none. The header and entry blocks come from
 * the given memory area or else the heap, while the table records are always on the heap. The
 * public calls hold the semaphore; the private helpers take no lock and rely on their caller's.
 */
#include "notifyqueue_OrderedNotifyCore.h"

#include "notifyqueue_SemaphoreHold.h"

#include <new>

namespace OrderedNotify {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kEmpty = 1;

uint32 nameLength(char const* name) {
    // A result of kTableNameBytes means that no terminator was found within the field.
    return static_cast<uint32>(strnlen(name, kTableNameBytes));
}

} // namespace

OrderedNotifyCore::OrderedNotifyCore(unsigned short semaphoreId, MMS::ISharedMemory* memory)
    : m_tables(nullptr), m_header(nullptr), m_memory(memory), m_semaphoreId(semaphoreId) {
    m_header = static_cast<T_ORDERED_NOTIFY_INFO*>(allocate(sizeof(T_ORDERED_NOTIFY_INFO)));
    // Zeroed head and tail mean an empty queue. If the allocation failed, the null header makes
    // each public call return failure or null.
    if (m_header != nullptr) {
        std::memset(m_header, 0, sizeof(T_ORDERED_NOTIFY_INFO));
    }
}

OrderedNotifyCore::~OrderedNotifyCore() {
    SemaphoreHold hold(m_semaphoreId);
    release(m_header);
    while (m_tables != nullptr) {
        // The link is read before its record is deleted.
        T_ORDERED_NOTIFY_NOTIFY_TABLE* const next = m_tables->next;
        release(m_tables->block);
        delete m_tables;
        m_tables = next;
    }
}

void* OrderedNotifyCore::allocate(uint64 size) const {
    // The memory area takes a 32-bit size: a larger block cannot be had.
    if (size > 0xFFFFFFFFu) {
        return nullptr;
    }
    if (m_memory != nullptr) {
        return m_memory->allocate(static_cast<uint32>(size));
    }
    return new (std::nothrow) unsigned char[size];
}

void OrderedNotifyCore::release(void* block) const {
    if (block == nullptr) {
        return;
    }
    // Must pick the same source as allocate, as a block can only go back to where it came from.
    if (m_memory != nullptr) {
        m_memory->free(block);
    } else {
        delete[] static_cast<unsigned char*>(block);
    }
}

uint32 OrderedNotifyCore::create(char const* name, unsigned int count) {
    SemaphoreHold hold(m_semaphoreId);
    if (m_header == nullptr || name == nullptr || count == 0) {
        return kFail;
    }
    uint32 const length = nameLength(name);
    // Refuses an empty name, one without room for its terminator, and a duplicate.
    if (length == 0 || length == kTableNameBytes || findKeyTable(name, length) != nullptr) {
        return kFail;
    }
    // Computed in 64 bits so that a huge count cannot wrap to a small block; allocate then refuses
    // whatever exceeds 32 bits.
    uint64 const size = kTableCountBytes + uint64(sizeof(T_ORDERED_NOTIFY_LIST_ITEM)) * count;
    auto* block = static_cast<unsigned char*>(allocate(size));
    if (block == nullptr) {
        return kFail;
    }
    // Zeroed links mark every entry as idle. The count then goes at the start of the block, ahead
    // of the entries.
    std::memset(block, 0, size);
    std::memcpy(block, &count, sizeof(uint32));
    // The braces zero the record, so the shorter name copied in below stays terminated.
    auto* table = new (std::nothrow) T_ORDERED_NOTIFY_NOTIFY_TABLE{};
    if (table == nullptr) {
        release(block);
        return kFail;
    }
    std::memcpy(table->name, name, length);
    table->block = block;
    table->entries = reinterpret_cast<T_ORDERED_NOTIFY_LIST_ITEM*>(block + kTableCountBytes);
    table->next = nullptr;
    // Walking the address of each link lets an empty list and a filled one be appended to alike.
    T_ORDERED_NOTIFY_NOTIFY_TABLE** end = &m_tables;
    while (*end != nullptr) {
        end = &(*end)->next;
    }
    *end = table;
    return 0;
}

SetOrderNotify* OrderedNotifyCore::setOrderNotifyFactory(char const* name) {
    SemaphoreHold hold(m_semaphoreId);
    if (m_header == nullptr || name == nullptr) {
        return nullptr;
    }
    uint32 const length = nameLength(name);
    T_ORDERED_NOTIFY_NOTIFY_TABLE const* const table = length != 0 ? findKeyTable(name, length) : nullptr;
    if (table == nullptr) {
        return nullptr;
    }
    // The caller owns the result. It is given pointers to the header and entries, which this
    // object's destructor releases.
    return new (std::nothrow) SetOrderNotify(m_header, tableCount(table->block), table->entries, m_semaphoreId);
}

uint32 OrderedNotifyCore::getFirst(char* tableName, unsigned int* index) {
    SemaphoreHold hold(m_semaphoreId);
    if (m_header == nullptr || tableName == nullptr || index == nullptr) {
        return kFail;
    }
    int64 const head = loadLink(m_header->head);
    if (head == 0) {
        return kEmpty;
    }
    // The lookup comes before the unlinking. An entry that no table contains is still removed, so
    // it cannot block those behind it, and the call reports failure.
    uint32 const found = findTable(tableName, index, static_cast<long>(head));
    (void)extractFirst();
    return found == 0 ? 0 : kFail;
}

uint32 OrderedNotifyCore::getSharedList(char const* name, void** block, unsigned int* size) const {
    SemaphoreHold hold(m_semaphoreId);
    // Only blocks from a memory area are handed out, not heap ones. The 32-bit size below cannot
    // overflow, since allocate refused larger blocks.
    if (m_header == nullptr || m_memory == nullptr || name == nullptr || block == nullptr || size == nullptr) {
        return kFail;
    }
    uint32 const length = nameLength(name);
    T_ORDERED_NOTIFY_NOTIFY_TABLE const* const table = length != 0 ? findKeyTable(name, length) : nullptr;
    if (table == nullptr) {
        return kFail;
    }
    *block = table->block;
    *size = kTableCountBytes + static_cast<uint32>(sizeof(T_ORDERED_NOTIFY_LIST_ITEM)) * tableCount(table->block);
    return 0;
}

T_ORDERED_NOTIFY_NOTIFY_TABLE const* OrderedNotifyCore::findKeyTable(char const* name, unsigned int length) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (T_ORDERED_NOTIFY_NOTIFY_TABLE const* t = m_tables; t != nullptr; t = t->next) {
        // Comparing lengths first keeps "AB" from matching "ABC".
        if (nameLength(t->name) == length && std::memcmp(t->name, name, length) == 0) {
            return t;
        }
    }
    return nullptr;
}

uint32 OrderedNotifyCore::findTable(char* name, unsigned int* index, long offset) const {
    if (m_header == nullptr || name == nullptr || index == nullptr) {
        return kFail;
    }
    // Signed, because a block may lie below the header and have negative offsets. If entries took
    // 16 bytes and a table of 4 began at offset 64, its last entry would be at 112, and offset 96
    // would give index (96 - 64) / 16 = 2.
    constexpr int64 kEntry = sizeof(T_ORDERED_NOTIFY_LIST_ITEM);
    for (T_ORDERED_NOTIFY_NOTIFY_TABLE const* t = m_tables; t != nullptr; t = t->next) {
        int64 const first = offsetFromHeader(m_header, t->entries);
        int64 const last = first + kEntry * (int64(tableCount(t->block)) - 1);
        if (offset >= first && offset <= last) {
            // Copies the whole field, so the caller's buffer must hold kTableNameBytes.
            std::memcpy(name, t->name, kTableNameBytes);
            *index = static_cast<uint32>((offset - first) / kEntry);
            return 0;
        }
    }
    return kFail;
}

uint32 OrderedNotifyCore::extractFirst() {
    if (m_header == nullptr) {
        return 0;
    }
    int64 const head = loadLink(m_header->head);
    if (head == 0) {
        return 0;
    }
    T_ORDERED_NOTIFY_LIST_ITEM* const first = entryAt(m_header, head);
    // Read now, because the entry's own links are cleared at the end.
    int64 const next = loadLink(first->next);
    storeLink(m_header->head, next);
    // With the last entry gone the tail must be cleared too, or it would still point at an idle
    // entry. Otherwise the new head loses its link back.
    if (next == 0) {
        storeLink(m_header->tail, 0);
    } else {
        storeLink(entryAt(m_header, next)->previous, 0);
    }
    // Idle again, so that a later notification queues it anew.
    storeLink(first->previous, 0);
    storeLink(first->next, 0);
    return 0;
}

} // namespace OrderedNotify
