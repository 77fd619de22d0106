// The "DSP" thread: boots, connects, configures and feeds the audio player over its command
// connection, follows the player-state machine and serves the player's debug and diagnostic
// commands.
#ifndef COMMON_KRVDSPTHREAD_H
#define COMMON_KRVDSPTHREAD_H

#include "VComDefs.h"
#include "VComTcpClientSocket.h"
#include "common_BasaltAppThread.h"
#include "hlib_HVariant.h"
#include "kestrel_IPlayerCommunicationStrategy.h"
#include "kpcp_CommandSender.h"
#include "kpcp_FrameReader.h"
#include "kpcp_Notifications.h"
#include "ossupport_Process.h"
#include "pdb_AddressId.h"

#include <memory>
#include <string>

namespace BASALT {

// Every field has a default, so a default-built config is usable as it stands. Both addresses are
// then loopback, which keeps the command connection on this machine.
struct KRVDspThreadConfig {
    std::string localAddress = "127.0.0.1";
    std::string remoteAddress = "127.0.0.1";
    unsigned short tcpPort = 40001;
    uint32 tickMs = 1000;
    // Channels of the device, from which the player's I/O mode follows.
    int32 channelCapacity = 64;
};

// The strategy, wakeup and socket callback bases are private, so only the class itself can hand
// its object out as one of those interfaces. The notification interface is public and can be
// reached from outside.
class KRVDspThread : public BasaltAppThread,
                     public KPCP::INotificationProcessor,
                     private KESTREL::IPlayerCommunicationStrategy,
                     private VCOM::IVComWakeupFunction,
                     private VCOM::IVComCallback {
public:
    // Timer ids, which must stay distinct because onTimer is told which timer fired only through
    // its timerId argument.
    static constexpr uint32 kTimerComponents = 0;
    static constexpr uint32 kTimerTick = 1;
    // Shorter than the default tickMs: 20 ms against 1000 ms gives 50 component periods in one
    // tick period.
    static constexpr uint32 kComponentTickMs = 20;
    static constexpr uint32 kEventSocket = EVENT_LOCAL;
    // Upper limit in bytes for one block in sendCoefBlocks. An array of 150000 bytes goes out as
    // 65536, 65536 and 18928, and only the third is flagged last.
    static constexpr uint32 kCoefBlock = 65536;

    // The fixed uint32 base lets these values pass straight to setPlayerState, which takes a plain
    // uint32. The compiler therefore won't reject a number outside the list, or a ManagerState
    // passed by mistake.
    enum PlayerState : uint32 {
        PSTAT_BOOT = 0,
        PSTAT_WAITINGCONNECTION = 1,
        PSTAT_WAITINGCONFIGURE = 2,
        PSTAT_CONFIGURING = 3,
        PSTAT_CONFIGURED = 4,
    };
    // Numbering starts at 1, so a zeroed value matches no manager state, whereas zero as a player
    // state means PSTAT_BOOT.
    enum ManagerState : uint32 {
        MSTAT_WAITINGCONFIGURE = 1,
        MSTAT_CONFIGURING_CREATING = 2,
        MSTAT_CONFIGURING_PARAM_SYNCING = 3,
        MSTAT_CONFIGURING_REGISTERING = 4,
        MSTAT_RUNNING = 5,
        MSTAT_WAITINGRELEASE = 6,
    };

    // The default config makes this callable with one argument; explicit stops a bare number from
    // turning into a thread object.
    explicit KRVDspThread(uint32 queueCapacity, KRVDspThreadConfig config = {});
    ~KRVDspThread() override;

    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onFinalize() override;
    uint32 onChangePDBStatus(PDBSTAT status) override;
    uint32 onChangePDBParam() override;
    uint32 onPDBSynchronized() override;
    uint32 onReceiveLocalEvent(unsigned int event) override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int component, unsigned int address,
                                   unsigned int x, unsigned int y, unsigned int subscribeId) override;
    // This hook and the three after it do nothing and report 0, so these events change no state
    // here.
    uint32 onChangeRunMode(RUNMODE) override { return 0; }
    uint32 onRecalled() override { return 0; }
    uint32 onProjectChanged() override { return 0; }
    uint32 onMemoryInitialized() override { return 0; }

    uint32 processTCPConnectedNotification(const char* text) override;
    uint32 processErrorNotification(const char* first, const char* second) override;

    uint32 reflectComponentParameterAll();
    uint32 updatePlayerAudioMute();
    // Decodes one frame's packet (buffer starts with the length field) and dispatches its messages.
    uint32 processReceivedNotification(const unsigned char* buffer, uint32 size);

