// The ADM-OSC server: object commands over UDP, one receive socket per interface and one reply
// socket per client, all driven by the thread that created it (no thread or lock of its own).
#ifndef ADMOSC_ADMOSCSERVER_H
#define ADMOSC_ADMOSCSERVER_H

#include "VComDefs.h"
#include "VComSocketAddress.h"
#include "VComUdpSocket.h"
#include "admosc_AdmOscParameter.h"
#include "admosc_AdmOscServerCommandBasic.h"
#include "admosc_AdmOscSessionData.h"
#include "admosc_AdmOscVariant.h"
#include "hlib_HHeapManager.h"
#include "hlib_defs.h"

#include <array>
#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ADMOSC {

class IAdmOscServer : public VCOM::IVComCallback, public IAdmOscParameterCallback {
public:
    ~IAdmOscServer() override {}

    // (Re)opens one interface: its clients are dropped, its socket listens on address and
    // receivePort, and replies go to transmitPort of the sender (its own port when 0).
    virtual uint32 updateInterface(uint32 interface, VCOM::VComSocketAddress const& address,
                                   uint16 transmitPort, uint16 receivePort) = 0;
    virtual uint32 onTimer() = 0;
    virtual uint32 runSocketCallback(uint32 interface) = 0;
    // Safe from any thread: the socket layer's wake-up asks it.
    [[nodiscard]] virtual uint32 getServerIndexByUserId(uint32 userId) const = 0;
    virtual uint32 onChangeAudioComponentConfig() = 0;
    // The port interface's socket listens on (the one the system chose for port 0).
    [[nodiscard]] virtual uint32 getLocalPort(uint32 interface, uint16& port) const = 0;
};

class AdmOscServer : public IAdmOscServer {
public:
    static constexpr uint32 kDatagramSize = 1472;
    static constexpr uint32 kReceiveBuffers = 300;
    static constexpr uint32 kQueueLimit = 1000;
    static constexpr uint32 kRateWindowMs = 1000;
    static constexpr uint32 kNoInterface = 0xFFFFFFFFu;
    static constexpr uint32 kUnknownServerIndex = 65535;
    static constexpr uint32 kObjectCount = 128;

    struct AdmOscMessageData {
        std::string address;
        AdmOscVariantList args;
    };

    struct SendSocketData {
        uint32 interfaceIndex = kNoInterface;
        VCOM::VComUdpSocket socket;
        VCOM::VComSocketAddress peer;
        uint16 port = 0;
        uint16 registrationPort = 0;
        uint8 clientNo = 0;
        AdmOscSessionData session;
        std::deque<AdmOscMessageData> queue;
        std::list<uint32> sendTimes;
        // The interface while the slot's socket is open, else kNoInterface; read by the socket
        // layer's task through getServerIndexByUserId.
        std::atomic<uint32> wakeInterface{kNoInterface};
        // The slot serves a peer; its socket is opened only once something is to be sent, as
        // most peers only write.
        bool claimed = false;
        bool opened = false;
    };

    struct ReceiveData {
        uint8* buffer = nullptr;
        uint32 length = 0;
        VCOM::VComSocketAddress address;
        unsigned short port = 0;
    };

    AdmOscServer(uint8 firstClientNo, uint32 interfaceCount, uint8 clientCount, AdmOscParameter& parameter,
                 VCOM::IVComWakeupFunction* wakeup);
    ~AdmOscServer() override;
    AdmOscServer(AdmOscServer const&) = delete;
    AdmOscServer& operator=(AdmOscServer const&) = delete;

    uint32 onConnected(unsigned int userId, signed char session) override;
    uint32 onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) override;
    uint32 onDisconnected(unsigned int userId, signed char session) override;
    uint32 onAccepted(unsigned int userId, signed char session, signed char child) override;
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int userId, signed char session) override;
    uint32 onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) override;

    uint32 updateInterface(uint32 interface, VCOM::VComSocketAddress const& address, uint16 transmitPort,
                           uint16 receivePort) override;
    uint32 onTimer() override;
    uint32 runSocketCallback(uint32 interface) override;
    uint32 getServerIndexByUserId(uint32 userId) const override;
    uint32 onChangeAudioComponentConfig() override;
    uint32 getLocalPort(uint32 interface, uint16& port) const override;

    // The server sends no notifications: these do nothing.
    uint32 onParameterChanged(uint8 clientNo, uint32 index, uint32 x, uint32 y) override;
    uint32 onFoundDirty(uint8 clientNo, uint32 index, uint32 x, uint32 y) override;
    uint32 onFoundDirtyWithTarget(uint8 clientNo, uint32 index, uint32 x, uint32 y) override;
    uint32 onSnapshotChanged(uint8 clientNo, std::string const& category, uint32 index,
                             SSChangeReason reason) override;
    uint32 onSnapshotChanged(uint8 clientNo, std::string const& category, std::string const& name,
                             SSChangeReason reason) override;

    // The exact encoded size of a message: padded address, padded type tags, padded arguments.
    [[nodiscard]] static uint32 encodedSize(AdmOscMessageData const& message);

