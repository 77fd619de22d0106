// One parameter set: its info database, contents, snapshot list and link groups, and the
// parameter-set file ("PrmSet" container, extension "krvp") it is loaded from and saved to.
#ifndef PRMSET_PARAMETERSET_H
#define PRMSET_PARAMETERSET_H

#include "fcache_MBDF.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_SnapshotContentsList.h"
#include "prmset_ParameterSetHandle.h"
#include "prmset_SnapshotItem.h"

#include <string>
#include <vector>

namespace PRMSET {

// Written into the parameter-set file's database image and contents records.
inline uint32 paramsetDataVersion() { return 0; }
// Handed to every snapshot file.
inline uint32 snapshotDataVersion() { return 0; }

class ParameterSet {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    static constexpr const char* kExtension = "krvp";
    static constexpr const char* kFileType = "PrmSet";
    static constexpr const char* kInfoName = "ParamSetInfo";

    enum AddressType : uint32 {
        PRODUCT_NAME = 0,
        PRODUCT_SUB_NAME = 1,
        DATA_TYPE = 2,
        PROTECT = 3,
        TITLE = 4,
        COMMENT = 5,
        OWNER_NAME = 6,
        UUID = 7,
        ID = 8,
        TIMESTAMP_YEAR = 9,
        TIMESTAMP_MONTH = 10,
        TIMESTAMP_DAY = 11,
        TIMESTAMP_HOUR = 12,
        TIMESTAMP_MINUTE = 13,
        TIMESTAMP_SECOND = 14,
        ADDRESS_TYPE_NUM = 15,
    };

    ParameterSet();
    ParameterSet(const ParameterSet&) = delete;
    ParameterSet& operator=(const ParameterSet&) = delete;
    virtual ~ParameterSet();

    // A new set in memory, named after the handle's UUID; nothing is written. dir null or empty
    // means ".".
    HLIB_NODISCARD uint32 initialize(const char* dir, const ParameterSetHandle& handle, uint32 id,
                                     const std::string& name, PDB::IMutex* mutex);
    // The set of an existing file in dir.
    HLIB_NODISCARD uint32 initialize(const char* dir, const std::string& fileName, PDB::IMutex* mutex);
    // Re-reads a file of the set's folder; on success it becomes the set's file. 0 or 0x80000000.
    HLIB_NODISCARD uint32 load(const std::string& fileName);
    // Stamps the UTC time and writes the file. 0 or 0x80000000.
    HLIB_NODISCARD uint32 save();
    // Nothing is written when a block cannot be built (0x80000000): a file already there stays.
    HLIB_NODISCARD uint32 writeFile(const std::string& path);
    // A file of another type or product, or a damaged one, gives 0x80000000 and changes nothing.
    // Snapshot entries whose names are not plain file names and contents records that do not read
    // whole are skipped with a warning.
    HLIB_NODISCARD uint32 readFile(const std::string& path);
    // Removes the file; the set stays in memory. 0 or 0x80000000.
    HLIB_NODISCARD uint32 deleteFile();
    uint32 finalize();

    bool isValid() const;
    ParameterSetHandle handle() const;
    // Invalid for a type of 15 or above or before the info database is set up.
    HVariant infoPrm(AddressType type, uint32 x, uint32 y) const;
    HLIB_NODISCARD uint32 setInfoPrm(AddressType type, uint32 x, uint32 y, const HVariant& value);

    const std::string& directory() const { return m_directory; }
    const std::string& fileName() const { return m_fileName; }
    std::string filePath() const;
    PDB::ParameterDB& info() { return m_info; }
    const PDB::ParameterDB& info() const { return m_info; }
    PDB::SnapshotContentsList& contents() { return m_contents; }
    const PDB::SnapshotContentsList& contents() const { return m_contents; }
    std::vector<SnapshotItem>& snapshotList() { return m_snapshotList; }
    const std::vector<SnapshotItem>& snapshotList() const { return m_snapshotList; }
    std::vector<uint32>& linkGroupList() { return m_linkGroupList; }
    const std::vector<uint32>& linkGroupList() const { return m_linkGroupList; }
    uint32 dataVersion() const { return m_dataVersion; }

private:
    uint32 setUpInfo(const char* dir, PDB::IMutex* mutex);
    // Adds each block after the first failure is built but not added; every failure is logged.
    uint32 buildContainer(FILECACHE::MBDF& container);

    std::string m_directory;
    std::string m_fileName;
    PDB::ParameterDB m_info;
    PDB::SnapshotContentsList m_contents;
    std::vector<SnapshotItem> m_snapshotList;
    std::vector<uint32> m_linkGroupList;
    uint32 m_dataVersion;
    bool m_infoReady;
    PDB::AddressId m_infoAddresses[ADDRESS_TYPE_NUM];
};

}  // namespace PRMSET

#endif  // PRMSET_PARAMETERSET_H
