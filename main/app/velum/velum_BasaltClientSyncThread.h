// The "Sync" thread: takes the device online as an editor-side client of one real unit, keeps the
// link alive, walks the editor states of a synchronisation and receives the unit's meters.
#ifndef VELUM_BASALTCLIENTSYNCTHREAD_H
#define VELUM_BASALTCLIENTSYNCTHREAD_H

#include "VComDefs.h"
#include "VComSocketAddress.h"
#include "comctrl_EventMessenger.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTransferer.h"
#include "comctrl_ServerUnit.h"
#include "comctrl_UnitComponent.h"
#include "common_BasaltAppThread.h"
#include "hlib_HVariant.h"
#include "hmdp_Client.h"
#include "ossupport_IPv4Address.h"
#include "velum_BasaltDirSyncStrategy.h"
#include "velum_SyncStatusInfo.h"

#include <memory>
#include <string>

namespace KESTREL {
class AudioComponent;
}

namespace BASALT {

// The local folder of directory row n: the empty string for n of 16 or more.
[[nodiscard]] std::string getRealDirPath(unsigned n);
// n = (componentId - 40000) / 1000 for an id from 40000 to 49999; 0x80000000 otherwise.
uint32 getNTVNo(int componentId, unsigned int& n);

bool isEqual(const OSSUPPORT::IPv4Address& a, const OSSUPPORT::IPv4Address& b);
bool isEqual(const VCOM::VComSocketAddress& a, const VCOM::VComSocketAddress& b);

class BasaltClientSyncThread : public BasaltAppThread,
                               public ComControl::IUnitConnectObserver,
                               public ComControl::IEventExecutor,
                               public ComControl::IProgressMonitor,
                               public VCOM::IVComWakeupFunction,
                               public HMDP::IHMDPClientCallback,
                               public HMDP::IClientMeterDataAccessor {
public:
    // The transfer monitor's start below is another function; the thread's own stays callable.
    using BasaltAppThread::start;
    enum EDITORSTATE : uint32 {
        STATE_OFFLINE = 0,
        STATE_DISCONNECTING = 1,
        STATE_CONNECTING = 2,
        STATE_SYNC_TEMPORARY = 3,
        STATE_SYNCED_TEMPORARY = 4,
        STATE_PREPARE = 5,
        STATE_DIR_SYNC = 6,
        STATE_DIR_SYNCED = 7,
        STATE_WAIT_CONFIG = 8,
        STATE_PDB_SYNC = 9,
        STATE_SYNCHRONIZED = 10,
    };
    static constexpr unsigned kDirectoryRows = 16;
    static constexpr unsigned short kUnitPort = 50368;
    static constexpr unsigned short kFirstMeterPort = 64512;
    static constexpr uint32 kSilenceMs = 30000;
    static constexpr uint32 kKeepAliveMs = 1000;
    static constexpr uint32 kUserId = 16;
    enum : uint32 { TIMER_PERIODIC = 0, TIMER_METER = 1 };
    enum : uint32 { EVENT_UNIT = 16, EVENT_METER = 18, EVENT_STATE = 19 };

    BasaltClientSyncThread();
    ~BasaltClientSyncThread() override;

    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onFinalize() override;
    uint32 onChangeRunMode(RUNMODE mode) override;
    uint32 onChangePDBStatus(PDBSTAT status) override;
    uint32 onChangePDBParam() override;
    uint32 onChangeAudioComponentConfig() override;
    uint32 willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int id) override;
    // The unit's synchronizers read their databases' marks themselves; the pass only clears the rest.
    bool takesAllChangesOf(PDB::IParameterDB&) override { return false; }
    // With no unit, a pass only clears marks: it can wait for the thread's own tick.
    bool changesCanWait() const override { return !m_unit; }
    uint32 onReceiveLocalEvent(unsigned int event) override;

