/*
 * Serves client requests for scenes, speaker data, presets, projects and component set-up, and
 * reports the outcomes to OSC clients as event texts. Each component id leads to a link and a
 * scene list, held as raw pointers in two maps that this class owns. Project work runs through one
 * state machine: a save goes from idle to prepared, waits for DeviceControl's "Do", saves and
 * ends, while a load starts directly and may wait before its end. The proceed methods are called
 * repeatedly until they set done, and the matching did method then reports and returns the state
 * to idle.
 */
#include "oak_NTVFacade.h"

#include "common_KRVBackupFunc.h"
#include "fcache_FileAccessor.h"
#include "fcache_StateFileWriter.h"
#include "hlib_cfg.h"
#include "hosc_IOscServer.h"
#include "info_BasaltProductInfo.h"
#include "mmsf_FileList.h"
#include "oak_OakSpeakerData.h"
#include "oak_OakTargetDevice.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_PDBLink.h"
#include "oak_PDBLinkXw.h"
#include "ossupport_MainLoop.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <new>

namespace OAK {

namespace {

constexpr char const* kFile = "main/app/common/Oak/NTVFacade";
constexpr unsigned kLineProjectError = 470;
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kEditorOnline = 10;
constexpr uint8 kAllClients = 255;
constexpr char const* kSceneView = "Scene/Status/EnableSceneView";

// Null for a code without a text of its own, such as kFail; the caller then sends the bare
// "executed=NG".
char const* reasonOf(uint32 code) {
    switch (code) {
    case NotifyPINRequired:
        return "reason=PINRequired";
    case NotifyConnectionLimit:
        return "reason=ConnectionLimit";
    case NotifyNoNTVComponents:
        return "reason=NoNTVComponents";
    case NotifyDeviceIsNotDiscovered:
        return "reason=DeviceIsNotDiscovered";
    case NotifyAlreadyStarted:
        return "reason=AlreadyStarted";
    case NotifyGoOfflineFirst:
        return "reason=GoOfflineFirst";
    case NotifySomeoneAlreadyConnected:
        return "reason=SomeoneAlreadyConnected";
    case NotifyVersionMismatch:
        return "reason=VersionMismatch";
    case NotifyIOError:
        return "reason=IOError";
    case NotifyDiskFull:
        return "reason=DiskFull";
    case NotifyCorrupted:
        return "reason=Corrupted";
    case NotifyIncompatibleVersion:
        return "reason=IncompatibleVersion";
    default:
        return nullptr;
    }
}

std::string textOf(HVariant const& v) {
    char const* text = v.toString();
    return text != nullptr ? std::string(text) : std::string();
}

// A client's file name names a file: not empty, not "." or "..", not ending in "/" (which the path
// rule would fold into the folder's own name).
bool namesAFile(char const* path) {
    if (path == nullptr) {
        return false;
    }
    std::string const text = path;
    // Only the part after the last slash is judged: "shows/a" gives "a" and passes, "shows/" gives
    // an empty name and "shows/.." gives "..", both refused. The folder part is left to
    // resolvePathInside.
    size_t const slash = text.find_last_of('/');
    std::string const last = slash == std::string::npos ? text : text.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
}

std::string userRoot() {
    return BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_ROOT);
}

} // namespace

uint32 postToDeviceControl(TMS::AbstractMessage const& message) {
    // The null thread takes every message and answers none.
    TMS::AbstractThread& deviceControl = TMS::getThreadByName("DeviceControl");
    // A missing thread has to come back as a failure, because willProjectSave would otherwise wait
    // for a "Do" that nobody sends.
    return deviceControl.isNull() ? kFail : deviceControl.sendMessageWithWaiting(message);
}

std::vector<std::string> getNotifyEventMessage(NotifyMessage code) {
    // The cast selects the unsigned overload; without it this function would call itself without
    // end.
    return getNotifyEventMessage(static_cast<unsigned int>(code));
}

std::vector<std::string> getNotifyEventMessage(unsigned int code) {
    // Zero is the sole code that reads as OK. NotifyDiskFull, for one, gives "executed=NG" and
    // "reason=DiskFull".
    if (code == 0) {
        return {"executed=OK"};
    }
    std::vector<std::string> texts{"executed=NG"};
    if (char const* reason = reasonOf(code)) {
        texts.emplace_back(reason);
    }
    return texts;
}

// Folds every failure into kFail, which has no reason text. A success code passes unchanged, and a
// nonzero one is still reported as "executed=NG", with a reason if it equals a known Notify value.
uint32 passedOnCode(uint32 result) {
    return HLIB_FAILED(result) ? kFail : result;
}

