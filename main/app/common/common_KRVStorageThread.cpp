/*
 * Exports log or stored files into a given folder, one entry per event. An "ExportFiles" message
 * picks a table of source folders; the first one holding files is opened, the busy mark is set and
 * an event is sent. Each event copies or packs one entry and sends the next event, until the
 * folder is read through and the following one is opened. The end, a failure or a cancel of a
 * running export sends the stored reply, drops the export's state and clears the busy mark. Setup
 * must give a non-zero event beforehand.
 */
#include "common_KRVStorageThread.h"

#include "common_KRVArchiveNameMask.h"
#include "common_KRVFileNameFunc.h"
#include "fcache_ArchiveFile.h"
#include "hlib_WMSG.h"
#include "hlib_cfg.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_ThreadRepository.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace STORAGE {

namespace {

constexpr const char* kSourceFile = "main/app/common/common_KRVStorageThread.cpp";
constexpr uint32 kStatusDatabase = 1;
constexpr unsigned char kSetSource = 255;
// Entries with any of these attributes are never exported.
constexpr uint32 kSkippedAttributes = 0x04u | 0x08u | 0x20u;
constexpr uint32 kArchiveCompressionLevel = 6;

typedef KRVStorageThread::T_TARGET_DIRECTORY Target;
// Gone through in this order. In the folders marked true each subfolder is packed into an archive;
// in the first, subfolders are copied as they are.
const Target kAlertLogTargets[3] = {
    {KRVStorageThread::kNoDataFolder, &BASALT::BasaltProductInfo::userLogPath, false},
    {KRVStorageThread::kNoDataFolder, &BASALT::BasaltProductInfo::developLogPath, true},
    {KRVStorageThread::kNoDataFolder, &BASALT::BasaltProductInfo::coreDumpPath, true},
};
const Target kStoredFileTargets[1] = {
    {KRVStorageThread::kNoDataFolder, &BASALT::BasaltProductInfo::userfilePath, false},
};

// Counts the blocks open to ordinary users. 0 stands for a failed query too, which exportEntry
// then treats as a full storage.
unsigned long long statisticsFreeSpace(const char* path) {
    struct statvfs s;
    if (path == nullptr || statvfs(path, &s) != 0) return 0;
    return static_cast<unsigned long long>(s.f_bavail) * static_cast<unsigned long long>(s.f_frsize);
}

std::atomic<KRVStorageThread::FreeSpaceQuery> gFreeSpace{statisticsFreeSpace};

void logLine(unsigned line, const char* format, const char* text, uint32 code) {
    hlib_cfg_devicelog_head(kSourceFile, line);
    hlib_cfg_devicelog_msg(format, text, code);
}

bool isDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// A link may lead anywhere, outside the stored files too: it is not exported.
void logLinkLeftOut(const std::string& path) {
    hlib_cfg_devicelog_head(kSourceFile, __LINE__);
    hlib_cfg_devicelog_msg("[W] KRVStorageThread - a link is not exported [%s]\n", path.c_str());
}

bool isLink(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. An entry that cannot be examined
    // counts as no link.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Copies a folder as fsw_copyDir does, but leaves links out, and a failure ends nothing: the rest
// is copied and the failure returned afterwards, in fsw_copyDir's codes.
uint32 copyFolder(const std::string& from, const std::string& to) {
    if (fsw_makeDir(to.c_str()) != FSW_OK) return FSW_E_NOENT;
    FSW_DIR dir = nullptr;
    if (fsw_openDir(&dir, from.c_str()) != FSW_OK) return FSW_E_NOENT;
    uint32 r = FSW_OK;
    char name[FSW_DIR_NAME_SIZE];
    while (fsw_readDir(&dir, name, sizeof name) == FSW_OK) {
        if (isDotName(name)) continue;
        const std::string source = from + "/" + name;
        const std::string destination = to + "/" + name;
        struct stat st;
        // Stays a failure for anything that is neither link, folder nor regular file, such as a
        // socket or a pipe.
        uint32 one = FSW_E_DIROP;
        if (lstat(source.c_str(), &st) != 0) {
            one = FSW_E_DIROP;
        } else if (S_ISLNK(st.st_mode)) {
            logLinkLeftOut(source);
            continue;
        } else if (S_ISDIR(st.st_mode)) {
            one = copyFolder(source, destination);
        } else if (S_ISREG(st.st_mode)) {
            one = fsw_copy(source.c_str(), destination.c_str());
        }
        if (one != FSW_OK) r = FSW_E_DIROP;
    }
    (void)fsw_closeDir(&dir);
    return r;
}

std::string resolve(const Target& target) {
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    // A getter comes before a folder id. With neither, the path is empty and walk counts no files
    // in it, so start passes the target over.
    if (target.getter != nullptr) return (info.*target.getter)();
    if (target.dataFolderId < KRVStorageThread::kNoDataFolder)
        return info.dataPath(static_cast<BASALT::DataDirId>(target.dataFolderId));
    return std::string();
}

// The walk behind the file count and the folder size: files of folders at most kCountDepth deep.
void walk(const std::string& path, uint32 depth, uint32& files, unsigned long long& bytes) {
    if (path.empty()) return;
    FSW_DIR dir = nullptr;
    if (fsw_openDir(&dir, path.c_str()) != FSW_OK) return;
    char name[FSW_DIR_NAME_SIZE];
    while (fsw_readDir(&dir, name, sizeof name) == FSW_OK) {
        if (isDotName(name)) continue;
        const std::string full = path + "/" + name;
        uint32 attribute = 0;
        if (fsw_getAttribute(&attribute, full.c_str()) != FSW_OK) continue;
        if ((attribute & FSW_ATTR_DIR) != 0) {
            // The starting folder has depth 0, and a folder is entered only when its own depth
            // does not exceed kCountDepth.
            if (depth < KRVStorageThread::kCountDepth) walk(full, depth + 1, files, bytes);
            continue;
        }
        // Counted even when its size cannot be read; it then adds nothing to bytes.
        ++files;
        uint32 size = 0;
        if (fsw_getSize(&size, full.c_str()) == FSW_OK) bytes += size;
    }
    (void)fsw_closeDir(&dir);
}

const char* finishAlert(bool load) {
    return load ? "ALRT_NO_DEVINFO_FILE_LOAD_FINISH" : "ALRT_NO_DEVINFO_FILE_SAVE_FINISH";
}

const char* abortAlert(bool load) {
    return load ? "ALRT_NO_DEVINFO_FILE_LOAD_ABORT" : "ALRT_NO_DEVINFO_FILE_SAVE_ABORT";
}

// Chooses the alert by the low 16 bits of a failing code: 0x80000014 gives 20 and so the
// storage-full alert. load matters only for the finish and abort alerts.
const char* fswAlert(uint32 code, bool load) {
    if (!HLIB_FAILED(code)) return finishAlert(load);
    switch (code & 0xFFFFu) {
    case 1:
        return "ALRT_NO_DEVNG_FILE_NOT_FOUND";
    case 2:
        return "ALRT_NO_DEVNG_FILE_EXIST_ERROR";
    case 3:
    case 4:
        return "ALRT_NO_DEVNG_FILE_FORMAT_ERROR";
    case 5:
        return "ALRT_NO_DEVNG_FILE_ACCESS_ERROR";
    case 6:
    case 19:
        return "ALRT_NO_DEVNG_FILE_BUSY";
    case 18:
        return "ALRT_NO_DEVNG_FILE_TOO_LARGE_ERROR";
    case 20:
        return "ALRT_NO_DEVNG_STORAGE_FULL_ERROR";
    case 0x100:
        return "ALRT_NO_DEVNG_FILE_NOT_READY_ERROR";
    default:
        return abortAlert(load);
    }
}

// The same scheme for archive codes, whose numbers differ: 4 is an access error here but a format
// error in fswAlert.
const char* fileCacheAlert(uint32 code, bool load) {
    if (!HLIB_FAILED(code)) return finishAlert(load);
    switch (code & 0xFFFFu) {
    case 2:
        return "ALRT_NO_DEVNG_FILE_NOT_READY_ERROR";
    case 3:
        return "ALRT_NO_DEVNG_FILE_FORMAT_ERROR";
    case 4:
        return "ALRT_NO_DEVNG_FILE_ACCESS_ERROR";
    case 7:
        return "ALRT_NO_DEVNG_FILE_NOT_FOUND";
    case 8:
    case 9:
        return "ALRT_NO_DEVNG_STORAGE_FULL_ERROR";
    default:
        return abortAlert(load);
    }
}

}  // namespace

uint32 storage_sendFswErrorWarning(unsigned int code, bool load) {
    (void)WMSG::requestWarningMessage(fswAlert(code, load));
    return code;
}

uint32 storage_sendFileCacheErrorWarning(unsigned int code, bool load) {
    (void)WMSG::requestWarningMessage(fileCacheAlert(code, load));
    return code;
}

// Translates so that fswAlert picks the same alert as fileCacheAlert: a failing code ending in 8
// becomes 0x80000014, whose low bits, 20, again mean full storage. Unlisted codes become
// 0x8000FFFF, which leads to the abort alert.
uint32 storage_toFswError(unsigned int code) {
    if (!HLIB_FAILED(code)) return HLIB_OK;
    switch (code & 0xFFFFu) {
    case 2:
        return 0x80000100u;
    case 3:
        return 0x80000003u;
    case 4:
        return 0x80000005u;
    case 7:
        return 0x80000001u;
    case 8:
    case 9:
        return 0x80000014u;
    default:
        return 0x8000FFFFu;
    }
}

void KRVStorageThread::setFreeSpaceQuery(FreeSpaceQuery query) {
    gFreeSpace.store(query != nullptr ? query : statisticsFreeSpace);
}

KRVStorageThread::KRVStorageThread()
    : BASALT::BasaltAppThread(kQueueCapacity),
      m_owner(this),
      m_event(0),
      m_targets(nullptr),
      m_targetCount(0),
      m_currentTarget(0),
      m_alertWanted(false),
      m_dir(nullptr),
      m_name(nullptr),
      m_nameSize(0),
      m_busyFailureLogged(false) {}

KRVStorageThread::~KRVStorageThread() {
    // The busy mark is this object's only while an export runs; the databases may be gone by now.
    const bool running = isExporting();
    // isExporting is asked before this, because reset clears the export's state.
    reset();
    if (running) (void)setBusyMark(false);
}

// Needed before the first request, as an event of 0 counts as not set up. A null owner keeps the
// present one, at first this object itself.
void KRVStorageThread::setup(const BASALT::BasaltAppThread* owner, unsigned int event) {
    if (owner != nullptr) m_owner = owner;
    m_event = event;
}

uint32 KRVStorageThread::clear() {
    reset();
    return setBusyMark(false);
}

// Drops the export but neither the setup nor the busy mark, which callers clear themselves. It may
// be repeated: the folder is closed only when open, and free accepts null. The reply is cleared
// too, so it must be sent before.
void KRVStorageThread::reset() {
    m_targets = nullptr;
    m_targetCount = 0;
    m_currentTarget = 0;
    m_exportFolder.clear();
    m_alertWanted = false;
    if (m_dir != nullptr) (void)fsw_closeDir(&m_dir);
    m_dir = nullptr;
    std::free(m_name);
    m_name = nullptr;
    m_nameSize = 0;
    (void)m_reply.clear();
}

uint32 KRVStorageThread::setBusyMark(bool on) {
    PDB::IParameterDB& db = PDB::gPDBCollection[kStatusDatabase];
    uint32 r = E_FAIL;
    if (db.isValid()) {
        const PDB::AddressId address = db.getAddressId(PDB::UniqId(0), "DeviceBusyFlag");
        unsigned int read = 0;
        // The present value is read first, so that only kBusyBit changes and the flag's other bits
        // are written back as read.
        const uint32 value = db.getUInt32(address, 0, 0, nullptr, 0, &read);
        r = db.setUInt32(address, 0, 0, on ? (value | kBusyBit) : (value & ~kBusyBit), kSetSource);
    }
    if (!HLIB_FAILED(r)) {
        m_busyFailureLogged = false;
        return HLIB_OK;
    }
    // One line until a write succeeds again: each request writes the mark several times.
    if (!m_busyFailureLogged) {
        logLine(__LINE__, "[E] KRVStorageThread::setBusyMark - %s not written (0x%08x).\n", "DeviceBusyFlag", r);
        m_busyFailureLogged = true;
    }
    return r;
}

unsigned long long KRVStorageThread::getDiskFreeSpace(const std::string& path) {
    if (path.empty()) return 0;
    return gFreeSpace.load()(path.c_str());
}

std::string KRVStorageThread::currentTargetDir() const {
    if (m_targets == nullptr || m_currentTarget >= m_targetCount) return std::string();
    return resolve(m_targets[m_currentTarget]);
}

uint32 KRVStorageThread::countFiles(const std::string& path) {
    uint32 files = 0;
    unsigned long long bytes = 0;
    walk(path, 0, files, bytes);
    return files;
}

unsigned long long KRVStorageThread::directorySize(const std::string& path) {
    uint32 files = 0;
    unsigned long long bytes = 0;
    walk(path, 0, files, bytes);
    return bytes;
}

// Reads the next entry's name into a buffer that grows when too small and is kept between calls.
// When it cannot grow, buffer and size stay as they were, so the old memory still belongs to the
// caller. The end of the folder comes back as a failing code, E_ARG when fsw_readDir reports
// FSW_E_NOENT.
uint32 KRVStorageThread::createNextFileName(char** buffer, unsigned int* size, void* directory) {
    if (buffer == nullptr || size == nullptr) return E_INVAL;
    FSW_DIR* dir = static_cast<FSW_DIR*>(directory);
    uint32 needed = 0;
    uint32 r = fsw_readDirSize(dir, &needed);
    if (HLIB_FAILED(r)) return r;
    if (*buffer == nullptr || *size < needed) {
        char* grown = static_cast<char*>(std::realloc(*buffer, needed));
        if (grown == nullptr) return E_NOMEM;
        *buffer = grown;
        *size = needed;
    }
    r = fsw_readDir(dir, *buffer, *size);
    return r == FSW_E_NOENT ? E_ARG : r;
}

uint32 KRVStorageThread::sendOwnerEvent() {
    // Goes to the owner's task, which is this thread unless setup named another.
    return TMS::getThreadByTaskId(m_owner->taskId()).sendEvent(m_event);
}

// For a request that did not start. m_reply may belong to a running export, so a separate message
// is built, without path or category.
void KRVStorageThread::sendShortReply(const TMS::AbstractMessage& request, uint32 result) {
    TMS::AbstractMessage reply(TMS::MESSAGE_USER, 0);
    (void)reply.addData("CommandName", "Re:ExportFiles");
    (void)reply.addData("Result", result);
    (void)reply.sendWithWaiting(request.fromWhere());
}

uint32 KRVStorageThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    // The base class sees each message first; its result is returned for whatever is not an export
    // command.
    const uint32 result = BasaltAppThread::onReceiveMessage(message);
    if (m_event == 0) return E_NOT_SET_UP;
    if (message.messageId() != 0) return result;
    const char* command = message.data("CommandName").toString();
    if (command == nullptr) return result;

    if (std::strcmp(command, "ExportFiles") == 0) {
        const HVariant& displays = message.data("DisplaysAlert");
        const bool alert = displays.isValid() && displays.toUInt32() != 0;
        const char* category = message.data("Category").toString();
        const char* path = message.data("Path").toString();
        // A second request is refused and leaves the running export as it is.
        const bool refused = isExporting();
        uint32 r;
        if (refused) {
            r = E_BUSY;
        } else if (category == nullptr || path == nullptr) {
            // Nothing to start: answered now, so no reply waits for a cancel.
            r = E_ARG;
        } else if (std::strcmp(category, "AlertLog") == 0) {
            r = start(kAlertLogTargets, 3, path, alert);
        } else {
            // Any other category text means the stored files.
            r = start(kStoredFileTargets, 1, path, alert);
        }
        if (HLIB_FAILED(r)) {
            if (alert) (void)storage_sendFswErrorWarning(r, false);
            sendShortReply(message, r);
            // start may have filled the export's state or set the busy mark before failing. After
            // a refusal both belong to the running export and must stay.
            if (!refused && category != nullptr && path != nullptr) {
                reset();
                (void)setBusyMark(false);
            }
            return r;
        }
        (void)m_reply.initialize(TMS::MESSAGE_USER, 0);
        (void)m_reply.addData("CommandName", "Re:ExportFiles");
        (void)m_reply.addData("Path", path);
        (void)m_reply.addData("Category", category);
        // The reply is prepared only after start, which calls reset and would clear it; it goes
        // out when the export ends, fails or is cancelled.
        if (displays.isValid()) m_reply["DisplaysAlert"] = displays;
        (void)m_reply.setDestination(message.fromWhere());
        return r;
    }

