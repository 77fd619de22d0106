// A UDP socket of VCOM.
#include "VComUdpSocket.h"

#include <string.h>

#include "VComPlatform.h"
#include "hlib_HHeapManager.h"

namespace VCOM {

namespace {

// The socket whose datagram the thread is handing to the socket layer: a send report that comes
// meanwhile was made on this thread.
thread_local const VComUdpSocket* t_sending = nullptr;

}  // namespace

// Reserves one datagram's worth of send buffer for the life of the object. If the allocation
// fails, send answers VCOM_E_OTHER and getRemainSendBuff 0, while receiving does not depend on the
// buffer.
VComUdpSocket::VComUdpSocket() : m_senderPort(0), m_sendCapacity(0), m_sendLength(0)
{
    m_sendBuff = HLIB::HNew<uint8>(0, "VComAbstractSocket::m_pSendBuff", kMaxDatagram);
    if (m_sendBuff != nullptr) m_sendCapacity = kMaxDatagram;
}

VComUdpSocket::~VComUdpSocket()
{
    (void)VComAbstractSocket::stop();
    if (m_sendBuff != nullptr) (void)HLIB::HDelete(m_sendBuff);
}

uint32 VComUdpSocket::listen(VComSocketAddress const& local, unsigned short port, ReceiveQueue queue)
{
    if (m_state != STATE_IDLE) return VCOM_E_NOTCONN;
    if (!socketLockReady()) return VCOM_E_RES;
    uint32 s = createLayerSocket(VSOCK_KIND_UDP, local, port,
                                 queue == ReceiveQueue::Large ? VSOCK_OPT_LARGE_QUEUE : 0u);
    if (HLIB_FAILED(s)) return errorOccurred(SOCK_ERR_CREATE, (int)s);
    uint32 r = openRegistered((int)s);
    if (HLIB_FAILED(r)) return r;
    m_type = TYPE_SERVER;
    // UDP makes no connection; the connected state here just means the socket is open, and send,
    // receive and sendTo insist on it.
    m_state = STATE_CONNECTED;
    return VCOM_OK;
}

// Sends nothing: it sets the destination that sendKept reads for later sends. Address and port
// change under the lock so that a send cannot pair a new address with an old port.
uint32 VComUdpSocket::sendTo(VComSocketAddress const& address, unsigned short port)
{
    if (m_state != STATE_CONNECTED) return VCOM_E_NOTCONN;
    netc_addr a;
    (void)address.get(a);
    (void)enterCriticalSection();
    (void)m_peer.set(a);
    m_peerPort = port;
    (void)leaveCriticalSection();
    return VCOM_OK;
}

uint32 VComUdpSocket::receiveFrom(VComSocketAddress& address, unsigned short& port) const
{
    netc_addr a;
    (void)m_sender.get(a);
    (void)address.set(a);
    port = m_senderPort;
    return VCOM_OK;
}

uint32 VComUdpSocket::getLocalPort(unsigned short& port) const
{
    port = 0;
    if (m_state != STATE_CONNECTED) return VCOM_E_NOTCONN;
    netc_endpoint local;
    uint32 r = vsock_wrappedSocketGetSockName(m_socket.load(), &local);
    if (HLIB_FAILED(r)) return VCOM_E_OTHER;
    port = local.port;
    return VCOM_OK;
}

unsigned int VComUdpSocket::getRemainSendBuff() const
{
    if (m_sendBuff == nullptr || m_sendInProgress) return 0;
    return kMaxDatagram;
}

uint32 VComUdpSocket::receive(unsigned char* buffer, unsigned int length, unsigned int& got)
{
    if (m_state != STATE_CONNECTED) return VCOM_E_NOTCONN;
    (void)m_sender.initialize();
    m_senderPort = 0;
    got = 0;
    netc_endpoint from;
    memset(&from, 0, sizeof(from));
    // A datagram longer than the buffer is taken out and dropped by the socket layer, so that
    // it cannot hold up the ones behind it; the call answers the failure once.
    uint32 r = vsock_wrappedSocketRecvUdp(m_socket.load(), buffer, length, &from, -1);
    if (HLIB_SUCCEEDED(r)) {
        // An empty result counts as nothing received: got stays 0 and the sender stays cleared, as
        // with VSOCK_E_NODATA, and both answer VCOM_OK.
        if (r != 0) {
            got = r;
            (void)m_sender.set(from.addr);
            m_senderPort = from.port;
        }
        return VCOM_OK;
    }
    if (r == VSOCK_E_NODATA) return VCOM_OK;
    return errorOccurred(SOCK_ERR_UDP_RECEIVE, (int)r);
}

uint32 VComUdpSocket::sendKept()
{
    netc_endpoint dest;
    memset(&dest, 0, sizeof(dest));
    (void)enterCriticalSection();
    (void)m_peer.get(dest.addr);
    dest.port = m_peerPort;
    (void)leaveCriticalSection();
    // The previous value is put back afterwards, so a send of another socket nested inside this
    // one on the same thread leaves the mark intact.
    const VComUdpSocket* outer = t_sending;
    t_sending = this;
    uint32 r = vsock_wrappedSocketSendUdp(m_socket.load(), m_sendBuff, m_sendLength, &dest, -1);
    t_sending = outer;
    return r;
}

uint32 VComUdpSocket::send(unsigned char const* data, unsigned int length, unsigned int& sent)
{
    sent = 0;
    if (data == nullptr || length == 0) return VCOM_E_ARG;
    if (m_sendBuff == nullptr) return VCOM_E_OTHER;
    if (m_state != STATE_CONNECTED) return VCOM_E_NOTCONN;
    // One datagram at a time: the buffer still belongs to the pending send, so a new one is
    // refused with sent at 0.
    if (m_sendInProgress) {
        VComDebugOutput("VComUdpSocket::send() - cannot send due to socket busy.\n");
        return VCOM_E_PARTIAL;
    }
    // 1472 bytes pass and 1473 are refused whole; a datagram is not split or cut.
    if (length > kMaxDatagram) {
        VComDebugOutput("VComUdpSocket::send() - cannot send due to length over.\n");
        return VCOM_E_PARTIAL;
    }
    // Copied because a retry from runCallbackSub may send the data after the caller's buffer is
    // gone.
    memcpy(m_sendBuff, data, length);
    sent = length;
    m_sendLength = length;
    uint32 r = sendKept();
    // Still pending, so the completion arrives later through onSent. Any other result is final and
    // is queued as a sent event here, after sendKept has restored its mark.
    if (r == VSOCK_E_WBLK) {
        m_sendInProgress = 1;
        return VCOM_STARTED;
    }
    (void)onSent((int)r);
    return errorOccurred(SOCK_ERR_SEND, (int)r);
}

uint32 VComUdpSocket::onConnected(int) { return VCOM_E_NOTSUP; }
uint32 VComUdpSocket::onDisconnected(int) { return VCOM_OK; }
uint32 VComUdpSocket::onAccepted(int, int) { return VCOM_E_NOTSUP; }

uint32 VComUdpSocket::onReceived(int result) { return raiseEvent(EV_RECEIVED, &m_events.receiveResult, result); }

uint32 VComUdpSocket::onSent(int result)
{
    // A report made while this thread is still inside sendKept for this object takes a separate
    // path from one made on another thread.
    if (t_sending == this) return raiseSentHere(result);
    return raiseEvent(EV_SENT, &m_events.sendResult, result);
}

uint32 VComUdpSocket::runCallbackSub(IVComCallback& callback, signed char session, VComSocketCallbackParam& events)
{
    if (events.pending & EV_RECEIVED) {
        int r = events.receiveResult;
        uint32 code = (uint32)r;
        if (r > 0 || code == VSOCK_E_WBLK) {
            (void)callback.onReceived(m_userId, session);
        } else if (code == VSOCK_E_RES) {
            // The overrun is reported but the socket stays open, and onReceived follows so that
            // the owner still reads what is queued.
            VComDebugOutput("VComUdpSocket::[%d][%d]OnReceive - [errCode = Buffer OverRun]\n", m_userId, session);
            (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_RESOURCE);
            (void)callback.onReceived(m_userId, session);
        } else {
            if (code == VSOCK_E_OBJ)
                VComDebugOutput("VComUdpSocket::[%d][%d]OnConnectionFailed - [errCode = VSOCK_E_OBJ]\n", m_userId,
                                session);
            else if (r == 0)
                VComDebugOutput("VComUdpSocket::[%d][%d]OnDisconnected\n", m_userId, session);
            else
                VComDebugOutput("VComUdpSocket::[%d][%d]OnConnectionFailed - [errCode = 0x%08X]\n", m_userId, session,
                                code);
            // Closed before the owner hears of it, so that it may open the socket again at once.
            (void)runDisconnect();
            // Drops a sent event taken in the same round too, so the branch below does not act on
            // the closed socket.
            events.pending = 0;
            if (r == 0)
                (void)callback.onDisconnected(m_userId, session);
            else
                (void)callback.onConnectionFailed(m_userId, session, CONNECTION_ERROR_LOST);
        }
    }
    if (events.pending & EV_SENT) {
        int r = events.sendResult;
        uint32 code = (uint32)r;
        if (r >= 0) {
            // Released before onSent is called, so the owner may send the next datagram from
            // inside that callback.
            m_sendLength = 0;
            m_sendInProgress = 0;
            (void)callback.onSent(m_userId, session);
        } else if (code == VSOCK_E_WBLK) {
            // The layer asks for another try, so the kept datagram goes out again. A final outcome
            // is queued as a new event and handled in a later round.
            uint32 s = sendKept();
            if (s == VSOCK_E_WBLK)
                m_sendInProgress = 1;
            else
                (void)onSent((int)s);
        } else {
            // A failed datagram is given up, and the busy mark is cleared before the owner is told
            // so that it can send again.
            m_sendInProgress = 0;
            if (code == VSOCK_E_TIMEOUT) {
                VComDebugOutput("VComUdpSocket::[%d][%d]OnCommunicationFailed - [errCode = VSOCK_E_TIMEOUT]\n",
                                m_userId, session);
                (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_SEND_TIMEOUT);
            } else {
                VComDebugOutput("VComUdpSocket::[%d][%d]OnCommunicationFailed - [errCode = 0x%08X]\n", m_userId,
                                session, code);
                (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_SEND);
            }
        }
    }
    return VCOM_OK;
}

}  // namespace VCOM