private:
    struct InterfaceData {
        VCOM::VComSocketAddress address;
        VCOM::VComUdpSocket socket;
        uint16 transmitPort = 0;
        uint16 receivePort = 0;
    };

    uint32 receivePass(uint32 interface);
    // kAdmOscNumberTooLarge ends the datagram; any other failure only this message.
    uint32 messageHandler(std::string_view address, std::vector<OscArgument> const& args,
                          SendSocketData* client);
    // Begins or ends the model's hold over a run of object sets (AdmOscParameter::beginSets);
    // ending it writes the sets still waiting.
    void holdSets(bool hold);
    // An object set of the run: it waits to share one write with the sets that follow it to the
    // same parameter and object (a controller sending x, y and z as three messages).
    void joinSet(AdmOscServerCommandBasic& command, uint32 objectIndex, SendSocketData* client,
                 AdmOscVariantList const& arguments);
    void writeJoinedSets();
    uint32 pushMessage(AdmOscMessageData&& message, SendSocketData* client);
    uint32 sendToClient(SendSocketData* client);
    SendSocketData* getSendSocketData(VCOM::VComSocketAddress const& address, uint16 port) const;
    SendSocketData* getSendSocketDataByUserId(uint32 userId) const;
    SendSocketData* registerSendSocketData(uint32 interface, VCOM::VComSocketAddress const& address,
                                           uint16 port);
    // Opens the client's socket towards its peer unless it is open; false when it cannot be.
    bool openClient(SendSocketData& client);
    // Whether the slot is taken: claimed, and its socket not closed by the socket layer.
    static bool inUse(SendSocketData const& client);
    void releaseClient(SendSocketData& client);
    void releaseIdleClients();
    void compactActive();
    // Whether a reply to this peer and port would come back into our own listening socket.
    bool isOwnEndpoint(SendSocketData const& client) const;
    void refreshHostAddresses();

    uint8 m_firstClientNo;
    uint32 m_interfaceCount;
    uint8 m_clientCount;
    AdmOscParameter& m_parameter;
    VCOM::IVComWakeupFunction* m_wakeup;
    uint16 m_taskId;
    std::unique_ptr<InterfaceData[]> m_interfaces;
    std::unique_ptr<SendSocketData[]> m_clients;
    std::vector<SendSocketData*> m_active;
    std::unique_ptr<uint8[]> m_receiveBuffers;
    std::vector<ReceiveData> m_receiveList;
    std::unique_ptr<uint8[]> m_sendBuffer;
    std::vector<uint32> m_hostAddresses; // the host's IPv4 addresses, network byte order as bytes
    // One message's converted arguments, kept from message to message so that a set allocates none.
    AdmOscVariantList m_arguments;
    bool m_selfReplyLogged;
    bool m_setsHeld = false;
    // The sets waiting to be written as one, all to m_joinedObject of m_joinedClient.
    std::array<AdmOscServerCommandBasic*, AdmOscServerCommandBasic::kMaxJoinedSets> m_joinedCommands{};
    std::array<AdmOscVariantList, AdmOscServerCommandBasic::kMaxJoinedSets> m_joinedArguments;
    size_t m_joinedCount = 0;
    uint32 m_joinedObject = 0;
    SendSocketData* m_joinedClient = nullptr;
    uint64 m_joinedFirst = 0;
    uint64 m_joinedEnd = 0;
};

// Null when the server cannot be allocated.
[[nodiscard]] IAdmOscServer* createAdmOscServer(HLIB::HeapId heapId, uint8 firstClientNo,
                                                uint32 interfaceCount, uint8 clientCount,
                                                AdmOscParameter& parameter,
                                                VCOM::IVComWakeupFunction* wakeup);
uint32 destroyAdmOscServer(IAdmOscServer* server);

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCSERVER_H
