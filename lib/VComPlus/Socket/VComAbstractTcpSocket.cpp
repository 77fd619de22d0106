// TCP base of VCOM.
#include "VComAbstractTcpSocket.h"

#include "VComPlatform.h"
#include "hlib_HHeapManager.h"

namespace VCOM {

namespace {

// The socket whose bytes this thread is handing to the socket layer.
thread_local const VComAbstractTcpSocket* t_sending = nullptr;

// VSOCK_E_WBLK counts as good although it is not a byte count: it means the send is still under
// way, not that it failed.
bool sendOk(int32 result) { return result >= 0 || (uint32)result == VSOCK_E_WBLK; }

}  // namespace

VComAbstractTcpSocket::VComAbstractTcpSocket() : m_sendPos(nullptr), m_unconfirmed(0)
{
    m_receiveBuff = HLIB::HNew<uint8>(0, "VComAbstractSocket::m_pReceiveBuff", kChunk);
    m_sendBuff = HLIB::HNew<uint8>(0, "VComAbstractSocket::m_pSendBuff", kChunk);
    (void)m_rxStream.initialize(0, kStream);
    (void)m_txStream.initialize(0, kStream);
}

VComAbstractTcpSocket::~VComAbstractTcpSocket()
{
    // Unregister before anything goes, so that no report of the closing reaches a half-destroyed object.
    (void)VComAbstractSocket::stop();
    // The buffers go only after the stop above has closed the socket, because a receive still
    // pending in the socket layer was given m_receiveBuff to fill.
    if (m_receiveBuff != nullptr) (void)HLIB::HDelete(m_receiveBuff);
    if (m_sendBuff != nullptr) (void)HLIB::HDelete(m_sendBuff);
}

// Queues what fits into the send stream and starts the pipeline; a call with null data or zero
// length queues nothing and only pushes bytes already waiting.
uint32 VComAbstractTcpSocket::send(unsigned char const* data, unsigned int length, unsigned int& sent)
{
    sent = 0;
    if (!isConnected()) return VCOM_E_NOTCONN;
    if (data != nullptr && length != 0) {
        uint32 room = m_txStream.freeSpace();
        // With 500 bytes offered and room for 200, 200 are queued, sent becomes 200 and the answer
        // is VCOM_E_PARTIAL; the caller has to offer the other 300 again.
        uint32 take = length < room ? length : room;
        (void)m_txStream.push(data, take);
        sent = take;
        uint32 r = requestSend();
        return take == length ? r : VCOM_E_PARTIAL;
    }
    // A push: restart the pipeline when the last chunk is confirmed but its report not yet handled.
    if (m_txStream.count() == 0) return VCOM_OK;
    (void)enterCriticalSection();
    uint32 result = VCOM_OK;
    bool restart = false;
    // A recorded disconnect wins over a restart, since the next callback turn will close the
    // socket and clear both streams.
    if (m_events.pending & EV_DISCONNECTED) {
        result = VCOM_E_STATE;
    } else if ((m_events.pending & EV_SENT) && sendOk(m_events.sendResult) && m_unconfirmed == 0) {
        m_events.pending &= ~EV_SENT;
        m_sendInProgress = 0;
        // Only noted here, because requestSend must run after the lock is released.
        restart = true;
    } else if (m_sentHere && sendOk(m_sentHereResult) && m_unconfirmed == 0) {
        // The same case for a report that came on the sending thread, which is kept apart from the
        // pending bits.
        m_sentHere = false;
        m_sendInProgress = 0;
        restart = true;
    }
    (void)leaveCriticalSection();
    // The socket layer is called with no socket lock held.
    return restart ? requestSend() : result;
}

// Moves the next chunk from the stream to the send buffer and hands it to the socket layer. The
// result comes back through onSent, either from the layer or from the call below when the layer
// answers at once.
uint32 VComAbstractTcpSocket::requestSend()
{
    if (m_sendBuff == nullptr) return VCOM_E_OTHER;
    if (!isConnected()) return VCOM_E_NOTCONN;
    // While a chunk is pending the send buffer must not be refilled, because its unconfirmed rest
    // is sent again from there. Bytes queued meanwhile go out when runCallbackSub handles the sent
    // event.
    if (m_sendInProgress || m_txStream.count() == 0) return VCOM_OK;
    uint32 size = m_txStream.pop(m_sendBuff, kChunk);
    m_sendPos = m_sendBuff;
    m_unconfirmed = size;
    uint32 r = sendToLayer(m_sendBuff, size);
    if (r == VSOCK_E_WBLK) {
        m_sendInProgress = 1;
        return VCOM_STARTED;
    }
    (void)onSent((int)r);
    return errorOccurred(SOCK_ERR_SEND, (int)r);
}

// Marks this thread as sending for this socket during the call, so that onSent can tell a report
// made inside it from one made by another thread.
uint32 VComAbstractTcpSocket::sendToLayer(const uint8* data, uint32 length)
{
    const VComAbstractTcpSocket* outer = t_sending;
    t_sending = this;
    uint32 r = vsock_wrappedSocketSendTcp(m_socket.load(), data, length, -1);
    // The former value is restored rather than cleared, so that a send nested inside another
    // leaves the outer mark intact.
    t_sending = outer;
    return r;
}

// Asks the layer to fill the receive buffer. An immediate byte count is fed to onReceived, so it
// takes the same path through the owner's callback as a later report.
uint32 VComAbstractTcpSocket::requestReceive()
{
    if (!isConnected()) return VCOM_E_NOTCONN;
    uint32 r = vsock_wrappedSocketRecvTcp(m_socket.load(), m_receiveBuff, kChunk, -1);
    if (r == VSOCK_E_WBLK) return VCOM_STARTED;
    if (HLIB_SUCCEEDED(r) || r == VSOCK_E_OBJ) (void)onReceived((int)r);
    // A byte count is a completed receive, not a code to map.
    return HLIB_SUCCEEDED(r) ? VCOM_OK : errorOccurred(SOCK_ERR_RECEIVE, (int)r);
}

// Posts the next receive. It may run only when the receive buffer holds nothing still to be
// copied, as the layer writes to its start.
void VComAbstractTcpSocket::armReceive(IVComCallback& callback, signed char session, VComSocketCallbackParam& events)
{
    if (!isConnected()) {
        receiveErrorOccurred(VCOM_E_NOTCONN, callback, session, events);
        return;
    }
    uint32 r = requestReceive();
    // For VSOCK_E_OBJ requestReceive has also raised a received event; the disconnect made in
    // receiveErrorOccurred discards it, so the owner is not told twice.
    if (HLIB_FAILED(r)) receiveErrorOccurred(r, callback, session, events);
}

uint32 VComAbstractTcpSocket::onConnected(int) { return VCOM_E_NOTSUP; }

// Only records the event. The socket is closed later, on the owner's turn in runCallbackSub.
uint32 VComAbstractTcpSocket::onDisconnected(int) { return raiseEvent(EV_DISCONNECTED); }

uint32 VComAbstractTcpSocket::onAccepted(int, int) { return VCOM_E_NOTSUP; }

// There is a single result field, which suffices because the next receive is posted only after
// this result has been handled.
uint32 VComAbstractTcpSocket::onReceived(int result)
{
    return raiseEvent(EV_RECEIVED, &m_events.receiveResult, result);
}

// Either way a byte count advances m_sendPos and reduces m_unconfirmed; the branches differ in
// when the owner's turn picks the report up.
uint32 VComAbstractTcpSocket::onSent(int result)
{
    if (t_sending == this) return raiseSentHere(result, &m_sendPos, &m_unconfirmed);
    return raiseSent(result, m_sendPos, m_unconfirmed);
}

// Takes a code already mapped by errorOccurred, unlike sendErrorOccurred, which takes the socket
// layer's own.
void VComAbstractTcpSocket::receiveErrorOccurred(uint32 code, IVComCallback& callback, signed char session,
                                                 VComSocketCallbackParam& events)
{
    char addr[16];
    // Read before runDisconnect, which wipes the stored peer.
    unsigned short port = peerText(addr, sizeof(addr));
    if (code == VCOM_E_NOTCONN || code == VCOM_E_STATE || code == VCOM_E_OTHER) {
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnConnectionFailed - [err=0x%08X, addr=%s, port=%d]\n",
                        m_userId, session, code, addr, port);
        // Closed before the owner hears of it, so that it may open the socket again at once.
        (void)runDisconnect();
        // Stops runCallbackSub from acting on the remaining events of a connection that is now
        // closed.
        events.pending = 0;
        (void)callback.onConnectionFailed(m_userId, session, CONNECTION_ERROR_LOST);
    } else if (code == VCOM_E_RXRES) {
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnCommunicationFailed - [err=VSOCK_E_RES, addr=%s, port=%d]\n",
                        m_userId, session, addr, port);
        (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_RESOURCE);
    } else {
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnCommunicationFailed - [err=0x%08X, addr=%s, port=%d]\n",
                        m_userId, session, code, addr, port);
        (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_RECEIVE);
    }
}

