// The change-event sink a field is given, and the subscriber list it is handed.
//
// A field calls trigger synchronously, inside the operation that made the change and under the
// caller's locks. The trigger must not call back into the field: the field keeps walking its own
// subscriber list across the call. The list and its items are valid only during the call.
#ifndef MMS_IEVENTFLAGTRIGGER_H
#define MMS_IEVENTFLAGTRIGGER_H

#include "hlib_defs.h"
#include "mms_TaskItemList.h"

#include <cstdint>

namespace MMS {

// The subscribers of one root: items in task memory, each reached by its offset from origin.
struct T_TASK_LIST {
    void* origin;
    uint64_t offset; // of the current item; 0 = none left
};

// One item: the offset of the next item (0 = last), then the subscriber id.
using T_TASK_ITEM = TaskItemList::_T_TASK_IDENTITY;

// The current item, the list advanced to the next one; null for a null list, origin or offset.
[[nodiscard]] T_TASK_ITEM const* getTaskItem(T_TASK_LIST* list);

class IEventFlagTrigger {
public:
    // includeSetter: the writer's own subscriber had its flags raised too; setterId: the writer
    // (0 for the field's own events). The field ignores the result.
    virtual uint32 trigger(uint8 includeSetter, uint32 setterId, T_TASK_LIST* list) = 0;

protected:
    ~IEventFlagTrigger() = default;
};

} // namespace MMS

#endif // MMS_IEVENTFLAGTRIGGER_H
