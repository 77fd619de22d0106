// Stand-in: the Thread, Component, PDB, PrmSet and SDPlay modules are not built yet; their rows
// exist so that the module list is complete, and each handler refuses every command without
// printing. The modules themselves take their place in their own files.
#include "dbgc_DebugModules.h"

namespace DBGC {

uint32 dbgThreadModule(DebugConsole&, uint32, const StringElement*) { return HLIB_E_FAIL; }

uint32 dbgComponentModule(DebugConsole&, uint32, const StringElement*) { return HLIB_E_FAIL; }

uint32 dbgPDBModule(DebugConsole&, uint32, const StringElement*) { return HLIB_E_FAIL; }

uint32 dbgParamSetModule(DebugConsole&, uint32, const StringElement*) { return HLIB_E_FAIL; }

uint32 dbgSDPlayModule(DebugConsole&, uint32, const StringElement*) { return HLIB_E_FAIL; }

}  // namespace DBGC
