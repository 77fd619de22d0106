/*
 * Turns the level of an input contact into a request message for "DeviceControl" instead of
 * writing a parameter itself. Each level, active or not, builds and sends its own message, so
 * entering and leaving the mode take the same path. Events, positions and lamp requests are only
 * logged, and the factory creates the command without any setup names.
 */
#include "KRVInCmdEmergencyIn.h"

#include "KRVFuncTriggerTarget.h"
#include "hlib_cfg.h"
#include "tms_AbstractMessage.h"

#include <new>

namespace KRV {

namespace {
constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdEmergencyIn";
} // namespace

KRVInCmdEmergencyIn::KRVInCmdEmergencyIn() : m_collection(nullptr), m_factor(kDirectFactor) {}

uint32 KRVInCmdEmergencyIn::initialize(PDB::ParameterDBCollection* collection, uint8 factor) {
    m_collection = collection;
    m_factor = factor;
    return HLIB_OK;
}

bool KRVInCmdEmergencyIn::acceptTriggerType(FuncTrigger::TriggerType type) const {
    // Only a level says both when the emergency begins and when it ends; an event carries no such
    // state.
    return type == FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE;
}

uint32 KRVInCmdEmergencyIn::onTriggerActiveState(bool active) {
    // A local message, filled completely before the send. An active contact gives "Emergency" 1
    // and an inactive one 0; the other fields are the same for both.
    TMS::AbstractMessage request;
    (void)request.initialize(TMS::MESSAGE_USER, 0);
    (void)request.addData("CommandName", "changeEmergencyMode");
    (void)request.addData("Emergency", active ? 1u : 0u);
    (void)request.addData("FromDevice", "GPI");
    // The caller gets the send's result as it is, without a log line or a translation to
    // FT_E_FAIL.
    return request.sendWithWaiting("DeviceControl");
}

uint32 KRVInCmdEmergencyIn::onTriggerEvent(int step) {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdEmergencyIn::onTriggerEvent[diff=%d]\n", step);
    // An event reports 0 although it sends nothing, unlike positions and lamp requests, which give
    // FT_E_FAIL.
    return HLIB_OK;
}

uint32 KRVInCmdEmergencyIn::onTriggerContinuousValue(uint32 basisPoints) {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdEmergencyIn::onTriggerContinuousValue[basisPoint=%u]\n",
                                 basisPoints);
    return FT_E_FAIL;
}

uint32 KRVInCmdEmergencyIn::toIndicator(FuncTrigger::TriggerMode, uint32, Expression::ColorFormat*,
                                        uint32 count) const {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdEmergencyIn::toIndicator[indicatorNum=%u]\n", count);
    return FT_E_FAIL;
}

KRVInCmdEmergencyInFactory::KRVInCmdEmergencyInFactory() : AbstractInputCommandFactory(nullptr, 0) {}

FuncTrigger::IInputCommand* KRVInCmdEmergencyInFactory::createInstanceImpl(uint32, uint32, uint8 attribute) {
    KRVInCmdEmergencyIn* command = new (std::nothrow) KRVInCmdEmergencyIn();
    // The allocation does not throw, so running out of memory shows up as null and is passed on as
    // a null command.
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, attribute);
    return command;
}

} // namespace KRV
