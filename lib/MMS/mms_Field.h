// The field clients hold: the field engine under the locks of its mutex (see LockingField).
#ifndef MMS_FIELD_H
#define MMS_FIELD_H

#include "hlib_defs.h"
#include "mms_Base.h"
#include "mms_LockingField.h"

namespace MMS {

class Field : public LockingField {
public:
    // Any interface may be null: a null mutex makes the field unlocked, for one thread at a time.
    // Neither the mutex nor the memories are owned. The status is the engine's (MMS_FIELD_READY, or
    // MMS_FIELD_BROKEN when its root list could not be made).
    Field(IEventFlagTrigger* trigger, IMutex* mutex, ISharedMemory* tree, ISharedMemory* data,
          ISharedMemory* task)
        : LockingField(m_base, mutex), m_base(trigger, tree, data, task) {}
    // Takes no lock: nobody else may use the field any more.
    ~Field() override = default;

private:
    Base m_base;
};

} // namespace MMS

#endif // MMS_FIELD_H