uint32 projectEndCode(uint32 result) {
    if (!HLIB_FAILED(result)) {
        return 0;
    }
    // The match is exact, so a code has to arrive here unmixed: 0x80001000 joined by OR with
    // 0x80002000 would be 0x80003000 and read as corrupted instead of an I/O error or a full disk.
    switch (result) {
    case 0x80001000u:
        return NotifyIOError;
    case 0x80002000u:
        return NotifyDiskFull;
    case 0x80003000u:
        return NotifyCorrupted;
    case 0x80004000u:
        return NotifyIncompatibleVersion;
    default:
        return kFail;
    }
}

bool isOnlineClientInternal(bool serverSide) {
    if (serverSide) {
        return false;
    }
    HVariant state;
    // When in doubt the answer is offline: a failed read of the state, or a value that does not
    // convert to a number, gives false just as any state other than kEditorOnline does.
    if (HLIB_FAILED(TMS::getThreadByName("Sync").getSysParam(state, "EditorState", 0))) {
        return false;
    }
    bool ok = false;
    uint32 const value = state.toUInt32(&ok);
    return ok && value == kEditorOnline;
}

std::string getSnapshotFolder(uint32 componentId) {
    return userRoot() + "/SnapshotNTV/" + std::to_string(componentId);
}

// Project operations write 0 here when they begin, and endProject writes 1, so every path that
// switches the view off has to reach endProject.
uint32 enableSceneView(uint32 componentId, uint32 value) {
    return pdb_setParam(componentId, kSceneView, 0, 0, HVariant(value), kInternalFactor);
}

NTVFacade::NTVFacade(bool serverSide) : m_serverSide(serverSide) {}

// The maps hold raw owning pointers, so each must be deleted here; deleting a null entry does
// nothing.
NTVFacade::~NTVFacade() {
    for (auto& entry : m_linkSets) {
        delete entry.second;
    }
    for (auto& entry : m_sceneLists) {
        delete entry.second;
    }
}

uint32 NTVFacade::report(std::string const& eventName, std::vector<std::string> const& texts) {
    // A report under no name would reach every client as noise.
    if (m_oscServer == nullptr || eventName.empty()) {
        // Having no server or no event name is not an error, so callers need not test for either
        // before they report.
        return 0;
    }
    // The server is called through its device callback interface here; the scene methods use the
    // parameter callback interface of the same object.
    HOSC::IOscDeviceCallback& device = *m_oscServer;
    return device.onEventExecuted(kAllClients, eventName.c_str(), texts);
}

uint32 NTVFacade::reportCode(std::string const& eventName, uint32 code) {
    return report(eventName, getNotifyEventMessage(code));
}

// For plain results, whose failure codes mean nothing to a client. A Notify code whose reason
// should be kept goes through reportCode.
uint32 NTVFacade::reportResult(std::string const& eventName, uint32 result) {
    return reportCode(eventName, passedOnCode(result));
}

uint32 NTVFacade::clientPath(char const* path, bool forWrite, std::string& resolved) const {
    if (!namesAFile(path)) {
        return kFail;
    }
    // The client's path is taken relative to the user data folder. Callers may use resolved only
    // when the returned code is no failure.
    std::string const root = userRoot();
    return FILECACHE::resolvePathInside(root.c_str(), path, resolved, forWrite);
}

void NTVFacade::onMBDFProgressChanged(ProgressType, unsigned pos, unsigned total, char const*, char const*, bool) {
    (void)pdb_setParam(m_project.componentId(), "Project/remainingNum", 0, 0, HVariant(uint32(total - pos)),
                       kInternalFactor);
    if (total == 0 || total <= pos || m_oscServer == nullptr || m_projectEventName.empty()) {
        return;
    }
    // The product is formed in 64 bits because pos times 100 would overflow 32 bits from about 43
    // million on. The division rounds down, so 1 of 3 gives 33, and as pos is below total here the
    // value stays at 99 or less; the did methods send the final 100.
    uint32 const p = static_cast<uint32>(static_cast<uint64>(pos) * 100u / total);
    // A last value of 100 marks that no operation has reported yet, so the first percentage is
    // sent even if it is 0. After that only growth is sent: 0, 0, 5, 3, 6 reports 0, 5 and 6.
    if ((m_lastProgress == 100 && p < 100) || p > m_lastProgress) {
        (void)report(m_projectEventName, {"Progress=" + std::to_string(p)});
        m_lastProgress = p;
    }
}

