// A MIDI control-change output that follows a parameter: its position between the setup's
// minimum and maximum as a controller value of 0 to 127.
#ifndef KRVOUTCMDPARAMETEREDITFORCONTROLCHANGE_H
#define KRVOUTCMDPARAMETEREDITFORCONTROLCHANGE_H

#include "KRVFuncTriggerTarget.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_AbstractOutputCommandFactory.h"
#include "functrigger_IOutputCommand.h"
#include "functrigger_IParameterWatcher.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVOutCmdParameterEditForControlChange : public FuncTrigger::IOutputCommand,
                                               public FuncTrigger::IParameterWatcher {
public:
    // Controller values run from 0 to 127.
    static constexpr uint32 kSteps = 128;

    KRVOutCmdParameterEditForControlChange();

    // minimum and maximum keep the type they were read with; the rule is the watched parameter's. 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& watched, uint32 x,
                      uint32 y, const HVariant& minimum, const HVariant& maximum,
                      Expression::IExpressionCollection* expressions,
                      FuncTrigger::IOutputCommandEventListener* listener);

    bool acceptReceiveType(FuncTrigger::ReceiveType type) const override;
    // Its element of the watched parameter.
    FuncTrigger::ParameterWatch watchedParameter() const override;
    // A change of the element sends its value, whatever the output type; 0, or 0x80000000 without
    // a listener. A value that cannot be read or converted is logged and sends nothing.
    uint32 onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db,
                               uint32 componentIndex, uint32 parameterIndex, uint32 x, uint32 y) override;
    uint32 onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                           const HVariant& value) override;
    uint32 reevaluate(const FuncTrigger::OutPortInfo& port) override;

private:
    uint32 send(const FuncTrigger::OutPortInfo& port);

    KRVFuncTriggerTarget m_watched;
    HVariant m_minimum;
    HVariant m_maximum;
    const Expression::IExpression* m_rule;
    FuncTrigger::IOutputCommandEventListener* m_listener;
};

class KRVOutCmdParameterEditForControlChangeFactory : public FuncTrigger::AbstractOutputCommandFactory {
public:
    KRVOutCmdParameterEditForControlChangeFactory();
    FuncTrigger::IOutputCommand*
    createInstanceImpl(uint32 portX, uint32 portY,
                       FuncTrigger::IOutputCommandEventListener* listener) override;
};

} // namespace KRV

#endif // KRVOUTCMDPARAMETEREDITFORCONTROLCHANGE_H
