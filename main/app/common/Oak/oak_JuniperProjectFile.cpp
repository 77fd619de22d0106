/*
 * Packs a set of folders into one container file and loads them back in small steps. initialize
 * has to run first, since neither direction starts without a product name. A save lists its
 * content in packInitialize, then each packDataBlock call writes one block to a temporary output
 * that takes the target's place at the end. A load reads the headers in unpackInitialize and,
 * unless a selector and a loader take it over, expandFileBlock extracts into staging folders that
 * are swapped in after the last block; the replaced folders wait in m_replaced for revertLoad or
 * finalize. Both directions share m_mbdf, m_cursor, m_step and m_projectPath, so one object
 * handles one save or load at a time.
 */
#include "oak_JuniperProjectFile.h"

#include "fcache_MBDFFileBlock.h"
#include "fsw.h"
#include "fsw_fileUtil.h"
#include "hlib_cfg.h"
#include "hlib_HVariant.h"
#include "info_BasaltProductInfo.h"
#include "mmsf_FileList.h"
#include "ossupport_DateTime.h"
#include "pdb_Attributes.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_ParameterDBCollection.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

// A macro rather than a function, so that __LINE__ gives the line of the message; the do-while
// makes both calls one statement, also after an if without braces.
#define PROJECT_LOG(...)                                               \
    do {                                                               \
        (void)hlib_cfg_devicelog_head("oak_JuniperProjectFile.cpp", __LINE__); \
        (void)hlib_cfg_devicelog_msg(__VA_ARGS__);                     \
    } while (0)

namespace JUNIPER {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kNoFile = 0x80000004u;
constexpr uint32 kWriteFailed = 0x80001000u;
constexpr uint32 kStorageFull = 0x80002000u;
constexpr uint32 kNotProject = 0x80003000u;
constexpr uint32 kNewerVersion = 0x80004000u;
// Counts rounds of the directory loop, so entries that are skipped use it up too.
// kMaxProjectDataBlocks is reckoned with the same number for each of two folders and has to change
// with it.
constexpr uint32 kMaxDirEntries = 65534;
constexpr size_t kMaxStoredName = 255;
constexpr FILECACHE::MBDFAbstractBlock::CompressionLevel kLevel = 6;

char const kExtension[] = ".vlmprj";
char const kFileType[] = "ProjectFile";
char const kInfoDB[] = "ProjectInfo";
// Stands between a folder's name and the random part of its staging or holder folder.
// removeStaleStaging finds leftovers by it, so folders made with another mark would no longer be
// cleaned up.
char const kStagingMark[] = ".tmp~";

typedef FILECACHE::IMBDFObserver Observer;

// Lets the callers report without a null check; calls without an observer share the one static
// dummy.
Observer& orDummy(Observer* observer) {
    static FILECACHE::DummyMBDFObserver dummy;
    return observer != nullptr ? *observer : dummy;
}

bool isDirectory(const std::string& path) {
    // lstat does not follow links, so a link to a folder gives false and is neither exchanged nor
    // cleaned up as a folder.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void removeTree(const std::string& path) {
    // The error code takes file system errors that would otherwise throw, so a tree that cannot be
    // removed goes unreported. A link inside is removed as a link; what it leads to stays.
    std::error_code ec;
    (void)std::filesystem::remove_all(path, ec);
}

// Gives "/a" for "/a/b", "/" for "/a" and "." for "a". A trailing slash counts as a separator, so
// "/a/b/" gives "/a/b".
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One path component that lands inside the folder it is joined to.
bool isStoredNameAllowed(const std::string& name) {
    if (name.empty() || name.size() > kMaxStoredName || name == "." || name == "..") {
        return false;
    }
    // A slash would lead into another folder. A NUL would cut the name short once it is used as a
    // C string, so that "a", NUL, "b" would be written as "a".
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        return false;
    }
    return FILECACHE::MBDFFileBlock::isSafeRelativeName(name.data(), static_cast<unsigned>(name.size()));
}

// Writes the inflated contents of one block and refuses them past a size limit.
class LimitedSink final : public FILECACHE::MBDFFileBlock::IFileWriteStrategy {
public:
    // Keeps a reference to the file, which therefore has to outlive the sink.
    LimitedSink(const FILECACHE::FileAccessor& file, uint64 limit) : m_file(file), m_limit(limit) {}
    uint32 write(const void* buf, unsigned n, unsigned* written) override {
        // Cleared first, so that a refused or failed write reports no bytes.
        if (written != nullptr) {
            *written = 0;
        }
        // Checked before anything of this chunk is written. With a limit of 10 and 8 bytes
        // counted, 2 more bytes pass, while 3 give 11 and are refused whole.
        if (m_count + n > m_limit) {
            return kFail;
        }
        const uint32 rc = FILECACHE::writeAllTo(m_file, buf, n);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
        m_count += n;
        if (written != nullptr) {
            *written = n;
        }
        return 0;
    }

private:
    const FILECACHE::FileAccessor& m_file;
    uint64 m_limit;
    uint64 m_count = 0;
};

}  // namespace

// ---- process-wide state

