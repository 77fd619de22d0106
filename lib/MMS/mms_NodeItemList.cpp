/*
 * Grows and frees the array of child offsets that a node record carries, storing positions
 * relative to the list instead of pointers.
 */
#include "mms_NodeItemList.h"

#include "mms_Result.h"

namespace MMS {

namespace {

int64_t offsetFrom(void const* origin, void const* p) {
    return int64_t(uintptr_t(p) - uintptr_t(origin));
}

void* fromOffset(void const* origin, int64_t offset) {
    return reinterpret_cast<void*>(uintptr_t(origin) + uintptr_t(offset));
}

} // namespace

int64_t* NodeItemList::items() const {
    return m_count == 0 ? nullptr : static_cast<int64_t*>(fromOffset(this, m_items));
}

uint32 NodeItemList::append(SharedMemWrapper* memory, void const* node) {
    if (memory == nullptr) {
        return MMS_E_MISSING;
    }
    if (node == nullptr) {
        return MMS_E_BADARG;
    }
    // At 0x1FFFFFFF items one more would need 0x20000000 * 8 bytes, which is 2^32 and wraps a
    // 32-bit size to 0.
    if (m_count >= 0x1FFFFFFFu) {
        return MMS_E_NOMEM;
    }
    uint32 const oldSize = m_count * uint32(sizeof(int64_t));
    auto* grown = static_cast<int64_t*>(memory->realloc(items(), oldSize, oldSize + uint32(sizeof(int64_t))));
    if (grown == nullptr) {
        return MMS_E_NOMEM;
    }
    grown[m_count] = offsetFrom(this, node);
    // The array may have moved; the items stay valid because they count from the list, not from
    // the array.
    m_items = offsetFrom(this, grown);
    ++m_count;
    return MMS_OK;
}

uint32 NodeItemList::clear(SharedMemWrapper* memory) {
    if (memory != nullptr && m_count != 0) {
        (void)memory->free(items());
    }
    m_count = 0;
    m_items = 0;
    return MMS_OK;
}

} // namespace MMS
