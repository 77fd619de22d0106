#include "mms_IEventFlagTrigger.h"

#include <cstdint>

namespace MMS {

T_TASK_ITEM const* getTaskItem(T_TASK_LIST* list) {
    if (list == nullptr || list->origin == nullptr || list->offset == 0) {
        return nullptr;
    }
    // Offsets are taken modulo 2^64: an item may lie below the origin.
    auto const at = reinterpret_cast<uintptr_t>(list->origin) + uintptr_t(list->offset);
    auto const* item = reinterpret_cast<T_TASK_ITEM const*>(at);
    list->offset = item->next;
    return item;
}

} // namespace MMS
