// Sets or toggles the device mute ("DeviceMute" of "ServerSetup").
#ifndef KRVINCMDDEVICEMUTE_H
#define KRVINCMDDEVICEMUTE_H

#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

// An input command bound to one fixed parameter, so its factory needs no setup names. It must be
// initialized before a trigger can have an effect.
class KRVInCmdDeviceMute : public FuncTrigger::IInputCommand {
public:
    KRVInCmdDeviceMute();

    // Resolves "DeviceMute" in the collection's "ServerSetup". 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, uint8 factor);

    // Active states and events.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return false; }
    // Writes the level itself instead of toggling, so a repeated report of the same state asks for
    // the same value again. FT_E_FAIL without a collection.
    uint32 onTriggerActiveState(bool active) override;
    // Toggles the mute; 0.
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    // Null until initialize; not deleted by this class.
    PDB::ParameterDBCollection* m_collection;
    // Passed with every write; kDirectFactor until initialize replaces it.
    uint8 m_factor;
    // Set only by initialize with a non-null collection.
    PDB::AddressId m_mute;
};

class KRVInCmdDeviceMuteFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdDeviceMuteFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDDEVICEMUTE_H
