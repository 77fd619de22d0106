// Interface of one group of component presets (one component id and preset type): store,
// recall, duplicate and clear numbered presets, their information, and the group's lock.
#ifndef PRESET_IPRESETFACADE_H
#define PRESET_IPRESETFACADE_H

#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_PresetContentsList.h"

#include <string>

namespace KRV {

// n is a preset number; factor the set-source byte of the writes an operation makes.
class IPresetFacade {
public:
    virtual ~IPresetFacade() {}
    virtual bool isNull() const = 0;
    virtual uint32 startCheck() = 0;
    virtual uint32 stopCheck() = 0;
    virtual uint32 cyclicCheck() = 0;
    virtual uint32 refresh() = 0;
    virtual uint32 store(uint32 n, std::string const& title, std::string const& comment, uint8 factor) = 0;
    virtual uint32 update(uint32 n, uint8 factor) = 0;
    virtual uint32 recall(uint32 n, uint8 factor) = 0;
    virtual uint32 duplicate(uint32 source, uint32 destination, std::string const& title,
                             std::string const& comment, uint8 factor) = 0;
    virtual uint32 clear(uint32 n, uint8 factor) = 0;
    virtual bool isProtect(uint32 n) const = 0;
    virtual uint32 setProtect(uint32 n, bool on, uint8 factor) = 0;
    virtual std::string title(uint32 n) const = 0;
    virtual uint32 setTitle(uint32 n, std::string const& title, uint8 factor) = 0;
    virtual std::string comment(uint32 n) const = 0;
    virtual uint32 setComment(uint32 n, std::string const& comment, uint8 factor) = 0;
    virtual uint32 updatePresetInfo(uint32 n, uint8 factor) = 0;
    virtual PDB::IParameterDB& presetInfo(uint32 n) = 0;
    virtual PDB::IParameterDB const& presetInfo(uint32 n) const = 0;
    virtual uint32 readLock() const = 0;
    virtual uint32 readUnlock() const = 0;
    virtual uint32 writeLock() = 0;
    virtual uint32 writeUnlock() = 0;
    virtual uint32 componentId() const = 0;
    virtual std::string presetType() const = 0;
    virtual PDB::PresetContentsList const& contentsList() const = 0;
    virtual uint32 printDebug() const = 0;
};

} // namespace KRV

#endif // PRESET_IPRESETFACADE_H