// An error is only logged here; clients learn of the outcome from the result handed to
// didProjectSave or didProjectLoad.
void NTVFacade::onMBDFErrorOccurred(ProgressType, char const* path, unsigned error) {
    (void)hlib_cfg_devicelog_head(kFile, kLineProjectError);
    (void)hlib_cfg_devicelog_msg("[E] ERROR Occur on Project Processing [%s] erroode=%08X\n",
                                 path != nullptr ? path : "", error);
}

uint32 NTVFacade::setOSCServer(HOSC::IOscServer* server) {
    m_oscServer = server;
    return 0;
}

uint32 NTVFacade::onInitialize() {
    // Passes the address of the member map itself, so that address must not be used once this
    // object is gone.
    return pdb_setLink(&m_linkSets);
}

bool NTVFacade::isOnlineClient() const {
    return isOnlineClientInternal(m_serverSide);
}

// Null stands for an unknown id and also for a list that could not be allocated, since
// initializeNTVFor stores the null pointer in that case. Callers must test for it.
SceneList* NTVFacade::getSceneList(uint32 componentId) const {
    auto const found = m_sceneLists.find(componentId);
    return found != m_sceneLists.end() ? found->second : nullptr;
}

PDBLink* NTVFacade::getLink(uint32 componentId) const {
    auto const found = m_linkSets.find(componentId);
    return found != m_linkSets.end() ? found->second : nullptr;
}

// ---- scenes

uint32 NTVFacade::sceneStore(uint32 componentId, char const* category, char const* sceneNumber, char const* title,
                             char const* comment) {
    SceneList* list = getSceneList(componentId);
    if (list == nullptr) {
        return kFail;
    }
    // A failed store returns at once with the list's own code, so the edit flag stays set and no
    // client hears of a change.
    uint32 r = list->store(sceneNumber, title, comment, true);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r |= setEditFlag(componentId, false);
    if (m_oscServer != nullptr && category != nullptr) {
        HOSC::IOscParameterCallback& parameter = *m_oscServer;
        r |= parameter.onSnapshotChanged(kAllClients, category, sceneNumber != nullptr ? sceneNumber : "",
                                         static_cast<HOSC::IOscParameterCallback::SSChangeReason>(2));
    }
    return HLIB_FAILED(r) ? kFail : r;
}

uint32 NTVFacade::sceneRecall(uint32 componentId, uint32 remoteComponentId, char const* category,
                              char const* sceneNumber) {
    if (isOnlineClient()) {
        // The forwarded message carries remoteComponentId, while the local recall below works on
        // componentId; the two must not be swapped.
        TMS::AbstractMessage forward;
        (void)forward.initialize("Sync", TMS::MESSAGE_USER, 0);
        (void)forward.addData("CommandName", "RecallSceneNTV");
        (void)forward.addData("ComponentId", remoteComponentId);
        (void)forward.addData("Category", category != nullptr ? category : "");
        (void)forward.addData("SnapshotNo", sceneNumber != nullptr ? sceneNumber : "");
        // The local recall follows whatever the unit makes of it.
        (void)TMS::getThreadByName("Sync").sendMessageWithWaiting(forward);
    }
    SceneList* list = getSceneList(componentId);
    if (list == nullptr) {
        return kFail;
    }
    // The callback looks the link up when it is called, not when it is made, so it holds no
    // pointer that could go stale. It returns 0 whatever the link update gives, so a failing link
    // does not fail the recall.
    uint32 const recalled = list->recall(sceneNumber, true, [this, componentId]() -> uint32 {
        if (PDBLink* link = getLink(componentId)) {
            (void)link->update(SceneRecalled, false);
        }
        return 0;
    });
    if (HLIB_FAILED(recalled)) {
        return recalled;
    }
    // Reached only after a successful recall: a failed one must leave the edit flag alone and
    // announce nothing.
    uint32 r = setEditFlag(componentId, false);
    if (m_oscServer != nullptr && category != nullptr) {
        HOSC::IOscParameterCallback& parameter = *m_oscServer;
        r |= parameter.onSnapshotChanged(kAllClients, category, sceneNumber != nullptr ? sceneNumber : "",
                                         static_cast<HOSC::IOscParameterCallback::SSChangeReason>(1));
    }
    return HLIB_FAILED(r) ? kFail : r;
}

uint32 NTVFacade::sceneRemove(uint32 componentId, char const* sceneNumber) {
    SceneList* list = getSceneList(componentId);
    // From here down the scene methods hand back the list's code unchanged and send no event
    // themselves; only a missing list turns into kFail.
    return list != nullptr ? list->remove(sceneNumber, false) : kFail;
}

