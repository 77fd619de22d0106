// Project files: the project information and the files of a set of user-data folders in one
// container file, written and read back one block per call; the process-wide project state.
#ifndef OAK_JUNIPERPROJECTFILE_H
#define OAK_JUNIPERPROJECTFILE_H

#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "fcache_StateFileWriter.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_LocalParameterDB.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace FILECACHE {
class MBDFFileBlock;
}  // namespace FILECACHE

namespace DIVOZAV {
class LoadItemSelector;
class SelectedItemLoader;
}  // namespace DIVOZAV

namespace JUNIPER {

typedef uint32 PROJECT_PROC_STATUS;
enum : PROJECT_PROC_STATUS {
    PROJECT_PROC_NONE = 0,
    PROJECT_PROC_PROCESSING = 1,
};

// One file of a project, inflated.
constexpr uint64 kMaxProjectFileBytes = 256ull * 1024ull * 1024ull;
// The project information block and the files of two folders of at most 65534 entries each.
constexpr uint32 kMaxProjectDataBlocks = 1u + 2u * 65534u;

typedef std::map<std::string, std::string> DirectoryMap;

namespace ProjectFileDefine {

// Written on the component's OSC thread, read by the device control thread's timer: one word that
// orders nothing else, so relaxed.
extern std::atomic<PROJECT_PROC_STATUS> g_ProjectProcState;

HLIB_NODISCARD bool isProjectProcessing();
// A state above 1 is refused with 0x80000000.
HLIB_NODISCARD uint32 updateProccesingState(PROJECT_PROC_STATUS state);
// The folders of a component's project: "Current" and "Snapshot".
int32 getConfig(uint32 componentId, DirectoryMap& out);

}  // namespace ProjectFileDefine

class ProjectFile {
public:
    ProjectFile();
    virtual ~ProjectFile();
    ProjectFile(const ProjectFile&) = delete;
    ProjectFile& operator=(const ProjectFile&) = delete;

    // Also removes staging folders a load left behind beside the configured folders.
    HLIB_NODISCARD uint32 initialize(const char* productName, uint32 productVersion, uint32 exportFlags,
                                     const DirectoryMap& directories, DIVOZAV::SelectedItemLoader* loader);
    // The file at the path is replaced only by a complete project; a failure leaves an older one.
    HLIB_NODISCARD uint32 packInitialize(const char* path, const char* comment, const char* ownerName,
                                         FILECACHE::IMBDFObserver* observer, uint32 = 0, uint32 = 0);
    HLIB_NODISCARD uint32 packDataBlock(FILECACHE::IMBDFObserver* observer);
    // Files are extracted into staging folders that replace the configured folders only after the
    // last block, once the staged-folder check accepts them; a failed or ended load leaves the
    // folders as they were. The folders replaced are kept until finalize, or put back by revertLoad.
    HLIB_NODISCARD uint32 unpackInitialize(const char* path, FILECACHE::IMBDFObserver* observer,
                                           const DIVOZAV::LoadItemSelector* selector, uint32 = 0);
    HLIB_NODISCARD uint32 unpackDataBlock(FILECACHE::IMBDFObserver* observer) { return expandFileBlock(observer); }
    uint32 finalize();
    // After a complete load: the folders it replaced come back and the loaded ones go. 0 also when
    // there is nothing to put back.
    HLIB_NODISCARD uint32 revertLoad();
    // Decides, before the staged folders (entry name to folder) replace the configured ones,
    // whether they can be used; a refusal fails the load's last step. Empty: every load is used.
    typedef std::function<bool(const DirectoryMap& staged)> StagedCheck;
    void setStagedCheck(StagedCheck check) { m_stagedCheck = std::move(check); }

    HLIB_NODISCARD bool isPacking() const { return m_writer.accessor().isOpened() && m_openMode == 0; }
    HLIB_NODISCARD bool isUnpacking() const { return m_file.isOpened() && m_openMode == 3; }
    HLIB_NODISCARD bool isValid() const { return !m_productName.empty(); }

