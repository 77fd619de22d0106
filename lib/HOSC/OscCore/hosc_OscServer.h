// The OSC control server: one UDP listen socket per interface, a session and an own UDP socket
// per client, requests answered and changes notified through per-client queues.
#ifndef HOSC_OSCSERVER_H
#define HOSC_OSCSERVER_H

#include "VComUdpSocket.h"
#include "hosc_IOscServer.h"
#include "hosc_OscPacketDecoder.h"
#include "hosc_OscServerCommand.h"
#include "hosc_OscServerNotification.h"
#include "hosc_OscSessionData.h"
#include "hosc_OscWireFormat.h"

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace HOSC {

class OscServer : public IOscServer, public OscWireFormat, private IOscMessageHandler {
public:
    typedef HOSC::OscMessageData OscMessageData;

    static constexpr uint32 kDatagramSize = 1472;
    static constexpr uint32 kReceiveBuffers = 300;
    static constexpr uint32 kQueueLimit = 3100;
    static constexpr uint32 kRateWindowMs = 1000;
    static constexpr uint32 kNoInterface = 0xFFFFFFFFu;
    static constexpr uint32 kUnknownServerIndex = 65535;
    static constexpr size_t kCommandSlotCount = 128;  // of the command word table

    struct ReceiveData {
        uint8* buffer = nullptr;
        uint32 length = 0;
        VCOM::VComSocketAddress address;
        uint16 port = 0;
    };

    struct InterfaceData {
        VCOM::VComSocketAddress address;
        VCOM::VComUdpSocket socket;
        uint16 replyPort = 0;
        uint16 listenPort = 0;
    };

    // One client; in use exactly while its socket is open.
    struct SendSocketData {
        uint32 interfaceIndex = kNoInterface;
        VCOM::VComUdpSocket socket;
        VCOM::VComSocketAddress peerAddress;
        uint16 peerPort = 0;
        uint16 sendPort = 0;
        uint8 clientId = 0;
        OscSessionData session;
        std::deque<OscMessageData> queue;
        std::deque<uint32> sendTimes;  // 1 ms counts of the datagrams sent within the last second
    };

    OscServer(uint8 userIdBase, uint32 interfaceCount, uint8 clientCount, VCOM::IVComWakeupFunction* wakeup,
              OscNotifyFunction notifyFunction, OscDeviceController* device, OscParameter* parameter,
              OscMeter* meter, NetworkOrigin origin, bool optionalXY, bool echoAddressOnError);
    ~OscServer() override;
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    // VCOM::IVComCallback
    uint32 onConnected(unsigned int userId, signed char session) override;
    uint32 onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) override;
    uint32 onDisconnected(unsigned int userId, signed char session) override;
    uint32 onAccepted(unsigned int userId, signed char session, signed char child) override;
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int userId, signed char session) override;
    uint32 onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) override;

    // IOscServer
    uint32 updateInterfase(uint32 interface, const VCOM::VComSocketAddress& address, uint16 replyPort,
                           uint16 listenPort) override;
    uint32 initialize(uint8 clientCount, const VCOM::VComSocketAddress& address, uint16 replyPort, uint16 listenPort,
                      VCOM::IVComWakeupFunction* wakeup, OscNotifyFunction notifyFunction, OscDeviceController& device,
                      OscParameter& parameter, OscMeter& meter, NetworkOrigin origin, bool optionalXY,
                      bool echoAddressOnError, uint32 interface) override;
    uint32 onTimer() override;
    uint32 runSocketCallback(uint32 interface) override;
    bool hasTimerWork() const override { return !m_active.empty(); }
    uint32 getServerIndexByUserId(uint32 userId) const override;
    uint32 registerPostReceiveCallback(IPostReceiveCallback* callback) override;

    // IOscParameterCallback
    uint32 onParameterChanged(uint8 source, uint32 index, uint32 x, uint32 y) override;
    uint32 onFoundDirty(uint8 source, uint32 index, uint32 x, uint32 y) override;
    uint32 onFoundDirtyWithTarget(uint8 source, uint32 index, uint32 x, uint32 y) override;
    uint32 onSnapshotChanged(uint8 source, const std::string& category, uint32 index, SSChangeReason reason) override;
    uint32 onSnapshotChanged(uint8 source, const std::string& category, const std::string& numText,
                             SSChangeReason reason) override;
    // A connected client holds a keep-alive.
    bool hasChangeListener() const override;

    // IOscDeviceCallback
    uint32 onDeviceStatusChanged(const char* status, const char* value) override;
    uint32 onEventExecuted(uint8 source, const char* event, const std::vector<std::string>& args) override;

    OscServerCommand* getServerCommand(std::string_view word) const;
    SendSocketData* getSendSocketData(const VCOM::VComSocketAddress& address, uint16 port) const;
    SendSocketData* getSendSocketDataByUserId(uint32 userId) const;
    SendSocketData* registerSendSocketData(uint32 interface, const VCOM::VComSocketAddress& address, uint16 port);
    uint32 clearSendSocketData(uint32 interface);
    uint32 convSendUserId(uint32 interface, uint32 slot) const;
    bool canReleaseSendSocketData(const SendSocketData& client) const;
    uint32 checkMeter(SendSocketData* client);
    uint32 sendToClient(SendSocketData* client);
    // What one send takes off a client's queue, written into out: a lone message or a bundle of
    // what fits in capacity; its length, 0 when nothing is written. The rate limit and the
    // socket are left to sendToClient.
    uint32 takeDatagram(SendSocketData& client, uint8* out, uint32 capacity);
    // Drops the send counts that have left the rate window at now (kept: now - count <=
    // kRateWindowMs, unsigned); times must have been kept by this drop alone.
    static void dropOldSendTimes(std::deque<uint32>& times, uint32 now);
    // Queues a copy of message for client; droppable marks a change or meter notification.
    uint32 pushMessage(const OscMessageData& message, SendSocketData* client, bool droppable = false);
    void findSocketsToNotify(std::vector<SendSocketData*>& targets, uint8 source) const;
    bool shouldNotifyRaw(const SendSocketData& client, const OscParameter& parameter, uint32 index) const;
    uint32 onSnapshotChangedCore(uint8 source, const std::string& category, uint32 index, const std::string& numText,
                                 SSChangeReason reason);
    uint32 messageHandler(const OscMessageData& message, SendSocketData* client);
    // The same with the address apart from the message (as received: a view into the
    // datagram); the message's own address is not read.
    uint32 handleRequest(std::string_view address, const OscMessageData& message, SendSocketData* client);

    // The clients in use, in the order they were taken.
    const std::vector<SendSocketData*>& activeClients() const { return m_active; }