namespace ProjectFileDefine {

std::atomic<PROJECT_PROC_STATUS> g_ProjectProcState{PROJECT_PROC_NONE};

bool isProjectProcessing() {
    return g_ProjectProcState.load(std::memory_order_relaxed) == PROJECT_PROC_PROCESSING;
}

uint32 updateProccesingState(PROJECT_PROC_STATUS state) {
    if (state > PROJECT_PROC_PROCESSING) {
        return kFail;
    }
    g_ProjectProcState.store(state, std::memory_order_relaxed);
    return 0;
}

// Component 3 gets "<root>/SnapshotNTV/3", while "Current" is the same folder for each component.
// The keys are given to the file blocks on save and matched with a block's sub tag on load, so
// with a renamed key the files of existing projects would be stepped over.
int32 getConfig(uint32 componentId, DirectoryMap& out) {
    out.clear();
    const std::string root = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_ROOT, false);
    out["Current"] = root + "/Current";
    out["Snapshot"] = root + "/SnapshotNTV/" + std::to_string(componentId);
    return 0;
}

}  // namespace ProjectFileDefine

// ---- lifecycle

ProjectFile::ProjectFile() {
    (void)FILECACHE::MBDFTopBlock::useThisBlock();
    (void)FILECACHE::MBDFEndBlock::useThisBlock();
    (void)PDB::MBDFPDBBlock::useThisBlock();
    (void)FILECACHE::MBDFFileBlock::useThisBlock();
    m_cursor = m_mbdf.end();
}

// This also removes the folders kept for revertLoad, so a load can be undone only while the object
// lives.
ProjectFile::~ProjectFile() { (void)finalize(); }

void ProjectFile::setIdle() {
    // 4 is neither the 0 of a save nor the 3 of a load, so isPacking and isUnpacking both turn
    // false whatever is still open. The step goes back to 0 because the next save or load counts
    // from there.
    m_openMode = 4;
    m_step = 0;
}

void ProjectFile::abandonPacking() { m_writer.discard(); }

void ProjectFile::abandonUnpacking() {
    if (m_file.isOpened()) {
        (void)m_file.close();
    }
    removeStagingFolders();
}

// Can be called at any point, also with nothing pending. Once the replaced folders are dropped,
// revertLoad has nothing left to put back. The product name, the folders and m_info stay, so a new
// save or load needs no new initialize.
uint32 ProjectFile::finalize() {
    abandonPacking();
    abandonUnpacking();
    dropReplacedFolders();
    m_projectPath.clear();
    m_cursor = m_mbdf.end();
    setIdle();
    return 0;
}

uint32 ProjectFile::initialize(const char* productName, uint32 productVersion, uint32 exportFlags,
                               const DirectoryMap& directories, DIVOZAV::SelectedItemLoader* loader) {
    if (productName == nullptr) {
        return 0x80000001u;
    }
    m_productName = productName;
    m_productVersion = productVersion;
    m_exportFlags = exportFlags;

    // Without a valid source the ids and m_info are not set up here, yet the call still succeeds;
    // readProjectFile then depends on what m_info already holds.
    PDB::IParameterDB* source = PDB::findPDB(kInfoDB, PDB::gPDBCollection);
    if (source != nullptr && source->isValid()) {
        struct Lookup {
            PDB::AddressId* id;
            const char* address;
        } const lookups[] = {
            {&m_productNameId, "Info/ProductName"},   {&m_productSubNameId, "Info/ProductSubName"},
            {&m_commentId, "Info/Comment"},           {&m_ownerNameId, "Info/OwnerName"},
            {&m_yearId, "Info/TimeStamp/Year"},       {&m_monthId, "Info/TimeStamp/Month"},
            {&m_dayId, "Info/TimeStamp/Day"},         {&m_hourId, "Info/TimeStamp/Hour"},
            {&m_minuteId, "Info/TimeStamp/Minute"},   {&m_secondId, "Info/TimeStamp/Second"},
        };
        for (const Lookup& l : lookups) {
            *l.id = source->getAddressId(PDB::UniqId(0), l.address);
            // An index that is negative when read as signed is taken as a failed lookup and goes
            // to the debug break hook; it is not returned as an error.
            if (static_cast<int32>(l.id->componentIndex()) < 0 || static_cast<int32>(l.id->addressIndex()) < 0) {
                (void)hlib_cfg_dbgbrk("oak_JuniperProjectFile.cpp", __LINE__);
            }
        }
        (void)m_info.initialize(*source);
        // The defaults go in before the product name and sub name, so that the values set below
        // are the ones that stand.
        for (uint32 c = 0; c < m_info.componentIndexNum(); ++c) {
            (void)m_info.setDefault(c, 255);
        }
        (void)m_info.setVariant(m_productNameId, 0, 0, HVariant(m_productName.c_str(), 1024), 255);
        (void)m_info.setVariant(m_productSubNameId, 0, 0, HVariant("", 1024), 255);
    }
    // Set before the cleanup, because removeStaleStaging searches beside these folders. finalize
    // works on the paths stored in m_staging and m_replaced, so it still clears what belongs to
    // the former folders.
    m_directories = directories;
    // A null loader keeps the one from an earlier call.
    if (loader != nullptr) {
        m_loader = loader;
    }
    (void)finalize();
    // Goes by name alone, so no other object may have a load pending, or replaced folders waiting,
    // for the same configured folders.
    removeStaleStaging();
    return 0;
}

// ---- helpers

uint32 ProjectFile::appendExtension(std::string& path) {
    // The length without the terminating NUL, 7. "song" becomes "song.vlmprj" and "song.vlmprj"
    // stays. The comparison is case-sensitive, and a path that is nothing but the extension gets
    // it once more.
    const size_t n = sizeof kExtension - 1;
    if (path.size() > n && path.compare(path.size() - n, n, kExtension) == 0) {
        return 0;
    }
    path += kExtension;
    return 0;
}

uint32 ProjectFile::removeProjectFile(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return kFail;
    }
    return HLIB_FAILED(fsw_removeFile(path)) ? kFail : 0;
}

bool ProjectFile::isFileExist(const char* path) {
    uint32 attributes = 0;
    // Any failure to read the attributes counts as absent, not only a missing file.
    return path != nullptr && !HLIB_FAILED(fsw_getAttribute(&attributes, path));
}

// ---- save

uint32 ProjectFile::packInitialize(const char* path, const char* comment, const char* ownerName,
                                   FILECACHE::IMBDFObserver* observer, uint32, uint32) {
    if (path == nullptr || comment == nullptr || ownerName == nullptr) {
        return kFail;
    }
    std::string extended = path;
    (void)appendExtension(extended);
    if (m_productName.empty()) {
        return kFail;
    }
    // The time is in UTC. These values have to be in m_info before writeProjectFile builds the
    // information block from it.
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    (void)OSSUPPORT::GetUTCDateTime(&year, &month, &day, nullptr, &hour, &minute, &second);
    (void)m_info.setVariant(m_commentId, 0, 0, HVariant(comment, 1024), 255);
    (void)m_info.setVariant(m_ownerNameId, 0, 0, HVariant(ownerName, 1024), 255);
    (void)m_info.setVariant(m_yearId, 0, 0, HVariant(year), 255);
    (void)m_info.setVariant(m_monthId, 0, 0, HVariant(month), 255);
    (void)m_info.setVariant(m_dayId, 0, 0, HVariant(day), 255);
    (void)m_info.setVariant(m_hourId, 0, 0, HVariant(hour), 255);
    (void)m_info.setVariant(m_minuteId, 0, 0, HVariant(minute), 255);
    (void)m_info.setVariant(m_secondId, 0, 0, HVariant(second), 255);

    (void)m_mbdf.clear();
    // Stored before the call, since writeProjectFile names this path when it reports a missing
    // file.
    m_projectPath = extended;
    // This can fail with the output already open: a file that exists but could not be added lets
    // the listing go on and shows only in the final result. The temporary output is therefore
    // discarded below in each failure case.
    const uint32 rc = writeProjectFile(m_projectPath.c_str(), observer);
    if (HLIB_FAILED(rc)) {
        // Only the temporary output goes; an older project at the path stays as it was.
        abandonPacking();
        return rc == FILECACHE::MBDF_E_STORAGEFULL ? kStorageFull : kWriteFailed;
    }
    return rc;
}

// Builds the whole block list, the project information first and then the files, and opens the
// output last. No block is written here; packDataBlock does that.
uint32 ProjectFile::writeProjectFile(const char* path, FILECACHE::IMBDFObserver* observer) {
    if (path == nullptr || path[0] == '\0') {
        return kFail;
    }
    Observer& obs = orDummy(observer);
    unsigned char uuid[16] = {};
    // A project without its id would still say it was saved.
    if (HLIB_FAILED(file_getUuid(uuid, sizeof uuid))) {
        PROJECT_LOG("[E] ProjectFile::writeProjectFile - cannot make a unique id!\n");
        return kFail;
    }
    if (HLIB_FAILED(m_mbdf.initialize(kFileType, m_productName.c_str(), m_productVersion, uuid, sizeof uuid))) {
        return kFail;
    }
    PDB::MBDFPDBBlock info;
    // Added up in 64 bits, so that two large sizes cannot wrap round to a small sum. packDataBlock
    // holds each data block to the same limit, but here the save stops before an output exists.
    if (HLIB_FAILED(info.initialize(m_info.name().c_str(), m_info, m_exportFlags)) ||
        info.optionSize() + uint64{info.dataSize()} > FILECACHE::MBDFAbstractBlock::MAX_READ_SIZE) {
        PROJECT_LOG("[E] ProjectFile::writeProjectFile - cannot add [%s] block!\n", m_info.name().c_str());
        return kFail;
    }
    uint32 result = m_mbdf.addBlock(0, info);

    for (const auto& entry : m_directories) {
        // Maps a file name to its folder, which is why second comes before first when the full
        // path is made.
        DirectoryMap files;
        // A folder that cannot be listed does not stop the loop. The failure stays in result, so
        // the save is still refused after the other folders have been gone through and their
        // errors logged.
        result |= makeFileList(files, entry.second);
        for (const auto& file : files) {
            const std::string full = FILECACHE::MBDF::makeFullPath(file.second.c_str(), file.first.c_str());
            struct stat st {};
            uint32 rc = 0;
            // LimitedSink applies the same limit on load, so a larger file could be saved but not
            // read back.
            if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<uint64>(st.st_size) > m_maxFileBytes) {
                PROJECT_LOG("[E] ProjectFile::writeProjectFile - a file is too large! [%s]\n", full.c_str());
                rc = kWriteFailed;
            } else {
                FILECACHE::MBDFFileBlock block;
                rc = block.initialize(entry.first.c_str(), false, file.second.c_str(), file.first.c_str(), false,
                                      kLevel, 0, nullptr);
                if (HLIB_FAILED(rc)) {
                    PROJECT_LOG("[E] ProjectFile::writeProjectFile - cannot add [%s] block!\n", file.first.c_str());
                } else {
                    // The blocks follow the order of the maps: folders by key, then files by name,
                    // all after the information block.
                    rc = m_mbdf.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, block);
                }
            }
            if (HLIB_FAILED(rc)) {
                // A file that vanished after it was listed ends the save at once with a notice.
                // One that is still there only marks the result, so that the remaining files are
                // checked as well.
                if (!isFileExist(full.c_str())) {
                    obs.onMBDFErrorOccurred(Observer::PROGRESS_WRITE, m_projectPath.c_str(), kNoFile);
                    return kFail;
                }
                result |= rc;
            }
        }
    }
    if (!m_mbdf.isValid()) {
        return kFail;
    }
    const uint32 rc = preparePackData(path);
    if (HLIB_FAILED(rc)) {
        obs.onMBDFErrorOccurred(Observer::PROGRESS_WRITE, path, rc);
        return rc;
    }
    return result;
}

