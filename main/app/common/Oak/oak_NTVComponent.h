// The object component in the audio component collection: adding and removing it by a message
// that names it, and carrying its parameter values across a change of component.
// Stand-in in part: backup and restore need the preset container and answer a failure; the
// in-memory preset takes their place here.
#ifndef OAK_NTVCOMPONENT_H
#define OAK_NTVCOMPONENT_H

#include "hlib_defs.h"
#include "tms_AbstractMessage.h"

namespace VDevice {

class NTVComponent {
public:
    NTVComponent() = default;
    virtual ~NTVComponent() = default;

    // 0x80000000 for a message without "ComponentId" and "ComponentName" texts.
    uint32 backupComponent(TMS::AbstractMessage const& message);
    uint32 restoreComponent(TMS::AbstractMessage const& message);

    // Needs "ComponentId" and "ComponentName" texts and "NumX" and "NumY"; "Version" 1 when absent.
    static uint32 addComponent(TMS::AbstractMessage const& message);
    // Needs a "ComponentId" text.
    static uint32 removeComponent(TMS::AbstractMessage const& message);
};

} // namespace VDevice

#endif // OAK_NTVCOMPONENT_H
