// One external-event component's transmitter: its settings from the "Component" database, one
// TCP or UDP client socket, and per input port the "on" and "off" commands with their state.
#ifndef KRVEXTERNALEVENTTXSESSION_H
#define KRVEXTERNALEVENTTXSESSION_H

#include "VComDefs.h"
#include "VComSocketAddress.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_IParameterDB.h"

#include <atomic>
#include <string>
#include <vector>

namespace KRV {

// Called when a transmitter's socket has events; the owner then runs the callbacks on its thread.
class IExternalEventWakeupFunction {
public:
    virtual uint32 wakeup(unsigned short userId) = 0;
    virtual ~IExternalEventWakeupFunction() {}
};

// One input port: the command sent when it turns on (entry 0) and off (entry 1).
class ExternalEventTxEvent {
public:
    enum ActiveState : uint32 { ACTIVE_STATE_UNKNOWN = 0, ACTIVE_STATE_INACTIVE = 1, ACTIVE_STATE_ACTIVE = 2 };

    struct CommandData {
        HVariant command;  // the bytes, binary
        HVariant size;     // the count to send, u32
        // 0 with the bytes and the count (cut to the bytes held) when both are of their type.
        uint32 getCommandData(unsigned char const** data, unsigned int* size) const;
    };

    ExternalEventTxEvent();

    // Without force an unchanged state sends nothing (0); otherwise the state's command is sent.
    uint32 setActiveState(bool on, VCOM::IVCom* socket, bool force);
    // 0 sent or nothing to send, 1 pending (the socket cannot take it yet), 0x80000000 no socket or
    // the command refused and dropped.
    uint32 send(VCOM::IVCom* socket);
    uint32 resend(VCOM::IVCom* socket) { return send(socket); }
    bool isPending() const { return m_pending; }
    ActiveState activeState() const { return m_state; }
    const std::string& comment() const { return m_comment; }
    uint32 clear();
    // A changed command returns the port to the unknown state and drops what was pending. The
    // comment is always taken.
    uint32 refreshCache(HVariant const& onCommand, HVariant onSize, HVariant const& offCommand,
                        HVariant const& offSize, HVariant const& comment);

    static ActiveState flagToActiveState(bool on) { return on ? ACTIVE_STATE_ACTIVE : ACTIVE_STATE_INACTIVE; }
    // The entry a state sends: 0 for active, 1 otherwise.
    static uint32 activeStateToCommandType(ActiveState state) { return state == ACTIVE_STATE_ACTIVE ? 0 : 1; }

private:
    CommandData m_commands[2];
    std::string m_comment;
    ActiveState m_state;
    bool m_pending;
};

class ExternalEventTxSession : public VCOM::IVComCallback {
public:
    enum SettingsAddress : uint32 {
        ADDR_COMM_TYPE = 0,
        ADDR_IP_ADDRESS,
        ADDR_PORT_NO,
        ADDR_COMMAND,
        ADDR_COMMAND_SIZE,
        ADDR_COMMENTS,
        ADDR_DISCONNECT_TIME,
        ADDR_EOL_TYPE,
        ADDR_IN_PORT_STATUS,
        ADDR_NUM
    };
    static const char* const m_AddressString[ADDR_NUM];

    // Hands the socket layer's wake-ups of this session on to the collection's wake-up function.
    class ExternalEventVComWakeupFunction : public VCOM::IVComWakeupFunction {
    public:
        // Called on the socket layer's polling task.
        uint32 wakeup(unsigned short userId, VCOM::IVCom& socket) override;
        void setTarget(IExternalEventWakeupFunction* target) { m_target.store(target); }

    private:
        std::atomic<IExternalEventWakeupFunction*> m_target{nullptr};
    };

    ExternalEventTxSession();
    ~ExternalEventTxSession() override;
    ExternalEventTxSession(const ExternalEventTxSession&) = delete;
    ExternalEventTxSession& operator=(const ExternalEventTxSession&) = delete;

    // Starts afresh for the component and reads its settings; refreshCache's result.
    uint32 initialize(unsigned int uniqId, IExternalEventWakeupFunction* wakeup);
    uint32 clear();
    // 0x80000000 after a debug break when "Command" has no port.
    uint32 refreshCache();
    // Comm type, destination and port; 0x80000000 for a destination or port that cannot be used.
    uint32 refreshSetupCache();
    uint32 refreshEventCache(unsigned int port);
    uint32 setOwnIPAddress(char const* address);
    uint32 portNum() const { return static_cast<uint32>(m_events.size()); }

    // Refuses (0x80000000) a destination of 0.0.0.0 or port 0: such a connect would reach this host.
    uint32 connect();
    // Forgets the destination; a TCP link is closed.
    uint32 disconnect();
    // 0 no link, 1 TCP connected, 2 UDP.
    uint32 isConnected() const;

    // A port out of range or no socket: 0x80000000. Connects first when not connected.
    uint32 setInputValue(unsigned int port, bool on);
    uint32 setActiveState(unsigned int port, bool on, bool force);
    uint32 testTrigger(unsigned int port, bool on);
    uint32 resend(unsigned int port);

    // Resends pending commands round-robin as far as the socket takes them, or closes an idle TCP
    // link after "DisconnectTime"; 0.
    uint32 checkPendingEvent();
    uint32 runCallback();
    // Re-reads the settings an element of this component's settings belongs to; 0.
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x,
                                   unsigned int y);

    const ExternalEventTxEvent* event(unsigned int port) const {
        return port < m_events.size() ? &m_events[port] : nullptr;
    }

    // Stamps the last-sent time: a new link is not idle.
    uint32 onConnected(unsigned int userId, signed char session) override;
    uint32 onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) override;
    uint32 onDisconnected(unsigned int userId, signed char session) override;
    uint32 onAccepted(unsigned int userId, signed char session, signed char child) override;
    uint32 onReceived(unsigned int userId, signed char session) override;
    // Stamps the last-sent time and resends what is pending.
    uint32 onSent(unsigned int userId, signed char session) override;
    uint32 onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) override;

private:
    PDB::IParameterDB& database() const;
    HVariant read(SettingsAddress which, unsigned int x, unsigned int y) const;
    void deleteSocket();
    // The port's event, the socket connecting when it is not connected; null for a port out of
    // range or without a socket.
    ExternalEventTxEvent* prepare(unsigned int port);
    // A new socket of the cached comm type (none, after a debug break, for another type).
    void createSocket();
    // Leaves the session unable to send until the next good setup refresh.
    void dropDestination();

    PDB::AddressId m_addressIds[ADDR_NUM];
    std::string m_commType;
    VCOM::VComSocketAddress m_localAddress;
    VCOM::VComSocketAddress m_destAddress;
    uint16 m_destPort;
    std::vector<ExternalEventTxEvent> m_events;
    uint32 m_roundRobin;
    VCOM::IVCom* m_socket;
    uint32 m_lastSent;
    ExternalEventVComWakeupFunction m_wakeup;
    uint32 m_uniqId;
};

}  // namespace KRV

#endif  // KRVEXTERNALEVENTTXSESSION_H
