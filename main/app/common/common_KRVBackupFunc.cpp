/*
 * Keeps the memories of a set of databases in a current file and one older generation. backup
 * moves the current file to the ".old" name before it writes a new one, and restore falls back to
 * the older file when the current one cannot be imported. Requests only raise a flag, which
 * checkPendedBackup turns into a write once the pending time has passed. initialize has to succeed
 * first: an empty file name marks an object that is not set up.
 */
#include "common_KRVBackupFunc.h"

#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "hlib_cfg.h"
#include "oswrap.h"

namespace KRV {

namespace {

const char kSrc[] = "main/app/common/common_KRVBackupFunc";
constexpr uint32 kFail = 0x80000000u;
// The previous generation's name is the file's own with this appended.
const char kOldSuffix[] = ".old";

uint32 systemClock() {
    uint32 ms = 0;
    (void)oswrap_Get1msCount(&ms);
    return ms;
}

}  // namespace

#define KRV_LOG(...)                                  \
    do {                                              \
        hlib_cfg_devicelog_head(kSrc, __LINE__);      \
        hlib_cfg_devicelog_msg(__VA_ARGS__);          \
    } while (0)

KRVBackupFunc::KRVBackupFunc(Clock clock)
    : m_clock(clock != nullptr ? clock : &systemClock), m_pending(false), m_lastTime(0), m_pendingTime(0) {}

KRVBackupFunc::~KRVBackupFunc() {}

uint32 KRVBackupFunc::now() const { return m_clock(); }

std::string KRVBackupFunc::currentPath() const {
    return FILECACHE::MBDF::makeFullPath(m_directory.c_str(), m_fileName.c_str());
}

std::string KRVBackupFunc::oldName() const { return m_fileName + kOldSuffix; }

bool KRVBackupFunc::hasRestorableFile(const std::string& directory, const std::string& fileName,
                                      const char* productName) {
    const std::string path = FILECACHE::MBDF::makeFullPath(directory.c_str(), fileName.c_str());
    // Tests the same two names, in the same order, as restore tries.
    return PDB::BackupFile::isBackupOf(path.c_str(), productName) ||
           PDB::BackupFile::isBackupOf((path + kOldSuffix).c_str(), productName);
}

uint32 KRVBackupFunc::initialize(const std::string& directory, const std::string& fileName,
                                 const char* productName, uint32 version, const std::vector<PDB::PDBTableItem>& list,
                                 uint32 pendingTimeMs) {
    if (fileName.empty()) {
        return kFail;
    }
    m_directory = directory;
    m_fileName = fileName;
    if (HLIB_FAILED(PDB::BackupFile::initialize(productName, version, list, directory.c_str()))) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        // Half set up, a backup would go to the base's old folder (the working folder at first).
        m_fileName.clear();
        m_directory.clear();
        return kFail;
    }
    // Starts the waiting time now, so the first deferred backup waits for the full pending time.
    m_lastTime = now();
    m_pendingTime = pendingTimeMs;
    return 0;
}

uint32 KRVBackupFunc::restore(bool backupAfterwards) {
    if (m_fileName.empty()) {
        return kFail;
    }
    uint32 r = importFromFile(m_fileName.c_str());
    if (!HLIB_FAILED(r)) {
        KRV_LOG("[i] KRVBackupFunc::restore - Memories were restored from backup file[%s].\n", m_fileName.c_str());
        if (backupAfterwards) {
            (void)backup();
        }
    } else {
        const std::string old = oldName();
        r = importFromFile(old.c_str());
        if (HLIB_FAILED(r)) {
            KRV_LOG("[E] KRVBackupFunc::restore - Cannot restore memories from backup file[%s].\n", old.c_str());
        } else {
            KRV_LOG("[i] KRVBackupFunc::restore - Backup file was corruped when previous power-off. Memories were "
                    "restored from old backup file[%s].\n",
                    old.c_str());
        }
        // Two rounds, because the first may move an unreadable current file to the old name; the
        // second replaces that with the copy just written, leaving fresh data in both.
        if (backupAfterwards) {
            (void)backup();
            (void)backup();
        }
    }
    m_lastTime = now();
    return r;
}

uint32 KRVBackupFunc::backup() {
    if (m_fileName.empty()) {
        return kFail;
    }
    const std::string current = currentPath();
    const std::string old = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), oldName().c_str());
    // Without a current file the old one is the last complete generation: it stays.
    if (FILECACHE::FileAccessor::isExist(current.c_str())) {
        // Frees the old name for the rename. A failure here or in the rename is only logged, so
        // the new file is still written.
        if (FILECACHE::FileAccessor::isExist(old.c_str()) &&
            HLIB_FAILED(FILECACHE::FileAccessor::remove(old.c_str(), false))) {
            KRV_LOG("[E] KRVBackupFunc::backup - Cannot remove old backup file[%s]!\n", oldName().c_str());
        }
        if (HLIB_FAILED(FILECACHE::FileAccessor::rename(current.c_str(), old.c_str()))) {
            KRV_LOG("[E] KRVBackupFunc::backup - Cannot rename previous backup file[%s]!\n", current.c_str());
        }
    }
    if (HLIB_FAILED(exportToFile(m_fileName.c_str()))) {
        KRV_LOG("[E] KRVBackupFunc::backup - Cannot backup memories[%s]!\n", m_fileName.c_str());
        return kFail;
    }
    KRV_LOG("[i] KRVBackupFunc::backup - memory backuped. [%s]\n", m_fileName.c_str());
    // Cleared only after a successful write: a failed deferred backup stays pending and due, so
    // the next check tries again.
    m_pending = false;
    m_lastTime = now();
    return 0;
}

uint32 KRVBackupFunc::requestBackup() {
    // Does not restart the waiting time, so several requests before it ends lead to one write.
    m_pending = true;
    return 0;
}

uint32 KRVBackupFunc::checkPendedBackup() {
    if (!m_pending) {
        return 0;
    }
    if (!isTimerExpired()) {
        return 1;
    }
    return backup();
}

bool KRVBackupFunc::isTimerExpired() const {
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives 32
    // ms.
    return static_cast<uint32>(now() - m_lastTime) >= m_pendingTime;
}

// The second backup moves the first one's file to the old name, so both files hold the present
// memories.
uint32 KRVBackupFunc::backupForcely() {
    if (m_fileName.empty()) {
        return kFail;
    }
    (void)backup();
    (void)backup();
    return 0;
}

}  // namespace KRV
