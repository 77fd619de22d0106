// Serial base of VCOM.
#include "VComAbstractSerialSocket.h"

#include <string.h>

#include "ComPortFactory.h"
#include "ComPortMac.h"
#include "ComPortSendRing.h"
#include "VComPlatform.h"
#include "VComSocketMapper.h"
#include "hlib_HHeapManager.h"
#include "hlib_cfg.h"

namespace VCOM {

namespace {

const char kSourceFile[] = "lib/VComPlus/Socket/VComAbstractSerialSocket";
const unsigned int kDisconnectLine = 52;
const unsigned int kReceiveLine = 169;
const unsigned int kConnectedLine = 340;
const unsigned int kPortErrorLine = 569;

// The port takes a block only whole into its send ring: a larger chunk would be refused forever.
const uint32 kChunk = COMPORT::ComPortSendRing::kCapacity < VComAbstractSerialSocket::kBuffer
                          ? COMPORT::ComPortSendRing::kCapacity
                          : VComAbstractSerialSocket::kBuffer;

}  // namespace

VComAbstractSerialSocket::VComAbstractSerialSocket()
    : m_port(nullptr), m_portNo(-1), m_sendPos(nullptr), m_unconfirmed(0)
{
    m_receiveBuff = HLIB::HNew<uint8>(0, "VComAbstractSocket::m_pReceiveBuff", kBuffer);
    m_sendBuff = HLIB::HNew<uint8>(0, "VComAbstractSocket::m_pSendBuff", kBuffer);
    // Zeroed, so that the receive log line never shows bytes of an earlier use.
    if (m_receiveBuff != nullptr) memset(m_receiveBuff, 0, kBuffer);
    (void)m_rxStream.initialize(0, kStream);
    (void)m_txStream.initialize(0, kStream);
}

VComAbstractSerialSocket::~VComAbstractSerialSocket()
{
    // The port goes first, because it holds this object as its observer and must not call into it
    // while the buffers are freed.
    releasePort();
    (void)VComAbstractSocket::stop();
    if (m_receiveBuff != nullptr) (void)HLIB::HDelete(m_receiveBuff);
    if (m_sendBuff != nullptr) (void)HLIB::HDelete(m_sendBuff);
}

// Does nothing without a port, so stop() and the destructor can both call it. A ComPortMac loses
// its observer before close(), and the port number of -1 makes resetComPort() refuse.
void VComAbstractSerialSocket::releasePort()
{
    if (m_port == nullptr) return;
    if (auto* mac = dynamic_cast<COMPORT::ComPortMac*>(m_port)) mac->clearObserver();
    (void)m_port->close();
    delete m_port;
    m_port = nullptr;
    m_portNo = -1;
}

uint32 VComAbstractSerialSocket::stop()
{
    releasePort();
    return VComAbstractSocket::stop();
}

// An existing port object is closed and opened again with the new index and keeps its observer; a
// new one gets the observer before it is opened. A failure after creation deletes the port and
// comes back as VCOM_E_OTHER, whatever the port reported.
uint32 VComAbstractSerialSocket::openPort(unsigned int index)
{
    uint32 r;
    if (m_port != nullptr) {
        (void)m_port->close();
        r = m_port->open(index);
    } else {
        m_port = COMPORT::makeComPort(index);
        if (m_port == nullptr) return VCOM_E_RES;
        r = m_port->setObserver(*this);
        if (HLIB_SUCCEEDED(r)) r = m_port->open(index);
    }
    if (HLIB_FAILED(r)) {
        releasePort();
        return VCOM_E_OTHER;
    }
    return r;
}

// Success means queued, not transmitted: sent counts the bytes offered to m_txStream within its
// free space. With 250 bytes and room for 100, sent is 100 and VCOM_E_PARTIAL tells the caller
// that 150 remain; this hides the result of requestSend().
uint32 VComAbstractSerialSocket::send(unsigned char const* data, unsigned int length, unsigned int& sent)
{
    sent = 0;
    if (data == nullptr || length == 0) return VCOM_E_ARG;
    if (!isConnected()) return VCOM_E_NOTCONN;
    uint32 room = m_txStream.freeSpace();
    uint32 take = length < room ? length : room;
    (void)m_txStream.push(data, take);
    sent = take;
    uint32 r = requestSend();
    return take == length ? r : VCOM_E_PARTIAL;
}

// Offers the port the rest of the current block and turns the outcome into a sent event. A refusal
// becomes VSOCK_E_WBLK, which runCallbackSub() answers by trying again. Callers check m_port
// first.
uint32 VComAbstractSerialSocket::sendUnconfirmed()
{
    unsigned int written = 0;
    uint32 r = m_port->sendRaw(m_sendPos, m_unconfirmed, written);
    if (HLIB_FAILED(r))
        (void)onSent((int)VSOCK_E_WBLK);
    else
        (void)onSent((int)written);
    m_sendInProgress = 1;
    return r;
}

// While bytes of a block in progress are unconfirmed, VCOM_OK means that new data waits in
// m_txStream until a sent event starts the next block. VCOM_E_NOTCONN is also the answer when
// nothing is queued, not only without a connection.
uint32 VComAbstractSerialSocket::requestSend()
{
    if (m_sendBuff == nullptr) return VCOM_E_OTHER;
    if (!isConnected() || m_port == nullptr) return VCOM_E_NOTCONN;
    if (m_unconfirmed == 0)
        m_sendInProgress = 0;
    else if (m_sendInProgress)
        return VCOM_OK;
    if (m_txStream.count() == 0) return VCOM_E_NOTCONN;
    uint32 size = m_txStream.pop(m_sendBuff, kChunk);
    m_sendPos = m_sendBuff;
    m_unconfirmed = size;
    return sendUnconfirmed();
}

// Bytes beyond the free space are dropped: with room for 50, a read of 80 keeps the first 50.
void VComAbstractSerialSocket::appendReceived(uint32 n)
{
    uint32 room = m_rxStream.freeSpace();
    (void)m_rxStream.push(m_receiveBuff, n < room ? n : room);
}

uint32 VComAbstractSerialSocket::requestReceive(bool log)
{
    if (!isConnected() || m_port == nullptr) return VCOM_E_NOTCONN;
    unsigned int got = 0;
    uint32 r = m_port->receiveRaw(m_receiveBuff, kBuffer, got);
    if (HLIB_FAILED(r)) return r;
    appendReceived(got);
    if (log) {
        const uint8* b = m_receiveBuff;
        hlib_cfg_devicelog_head(kSourceFile, kReceiveLine);
        hlib_cfg_devicelog_msg("[RECV] SIZE(%d) DATA(%02x %02x %02x %02x %02x %02x %02x %02x)\n", (int)got, b[0],
                               b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    }
    return got > 0 ? VCOM_OK : VCOM_E_MAPPER;
}

uint32 VComAbstractSerialSocket::disconnect()
{
    hlib_cfg_devicelog_head(kSourceFile, kDisconnectLine);
    hlib_cfg_devicelog_msg("[E] disconnect()\n");
    return VCOM_E_NOTSUP;
}

// Reopens the same port object, so the observer stays set. Unlike openPort(), a failed open leaves
// the object in place.
uint32 VComAbstractSerialSocket::resetComPort()
{
    if (m_port == nullptr || m_portNo < 0) return VCOM_E_MAPPER;
    (void)m_port->close();
    return m_port->open((unsigned int)m_portNo);
}

void VComAbstractSerialSocket::onComPortSent(unsigned int) {}

void VComAbstractSerialSocket::onComPortTriggered(unsigned int, unsigned int) {}

void VComAbstractSerialSocket::onComPortReceived(unsigned int index)
{
    // Held for the whole call, so that the socket cannot leave the mapper and go meanwhile.
    VComSocketMapper& mapper = getSocketMapper();
    (void)mapper.enterCriticalSection();
    // The socket is found by number, index 2 giving kSocketNumberBase + 2, and need not be this
    // one. The cast gives null for a missing or non-serial socket, and the call is then ignored.
    auto* s = dynamic_cast<VComAbstractSerialSocket*>(mapper.getSocketLocked(kSocketNumberBase + (int)index));
    if (s != nullptr) {
        // Nothing is read at this point: the 0 makes runCallbackSub() fetch the data later. While
        // connecting, received bytes count as the sign that the connection is made.
        if (s->m_state == STATE_CONNECTED)
            (void)s->onReceived(0);
        else if (s->m_state == STATE_CONNECTING)
            (void)s->onConnected(0);
    }
    (void)mapper.leaveCriticalSection();
}

void VComAbstractSerialSocket::onComPortError(unsigned int, ErrorCode code)
{
    hlib_cfg_devicelog_head(kSourceFile, kPortErrorLine);
    hlib_cfg_devicelog_msg("[E] onComPortError(%d)\n", (int)code);
}

uint32 VComAbstractSerialSocket::onConnected(int) { return VCOM_E_NOTSUP; }

uint32 VComAbstractSerialSocket::onAccepted(int, int) { return VCOM_E_NOTSUP; }

uint32 VComAbstractSerialSocket::onDisconnected(int) { return raiseEvent(EV_DISCONNECTED); }

uint32 VComAbstractSerialSocket::onReceived(int result)
{
    return raiseEvent(EV_RECEIVED, &m_events.receiveResult, result);
}

uint32 VComAbstractSerialSocket::onSent(int result) { return raiseSent(result, m_sendPos, m_unconfirmed); }

// Handles the pending events in a fixed order. Connect and receive can both be reported in one
// pass, but a failed or lost connection clears pending, so no later branch reports data or sends
// for a closed socket.
uint32 VComAbstractSerialSocket::runCallbackSub(IVComCallback& callback, signed char session,
                                                VComSocketCallbackParam& events)
{
    if (events.pending & EV_CONNECTED) {
        // Set before requestReceive(), which refuses a socket that is not connected.
        m_state = STATE_CONNECTED;
        VComDebugOutput("[%d][%d]OnConnected\n", m_userId, session);
        hlib_cfg_devicelog_head(kSourceFile, kConnectedLine);
        hlib_cfg_devicelog_msg("OnConnected\n");
        // The bytes that made the connection are in the stream before the owner hears of it:
        // nothing else would tell it that they wait.
        (void)requestReceive(true);
        (void)callback.onConnected(m_userId, session);
    }
    if (events.pending & EV_CONNECT_FAILED) {
        // Saved before runDisconnect(), so the report does not depend on what that leaves in
        // events. A kind other than a timeout is reported as failed.
        int kind = events.connectFailKind;
        (void)runDisconnect();
        events.pending = 0;
        VComDebugOutput("[%d][%d]OnConnectionFailed - [errCode = %d]\n", m_userId, session, kind);
        (void)callback.onConnectionFailed(m_userId, session,
                                          kind == CONNECTION_ERROR_TIMEOUT ? CONNECTION_ERROR_TIMEOUT
                                                                           : CONNECTION_ERROR_FAILED);
    }
    if (events.pending & EV_DISCONNECTED) {
        (void)runDisconnect();
        events.pending = 0;
        VComDebugOutput("[%d][%d]OnDisconnected\n", m_userId, session);
        (void)callback.onDisconnected(m_userId, session);
    }
    if (events.pending & EV_RECEIVED) {
        // 0 means that the port has data to fetch, a positive value that so many bytes already lie
        // in m_receiveBuff, and VSOCK_E_WBLK that bytes held back earlier are to be tried again.
        // Other values are treated as a lost connection.
        int r = events.receiveResult;
        if (r == 0) {
            // Checked on each turn, because the owner may stop the socket in the callback and the
            // port is then gone.
            while (isConnected() && m_port != nullptr) {
                unsigned int got = 0;
                if (HLIB_FAILED(m_port->receiveRaw(m_receiveBuff, kBuffer, got)) || got == 0) break;
                appendReceived(got);
                (void)callback.onReceived(m_userId, session);
            }
        } else if (r > 0 || (uint32)r == VSOCK_E_WBLK) {
            // Stored whole or not at all: with 300 bytes and room for 200 nothing is pushed,
            // m_heldBack becomes 300, and the repeated event tries all 300 again.
            uint32 n = r > 0 ? (uint32)r : m_heldBack;
            if (n <= m_rxStream.freeSpace()) {
                (void)m_rxStream.push(m_receiveBuff, n);
                m_heldBack = 0;
                (void)callback.onReceived(m_userId, session);
                if (isConnected() && m_port != nullptr) {
                    unsigned int got = 0;
                    if (HLIB_SUCCEEDED(m_port->receiveRaw(m_receiveBuff, kBuffer, got))) appendReceived(got);
                }
            } else {
                // The owner reads the stream first; the bytes wait in the receive buffer.
                m_heldBack = n;
                (void)callback.onReceived(m_userId, session);
                (void)onReceived((int)VSOCK_E_WBLK);
            }
        } else {
            if ((uint32)r == VSOCK_E_OBJ)
                VComDebugOutput("[%d][%d]OnConnectionFailed - [errCode = VSOCK_E_OBJ]\n", m_userId, session);
            else
                VComDebugOutput("[%d][%d]OnConnectionFailed - [errCode = 0x%08X]\n", m_userId, session, (uint32)r);
            (void)callback.onConnectionFailed(m_userId, session, CONNECTION_ERROR_LOST);
            (void)runDisconnect();
            events.pending = 0;
        }
    }
    if (events.pending & EV_MORE) (void)callback.onReceived(m_userId, session);
    if (events.pending & EV_SENT) {
        int r = events.sendResult;
        if (r > 0 || (uint32)r == VSOCK_E_WBLK) {
            // With nothing unconfirmed the block is done. The owner may call send() inside
            // onSent() and start the next block itself; the requestSend() after it then returns at
            // once if bytes of that block are still unconfirmed.
            if (m_unconfirmed == 0) {
                m_sendInProgress = 0;
                (void)callback.onSent(m_userId, session);
                (void)requestSend();
            } else if (m_port != nullptr) {
                (void)sendUnconfirmed();
            }
        } else if ((uint32)r == VSOCK_E_TIMEOUT) {
            VComDebugOutput("[%d][%d]OnCommunicationFailed - [errCode = VSOCK_E_TIMEOUT]\n", m_userId, session);
            (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_SEND_TIMEOUT);
        } else if (r < 0) {
            // A send failure is only reported: this branch neither disconnects the socket nor
            // sends the block again.
            VComDebugOutput("[%d][%d]OnCommunicationFailed - [errCode = 0x%08X]\n", m_userId, session, (uint32)r);
            (void)callback.onCommunicationFailed(m_userId, session, COMM_ERROR_SEND);
        }
    }
    return VCOM_OK;
}

}  // namespace VCOM
