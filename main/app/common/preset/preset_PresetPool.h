// The preset files of one preset directory: one preset object per file, kept current with the
// pool's own changes and, when checked, with the directory's.
#ifndef PRESET_PRESETPOOL_H
#define PRESET_PRESETPOOL_H

#include "fcache_VDir.h"
#include "hlib_defs.h"
#include "pdb_Attributes.h"
#include "pdb_IParameterDB.h"
#include "pdb_PresetContentsList.h"
#include "pdb_UniqId.h"

#include <map>
#include <memory>
#include <string>

namespace PDB {
class PresetData;
}

namespace KRV {

class PresetPool : public FILECACHE::IVDirTreeCallback {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    // Every preset of a pool includes the parameters that are not recallable.
    static PDB::ImportAttr const m_ImportAttr;

    PresetPool();
    ~PresetPool() override;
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

    // File names are plain names inside the directory; any other is refused with E_FAIL.
    uint32 store(std::string const& fileName, PDB::PresetContentsList const& contents,
                 std::string const& presetType, std::string const& title, std::string const& comment,
                 uint8 factor);
    PDB::PresetData* find(std::string const& fileName);
    uint32 recall(std::string const& fileName, PDB::UniqId const& uid, uint8 factor);
    uint32 deletePreset(std::string const& fileName, uint8 factor);
    uint32 erasePresetData(std::string const& fileName);
    // The copy replaces an existing destination file only once it is complete.
    uint32 duplicate(std::string const& sourceName, std::string const& destinationName,
                     std::string const& title, std::string const& comment, uint8 factor);
    bool isExist(std::string const& fileName) const;
    PDB::IParameterDB& presetInfo(std::string const& fileName);
    PDB::IParameterDB const& presetInfo(std::string const& fileName) const;
    uint32 updatePresetInfo(std::string const& fileName, uint8 factor);
    uint32 printDebugInfo() const;

    void onDirStatusChanged(ChangeReason reason, char const* name) override;
    // onDirStatusChanged with its result.
    uint32 dirStatusChanged(ChangeReason reason, char const* name);

    std::string const& name() const { return m_name; }
    std::string const& directory() const { return m_directory; }
    uint32 capacity() const { return m_capacity; }

private:
    // A preset object for a file of this pool, initialised with contents.
    HLIB_NODISCARD uint32 initPreset(PDB::PresetData& preset, PDB::PresetContentsList const& contents) const;
    // A new preset object of the file, or null when it cannot be made or loaded.
    std::unique_ptr<PDB::PresetData> loadPreset(std::string const& fileName) const;
    std::string fullPath(std::string const& fileName) const;

    std::string m_name;
    std::string m_directory;
    uint32 m_capacity;
    FILECACHE::VDir m_dir;
    std::map<std::string, std::unique_ptr<PDB::PresetData>> m_presets;
};

} // namespace KRV

#endif // PRESET_PRESETPOOL_H