    uint32 connected(int unitId) override;
    uint32 connectFailed(int unitId) override;
    uint32 disconnected(int unitId) override;
    uint32 unitStateChanged(int unitId) override;
    uint32 execute(unsigned userId, const char* name, const char* text) override;
    uint32 start(const char*, ComControl::FileTransStatus, unsigned) override { return 0; }
    uint32 update(const char*, ComControl::FileTransStatus, unsigned, const unsigned char*, unsigned, bool) override {
        return 0;
    }
    uint32 cancel(const char*, ComControl::FileTransStatus, unsigned) override { return 0; }
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) override;
    uint32 onReceivedMeterPacket(HMDP::HMDPClient& client) override;
    uint32 decodeMeterPacket(const HMDP::MeterDataBlockHeaderEx& header, const unsigned char* data,
                             unsigned size) override;

    uint32 startClient(const OSSUPPORT::IPv4Address& own);
    uint32 connect(const char* target);
    uint32 disconnect();
    uint32 stopClient(bool);
    uint32 changeConnectStatus(EDITORSTATE s);
    uint32 runSyncOperation();
    uint32 asynchronous();
    uint32 seqSyncAbort();
    uint32 seqOffline();
    uint32 seqPrepareToSync(ComControl::SyncDirection const& direction, const HVariant& reason,
                            const HVariant& inputPIN, const HVariant& additionalPIN, const HVariant& configHash,
                            const HVariant& localComponentId, const HVariant& remoteComponentId);
    uint32 seqStartSync(bool withDirSync);
    uint32 resultDirectorySynchronized();
    uint32 resultDirectorySynchronize();
    uint32 resultWaitingConfiguration(unsigned int userId, const char* text);
    uint32 resultPDBSynchronize();
    uint32 seqSynchronized();
    uint32 sendMessageReplySynchronize(uint32 result);
    [[nodiscard]] bool isMatchedModelInfo() const;
    [[nodiscard]] bool isDeviceSyncEnabled() const;
    [[nodiscard]] bool isPDBSynchronized(bool temporary);
    [[nodiscard]] bool isDirectorySynchronized();
    // A started row left idle: waiting for its last exchange to wind down, or refused by a peer
    // still winding down its side.
    [[nodiscard]] bool hasIdleStartedDirectory();
    uint32 setComponentFilter(unsigned int local, unsigned int remote);
    uint32 registPdb();
    [[nodiscard]] uint32 getSubscribeID(int n) const;
    uint32 refreshFileSyncStatus();

    uint32 setSecurity(const HVariant& oldPIN, const HVariant& newPIN, const HVariant& security);
    uint32 getSecurity(const HVariant& inputPIN);
    uint32 seqCheckAdminPIN(const HVariant& inputPIN, const HVariant& action);
    uint32 resultSetAdminPIN(const HVariant& result);
    uint32 resultGetAdminPIN(const HVariant& result, const HVariant& security);
    uint32 resultCheckAdminPIN(const HVariant& result);
    uint32 resultSetClock(const HVariant& result);
    uint32 resultSetDST(const HVariant& result);
    uint32 resultInitialize(const HVariant& result);
    uint32 seqInitialize(const HVariant& inputPIN, unsigned int const& network, unsigned int const& devinfo,
                         unsigned int const& dante, unsigned int const& storage);
    [[nodiscard]] static std::string getStringPINCode(const HVariant& value);
    uint32 seqFirmwareUpdate() { return 0x80000000u; }
    uint32 seqSendUpdateFile() { return 0x80000000u; }
    uint32 resultFirmwareUpdate() { return 0x80000000u; }
    uint32 createUDPServer();
    uint32 meterRequest();

    // Read on any thread; written on the thread's own task.
    [[nodiscard]] uint32 editorState() const { return m_state; }
    // The meter port opened for the present preparation, 0 when closed.
    [[nodiscard]] unsigned short meterPort() const { return m_meterPort; }
    // Whether the present sequence started directory row n; on the thread's own task.
    [[nodiscard]] bool directoryStarted(unsigned n) const { return n < kDirectoryRows && m_dirStarted[n] != 0; }
    // The listing directory row n works on, or null without a unit; on the thread's own task.
    [[nodiscard]] const FILECACHE::VDir* directoryListing(unsigned n) const;