    static uint32 appendExtension(std::string& path);
    HLIB_NODISCARD static uint32 removeProjectFile(const char* path);
    HLIB_NODISCARD static bool isFileExist(const char* path);
    HLIB_NODISCARD uint32 preparePackData(const char* path);

    HLIB_NODISCARD uint32 writeProjectFile(const char* path, FILECACHE::IMBDFObserver* observer);
    HLIB_NODISCARD uint32 readProjectFile(const char* path, bool expand, FILECACHE::IMBDFObserver* observer,
                                          const DIVOZAV::LoadItemSelector* selector);
    // Regular files by name with their folder; a symbolic link is left out with a warning.
    HLIB_NODISCARD uint32 makeFileList(DirectoryMap& list, const std::string& directory);
    HLIB_NODISCARD uint32 addListAllDirEntries(void* handle, DirectoryMap& list, const std::string& directory);
    HLIB_NODISCARD uint32 cleanupDestFolder();
    HLIB_NODISCARD uint32 importProjectInfo(FILECACHE::FileAccessor& file);
    HLIB_NODISCARD uint32 expandFileBlock(FILECACHE::IMBDFObserver* observer);

    const PDB::LocalParameterDB& projectInfo() const { return m_info; }
    // Lowers the size limit of one extracted file (tests).
    void setMaxFileBytes(uint64 bytes) { m_maxFileBytes = bytes; }

private:
    void setIdle();
    // Leaves the pending save: the temporary output is removed, the target untouched.
    void abandonPacking();
    // Leaves the pending load: staging folders removed, the configured folders untouched.
    void abandonUnpacking();
    HLIB_NODISCARD uint32 makeStagingFolders();
    void removeStagingFolders();
    void removeStaleStaging() const;
    HLIB_NODISCARD uint32 swapStagingFolders();
    // The previous folders of the last load are no longer needed.
    void dropReplacedFolders();
    // One step of a load on the block at the cursor; a failure ends the load.
    HLIB_NODISCARD uint32 extractCurrent(FILECACHE::IMBDFObserver& obs, unsigned total);
    HLIB_NODISCARD uint32 extractFile(FILECACHE::MBDFFileBlock& block, const std::string& folder,
                                      const std::string& name);

    std::string m_productName;
    uint32 m_productVersion = 0;
    uint32 m_exportFlags = 0;
    FILECACHE::MBDF m_mbdf;
    std::string m_projectPath;
    FILECACHE::FileAccessor m_file;
    FILECACHE::StateFileWriter m_writer;
    uint32 m_openMode = 4;
    uint32 m_step = 0;
    PDB::LocalParameterDB m_info;
    PDB::AddressId m_productNameId;
    PDB::AddressId m_productSubNameId;
    PDB::AddressId m_commentId;
    PDB::AddressId m_ownerNameId;
    PDB::AddressId m_yearId;
    PDB::AddressId m_monthId;
    PDB::AddressId m_dayId;
    PDB::AddressId m_hourId;
    PDB::AddressId m_minuteId;
    PDB::AddressId m_secondId;
    DirectoryMap m_directories;
    DIVOZAV::SelectedItemLoader* m_loader = nullptr;

    // The block the next step handles.
    FILECACHE::MBDF::iterator m_cursor;
    // Entry name to its staging folder while a load is pending.
    DirectoryMap m_staging;
    // A configured folder that a load replaced, and where its previous contents wait; kept empty
    // when there was no folder before. holder is what goes once they are no longer needed.
    struct Replaced {
        std::string target;
        std::string kept;
        std::string holder;
    };
    std::vector<Replaced> m_replaced;
    StagedCheck m_stagedCheck;
    uint64 m_maxFileBytes = kMaxProjectFileBytes;
};

}  // namespace JUNIPER

#endif  // OAK_JUNIPERPROJECTFILE_H
