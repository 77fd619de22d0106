// Preset files: the values of a list of contents captured into a container of type "Preset" with
// an info block, kept in memory, written to and read from a file and recalled into a component.
#ifndef PDB_PRESETFILE_H
#define PDB_PRESETFILE_H

#include "fcache_MBDF.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_Attributes.h"
#include "pdb_ContainerFile.h"
#include "pdb_IParameterDB.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_PresetContentsList.h"
#include "pdb_UniqId.h"

#include <string>

namespace PDB {

class PresetData {
public:
    static constexpr uint32 kInfoAddressNum = 13;

    PresetData();
    virtual ~PresetData();
    PresetData(PresetData const&) = delete;
    PresetData& operator=(PresetData const&) = delete;

    // The info is built from the collection's "PresetInfo" when it exists; a null preset type
    // leaves "Info/PresetType" at its default.
    HLIB_NODISCARD uint32 initialize(char const* productName, uint32 version, uint32 dataVersion,
                                     char const* presetType, PresetContentsList const& contents,
                                     ImportAttr const& attr, char const* directory);
    // Keeps the import attributes and the file name.
    uint32 clear();

    bool isValid() const;
    bool isCached() const;
    uint32 unCache();
    bool isProtected() const;

    // Captures the current values with the given info. An item naming nothing present is skipped;
    // any other failure ends the store with its code and leaves nothing cached.
    HLIB_NODISCARD uint32 store(IParameterDB const& info);
    HLIB_NODISCARD uint32 update();
    HLIB_NODISCARD uint32 applyPresetInfo(IParameterDB const& info);

    // The records' own uniq ids are not used: uid names the component written.
    HLIB_NODISCARD uint32 recall(IParameterDB& db, UniqId const& uid, bool noRecallBracket);
    // The parameters of keep stay at their current values.
    HLIB_NODISCARD uint32 recall(IParameterDB& db, UniqId const& uid, PresetContentsList const& keep,
                                 bool noRecallBracket);

    // File names are plain names inside the directory.
    HLIB_NODISCARD uint32 saveAs(char const* name);
    HLIB_NODISCARD uint32 copyTo(char const* name);
    HLIB_NODISCARD uint32 save();
    HLIB_NODISCARD static uint32 makeFileName(std::string& name);
    HLIB_NODISCARD uint32 load(char const* name);
    HLIB_NODISCARD uint32 remove();

    uint32 exportBinarySize() const;
    HLIB_NODISCARD uint32 exportBinary(void* buffer, uint32 size) const;
    // Leaves the info as it is.
    HLIB_NODISCARD uint32 importBinary(void const* data, uint32 size);

    std::string const& productName() const { return m_productName; }
    uint32 version() const { return m_version; }
    uint32 dataVersion() const { return m_dataVersion; }
    std::string const& directory() const { return m_directory; }
    PresetContentsList const& contents() const { return m_contents; }
    ImportAttr const& importAttr() const { return m_importAttr; }
    FILECACHE::MBDF const& container() const { return m_container; }
    std::string const& fileName() const { return m_fileName; }
    // Detached and without lock: its owner's lock covers it.
    LocalParameterDB& info() { return m_info; }
    LocalParameterDB const& info() const { return m_info; }

private:
    HLIB_NODISCARD uint32 _save(char const* name);
    FILECACHE::MBDF::iterator infoBlock();
    uint32 importInfo();
    // Type checks, the info and the contents of a container just read.
    uint32 readContainer(bool withInfo);
    uint32 renewUuid();

    std::string m_productName;
    uint32 m_version;
    uint32 m_dataVersion;
    std::string m_directory;
    PresetContentsList m_contents;
    ImportAttr m_importAttr;
    FILECACHE::MBDF m_container;
    std::string m_fileName;
    LocalParameterDB m_info;
    AddressId m_infoAddresses[kInfoAddressNum];
};

}  // namespace PDB

#endif  // PDB_PRESETFILE_H
