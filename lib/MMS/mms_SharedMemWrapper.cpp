/*
 * Sends each request to the caller's area or to the library heap, chosen by a pointer fixed at
 * construction, so a block must go back through a wrapper over the same area.
 */
#include "mms_SharedMemWrapper.h"

#include "mms_Function.h"

#include <cstring>

namespace MMS {

void* SharedMemWrapper::malloc(uint32 size) {
    if (m_memory != nullptr) {
        return m_memory->allocate(size);
    }
    return mmsMalloc(size);
}

void* SharedMemWrapper::realloc(void* block, uint32 oldSize, uint32 newSize) {
    if (newSize == 0) {
        if (block != nullptr) {
            (void)free(block);
        }
        return nullptr;
    }
    void* grown = malloc(newSize);
    if (grown == nullptr) {
        return nullptr;
    }
    // Clearing first gives a grown block a zero tail: from 8 to 12 bytes, bytes 8 to 11 stay 0.
    std::memset(grown, 0, newSize);
    if (block != nullptr) {
        // Shrinking copies only what the new block holds.
        const uint32 keep = oldSize < newSize ? oldSize : newSize;
        if (keep > 0) {
            std::memcpy(grown, block, keep);
        }
        (void)free(block);
    }
    return grown;
}

uint32 SharedMemWrapper::free(void* block) {
    if (m_memory != nullptr) {
        m_memory->free(block);
        return 0;
    }
    return mmsFree(block);
}

} // namespace MMS