private:
    struct DirSyncObject {
        BasaltDirSyncStrategy strategy;
        ComControl::FileAccessor accessors[2];
        ComControl::IFileAccessor* pointers[2] = {nullptr, nullptr};
    };
    // "PrepareToSync" from "DeviceControl" that still waits for its one "Re:PrepareToSync".
    struct PendingPrepare {
        bool waiting = false;
        std::string direction;
        std::string reason;
    };

    void createDirectories();
    void setState(uint32 s);
    void enterState(uint32 s);
    uint32 seqSetClientType();
    uint32 seqDirectorySynchronize();
    uint32 seqWaitingConfiguration();
    uint32 seqPDBSynchronize();
    uint32 sendUnitEvent(uint32 (*make)(std::string&, std::string&));
    uint32 sendEventText(const std::string& name, const std::string& text);
    void clearSecrets();
    void closeMeterClient();
    // The local component and where its meter table kind (< kMeterTables), array n lies: looked up
    // once and kept until this thread's view of the collection changes or the local id does (a
    // component is resized or removed only once no view holds it, so it and its arrays stay where
    // they are until this thread updates). Component null, array data null when missing.
    struct MeterArray;
    [[nodiscard]] KESTREL::AudioComponent* meterComponent();
    [[nodiscard]] const MeterArray& meterArray(KESTREL::AudioComponent& c, unsigned kind, unsigned n);
    void forgetMeterArrays();
    // A block of the header h into the array a, bounds checked.
    [[nodiscard]] static uint32 copyMeterBlock(const MeterArray& a, const unsigned char* h, const unsigned char* data,
                                               unsigned size);
    // decodeMeterPacket's way for a block whose array is not resolved yet; kept out of line so
    // the resolved way saves no registers.
    [[gnu::noinline]] uint32 decodeUnresolvedMeterPacket(const unsigned char* h, const unsigned char* data,
                                                         unsigned size);
    void deleteUnit();
    void periodic();
    // Answers a waiting preparation of the device control thread with "NG".
    void refusePendingPrepare();
    uint32 relay(const TMS::AbstractMessage& m, const std::string& command);
    static void post(const TMS::AbstractMessage& m, const char* thread);

    // The scene rows (6..15) share one folder: one listing and one watch serve them all. Declared
    // before the unit, whose directories hand their listing back to it.
    class SharedDirFactory : public ComControl::IVDirFactory {
    public:
        FILECACHE::VDir* createVDir(uint32* state, int id, const char* name, uint32 option, bool timeStamp) override;
        void destroyVDir(FILECACHE::VDir* dir) override;

    private:
        std::unique_ptr<FILECACHE::VDir> m_dir;
        unsigned m_users = 0;
    };
    SharedDirFactory m_sceneDirs;
    std::unique_ptr<ComControl::ServerUnit> m_unit;
    std::unique_ptr<DirSyncObject[]> m_pDirSyncObjects;
    std::unique_ptr<ComControl::FileInfoCache[]> m_fileInfoCaches;
    OSSUPPORT::IPv4Address m_ownAddress;
    uint32 m_direction = 0;
    std::string m_reason;
    HMDP::SendProductId m_productId;
    std::atomic<uint32> m_state{STATE_OFFLINE};
    SyncStatusInfo m_lastSyncStatus;
    HVariant m_inputPIN;
    HVariant m_additionalPIN;
    HVariant m_configHash;
    bool m_withDirSync = false;
    HMDP::HMDPClient m_meterClient;
    bool m_meterOpen = false;
    unsigned short m_meterPort = 0;
    uint32 m_localComponentId = 0x80000000u;
    uint32 m_remoteComponentId = 0x80000000u;
    struct MeterArray {
        unsigned char* data = nullptr;
        unsigned bytes = 0;
        bool known = false;
    };
    static constexpr unsigned kMeterTables = 3, kMeterArrays = 16;
    MeterArray m_meterArrays[kMeterTables][kMeterArrays];
    KESTREL::AudioComponent* m_meterComponent = nullptr;
    uint32 m_meterComponentId = 0x80000000u;
    unsigned char m_dirStarted[kDirectoryRows] = {};
    bool m_directoriesMade = false;
    // When the present connection came up: a peer that never sends is measured from here.
    uint32 m_connectedAt = 0;
    bool m_linkUp = false;
    // "PDBSynchronized" went to the device control thread in the present database step.
    bool m_pdbReported = false;
    PendingPrepare m_pendingPrepare;
};

}  // namespace BASALT

#endif  // VELUM_BASALTCLIENTSYNCTHREAD_H