    // 0 below 64 or above 256 channels, else (c - 64) / 64.
    [[nodiscard]] static uint32 calcIOModeFromCapacity(int32 channels);
    // The audio and calculation core lists for the player's core map.
    static void coreMapTexts(uint32 processingCores, uint32 extraCores, bool subThread, std::string& audio,
                             std::string& calculation);
    // True when the player is to be muted.
    [[nodiscard]] static bool playerMuted(uint32 playerState, bool systemMuteReq, bool configMuteReq,
                                          bool deviceMute);
    // One array's bytes from offset in blocks of at most kCoefBlock, the last flagged. 0x80000000
    // at the first failing block.
    static uint32 sendCoefBlocks(KPCP::CommandSender& sender, uint32 uniqId, uint32 arrayId, uint32 offset,
                                 const unsigned char* array, uint32 count);

    // The reference is to a member, so it must not be used after this thread object is destroyed.
    [[nodiscard]] KPCP::CommandSender& commandSender() { return m_sender; }

private:
    // KESTREL::IPlayerCommunicationStrategy
    unsigned sendStart(SendType) override { return 0; }
    // Carries the coefficient transfer alone: sendStart and sendEnd do nothing, so no state is
    // opened before it or closed after it.
    unsigned sendCoef(unsigned uniqID, unsigned arrayID, unsigned offset, void const* data, unsigned size) override;
    unsigned sendEnd() override { return 0; }
    unsigned sendAddComponentCommand(char const* name, unsigned majorVersion, unsigned uniqID, unsigned numX,
                                     unsigned numY) override;

    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) override;
    // Of the socket callbacks, only onReceived has work to do. Connects, failures and disconnects
    // are ignored here, so code that needs the link state has to ask connected().
    uint32 onConnected(unsigned int, signed char) override { return 0; }
    uint32 onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) override { return 0; }
    uint32 onDisconnected(unsigned int, signed char) override { return 0; }
    uint32 onAccepted(unsigned int, signed char, signed char) override { return 0; }
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int, signed char) override { return 0; }
    uint32 onCommunicationFailed(unsigned int, signed char, VCOM::CommError) override { return 0; }

    // The class declares no field for either state, so both are read through these getters and
    // changed through the setters below, not by assigning a member.
    [[nodiscard]] uint32 playerState() const;
    [[nodiscard]] uint32 managerState() const;
    void setPlayerState(const char* op, uint32 state);
    void setManagerState(const char* op, uint32 state, bool logged);
    // The pointer is tested first because m_socket is empty until a socket is created; without
    // that test an early call would dereference null.
    [[nodiscard]] bool connected() const { return m_socket && m_socket->isConnected(); }

    uint32 onManagerStateChanged();
    uint32 onPlayerStateChanged();
    uint32 configurePlayer();
    uint32 startPlayer();
    uint32 joinAsDspThread();
    uint32 copyPlayerStatus();

    uint32 handleNormalMessage(const TMS::AbstractMessage& message, uint32 base);
    uint32 handleDiagMessage(const TMS::AbstractMessage& message, uint32 base);
    uint32 printCoef(const TMS::AbstractMessage& message);
    // Takes only the result, not the message, so whatever the reply needs from the request must be
    // kept in the object beforehand.
    void replyDiag(uint32 result);

    KRVDspThreadConfig m_config;
    bool m_firstTick = false;
    OSSUPPORT::Process m_process;
    KPCP::NotificationCollection m_notifications;
    // Sole owner of the socket, which also makes the thread object non-copyable. Members are
    // destroyed in reverse order, so m_sender and m_reader go before the socket, and m_process
    // after it.
    std::unique_ptr<VCOM::VComTcpClientSocket> m_socket;
    KPCP::FrameReader m_reader;
    KPCP::CommandSender m_sender;
    PDB::AddressId m_systemMuteReqId;
    // Starts true, as does m_deviceMute, so until real values arrive both inputs stand at mute;
    // m_configMuteReq starts false and asks for nothing.
    bool m_systemMuteReq = true;
    PDB::AddressId m_configMuteReqId;
    bool m_configMuteReq = false;
    PDB::AddressId m_deviceMuteId;
    bool m_deviceMute = true;
    PDB::AddressId m_lockFsId;
    PDB::AddressId m_lockStatusId;
    PDB::AddressId m_systemMuteId;
    HVariant m_diagCommand;
    uint32 m_diagSequenceNo = 0;
};

}  // namespace BASALT

#endif  // COMMON_KRVDSPTHREAD_H
