/*
 * Gives an output facade the commands that one kind of output may use, and binds it to that kind's
 * area of the "Setup" database. The three functions follow one pattern: register factories under
 * their function names, then initialise the facade with the area and the listener. Registration
 * comes first, so the factories are in place when the facade is bound.
 */
#include "KRVOutputCommandFacadeSetup.h"

#include "KRVFuncTriggerTarget.h"
#include "KRVOutCmdAlert.h"
#include "KRVOutCmdDirectValue.h"
#include "KRVOutCmdLocked.h"
#include "KRVOutCmdParameterEdit.h"
#include "KRVOutCmdParameterEditForControlChange.h"
#include "KRVOutCmdSDSongPlay.h"
#include "KRVOutCmdSnapshotRecall.h"
#include "pdb_UniqId.h"

namespace KRV {

using FuncTrigger::IOutputCommandEventListener;
using FuncTrigger::OutputCommandFacade;

// The widest choice of the three: parameter edits, direct values, the lock, alerts and the song
// player. A command offered for this source needs its factory registered here, under the name that
// the setup stores.
uint32 initializeOutputCommandFacadeForGPI(OutputCommandFacade& facade,
                                           IOutputCommandEventListener* listener) {
    (void)facade.addFactory<KRVOutCmdParameterEditFactory>("Parameter/ParamEdit");
    (void)facade.addFactory<KRVOutCmdDirectValueFactory>("Parameter/DirectValue");
    (void)facade.addFactory<KRVOutCmdLockedFactory>("GPILock");
    (void)facade.addFactory<KRVOutCmdAlertFactory>("Alert");
    // A blank between the words, as the name is stored.
    (void)facade.addFactory<KRVOutCmdSDSongPlayFactory>("SDSong Play");
    (void)facade.initialize("Setup", PDB::UniqId(0), "GPIOutput", listener, kDirectFactor);
    return HLIB_OK;
}

// Snapshot recall is the one function offered here, so program changes do not follow parameters.
uint32 initializeOutputCommandFacadeForProgramChange(OutputCommandFacade& facade,
                                                     IOutputCommandEventListener* listener) {
    (void)facade.addFactory<KRVOutCmdSnapshotRecallFactory>("SnapshotRecall");
    (void)facade.initialize("Setup", PDB::UniqId(0), "MIDI/ProgramChange", listener, kDirectFactor);
    return HLIB_OK;
}

// The function name is the same as for GPI, but it leads to another class: here the command sends
// a controller value instead of a GPI state or edge. The names therefore need to be unique only
// within one facade.
uint32 initializeOutputCommandFacadeForControlChange(OutputCommandFacade& facade,
                                                     IOutputCommandEventListener* listener) {
    (void)facade.addFactory<KRVOutCmdParameterEditForControlChangeFactory>("Parameter/ParamEdit");
    (void)facade.initialize("Setup", PDB::UniqId(0), "MIDI/ControlChange", listener, kDirectFactor);
    return HLIB_OK;
}

} // namespace KRV
