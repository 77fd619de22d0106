// Sets or toggles its own port's lock flag; it keeps acting while the source is locked, so a
// port can unlock the source again.
#ifndef KRVINCMDLOCK_H
#define KRVINCMDLOCK_H

#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVInCmdLock : public FuncTrigger::IInputCommand {
public:
    KRVInCmdLock();

    // locked: the facade's base address + "/Locked"; the command's element is (portX, 0). 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, uint8 factor, const PDB::AddressId& locked,
                      uint32 portX);

    // Active states and events.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return true; }
    uint32 onTriggerActiveState(bool active) override;
    // Toggles the flag; 0.
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    PDB::ParameterDBCollection* m_collection;
    uint8 m_factor;
    PDB::AddressId m_locked;
    uint32 m_portX;
};

class KRVInCmdLockFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdLockFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDLOCK_H
