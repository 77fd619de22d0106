// Makes and destroys the preset facades of the known preset types.
#ifndef PRESET_PRESETFACADEFACTORY_H
#define PRESET_PRESETFACADEFACTORY_H

#include "hlib_defs.h"
#include "preset_IPresetFacade.h"

#include <string>

namespace KRV {

class PresetFacadeFactory {
public:
    // The parameter arrays a "Scene" preset holds, in the order they are listed.
    static constexpr uint32 kSceneContentsNum = 59;
    static char const* const kSceneContents[kSceneContentsNum];
    static constexpr uint32 kSceneCapacity = 1000;

    // Null for an unknown type (only "Scene" is known, case-sensitive) or when the facade cannot
    // be made or set up.
    static IPresetFacade* create(uint32 componentId, std::string const& presetType);
    // Leaves null and the null facade alone.
    static uint32 destroy(IPresetFacade* facade);
};

} // namespace KRV

#endif // PRESET_PRESETFACADEFACTORY_H
