// The memory-area interface a field is given for each of its memory areas.
#ifndef MMS_ISHAREDMEMORY_H
#define MMS_ISHAREDMEMORY_H

#include "hlib_defs.h"

namespace MMS {

class ISharedMemory {
public:
    // A block of size bytes (also asked for size 0), or null.
    virtual void* allocate(uint32 size) = 0;
    virtual void free(void* block) = 0;
    virtual ~ISharedMemory() {}
};

} // namespace MMS

#endif // MMS_ISHAREDMEMORY_H
