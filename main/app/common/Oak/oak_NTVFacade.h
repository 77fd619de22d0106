// The operations facade of the component's OSC thread: scenes, speaker data, PEQ presets, project
// save and load, initialisation and the per-component link sets and scene lists, with the result
// texts every editor operation is reported with.
#ifndef OAK_NTVFACADE_H
#define OAK_NTVFACADE_H

#include "fcache_MBDF.h"
#include "hlib_defs.h"
#include "oak_OakPDB.h"
#include "oak_OakProject.h"
#include "oak_OakSystemInitialization.h"
#include "oak_OakXwPresetPEQ.h"

#include <string>
#include <vector>

namespace HOSC {
class IOscServer;
}

namespace TMS {
class AbstractMessage;
}

namespace OAK {

class SceneList;

// Result codes of editor operations; each has its texts in getNotifyEventMessage.
enum NotifyMessage : uint32 {
    NotifyOK = 0,
    NotifyNG = 0x80000000u,
    NotifyPINRequired = 0x80000001u,
    NotifyConnectionLimit = 0x80000002u,
    NotifyNoNTVComponents = 0x80000003u,
    NotifyDeviceIsNotDiscovered = 0x80000004u,
    NotifyAlreadyStarted = 0x80000005u,
    NotifyGoOfflineFirst = 0x80000006u,
    NotifySomeoneAlreadyConnected = 0x80000008u,
    NotifyVersionMismatch = 0x80000009u,
    NotifyIOError = 0x8000000Au,
    NotifyDiskFull = 0x8000000Bu,
    NotifyCorrupted = 0x8000000Cu,
    NotifyIncompatibleVersion = 0x8000000Du,
};

// How long a prepared project save waits for DeviceControl's "Do".
constexpr uint32 kProjectDoTimeoutMs = 30000;

// "executed=OK" for 0; "executed=NG" and, for the codes that have one, a "reason=" text.
std::vector<std::string> getNotifyEventMessage(NotifyMessage code);
std::vector<std::string> getNotifyEventMessage(unsigned int code);
// A result that another layer or thread gave (database, files, scene list, a "Result" field), as
// the editor is told it: a failure reads "executed=NG" alone, since those codes overlap the
// reason codes above.
HLIB_NODISCARD uint32 passedOnCode(uint32 result);
// The code a project save or load ends with, as the editor is told: the file layer's I/O, disk,
// corruption and version failures keep their reason, any other failure is a plain failure.
HLIB_NODISCARD uint32 projectEndCode(uint32 result);
// A server-side facade never counts as online; else online while "EditorState" reads 10.
bool isOnlineClientInternal(bool serverSide);
// The user-data root + "/SnapshotNTV/" + the component id.
std::string getSnapshotFolder(uint32 componentId);
// Posts to "DeviceControl"; 0x80000000 when no such thread runs.
HLIB_NODISCARD uint32 postToDeviceControl(TMS::AbstractMessage const& message);
// Writes "Scene/Status/EnableSceneView" of the component.
uint32 enableSceneView(uint32 componentId, uint32 value);

class NTVFacade : public FILECACHE::IMBDFObserver {
public:
    // Where the one project operation stands.
    enum ProjectState : uint32 {
        ProjectIdle = 0,
        ProjectSavePrepared = 1,
        ProjectSaving = 2,
        ProjectLoading = 3,
        ProjectLoadWaiting = 4,
    };
    // A project request that did not fit the running operation: refused and reported already; the
    // caller ends nothing.
    static constexpr uint32 kProjectRequestRefused = NotifyAlreadyStarted;

    explicit NTVFacade(bool serverSide);
    ~NTVFacade() override;
    NTVFacade(NTVFacade const&) = delete;
    NTVFacade& operator=(NTVFacade const&) = delete;

    void onMBDFProgressChanged(ProgressType type, unsigned pos, unsigned total, char const* path,
                               char const* message, bool final) override;
    void onMBDFErrorOccurred(ProgressType type, char const* path, unsigned error) override;

    uint32 setOSCServer(HOSC::IOscServer* server);
    // Registers the link sets with the linked writes; the registration's result.
    uint32 onInitialize();
    bool isOnlineClient() const;

    SceneList* getSceneList(uint32 componentId) const;
    PDBLink* getLink(uint32 componentId) const;

    HLIB_NODISCARD uint32 sceneStore(uint32 componentId, char const* category, char const* sceneNumber,
                                     char const* title, char const* comment);
    HLIB_NODISCARD uint32 sceneRecall(uint32 componentId, uint32 remoteComponentId, char const* category,
                                      char const* sceneNumber);
    HLIB_NODISCARD uint32 sceneRemove(uint32 componentId, char const* sceneNumber);
    HLIB_NODISCARD uint32 sceneDuplicate(uint32 componentId, char const* source, char const* destination,
                                         char const* title, char const* comment);
    HLIB_NODISCARD uint32 sceneRecallUndo(uint32 componentId);
    HLIB_NODISCARD uint32 sceneUpdateUndo(uint32 componentId);
    HLIB_NODISCARD uint32 sceneDuplicateUndo(uint32 componentId);
    HLIB_NODISCARD uint32 sceneRemoveUndo(uint32 componentId);
    HLIB_NODISCARD uint32 sceneFileUndo(uint32 componentId);
    HLIB_NODISCARD uint32 sceneProtect(uint32 componentId, char const* sceneNumber, uint32 onOff);
    HLIB_NODISCARD uint32 sceneTitle(uint32 componentId, char const* sceneNumber, char const* title);
    HLIB_NODISCARD uint32 sceneComment(uint32 componentId, char const* sceneNumber, char const* comment);

