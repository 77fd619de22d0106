/*
 * Maps a port's trigger mode to the kind of call its command must accept; a number outside the
 * listed modes gives the none type, not an error.
 */
#include "functrigger_Types.h"

namespace FuncTrigger {

TriggerType triggerTypeOf(TriggerMode mode) {
    switch (mode) {
    case TRIGGER_MODE_LEVEL:
    case TRIGGER_MODE_INVERTED_LEVEL:
        return TRIGGER_TYPE_ACTIVE_STATE;
    case TRIGGER_MODE_ACTIVE_EDGE:
    case TRIGGER_MODE_INACTIVE_EDGE:
    case TRIGGER_MODE_EVERY_REPORT:
        return TRIGGER_TYPE_EVENT;
    case TRIGGER_MODE_CONTINUOUS:
    case TRIGGER_MODE_INVERTED_CONTINUOUS:
        return TRIGGER_TYPE_CONTINUOUS_VALUE;
    default:
        return TRIGGER_TYPE_NONE;
    }
}

} // namespace FuncTrigger
