/*
 * Turns an event on an input port into a stop request to the SD player facade. The factory creates
 * the command and gives it the attribute as factor, which travels unchanged into each stop.
 * Active-state and continuous triggers are refused twice, by the type filter and by their own
 * handlers.
 */
#include "KRVInCmdSDPlayPause.h"

#include "KRVFuncTriggerTarget.h"
#include "prmset_KRVSDPlayFacade.h"

#include <new>

namespace KRV {

namespace {
constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdSDPlayPause";
} // namespace

KRVInCmdSDPlayPause::KRVInCmdSDPlayPause() : m_factor(kDirectFactor) {}

uint32 KRVInCmdSDPlayPause::initialize(uint8 factor) {
    m_factor = factor;
    return HLIB_OK;
}

bool KRVInCmdSDPlayPause::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return type == FuncTrigger::TRIGGER_TYPE_EVENT;
}

uint32 KRVInCmdSDPlayPause::onTriggerActiveState(bool) {
    return FT_E_FAIL;
}

uint32 KRVInCmdSDPlayPause::onTriggerEvent(int) {
    return BASALT::KRVSDPlayFacade::getInstance().stop(false, m_factor);
}

uint32 KRVInCmdSDPlayPause::onTriggerContinuousValue(uint32) {
    return FT_E_FAIL;
}

uint32 KRVInCmdSDPlayPause::toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints,
                                        Expression::ColorFormat* colours, uint32 count) const {
    return pressIndicator(mode, basisPoints, colours, count, false, kSource, __LINE__);
}

KRVInCmdSDPlayPauseFactory::KRVInCmdSDPlayPauseFactory() : AbstractInputCommandFactory(nullptr, 0) {}

FuncTrigger::IInputCommand* KRVInCmdSDPlayPauseFactory::createInstanceImpl(uint32, uint32, uint8 attribute) {
    // The nothrow form turns a failed allocation into a null result for the caller. The later
    // initialize call has no failure path, so its result can be dropped.
    KRVInCmdSDPlayPause* command = new (std::nothrow) KRVInCmdSDPlayPause();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(attribute);
    return command;
}

} // namespace KRV
