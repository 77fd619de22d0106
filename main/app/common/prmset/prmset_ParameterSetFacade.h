// The one entry to parameter sets and their snapshots: changes run on "DeviceControl" (posted
// there from other threads), stores and recalls reach the unit link, the last recalled snapshot is
// kept in "Setup", contents edits queue, and the fade engine's periodic work passes through.
#ifndef PRMSET_PARAMETERSETFACADE_H
#define PRMSET_PARAMETERSETFACADE_H

#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_SnapshotContentsList.h"
#include "pdb_SnapshotFile.h"
#include "pdb_UniqId.h"
#include "prmset_IParameterSetObserver.h"
#include "prmset_ParameterSetAction.h"
#include "prmset_ParameterSetHandle.h"
#include "prmset_ParameterSetList.h"
#include "prmset_SnapshotPool.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace TMS {
class AbstractMessage;
}

namespace PRMSET {

// Told after every successful recall on "DeviceControl".
class ISnapshotObserver {
public:
    virtual uint32 onSnapshotRecalled(const ParameterSetHandle& handle, uint32 number) = 0;
    virtual ~ISnapshotObserver() {}
};

// Told of the sets whose contents were trimmed after component changes.
class IParameterSetCleanObserver {
public:
    virtual uint32 onParameterSetCleaned(const std::vector<ParameterSetHandle>& handles) = 0;
    virtual ~IParameterSetCleanObserver() {}
};

class ParameterSetFacade {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    // One queued contents edit.
    struct EditContentsData {
        uint32 editType;
        ParameterSetHandle handle;
        // For link-group edits the link-group index; 0 for whole-device edits.
        PDB::UniqId uniqId;
        std::string address;
        uint32 x;
        uint32 y;
    };

    static ParameterSetFacade& getInstance();

    ParameterSetFacade(const ParameterSetFacade&) = delete;
    ParameterSetFacade& operator=(const ParameterSetFacade&) = delete;

    // Null folders are ".". 0.
    uint32 initialize(const char* parameterSetDir, const char* snapshotDir, IParameterSetObserver* observer);
    uint32 initialize(const std::string& parameterSetDir, const std::string& snapshotDir,
                      IParameterSetObserver* observer) {
        return initialize(parameterSetDir.c_str(), snapshotDir.c_str(), observer);
    }
    uint32 finalize();
    uint32 startCheck();
    uint32 stopCheck();
    uint32 cyclicCheck();
    uint32 refresh();

    // The lock guarding sets, snapshots and their info databases; recursive for its holder.
    uint32 readLock() const { return m_lock.readLock(); }
    uint32 readUnlock() const { return m_lock.readUnlock(); }
    uint32 writeLock() { return m_lock.writeLock(); }
    uint32 writeUnlock() { return m_lock.writeUnlock(); }

    // ---- parameter sets
    uint32 createParameterSet(uint32 id, const std::string& name, uint8 factor);
    ParameterSetHandle find(uint32 id) const;
    ParameterSetHandle find(const std::string& name) const;
    ParameterSetHandle handle(uint32 index) const;
    uint32 num() const;
    bool hasParameterSet(const ParameterSetHandle& handle) const;
    uint32 deleteParameterSet(const ParameterSetHandle& handle, uint8 factor);

    uint32 addDevice(const ParameterSetHandle& handle, uint8 factor);
    uint32 addComponent(const ParameterSetHandle& handle, const PDB::UniqId& uniqId, uint8 factor);
    uint32 addParameter(const ParameterSetHandle& handle, const PDB::UniqId& uniqId, const std::string& address,
                        uint32 x, uint32 y, uint8 factor);
    uint32 addLinkGroup(const ParameterSetHandle& handle, uint32 index, uint8 factor);
    uint32 removeDevice(const ParameterSetHandle& handle, uint8 factor);
    uint32 removeComponent(const ParameterSetHandle& handle, const PDB::UniqId& uniqId, uint8 factor);
    uint32 removeParameter(const ParameterSetHandle& handle, const PDB::UniqId& uniqId, const std::string& address,
                           uint32 x, uint32 y, uint8 factor);
    uint32 removeLinkGroup(const ParameterSetHandle& handle, uint32 index, uint8 factor);
    // operation "Add" or "Delete"; type "Device", "Component", "Parameter" or "LinkGroup".
    uint32 editContents(const ParameterSetHandle& handle, const std::string& operation, const std::string& type,
                        uint8 factor, const PDB::UniqId& uniqId, const std::string& address, uint32 x, uint32 y);

