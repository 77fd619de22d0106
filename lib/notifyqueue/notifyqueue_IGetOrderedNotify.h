// The consumer's side of the ordered notification queue.
#ifndef NOTIFYQUEUE_IGETORDEREDNOTIFY_H
#define NOTIFYQUEUE_IGETORDEREDNOTIFY_H

#include "hlib_defs.h"

namespace OrderedNotify {

class IGetOrderedNotify {
public:
    // Takes the oldest pending entry: its table's 24-byte name into tableName and its index.
    // 0, 1 when nothing is pending, or a failure code.
    virtual uint32 getFirst(char* tableName, unsigned int* index) = 0;
    virtual ~IGetOrderedNotify() {}
};

} // namespace OrderedNotify

#endif // NOTIFYQUEUE_IGETORDEREDNOTIFY_H
