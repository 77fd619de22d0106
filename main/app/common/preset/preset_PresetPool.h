// The preset files of one preset directory.
//
// Stand-in: this pool creates its directory and remembers name, directory and capacity, but it
// reads no preset file and writes none. It holds no presets, so every look-up misses and every
// operation that would change a file fails. The full pool, which caches each preset file of the
// directory, follows the directory's changes and stores, recalls, copies and deletes the files,
// replaces it behind the same operations.
#ifndef PRESET_PRESETPOOL_H
#define PRESET_PRESETPOOL_H

#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_PresetContentsList.h"
#include "pdb_UniqId.h"

#include <string>

namespace PDB {
class PresetData;
}

namespace KRV {

class PresetPool {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    PresetPool();
    ~PresetPool();
    PresetPool(PresetPool const&) = delete;
    PresetPool& operator=(PresetPool const&) = delete;

    // E_FAIL for a null name or directory, or when the directory cannot be created.
    HLIB_NODISCARD uint32 initialize(char const* name, char const* directory, uint32 capacity);
    uint32 refresh();
    uint32 finalize();
    uint32 clean();
    uint32 startCheck();
    uint32 stopCheck();
    uint32 cyclicCheck();
    uint32 itemNum() const;

    uint32 store(std::string const& fileName, PDB::PresetContentsList const& contents,
                 std::string const& presetType, std::string const& title, std::string const& comment,
                 uint8 factor);
    PDB::PresetData* find(std::string const& fileName);
    uint32 recall(std::string const& fileName, PDB::UniqId const& uid, uint8 factor);
    uint32 deletePreset(std::string const& fileName, uint8 factor);
    uint32 erasePresetData(std::string const& fileName);
    uint32 duplicate(std::string const& sourceName, std::string const& destinationName,
                     std::string const& title, std::string const& comment, uint8 factor);
    bool isExist(std::string const& fileName) const;
    PDB::IParameterDB& presetInfo(std::string const& fileName);
    PDB::IParameterDB const& presetInfo(std::string const& fileName) const;
    uint32 updatePresetInfo(std::string const& fileName, uint8 factor);
    uint32 printDebugInfo() const;

    std::string const& name() const { return m_name; }
    std::string const& directory() const { return m_directory; }
    uint32 capacity() const { return m_capacity; }

private:
    std::string m_name;
    std::string m_directory;
    uint32 m_capacity;
};

} // namespace KRV

#endif // PRESET_PRESETPOOL_H
