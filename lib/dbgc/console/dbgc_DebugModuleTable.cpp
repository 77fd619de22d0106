#include "dbgc_DebugModules.h"

namespace DBGC {

namespace {
constexpr uint32 kModuleCount = 6;
}

// The descriptions are printed as they stand in the Top module's help.
const DBG_MODULE_INFO gDebugModuleTable[kModuleCount] = {
    {"Top", dbgTopModule, "基本コマンド"},
    {"Thread", dbgThreadModule, "Threadコマンド"},
    {"Component", dbgComponentModule, "Componentコマンド"},
    {"PDB", dbgPDBModule, "PDBコマンド"},
    {"PrmSet", dbgParamSetModule, "ParameterSetコマンド"},
    {"SDPlay", dbgSDPlayModule, "SDPlayコマンド"},
};

uint32 getDebugModuleTableSize() { return kModuleCount; }

}  // namespace DBGC
