/*
 * Turns knob movements into integer parameter values and draws the result on an LED ring. An event
 * reads the target, then either takes the mute step or moves along the rule's positions, stops at
 * the nominal value and clamps to the limits before writing. toIndicator rereads the target,
 * converts both the current and the nominal value to ring ratios and lets litLamps turn those into
 * a lamp count. Nothing is cached between the two, so the ring follows the database even when
 * something else changes the parameter.
 */
#include "KRVInCmdParameterEditLUXKnob.h"

#include "common_BasaltExpression.h"
#include "hlib_cfg.h"

#include <cmath>
#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdParameterEditLUXKnob";
constexpr const char* kEvent = "onTriggerEvent";
constexpr const char* kIndicator = "toIndicator";

// The ring's scale: positions 0 to 999,999.
constexpr uint32 kRingSteps = 1000000;
constexpr double kRingLast = 999999.0;
// Divides the plain scale, and is also the highest nominal ratio accepted, which keeps kRingLast
// minus that ratio at 1 or more.
constexpr double kRingBelowLast = 999998.0;

} // namespace

KRVInCmdParameterEditLUXKnob::KRVInCmdParameterEditLUXKnob()
    : KRVInCmdEditorBase(kSource, "KRVInCmdParameterEditLUXKnob"), m_muteEnable(0), m_sensitivity(0),
      m_acceleration(0), m_nominalOn(0), m_nominalValue(0), m_nominalLedPosition(0) {}

uint32 KRVInCmdParameterEditLUXKnob::initialize(PDB::ParameterDBCollection* collection,
                                                const PDB::AddressId& target, uint32 x, uint32 y,
                                                const HVariant& lowerLimit, const HVariant& upperLimit, int32,
                                                uint32 muteEnable, uint32 sensitivity, uint32 acceleration,
                                                uint32 nominalOn, int32 nominalValue,
                                                uint32 nominalLedPosition, uint8 factor,
                                                Expression::IExpressionCollection* expressions) {
    setUp(collection, target, x, y, lowerLimit, upperLimit, factor, expressions);
    m_muteEnable = muteEnable;
    m_sensitivity = sensitivity;
    m_acceleration = acceleration;
    m_nominalOn = nominalOn;
    m_nominalValue = nominalValue;
    m_nominalLedPosition = nominalLedPosition;
    return HLIB_OK;
}

bool KRVInCmdParameterEditLUXKnob::acceptTriggerType(FuncTrigger::TriggerType type) const {
    const PDB::ParameterInfo& info = m_target.info();
    // Either end is enough, so a target ranging from 0 to 100 takes active states as well as a
    // two-state one.
    return acceptsType(type, numberIs(info.minValue(), 0) || numberIs(info.maxValue(), 1));
}

uint32 KRVInCmdParameterEditLUXKnob::onTriggerEvent(int step) {
    if (!ready(__LINE__))
        return FT_E_FAIL;
    // No movement is a success and touches nothing; here step 0 is not a toggle.
    if (step == 0)
        return HLIB_OK;
    HVariant currentValue;
    if (!m_target.read(currentValue))
        return failed(__LINE__, kEvent);
    const int32 current = currentValue.toInt32();
    const int32 low = m_low.toInt32();
    const int32 high = m_high.toInt32();
    // Stays at the mute level when the block below is skipped.
    int32 next = kMuteLevel;
    // The mute step goes below the lower limit on purpose: it is not clamped.
    if (!(step < 0 && m_muteEnable != 0 && isMuteStep(m_target, current, low))) {
        uint32 count = 0;
        if (!editStepCount(m_sensitivity, m_acceleration, step > 0, count))
            return failed(__LINE__, kEvent);
        if (!stepPositions(*m_rule, attributes(), currentValue, low, high, count, step, next)) {
            return failed(__LINE__, kEvent);
        }
        // With a nominal value of 0, a turn from -5 to 3 stops at 0. The next turn starts on 0, so
        // neither comparison holds and it moves on freely. This precedes the clamp, so a nominal
        // value outside the limits still ends within them.
        if (m_nominalOn != 0) {
            // One turn never passes the nominal value.
            if ((step < 0 && current > m_nominalValue && m_nominalValue > next) ||
                (step > 0 && current < m_nominalValue && m_nominalValue < next)) {
                next = m_nominalValue;
            }
        }
        if (next < low)
            next = low;
        if (next > high)
            next = high;
    }
    return write(HVariant(next), kEvent);
}