    if (std::strcmp(command, "CancelExport") == 0) {
        // The requester of the export hears E_FAIL first; the sender of the cancel then gets its
        // own reply, which says HLIB_OK even when nothing was running.
        if (m_reply.isValid()) {
            (void)m_reply.addData("Result", E_FAIL);
            (void)m_reply.sendWithWaiting();
        }
        reset();
        const uint32 cleared = setBusyMark(false);
        TMS::AbstractMessage reply(TMS::MESSAGE_USER, 0);
        (void)reply.addData("CommandName", "Re:CancelExport");
        (void)reply.addData("Result", static_cast<uint32>(HLIB_OK));
        (void)reply.sendWithWaiting(message.fromWhere());
        return cleared;
    }
    return result;
}

// Begins with the first target in which countFiles finds a file; E_ARG when there is none. After a
// failure other than E_BUSY the caller must reset and clear the busy mark, since both are set
// before the results of openTarget and setBusyMark are checked.
uint32 KRVStorageThread::start(const T_TARGET_DIRECTORY* targets, uint32 count, const char* destination, bool alert) {
    if (m_targets != nullptr) return E_BUSY;
    reset();
    (void)setBusyMark(false);
    for (uint32 i = 0; i < count; ++i) {
        if (countFiles(resolve(targets[i])) == 0) continue;
        m_targets = targets;
        m_targetCount = count;
        m_currentTarget = i;
        m_exportFolder = destination;
        m_alertWanted = alert;
        const uint32 r = openTarget(i);
        const uint32 marked = setBusyMark(true);
        if (HLIB_FAILED(r)) return r;
        if (HLIB_FAILED(marked)) return marked;
        (void)sendOwnerEvent();
        return HLIB_OK;
    }
    return E_ARG;
}

