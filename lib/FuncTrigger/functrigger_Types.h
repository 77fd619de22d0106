// The kinds of call an input command receives and the ways a port's input drives it.
#ifndef FUNCTRIGGER_TYPES_H
#define FUNCTRIGGER_TYPES_H

#include "hlib_defs.h"

namespace FuncTrigger {

constexpr uint32 FT_E_FAIL = 0x80000000u;

// A continuous value runs from 0 to this many basis points; half of it is the switching point of
// an absolute input that drives a level or an edge.
constexpr uint32 kBasisPointFull = 10000;
constexpr uint32 kBasisPointSwitch = 5000;

enum TriggerType : uint32 {
    TRIGGER_TYPE_NONE = 0,
    TRIGGER_TYPE_ACTIVE_STATE = 1,     // onTriggerActiveState
    TRIGGER_TYPE_EVENT = 2,            // onTriggerEvent
    TRIGGER_TYPE_CONTINUOUS_VALUE = 3, // onTriggerContinuousValue
};

// A port's "/InputType" + 1 where that parameter exists, else the facade's default.
enum TriggerMode : uint32 {
    TRIGGER_MODE_NONE = 0,
    TRIGGER_MODE_LEVEL = 1,
    TRIGGER_MODE_INVERTED_LEVEL = 2,
    TRIGGER_MODE_ACTIVE_EDGE = 3,   // event when the input becomes active
    TRIGGER_MODE_INACTIVE_EDGE = 4, // event when the input becomes inactive
    TRIGGER_MODE_CONTINUOUS = 5,
    TRIGGER_MODE_INVERTED_CONTINUOUS = 6,
    TRIGGER_MODE_EVERY_REPORT = 7,
};

// The trigger type a command must accept to sit in a port of that mode; TRIGGER_TYPE_NONE for
// mode 0 and every mode above 7.
TriggerType triggerTypeOf(TriggerMode mode);

} // namespace FuncTrigger

#endif // FUNCTRIGGER_TYPES_H
