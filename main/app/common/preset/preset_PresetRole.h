// Which side of an editor link this process is on, as the preset operations decide it.
#ifndef PRESET_PRESETROLE_H
#define PRESET_PRESETROLE_H

namespace KRV {

struct PresetRole {
    // An editor synchronised with a real unit ("Sync"'s EditorState 10).
    static bool isOnlineClient();
    // No application type, or firmware: the process is the unit itself.
    static bool isServer();
};

} // namespace KRV

#endif // PRESET_PRESETROLE_H
