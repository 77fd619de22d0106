// What the three parameter editors share: a target element edited between the command's own
// limits through the target's value rule, set from levels and positions alike.
#ifndef KRVINCMDEDITORBASE_H
#define KRVINCMDEDITORBASE_H

#include "KRVFuncTriggerTarget.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_IInputCommand.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVInCmdEditorBase : public FuncTrigger::IInputCommand {
public:
    bool isActiveOnLock() const override { return false; }
    // Writes 1 or 0.
    uint32 onTriggerActiveState(bool active) override;
    // The value at the position between the limits.
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;

protected:
    // source and className name the device-log lines and debug breaks; not owned.
    KRVInCmdEditorBase(const char* source, const char* className);

    void setUp(PDB::ParameterDBCollection* collection, const PDB::AddressId& target, uint32 x, uint32 y,
               const HVariant& low, const HVariant& high, uint8 factor,
               Expression::IExpressionCollection* expressions);
    // Events and positions always, levels when allowed.
    static bool acceptsType(FuncTrigger::TriggerType type, bool levels);
    // A command that no factory set up has no collection or rule: a debug break.
    bool ready(unsigned int line) const;
    Expression::PrmAttribute attributes() const;
    // The write's result, or the operation's failure line and 0x80000000.
    uint32 write(const HVariant& value, const char* operation);
    uint32 failed(unsigned int line, const char* operation) const;

    const char* m_source;
    const char* m_className;
    KRVFuncTriggerTarget m_target;
    HVariant m_low;
    HVariant m_high;
    uint8 m_factor;
    const Expression::IExpression* m_rule;
};

} // namespace KRV

#endif // KRVINCMDEDITORBASE_H
