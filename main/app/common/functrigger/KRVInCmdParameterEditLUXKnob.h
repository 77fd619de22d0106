// A panel knob that edits a parameter: turns step it with sensitivity and acceleration, a mute
// step below the lower limit and a stop at the nominal value; its LED ring shows the value.
#ifndef KRVINCMDPARAMETEREDITLUXKNOB_H
#define KRVINCMDPARAMETEREDITLUXKNOB_H

#include "KRVInCmdEditorBase.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_AbstractInputCommandFactory.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

// The limits are the knob's lower and upper limit.
class KRVInCmdParameterEditLUXKnob : public KRVInCmdEditorBase {
public:
    KRVInCmdParameterEditLUXKnob();

    // The minimum is one of the knob's setup values but takes no part in editing. 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& target, uint32 x,
                      uint32 y, const HVariant& lowerLimit, const HVariant& upperLimit, int32 minimum,
                      uint32 muteEnable, uint32 sensitivity, uint32 acceleration, uint32 nominalOn,
                      int32 nominalValue, uint32 nominalLedPosition, uint8 factor,
                      Expression::IExpressionCollection* expressions);

    // Types 2 and 3; type 1 when the target's minimum is 0 or its maximum is 1.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    // Moves the value by step positions of the turn's scale, used once whatever its size.
    uint32 onTriggerEvent(int step) override;
    // The ring: lamps 0 to L − 1 lit, the rest of the count darkened.
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    // The lit count of a ring of count lamps.
    uint32 litLamps(int32 current, uint32 ratio, uint32 nominalRatio, uint32 count) const;

    uint32 m_muteEnable;
    uint32 m_sensitivity;
    uint32 m_acceleration;
    uint32 m_nominalOn;
    int32 m_nominalValue;
    uint32 m_nominalLedPosition;
};

class KRVInCmdParameterEditLUXKnobFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdParameterEditLUXKnobFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDPARAMETEREDITLUXKNOB_H
