// Memory backup of a list of databases into one file, with a delayed ("pending") backup.
// Stand-in: it keeps what it was initialised with and touches no file, so no backup is ever
// written or restored; the backup that writes and reads the container file replaces it here.
#ifndef COMMON_KRVBACKUPFUNC_H
#define COMMON_KRVBACKUPFUNC_H

#include "hlib_defs.h"
#include "pdb_PDBTableItem.h"

#include <string>
#include <vector>

namespace KRV {

class KRVBackupFunc {
public:
    static constexpr uint32 E_NOT_BUILT = 0x80000000u;

    KRVBackupFunc();
    virtual ~KRVBackupFunc();

    uint32 initialize(const std::string& folder, const std::string& fileName, const char* productName, uint32 version,
                      const std::vector<PDB::PDBTableItem>& list, uint32 delayMs);
    // Each answers E_NOT_BUILT.
    HLIB_NODISCARD uint32 restore(bool backupAfterwards);
    HLIB_NODISCARD uint32 backup();
    HLIB_NODISCARD uint32 backupForcely();
    HLIB_NODISCARD uint32 requestBackup();
    HLIB_NODISCARD uint32 checkPendedBackup();

    bool isInitialized() const { return m_initialized; }
    const std::string& folder() const { return m_folder; }
    const std::string& fileName() const { return m_fileName; }
    const std::string& productName() const { return m_productName; }
    uint32 version() const { return m_version; }
    const std::vector<PDB::PDBTableItem>& list() const { return m_list; }
    uint32 delayMs() const { return m_delayMs; }

private:
    bool m_initialized;
    std::string m_folder;
    std::string m_fileName;
    std::string m_productName;
    uint32 m_version;
    std::vector<PDB::PDBTableItem> m_list;
    uint32 m_delayMs;
};

}  // namespace KRV

#endif  // COMMON_KRVBACKUPFUNC_H
