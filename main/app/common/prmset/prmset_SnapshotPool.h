// Every snapshot file of the snapshot folder in memory, keyed by file name: stored, recalled with
// its fade and related presets, cleaned, duplicated and deleted, and kept in step with the folder.
#ifndef PRMSET_SNAPSHOTPOOL_H
#define PRMSET_SNAPSHOTPOOL_H

#include "fadetime_FadeTimeExecutor.h"
#include "fcache_VDir.h"
#include "hlib_defs.h"
#include "pdb_Attributes.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_SnapshotContentsList.h"
#include "pdb_SnapshotFile.h"
#include "prmset_ISnapshotDirObserver.h"

#include <map>
#include <string>
#include <vector>

namespace PRMSET {

class SnapshotPool : private FILECACHE::IVDirTreeCallback {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    // Files the snapshot folder may hold.
    static constexpr uint32 kCapacity = 10000;
    // Every snapshot recalls through the normal set path of each parameter.
    static const PDB::ImportAttr m_ImportAttr;

    SnapshotPool();
    SnapshotPool(const SnapshotPool&) = delete;
    SnapshotPool& operator=(const SnapshotPool&) = delete;
    // Does not delete the snapshots: finalize() comes first.
    ~SnapshotPool() override;

    // Watches basePath (made when missing) and loads every file in it. 0x80000000 for a null name or path.
    HLIB_NODISCARD uint32 initialize(const char* name, const char* basePath, PDB::IMutex* mutex,
                                     ISnapshotDirObserver* observer);
    // Rescans the folder and reloads every snapshot; 0x80000000 when memory runs out part-way.
    uint32 refresh();
    uint32 finalize();
    // Forgets every snapshot; files stay.
    uint32 clear();

    uint32 startCheck();
    uint32 stopCheck();
    // Applies the folder's changes since the last call.
    uint32 cyclicCheck();

    uint32 itemNum() const { return static_cast<uint32>(m_snapshots.size()); }
    PDB::SnapshotData* find(const std::string& fileName);
    const PDB::SnapshotData* find(const std::string& fileName) const;
    // The null database for an unknown name.
    PDB::IParameterDB& snapshotInfo(const std::string& fileName);
    const PDB::IParameterDB& snapshotInfo(const std::string& fileName) const;

    // factor is not used; dropInfo starts the snapshot's info afresh instead of keeping it.
    HLIB_NODISCARD uint32 storeSnapshot(const std::string& fileName, const std::string& title,
                                        const PDB::SnapshotContentsList& contents,
                                        const std::vector<uint32>& linkGroups, uint8 factor, bool dropInfo);
    HLIB_NODISCARD uint32 recallSnapshot(const std::string& fileName, uint8 factor);
    HLIB_NODISCARD uint32 deleteSnapshot(const std::string& fileName, uint8 factor);
    // Forgets the snapshot; its file stays.
    HLIB_NODISCARD uint32 eraseSnapshotData(const std::string& fileName);
    // Drops what the lists no longer hold.
    HLIB_NODISCARD uint32 cleanSnapshot(const std::string& fileName, const PDB::SnapshotContentsList& contents,
                                        const std::vector<uint32>& linkGroups, uint8 factor);
    // Writes the info edited in memory into the snapshot and its file.
    HLIB_NODISCARD uint32 updateSnapshotInfo(const std::string& fileName, uint8 factor);
    HLIB_NODISCARD uint32 duplicateSnapshot(const std::string& source, const std::string& destination);

    uint32 refreshFadeTimeData(PDB::SnapshotData& snapshot);
    uint32 refreshFadeTimeDataAll();
    uint32 runFading();
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 component, uint32 address, uint32 x, uint32 y);
    void holdMirrorWrites() { m_executor.holdMirrorWrites(); }
    uint32 releaseMirrorWrites() { return m_executor.releaseMirrorWrites(); }
    uint32 reflectAllToFadingParameters();

    // A fresh UUID name with the snapshot extension.
    HLIB_NODISCARD static uint32 makeFileName(std::string& out);

    uint32 printDebugInfo() const;

    const std::string& basePath() const { return m_basePath; }
    FADETIME::FadeTimeExecutor& fadeTimeExecutor() { return m_executor; }

private:
    // Tests deliver folder changes as the directory cache does.
    friend class SnapshotPoolTestAccess;

    void onDirStatusChanged(FILECACHE::IVDirTreeCallback::ChangeReason reason, const char* name) override;
    uint32 handleDirChange(FILECACHE::IVDirTreeCallback::ChangeReason reason, const char* name);
    uint32 initSnapshot(PDB::SnapshotData& snapshot, const PDB::SnapshotContentsList& contents) const;
    // A new snapshot loaded from the file; null when it cannot be made or loaded (a file that
    // does not load is logged by name).
    PDB::SnapshotData* loadNew(const std::string& fileName, bool* outOfMemory = nullptr) const;
    // Writes the snapshot's file; a failure is logged and answered with its code.
    uint32 write(PDB::SnapshotData& snapshot, const std::string& fileName, const char* operation);
    std::string pathOf(const std::string& fileName) const;
    void deleteSnapshots();

    std::string m_basePath;
    FILECACHE::VDir m_dir;
    std::map<std::string, PDB::SnapshotData*> m_snapshots;
    FADETIME::FadeTimeExecutor m_executor;
    ISnapshotDirObserver* m_observer;
    PDB::IMutex* m_mutex;
};

// Asks "VelumOscServer" to recall the component presets the snapshot's info names; 0.
uint32 recallRelatedPreset(const PDB::IParameterDB& snapshotInfo, uint8 factor);
// Pairs "Component" (10) with "ComponentFT" (11) over the application's expressions; 0.
uint32 initializeFadeTimeExecutor(FADETIME::FadeTimeExecutor& executor);

}  // namespace PRMSET

#endif  // PRMSET_SNAPSHOTPOOL_H
