// Every parameter set of the parameter-set folder in memory: loaded at start, kept in step with
// the folder when the owner polls, found by handle, id, title or file name, created, duplicated,
// edited, saved and deleted; changes of both folders are reported to the observer.
#ifndef PRMSET_PARAMETERSETLIST_H
#define PRMSET_PARAMETERSETLIST_H

#include "fcache_VDir.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_SnapshotContentsList.h"
#include "pdb_UniqId.h"
#include "prmset_ISnapshotDirObserver.h"
#include "prmset_ParameterSet.h"
#include "prmset_ParameterSetAction.h"
#include "prmset_IParameterSetObserver.h"
#include "prmset_ParameterSetHandle.h"
#include "prmset_SnapshotItem.h"

#include <string>
#include <vector>

namespace PRMSET {

class ParameterSetList : private FILECACHE::IVDirTreeCallback, public ISnapshotDirObserver {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    // Sets a folder may hold.
    static constexpr uint32 kCapacity = 1000;

    enum EditType : uint32 {
        DeviceAddition = 0,
        ComponentAddition = 1,
        ParameterAddition = 2,
        LinkGroupAddition = 3,
        DeviceRemove = 4,
        ComponentRemove = 5,
        ParameterRemove = 6,
        LinkGroupRemove = 7,
    };

    ParameterSetList();
    ParameterSetList(const ParameterSetList&) = delete;
    ParameterSetList& operator=(const ParameterSetList&) = delete;
    ~ParameterSetList() override;

    // Watches basePath (made when missing) and loads every file in it; files that do not load are
    // skipped. 0x80000000 for a null name or path.
    HLIB_NODISCARD uint32 initialize(const char* name, const char* basePath, PDB::IParameterDB& deviceDB,
                                     PDB::IMutex* mutex, IParameterSetObserver* observer);
    // Rescans the folder and reloads every set.
    uint32 refresh();
    // Deletes every set; files stay.
    uint32 clear();
    uint32 finalize();

    // Reloads the set named by the file's stem, or adds a set for the file.
    HLIB_NODISCARD uint32 load(const std::string& fileName);
    // Watches again after a rescan of the folder; sets are not reloaded.
    uint32 startCheck();
    uint32 stopCheck();
    // Applies the folder's changes since the last call; they arrive in onDirStatusChanged.
    uint32 cyclicCheck();

    // A set in memory only; 0x80000000 when the handle or the id is taken.
    HLIB_NODISCARD uint32 add(const ParameterSetHandle& handle, uint32 id, const std::string& name);
    // Contents and link groups of source under a new identity; snapshots and other info stay behind.
    HLIB_NODISCARD uint32 duplicate(const ParameterSetHandle& source, const ParameterSetHandle& handle, uint32 id,
                                    const std::string& name);
    // Deletes the set's file and the set; 0 also for an unknown set or a file that stays.
    uint32 remove(const ParameterSetHandle& handle);
    HLIB_NODISCARD uint32 save(const ParameterSetHandle& handle);

    ParameterSet* get(const ParameterSetHandle& handle);
    const ParameterSet* get(const ParameterSetHandle& handle) const;
    bool hasParameterSet(const ParameterSetHandle& handle) const;
    // Invalid handles when nothing matches.
    ParameterSetHandle find(uint32 id) const;
    ParameterSetHandle find(const std::string& title) const;
    ParameterSetHandle handle(uint32 index) const;
    uint32 num() const { return static_cast<uint32>(m_sets.size()); }
    ParameterSet* getByFileName(const char* name);
    const ParameterSet* getByFileName(const char* name) const;

    // The link-group index of the link-group edits is uid's value. Memory only.
    HLIB_NODISCARD uint32 editContents(const ParameterSetHandle& handle, EditType type, const PDB::UniqId& uid,
                                       const std::string& address, uint32 x, uint32 y);

    // Shared empty lists and the null database for an unknown set.
    const PDB::SnapshotContentsList& contentsList(const ParameterSetHandle& handle) const;
    const std::vector<uint32>& linkGroupIndexList(const ParameterSetHandle& handle) const;
    const std::vector<SnapshotItem>& snapshotList(const ParameterSetHandle& handle) const;
    PDB::IParameterDB& parameterSetInfo(const ParameterSetHandle& handle);

    // Numbers are not checked for duplicates.
    HLIB_NODISCARD uint32 addSnapshot(const ParameterSetHandle& handle, uint32 number, const std::string& fileName);
    // Every entry of the number; 0 also when there is none.
    HLIB_NODISCARD uint32 removeSnapshot(const ParameterSetHandle& handle, uint32 number);
    // The first entry's file; empty when none.
    std::string snapshotFileName(const ParameterSetHandle& handle, uint32 number) const;
    HLIB_NODISCARD uint32 copySnapshotList(const ParameterSetHandle& handle, const std::vector<SnapshotItem>& list);

    uint32 onSnapshotDirStatusChanged(FILECACHE::IVDirTreeCallback::ChangeReason reason, const char* name) override;
    uint32 notifyParameterSetAction(const char* fileName, PRMSET_ACTION action, uint32 factor);
    uint32 notifySnapshotAction(const char* fileName, PRMSET_ACTION action, uint32 factor);

    uint32 printDebugInfo() const;

    // The folder the sets live in.
    const std::string& currentDir() const { return m_dir.currentDir(); }

private:
    // Tests deliver folder changes as the directory cache does.
    friend class ParameterSetListTestAccess;

    void onDirStatusChanged(FILECACHE::IVDirTreeCallback::ChangeReason reason, const char* name) override;
    uint32 handleDirChange(FILECACHE::IVDirTreeCallback::ChangeReason reason, const char* name);
    // Index of the first set with the handle, or num().
    uint32 indexOf(const ParameterSetHandle& handle) const;
    void deleteSets();
    void eraseSet(uint32 index);

    std::vector<ParameterSet*> m_sets;
    FILECACHE::VDir m_dir;
    IParameterSetObserver* m_observer;
    PDB::IParameterDB* m_deviceDB;
    PDB::IMutex* m_mutex;
};

}  // namespace PRMSET

#endif  // PRMSET_PARAMETERSETLIST_H