    // Client paths are taken inside the user-data root only; a refused one touches no file and is
    // reported as a failure.
    HLIB_NODISCARD uint32 speakerDataImport(uint32 componentId, char const* path, std::string const& eventName);
    HLIB_NODISCARD uint32 speakerDataExport(uint32 componentId, char const* path, std::string const& eventName);
    HLIB_NODISCARD uint32 presetSave(uint32 componentId, char const* presetType, uint32 channel, char const* path,
                                     std::string const& eventName);
    HLIB_NODISCARD uint32 presetLoad(uint32 componentId, char const* presetType, uint32 channel, char const* path,
                                     std::string const& eventName);
    HLIB_NODISCARD uint32 presetCopy(uint32 componentId, char const* presetType, uint32 channel);
    HLIB_NODISCARD uint32 presetPaste(uint32 componentId, char const* presetType, uint32 channel);

    // One project operation at a time: a request that does not fit is refused with
    // kProjectRequestRefused ("reason=AlreadyStarted" under its own event name).
    HLIB_NODISCARD uint32 willProjectSave(uint32 componentId, TMS::AbstractMessage const& request);
    HLIB_NODISCARD uint32 projectSave(uint32 componentId, char const* path, char const* eventName);
    HLIB_NODISCARD uint32 projectLoad(uint32 componentId, TMS::AbstractMessage const& request,
                                      char const* eventName);
    bool isProjectSaving(uint32* componentId) const;
    bool isProjectLoading(uint32* componentId) const;
    HLIB_NODISCARD uint32 proceedProjectSave(bool& done);
    // When done: the first failing step's result, else the last step's.
    HLIB_NODISCARD uint32 proceedProjectLoad(bool& done);
    // The load's files are in place; DeviceControl restores the current data next.
    uint32 waitProjectLoadDone();
    uint32 didProjectSave(uint32 componentId, uint32 result);
    uint32 didProjectLoad(uint32 componentId, uint32 result);
    // Counts a prepared save's wait for "Do"; past the time-out the save ends as failed.
    uint32 onProjectTick(uint32 elapsedMs);
    ProjectState projectState() const { return m_projectState; }
    std::string const& projectEventName() const { return m_projectEventName; }
    void setProjectDoTimeoutMs(uint32 ms) { m_projectDoTimeoutMs = ms; }

    // The component's scene list re-read and its links refreshed under the write lock.
    uint32 refresh(uint32 componentId, bool all);

    uint32 Initialization(uint32 componentId, char const* sizeName, char const* flag, std::string const& eventName);
    uint32 didInitialization(uint32 result);
    std::string const& pendingInitEventName() const { return m_pendingInitEventName; }

    // 0x80000000 when the component already has a link set.
    uint32 addComponent(uint32 componentId, uint32 numX, uint32 numY);
    // The component added again after the configuration was rebuilt without it: its link set is
    // kept and bound to the new component, whose size and id are written again.
    uint32 addComponentAgain(uint32 componentId, uint32 numX, uint32 numY);
    // Scene list, scene and undo folders and the project object of the component, then a refresh.
    uint32 initializeNTVFor(uint32 componentId);
    uint32 initializeNTV();
    uint32 removeComponent(uint32 componentId);
    uint32 removeAllComponents();
    uint32 removeSceneList();
    uint32 updateInternalOnly(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex);

    HOSC::IOscServer* oscServer() const { return m_oscServer; }

private:
    uint32 report(std::string const& eventName, std::vector<std::string> const& texts);
    uint32 reportCode(std::string const& eventName, uint32 code);
    // Reports another layer's result: see passedOnCode.
    uint32 reportResult(std::string const& eventName, uint32 result);
    // A client path inside the user-data root; 0x80000000 when it leads elsewhere.
    HLIB_NODISCARD uint32 clientPath(char const* path, bool forWrite, std::string& resolved) const;
    // Back to idle after a project operation: state 0, scene view on, names cleared.
    void endProject(uint32 componentId);
    uint32 refuseProjectRequest(char const* eventName);
    // The component's size ("withInitialization=No") and "TargetDevice/ComponentID".
    uint32 initializeComponent(uint32 componentId, uint32 numX, uint32 numY);

    bool m_serverSide;
    HOSC::IOscServer* m_oscServer = nullptr;
    PDBLinkRegistry m_linkSets;
    SceneListMap m_sceneLists;
    PresetPEQ m_presetPEQ;
    Project m_project;
    SystemInitialization m_systemInitialization;
    std::string m_pendingInitEventName;
    std::string m_projectEventName;
    uint32 m_lastProgress = 100;
    ProjectState m_projectState = ProjectIdle;
    uint32 m_projectComponentId = 0;
    uint32 m_projectWaitedMs = 0;
    uint32 m_projectDoTimeoutMs = kProjectDoTimeoutMs;
    uint32 m_loadResult = 0;
};

} // namespace OAK

#endif // OAK_NTVFACADE_H
