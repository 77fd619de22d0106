// A panel switch that steps a parameter once per press, up or down by its increment type, or
// toggles a two-state parameter.
#ifndef KRVINCMDPARAMETEREDITLUXSWITCH_H
#define KRVINCMDPARAMETEREDITLUXSWITCH_H

#include "KRVInCmdEditorBase.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_AbstractInputCommandFactory.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

// The limits are the switch's lower and upper limit.
class KRVInCmdParameterEditLUXSwitch : public KRVInCmdEditorBase {
public:
    KRVInCmdParameterEditLUXSwitch();

    // incType 0 increments, any other value decrements. 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& target, uint32 x,
                      uint32 y, const HVariant& lowerLimit, const HVariant& upperLimit, uint32 incType,
                      int32 minimum, uint32 muteEnable, uint32 sensitivity, uint32 acceleration, uint8 factor,
                      Expression::IExpressionCollection* expressions);

    // Types 2 and 3; type 1 only for a two-state target.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    // One step in the increment type's direction, whatever the report's value.
    uint32 onTriggerEvent(int step) override;
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    uint32 m_incType;
    int32 m_minimum;
    uint32 m_muteEnable;
    uint32 m_sensitivity;
    uint32 m_acceleration;
};

class KRVInCmdParameterEditLUXSwitchFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdParameterEditLUXSwitchFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDPARAMETEREDITLUXSWITCH_H
