// Snapshot files: the values of a list of contents and link groups captured into a container of
// type "Snapshot" with an info record, kept in memory, written to and read from a file, recalled
// into the live databases and edited in place.
#ifndef PDB_SNAPSHOTFILE_H
#define PDB_SNAPSHOTFILE_H

#include "fcache_MBDF.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_Attributes.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_SnapshotContentsList.h"

#include <string>
#include <vector>

namespace PDB {

// A plain name inside a directory, nothing that can reach another folder: not empty, "." or "..",
// without "/" or "\\", and a valid file name.
bool isPlainFileName(char const* name);

// A new name of 32 upper-case hexadecimal digits of a fresh UUID, "." and the extension when it is
// not empty; PDB_E_FAIL and an empty name when the result is not a valid file name.
HLIB_NODISCARD uint32 makeUuidFileName(std::string& out, std::string const& extension);

class SnapshotData {
public:
    static constexpr uint32 kInfoAddressNum = 13;

    SnapshotData();
    virtual ~SnapshotData();
    SnapshotData(SnapshotData const&) = delete;
    SnapshotData& operator=(SnapshotData const&) = delete;

    // The info is built from the collection's "SnapshotInfo" when it exists; lock null means none.
    HLIB_NODISCARD uint32 initialize(char const* productName, unsigned int version, unsigned int dataVersion,
                                     SnapshotContentsList const& contents, ImportAttr const& attr,
                                     char const* directory, IMutex* lock);
    uint32 setLinkGroupList(std::vector<unsigned int> const& list);
    // Keeps the import attributes and the file name.
    uint32 clear();

    bool isValid() const;
    bool isCached() const;
    uint32 unCache();
    bool isProtected() const;
    SnapshotContentsList contentsListWithLinkGroup() const;
    IParameterDB& getPDB(std::string const& name);
    IParameterDB const& getPDB(std::string const& name) const;

    // Captures the current values with the given info. A store that cannot capture everything that
    // exists fails with the failure's code and leaves nothing cached.
    HLIB_NODISCARD uint32 store(IParameterDB const& info);
    HLIB_NODISCARD uint32 update();
    HLIB_NODISCARD uint32 copySnapshotInfo(IParameterDB const& info);
    HLIB_NODISCARD uint32 applySnapshotInfo(IParameterDB const& info);
    HLIB_NODISCARD uint32 clean(SnapshotContentsList const& contents, std::vector<unsigned int> const& linkGroups,
                                bool* changed);

    HLIB_NODISCARD uint32 recall();
    // The parameters of the list keep their current values; link groups are not recalled.
    HLIB_NODISCARD uint32 recall(SnapshotContentsList const& recallSafe);

    // File names are plain names inside the directory.
    HLIB_NODISCARD uint32 load(char const* fileName);
    HLIB_NODISCARD uint32 saveAs(char const* fileName);
    HLIB_NODISCARD uint32 copyTo(char const* fileName);
    HLIB_NODISCARD uint32 save();
    HLIB_NODISCARD uint32 remove() const;

    uint32 exportBinarySize() const;
    HLIB_NODISCARD uint32 exportBinary(void* buffer, unsigned int size) const;
    HLIB_NODISCARD uint32 importBinary(void const* data, unsigned int size);

    std::string const& productName() const { return m_productName; }
    uint32 version() const { return m_version; }
    uint32 dataVersion() const { return m_dataVersion; }
    std::string const& directory() const { return m_directory; }
    SnapshotContentsList const& contents() const { return m_contents; }
    ImportAttr const& importAttr() const { return m_importAttr; }
    std::vector<unsigned int> const& linkGroupList() const { return m_linkGroupList; }
    SnapshotContentsList const& linkGroupContents() const { return m_linkGroupContents; }
    std::string const& fileName() const { return m_fileName; }
    FILECACHE::MBDF const& container() const { return m_container; }
    ParameterDB& info() { return m_info; }
    ParameterDB const& info() const { return m_info; }

protected:
    HLIB_NODISCARD uint32 _save(char const* fileName);

private:
    bool infoBuilt() const { return m_infoBuilt; }
    // Whether what the item names is there now.
    static bool itemPresent(SnapshotContentsItem const& item);
    static bool linkGroupPresent(uint32 g);
    uint32 renewUuid();
    // The first "#PDB DB" block named after the info, or end().
    FILECACHE::MBDF::iterator infoBlock();
    uint32 importInfo();
    // Steps shared by load and the memory image: type checks, info, and the lists.
    uint32 readContainer(bool withInfo);
    void dropContainer();

    std::string m_productName;
    uint32 m_version;
    uint32 m_dataVersion;
    std::string m_directory;
    SnapshotContentsList m_contents;
    ImportAttr m_importAttr;
    FILECACHE::MBDF m_container;
    std::string m_fileName;
    ParameterDB m_info;
    bool m_infoBuilt;
    std::vector<uint8> m_infoBuffer;
    AddressId m_infoAddresses[kInfoAddressNum];
    std::vector<unsigned int> m_linkGroupList;
    SnapshotContentsList m_linkGroupContents;
};

}  // namespace PDB

#endif  // PDB_SNAPSHOTFILE_H
