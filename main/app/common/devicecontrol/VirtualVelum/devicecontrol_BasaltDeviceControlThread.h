// The device control thread ("DeviceControl"): owns the parameter databases and the life of the
// audio component framework. It creates the twelve databases and their device components at
// start, drives the framework through the system parameter "KESTRELmState", and tears both down
// when it is released.
#ifndef DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H
#define DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H

#include "common_BasaltAppThread.h"
#include "common_BasaltNetworkSettings.h"
#include "common_IBasaltStorageMountChecker.h"
#include "common_KRVBackupFunc.h"
#include "common_KRVPreCompileConfigBackupFunc.h"
#include "common_KRVStorageThread.h"
#include "common_StorageInfo.h"
#include "info_BasaltProductInfo.h"
#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "KRVExternalEventTxCollection.h"
#include "hlib_defs.h"
#include "mmsf_FileList.h"
#include "ossupport_IPv4Address.h"
#include "pdb_AddressId.h"
#include "pdb_Mutex.h"
#include "pdb_PresetFile.h"
#include "pdb_SnapshotFile.h"
#include "prmset_ParameterSetFacade.h"
#include "tms_AbstractMessage.h"
#include "tms_TMSMutex.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace KESTREL {
class AudioComponent;
}

namespace BASALT {

enum E_DEV_CTRL_ALERT_ITEM : uint32 {
    DEVCTRL_ALERT_NONE = 0,
    DEVCTRL_ALERT_DEVNG_SYSTEM_ERR = 1,
    DEVCTRL_ALERT_DEVNG_SSD_ERR = 2,
    DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR = 3,
    DEVCTRL_ALERT_DEVNG_NETWORK_HW_ERR = 4,
    DEVCTRL_ALERT_DEVNG_SD_DEV_ERR = 5,
    DEVCTRL_ALERT_DEVNG_RTC_ERR = 6,
    DEVCTRL_ALERT_DEVNG_INVALID_IP_ADR = 7,
    DEVCTRL_ALERT_DEVNG_INVALID_IP_ADR_DEV_CTRL = 8,
    DEVCTRL_ALERT_DEVNG_INVALID_IP_ADR_DANTE = 9,
    DEVCTRL_ALERT_DEVNG_UNFIXED_IP_ADR = 10,
    DEVCTRL_ALERT_DEVNG_UNFIXED_IP_ADR_DEV_CTRL = 11,
    DEVCTRL_ALERT_DEVNG_UNFIXED_IP_ADR_DANTE = 12,
    DEVCTRL_ALERT_DEVINFO_IP_FIXED = 13,
    DEVCTRL_ALERT_DEVINFO_IP_FIXED_DEV_CTRL = 14,
    DEVCTRL_ALERT_DEVINFO_IP_FIXED_DANTE = 15,
    DEVCTRL_ALERT_DEVINFO_IP_FIXED_DHCP = 16,
    DEVCTRL_ALERT_DEVINFO_IP_FIXED_DHCP_DEV_CTRL = 17,
    DEVCTRL_ALERT_DEVINFO_IP_FIXED_DHCP_DANTE = 18,
    DEVCTRL_ALERT_DEVINFO_IP_AUTO_DHCP = 19,
    DEVCTRL_ALERT_DEVINFO_IP_AUTO_DHCP_DEV_CTRL = 20,
    DEVCTRL_ALERT_DEVINFO_IP_AUTO_DHCP_DANTE = 21,
    DEVCTRL_ALERT_DEVINFO_PORT_REL_DHCP = 22,
    DEVCTRL_ALERT_DEVINFO_PORT_REL_DHCP_DEV_CTRL = 23,
    DEVCTRL_ALERT_DEVINFO_PORT_REL_DHCP_DANTE = 24,
    DEVCTRL_ALERT_DEVNG_DEV_NUM_NET_ERR = 25,
    DEVCTRL_ALERT_DEVNG_SNTP_SRVR_REPLY_ERR = 26,
    DEVCTRL_ALERT_DEVNG_SNTP_SRVR_RSLV_ERR = 27,
    DEVCTRL_ALERT_DEVNG_DANTE_FLOW_NUM_OVER_ERR = 28,
    DEVCTRL_ALERT_DEVNG_SD_READ_ERR = 29,
    DEVCTRL_ALERT_DEVNG_SD_FILE_READ_ERR = 30,
    DEVCTRL_ALERT_DEVNG_SD_FILE_WRITE_ERR = 31,
    DEVCTRL_ALERT_DEVINFO_TURNED_ON = 32,
    DEVCTRL_ALERT_DEVNG_DEVICE_UPDATED = 33,
    DEVCTRL_ALERT_DEVINFO_CLOCK_SET = 34,
    DEVCTRL_ALERT_DEVINFO_SD_COGNITION = 35,
    DEVCTRL_ALERT_DEVNG_SD_OPEN_ERR = 36,
    DEVCTRL_ALERT_DEVINFO_SNTP_SYNC_DONE = 37,
    DEVCTRL_ALERT_DEVNG_SD_NOT_MOUNTED = 38,
    DEVCTRL_ALERT_DEVNG_SD_FILE_NOT_EXIST = 39,
    DEVCTRL_ALERT_DEVNG_SD_UNSUPPORTED_FORMAT = 40,
    DEVCTRL_ALERT_DEVNG_IP_ADR_MISMATCH = 41,
    DEVCTRL_ALERT_ITEM_NUM = 42,
};

// Values of the system parameter "KESTRELmState".
enum KESTRELMSTAT : uint32 {
    KESTRELMSTAT_NONE = 0,
    KESTRELMSTAT_WAITINGCONFIGURE = 1,
    KESTRELMSTAT_CONFIGURING_CREATING = 2,
    KESTRELMSTAT_CONFIGURING_PARAM_SYNCING = 3,
    KESTRELMSTAT_CONFIGURING_REGISTERING = 4,
    KESTRELMSTAT_RUNNING = 5,
    KESTRELMSTAT_WAITINGRELEASE = 6,
};

// One alert. Kind 2 is a condition (raised once, withdrawn while active); kind 1 an event
// (requested at every raise, never withdrawn).
struct AlertItemInfo {
    uint32 item;
    uint32 kind;
    bool active;
    std::string name;
};

// One database the thread creates: instance id, name, component flag, backup group (0 none,
// 1 System, 2 Setup, 3 Current) and lock (0 shared, 1 the fade-time database's own).
struct PDBInfo {
    uint32 instanceId;
    const char* name;
    uint32 componentFlag;
    uint32 backupGroup;
    uint32 lockIndex;
};
constexpr uint32 kPDBInfoNum = 12;
extern const PDBInfo gPDBInfoTable[kPDBInfoNum];

// A device database's component: made from its descriptor file at start.
struct PDBComponentFactory {
    uint32 instanceId;
    uint32 uniqId;
    std::string name;
    uint32 version;
    std::string jsonFile;
    PDB::ParameterStrategy* strategy;
};
constexpr uint32 kPDBComponentFactoryNum = 10;
extern const std::vector<PDBComponentFactory> gPDBComponentFactoryTable;

class BasaltDeviceControlThread : public BasaltAppThread,
                                  public FILECACHE::IMBDFObserver,
                                  public PRMSET::IParameterSetObserver,
                                  public IBasaltNetworkSettingsObserver,
                                  public IBasaltStorageMountCallback,
                                  public DIVOZAV::ILibraryListObserver {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    static constexpr uint32 kStorageLocalEvent = 19;

    // What the thread asks of the host; tests replace them.
    struct Platform {
        uint32 (*executeSystemCommand)(std::string& command, std::string& output);
        uint32 (*getMacAddress)(const char* interfaceName, unsigned char* address, unsigned int size);
        // Reads up to size bytes of an open file; got receives the count read.
        uint32 (*readFile)(const FILECACHE::FileAccessor& file, void* buffer, unsigned size, unsigned* got);
        // Warnings by name, raised and withdrawn.
        uint32 (*requestWarning)(const char* name);
        uint32 (*requestWarningOff)(const char* name);
    };
    static void setPlatform(const Platform& platform);
    static Platform defaultPlatform();

    struct StorageEvent {
        uint32 event;
        StorageInfo info;
    };

    BasaltDeviceControlThread();
    ~BasaltDeviceControlThread() override;

    // The base class's hook first, then the work of the timer: due memory backups (0), the
    // parameter-set check and list refresh (1), the fade tick (2), logic and external events (3),
    // the power-on default recall (7). The base class's result.
    uint32 onTimer(uint32 timerId, uint32 count) override;
    // The start-up: databases, device components, framework, backups, specification values.
    // Returns the base class's result whatever the later steps do.
    uint32 onInitialize(const TMS::DataMap& args) override;
    // STOP and CLOSING delete the timers; the first RUN completes the start-up.
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    // Runs the "KESTRELmState" machine and follows "EditorState", "EditorSyncDirection", "DebugState".
    uint32 onChangeSystemInfo() override;
    // Runs the command a message of id 0 names, marks the device edited, and hands every valid
    // message on to the embedded storage object; "ApplyConfig" is answered after that; 0.
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    // Storage events (16), logic trigger (17), external-event callbacks (18), serial number (22),
    // audio-network module (23); every event then goes on to the embedded storage object (its
    // export runs on event 19); 0.
    uint32 onReceiveLocalEvent(unsigned int event) override;
    // Outside emergency mode the memory backups are written at once; in it they stay as its entry
    // wrote them.
    uint32 onFinalize() override;
    uint32 onChangeAudioComponentConfig() override;
    uint32 onIPAddressChanged(const std::string& interfaceName) override;
    // The device's reaction to one changed element: trace, edit flag, mirrors, GPI inputs, logic,
    // link groups, fades, external events and the backup request; 0.
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x,
                                   unsigned int y, unsigned int subscription) override;
    // The base class's collection of changed elements; 0.
    uint32 onChangePDBParam() override;
    // A scan's copies into the fade databases are made at its end, one write lock per database.
    uint32 willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int subscribeId) override;
    uint32 didOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int subscribeId) override;
    // Mode 0 after the update mode (3) ends the process; after another mode it re-evaluates the
    // emergency requests (server side only); 0.
    uint32 onChangeRunMode(RUNMODE mode) override;
    uint32 onRecalled() override;
    uint32 onMemoryInitialized() override;
    uint32 onProjectChanged() override;
    uint32 onParamSetListChanged() override;
    uint32 onLibraryListChanged() override;
    uint32 onFileListChanged() override;
    uint32 onUserLevelChanged() override;
    // After the databases were synchronised: the out-of-sync parameters back, then every copy of
    // the parameters (external components, fade shadow, components) and the memories follow; 0.
    uint32 onPDBSynchronized() override;

    void onMBDFProgressChanged(ProgressType type, unsigned pos, unsigned total, const char* path,
                               const char* message, bool final) override;
    void onMBDFErrorOccurred(ProgressType type, const char* path, unsigned error) override;
    // Raise the parameter-set pending-work flags: 0x01 for actions 0, 1, 3 and 4, 0x02 for 2 and 5.
    uint32 onParameterSetOperated(const PRMSET::ParameterSetHandle& handle, PRMSET::PRMSET_ACTION action,
                                  uint32 factor) override;
    uint32 onSnapshotOperated(const PRMSET::ParameterSetHandle& handle, uint32 number, PRMSET::PRMSET_ACTION action,
                              uint32 factor) override;
    uint32 onChangeIPAddress(const char* interfaceName) override;
    // May run on another thread: queues the event under its lock and raises local event 16.
    uint32 onStorageStatusChanged(const StorageInfo& info, MountCheckerEvent event) override;

    // The local file lists' operations: nothing to do yet. 0; 0x80000000 for a null file list.
    uint32 onSceneListOperated(DIVOZAV::ISceneList* list, const DIVOZAV::ListItemHandle& handle,
                               DIVOZAV::LIBRARY_ACTION action, unsigned int value,
                               const DIVOZAV::ExternalInput* input) override;
    uint32 onLibraryListOperated(DIVOZAV::ILibraryList* list, const DIVOZAV::ListItemHandle& handle,
                                 DIVOZAV::LIBRARY_ACTION action, unsigned int value,
                                 const DIVOZAV::ExternalInput* input) override;
    uint32 onFileListOperated(DIVOZAV::IFileList* list, const DIVOZAV::ListItemHandle& handle,
                              DIVOZAV::LIBRARY_ACTION action, unsigned int value) override;

    uint32 changeAlert(E_DEV_CTRL_ALERT_ITEM item, bool on);
    bool isClient() const;
    bool isServer() const;

    uint32 changeKESTRELmStateToWaitingRelease();
    uint32 constructAudioConfigDB();
    uint32 constructAudioComponents();
    uint32 restoreAllUserDataDir(bool flag);
    uint32 reflectComponentParameterAll();
    uint32 updateLogicControl();
    uint32 sendMemoryEvent(uint32 event);
    // Resets selector parameters that point past their component's size; 0.
    uint32 adjustComponentParameter();
    // Hands the GPI input's new trigger count to the GPI-input component; 0x80000000 for an input
    // of 16 or more, else 0.
    uint32 updateGPIInComponent(uint32 input, bool firstTime);
    uint32 updateGPIInComponentFirstTime();
    // Removes every component of the collection; its result.
    uint32 removeAudioComponent();
    uint32 addAudioComponent(const char* name, uint32 majorVersion, uint32 uniqId, uint32 numX, uint32 numY);
    uint32 removeAudioComponent(uint32 uniqId);
    uint32 resizeAudioComponent(uint32 uniqId, uint32 numX, uint32 numY, bool keepData);

    // Arms the one-shot power-on default recall (timer 7) at most once in the thread's life,
    // never on the editor; 0.
    uint32 checkPowerOnDefault();
    uint32 hardCheckCyclicProcess();
    uint32 ntpCheckCyclicProcess();
    uint32 storeTimeCyclicProcess();

    // Raises event 31 in "Sync" once the device profile is complete; 0.
    uint32 checkProfileInitialized();
    // An editor whose "Sync" thread is online with a unit ("EditorState" 10).
    bool isOnlineClient() const;

    // The two phases of the data-changing commands: a request phase that answers a refused
    // command at once, and an execution phase started by "Re:PrepareToSync". An execution returns 1
    // when it only asked the framework for its waiting state.
    uint32 reqExecuteInitialize(const TMS::AbstractMessage& cmd);
    uint32 executeInitialize(TMS::AbstractMessage& request);
    uint32 reqExecuteEraseConfig(const TMS::AbstractMessage& cmd);
    uint32 executeEraseConfig(TMS::AbstractMessage& request);
    uint32 reqExecuteLoadProject(const TMS::AbstractMessage& cmd);
    uint32 executeLoadProject(TMS::AbstractMessage& request);
    // "Synchronize": asks "Sync" to prepare the unit with the configuration hash of the direction.
    uint32 reqExecuteSync(const TMS::AbstractMessage& cmd);
    // The unit is prepared ("Re:PrepareToSync"): "StartSync", after the framework's waiting state
    // when the unit's configuration is to replace this one (1).
    uint32 executeSync(const TMS::AbstractMessage& request);
    // The hash of the current configuration's text, and the first 8 bytes of the hash it was
    // compiled from; out stays invalid and 0x80000000 answers when there is none.
    uint32 getConfigHash(HVariant& out);
    uint32 getOriginalConfigHash(HVariant& out);
    // The parameters of the external components that a client must not overwrite, kept in memory
    // before it writes this device and put back afterwards; 0.
    uint32 backupOutOfSyncParameter();
    uint32 restoreOutOfSyncParameter();
    size_t outOfSyncBackupCount() const { return m_outOfSyncBackups.size(); }
    // Not driven by an editor: an editor that is offline, or a device whose links name no editor.
    bool isStandalone() const;

    // The copy of the whole user-data folder taken before a command changes the data, and its
    // restore. Only a copy that was completed is ever put back. The OR of the steps' results.
    uint32 backupAllUserDataDir();
    // The device's one copy folder: beside the user folders, per device id when the user folder
    // was named by one.
    static std::string backupCopyPath();
    // At start, after a kill inside a data-changing command: the copy taken before it goes back.
    uint32 recoverUserDataDir();
    // The alert log of "DLocalSetup" into a snapshot, to survive a reset.
    uint32 storeAlertLog(PDB::SnapshotData& snapshot);
    // Empties a folder; subfolders are removed (removeSubfolders) or emptied. Links are removed as
    // links, never followed.
    static uint32 clearDir(const std::string& path, bool removeSubfolders);
    // Refills a user-data folder from its factory preset.
    static uint32 initializeDataDir(DataDirId id, const char* name = nullptr);
    // Sets every component of a database to its defaults; 0x80000000 for an instance beyond the
    // collection.
    uint32 initializePDBData(uint32 instanceId);

    // Applies the link procedures of every object component named in "Setup"; 0.
    uint32 reflectExtComponent();
    static bool isAutoIPAddress(uint32 address);
    static bool isAddressConflict(uint32 address1, uint32 mask1, uint32 address2, uint32 mask2);

    // Enters emergency mode while a request is active and the device is not busy, and leaves it
    // once no request is left; 0.
    uint32 checkEmergencyMode();
    // Starts or pauses the song player as the recalled parameter set asks; the player's result or 0.
    uint32 controlSDPlayWhenRecall(const PRMSET::ParameterSetHandle& handle);

    typedef std::string (*PathFunction)();
    static std::string suitableFilePath(const PathFunction* functions, uint32 n);
    static std::string configPath();
    static std::string configJsonFilePath();
    static std::string configMbdfFilePath();
    static std::string preCompileConfigJsonFilePath();
    static std::string preCompileConfigMbdfFilePath();
    static std::string suitableConfigFilePath();
    static std::string suitablePreCompileConfigFilePath();
    // The first ".json" file block of a container image: measured (dst null) or copied.
    static uint32 extractJsonConfig(char* dst, unsigned* outLength, unsigned dstSize, const char* image,
                                    unsigned imageSize);

    // For tests and the debug console.
    const AlertItemInfo& alert(uint32 item) const { return m_alertTable[item]; }
    const KRV::KRVBackupFunc& systemBackup() const { return m_systemBackup; }
    const KRV::KRVBackupFunc& setupBackup() const { return m_setupBackup; }
    const KRV::KRVBackupFunc& currentBackup() const { return m_currentBackup; }
    const KRV::KRVPreCompileConfigBackupFunc& preCompileConfigBackup() const { return m_preCompileConfigBackup; }
    const STORAGE::KRVStorageThread& storageThread() const { return m_storageThread; }
    size_t storageEventCount() const;
    bool hasStorageEventLock() const { return m_storageEventLock != nullptr; }
    bool logicControlEnabled() const { return m_logicControlEnabled; }
    const std::vector<uint32>& gpiTriggerCounts() const { return m_gpiTriggerCounts; }
    OSSUPPORT::IPv4Address portAddress(uint32 port) const { return m_portAddresses[port]; }
    OSSUPPORT::IPv4Address portMask(uint32 port) const { return m_portMasks[port]; }
    bool debugTrace() const { return m_debugTrace; }
    uint8 paramSetListFlags() const { return m_paramSetListFlags; }
    const std::vector<uint32>& gpiReportedCounts() const { return m_gpiReportedCounts; }
    bool powerOnDefaultPending() const { return m_powerOnDefaultPending; }
    bool profileInitialized() const { return m_profileInitialized; }
    bool emergencyMode() const { return m_emergencyMode; }
    bool scpEmergencyRequest() const { return m_scpEmergencyRequest; }
    bool gpiEmergencyRequest() const { return m_gpiEmergencyRequest; }
    uint32 runMode() const { return m_runMode; }

private:
    enum CachedAddress : uint32 {
        ADR_SESSION_KEY,
        ADR_ADMIN_PIN,
        ADR_ADMIN_LOCK_LEVEL,
        ADR_CLIENT_TYPE,
        ADR_SYNC_DIRECTION,
        ADR_DEVICE_NAME,
        ADR_EXT_COMPONENT_NAME,
        ADR_EXT_COMPONENT_ID,
        ADR_EXT_COMPONENT_USER_LABEL,
        ADR_GPI_OUTPUT_TYPE,
        ADR_GPI_OUTPUT_DIRECTION,
        ADR_GPI_NORMALIZED_VALUE,
        ADR_GPI_TRIGGER_COUNT,
        ADR_LOGIC_CONTROL,
        ADR_IP_SETTING_0,
        ADR_IP_SETTING_1,
        ADR_IP_SETTING_2,
        ADR_STATIC_IP_0,
        ADR_STATIC_IP_1,
        ADR_STATIC_IP_2,
        ADR_UNIT_ID,
        ADR_COUNT,
    };

    void loadDeviceComponent(const std::string& descriptorPath, const PDBComponentFactory& row);
    void cacheAddress(CachedAddress which, uint32 instanceId, const char* address);
    void writeSpecification();
    void copyToStatus();
    void writeNetworkStatus();
    void firstStart();
    void deleteTimers(bool withLogicTimer);
    uint32 setKESTRELmState(uint32 state, const char* line);
    uint32 handleKESTRELmState(uint32 state);
    uint32 postAndClear(TMS::AbstractMessage& message, const char* destination);
    uint32 addedVelum(const TMS::AbstractMessage& message);
    // The backups around the object component's project save and load.
    uint32 velumProject(const TMS::AbstractMessage& message);
    uint32 refreshFadeTimes();
    // The execution step of "Re:PrepareToSync".
    uint32 executeRequest(const TMS::AbstractMessage& message);
    // A new request displaces the pending one, whose sender then gets its failure.
    void displacePendingReply();
    uint32 answerPendingReply(uint32 result);
    // The end of a successful execution: a new synchronisation, or the answer.
    void completeExecution(uint32 result, const TMS::AbstractMessage& request);
    // The start of a data-changing execution: 1 when it waits for the framework's waiting state, the
    // failure (answered, with the line) when the user-data copy could not be taken, else 0 with the
    // command marked as running.
    uint32 beginExecution(TMS::AbstractMessage& request, const char* failedLine);
    uint32 resetDatabase(uint32 instanceId);
    uint32 resetDatabases();
    uint32 saveProject(const TMS::AbstractMessage& message);
    uint32 loadFirmware(const TMS::AbstractMessage& message);
    uint32 saveFirmware(const TMS::AbstractMessage& message);
    uint32 backupCommand(const TMS::AbstractMessage& message);
    uint32 reflectFadingParameters();
    // After the databases changed wholesale: the external components, the fade shadow and the
    // components take their values, the memories are due for a backup, the link groups refresh; 0.
    uint32 followDatabases();

    // The command a message names; false when the command leaves the edit flag alone.
    bool dispatch(const std::string& name, const TMS::AbstractMessage& message);
    uint32 changeEmergencyMode(const TMS::AbstractMessage& message);
    uint32 changeComponentType(const TMS::AbstractMessage& message);
    uint32 addPDBComponent(const TMS::AbstractMessage& message);
    uint32 removePDBComponent(const TMS::AbstractMessage& message);
    uint32 setUnitID(const TMS::AbstractMessage& message);
    uint32 danteSingleUpdateDone(const TMS::AbstractMessage& message);
    uint32 debugQuery(const std::string& name, const TMS::AbstractMessage& message);
    // The device side of a remote editor's synchronisation, and the Sync thread's notifications.
    uint32 prepareToSync(const TMS::AbstractMessage& message);
    uint32 syncAbort(const TMS::AbstractMessage& message);
    uint32 directorySynchronized();
    uint32 pdbSynchronized();
    // The hash that both ends compare for a direction: getConfigHash or getOriginalConfigHash.
    uint32 configHashFor(const std::string& direction, HVariant& out);
    bool parameterSetCommand(const std::string& name, const TMS::AbstractMessage& message);
    uint32 recallSnapshotCommand(const TMS::AbstractMessage& message);
    uint32 pasteParameter(const TMS::AbstractMessage& message);
    // Tells every snapshot-following logic component of a recall, but the one named by skip.
    void notifyControlComponents(const PRMSET::ParameterSetHandle& handle, uint32 number, const uint32* skip);

    uint32 powerOnDefaultRecall();
    bool isCachedAddress(CachedAddress which, unsigned int c, unsigned int a) const;
    // The audio-network module is up: the profile's event, the power-on default and a pending
    // module firmware on a medium.
    void audioNetworkModuleReady();
    void traceChange(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                     unsigned int subscription);
    // What a change needs to know of its component: read once per component and collection pass.
    struct ChangedComponent {
        uint32 uniqId = 0;
        // The address of "SelectedSourceLevel" when the component is the fade copy's source
        // selector, else none.
        uint32 selectorLevel = 0xFFFFFFFFu;
        // The audio component of a "Component" database entry in this thread's view, or null.
        KESTREL::AudioComponent* audio = nullptr;
    };
    const ChangedComponent& changedComponent(PDB::IParameterDB& db, unsigned int c);
    void onComponentChanged(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                            const ChangedComponent& facts);
    void onSetupChanged(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x, unsigned int y);
    // One storage event of the queue, under its lock.
    void drainStorageEvent();

    PDB::ReadWriteMutex m_pdbLock;
    PDB::ReadWriteMutex m_fadeTimePdbLock;
    KRV::KRVBackupFunc m_systemBackup;
    KRV::KRVBackupFunc m_setupBackup;
    KRV::KRVBackupFunc m_currentBackup;
    KRV::KRVPreCompileConfigBackupFunc m_preCompileConfigBackup;
    std::unordered_map<uint32, std::unique_ptr<PDB::PresetData>> m_outOfSyncBackups;
    TMS::AbstractMessage m_pendingExecution;
    TMS::AbstractMessage m_pendingPrepareReply;
    TMS::AbstractMessage m_pendingSyncAbortReply;
    TMS::AbstractMessage m_pendingCommandReply;
    TMS::TMSMutex* m_storageEventLock;
    std::deque<StorageEvent> m_storageEvents;
    PDB::AddressId m_addresses[ADR_COUNT];
    uint8 m_paramSetListFlags;
    std::vector<uint32> m_gpiTriggerCounts;
    std::vector<uint32> m_gpiReportedCounts;
    bool m_logicControlEnabled;
    KRV::ExternalEventWakeupFunction m_externalEventWakeup;
    STORAGE::KRVStorageThread m_storageThread;
    bool m_powerOnDefaultPending;
    bool m_emergencyMode;
    bool m_scpEmergencyRequest;
    bool m_gpiEmergencyRequest;
    bool m_profileInitialized;
    OSSUPPORT::IPv4Address m_portAddresses[3];
    OSSUPPORT::IPv4Address m_portMasks[3];
    AlertItemInfo m_alertTable[DEVCTRL_ALERT_ITEM_NUM];
    uint32 m_runMode;
    bool m_debugTrace;
    // The first-start set-up has run; a later RUN repeats none of it.
    bool m_started;
    // The database whose collection pass runs (none outside one) and the component last asked
    // about in it: changes come in component order, so a pass reads each component's facts once.
    PDB::IParameterDB* m_passDb = nullptr;
    unsigned int m_passComponent = 0xFFFFFFFFu;
    ChangedComponent m_passFacts;
};

}  // namespace BASALT

#endif  // DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H
