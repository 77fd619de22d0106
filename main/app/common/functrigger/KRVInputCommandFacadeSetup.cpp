/*
 * Decides which functions each input source can trigger. Each routine registers factories under
 * function names, then binds the facade to a setup area with a default factor and trigger mode.
 * One name can lead to different classes: "Parameter/ParamEdit" maps to three factories depending
 * on the source, so a change to one of them does not reach all sources.
 */
#include "KRVInputCommandFacadeSetup.h"

#include "KRVFuncTriggerTarget.h"
#include "KRVInCmdDeviceMute.h"
#include "KRVInCmdDirectValue.h"
#include "KRVInCmdDirectValueLUXSwitch.h"
#include "KRVInCmdEmergencyIn.h"
#include "KRVInCmdKnobAssignLUXSwitch.h"
#include "KRVInCmdLock.h"
#include "KRVInCmdParameterEdit.h"
#include "KRVInCmdParameterEditLUXKnob.h"
#include "KRVInCmdParameterEditLUXSwitch.h"
#include "KRVInCmdSDPlayPause.h"
#include "KRVInCmdSDPlaySelectPlay.h"
#include "KRVInCmdSnapshotRecall.h"

namespace KRV {

using FuncTrigger::InputCommandFacade;

// The widest set, with eight functions; device mute, GPI lock and emergency input are registered
// for no other source here.
uint32 initializeInputCommandFacadeForGPI(InputCommandFacade& facade) {
    (void)facade.addFactory<KRVInCmdSnapshotRecallFactory>("SnapshotRecall");
    (void)facade.addFactory<KRVInCmdParameterEditFactory>("Parameter/ParamEdit");
    (void)facade.addFactory<KRVInCmdDirectValueFactory>("Parameter/DirectValue");
    (void)facade.addFactory<KRVInCmdDeviceMuteFactory>("DeviceMute");
    (void)facade.addFactory<KRVInCmdLockFactory>("GPILock");
    (void)facade.addFactory<KRVInCmdEmergencyInFactory>("EmergencyIn");
    (void)facade.addFactory<KRVInCmdSDPlaySelectPlayFactory>("SDPlay/SelectPlay");
    (void)facade.addFactory<KRVInCmdSDPlayPauseFactory>("SDPlay/Pause");
    // The GPI default mode has no trigger type; every port has its own input type.
    (void)facade.initialize("Setup", PDB::UniqId(0), "GPIInput", kDirectFactor,
                            FuncTrigger::TRIGGER_MODE_NONE);
    return HLIB_OK;
}

// The caller supplies the panel's id because the area is a "Component"; the "Setup" sources pass
// id 0 instead. Parameter editing and direct values use switch-specific factories under the same
// names as for GPI.
uint32 initializeInputCommandFacadeForLUXSwitch(const PDB::UniqId& panel, InputCommandFacade& facade) {
    (void)facade.addFactory<KRVInCmdSnapshotRecallFactory>("SnapshotRecall");
    (void)facade.addFactory<KRVInCmdParameterEditLUXSwitchFactory>("Parameter/ParamEdit");
    (void)facade.addFactory<KRVInCmdDirectValueLUXSwitchFactory>("Parameter/DirectValue");
    (void)facade.addFactory<KRVInCmdKnobAssignLUXSwitchFactory>("Parameter/KnobAssign");
    (void)facade.addFactory<KRVInCmdSDPlaySelectPlayFactory>("SDPlay/SelectPlay");
    (void)facade.addFactory<KRVInCmdSDPlayPauseFactory>("SDPlay/Pause");
    (void)facade.initialize("Component", panel, "LUXSwitch", kDirectFactor,
                            FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE);
    return HLIB_OK;
}

uint32 initializeInputCommandFacadeForLUXKnob(const PDB::UniqId& panel, InputCommandFacade& facade) {
    (void)facade.addFactory<KRVInCmdParameterEditLUXKnobFactory>("Parameter/ParamEdit");
    (void)facade.initialize("Component", panel, "LUXKnob", kDirectFactor,
                            FuncTrigger::TRIGGER_MODE_EVERY_REPORT);
    return HLIB_OK;
}

// Snapshot recall is the sole function here, and that command accepts events alone. A mode whose
// reports came as another trigger type would be refused by it.
uint32 initializeInputCommandFacadeForProgramChange(InputCommandFacade& facade) {
    (void)facade.addFactory<KRVInCmdSnapshotRecallFactory>("SnapshotRecall");
    (void)facade.initialize("Setup", PDB::UniqId(0), "MIDI/ProgramChange", kDirectFactor,
                            FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE);
    return HLIB_OK;
}

// Continuous mode needs commands that can use a value. The snapshot and SD player commands return
// FT_E_FAIL from onTriggerContinuousValue, so adding them here would also mean changing those
// handlers.
uint32 initializeInputCommandFacadeForControlChange(InputCommandFacade& facade) {
    (void)facade.addFactory<KRVInCmdParameterEditFactory>("Parameter/ParamEdit");
    (void)facade.initialize("Setup", PDB::UniqId(0), "MIDI/ControlChange", kDirectFactor,
                            FuncTrigger::TRIGGER_MODE_CONTINUOUS);
    return HLIB_OK;
}

} // namespace KRV
