// Setting the object component up for one of its sizes, optionally after DeviceControl has
// initialised the device's memories.
#ifndef OAK_OAKSYSTEMINITIALIZATION_H
#define OAK_OAKSYSTEMINITIALIZATION_H

#include "hlib_defs.h"

#include <map>

namespace OAK {

class PDBLink;
class PresetPEQ;
class SceneList;

// Component id to its scene list, as the operations facade keeps them.
typedef std::map<uint32, SceneList*> SceneListMap;

// 0 when name is one of the component's "Initialization/AvailableComponentName" elements, else
// 0x80000000.
HLIB_NODISCARD uint32 isValidComponentName(uint32 componentId, char const* name);
// An available size name "X/Y/Z" as its three counts; outputs are written only on success.
HLIB_NODISCARD uint32 getChNum(uint32 componentId, char const* name, uint32& x, uint32& y, uint32& z);
// "withInitialization=Yes" or "=No" exactly; anything else 0x80000000 with need kept.
HLIB_NODISCARD uint32 isNeedInitialization(char const* flag, bool& need);

// Runs on the component's OSC thread only. The pending pointers belong to the facade, which
// outlives this object.
class SystemInitialization {
public:
    SystemInitialization() = default;
    virtual ~SystemInitialization() = default;
    SystemInitialization(SystemInitialization const&) = delete;
    SystemInitialization& operator=(SystemInitialization const&) = delete;

    // Keeps what the finish refreshes; 0x80000000 and nothing kept when any is null.
    HLIB_NODISCARD uint32 willInitialization(PDBLink* link, SceneListMap* sceneLists, PresetPEQ* presetPEQ);
    // "withInitialization=No" finishes at once; "withInitialization=Yes" posts "Initialize" to
    // DeviceControl (0x80000000 when the post fails); the answer leads to didInitialization.
    HLIB_NODISCARD uint32 initialization(uint32 componentId, char const* name, char const* flag);
    // Writes the size and refreshes the pending link set, scene list and PEQ clipboard; 0.
    uint32 didInitialization();
    // True when nothing is pending.
    bool isFinished() const;

    uint32 getComponentId() const { return componentId; }
    uint32 getObaNum() const { return obaNum; }
    uint32 getSpeakerNum() const { return speakerNum; }
    uint32 getSubwooferNum() const { return subwooferNum; }

private:
    uint32 componentId = 0;
    uint32 obaNum = 0;
    uint32 speakerNum = 0;
    uint32 subwooferNum = 0;
    PDBLink* pendingLink = nullptr;
    SceneListMap* pendingSceneLists = nullptr;
    PresetPEQ* pendingPresetPEQ = nullptr;
};

}  // namespace OAK

#endif  // OAK_OAKSYSTEMINITIALIZATION_H
