// A serial server and its children.
#include "VComSerialServerSocket.h"

#include <string.h>

#include "VComPlatform.h"
#include "VComServerChildren.h"
#include "VComSocketMapper.h"
#include "hlib_HHeapManager.h"

namespace VCOM {

// Runs a serial server whose children each take one port. listen opens the port on the first free
// child and raises the accept event itself, and the next runCallback turns that event into started
// children and onAccepted calls. A child therefore goes through startListen, which only opens the
// port, and then startChild, which registers it with the mapper and gives it the socket number
// that marks it as in use. Each pass runs the children in use first and the server's own events
// last.
VComSerialServerChildSocket::VComSerialServerChildSocket() {}

VComSerialServerChildSocket::~VComSerialServerChildSocket() { releasePort(); }

uint32 VComSerialServerChildSocket::startListen(unsigned int index)
{
    uint32 r = openPort(index);
    // Set only on success: a port number of 0 or more makes listen pass over this child and lets
    // runCallback start it.
    if (HLIB_SUCCEEDED(r)) m_portNo = (int)index;
    return r;
}

uint32 VComSerialServerChildSocket::startChild(unsigned int userId, IVComWakeupFunction& wakeup, int index,
                                               VComSocketAddress const& peer, unsigned short port)
{
    m_wakeup = &wakeup;
    if (m_state != STATE_IDLE) return VCOM_E_NOTCONN;
    if (!socketLockReady()) return VCOM_E_RES;
    // The mapper looks sockets up by this number, so it is set before the object enters the table.
    // If the table is full it goes back to -1, and the child does not count as in use.
    m_socket.store(kSocketNumberBase + index);
    uint32 slot = getSocketMapper().addSocket(*this);
    if (HLIB_FAILED(slot)) {
        m_socket.store(-1);
        return VCOM_E_RES;
    }
    m_mapperSlot.store((int)slot);
    m_userId = userId;
    m_type = TYPE_CHILD;
    m_state = STATE_CONNECTED;
    (void)enterCriticalSection();
    netc_addr a;
    (void)peer.get(a);
    (void)m_peer.set(a);
    m_peerPort = port;
    // The connected event is raised here by the child itself, in the same critical section that
    // writes the peer, so the two change together.
    m_events.pending |= EV_CONNECTED;
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

uint32 VComSerialServerChildSocket::runCallbackChild(IVComCallback& callback, signed char session)
{
    if (m_mapperSlot.load() < 0) return VCOM_E_NOTCONN;
    VComSocketCallbackParam events;
    takeEvents(events);
    return runCallbackSub(callback, session, events);
}

VComSerialServerSocket::VComSerialServerSocket(unsigned int children) : m_children(nullptr), m_count(children)
{
    memset(&m_acceptPeer, 0, sizeof(m_acceptPeer));
    // A count of 0 or above the limit leaves m_children null while m_count keeps the requested
    // number, so the pointer has to be tested before a loop over m_count.
    if (children != 0 && children <= HLIB::kHNewMaxCount)
        m_children = HLIB::HNew<VComSerialServerChildSocket>(0, "VComSerialServerSocket::m_pChildren", children);
}

VComSerialServerSocket::~VComSerialServerSocket()
{
    (void)stop();
    if (m_children != nullptr) (void)HLIB::HDelete(m_children);
}

uint32 VComSerialServerSocket::listen(VComSocketAddress const&, unsigned short index)
{
    if (m_state != STATE_IDLE || m_children == nullptr) return VCOM_E_NOTCONN;
    uint32 r = VCOM_E_NOTCONN;
    // Each call serves one port: with three idle children, listen(5) and then listen(7) give port
    // 5 to child 0 and port 7 to child 1. Both calls must come before the runCallback that handles
    // the accept, as that sets the state to connected and listen then refuses. If opening fails,
    // the next free child is tried and the last failure is returned.
    for (uint32 i = 0; i < m_count; ++i) {
        if (m_children[i].getComPortNo() >= 0) continue;
        r = m_children[i].startListen(index);
        if (HLIB_SUCCEEDED(r)) {
            // The outcome marks the server started; it is not in the mapper.
            m_mapperSlot.store((int)r);
            (void)onAccepted(0, (int)index);
            return r;
        }
    }
    return r;
}

uint32 VComSerialServerSocket::accept() { return VCOM_E_NOTCONN; }

uint32 VComSerialServerSocket::stop()
{
    for (uint32 i = 0; m_children != nullptr && i < m_count; ++i) (void)m_children[i].stop();
    return VComAbstractSerialSocket::stop();
}

unsigned int VComSerialServerSocket::numOfConnection() const { return childConnections(m_children, m_count); }

int VComSerialServerSocket::SessionIdToChildId(signed char session) const { return sessionToChild(session, m_count); }

IVCom* VComSerialServerSocket::getSession(signed char session)
{
    if (session == 0) return this;
    return childInUse(m_children, m_count, session);
}

uint32 VComSerialServerSocket::disconnect()
{
    if (m_children == nullptr) return VCOM_E_OTHER;
    // Children without a socket number are passed over. The children's results are dropped, and
    // the caller gets that of the server's own disconnect.
    for (uint32 i = 0; i < m_count; ++i)
        if (m_children[i].getSocketId() >= 0) (void)m_children[i].disconnect();
    return VComAbstractSerialSocket::disconnect();
}

uint32 VComSerialServerSocket::disconnect(signed char session)
{
    if (m_children == nullptr) return VCOM_E_OTHER;
    if (session == 0) return disconnect();
    return disconnectChild(m_children, m_count, session);
}

uint32 VComSerialServerSocket::getChildDestination(signed char session, VComSocketAddress& address,
                                                   unsigned short& port)
{
    return childDestination(m_children, m_count, session, address, port);
}

uint32 VComSerialServerSocket::onAccepted(int value, int index)
{
    // A negative value is a failed accept and raises no event. listen passes 0.
    if (value < 0) return VCOM_OK;
    (void)enterCriticalSection();
    m_events.pending |= EV_ACCEPTED;
    m_events.acceptedPeer = m_acceptPeer;
    // There is room for one accept only, so a second one before the next pass overwrites the
    // first. No child is missed, because runCallback goes through all children and not just this
    // index.
    m_events.acceptedSocket = index;
    m_events.acceptValue = value;
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

uint32 VComSerialServerSocket::runCallback(IVComCallback& callback)
{
    if (m_children == nullptr) return VCOM_E_OTHER;
    if (m_mapperSlot.load() < 0) return VCOM_E_NOTCONN;
    VComSocketCallbackParam events;
    takeEvents(events);
    if (events.pending & EV_ACCEPTED) {
        m_state = STATE_CONNECTED;
        const netc_endpoint& peer = events.acceptedPeer;
        if (numOfConnection() < m_count && m_wakeup != nullptr) {
            for (uint32 i = 0; i < m_count; ++i) {
                VComSerialServerChildSocket& child = m_children[i];
                // Starts only children that hold a port but have no socket number yet. After two
                // listen calls on a server of three, children 0 and 1 are started by one event and
                // child 2 is skipped.
                if (child.getComPortNo() < 0 || child.getSocketId() >= 0) continue;
                VComSocketAddress addr(peer.addr);
                // A child that cannot start is left out of the onAccepted reports, and the others
                // still get their turn.
                if (HLIB_FAILED(child.startChild(m_userId, *m_wakeup, child.getComPortNo(), addr, peer.port)))
                    continue;
                char text[50];
                _E_NETC_AF family;
                text[0] = '\0';
                (void)addr.get(family, text, sizeof(text));
                VComDebugOutput("[%d][%d]OnAccepted - [%d]\tIP = %s\tPort = %d\n", m_userId, 0, i, text, peer.port);
                (void)callback.onAccepted(m_userId, 0, ChildIdToSessionId(i));
            }
        } else {
            VComDebugOutput("[%d][%d]OnRejected - [%d]\n", m_userId, 0, m_count);
        }
    }
    uint32 result = VCOM_OK;
    // Children started above are included, so the owner hears onAccepted for a session before that
    // child's own events.
    for (uint32 i = 0; i < m_count; ++i) {
        if (m_children[i].getSocketId() < 0) continue;
        uint32 r = m_children[i].runCallbackChild(callback, ChildIdToSessionId(i));
        if (HLIB_FAILED(r)) result = r;
    }
    uint32 own = runCallbackSub(callback, 0, events);
    // A failure of the server's own events wins over one from a child. Among the children, the
    // last failure is the one kept.
    return HLIB_FAILED(own) ? own : result;
}

}  // namespace VCOM
