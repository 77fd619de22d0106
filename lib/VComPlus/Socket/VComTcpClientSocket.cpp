// A TCP connection that this side opens.
#include "VComTcpClientSocket.h"

#include <string.h>

namespace VCOM {

// Opens an outgoing TCP connection and reports its success through the same event whether the
// socket layer finishes at once or later. connect creates and registers a layer socket, keeps the
// remote address and port, and starts the attempt; onConnected later passes the kept values on
// with the result, so they must be set before the attempt starts.
VComTcpClientSocket::VComTcpClientSocket() : m_remotePort(0) { memset(&m_remoteAddr, 0, sizeof(m_remoteAddr)); }

VComTcpClientSocket::~VComTcpClientSocket() { (void)VComAbstractSocket::stop(); }

uint32 VComTcpClientSocket::connect(VComSocketAddress const& local, VComSocketAddress const& remote,
                                    unsigned short port)
{
    if (m_state == STATE_CONNECTED) return VCOM_ALREADY;
    if (m_state == STATE_CONNECTING) return VCOM_STARTED;
    if (m_state != STATE_IDLE) return VCOM_E_NOTCONN;
    if (!socketLockReady()) return VCOM_E_RES;
    uint32 s = createLayerSocket(VSOCK_KIND_TCP_CONNECT, local, 0, ownerReadsFlag());
    m_type = TYPE_CLIENT;
    if (HLIB_FAILED(s)) {
        m_type = TYPE_NONE;
        return errorOccurred(SOCK_ERR_CREATE, (int)s);
    }
    uint32 r = openRegistered((int)s);
    if (HLIB_FAILED(r)) return r;
    m_type = TYPE_CLIENT;
    (void)remote.get(m_remoteAddr);
    m_remotePort = port;
    netc_endpoint ep;
    memset(&ep, 0, sizeof(ep));
    ep.port = port;
    ep.addr = m_remoteAddr;
    r = vsock_wrappedSocketConnect(m_socket.load(), &ep, -1);
    if (r == VSOCK_E_WBLK) {
        m_state = STATE_CONNECTING;
        return VCOM_STARTED;
    }
    if (r == HLIB_OK) {
        // An immediate success also enters the connecting state first, so onConnected finds the
        // same state as when the connection completes later.
        m_state = STATE_CONNECTING;
        (void)onConnected(0);
        return VCOM_OK;
    }
    uint32 mapped = errorOccurred(SOCK_ERR_CONNECT, (int)r);
    (void)runDisconnect();
    return mapped;
}

uint32 VComTcpClientSocket::onConnected(int result) { return raiseConnected(result, m_remoteAddr, m_remotePort); }

}  // namespace VCOM