uint32 ProjectFile::preparePackData(const char* path) {
    if (path == nullptr || !m_mbdf.isValid()) {
        return kFail;
    }
    // Starting a save closes the input of a load, as m_openMode can stand for only one of them.
    if (m_file.isOpened()) {
        (void)m_file.close();
    }
    m_writer.discard();
    // Can be set before begin has succeeded, because isPacking also asks for an open output.
    // m_step is not touched here and has to be 0 already, as setIdle leaves it.
    m_openMode = 0;
    const uint32 rc = m_writer.begin(path);
    if (HLIB_FAILED(rc)) {
        return FILECACHE::fswFailure(rc);
    }
    m_cursor = m_mbdf.begin();
    return 0;
}

uint32 ProjectFile::makeFileList(DirectoryMap& list, const std::string& directory) {
    if (directory.empty()) {
        return kFail;
    }
    if (directory == "." || directory == "..") {
        return 0;
    }
    // The configured folder itself may be reached through a link; entries inside may not.
    struct stat st {};
    // stat follows a link, unlike the lstat used on the entries.
    if (::stat(directory.c_str(), &st) != 0) {
        PROJECT_LOG("[E] ProjectFile::addItem - cannot read a file attribution! [%s]\n", directory.c_str());
        return kFail;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A configured path that is a single file is listed under its whole path with an empty
        // folder, the reverse of a folder entry, which has a bare name and its folder.
        list.emplace(directory, std::string());
        return 0;
    }
    FSW_DIR handle = nullptr;
    if (HLIB_FAILED(fsw_openDir(&handle, directory.c_str()))) {
        PROJECT_LOG("[E] ProjectFile::addItem - cannot open a directory! [%s]\n", directory.c_str());
        return kFail;
    }
    uint32 result = 0;
    // The folder is closed whether or not the listing worked. On either failure the entries
    // gathered so far stay in list, so the return value has to be checked.
    if (HLIB_FAILED(addListAllDirEntries(handle, list, directory))) {
        PROJECT_LOG("[E] ProjectFile::addItem - cannot add directory entries! [%s]\n", directory.c_str());
        result = kFail;
    }
    if (HLIB_FAILED(fsw_closeDir(&handle))) {
        PROJECT_LOG("[E] ProjectFile::addItem - cannot close a directory! [%s]\n", directory.c_str());
        result = kFail;
    }
    return result;
}

uint32 ProjectFile::addListAllDirEntries(void* handle, DirectoryMap& list, const std::string& directory) {
    if (handle == nullptr) {
        return kFail;
    }
    // A local copy, because the read calls want the address of a handle; the caller keeps its own
    // and closes it.
    FSW_DIR dir = handle;
    for (uint32 i = 0; i < kMaxDirEntries; ++i) {
        uint32 size = 0;
        uint32 rc = fsw_readDirSize(&dir, &size);
        if (HLIB_FAILED(rc)) {
            // From either read call this code means that the folder has no more entries, so it
            // ends the listing with success.
            if (rc == 0x80000001u) {
                return 0;
            }
            PROJECT_LOG("[E] ProjectFile::addItem - cannot get a directory entry size!\n");
            return rc;
        }
        // One byte more than the reported size, all zero, so the name is terminated even when the
        // read fills size bytes, and the log below has a valid string after a failed read.
        std::vector<char> name(size + 1, '\0');
        rc = fsw_readDir(&dir, name.data(), size);
        if (rc == 0x80000001u) {
            return 0;
        }
        if (HLIB_FAILED(rc)) {
            PROJECT_LOG("[E] ProjectFile::addItem - cannot read a directory entry! [%s/%s]\n", directory.c_str(),
                        name.data());
            return rc;
        }
        const std::string entry(name.data());
        if (entry == "." || entry == "..") {
            continue;
        }
        // A link would pack a file from wherever it leads into a project that travels.
        struct stat st {};
        const std::string full = directory + "/" + entry;
        if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            PROJECT_LOG("[W] ProjectFile::addItem - a symbolic link is left out! [%s]\n", full.c_str());
            continue;
        }
        // The key is the name alone and emplace keeps an entry that is already there, so two
        // folders listed into one map would lose files of the same name. The callers pass a fresh
        // map for each folder.
        list.emplace(entry, directory);
    }
    return 0;
}

// Writes one block per call and returns 0 both between steps and after the last one, so the caller
// learns from isPacking whether to go on. After the end the path is empty and a further call gives
// kFail.
uint32 ProjectFile::packDataBlock(FILECACHE::IMBDFObserver* observer) {
    if (m_projectPath.empty()) {
        return kFail;
    }
    if (!m_writer.accessor().isOpened() || !m_mbdf.isValid()) {
        return 0;
    }
    Observer& obs = orDummy(observer);
    const unsigned dataBlocks = m_mbdf.blockNum();
    // The top and end blocks are steps of their own. With 3 data blocks total is 5: step 0 writes
    // the top block, steps 1 to 3 the data blocks, and step 4 the end block, followed by the
    // commit in the same call.
    const unsigned total = dataBlocks + 2;
    const FILECACHE::FileAccessor& out = m_writer.accessor();
    // Shared by success and failure. It clears the path and the step, so notices that carry them
    // have to go out first.
    auto endPacking = [this]() {
        (void)m_mbdf.clear();
        m_projectPath.clear();
        abandonPacking();
        m_cursor = m_mbdf.end();
        setIdle();
    };
    uint32 rc = 0;
    const char* message = nullptr;
    if (m_step == 0) {
        rc = m_mbdf.topBlock().writeToFile(out);
        message = "Writing top block...";
        m_cursor = m_mbdf.begin();
    } else if (m_step <= dataBlocks && m_cursor != m_mbdf.end()) {
        FILECACHE::MBDFAbstractBlock* block = *m_cursor;
        rc = block->writeToFile(out);
        // Every block must fit what a load may read into memory.
        if (!HLIB_FAILED(rc) &&
            block->optionSize() + uint64{block->dataSize()} > FILECACHE::MBDFAbstractBlock::MAX_READ_SIZE) {
            rc = kFail;
        }
        (void)block->uncache();
        ++m_cursor;
        message = "Writing data blocks...";
    } else if (m_step == dataBlocks + 1) {
        rc = m_mbdf.endBlock().writeToFile(out);
        message = "Writing end block...";
    } else {
        // Reached when the step and the cursor no longer agree, for example when the cursor is at
        // the end before each data block had its step.
        endPacking();
        return kFail;
    }
    if (HLIB_FAILED(rc)) {
        endPacking();
        return rc == FILECACHE::MBDF_E_STORAGEFULL ? kStorageFull : kWriteFailed;
    }
    // Counted before the notice, so the observer sees 1 to total, unlike a load, whose file
    // notices start at 0.
    ++m_step;
    obs.onMBDFProgressChanged(Observer::PROGRESS_WRITE, m_step, total, m_projectPath.c_str(), message, false);
    if (m_step < total) {
        return 0;
    }
    // Only here does the output take the target's place; each failure before this point discards
    // it.
    rc = m_writer.commit();
    if (HLIB_FAILED(rc)) {
        endPacking();
        // The code of commit has to go through fswFailure before it can be compared, while the
        // blocks' codes above are compared as they are.
        return FILECACHE::fswFailure(rc) == FILECACHE::MBDF_E_STORAGEFULL ? kStorageFull : kWriteFailed;
    }
    obs.onMBDFProgressChanged(Observer::PROGRESS_WRITE, m_step, total, m_projectPath.c_str(), "Finshed.", true);
    endPacking();
    return 0;
}

// ---- load

uint32 ProjectFile::unpackInitialize(const char* path, FILECACHE::IMBDFObserver* observer,
                                     const DIVOZAV::LoadItemSelector* selector, uint32) {
    if (path == nullptr || m_productName.empty()) {
        return kFail;
    }
    std::string extended = path;
    (void)appendExtension(extended);
    m_projectPath = extended;
    const uint32 rc = readProjectFile(m_projectPath.c_str(), true, observer, selector);
    if (!HLIB_FAILED(rc)) {
        return 0;
    }
    // Only the low 16 bits choose the result. kNoFile, 0x80000004, leaves 4 and becomes
    // kWriteFailed; kNewerVersion leaves 0x4000 and stays itself; kFail leaves 0 and takes the
    // default.
    switch (rc & 0xFFFFu) {
    case 3:
        return kNotProject;
    case 4:
        return kWriteFailed;
    case 0x4000:
        return kNewerVersion;
    default:
        return kFail;
    }
}

uint32 ProjectFile::readProjectFile(const char* path, bool expand, FILECACHE::IMBDFObserver* observer,
                                    const DIVOZAV::LoadItemSelector* selector) {
    if (path == nullptr || path[0] == '\0') {
        return kFail;
    }
    HVariant name;
    // Only tests that m_info holds a product name, without which importProjectInfo would have
    // nothing set up to import into; the value itself is not used.
    if (HLIB_FAILED(m_info.getVariant(name, m_productNameId, 0, 0, nullptr, 0)) || !name.isValid()) {
        return kFail;
    }
    Observer& obs = orDummy(observer);
    // Headers only, and no more blocks than a project of this system can hold.
    uint32 rc = m_mbdf.readAll(path, false, nullptr, nullptr, kMaxProjectDataBlocks + 1);
    // The limit is 1 + 2 * 65534 + 1 = 131070 blocks. A search that was cut off there counts as a
    // wrong format, and the second pass runs only if the first one finished.
    if (!HLIB_FAILED(rc) && m_mbdf.isBlockSearchAborted()) {
        (void)m_mbdf.clear();
        obs.onMBDFErrorOccurred(Observer::PROGRESS_READ, path, FILECACHE::MBDF_E_FORMAT);
        return FILECACHE::MBDF_E_FORMAT;
    }
    if (!HLIB_FAILED(rc)) {
        rc = m_mbdf.readAll(path, false, nullptr, nullptr, 0);
    }
    if (HLIB_FAILED(rc)) {
        // Every failure other than a wrong format is reported as an access failure.
        const uint32 code = rc == FILECACHE::MBDF_E_FORMAT ? FILECACHE::MBDF_E_FORMAT : FILECACHE::MBDF_E_ACCESS;
        obs.onMBDFErrorOccurred(Observer::PROGRESS_READ, path, code);
        return code;
    }
    if (m_file.isOpened()) {
        (void)m_file.close();
    }
    m_openMode = 3;
    // Stays open after this call: importProjectInfo and the later steps read block contents from
    // it, and isUnpacking relies on it.
    if (HLIB_FAILED(m_file.open(path, FILECACHE::FileAccessor::OPEN_READ))) {
        obs.onMBDFErrorOccurred(Observer::PROGRESS_READ, path, kNoFile);
        return kNoFile;
    }
    if (!m_mbdf.isSameFileType(kFileType) || !m_mbdf.isSameProductName(m_productName.c_str()) || !m_mbdf.isValid()) {
        obs.onMBDFErrorOccurred(Observer::PROGRESS_READ, path, FILECACHE::MBDF_E_FORMAT);
        (void)m_mbdf.clear();
        return FILECACHE::MBDF_E_FORMAT;
    }
    // Only a newer file is refused. An application of version 2 loads files of versions 1 and 2,
    // but not 3.
    if (m_mbdf.productVersion() > m_productVersion) {
        PROJECT_LOG("ProjectFile version incompatible. Application's ProductVersion: 0x%08X <-> ProjectFile's "
                    "ProductVersion: 0x%08X\n",
                    m_productVersion, m_mbdf.productVersion());
        obs.onMBDFErrorOccurred(Observer::PROGRESS_READ, path, kNewerVersion);
        (void)m_mbdf.clear();
        return kNewerVersion;
    }
    if (expand && selector != nullptr && m_loader != nullptr) {
        // A static member, so one map serves all loaders and two loads with different folders must
        // not overlap. It is set before either loader call below.
        DIVOZAV::SelectedItemLoader::m_UnpackPatternMap = m_directories;
        bool volatile stop = false;
        if (!m_loader->checkForExecutable(m_mbdf, observer, selector, &stop)) {
            (void)m_mbdf.clear();
            return kNoFile;
        }
    }
    (void)importProjectInfo(m_file);
    // Without expand the call ends once the project information is imported for projectInfo(); the
    // folders are not touched. A failed import does not stop the load.
    if (!expand) {
        return 0;
    }
    // Without a selector or a loader the load goes on block by block in expandFileBlock, using the
    // staging folders. With both, the loader gets the whole container in this one call and no
    // staging folders are made here.
    if (selector == nullptr || m_loader == nullptr) {
        m_cursor = m_mbdf.begin();
        return makeStagingFolders();
    }
    bool volatile stop = false;
    std::string copy = path;
    return m_loader->loadProject(copy, m_file, m_mbdf, &stop, observer, selector, 0);
}

// Imports the first block of the right type that carries the name of m_info, and returns 0 when
// there is none.
uint32 ProjectFile::importProjectInfo(FILECACHE::FileAccessor& file) {
    for (auto it = m_mbdf.begin(); it != m_mbdf.end(); ++it) {
        PDB::MBDFPDBBlock* block = m_mbdf.blockPtr<PDB::MBDFPDBBlock>(it);
        if (block == nullptr || block->blockSubTag() != m_info.name()) {
            continue;
        }
        uint32 rc = m_mbdf.cacheBlock(it, &file);
        if (!HLIB_FAILED(rc)) {
            rc |= m_info.importBinary(block->data(), block->dataSize(),
                                      PDB::ImportAttr(PDB::ImportAttr::NON_RECALLABLE), 255);
        }
        // Runs after a failed read or import too, so the block's contents are given up either way;
        // the codes are combined so that the first failure is not lost.
        rc |= m_mbdf.uncacheBlock(it);
        return rc;
    }
    return 0;
}

// Deletes from the configured folders directly, with nothing kept for revertLoad. The result tells
// only whether the folders could be listed, not whether each file went, and symbolic links stay
// because makeFileList leaves them out.
uint32 ProjectFile::cleanupDestFolder() {
    uint32 result = 0;
    for (const auto& entry : m_directories) {
        DirectoryMap files;
        result |= makeFileList(files, entry.second);
        for (const auto& file : files) {
            (void)FILECACHE::FileAccessor::remove(
                FILECACHE::MBDF::makeFullPath(file.second.c_str(), file.first.c_str()).c_str(), true);
        }
    }
    return result;
}

uint32 ProjectFile::makeStagingFolders() {
    removeStagingFolders();
    for (const auto& entry : m_directories) {
        // The staging folder is made beside the configured one, because a rename works only within
        // one file system. If the parent cannot be created, mkdtemp fails and reports it.
        const std::string parent = parentOf(entry.second);
        std::error_code ec;
        (void)std::filesystem::create_directories(parent, ec);
        std::string pattern = entry.second + kStagingMark + "XXXXXX";
        // Replaces the X's in pattern with the name it chose, which is why pattern is stored only
        // afterwards: "/d/Current" may get "/d/Current.tmp~ab12cd". The folder is made with mode
        // 0700 and keeps that mode when it becomes the configured folder.
        if (::mkdtemp(pattern.data()) == nullptr) {
            PROJECT_LOG("[E] ProjectFile::readProjectFile - cannot make a staging folder! [%s]\n",
                        entry.second.c_str());
            removeStagingFolders();
            return kFail;
        }
        m_staging[entry.first] = pattern;
    }
    return 0;
}