    // Queued edits, applied by doEdit on "DeviceControl".
    uint32 setDeviceAddition(const ParameterSetHandle& handle);
    uint32 setComponentAddition(const ParameterSetHandle& handle, const PDB::UniqId& uniqId);
    uint32 setParameterAddition(const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                                const std::string& address, uint32 x, uint32 y);
    uint32 setLinkGroupAddition(const ParameterSetHandle& handle, uint32 index);
    uint32 setDeviceRemove(const ParameterSetHandle& handle);
    uint32 setComponentRemove(const ParameterSetHandle& handle, const PDB::UniqId& uniqId);
    uint32 setParameterRemove(const ParameterSetHandle& handle, const PDB::UniqId& uniqId, const std::string& address,
                              uint32 x, uint32 y);
    uint32 setLinkGroupRemove(const ParameterSetHandle& handle, uint32 index);
    // The OR of the edits' results.
    uint32 doEdit(uint8 factor);

    uint32 duplicateParameterSet(const ParameterSetHandle& source, uint32 id, const std::string& name,
                                 bool withSnapshot, uint8 factor);
    PDB::IParameterDB& parameterSetInfo(const ParameterSetHandle& handle);
    const PDB::IParameterDB& parameterSetInfo(const ParameterSetHandle& handle) const;
    uint32 updateParameterSetInfo(const ParameterSetHandle& handle, uint8 factor);
    bool isParameterSetProtected(const ParameterSetHandle& handle) const;
    PDB::SnapshotContentsList contentsList(const ParameterSetHandle& handle) const;
    std::vector<uint32> linkGroupIndexList(const ParameterSetHandle& handle) const;

    // ---- snapshots
    uint32 storeSnapshot(const ParameterSetHandle& handle, uint32 number, const std::string& snapshotName,
                         uint8 factor);
    uint32 updateSnapshot(const ParameterSetHandle& handle, uint32 number, uint8 factor);
    uint32 recallSnapshot(const ParameterSetHandle& handle, uint32 number, uint8 factor);
    uint32 clearSnapshot(const ParameterSetHandle& handle, uint32 number, uint8 factor);
    uint32 updateSnapshotInfo(const ParameterSetHandle& handle, uint32 number, uint8 factor);
    PDB::IParameterDB& snapshotInfo(const ParameterSetHandle& handle, uint32 number);
    const PDB::IParameterDB& snapshotInfo(const ParameterSetHandle& handle, uint32 number) const;
    bool isSnapshotProtected(const ParameterSetHandle& handle, uint32 number) const;
    bool hasSnapshot(const ParameterSetHandle& handle, uint32 number) const;
    std::vector<uint32> snapshotNumberList(const ParameterSetHandle& handle) const;
    uint32 snapshotNumAll() const;

    bool isOnlineClient() const;
    bool isServer() const;

    // ---- observers, fades, emergency, component hooks, debug
    uint32 registerSnapshotObserver(ISnapshotObserver* observer);
    uint32 unregisterSnapshotObserver(ISnapshotObserver* observer);
    uint32 registerParameterSetCleanObserver(IParameterSetCleanObserver* observer);

    uint32 runFading();
    uint32 refreshFadeTimeDataAll();
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                                   uint32 y);
    // Around a pass of onFoundChangedParameter: its shadow writes are made at release, under one
    // write lock per shadow database.
    void holdMirrorWrites() { m_pool.holdMirrorWrites(); }
    uint32 releaseMirrorWrites() { return m_pool.releaseMirrorWrites(); }
    uint32 reflectAllToFadingParameters();

    // "Component" and "ComponentFT" in memory only, for the emergency mode.
    uint32 storeSnapshotForEmergencyRestoration();
    uint32 recallSnapshotForEmergencyRestoration();

    uint32 onComponentRemoved(const std::vector<uint32>& uniqIds);
    uint32 onComponentChanged(uint32 uniqId);

    uint32 debugPrintParameterSet() const;
    uint32 debugPrintSnapshot() const;

private:
    ParameterSetFacade();
    ~ParameterSetFacade();

    uint32 queue(uint32 editType, const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                 const std::string& address, uint32 x, uint32 y);
    // Removes every snapshot of a set left empty, else cleans each of what the set no longer holds.
    void trimSnapshots(const ParameterSetHandle& handle, uint8 factor);
    uint32 postToDeviceControl(const TMS::AbstractMessage& message) const;
    void clearLastSnapshot();

    ParameterSetList m_list;
    std::list<EditContentsData> m_editQueue;
    SnapshotPool m_pool;
    mutable PDB::ReadWriteMutex m_lock;
    std::vector<ISnapshotObserver*> m_snapshotObservers;
    std::unique_ptr<PDB::SnapshotData> m_emergency;
    std::vector<ParameterSetHandle> m_cleanedSets;
    IParameterSetCleanObserver* m_cleanObserver;
};

}  // namespace PRMSET

#endif  // PRMSET_PARAMETERSETFACADE_H
