// A listening TCP server and its children.
#include "VComTcpServerSocket.h"

#include <string.h>

#include "VComPlatform.h"
#include "VComServerChildren.h"
#include "VComSocketMapper.h"
#include "hlib_HHeapManager.h"
#include "hlib_cfg.h"

namespace VCOM {

namespace {

// Accepts TCP connections on one listening socket and hands each to a free child from a fixed
// array, or closes it when none is free. onAccepted stores the outcome of an accept as a pending
// event; runCallback takes it, starts a child, tells the owner, arms the next accept and then
// dispatches the children's own events. For the listener, STATE_ACCEPTING means an accept is armed
// and STATE_CONNECTED means it is open with none armed. Session 0 is the server itself and session
// n is child n-1. Stopping goes children first, then accepts, then the listener.
const char kSourceFile[] = "lib/VComPlus/Socket/VComTcpServerSocket";

}  // namespace

VComTcpServerChildSocket::VComTcpServerChildSocket() {}

VComTcpServerChildSocket::~VComTcpServerChildSocket() { (void)VComAbstractSocket::stop(); }

// Takes over an already accepted connection, so it starts as connected without a connect step. The
// wake-up function is stored first because notify at the end needs someone to wake.
uint32 VComTcpServerChildSocket::startChild(unsigned int userId, IVComWakeupFunction& wakeup, int socketNumber,
                                            VComSocketAddress const& peer, unsigned short port)
{
    m_wakeup = &wakeup;
    if (m_state != STATE_IDLE) return VCOM_E_NOTCONN;
    if (!socketLockReady()) {
        // The accepted connection was handed over; nobody else would close it.
        (void)vsock_wrappedSocketDeleteSock(socketNumber);
        return VCOM_E_RES;
    }
    uint32 r = openRegistered(socketNumber);
    if (HLIB_FAILED(r)) return r;
    m_userId = userId;
    m_type = TYPE_CHILD;
    m_state = STATE_CONNECTED;
    (void)enterCriticalSection();
    netc_addr a;
    (void)peer.get(a);
    (void)m_peer.set(a);
    m_peerPort = port;
    m_events.pending |= EV_CONNECTED;
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

uint32 VComTcpServerChildSocket::runCallbackChild(IVComCallback& callback, signed char session)
{
    if (m_mapperSlot.load() < 0) return VCOM_E_NOTCONN;
    VComSocketCallbackParam events;
    takeEvents(events);
    return runCallbackSub(callback, session, events);
}

// A count of 0 or above HLIB::kHNewMaxCount, or a failed allocation, leaves m_children null while
// m_count keeps the requested number. Loops over the children therefore rely on a null check
// before them.
VComTcpServerSocket::VComTcpServerSocket(unsigned int children)
    : m_children(nullptr), m_count(children), m_acceptFailing(false)
{
    memset(&m_acceptPeer, 0, sizeof(m_acceptPeer));
    if (children != 0 && children <= HLIB::kHNewMaxCount)
        m_children = HLIB::HNew<VComTcpServerChildSocket>(0, "VComTcpServerSocket::m_pChildren", children);
}

VComTcpServerSocket::~VComTcpServerSocket()
{
    (void)stop();
    if (m_children != nullptr) (void)HLIB::HDelete(m_children);
}

// The socket layer answers in one of three ways. VSOCK_E_WBLK leaves the accept armed; a success
// carries the new socket number, say 5, and is queued through onAccepted with value 0 and socket
// 5, like a late one. A failure leaves the state at connected, so the next runCallback tries to
// arm again.
uint32 VComTcpServerSocket::armAccept()
{
    uint32 r = vsock_wrappedSocketAccept(m_socket.load(), &m_acceptPeer, -1);
    if (r == VSOCK_E_WBLK) {
        m_state = STATE_ACCEPTING;
        return VCOM_STARTED;
    }
    if (HLIB_SUCCEEDED(r)) {
        (void)onAccepted(0, (int)r);
        return VCOM_OK;
    }
    return errorOccurred(SOCK_ERR_ACCEPT, (int)r);
}

uint32 VComTcpServerSocket::listen(VComSocketAddress const& local, unsigned short port)
{
    if (m_state != STATE_IDLE) return VCOM_E_NOTCONN;
    if (!socketLockReady()) return VCOM_E_RES;
    uint32 s = createLayerSocket(VSOCK_KIND_TCP_LISTEN, local, port, ownerReadsFlag());
    if (HLIB_FAILED(s)) return errorOccurred(SOCK_ERR_CREATE, (int)s);
    uint32 r = openRegistered((int)s);
    if (HLIB_FAILED(r)) return r;
    m_type = TYPE_SERVER;
    m_state = STATE_CONNECTED;
    return armAccept();
}

uint32 VComTcpServerSocket::getLocalPort(unsigned short& port) const
{
    port = 0;
    // A listener with an accept armed is accepting, not connected.
    if (m_state == STATE_IDLE || m_type != TYPE_SERVER) return VCOM_E_NOTCONN;
    netc_endpoint local;
    uint32 r = vsock_wrappedSocketGetSockName(m_socket.load(), &local);
    if (HLIB_FAILED(r)) return VCOM_E_OTHER;
    port = local.port;
    return VCOM_OK;
}

uint32 VComTcpServerSocket::accept()
{
    // Refuses while an accept is armed, so a second one is not started on top of it.
    if (m_state != STATE_CONNECTED) return VCOM_E_NOTCONN;
    return armAccept();
}

void VComTcpServerSocket::takeAccepted(VComSocketCallbackParam& out)
{
    // Zeroed so that, with no accept pending, closeAccepted sees no EV_ACCEPTED bit and does
    // nothing.
    memset(&out, 0, sizeof(out));
    (void)enterCriticalSection();
    if (m_events.pending & EV_ACCEPTED) {
        out.pending = EV_ACCEPTED;
        out.acceptedPeer = m_events.acceptedPeer;
        out.acceptedSocket = m_events.acceptedSocket;
        out.acceptValue = m_events.acceptValue;
        m_events.pending &= ~EV_ACCEPTED;
    }
    (void)leaveCriticalSection();
}

void VComTcpServerSocket::closeAccepted(VComSocketCallbackParam const& events)
{
    if (!(events.pending & EV_ACCEPTED) || events.acceptValue < 0 || events.acceptedSocket < 0) return;
    (void)vsock_wrappedSocketShutdown(events.acceptedSocket, 2);
    (void)vsock_wrappedSocketDeleteSock(events.acceptedSocket);
}

void VComTcpServerSocket::dropPendingAccepts()
{
    const int s = m_socket.load();
    if (s < 0) return;
    // An accept call with no time left returns an armed accept to idle; one that finds none armed
    // arms it, and the next call returns it to idle. Each round first closes what was reported
    // meanwhile, so that a later report cannot overwrite an earlier one.
    VComSocketCallbackParam taken;
    // An armed accept ends in round one with VSOCK_E_TIMEOUT; an idle listener gets VSOCK_E_WBLK
    // first and the timeout in round two. The limit of eight keeps a steady stream of new
    // connections from holding the caller here.
    for (int round = 0; round < 8; ++round) {
        takeAccepted(taken);
        closeAccepted(taken);
        uint32 r = vsock_wrappedSocketAccept(s, &m_acceptPeer, 0);
        if (r == VSOCK_E_WBLK) continue;
        if (r == VSOCK_E_TIMEOUT) {
            // A connection may have been reported between the first take and the accept call, so
            // the event is taken once more.
            takeAccepted(taken);
            closeAccepted(taken);
        } else if (HLIB_SUCCEEDED(r)) {
            (void)vsock_wrappedSocketShutdown((int32)r, 2);
            (void)vsock_wrappedSocketDeleteSock((int32)r);
            continue;
        }
        break;
    }
    if (m_state == STATE_ACCEPTING) m_state = STATE_CONNECTED;
}

uint32 VComTcpServerSocket::stop()
{
    for (uint32 i = 0; m_children != nullptr && i < m_count; ++i) (void)m_children[i].stop();
    // Needs the listening socket still open, so it runs before the base class stop.
    dropPendingAccepts();
    return VComAbstractSocket::stop();
}

unsigned int VComTcpServerSocket::numOfConnection() const { return childConnections(m_children, m_count); }

int VComTcpServerSocket::SessionIdToChildId(signed char session) const { return sessionToChild(session, m_count); }

IVCom* VComTcpServerSocket::getSession(signed char session)
{
    if (session == 0) return this;
    return childInUse(m_children, m_count, session);
}

uint32 VComTcpServerSocket::disconnect()
{
    if (m_children == nullptr) return VCOM_E_OTHER;
    for (uint32 i = 0; i < m_count; ++i)
        if (m_children[i].getSocketId() >= 0) (void)m_children[i].disconnect();
    return VComAbstractSocket::disconnect();
}

uint32 VComTcpServerSocket::disconnect(signed char session)
{
    if (m_children == nullptr) return VCOM_E_OTHER;
    // Session 0 closes the whole server with its children; other numbers reach a single child.
    if (session == 0) return disconnect();
    return disconnectChild(m_children, m_count, session);
}

uint32 VComTcpServerSocket::getChildDestination(signed char session, VComSocketAddress& address,
                                                unsigned short& port)
{
    return childDestination(m_children, m_count, session, address, port);
}

// The peer is copied because the next accept writes into m_acceptPeer again. A state left at
// accepting keeps accept() refused until runCallback has taken this event.
uint32 VComTcpServerSocket::onAccepted(int value, int socketNumber)
{
    (void)enterCriticalSection();
    m_events.pending |= EV_ACCEPTED;
    m_events.acceptedPeer = m_acceptPeer;
    m_events.acceptedSocket = socketNumber;
    m_events.acceptValue = value;
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

uint32 VComTcpServerSocket::runCallback(IVComCallback& callback)
{
    if (m_children == nullptr) return VCOM_E_OTHER;
    if (m_mapperSlot.load() < 0) return VCOM_E_NOTCONN;
    VComSocketCallbackParam events;
    takeEvents(events);
    uint32 result = VCOM_OK;
    // A server that is closing hands no new connection to a child and arms no further accept.
    const bool closing = (events.pending & EV_DISCONNECTED) != 0;
    if ((events.pending & EV_ACCEPTED) && closing) {
        closeAccepted(events);
        events.pending &= ~EV_ACCEPTED;
    }
    if (events.pending & EV_ACCEPTED) {
        events.pending &= ~EV_ACCEPTED;
        // The reported accept is used up, so the state drops back to connected; that is what makes
        // the armAccept below run.
        m_state = STATE_CONNECTED;
        if (events.acceptValue < 0 && !m_acceptFailing) {
            // Once for a run of failures: out of descriptors every new connection fails alike.
            m_acceptFailing = true;
            hlib_cfg_devicelog_head(kSourceFile, __LINE__);
            hlib_cfg_devicelog_msg(
                "[E] VComTcpServerSocket::[%u]OnAccepted - cannot accept a connection (0x%08X)\n", m_userId,
                errorOccurred(SOCK_ERR_ACCEPT, events.acceptValue));
        }
        if (events.acceptValue >= 0) {
            m_acceptFailing = false;
            int s = events.acceptedSocket;
            const netc_endpoint& peer = events.acceptedPeer;
            uint32 word = ((uint32)peer.addr.addr[0] << 24) | ((uint32)peer.addr.addr[1] << 16) |
                          ((uint32)peer.addr.addr[2] << 8) | peer.addr.addr[3];
            // With no child free the connection is closed at once and the owner gets no callback
            // for it.
            if (numOfConnection() >= m_count) {
                (void)vsock_wrappedSocketShutdown(s, 2);
                (void)vsock_wrappedSocketDeleteSock(s);
                VComDebugOutput("VComTcpServerSocket::[%d][%d]OnRejected - [%d]\tIP = 0x%08x\tPort = %d\n", m_userId,
                                0, m_count, word, peer.port);
            } else {
                // The scan has no bound of its own; it relies on the check above, which says that
                // some child is free.
                uint32 i = 0;
                while (m_children[i].getSocketId() >= 0) ++i;
                VComTcpServerChildSocket& child = m_children[i];
                VComSocketAddress addr(peer.addr);
                if (m_wakeup == nullptr) {
                    // Nobody could be told of the child; the connection would stay open and keep
                    // the listening socket from closing.
                    (void)vsock_wrappedSocketShutdown(s, 2);
                    (void)vsock_wrappedSocketDeleteSock(s);
                }
                if (m_wakeup == nullptr ||
                    HLIB_FAILED(child.startChild(m_userId, *m_wakeup, s, addr, peer.port))) {
                    VComDebugOutput("VComTcpServerSocket::[%d][%d]OnRejected - [%d]\tIP = 0x%08x\tPort = %d\n",
                                    m_userId, 0, i, word, peer.port);
                } else {
                    char text[50];
                    VComSocketAddress dest;
                    unsigned short port = 0;
                    text[0] = '\0';
                    if (HLIB_SUCCEEDED(child.getDestination(dest, port))) {
                        _E_NETC_AF family;
                        (void)dest.get(family, text, sizeof(text));
                    }
                    VComDebugOutput("VComTcpServerSocket::[%d][%d]OnAccepted - [%d]\tIP = %s\tPort = %d\n", m_userId,
                                    0, i, text, port);
                    (void)callback.onAccepted(m_userId, 0, ChildIdToSessionId(i));
                }
            }
        }
    }
    // Also reached after an earlier arming failed, since the state is still connected then.
    // Without this the listener would take no further connection until the owner called accept().
    if (m_state == STATE_CONNECTED && !closing) (void)armAccept();
    // A child started above takes part in this same round, so its connected event is handled after
    // onAccepted.
    for (uint32 i = 0; i < m_count; ++i) {
        if (m_children[i].getSocketId() < 0) continue;
        uint32 r = m_children[i].runCallbackChild(callback, ChildIdToSessionId(i));
        if (HLIB_FAILED(r)) result = r;
    }
    // An armed accept is withdrawn before runCallbackSub handles the disconnect event of the
    // listener.
    if (closing) dropPendingAccepts();
    uint32 own = runCallbackSub(callback, 0, events);
    // The listener's own failure wins; otherwise the last failing child decides the result.
    return HLIB_FAILED(own) ? own : result;
}

}  // namespace VCOM
