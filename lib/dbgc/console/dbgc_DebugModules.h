// The debug console's module table and the handlers of its six modules.
#ifndef DBGC_DEBUGMODULES_H
#define DBGC_DEBUGMODULES_H

#include "dbgc_DebugConsole.h"
#include "hlib_defs.h"

namespace DBGC {

// Top, Thread, Component, PDB, PrmSet, SDPlay; row 0 is the home module.
extern const DBG_MODULE_INFO gDebugModuleTable[];
[[nodiscard]] uint32 getDebugModuleTableSize();

// The instance id of the database the Component module's show, get and set work on; changed only
// by its "inst" command, on the console thread.
extern uint32 gInstanceId;

uint32 dbgTopModule(DebugConsole& console, uint32 argc, const StringElement* argv);
uint32 dbgThreadModule(DebugConsole& console, uint32 argc, const StringElement* argv);
uint32 dbgComponentModule(DebugConsole& console, uint32 argc, const StringElement* argv);
uint32 dbgPDBModule(DebugConsole& console, uint32 argc, const StringElement* argv);
uint32 dbgParamSetModule(DebugConsole& console, uint32 argc, const StringElement* argv);
uint32 dbgSDPlayModule(DebugConsole& console, uint32 argc, const StringElement* argv);

}  // namespace DBGC

#endif  // DBGC_DEBUGMODULES_H
