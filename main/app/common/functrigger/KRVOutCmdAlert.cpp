/*
 * Drives an output port from alert events. Each known event name is mapped to the highest alert
 * type it satisfies, and the event passes when the configured type is not above that. A state
 * output then follows the value both ways, while an event output fires only for a non-zero value.
 * Parameter changes have no effect.
 */
#include "KRVOutCmdAlert.h"

#include <cstring>
#include <new>

namespace KRV {

namespace {

const char* const kNames[] = {"Parameter/AlertType"};

// The highest alert type an event passes; none for other names.
bool highestPassingType(const char* name, uint32& type) {
    if (std::strcmp(name, "AlertWarning") == 0) {
        type = ALERT_TYPE_WARNING;
    } else if (std::strcmp(name, "AlertError") == 0) {
        type = ALERT_TYPE_ERROR;
    } else if (std::strcmp(name, "AlertFault") == 0) {
        type = ALERT_TYPE_FAULT;
    } else {
        // The type is left unwritten here, so it may be used only after a true result.
        return false;
    }
    return true;
}

} // namespace

KRVOutCmdAlert::KRVOutCmdAlert()
    : m_collection(nullptr), m_listener(nullptr), m_alertType(ALERT_TYPE_WARNING) {}

uint32 KRVOutCmdAlert::initialize(PDB::ParameterDBCollection* collection,
                                  FuncTrigger::IOutputCommandEventListener* listener, uint32 alertType) {
    m_collection = collection;
    m_listener = listener;
    m_alertType = alertType;
    return HLIB_OK;
}

bool KRVOutCmdAlert::acceptReceiveType(FuncTrigger::ReceiveType type) const {
    return type == FuncTrigger::RECEIVE_TYPE_EVENT;
}

uint32 KRVOutCmdAlert::onReceivedParameter(const FuncTrigger::OutPortInfo&, PDB::IParameterDB&, uint32,
                                           uint32, uint32, uint32) {
    return HLIB_OK;
}

uint32 KRVOutCmdAlert::onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                                       const HVariant& value) {
    uint32 highest = 0;
    // The null test must stay first because strcmp needs a valid string. With the configured type
    // ALERT_TYPE_ERROR (1), "AlertWarning" yields 0 and is dropped since 1 > 0, while "AlertFault"
    // yields 2 and passes.
    if (name == nullptr || !highestPassingType(name, highest) || m_alertType > highest)
        return HLIB_OK;
    if (m_listener == nullptr)
        return HLIB_OK;
    const bool raised = value.toUInt32() != 0;
    if (port.isStateOutput())
        return m_listener->onOutputActiveState(port.portX, port.portY, port.outputType, raised) & 0xFFu;
    return raised ? m_listener->onOutputEvent(port.portX, port.portY, port.outputType) : HLIB_OK;
}

// No alert state is stored, so there is nothing to recompute from; the output waits for the next
// alert event.
uint32 KRVOutCmdAlert::reevaluate(const FuncTrigger::OutPortInfo&) {
    return HLIB_OK;
}

KRVOutCmdAlertFactory::KRVOutCmdAlertFactory() : AbstractOutputCommandFactory(kNames, 1) {}

FuncTrigger::IOutputCommand*
KRVOutCmdAlertFactory::createInstanceImpl(uint32, uint32,
                                          FuncTrigger::IOutputCommandEventListener* listener) {
    KRVOutCmdAlert* command = new (std::nothrow) KRVOutCmdAlert();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, listener, getValue(0).toUInt32());
    return command;
}

} // namespace KRV