void ProjectFile::removeStagingFolders() {
    for (const auto& staged : m_staging) {
        removeTree(staged.second);
    }
    m_staging.clear();
}

void ProjectFile::removeStaleStaging() const {
    for (const auto& entry : m_directories) {
        const std::string parent = parentOf(entry.second);
        // "Current.tmp~" matches "Current.tmp~ab12cd" but not "Current" itself. The holders made
        // by exchangeFolders carry the same mark, so previous files that still wait from an
        // earlier run go as well.
        const std::string prefix = baseOf(entry.second) + kStagingMark;
        DIR* dir = ::opendir(parent.c_str());
        if (dir == nullptr) {
            continue;
        }
        // The paths are collected first and removed after the folder is closed, so the removal
        // does not change a listing that is still being read.
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(dir)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
                stale.push_back(parent + "/" + e->d_name);
            }
        }
        (void)::closedir(dir);
        for (const std::string& path : stale) {
            if (isDirectory(path)) {
                removeTree(path);
            }
        }
    }
}

namespace {

// Swaps two folders at one stroke where the file system can; elsewhere target goes into a fresh
// holder beside it first (its path in aside, for the caller to remove) and other takes its place.
int exchangeFolders(const std::string& other, const std::string& target, std::string& aside) {
    aside.clear();
    int rc = ::renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    // EINVAL and ENOSYS are taken to mean that an exchange is not supported; other errors are real
    // failures, and the slower way is not tried.
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS)) {
        return rc;
    }
    std::string holder = target + kStagingMark + "XXXXXX";
    if (::mkdtemp(holder.data()) == nullptr) {
        return -1;
    }
    // The holder is new and empty, so "old" cannot exist in it yet. Until the second rename is
    // done there is no folder at target.
    rc = ::rename(target.c_str(), (holder + "/old").c_str());
    if (rc == 0) {
        rc = ::rename(other.c_str(), target.c_str());
        if (rc != 0) {
            (void)::rename((holder + "/old").c_str(), target.c_str());
        }
    }
    if (rc != 0) {
        removeTree(holder);
        return rc;
    }
    // Tells the caller which way was taken. If aside is empty, other now holds target's former
    // contents; if not, they are in "old" inside it and other no longer exists.
    aside = holder;
    return 0;
}

}  // namespace

uint32 ProjectFile::swapStagingFolders() {
    // Asked once for all staged folders and before the first is moved, so a refusal needs no
    // undoing.
    if (m_stagedCheck && !m_stagedCheck(m_staging)) {
        PROJECT_LOG("[E] ProjectFile::expandFileBlock - the loaded folders cannot be used!\n");
        return kFail;
    }
    for (auto it = m_staging.begin(); it != m_staging.end();) {
        const std::string target = m_directories[it->first];
        const std::string staged = it->second;
        Replaced replaced{target, std::string(), std::string()};
        int rc = 0;
        if (isDirectory(target)) {
            // The folder is never missing; the previous files wait until the load is settled.
            std::string aside;
            rc = exchangeFolders(staged, target, aside);
            // After a direct exchange the previous files are under the staged path, so kept and
            // holder are the same. Otherwise kept is "old" inside the holder, and removing the
            // holder takes both.
            replaced.kept = aside.empty() ? staged : aside + "/old";
            replaced.holder = aside.empty() ? staged : aside;
        } else {
            // With no folder there before, kept and holder stay empty, which tells revertLoad to
            // remove the target instead of restoring it.
            rc = ::rename(staged.c_str(), target.c_str());
        }
        // revertLoad puts back the folders already swapped. Those not yet swapped are still in
        // m_staging, and expandFileBlock removes them through abandonUnpacking.
        if (rc != 0) {
            PROJECT_LOG("[E] ProjectFile::expandFileBlock - cannot replace a folder! [%s]\n", target.c_str());
            (void)revertLoad();
            return kFail;
        }
        m_replaced.push_back(replaced);
        // Has to leave m_staging: after a direct exchange the staged path holds the previous
        // files, and removeStagingFolders would delete them.
        it = m_staging.erase(it);
    }
    return 0;
}

uint32 ProjectFile::revertLoad() {
    uint32 result = 0;
    // Goes backwards, so that a folder replaced by two loads without a finalize between them ends
    // with its oldest contents; forwards it would end with those of the first load.
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        if (it->kept.empty()) {
            // There was no folder before the load.
            removeTree(it->target);
            continue;
        }
        std::string aside;
        if (exchangeFolders(it->kept, it->target, aside) != 0) {
            // The previous files stay where they wait; nothing removes them now.
            PROJECT_LOG("[E] ProjectFile::revertLoad - cannot put a folder back! [%s]\n", it->target.c_str());
            result = kFail;
            // One folder that cannot be put back does not keep the others from being restored.
            continue;
        }
        // What kept named now holds the loaded files.
        removeTree(it->holder);
        // Set only when the folders could not be exchanged directly; the loaded files are then in
        // aside, not in the holder.
        if (!aside.empty()) {
            removeTree(aside);
        }
    }
    m_replaced.clear();
    return result;
}

