// Fills an output facade with the device's function factories for one output source and binds it
// to that source's setup area.
#ifndef KRVOUTPUTCOMMANDFACADESETUP_H
#define KRVOUTPUTCOMMANDFACADESETUP_H

#include "functrigger_IOutputCommandEventListener.h"
#include "functrigger_OutputCommandFacade.h"
#include "hlib_defs.h"

namespace KRV {

// Each returns 0 whatever registration and initialisation gave; the facade's own state tells.
uint32 initializeOutputCommandFacadeForGPI(FuncTrigger::OutputCommandFacade& facade,
                                           FuncTrigger::IOutputCommandEventListener* listener);
uint32 initializeOutputCommandFacadeForProgramChange(FuncTrigger::OutputCommandFacade& facade,
                                                     FuncTrigger::IOutputCommandEventListener* listener);
uint32 initializeOutputCommandFacadeForControlChange(FuncTrigger::OutputCommandFacade& facade,
                                                     FuncTrigger::IOutputCommandEventListener* listener);

} // namespace KRV

#endif // KRVOUTPUTCOMMANDFACADESETUP_H
