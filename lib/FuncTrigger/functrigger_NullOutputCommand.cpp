/*
 * Fills output ports that hold no real command, so the list can call each port's command without a
 * null test. The calls do nothing but fail.
 */
#include "functrigger_NullOutputCommand.h"

#include "functrigger_Types.h"

namespace FuncTrigger {

NullOutputCommand& NullOutputCommand::singleton() {
    // The object is never deleted, so ports cleared during exit can still point at it.
    static NullOutputCommand* const instance = new NullOutputCommand();
    return *instance;
}

bool NullOutputCommand::acceptReceiveType(ReceiveType) const {
    return false;
}

uint32 NullOutputCommand::onReceivedParameter(const OutPortInfo&, PDB::IParameterDB&, uint32, uint32, uint32,
                                              uint32) {
    return FT_E_FAIL;
}

uint32 NullOutputCommand::onReceivedEvent(const OutPortInfo&, const char*, const HVariant&) {
    return FT_E_FAIL;
}

uint32 NullOutputCommand::reevaluate(const OutPortInfo&) {
    return FT_E_FAIL;
}

} // namespace FuncTrigger