// m_dir is set only once the folder is open; after a failure it is still null. m_targets must be
// set before the call.
uint32 KRVStorageThread::openTarget(uint32 index) {
    const std::string path = resolve(m_targets[index]);
    if (path.empty()) return E_ARG;
    FSW_DIR dir = nullptr;
    const uint32 r = fsw_openDir(&dir, path.c_str());
    if (HLIB_FAILED(r)) return r;
    m_dir = dir;
    return HLIB_OK;
}

uint32 KRVStorageThread::onReceiveLocalEvent(unsigned int event) {
    const uint32 result = BasaltAppThread::onReceiveLocalEvent(event);
    if (m_event == 0) return E_NOT_SET_UP;
    // An event still queued after a cancel or a failure finds m_dir null and does nothing.
    if (event != m_event || m_dir == nullptr) return result;
    // Skipped entries are passed over within the same event; the loop ends with the first entry to
    // export or at the end of the folder.
    for (;;) {
        const uint32 r = createNextFileName(&m_name, &m_nameSize, &m_dir);
        if (r == E_NOMEM) return fail(r);
        // Any failure except lack of memory counts as the end of the folder.
        if (HLIB_FAILED(r)) return finishTarget();
        if (isDotName(m_name)) continue;
        uint32 attribute = 0;
        const std::string source = currentTargetDir() + "/" + m_name;
        if (fsw_getAttribute(&attribute, source.c_str()) != FSW_OK || (attribute & kSkippedAttributes) != 0) continue;
        if (isLink(source)) {
            logLinkLeftOut(source);
            continue;
        }
        return exportEntry(m_name);
    }
}