void ProjectFile::dropReplacedFolders() {
    for (const Replaced& r : m_replaced) {
        // An empty holder belongs to a target that had no folder before the load, so nothing waits
        // for it.
        if (!r.holder.empty()) {
            removeTree(r.holder);
        }
    }
    m_replaced.clear();
}

uint32 ProjectFile::extractFile(FILECACHE::MBDFFileBlock& block, const std::string& folder, const std::string& name) {
    const std::string target = folder + "/" + name;
    FILECACHE::StateFileWriter out;
    uint32 rc = out.begin(target.c_str());
    if (HLIB_FAILED(rc)) {
        return FILECACHE::fswFailure(rc);
    }
    // Limits the bytes after inflation, which the size of the stored block does not tell. It
    // refers to out's file and is used only while out exists.
    LimitedSink sink(out.accessor(), m_maxFileBytes);
    rc = block.outputData(sink);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    // Has to come before the attributes, which are set by path: only after the commit does target
    // name the finished file.
    rc = out.commit();
    if (HLIB_FAILED(rc)) {
        return FILECACHE::fswFailure(rc);
    }
    (void)FILECACHE::FileAccessor::setAttribute(target.c_str(), block.isReadOnly(), block.isHidden(),
                                                block.isExecutable());
    return 0;
}

// Handles one block per call. With 3 blocks the third call extracts the last file and also swaps
// the folders, so its result decides about the whole load. A call with no input open returns 0.
uint32 ProjectFile::expandFileBlock(FILECACHE::IMBDFObserver* observer) {
    if (m_projectPath.empty()) {
        return kFail;
    }
    if (!m_file.isOpened() || !m_mbdf.isValid()) {
        return 0;
    }
    Observer& obs = orDummy(observer);
    const unsigned total = m_mbdf.blockNum();
    if (m_cursor == m_mbdf.end()) {
        // Nothing left: only a container without blocks gets here, and it is complete.
        m_step = total;
    } else {
        const uint32 rc = extractCurrent(obs, total);
        // extractCurrent has already ended the load and removed the staging folders, so there is
        // nothing left to clean up.
        if (HLIB_FAILED(rc)) {
            return rc;
        }
    }
    if (m_step < total) {
        return 0;
    }
    if (HLIB_FAILED(swapStagingFolders())) {
        abandonUnpacking();
        m_projectPath.clear();
        m_cursor = m_mbdf.end();
        setIdle();
        return kFail;
    }
    // Sent before the path is cleared. m_replaced stays filled, so revertLoad can still undo the
    // load until finalize.
    obs.onMBDFProgressChanged(Observer::PROGRESS_READ, m_step, total, m_projectPath.c_str(), "Finshed.", true);
    m_projectPath.clear();
    (void)m_file.close();
    m_cursor = m_mbdf.end();
    setIdle();
    return 0;
}

uint32 ProjectFile::extractCurrent(FILECACHE::IMBDFObserver& obs, unsigned total) {
    FILECACHE::MBDFFileBlock* block = m_mbdf.blockPtr<FILECACHE::MBDFFileBlock>(m_cursor);
    const auto entry = block != nullptr ? m_directories.find(block->blockSubTag()) : m_directories.end();
    const auto staged = block != nullptr ? m_staging.find(block->blockSubTag()) : m_staging.end();
    // Other blocks, such as the project information or files tagged with a folder that is not
    // configured, are stepped over without an error and still count as a step.
    if (block != nullptr && entry != m_directories.end() && staged != m_staging.end()) {
        const std::string name = block->fileName();
        const std::string target = entry->second + "/" + name;
        // Names the place where the file will finally be, although it is extracted into the
        // staging folder first.
        obs.onMBDFProgressChanged(Observer::PROGRESS_READ, m_step, total, target.c_str(), "Extracting files...",
                                  false);
        // An open file can still be read after it has been deleted, so the path is checked again
        // for each file.
        uint32 rc = isFileExist(m_projectPath.c_str()) ? 0 : kNoFile;
        // The name as stored, with its declared length: fileName() ends at a NUL and would hide one.
        if (!HLIB_FAILED(rc) && !isStoredNameAllowed(block->storedName())) {
            PROJECT_LOG("[E] ProjectFile::expandFileBlock - a stored name is refused! [%s]\n", entry->first.c_str());
            rc = kFail;
        }
        if (!HLIB_FAILED(rc)) {
            rc = m_mbdf.cacheBlock(m_cursor, &m_file);
            if (!HLIB_FAILED(rc)) {
                rc = extractFile(*block, staged->second, name);
            }
            // Done even if caching or extracting failed; the combined code stays a failure, and
            // the exact value no longer matters because only gone decides what is returned.
            rc |= m_mbdf.uncacheBlock(m_cursor);
        }
        if (HLIB_FAILED(rc)) {
            // The load ends here; the folders keep what they held before it.
            const bool gone = !isFileExist(m_projectPath.c_str());
            // Only a project file that has disappeared is reported to the observer and returned as
            // kNoFile; other failures return kFail without a notice from here.
            if (gone) {
                obs.onMBDFErrorOccurred(Observer::PROGRESS_READ, m_projectPath.c_str(), kNoFile);
            }
            abandonUnpacking();
            m_projectPath.clear();
            m_cursor = m_mbdf.end();
            setIdle();
            return gone ? kNoFile : kFail;
        }
    }
    ++m_cursor;
    ++m_step;
    return 0;
}

}  // namespace JUNIPER