void VComAbstractTcpSocket::sendErrorOccurred(int code, IVComCallback& callback, signed char session,
                                              VComSocketCallbackParam& events)
{
    char addr[16];
    unsigned short port = peerText(addr, sizeof(addr));
    uint32 c = (uint32)code;
    // These codes end the connection; for the others the socket stays open and the owner only
    // hears of a failed communication.
    if (c == VSOCK_E_NOEXS || c == VSOCK_E_OBJ || c == HLIB_E_FAIL) {
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnDisconnected - [err=0x%08X, addr=%s, port=%d]\n", m_userId,
                        session, c, addr, port);
        (void)runDisconnect();
        events.pending = 0;
        (void)callback.onDisconnected(m_userId, session);
    } else if (c == VSOCK_E_TIMEOUT) {
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnCommunicationFailed - [err=VSOCK_E_TIMEOUT, addr=%s, port=%d]\n",
                        m_userId, session, addr, port);
        (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_SEND_TIMEOUT);
    } else {
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnCommunicationFailed - [err=0x%08X, addr=%s, port=%d]\n",
                        m_userId, session, c, addr, port);
        (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_SEND);
    }
}

// Works through one batch of events on the owner's thread. Their order matters: a step that closes
// the socket clears the pending bits, so the later steps are skipped.
uint32 VComAbstractTcpSocket::runCallbackSub(IVComCallback& callback, signed char session,
                                             VComSocketCallbackParam& events)
{
    char addr[16];
    if (events.pending & EV_CONNECTED) {
        // Set before the callback, so that the owner can already send from within onConnected.
        m_state = STATE_CONNECTED;
        unsigned short port = peerText(addr, sizeof(addr));
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnConnected - [addr=%s, port=%d]\n", m_userId, session, addr,
                        port);
        (void)callback.onConnected(m_userId, session);
        armReceive(callback, session, events);
    }
    if (events.pending & EV_CONNECT_FAILED) {
        unsigned short port = peerText(addr, sizeof(addr));
        int kind = events.connectFailKind;
        (void)runDisconnect();
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnConnectionFailed - [err=%d, addr=%s, port=%d]\n", m_userId,
                        session, kind, addr, port);
        (void)callback.onConnectionFailed(m_userId, session,
                                          kind == CONNECTION_ERROR_TIMEOUT ? CONNECTION_ERROR_TIMEOUT
                                                                           : CONNECTION_ERROR_FAILED);
        events.pending = 0;
    }
    // Comes before the receive step, so bytes reported in the same batch as a disconnect are
    // dropped with the streams.
    if (events.pending & EV_DISCONNECTED) {
        unsigned short port = peerText(addr, sizeof(addr));
        (void)runDisconnect();
        events.pending = 0;
        VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnDisconnected - [addr=%s, port=%d]\n", m_userId, session,
                        addr, port);
        (void)callback.onDisconnected(m_userId, session);
    }
    if (events.pending & EV_RECEIVED) {
        int r = events.receiveResult;
        if (r > 0 || (uint32)r == VSOCK_E_WBLK) {
            // VSOCK_E_WBLK is the mark raised below for bytes held back on an earlier turn, whose
            // count is in m_heldBack.
            uint32 n = r > 0 ? (uint32)r : m_heldBack;
            // All or nothing: with 5000 bytes received and room for 3000, none is copied. The 5000
            // stay in the receive buffer, no new receive is posted that could overwrite them, and
            // the event raised again retries on the next turn.
            if (n <= m_rxStream.freeSpace()) {
                (void)m_rxStream.push(m_receiveBuff, n);
                m_heldBack = 0;
                (void)callback.onReceived(m_userId, session);
                armReceive(callback, session, events);
            } else {
                // The owner reads the stream first; the bytes wait in the receive buffer.
                m_heldBack = n;
                (void)callback.onReceived(m_userId, session);
                (void)onReceived((int)VSOCK_E_WBLK);
            }
        } else {
            unsigned short port = peerText(addr, sizeof(addr));
            // The connection is closed before the owner hears of it, so that it may open the
            // socket again from its callback.
            (void)runDisconnect();
            events.pending = 0;
            // Zero bytes means the peer closed the connection in an orderly way; a negative result
            // is a lost connection.
            if (r == 0) {
                VComDebugOutput("VComAbstractTcpSocket::[%d][%d]OnDisconnected - [addr=%s, port=%d]\n", m_userId,
                                session, addr, port);
                (void)callback.onDisconnected(m_userId, session);
            } else if ((uint32)r == VSOCK_E_OBJ) {
                VComDebugOutput(
                    "VComAbstractTcpSocket::[%d][%d]OnConnectionFailed - [err = VSOCK_E_OBJ, addr=%s, port=%d]\n",
                    m_userId, session, addr, port);
                (void)callback.onConnectionFailed(m_userId, session, CONNECTION_ERROR_LOST);
            } else {
                VComDebugOutput(
                    "VComAbstractTcpSocket::[%d][%d]OnConnectionFailed - [err = 0x%08X, addr=%s, port=%d]\n",
                    m_userId, session, (uint32)r, addr, port);
                (void)callback.onConnectionFailed(m_userId, session, CONNECTION_ERROR_LOST);
            }
        }
    }
    // Raised by receive when it left bytes in the stream, so the owner is called again without new
    // data arriving.
    if (events.pending & EV_MORE) (void)callback.onReceived(m_userId, session);
    if (events.pending & EV_SENT) {
        int r = events.sendResult;
        if (r < 0 && (uint32)r != VSOCK_E_WBLK) {
            sendErrorOccurred(r, callback, session, events);
        } else if (m_unconfirmed == 0) {
            // Cleared before the callback, so that a send made from onSent can start the next
            // chunk itself; the requestSend after it picks up bytes that were already queued.
            m_sendInProgress = 0;
            (void)callback.onSent(m_userId, session);
            (void)requestSend();
        } else {
            // Only part of the chunk was taken. If 400 of 1000 bytes were confirmed, m_sendPos has
            // moved on by 400 and the remaining 600 go out from there, before anything new is
            // popped from the stream.
            uint32 s = sendToLayer(m_sendPos, m_unconfirmed);
            if (s == VSOCK_E_WBLK)
                m_sendInProgress = 1;
            else
                (void)onSent((int)s);
        }
    }
    return VCOM_OK;
}

}  // namespace VCOM
