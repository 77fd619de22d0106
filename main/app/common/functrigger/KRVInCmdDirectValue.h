// Sets a parameter to a stored value on every event of its port.
#ifndef KRVINCMDDIRECTVALUE_H
#define KRVINCMDDIRECTVALUE_H

#include "KRVFuncTriggerTarget.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVInCmdDirectValue : public FuncTrigger::IInputCommand {
public:
    KRVInCmdDirectValue();

    uint32 initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& target, uint32 x,
                      uint32 y, const HVariant& value, uint8 factor,
                      Expression::IExpressionCollection* expressions);

    // Events only.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return false; }
    uint32 onTriggerActiveState(bool active) override;
    // Writes the stored value, whatever the report's value.
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    // The target rule's own lamps.
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

protected:
    bool ready(const char* source, unsigned int line) const;
    uint32 write(const HVariant& value, const char* source, const char* where);

    KRVFuncTriggerTarget m_target;
    HVariant m_value;
    uint8 m_factor;
    const Expression::IExpression* m_rule;
};

// The stored value is taken as a signed 32-bit number.
class KRVInCmdDirectValueFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdDirectValueFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDDIRECTVALUE_H