uint32 KRVInCmdParameterEditLUXKnob::litLamps(int32 current, uint32 ratio, uint32 nominalRatio,
                                              uint32 count) const {
    // Also covers a muted value, which lies below the lower limit. Tested first, so equal limits
    // give a dark ring.
    if (current <= m_low.toInt32())
        return 0;
    if (current >= m_high.toInt32())
        return count;
    // In double and clamped to the ring: a nominal lamp beyond the ring, or 0, must neither
    // light lamps past it nor convert an out-of-range float.
    const double rc = ratio;
    const double rn = nominalRatio;
    const double lamps = count;
    double lit = 0.0;
    // Both ratio tests guard divisions: the lower part divides by the nominal ratio, the upper
    // part by its distance from the top.
    if (m_nominalOn != 0 && nominalRatio > 0 && rn <= kRingBelowLast) {
        const double p = m_nominalLedPosition;
        if (ratio == nominalRatio) {
            lit = p;
        } else if (ratio > nominalRatio) {
            // Spreads the lamps beyond the nominal one over the rest of the scale. With 11 lamps,
            // nominal lamp 6 and nominal ratio 500000, a ratio of 500001 lights 7, 750000 lights 6
            // + 2 + 1 = 9, and 999999 lights all 11.
            lit = p + std::trunc((rc - rn - 1.0) / (kRingLast - rn) * (lamps - p)) + 1.0;
        } else {
            // With nominal lamp 6 at 500000, a ratio of 250000 gives 0.5 * 5 + 1 = 3.5, so 3
            // lamps, and 499999 gives 5. At position 1 the formula would give 1, the same as at
            // the nominal value, so that case is kept dark.
            lit = m_nominalLedPosition == 1 ? 0.0 : std::trunc(rc / rn * (p - 1.0) + 1.0);
        }
    } else {
        // The added 1 keeps at least one lamp lit for any value above the lower limit. With 11
        // lamps, ratio 0 lights 1 and 500000 lights 6.
        lit = std::trunc(rc / kRingBelowLast * (lamps - 1.0) + 1.0);
    }
    // The negated test also catches a NaN, for which every ordered comparison is false.
    if (!(lit > 0.0))
        return 0;
    return lit >= lamps ? count : static_cast<uint32>(lit);
}

uint32 KRVInCmdParameterEditLUXKnob::toIndicator(FuncTrigger::TriggerMode, uint32,
                                                 Expression::ColorFormat* colours, uint32 count) const {
    if (!lampsGiven(colours, count, kSource, __LINE__) || !ready(__LINE__))
        return FT_E_FAIL;
    HVariant currentValue;
    if (!m_target.read(currentValue))
        return failed(__LINE__, kIndicator);
    const Expression::PrmAttribute attr = attributes();
    uint32 ratio = 0;
    uint32 nominalRatio = 0;
    if (HLIB_FAILED(m_rule->toRatio(ratio, kRingSteps, currentValue, attr))) {
        return failed(__LINE__, kIndicator);
    }
    // Converted even when the nominal stop is off, so a nominal value the rule rejects fails the
    // whole indicator.
    const uint32 r = m_rule->toRatio(nominalRatio, kRingSteps, HVariant(m_nominalValue), attr);
    if (HLIB_FAILED(r))
        return failed(__LINE__, kIndicator);
    const uint32 lit = litLamps(currentValue.toInt32(), ratio, nominalRatio, count);
    for (uint32 i = 0; i < count; ++i)
        setLamp(colours[i], i < lit);
    return r;
}

KRVInCmdParameterEditLUXKnobFactory::KRVInCmdParameterEditLUXKnobFactory()
    : AbstractInputCommandFactory(kKnobSetupNames, kKnobSetupNameCount) {}

// Values follow the order of kKnobSetupNames, the list KRVInCmdKnobAssignLUXSwitch copies to the
// knob, so a change of order affects both. Value 5 is the minimum, which initialize ignores.
FuncTrigger::IInputCommand* KRVInCmdParameterEditLUXKnobFactory::createInstanceImpl(uint32, uint32,
                                                                                    uint8 attribute) {
    KRVInCmdParameterEditLUXKnob* command = new (std::nothrow) KRVInCmdParameterEditLUXKnob();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), getValue(3), getValue(4), getValue(5).toInt32(),
                              getValue(6).toUInt32(), getValue(7).toUInt32(), getValue(8).toUInt32(),
                              getValue(9).toUInt32(), getValue(10).toInt32(), getValue(11).toUInt32(),
                              attribute, &BASALT::getExpressionCollection());
    return command;
}

} // namespace KRV
