// Configuration of a preset facade: whose presets, of which type, holding what, and how many.
#ifndef PRESET_PRESETCONFIGDATA_H
#define PRESET_PRESETCONFIGDATA_H

#include "hlib_defs.h"
#include "pdb_PresetContentsList.h"

#include <string>

namespace KRV {

struct PresetConfigData {
    uint32 componentId = 0;
    std::string presetType;
    PDB::PresetContentsList contents;
    // The most preset files the directory holds.
    uint32 capacity = 0;
};

} // namespace KRV

#endif // PRESET_PRESETCONFIGDATA_H