uint32 NTVFacade::sceneDuplicate(uint32 componentId, char const* source, char const* destination,
                                 char const* title, char const* comment) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->duplicate(source, destination, title, comment, false) : kFail;
}

uint32 NTVFacade::sceneRecallUndo(uint32 componentId) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->recallUndo(false, false) : kFail;
}

uint32 NTVFacade::sceneUpdateUndo(uint32 componentId) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->updateUndo(false, false) : kFail;
}

uint32 NTVFacade::sceneDuplicateUndo(uint32 componentId) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->duplicateUndo(false, false) : kFail;
}

uint32 NTVFacade::sceneRemoveUndo(uint32 componentId) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->removeUndo(false, false) : kFail;
}

uint32 NTVFacade::sceneFileUndo(uint32 componentId) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->fileUndo(false, false) : kFail;
}

uint32 NTVFacade::sceneProtect(uint32 componentId, char const* sceneNumber, uint32 onOff) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->setProtect(sceneNumber, onOff) : kFail;
}

uint32 NTVFacade::sceneTitle(uint32 componentId, char const* sceneNumber, char const* title) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->setTitle(sceneNumber, title) : kFail;
}

uint32 NTVFacade::sceneComment(uint32 componentId, char const* sceneNumber, char const* comment) {
    SceneList* list = getSceneList(componentId);
    return list != nullptr ? list->setComment(sceneNumber, comment) : kFail;
}

// ---- speaker data and PEQ presets

uint32 NTVFacade::speakerDataImport(uint32 componentId, char const* path, std::string const& eventName) {
    std::string resolved;
    // A refused path skips the import but is reported like a failed one, so the client gets an
    // answer either way. The caller receives the full code, the client only the folded one.
    uint32 r = clientPath(path, false, resolved);
    if (!HLIB_FAILED(r)) {
        r = OakSpeakerData::importFromFile(componentId, resolved.c_str());
    }
    (void)reportResult(eventName, r);
    return r;
}

uint32 NTVFacade::speakerDataExport(uint32 componentId, char const* path, std::string const& eventName) {
    std::string resolved;
    // Passing true asks for a path to be written; the import and the preset load pass false.
    uint32 r = clientPath(path, true, resolved);
    if (!HLIB_FAILED(r)) {
        r = OakSpeakerData::exportToFile(componentId, resolved.c_str());
    }
    (void)reportResult(eventName, r);
    return r;
}

uint32 NTVFacade::presetSave(uint32 componentId, char const* presetType, uint32 channel, char const* path,
                             std::string const& eventName) {
    std::string resolved;
    uint32 r = clientPath(path, true, resolved);
    if (!HLIB_FAILED(r)) {
        // The same m_presetPEQ object serves save, load, copy and paste, and Initialization hands
        // out its address too.
        r = m_presetPEQ.save(componentId, presetType, channel, resolved.c_str());
    }
    (void)reportResult(eventName, r);
    return r;
}

uint32 NTVFacade::presetLoad(uint32 componentId, char const* presetType, uint32 channel, char const* path,
                             std::string const& eventName) {
    std::string resolved;
    uint32 r = clientPath(path, false, resolved);
    if (!HLIB_FAILED(r)) {
        r = m_presetPEQ.load(componentId, presetType, channel, resolved.c_str());
    }
    (void)reportResult(eventName, r);
    return r;
}

// Copy and paste take no client path and report no event, so the returned code is the only sign of
// failure.
uint32 NTVFacade::presetCopy(uint32 componentId, char const* presetType, uint32 channel) {
    return m_presetPEQ.copy(componentId, presetType, channel);
}

uint32 NTVFacade::presetPaste(uint32 componentId, char const* presetType, uint32 channel) {
    return m_presetPEQ.paste(componentId, presetType, channel);
}

// ---- project save and load

uint32 NTVFacade::refuseProjectRequest(char const* eventName) {
    (void)reportCode(eventName != nullptr ? eventName : "", NotifyAlreadyStarted);
    // The refusal was sent under the refused request's own event name, and the running operation's
    // name, state and component stay untouched. The separate code lets a caller tell this from a
    // failure of its own operation.
    return kProjectRequestRefused;
}