private:
    void onOscMessage(const OscMessageData& message) override;
    void onOscReceived(std::string_view address, OscMessageData& message) override;
    uint32 receivePass(uint32 interface);
    void buildClientTable(uint8 clientCount);
    void releaseClient(SendSocketData& client);
    void releaseIdleClients();
    void compactActive();
    // Frames a notification for one client and queues and sends it; droppable as for pushMessage.
    void queueNotification(const OscServerNotification& notification, SendSocketData* client, bool droppable);
    uint32 logListen(uint32 interface, uint32 result) const;
    // A new message at the back of a client's queue, in the storage of one already sent.
    OscMessageData& queueSlot(SendSocketData& client, bool droppable = false);
    // Makes room for one more message in a full queue: the oldest change or meter notification
    // goes, and only a queue without one loses its oldest message.
    static void makeRoom(std::deque<OscMessageData>& queue);
    // Queues the answer of the current request: m_head of that kind, the values of m_reply.
    void queueAnswer(const char* kind, SendSocketData& client);

    uint8 m_userIdBase;
    uint32 m_interfaceCount;
    uint8 m_clientCount;
    VCOM::IVComWakeupFunction* m_wakeup;
    OscNotifyFunction m_notifyFunction;
    OscDeviceController* m_device;
    OscParameter* m_parameter;
    OscMeter* m_meter;
    uint16 m_ownerTaskId;
    InterfaceData* m_interfaces;
    uint8* m_receiveBuffers;
    std::vector<ReceiveData> m_receiveList;
    uint8* m_sendBuffer;
    SendSocketData* m_clients;
    std::vector<SendSocketData*> m_active;
    std::map<std::string, OscServerCommand*, std::less<>> m_commands;
    // The map's words by a hash of their length and three characters, probed linearly; more
    // slots than commands, so every probe ends at an empty one.
    struct CommandSlot {
        std::string_view word;
        OscServerCommand* command = nullptr;
    };
    static size_t commandHash(std::string_view word);
    CommandSlot m_commandIndex[kCommandSlotCount];
    IPostReceiveCallback* m_postReceive;

    // Scratch of the request path, kept so that a request allocates nothing it had before.
    SendSocketData* m_current;
    OscMessageData m_decoded;
    OscCommandView m_view;
    OscCommandData m_head;
    std::vector<HVariant> m_reply;
    // A sent message's storage, taken by the next one queued.
    OscMessageData m_spare;
};

}  // namespace HOSC

#endif  // HOSC_OSCSERVER_H
