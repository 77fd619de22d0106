// A GPI contact that puts the device into emergency mode while active.
#ifndef KRVINCMDEMERGENCYIN_H
#define KRVINCMDEMERGENCYIN_H

#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_defs.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVInCmdEmergencyIn : public FuncTrigger::IInputCommand {
public:
    KRVInCmdEmergencyIn();

    uint32 initialize(PDB::ParameterDBCollection* collection, uint8 factor);

    // Active states only; it acts while the source is locked.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return true; }
    // Asks "DeviceControl" to enter or leave emergency mode; the send's result.
    uint32 onTriggerActiveState(bool active) override;
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    [[maybe_unused]] PDB::ParameterDBCollection* m_collection;
    uint8 m_factor;
};

class KRVInCmdEmergencyInFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdEmergencyInFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDEMERGENCYIN_H