// The common end of every project operation that got past its checks. It clears the event name, so
// callers that still have to report must copy the name first. Setting the last progress to 100
// lets the next operation report from its first percentage.
void NTVFacade::endProject(uint32 componentId) {
    (void)enableSceneView(componentId, 1);
    (void)JUNIPER::ProjectFileDefine::updateProccesingState(JUNIPER::PROJECT_PROC_NONE);
    m_projectEventName.clear();
    m_lastProgress = 100;
    m_projectState = ProjectIdle;
    m_projectWaitedMs = 0;
    m_loadResult = 0;
}

uint32 NTVFacade::willProjectSave(uint32 componentId, TMS::AbstractMessage const& request) {
    std::string const eventName = textOf(request.data("EventName"));
    if (m_projectState != ProjectIdle) {
        return refuseProjectRequest(eventName.c_str());
    }
    std::string const path = textOf(request.data("FilePath"));
    if (!namesAFile(path.c_str())) {
        // Refused before DeviceControl writes its backup for it; ended as any failed save.
        (void)report(eventName, {"executed=NG", "Progress=100"});
        return kFail;
    }
    (void)JUNIPER::ProjectFileDefine::updateProccesingState(JUNIPER::PROJECT_PROC_PROCESSING);
    (void)enableSceneView(componentId, 0);
    // State, component and event name are set before the message goes out, because projectSave
    // drops a "Do" that does not find the save prepared, even one arriving before the send
    // returns.
    m_projectState = ProjectSavePrepared;
    // Kept for onProjectTick, which is given no component id when it has to end a save that timed
    // out.
    m_projectComponentId = componentId;
    m_projectEventName = eventName;
    m_projectWaitedMs = 0;

    TMS::AbstractMessage prepare;
    (void)prepare.initialize("DeviceControl", TMS::MESSAGE_USER, 0);
    (void)prepare.addData("CommandName", "VelumProject");
    (void)prepare.addData("Operation", "Save");
    (void)prepare.addData("Status", "Prepare");
    (void)prepare.addData("ComponentId", request.data("ComponentId").toUInt32());
    (void)prepare.addData("FilePath", path.c_str());
    (void)prepare.addData("EventName", eventName.c_str());
    (void)prepare.addData("Factor", request.data("Factor").toUInt32());
    uint32 const sent = postToDeviceControl(prepare);
    if (HLIB_FAILED(sent)) {
        // Nobody will answer "Do": the save ends here instead of holding the backups back for ever.
        endProject(componentId);
        (void)reportCode(eventName, kFail);
        return sent;
    }
    return 0;
}

uint32 NTVFacade::projectSave(uint32 componentId, char const* path, char const* eventName) {
    if (m_projectState != ProjectSavePrepared) {
        // "Do" answers a prepared save only; a late one (the save ended on its time-out) is dropped.
        return kProjectRequestRefused;
    }
    if (eventName == nullptr) {
        return kFail;
    }
    m_projectEventName = eventName;
    // From here on a failed return leaves the state at saving, and only didProjectSave brings it
    // back to idle. The caller therefore has to call it after a failure as well.
    m_projectState = ProjectSaving;
    std::string requested = path != nullptr ? path : "";
    (void)JUNIPER::ProjectFile::appendExtension(requested);
    // The extension is added before the path is resolved, so the path that was checked is exactly
    // the one that gets written.
    std::string resolved;
    if (HLIB_FAILED(clientPath(requested.c_str(), true, resolved))) {
        return kFail;
    }
    return m_project.saveEntry(componentId, resolved.c_str(), "", "", this);
}

uint32 NTVFacade::projectLoad(uint32 componentId, TMS::AbstractMessage const& request, char const* eventName) {
    if (m_projectState != ProjectIdle) {
        // After this refusal the caller must not call didProjectLoad: if a load is running, that
        // call would end the other request's load.
        return refuseProjectRequest(eventName);
    }
    if (eventName == nullptr) {
        return kFail;
    }
    (void)JUNIPER::ProjectFileDefine::updateProccesingState(JUNIPER::PROJECT_PROC_PROCESSING);
    (void)enableSceneView(componentId, 0);
    m_projectEventName = eventName;
    // As with a save, a failure below leaves the state at loading until didProjectLoad is called
    // with that failure, which also switches the scene view back on.
    m_projectState = ProjectLoading;
    m_projectComponentId = componentId;
    m_loadResult = 0;
    std::string requested = textOf(request.data("FilePath"));
    // The name as sent: the extension would turn "" or "." into a name of its own.
    if (!namesAFile(requested.c_str())) {
        return kFail;
    }
    (void)JUNIPER::ProjectFile::appendExtension(requested);
    std::string resolved;
    if (HLIB_FAILED(clientPath(requested.c_str(), false, resolved))) {
        return kFail;
    }
    uint32 const r = m_project.loadEntry(componentId, resolved.c_str(), this, nullptr);
    return HLIB_FAILED(r) ? r : 0;
}