uint32 KRVStorageThread::exportEntry(const char* name) {
    const std::string source = currentTargetDir() + "/" + name;
    uint32 attribute = 0;
    (void)fsw_getAttribute(&attribute, source.c_str());
    const bool directory = (attribute & FSW_ATTR_DIR) != 0;
    const bool pack = directory && m_targets[m_currentTarget].pack;
    unsigned long long size = 0;
    // A folder to be packed keeps size 0, so the check below asks only for some free space.
    if (directory && !pack) {
        size = directorySize(source);
    } else if (!directory) {
        uint32 fileSize = 0;
        const uint32 r = fsw_getSize(&fileSize, source.c_str());
        if (HLIB_FAILED(r)) return fail(r);
        size = fileSize;
    }
    // Strictly less: 1000 bytes do not go into 1000 free ones, and with 0 free, or a failed query,
    // even an empty file is refused.
    if (!(size < getDiskFreeSpace(m_exportFolder))) return fail(E_FULL);
    // "trace.log" arrives as "trace_20240305070809.log", with " (2)" before the extension if that
    // name is taken.
    const std::string destination =
        KRV::KRVFileNameFunc::correctFileName(m_exportFolder, name, true, KRV::KRVFileNameFunc::E_LOCAL_DATETIME);
    const uint32 r = pack        ? packFolder(source, destination)
                     : directory ? copyFolder(source, destination)
                                 : fsw_copy(source.c_str(), destination.c_str());
    if (HLIB_FAILED(r)) return fail(r);
    if (m_dir != nullptr) (void)sendOwnerEvent();
    return r;
}

