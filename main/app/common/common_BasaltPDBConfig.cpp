/*
 * Constant table of the parameter databases, read by bounds-checked position.
 */
#include "common_BasaltPDBConfig.h"

namespace BASALT {

// Each row's index equals its position, which getPDBConfig() relies on: 5 gives "VDLocalSetup".
// Insert, remove or reorder rows only with both kept equal.
const PDBConfigItem gPDBConfigTable[kPDBConfigNum] = {
    {0, "Profile", "PRF", 1},      {1, "Status", "STT", 1},       {2, "Setup", "SET", 2},
    {3, "ServerSetup", "SVS", 3},  {4, "DLocalSetup", "DLC", 0},  {5, "VDLocalSetup", "VDL", 0},
    {6, "ParamSetInfo", "PST", 0}, {7, "SnapshotInfo", "SSI", 0}, {8, "PresetInfo", "PSI", 0},
    {9, "ProjectInfo", "PJI", 0},  {10, "Component", "CMP", 2},
};

uint32 getPDBConfigNum() { return kPDBConfigNum; }

const PDBConfigItem* getPDBConfig(unsigned int index) {
    return index < kPDBConfigNum ? &gPDBConfigTable[index] : nullptr;
}

}  // namespace BASALT