bool NTVFacade::isProjectSaving(uint32* componentId) const {
    // A merely prepared save does not count, since its "Do" has not yet been accepted.
    if (m_projectState != ProjectSaving) {
        return false;
    }
    if (componentId != nullptr) {
        *componentId = m_project.componentId();
    }
    return true;
}

bool NTVFacade::isProjectLoading(uint32* componentId) const {
    // A load that is waiting for its end no longer counts as loading, although it still blocks new
    // project requests.
    if (m_projectState != ProjectLoading) {
        return false;
    }
    if (componentId != nullptr) {
        *componentId = m_project.componentId();
    }
    return true;
}

uint32 NTVFacade::proceedProjectSave(bool& done) {
    // With nothing to save, done stays true and the result is 0. A failed step does not by itself
    // set done; that depends on whether the project still says it is saving.
    done = true;
    uint32 r = 0;
    if (m_project.isSaving()) {
        r = m_project.saveProceeding(this);
        done = !m_project.isSaving();
    }
    return r;
}

uint32 NTVFacade::proceedProjectLoad(bool& done) {
    done = true;
    uint32 r = 0;
    if (m_project.isLoading()) {
        r = m_project.loadProceeding(this);
        // Only the first failure is kept, because steps that follow it may succeed. If one step
        // fails with 0x80003000 and the last one returns 0, the final call still gives 0x80003000,
        // which projectEndCode turns into NotifyCorrupted.
        if (HLIB_FAILED(r) && !HLIB_FAILED(m_loadResult)) {
            m_loadResult = r;
        }
        done = !m_project.isLoading();
    }
    return done && HLIB_FAILED(m_loadResult) ? m_loadResult : r;
}

uint32 NTVFacade::waitProjectLoadDone() {
    if (m_projectState != ProjectLoading) {
        return kFail;
    }
    // The state is not idle yet, so new project requests stay refused until didProjectLoad, which
    // accepts this state as well as loading.
    m_projectState = ProjectLoadWaiting;
    return 0;
}

uint32 NTVFacade::didProjectSave(uint32 componentId, uint32 result) {
    if (m_projectState != ProjectSavePrepared && m_projectState != ProjectSaving) {
        // No save runs: the end of someone else's request touches nothing.
        return kFail;
    }
    // The project is closed before endProject sets the state to idle, since idle is what allows a
    // new request in and lets initializeNTVFor bind the project object again.
    bool const failed = m_project.exit() != 0;
    std::string const eventName = m_projectEventName;
    endProject(componentId);
    if (eventName.empty()) {
        return kFail;
    }
    // A save that ended with 0x80002000 sends "executed=NG", "reason=DiskFull" and "Progress=100".
    // The return value speaks only of the closing itself, not of the result passed in.
    std::vector<std::string> texts = getNotifyEventMessage(projectEndCode(result));
    texts.emplace_back("Progress=100");
    (void)report(eventName, texts);
    return failed ? kFail : 0;
}

uint32 NTVFacade::didProjectLoad(uint32 componentId, uint32 result) {
    if (m_projectState != ProjectLoading && m_projectState != ProjectLoadWaiting) {
        return kFail;
    }
    // A load that ends failed leaves the folders as they were, also after its files were in place.
    bool const revertFailed = HLIB_FAILED(result) && m_project.projectFile().revertLoad() != 0;
    // exit stands first in the condition so that it runs even when the revert failed; the other
    // way round, the short circuit would skip it.
    bool const exitFailed = m_project.exit() != 0 || revertFailed;
    // The scene list and link are read anew after a success and after a revert alike, because the
    // folders may have changed in both cases.
    bool const refreshFailed = refresh(componentId, false) != 0;
    std::string const eventName = m_projectEventName;
    endProject(componentId);
    if (eventName.empty()) {
        return kFail;
    }
    std::vector<std::string> texts = getNotifyEventMessage(projectEndCode(result));
    texts.emplace_back("Progress=100");
    (void)report(eventName, texts);
    return exitFailed || refreshFailed ? kFail : 0;
}

