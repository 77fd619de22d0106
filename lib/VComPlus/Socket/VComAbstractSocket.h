// Common base of VCOM sockets: pending events recorded in the polling task and handed to the
// owner's callback on the owner's thread.
#ifndef VCOM_ABSTRACTSOCKET_H
#define VCOM_ABSTRACTSOCKET_H

#include <atomic>

#include "VComDefs.h"
#include "VComSocketAddress.h"
#include "hlib_HDataStream.h"
#include "hlib_defs.h"
#include "vsock_wrappedSocket.h"

namespace VCOM {

class VComAbstractSocket : public IVCom {
public:
    // Pending bits.
    static constexpr uint32 EV_CONNECTED = 1;
    static constexpr uint32 EV_CONNECT_FAILED = 2;
    static constexpr uint32 EV_DISCONNECTED = 4;
    static constexpr uint32 EV_ACCEPTED = 8;
    static constexpr uint32 EV_RECEIVED = 16;
    static constexpr uint32 EV_SENT = 32;
    static constexpr uint32 EV_MORE = 64;

    // Socket types and states.
    static constexpr uint32 TYPE_NONE = 0, TYPE_CLIENT = 1, TYPE_SERVER = 2, TYPE_CHILD = 3;
    static constexpr uint32 STATE_IDLE = 0, STATE_CONNECTING = 1, STATE_ACCEPTING = 3, STATE_CONNECTED = 4;

    struct VComSocketCallbackParam {
        uint32 pending;
        int32 connectFailKind;
        netc_endpoint acceptedPeer;
        int32 acceptedSocket;
        int32 acceptValue;
        int32 receiveResult;
        int32 sendResult;
    };

    VComAbstractSocket();
    ~VComAbstractSocket() override;
    VComAbstractSocket(const VComAbstractSocket&) = delete;
    VComAbstractSocket& operator=(const VComAbstractSocket&) = delete;

    uint32 start(unsigned int userId, IVComWakeupFunction& wakeup) override;
    uint32 stop() override;
    unsigned int getUserId() const override { return m_userId; }
    unsigned int numOfConnection() const override;
    unsigned int capacityOfConnection() const override { return 1; }
    IVCom* getSession(signed char session) override;
    unsigned int getRemainSendBuff() const override;
    bool isConnected() const override { return m_state == STATE_CONNECTED; }
    // Takes bytes out of the receive stream: 2 (and the "more" event) when some remain.
    uint32 receive(unsigned char* buffer, unsigned int length, unsigned int& got) override;
    uint32 disconnect() override;
    uint32 runCallback(IVComCallback& callback) override;

    // A stream socket opened after this (and a listener's connections) has its bytes read by the
    // thread that opens it, inside that thread's waits on its task flag, in place of the socket
    // layer's polling task (VSOCK_OPT_OWNER_READS); only for an owner that is a task of the thread
    // system and waits on its flag whenever it is idle.
    void setOwnerReads(bool on) { m_ownerReads = on; }

    int getSocketId() const { return m_socket.load(); }
    uint32 getSocketType() const { return m_type; }
    HLIB_NODISCARD uint32 getDestination(VComSocketAddress& address, unsigned short& port) const;
    uint32 notify();
    // Between these, on the calling thread, notify only notes the owners to wake; the release
    // wakes them. The mapper holds its lock in between: an owner woken inside would take the core
    // only to wait for that lock when it reports a send of its own. The socket layer's report
    // lock, held by every thread that reports into the mapper but the sender, keeps each noted
    // socket from being deleted before its owner is woken.
    static void holdWakeups();
    static void releaseWakeups();
    static netc_sock_cb getVSockCallback();
    uint32 enterCriticalSection() const;
    uint32 leaveCriticalSection() const;
    static uint32 errorOccurred(SockErrType type, int code);
    uint32 runDisconnect();
    void reset();

    // Handlers, run in the polling task.
    virtual uint32 onConnected(int result) = 0;
    virtual uint32 onDisconnected(int result) = 0;
    virtual uint32 onAccepted(int value, int socketNumber) = 0;
    virtual uint32 onReceived(int result) = 0;
    virtual uint32 onSent(int result) = 0;
    virtual uint32 runCallbackSub(IVComCallback& callback, signed char session, VComSocketCallbackParam& events) = 0;

protected:
    // Creates the socket-layer socket of a kind with VCOM's callback; the layer's code on failure.
    // moreFlags: netc_sock_opt flags the socket asks for beyond VCOM's own.
    static uint32 createLayerSocket(uint32 kind, VComSocketAddress const& local, unsigned short port,
                                    uint32 moreFlags = 0);
    uint32 ownerReadsFlag() const { return m_ownerReads ? VSOCK_OPT_OWNER_READS : 0; }
    // Keeps the socket number and registers; on a full mapper closes it again and answers
    // 0x80000083.
    uint32 openRegistered(int socketNumber);
    // Sets a pending bit (and its value when field is given) under the lock and wakes the owner.
    uint32 raiseEvent(uint32 bit, int32* field = nullptr, int value = 0);
    // Copies and clears the pending events under the lock.
    void takeEvents(VComSocketCallbackParam& out);
    // The peer address as text and its port, for diagnostics.
    unsigned short peerText(char* text, unsigned int size) const;
    static bool socketLockReady();
    // The outcome of a connection attempt as a pending event; on success the peer becomes
    // address and port.
    uint32 raiseConnected(int result, netc_addr const& address, unsigned short port);
    // A send outcome as a pending event; a byte count moves the chunk's position on.
    uint32 raiseSent(int result, uint8*& position, uint32& unconfirmed);
    // A send outcome the socket layer reported on the sending thread itself: it reaches the owner
    // on its next turn (a runCallback not made from within another's callbacks), as one from the
    // polling task would, not in the middle of the callback that sent. A stream socket gives its
    // chunk's position and unconfirmed count, which a byte count moves on as raiseSent does.
    uint32 raiseSentHere(int result, uint8** position = nullptr, uint32* unconfirmed = nullptr);

    uint32 m_userId;
    IVComWakeupFunction* m_wakeup;
    unsigned short m_ownerTaskId;
    std::atomic<int> m_mapperSlot;
    std::atomic<int> m_socket;
    uint32 m_type;
    std::atomic<uint32> m_state;  // also read by a serial port's reader thread
    HLIB::HDataStream<uint8> m_rxStream;
    HLIB::HDataStream<uint8> m_txStream;
    uint32 m_heldBack;
    uint8 m_sendInProgress;
    VComSocketCallbackParam m_events;
    bool m_sentHere;  // guarded like m_events
    int32 m_sentHereResult;
    VComSocketAddress m_peer;
    unsigned short m_peerPort;
    bool m_ownerReads = false;
};

}  // namespace VCOM

#endif  // VCOM_ABSTRACTSOCKET_H
