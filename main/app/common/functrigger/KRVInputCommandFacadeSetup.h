// Fills an input facade with the device's function factories for one input source and binds it
// to that source's setup area.
#ifndef KRVINPUTCOMMANDFACADESETUP_H
#define KRVINPUTCOMMANDFACADESETUP_H

#include "functrigger_InputCommandFacade.h"
#include "hlib_defs.h"
#include "pdb_UniqId.h"

namespace KRV {

// Each returns 0 whatever registration and initialisation gave; the facade's own state tells.
uint32 initializeInputCommandFacadeForGPI(FuncTrigger::InputCommandFacade& facade);
uint32 initializeInputCommandFacadeForLUXSwitch(const PDB::UniqId& panel,
                                                FuncTrigger::InputCommandFacade& facade);
uint32 initializeInputCommandFacadeForLUXKnob(const PDB::UniqId& panel,
                                              FuncTrigger::InputCommandFacade& facade);
uint32 initializeInputCommandFacadeForProgramChange(FuncTrigger::InputCommandFacade& facade);
uint32 initializeInputCommandFacadeForControlChange(FuncTrigger::InputCommandFacade& facade);

} // namespace KRV

#endif // KRVINPUTCOMMANDFACADESETUP_H
