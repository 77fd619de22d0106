/*
 * Hands out entries of one fixed-size pool from front to back; an entry is known by its offset,
 * which still holds when the pool's bytes are copied elsewhere. The pool starts empty from
 * createMemoryArea, or full from restore and joint, and m_owned decides whether letting go of it
 * frees the block or only drops the pointer. The memory object is not stored, so the one that
 * allocated the pool must be passed again to free it.
 */
#include "mms_StringMemoryFactory.h"

#include "mms_Function.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

uint32 StringMemoryFactory::createMemoryArea(SharedMemWrapper* memory, uint32 size) {
    if (m_pool != nullptr) {
        return MMS_E_BADARG;
    }
    if (memory == nullptr) {
        return MMS_E_MISSING;
    }
    // Without a pool, a later createStringPool call works only for entries that reserve nothing.
    if (size == 0) {
        return MMS_OK;
    }
    uint8* pool = static_cast<uint8*>(memory->malloc(size));
    if (pool == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memset(pool, 0, size);
    m_pool = pool;
    m_owned = true;
    m_capacity = size;
    m_used = 0;
    return MMS_OK;
}

uint32 StringMemoryFactory::restore(SharedMemWrapper* memory, void const* data, uint32 size) {
    if (data == nullptr || size == 0) {
        return MMS_OK;
    }
    if (m_pool != nullptr) {
        return MMS_E_BADARG;
    }
    if (memory == nullptr) {
        return MMS_E_MISSING;
    }
    uint8* pool = static_cast<uint8*>(memory->malloc(size));
    if (pool == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memcpy(pool, data, size);
    m_pool = pool;
    m_owned = true;
    m_capacity = size;
    // Used equals capacity, so no further entry fits behind restored data.
    m_used = size;
    return MMS_OK;
}

uint32 StringMemoryFactory::joint(void* pool, uint32 size) {
    // Replacing an owned pointer would lose its block; a pool that was only joined may be
    // replaced.
    if (m_owned) {
        return MMS_E_MISSING;
    }
    if (pool == nullptr || size == 0) {
        return MMS_OK;
    }
    m_pool = static_cast<uint8*>(pool);
    m_capacity = size;
    m_used = size;
    return MMS_OK;
}

uint32 StringMemoryFactory::createStringPool(uint32* outOffset, uint32* outSize, char const* text, uint32 size,
                                             bool skipEmpty) {
    if (outOffset == nullptr || outSize == nullptr) {
        return MMS_E_BADARG;
    }
    *outOffset = 0;
    *outSize = 0;
    if (size == 0) {
        return MMS_OK;
    }
    // With size 8, no text takes 8 zero bytes, "mm" takes 3, and "abcdefgh" takes 8 without a
    // terminator.
    uint32 entry = size;
    uint32 length = 0;
    if (text != nullptr) {
        length = mmsStrnlen(text, size);
        if (skipEmpty && length == 0) {
            return MMS_OK;
        }
        entry = length < size ? length + 1 : size;
    }
    // Sizes come from definitions (any u32): the fit is decided in 64 bits.
    if (m_pool == nullptr || static_cast<uint64>(m_used) + entry > m_capacity) {
        return MMS_E_BADARG;
    }
    uint8* slot = m_pool + m_used;
    if (text != nullptr) {
        std::memcpy(slot, text, length);
        if (length < entry) {
            slot[length] = 0;
        }
    } else {
        std::memset(slot, 0, entry);
    }
    *outOffset = m_used;
    *outSize = entry;
    m_used += entry;
    return MMS_OK;
}

void StringMemoryFactory::forget() {
    m_pool = nullptr;
    m_owned = false;
    m_capacity = 0;
    m_used = 0;
}

uint32 StringMemoryFactory::releaseMemoryPool(SharedMemWrapper* memory) {
    if (m_owned && m_pool != nullptr) {
        // Returns before forget(), so the pool is kept and the call can be repeated with a memory
        // object.
        if (memory == nullptr) {
            return MMS_E_MISSING;
        }
        (void)memory->free(m_pool);
    }
    forget();
    return MMS_OK;
}

uint32 StringMemoryFactory::destroy(SharedMemWrapper* memory) {
    if (m_owned && m_pool != nullptr && memory != nullptr) {
        (void)memory->free(m_pool);
    }
    forget();
    return MMS_OK;
}

} // namespace MMS
