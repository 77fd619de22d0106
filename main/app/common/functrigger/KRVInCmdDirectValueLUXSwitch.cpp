/*
 * Gives the stored-value command a second behaviour that depends on the target's range. An event
 * on a two-state parameter reads the element and writes the opposite limit; on any other parameter
 * it writes the stored value. Setup, readiness check and write come from the base class, while the
 * lamp follows the switch indicator instead of the value rule.
 */
#include "KRVInCmdDirectValueLUXSwitch.h"

#include "common_BasaltExpression.h"
#include "hlib_cfg.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdDirectValueLUXSwitch";
constexpr const char* kEvent = "KRVInCmdDirectValueLUXSwitch::onTriggerEvent";
constexpr const char* kIndicator = "KRVInCmdDirectValueLUXSwitch::toIndicator";

// Fetched by index in createInstanceImpl, so the order must match the argument order there.
const char* const kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/DirectValue"};

} // namespace

uint32 KRVInCmdDirectValueLUXSwitch::onTriggerEvent(int) {
    if (!ready(kSource, __LINE__))
        return FT_E_FAIL;
    const PDB::ParameterInfo& info = m_target.info();
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("direct min=%d max=%d\n", info.minValue().toInt32(),
                                 info.maxValue().toInt32());
    // The choice is made at each event from the parameter's limits, not at setup. For a two-state
    // target m_value is never used.
    if (!m_target.isTwoState()) {
        (void)hlib_cfg_devicelog_head(kSource, __LINE__);
        (void)hlib_cfg_devicelog_msg("continuous value\n");
        return write(m_value, kSource, kEvent);
    }
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("two state value\n");
    HVariant current;
    // The toggle depends on the present value, so a failed read ends here, before anything is
    // written.
    if (!m_target.read(current))
        return logFailed(kSource, __LINE__, kEvent);
    // With limits 0 and 1, a current 0 equals the minimum and 1 is written; a current 1 does not,
    // so 0 is written. Anything that differs from the minimum goes back to it.
    const bool atMinimum = current.toUInt32() == info.minValue().toUInt32();
    return write(atMinimum ? info.maxValue() : info.minValue(), kSource, kEvent);
}

uint32 KRVInCmdDirectValueLUXSwitch::toIndicator(FuncTrigger::TriggerMode, uint32 basisPoints,
                                                 Expression::ColorFormat* colours, uint32 count) const {
    if (!ready(kSource, __LINE__))
        return FT_E_FAIL;
    // basisPoints carries the switch's position here: switchIndicator falls back to whether the
    // switch is held when the target is not two-state.
    return switchIndicator(m_target, basisPoints, colours, count, kSource, __LINE__, kIndicator);
}

KRVInCmdDirectValueLUXSwitchFactory::KRVInCmdDirectValueLUXSwitchFactory()
    : AbstractInputCommandFactory(kNames, sizeof kNames / sizeof kNames[0]) {}

FuncTrigger::IInputCommand* KRVInCmdDirectValueLUXSwitchFactory::createInstanceImpl(uint32, uint32,
                                                                                    uint8 attribute) {
    KRVInCmdDirectValueLUXSwitch* command = new (std::nothrow) KRVInCmdDirectValueLUXSwitch();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), getValue(3), attribute,
                              &BASALT::getExpressionCollection());
    return command;
}

} // namespace KRV
