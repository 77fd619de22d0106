// Memory backup of a list of databases: the current backup file and its previous generation
// (".old"), a deferred backup written at most once per pending time, and restore with fallback.
#ifndef COMMON_KRVBACKUPFUNC_H
#define COMMON_KRVBACKUPFUNC_H

#include "hlib_defs.h"
#include "pdb_BackupFile.h"
#include "pdb_PDBTableItem.h"

#include <string>
#include <vector>

namespace KRV {

class KRVBackupFunc : public PDB::BackupFile {
public:
    // The millisecond source; wraps at 2^32.
    using Clock = uint32 (*)();

    // clock null: the kernel-object layer's 1 ms counter.
    explicit KRVBackupFunc(Clock clock = nullptr);
    ~KRVBackupFunc() override;

    // The backup file of the current memories, in the user data's "Current" folder.
    static constexpr const char* kCurrentFileName = "CurrentBackupFile.bup";

    // Whether restore would find a backup of productName in directory: the file or its previous
    // generation reads as one.
    HLIB_NODISCARD static bool hasRestorableFile(const std::string& directory, const std::string& fileName,
                                                 const char* productName);

    // 0x80000000 for an empty file name or a list the backup file refuses.
    HLIB_NODISCARD uint32 initialize(const std::string& directory, const std::string& fileName,
                                     const char* productName, uint32 version,
                                     const std::vector<PDB::PDBTableItem>& list, uint32 pendingTimeMs);
    // The current file, else the old one; with backupAfterwards the memories are written back.
    // The result of the last import tried.
    HLIB_NODISCARD uint32 restore(bool backupAfterwards);
    // The current file moves to the old name, then the memories are written; 0 or 0x80000000.
    HLIB_NODISCARD uint32 backup();
    uint32 requestBackup();
    // 0 nothing pending, 1 pending and not yet due, else the result of backup().
    HLIB_NODISCARD uint32 checkPendedBackup();
    bool isTimerExpired() const;
    // Both generations written; 0 whatever the backups returned (0x80000000 without a file name).
    uint32 backupForcely();

    bool isPending() const { return m_pending; }
    const std::string& fileName() const { return m_fileName; }

private:
    std::string currentPath() const;
    std::string oldName() const;
    uint32 now() const;

    Clock m_clock;
    std::string m_directory;
    std::string m_fileName;
    bool m_pending;
    uint32 m_lastTime;
    uint32 m_pendingTime;
};

}  // namespace KRV

#endif  // COMMON_KRVBACKUPFUNC_H
