// The queue's memory image: a 16-byte header and table blocks of 16-byte entries, linked by
// offsets from the header so that parties mapping the image at different addresses share it.
#ifndef NOTIFYQUEUE_ORDEREDNOTIFYTYPES_H
#define NOTIFYQUEUE_ORDEREDNOTIFYTYPES_H

#include "hlib_defs.h"

#include <cstdint>
#include <cstring>

namespace OrderedNotify {

// Links are signed 64-bit offsets in host order relative to the header's first byte; 0 is none.
// Entries start at byte 4 of their block, so the fields are bytes and are read and written
// whole with memcpy.
struct T_ORDERED_NOTIFY_INFO {
    unsigned char head[8];
    unsigned char tail[8];
};

struct T_ORDERED_NOTIFY_LIST_ITEM {
    unsigned char previous[8];
    unsigned char next[8];
};

static_assert(sizeof(T_ORDERED_NOTIFY_INFO) == 16 && alignof(T_ORDERED_NOTIFY_INFO) == 1);
static_assert(sizeof(T_ORDERED_NOTIFY_LIST_ITEM) == 16 && alignof(T_ORDERED_NOTIFY_LIST_ITEM) == 1);

// A table block: the u32 entry count, then the entries.
inline constexpr uint32 kTableCountBytes = 4;
inline constexpr uint32 kTableNameBytes = 24;

inline int64 loadLink(unsigned char const (&field)[8]) {
    int64 value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

inline void storeLink(unsigned char (&field)[8], int64 value) {
    std::memcpy(field, &value, sizeof value);
}

// Integer arithmetic: the header and the tables are separate blocks.
inline int64 offsetFromHeader(T_ORDERED_NOTIFY_INFO const* header, void const* p) {
    return static_cast<int64>(reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(header));
}

inline T_ORDERED_NOTIFY_LIST_ITEM* entryAt(T_ORDERED_NOTIFY_INFO* header, int64 offset) {
    return reinterpret_cast<T_ORDERED_NOTIFY_LIST_ITEM*>(reinterpret_cast<std::uintptr_t>(header) +
                                                         static_cast<std::uintptr_t>(offset));
}

inline uint32 tableCount(void const* block) {
    uint32 count;
    std::memcpy(&count, block, sizeof count);
    return count;
}

} // namespace OrderedNotify

#endif // NOTIFYQUEUE_ORDEREDNOTIFYTYPES_H
