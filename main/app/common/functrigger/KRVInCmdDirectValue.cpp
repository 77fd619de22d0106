/*
 * Writes a value fixed at setup to one parameter element each time an event arrives. initialize
 * stores the target and value and looks up the value rule; the handlers then pass through ready
 * before touching either. The rule serves the lamps, while the value itself is written as stored.
 * ready and write are also the base for derived commands, which hand in their own source and
 * operation names for the log.
 */
#include "KRVInCmdDirectValue.h"

#include "common_BasaltExpression.h"
#include "hlib_cfg.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdDirectValue";
constexpr const char* kEvent = "KRVInCmdDirectValue::onTriggerEvent";
constexpr const char* kIndicator = "KRVInCmdDirectValue::toIndicator";

// The order matters: createInstanceImpl fetches these by index, 0 for the address, 1 for X, 2 for
// Y and 3 for the value.
const char* const kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/Value"};

} // namespace

KRVInCmdDirectValue::KRVInCmdDirectValue() : m_factor(kDirectFactor), m_rule(nullptr) {}

uint32 KRVInCmdDirectValue::initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& target,
                                       uint32 x, uint32 y, const HVariant& value, uint8 factor,
                                       Expression::IExpressionCollection* expressions) {
    m_target = {collection, target, x, y};
    m_value = value;
    m_factor = factor;
    // The rule is chosen by the target parameter's kind, so m_target has to be filled first. It
    // stays null when expressions is null, and ready then refuses the command.
    m_rule = m_target.rule(expressions);
    return HLIB_OK;
}

bool KRVInCmdDirectValue::ready(const char* source, unsigned int line) const {
    // Both are needed: m_rule is dereferenced by the indicator, and a target without a collection
    // reaches only the null database. The break carries the caller's position, so it points at the
    // handler that was called too early.
    if (m_target.collection != nullptr && m_rule != nullptr)
        return true;
    (void)hlib_cfg_dbgbrk(source, line);
    return false;
}

uint32 KRVInCmdDirectValue::write(const HVariant& value, const char* source, const char* where) {
    const uint32 r = m_target.write(value, m_factor);
    // A failing write's own code is replaced by logFailed's 0x80000000; a successful result passes
    // through unchanged.
    return HLIB_FAILED(r) ? logFailed(source, __LINE__, where) : r;
}

bool KRVInCmdDirectValue::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return type == FuncTrigger::TRIGGER_TYPE_EVENT;
}

uint32 KRVInCmdDirectValue::onTriggerActiveState(bool) {
    return FT_E_FAIL;
}

uint32 KRVInCmdDirectValue::onTriggerEvent(int) {
    if (!ready(kSource, __LINE__))
        return FT_E_FAIL;
    return write(m_value, kSource, kEvent);
}

uint32 KRVInCmdDirectValue::onTriggerContinuousValue(uint32) {
    return FT_E_FAIL;
}

uint32 KRVInCmdDirectValue::toIndicator(FuncTrigger::TriggerMode, uint32, Expression::ColorFormat* colours,
                                        uint32 count) const {
    if (!ready(kSource, __LINE__))
        return FT_E_FAIL;
    return ruleIndicator(m_target, *m_rule, colours, count, kSource, __LINE__, kIndicator);
}

KRVInCmdDirectValueFactory::KRVInCmdDirectValueFactory()
    : AbstractInputCommandFactory(kNames, sizeof kNames / sizeof kNames[0]) {}

FuncTrigger::IInputCommand* KRVInCmdDirectValueFactory::createInstanceImpl(uint32, uint32, uint8 attribute) {
    KRVInCmdDirectValue* command = new (std::nothrow) KRVInCmdDirectValue();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), HVariant(getValue(3).toInt32()), attribute,
                              &BASALT::getExpressionCollection());
    return command;
}

} // namespace KRV