uint32 KRVStorageThread::finishTarget() {
    (void)fsw_closeDir(&m_dir);
    m_dir = nullptr;
    ++m_currentTarget;
    // The data is synced before the reply tells of success, and the reply goes out before reset
    // clears it.
    if (m_currentTarget >= m_targetCount) {
        (void)fsw_sync();
        (void)m_reply.addData("Result", static_cast<uint32>(HLIB_OK));
        (void)m_reply.sendWithWaiting();
        reset();
        return setBusyMark(false);
    }
    // Files are not counted here as in start: an empty folder simply ends at its first event.
    const uint32 r = openTarget(m_currentTarget);
    if (HLIB_FAILED(r)) return fail(r);
    (void)sendOwnerEvent();
    return HLIB_OK;
}

// Ends the export from any step. The reply goes out before reset clears it, and the error comes
// back so that a step can return this call directly.
uint32 KRVStorageThread::fail(uint32 error) {
    (void)m_reply.addData("Result", error);
    (void)m_reply.sendWithWaiting();
    // Always: the export was already under way when it failed.
    (void)storage_sendFswErrorWarning(error, false);
    reset();
    (void)setBusyMark(false);
    return error;
}

uint32 KRVStorageThread::packFolder(const std::string& source, const std::string& destination) {
    FILECACHE::ArchiveFile archive;
    // The archive keeps the folder's pointer, not a copy.
    const std::string base = source;
    if (HLIB_FAILED(archive.initialize(base.c_str())) || HLIB_FAILED(archive.addAllChildren())) return E_FAIL;
    // A folder without files is a success and leaves nothing at the destination, since this stands
    // before fsw_makeDir.
    if (archive.fileNum() == 0) return HLIB_OK;
    if (HLIB_FAILED(fsw_makeDir(destination.c_str()))) return E_FAIL;
    // The archive takes its name from the last part of the path: "/a/b/run1" gives "run1". It is
    // written into the folder just made at destination.
    const size_t slash = source.rfind('/');
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    const uint32 r = archive.pack(destination.c_str(), name.c_str(), info.productName(),
                                  info.version(BASALT::BasaltVersionInfo::VERSION_MAIN), kArchiveCompressionLevel,
                                  KRV::kArchiveNameMask, nullptr, nullptr);
    return HLIB_FAILED(r) ? E_FAIL : HLIB_OK;
}

}  // namespace STORAGE
