// The object component in the audio component collection: adding and removing it by a message
// that names it, and carrying its parameter values across a change of component.
#ifndef OAK_NTVCOMPONENT_H
#define OAK_NTVCOMPONENT_H

#include "hlib_defs.h"
#include "pdb_PresetFile.h"
#include "tms_AbstractMessage.h"

namespace VDevice {

class NTVComponent {
public:
    NTVComponent() = default;
    virtual ~NTVComponent() = default;
    NTVComponent(NTVComponent const&) = delete;
    NTVComponent& operator=(NTVComponent const&) = delete;

    // Copies every parameter of the component "ComponentId" (a decimal text) into memory, once
    // "ComponentName" is that component's type; 0x80000000, the copy kept, otherwise.
    HLIB_NODISCARD uint32 backupComponent(TMS::AbstractMessage const& message);
    // Writes the last copy into the component "ComponentId"; the copy stays.
    HLIB_NODISCARD uint32 restoreComponent(TMS::AbstractMessage const& message);

    // Needs "ComponentId" and "ComponentName" texts and "NumX" and "NumY"; "Version" 1 when absent.
    static uint32 addComponent(TMS::AbstractMessage const& message);
    // Needs a "ComponentId" text.
    static uint32 removeComponent(TMS::AbstractMessage const& message);

    PDB::PresetData const& presetData() const { return m_presetData; }

private:
    // Never written to a file.
    PDB::PresetData m_presetData;
};

} // namespace VDevice

#endif // OAK_NTVCOMPONENT_H
