// A panel switch that hands the panel's knob to the parameter the switch is set up for: it copies
// its knob setup to the knob, makes the knob a parameter editor and lights its lamp.
#ifndef KRVINCMDKNOBASSIGNLUXSWITCH_H
#define KRVINCMDKNOBASSIGNLUXSWITCH_H

#include "KRVFuncTriggerTarget.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_UniqId.h"

namespace KRV {

class KRVInCmdKnobAssignLUXSwitch : public FuncTrigger::IInputCommand {
public:
    // Room for the setup ids; the first kKnobSetupNameCount are used.
    static constexpr uint32 kSetupIdCapacity = 20;
    // A panel's device number is its UniqId less this.
    static constexpr uint32 kPanelUniqIdBase = 61401;

    KRVInCmdKnobAssignLUXSwitch();

    // Builds the switch's and the knob's setup ids in the facade's database and panel. 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, uint32 instanceId, const PDB::UniqId& panel,
                      const PDB::AddressId& target, uint32 portX, uint32 portY, uint8 factor,
                      Expression::IExpressionCollection* expressions);

    // Events only.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return false; }
    uint32 onTriggerActiveState(bool active) override;
    // The result of the last setup read; the knob is updated whether or not a read failed.
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    // Lit while the knob belongs to a switch of this column.
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    bool ready(unsigned int line) const;
    PDB::AddressId targetSwitchAddress() const;

    KRVFuncTriggerTarget m_target;
    uint32 m_portX;
    uint32 m_portY;
    PDB::AddressId m_switchSetup[kSetupIdCapacity];
    PDB::AddressId m_knobSetup[kSetupIdCapacity];
    PDB::AddressId m_knobFunction;
    PDB::UniqId m_panel;
    uint8 m_factor;
    const Expression::IExpression* m_rule;
};

class KRVInCmdKnobAssignLUXSwitchFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdKnobAssignLUXSwitchFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDKNOBASSIGNLUXSWITCH_H
