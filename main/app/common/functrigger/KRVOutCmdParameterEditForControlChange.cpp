/*
 * Sends a watched parameter's value to the listener as a controller position. onReceivedParameter
 * narrows changes down to the watched element, reevaluate skips that filter, and both end in send.
 * There the value is read, clamped to the configured range, turned into a position by the
 * expression rule and handed on. Because send reads the value itself, a notification only gives
 * the occasion and carries no value.
 */
#include "KRVOutCmdParameterEditForControlChange.h"

#include "common_BasaltExpression.h"
#include "hlib_cfg.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVOutCmdParameterEditForControlChange";
constexpr const char* kFailed = "KRVOutCmdParameterEditForControlChange::onTriggerEvent";

// The factory reads these by position, 0 to 4. The count is derived from the array, so a new name
// at the end leaves the existing indices valid.
const char* const kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/Min",
                              "Parameter/Max"};

} // namespace

KRVOutCmdParameterEditForControlChange::KRVOutCmdParameterEditForControlChange()
    : m_rule(nullptr), m_listener(nullptr) {}

uint32 KRVOutCmdParameterEditForControlChange::initialize(
    PDB::ParameterDBCollection* collection, const PDB::AddressId& watched, uint32 x, uint32 y,
    const HVariant& minimum, const HVariant& maximum, Expression::IExpressionCollection* expressions,
    FuncTrigger::IOutputCommandEventListener* listener) {
    // Must be filled before the rule is looked up below, since the lookup goes through m_watched.
    m_watched = {collection, watched, x, y};
    m_minimum = minimum;
    m_maximum = maximum;
    m_rule = m_watched.rule(expressions);
    m_listener = listener;
    return HLIB_OK;
}

FuncTrigger::ParameterWatch KRVOutCmdParameterEditForControlChange::watchedParameter() const {
    return watchOf(m_watched.address, m_watched.x, m_watched.y, false);
}

bool KRVOutCmdParameterEditForControlChange::acceptReceiveType(FuncTrigger::ReceiveType type) const {
    return type == FuncTrigger::RECEIVE_TYPE_PARAMETER;
}

uint32 KRVOutCmdParameterEditForControlChange::send(const FuncTrigger::OutPortInfo& port) {
    // An incomplete setup is the one failure the caller gets to see. A failed read, conversion or
    // delivery further down is logged and still returns HLIB_OK.
    if (m_watched.collection == nullptr || m_rule == nullptr || m_listener == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    HVariant value;
    if (!m_watched.read(value)) {
        (void)logFailed(kSource, __LINE__, kFailed);
        return HLIB_OK;
    }
    // Clamping is done in signed 32-bit numbers: with limits 0 and 100, a value of 130 becomes 100
    // and -5 becomes 0. The upper limit is applied last, so it wins if the minimum is larger than
    // the maximum.
    int32 v = value.toInt32();
    const int32 low = m_minimum.toInt32();
    const int32 high = m_maximum.toInt32();
    if (v < low)
        v = low;
    if (v > high)
        v = high;
    uint32 position = 0;
    // The rule gets the clamped value together with the same limits, so value and range agree.
    if (HLIB_FAILED(
            m_rule->toRatio(position, kSteps, HVariant(v), m_watched.attributes(m_minimum, m_maximum)))) {
        (void)logFailed(kSource, __LINE__, kFailed);
        return HLIB_OK;
    }
    // An enumeration whose maximum is its count maps that value one past the last position; no
    // controller value is above 127.
    if (position > kSteps - 1)
        position = kSteps - 1;
    if (HLIB_FAILED(m_listener->onOutputValue(port.portX, port.portY, port.outputType, HVariant(position))))
        (void)logFailed(kSource, __LINE__, kFailed);
    return HLIB_OK;
}

uint32 KRVOutCmdParameterEditForControlChange::onReceivedParameter(const FuncTrigger::OutPortInfo& port,
                                                                   PDB::IParameterDB& db,
                                                                   uint32 componentIndex,
                                                                   uint32 parameterIndex, uint32 x,
                                                                   uint32 y) {
    // Both coordinates must match exactly; a change to another element is a success that sends
    // nothing.
    if (x != m_watched.x || y != m_watched.y ||
        !isChangeOf(m_watched.address, db, componentIndex, parameterIndex))
        return HLIB_OK;
    return send(port);
}

uint32 KRVOutCmdParameterEditForControlChange::onReceivedEvent(const FuncTrigger::OutPortInfo&, const char*,
                                                               const HVariant&) {
    return HLIB_OK;
}

uint32 KRVOutCmdParameterEditForControlChange::reevaluate(const FuncTrigger::OutPortInfo& port) {
    // The present value goes out even if it has not changed since the last send.
    return send(port);
}

KRVOutCmdParameterEditForControlChangeFactory::KRVOutCmdParameterEditForControlChangeFactory()
    : AbstractOutputCommandFactory(kNames, sizeof kNames / sizeof kNames[0]) {}

FuncTrigger::IOutputCommand* KRVOutCmdParameterEditForControlChangeFactory::createInstanceImpl(
    uint32, uint32, FuncTrigger::IOutputCommandEventListener* listener) {
    KRVOutCmdParameterEditForControlChange* command =
        new (std::nothrow) KRVOutCmdParameterEditForControlChange();
    // On success the limits are passed on as variants, unconverted; send turns them into integers
    // for its clamp and also gives them to the rule as they are.
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), getValue(3), getValue(4),
                              &BASALT::getExpressionCollection(), listener);
    return command;
}

} // namespace KRV