uint32 NTVFacade::onProjectTick(uint32 elapsedMs) {
    if (m_projectState != ProjectSavePrepared) {
        return 0;
    }
    m_projectWaitedMs += elapsedMs;
    // Only the wait for "Do" is timed, and reaching the limit exactly counts as late: with a limit
    // of 5000 and ticks of 1000, the fifth tick ends the save. A "Do" that comes afterwards finds
    // no prepared save and is dropped by projectSave.
    if (m_projectWaitedMs < m_projectDoTimeoutMs) {
        return 0;
    }
    // DeviceControl never answered: give the backups, the scene view and the editor back.
    std::string const eventName = m_projectEventName;
    endProject(m_projectComponentId);
    (void)reportCode(eventName, kFail);
    return kFail;
}

// ---- refresh and initialisation

uint32 NTVFacade::refresh(uint32 componentId, bool) {
    // The refresh goes ahead even when the lock fails, but the unlock is done only for a lock that
    // was obtained. All codes are joined, so the result can be tested for failure but not matched
    // against a single code.
    uint32 const locked = pdb_lock();
    SceneList* list = getSceneList(componentId);
    // A missing scene list makes the result a failure, while a missing link is passed over; the
    // link is updated in either case.
    uint32 r = list != nullptr ? list->refresh() : kFail;
    if (PDBLink* link = getLink(componentId)) {
        r |= link->update(Refresh, false);
    }
    uint32 unlocked = 0;
    if (!HLIB_FAILED(locked)) {
        unlocked = pdb_unlock();
    }
    return r | locked | unlocked;
}

uint32 NTVFacade::Initialization(uint32 componentId, char const* sizeName, char const* flag,
                                 std::string const& eventName) {
    PDBLink* link = getLink(componentId);
    uint32 const prepared = m_systemInitialization.willInitialization(link, &m_sceneLists, &m_presetPEQ);
    uint32 const started = m_systemInitialization.initialization(componentId, sizeName, flag);
    // Both steps have run by now, even if the first one failed. The outcome travels by event
    // alone, as this method returns 0 on every path.
    uint32 const r = prepared | started;
    if (HLIB_FAILED(r)) {
        (void)reportResult(eventName, r);
        return 0;
    }
    if (!m_systemInitialization.isFinished()) {
        // The work goes on after this return, so the event name is kept for didInitialization,
        // which sends the report. Failed or already finished work is reported here and leaves the
        // name unset.
        m_pendingInitEventName = eventName;
        return 0;
    }
    (void)reportResult(eventName, r);
    return 0;
}

uint32 NTVFacade::didInitialization(uint32 result) {
    // The closing step runs only for a successful result, and its own code then becomes the one
    // reported.
    if (!HLIB_FAILED(result)) {
        result = m_systemInitialization.didInitialization();
    }
    if (m_oscServer != nullptr) {
        (void)reportResult(m_pendingInitEventName, result);
        // With the name cleared, a second call reports nothing, because report drops events
        // without a name.
        m_pendingInitEventName.clear();
    }
    return 0;
}

// ---- components

uint32 NTVFacade::addComponent(uint32 componentId, uint32 numX, uint32 numY) {
    auto const found = m_linkSets.find(componentId);
    // A live link must not be replaced, as its pointer would be lost and others may hold it;
    // addComponentAgain is the way to set up a known component. An entry holding null may be
    // filled.
    if (found != m_linkSets.end() && found->second != nullptr) {
        return kFail;
    }
    if (PDBLink* link = new (std::nothrow) PDBLinkXw) {
        (void)link->initialize(componentId);
        // The link enters the map only after it was initialised, and from then on the map owns it.
        m_linkSets[componentId] = link;
    }
    return initializeComponent(componentId, numX, numY);
}

uint32 NTVFacade::addComponentAgain(uint32 componentId, uint32 numX, uint32 numY) {
    PDBLink* link = getLink(componentId);
    if (link == nullptr) {
        return addComponent(componentId, numX, numY);
    }
    // The same link set: a pending initialisation points at it. Its addresses resolve anew.
    (void)link->initialize(componentId);
    return initializeComponent(componentId, numX, numY);
}

uint32 NTVFacade::initializeComponent(uint32 componentId, uint32 numX, uint32 numY) {
    // The third figure is a quarter of numY, rounded down: 8 and 16 give "8/16/4", and a numY of
    // 10 gives 2.
    std::string const size = format("%d/%d/%d", numX, numY, numY / 4);
    uint32 const r = m_systemInitialization.initialization(componentId, size.c_str(), "withInitialization=No");
    (void)pdb_setParam(componentId, "TargetDevice/ComponentID", 0, 0, HVariant(componentId), kInternalFactor);
    return r;
}

