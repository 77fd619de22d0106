// The process's preset facades, found by component id and preset type. It holds them, never
// owns them.
#ifndef PRESET_PRESETFACADECOLLECTION_H
#define PRESET_PRESETFACADECOLLECTION_H

#include "hlib_defs.h"
#include "pdb_Mutex.h"
#include "preset_IPresetFacade.h"

#include <string>
#include <vector>

namespace KRV {

class PresetFacadeCollection {
public:
    static PresetFacadeCollection& getInstance();

    PresetFacadeCollection();
    ~PresetFacadeCollection();
    PresetFacadeCollection(PresetFacadeCollection const&) = delete;
    PresetFacadeCollection& operator=(PresetFacadeCollection const&) = delete;

    // The first facade added with this id and exactly this type; the null facade otherwise.
    IPresetFacade& get(uint32 componentId, std::string const& presetType) const;
    // Appends, also a facade already held.
    uint32 add(IPresetFacade& facade);
    // Removes every entry of the facade.
    uint32 remove(IPresetFacade& facade);

    // The same operation on every facade, under the collection's lock.
    uint32 startCheck();
    uint32 stopCheck();
    uint32 cyclicCheck();
    uint32 refresh();
    uint32 printDebug() const;

    uint32 size() const;

private:
    mutable PDB::ReadWriteMutex m_lock;
    std::vector<IPresetFacade*> m_facades;
};

} // namespace KRV

#endif // PRESET_PRESETFACADECOLLECTION_H
