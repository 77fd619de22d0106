/*
 * Moves a parameter by one step per event in a direction fixed at setup, or flips it when it has
 * two states. The event handler is a chain of early returns, in order: two-state toggle, jump up
 * to the minimum, mute step, and last an ordinary step clamped to the limits. The order matters,
 * because the first three write values that bypass the clamp. The lamp is left to the shared
 * switch indicator, which gets the target and the reported basis points.
 */
#include "KRVInCmdParameterEditLUXSwitch.h"

#include "common_BasaltExpression.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdParameterEditLUXSwitch";
constexpr const char* kEvent = "onTriggerEvent";

// Positions are the contract with createInstanceImpl. IncType is 5 and Minimum 6 here, whereas the
// knob's factory reads its minimum from 5.
const char* const kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y", "LowerLimit",
                              "UpperLimit",        "IncType",     "Minimum",     "MuteEnable",
                              "Sensitivity",       "Acceleration"};

} // namespace

KRVInCmdParameterEditLUXSwitch::KRVInCmdParameterEditLUXSwitch()
    : KRVInCmdEditorBase(kSource, "KRVInCmdParameterEditLUXSwitch"), m_incType(0), m_minimum(0),
      m_muteEnable(0), m_sensitivity(0), m_acceleration(0) {}

uint32 KRVInCmdParameterEditLUXSwitch::initialize(PDB::ParameterDBCollection* collection,
                                                  const PDB::AddressId& target, uint32 x, uint32 y,
                                                  const HVariant& lowerLimit, const HVariant& upperLimit,
                                                  uint32 incType, int32 minimum, uint32 muteEnable,
                                                  uint32 sensitivity, uint32 acceleration, uint8 factor,
                                                  Expression::IExpressionCollection* expressions) {
    setUp(collection, target, x, y, lowerLimit, upperLimit, factor, expressions);
    m_incType = incType;
    m_minimum = minimum;
    m_muteEnable = muteEnable;
    m_sensitivity = sensitivity;
    m_acceleration = acceleration;
    return HLIB_OK;
}

bool KRVInCmdParameterEditLUXSwitch::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return acceptsType(type, m_target.isTwoState());
}

// The step argument is unused, so a press counts once and its direction comes from m_incType
// alone.
uint32 KRVInCmdParameterEditLUXSwitch::onTriggerEvent(int) {
    if (!ready(__LINE__))
        return FT_E_FAIL;
    HVariant currentValue;
    if (!m_target.read(currentValue))
        return failed(__LINE__, kEvent);
    const bool up = m_incType == 0;
    const PDB::ParameterInfo& info = m_target.info();
    if (m_target.isTwoState()) {
        // Uses the parameter's own range, not the switch's limits. Any value other than the
        // minimum goes to the minimum, and the comparison is made before any conversion to an
        // integer.
        return write(currentValue != info.minValue() ? info.minValue() : info.maxValue(), kEvent);
    }
    const int32 current = currentValue.toInt32();
    // Brings a low or muted value back in one press: with a minimum of -60, a press at -80 writes
    // -60, and normal steps start with the next press. It returns before the clamp, so the limits
    // do not apply to it.
    if (up && current < m_minimum)
        return write(HVariant(m_minimum), kEvent);
    // Read before the mute test because that test needs the lower limit.
    const int32 low = m_low.toInt32();
    const int32 high = m_high.toInt32();
    // The mute step goes below the lower limit on purpose: it is not clamped.
    if (!up && m_muteEnable != 0 && isMuteStep(m_target, current, low))
        return write(HVariant(kMuteLevel), kEvent);
    uint32 count = 0;
    // Sensitivity, acceleration and direction decide how many positions this press covers. On
    // failure nothing is written.
    if (!editStepCount(m_sensitivity, m_acceleration, up, count))
        return failed(__LINE__, kEvent);
    int32 next = 0;
    // Only the direction is passed, as 1 or -1; the distance is in count.
    if (!stepPositions(*m_rule, attributes(), currentValue, low, high, count, up ? 1 : -1, next))
        return failed(__LINE__, kEvent);
    // With limits -60 and 10, a step from 9 to 12 writes 10. The upper limit is applied last, so
    // it wins if the limits are crossed.
    if (next < low)
        next = low;
    if (next > high)
        next = high;
    return write(HVariant(next), kEvent);
}

uint32 KRVInCmdParameterEditLUXSwitch::toIndicator(FuncTrigger::TriggerMode, uint32 basisPoints,
                                                   Expression::ColorFormat* colours, uint32 count) const {
    // The indicator needs a ready command although the rule is not passed on here.
    if (!ready(__LINE__))
        return FT_E_FAIL;
    return switchIndicator(m_target, basisPoints, colours, count, kSource, __LINE__,
                           "KRVInCmdParameterEditLUXSwitch::toIndicator");
}

KRVInCmdParameterEditLUXSwitchFactory::KRVInCmdParameterEditLUXSwitchFactory()
    : AbstractInputCommandFactory(kNames, sizeof kNames / sizeof kNames[0]) {}

// The ports are not used: values 1 and 2 give the element to edit. The attribute becomes the write
// factor, and a failed allocation returns null before any setup value is read.
FuncTrigger::IInputCommand* KRVInCmdParameterEditLUXSwitchFactory::createInstanceImpl(uint32, uint32,
                                                                                      uint8 attribute) {
    KRVInCmdParameterEditLUXSwitch* command = new (std::nothrow) KRVInCmdParameterEditLUXSwitch();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), getValue(3), getValue(4), getValue(5).toUInt32(),
                              getValue(6).toInt32(), getValue(7).toUInt32(), getValue(8).toUInt32(),
                              getValue(9).toUInt32(), attribute, &BASALT::getExpressionCollection());
    return command;
}

} // namespace KRV