uint32 NTVFacade::initializeNTVFor(uint32 componentId) {
    std::string const root = userRoot();
    std::string const sceneFolder = getSnapshotFolder(componentId);
    std::string const undoFolder = root + "/Backup/" + std::to_string(componentId);
    (void)FILECACHE::FileAccessor::makeDir(undoFolder.c_str());
    // Every store and every project save needs the scene folder; a fresh work folder has none.
    (void)FILECACHE::FileAccessor::makeDir(sceneFolder.c_str());

    // An existing list is kept, so calling this again for the same component only refreshes it.
    if (m_sceneLists.find(componentId) == m_sceneLists.end()) {
        SceneList* list = new (std::nothrow) SceneList;
        if (list != nullptr) {
            (void)list->initialize(componentId, sceneFolder.c_str(), undoFolder.c_str());
            // The test tools run for long on this thread: a stop of the program must not wait for them.
            list->setStopRequested([] { return OSSUPPORT::MainLoop::getMain().isStopped(); });
        }
        m_sceneLists[componentId] = list;
    }

    // The project object is bound again only between project operations.
    if (m_projectState == ProjectIdle) {
        JUNIPER::DirectoryMap entries;
        (void)JUNIPER::ProjectFileDefine::getConfig(componentId, entries);
        // Static because its address is registered on the next line and has to stay valid after
        // this method returns.
        static DIVOZAV::SelectedItemLoader loader;
        (void)DIVOZAV::SelectedItemLoader::registerModelDependentInstance(&loader);
        (void)m_project.initialize(0, 0, entries, DIVOZAV::SelectedItemLoader::getInstance());
        // DeviceControl restores the memories from the loaded "Current" next: a project whose
        // backup it cannot read must not replace the folders it would leave without one.
        m_project.projectFile().setStagedCheck([](JUNIPER::DirectoryMap const& staged) {
            auto const current = staged.find("Current");
            // A project without a "Current" entry passes, since there is no backup in it to check.
            return current == staged.end() ||
                   KRV::KRVBackupFunc::hasRestorableFile(
                       current->second, KRV::KRVBackupFunc::kCurrentFileName,
                       BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT));
        });
    }
    (void)refresh(componentId, false);
    return 0;
}

uint32 NTVFacade::initializeNTV() {
    std::vector<SelectedDeviceComponent> components;
    // The components are fetched before anything is removed, so a failure here leaves the present
    // set working. The removal must then come before the loop, because addComponent refuses an id
    // that still has a link.
    uint32 const got = getSelectedDeviceComponents(components);
    if (HLIB_FAILED(got)) {
        return got;
    }
    (void)removeAllComponents();
    uint32 r = 0;
    for (SelectedDeviceComponent const& c : components) {
        uint32 x = 0;
        uint32 y = 0;
        r = getChNum(c.componentName, x, y);
        // Each step depends on the one before: a failure skips the rest for this component, and
        // the loop goes on with the next.
        if (!HLIB_FAILED(r)) {
            r = addComponent(c.componentId, x, y);
        }
        if (!HLIB_FAILED(r)) {
            r = initializeNTVFor(c.componentId);
        }
    }
    return HLIB_FAILED(r) ? r : 0;
}

// Only the link goes; the scene list of this component stays until removeSceneList. An unknown id
// is no error.
uint32 NTVFacade::removeComponent(uint32 componentId) {
    auto const found = m_linkSets.find(componentId);
    if (found != m_linkSets.end()) {
        delete found->second;
        m_linkSets.erase(found);
    }
    return 0;
}

uint32 NTVFacade::removeSceneList() {
    for (auto& entry : m_sceneLists) {
        delete entry.second;
    }
    m_sceneLists.clear();
    return 0;
}

uint32 NTVFacade::removeAllComponents() {
    (void)removeSceneList();
    for (auto& entry : m_linkSets) {
        delete entry.second;
    }
    // Emptied in place rather than replaced, because onInitialize passed this map's address to
    // pdb_setLink.
    m_linkSets.clear();
    return 0;
}

uint32 NTVFacade::updateInternalOnly(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex) {
    uint32 const componentId = db.uniqId(componentIndex).value();
    std::string const address = db.getAddressId(componentIndex, addressIndex).address();
    static char const kSpace[] = "OBA/Space/";
    // The prefix is ten characters, the array's size less its terminator. "OBA/Space/1" goes on to
    // the link, while a shorter or different address is ignored with 0, as is a component without
    // a link.
    if (address.size() < 10 || address.compare(0, sizeof kSpace - 1, kSpace) != 0) {
        return 0;
    }
    PDBLink* link = getLink(componentId);
    return link != nullptr ? link->update(Refresh, true) : 0;
}

} // namespace OAK
