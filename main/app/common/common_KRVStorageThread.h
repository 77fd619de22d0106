// Export of the device's log files or the user's stored files into a folder on a medium, one
// directory entry per local event of the owner thread that embeds it; and the alerts of file-system
// and file-cache errors.
#ifndef COMMON_KRVSTORAGETHREAD_H
#define COMMON_KRVSTORAGETHREAD_H

#include "common_BasaltAppThread.h"
#include "fsw.h"
#include "hlib_defs.h"
#include "info_BasaltProductInfo.h"
#include "tms_AbstractMessage.h"

#include <string>

namespace STORAGE {

// Each requests one alert by the code (finish alerts for a code >= 0) and returns the code.
uint32 storage_sendFswErrorWarning(unsigned int code, bool load);
uint32 storage_sendFileCacheErrorWarning(unsigned int code, bool load);
// A file-cache code as the file system's.
[[nodiscard]] uint32 storage_toFswError(unsigned int code);

// Never started as a thread of its own: the owner passes it every message and local event.
class KRVStorageThread : public BASALT::BasaltAppThread {
public:
    // The private start below is another function; the thread's own start stays callable.
    using BASALT::BasaltAppThread::start;
    typedef std::string (BASALT::BasaltProductInfo::*PathGetter)() const;

    // One folder to export.
    struct T_TARGET_DIRECTORY {
        uint32 dataFolderId;  // for dataPath(); 12 means none
        PathGetter getter;    // used when present
        bool pack;            // subfolders become archive files
    };

    static constexpr uint32 kQueueCapacity = 3;
    static constexpr uint32 kNoDataFolder = 12;
    static constexpr uint32 kBusyBit = 0x04u;

    static constexpr uint32 E_FAIL = 0x80000000u;
    static constexpr uint32 E_ARG = 0x80000001u;
    static constexpr uint32 E_BUSY = 0x80000006u;
    static constexpr uint32 E_FULL = 0x80000014u;
    static constexpr uint32 E_NOMEM = 0x80001001u;
    static constexpr uint32 E_INVAL = 0x8000F000u;
    static constexpr uint32 E_NOT_SET_UP = 0x8000FFFFu;

    // Available bytes of the file system holding a path; 0 when unknown.
    typedef unsigned long long (*FreeSpaceQuery)(const char* path);
    // Tests put their own in; null restores the file-system statistics.
    static void setFreeSpaceQuery(FreeSpaceQuery query);

    KRVStorageThread();
    ~KRVStorageThread() override;

    // A non-null owner replaces the owner (the object itself at first); event 0 means not set up.
    void setup(const BASALT::BasaltAppThread* owner, unsigned int event);
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onReceiveLocalEvent(unsigned int event) override;
    // Ends a running export without a reply and clears the busy mark; 0, or the failure of the
    // busy mark's write (as the end of an export, a cancel and a start report it).
    uint32 clear();

    [[nodiscard]] static unsigned long long getDiskFreeSpace(const std::string& path);
    // The current target's folder, or "".
    [[nodiscard]] std::string currentTargetDir() const;
    // The next entry name of an open folder into a growable buffer the caller owns.
    uint32 createNextFileName(char** buffer, unsigned int* size, void* directory);

    [[nodiscard]] bool isExporting() const { return m_targets != nullptr; }
    [[nodiscard]] const BASALT::BasaltAppThread* owner() const { return m_owner; }
    [[nodiscard]] unsigned int localEvent() const { return m_event; }

    // The entries at most this deep below a target count for its files and size.
    static constexpr uint32 kCountDepth = 3;
    [[nodiscard]] static uint32 countFiles(const std::string& path);
    [[nodiscard]] static unsigned long long directorySize(const std::string& path);

private:
    uint32 start(const T_TARGET_DIRECTORY* targets, uint32 count, const char* destination, bool alert);
    void reset();
    uint32 setBusyMark(bool on);
    uint32 openTarget(uint32 index);
    uint32 sendOwnerEvent();
    uint32 exportEntry(const char* name);
    uint32 finishTarget();
    uint32 fail(uint32 error);
    static void sendShortReply(const TMS::AbstractMessage& request, uint32 result);
    static uint32 packFolder(const std::string& source, const std::string& destination);

    const BASALT::BasaltAppThread* m_owner;
    unsigned int m_event;
    const T_TARGET_DIRECTORY* m_targets;
    uint32 m_targetCount;
    uint32 m_currentTarget;
    std::string m_exportFolder;
    bool m_alertWanted;
    FSW_DIR m_dir;
    char* m_name;
    unsigned int m_nameSize;
    TMS::AbstractMessage m_reply;
    bool m_busyFailureLogged;
};

}  // namespace STORAGE

#endif  // COMMON_KRVSTORAGETHREAD_H
