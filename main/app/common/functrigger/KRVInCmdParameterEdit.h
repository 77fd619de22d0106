// Edits a parameter from a GPI contact or a MIDI controller: a level, a toggle, increments or a
// position between the setup's minimum and maximum.
#ifndef KRVINCMDPARAMETEREDIT_H
#define KRVINCMDPARAMETEREDIT_H

#include "KRVInCmdEditorBase.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_AbstractInputCommandFactory.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

// The limits are the setup's minimum and maximum, kept with the type they were read with.
class KRVInCmdParameterEdit : public KRVInCmdEditorBase {
public:
    KRVInCmdParameterEdit();

    uint32 initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& target, uint32 x,
                      uint32 y, const HVariant& minimum, const HVariant& maximum, uint8 factor,
                      Expression::IExpressionCollection* expressions);

    // Types 2 and 3; type 1 only for a two-state target.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    // Step 0 toggles between maximum and minimum; any other step increments by that many clicks.
    uint32 onTriggerEvent(int step) override;
    // The target rule's own lamps.
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;
};

class KRVInCmdParameterEditFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdParameterEditFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDPARAMETEREDIT_H
