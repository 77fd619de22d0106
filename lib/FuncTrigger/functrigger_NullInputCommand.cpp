/*
 * Gives a port without a command something to point at, so code that calls through the port's
 * pointer needs no null test. The type check and the trigger calls simply refuse.
 */
#include "functrigger_NullInputCommand.h"

namespace FuncTrigger {

NullInputCommand& NullInputCommand::singleton() {
    // Only the pointer is static, so the object stays usable while other statics are destroyed at
    // exit.
    static NullInputCommand* const instance = new NullInputCommand();
    return *instance;
}

bool NullInputCommand::acceptTriggerType(TriggerType) const {
    return false;
}
bool NullInputCommand::isActiveOnLock() const {
    return false;
}
uint32 NullInputCommand::onTriggerActiveState(bool) {
    return FT_E_FAIL;
}
uint32 NullInputCommand::onTriggerEvent(int) {
    return FT_E_FAIL;
}
uint32 NullInputCommand::onTriggerContinuousValue(uint32) {
    return FT_E_FAIL;
}

uint32 NullInputCommand::toIndicator(TriggerMode, uint32, Expression::ColorFormat* colours,
                                     uint32 count) const {
    // A null array is skipped; otherwise count colours are defined even though the call fails.
    if (colours != nullptr) {
        for (uint32 i = 0; i < count; ++i)
            colours[i] = 0;
    }
    return FT_E_FAIL;
}

} // namespace FuncTrigger
