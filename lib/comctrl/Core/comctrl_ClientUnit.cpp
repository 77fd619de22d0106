/*
 * Follows one accepted connection through its socket events, from binding to teardown. An accept
 * stores the socket, the session and the peer address before the link comes up; receive and send
 * events note the time and then run the multiplexer. Both failure events end in the same teardown
 * as a plain disconnection, so the state is reset in one place. Each handler refuses to act until
 * the unit is initialized.
 */
#include "comctrl_ClientUnit.h"

#include "VComAbstractSocket.h"
#include "comctrl_Defs.h"
#include "dbgc_stdapi.h"

namespace ComControl {

ClientUnit::ClientUnit() : m_sessionId(-1), m_socket(nullptr) {}

ClientUnit::~ClientUnit() {
    if (m_socket != nullptr) (void)m_socket->disconnect();
}

uint32 ClientUnit::disconnect() {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    if (m_socket == nullptr) return 1;
    const uint32 r = m_socket->disconnect();
    // On failure the pointer is kept, so a later call or the destructor can try to close the
    // socket again.
    if (HLIB_SUCCEEDED(r)) m_socket = nullptr;
    return fromVComErr(r);
}

uint32 ClientUnit::socketAccepted(unsigned port, VCOM::IVCom* socket, signed char session) {
    if (!isInitialized() || socket == nullptr) return UNIT_E_NOTINIT;
    m_socket = socket;
    unsigned short peerPort = 0;
    uint32 ip = 0;
    if (auto* s = dynamic_cast<VCOM::VComAbstractSocket*>(socket)) {
        if (s->getDestination(peerAddress(), peerPort) == 0) {
            unsigned char raw[16] = {};
            (void)peerAddress().get(raw, sizeof(raw));
            // Used only in the log line below; raw bytes 1, 2, 3, 4 give 0x01020304.
            ip = (uint32(raw[0]) << 24) | (uint32(raw[1]) << 16) | (uint32(raw[2]) << 8) | raw[3];
        }
    }
    m_sessionId = session;
    (void)dbgPrintf("ClientUnit::socketAccepted unitId = %d, portId = %d, sessionId = %d, ip = %x\n", unitId(),
                    static_cast<int>(port), static_cast<int>(session), ip);
    return linkUp(socket);
}

uint32 ClientUnit::socketDisconnected(unsigned port) {
    (void)dbgPrintf("ClientUnit::socketDisconnected portId = %d\n", static_cast<int>(port));
    if (!isInitialized()) return UNIT_E_NOTINIT;
    const uint32 r = disconnectedAction();
    // A failed unbinding stops here: session, address and socket stay as they were and the owner
    // is not told.
    if (r != 0) return r;
    m_sessionId = -1;
    peerAddress().initialize();
    m_socket = nullptr;
    clearTimes();
    (void)connectObserver()->disconnected(unitId());
    return 0;
}

uint32 ClientUnit::socketConnectionFailed(unsigned port, uint32 error) {
    (void)dbgPrintf("ClientUnit::socketConnectionFailed portId = %d, err = 0x%x\n", static_cast<int>(port), error);
    // The owner hears connectFailed first, then disconnected if the teardown succeeds.
    if (!isInitialized()) return UNIT_E_NOTINIT;
    (void)connectObserver()->connectFailed(unitId());
    return socketDisconnected(port);
}

uint32 ClientUnit::socketCommunicationFailed(unsigned port, uint32 error) {
    (void)dbgPrintf("ClientUnit::socketCommunicationFailed portId = %d, err = 0x%x\n", static_cast<int>(port), error);
    if (!isInitialized()) return UNIT_E_NOTINIT;
    (void)connectObserver()->connectFailed(unitId());
    return socketDisconnected(port);
}

uint32 ClientUnit::socketReceived(unsigned) {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    markReceived();
    const uint32 r = multiplexer()->onReceived();
    // Comes after the multiplexer has run, because its flush may be what lost bytes; the result
    // returned is still the multiplexer's.
    closeOnBrokenStream();
    return r;
}

uint32 ClientUnit::socketSent(unsigned) {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    markSent();
    const uint32 r = multiplexer()->onSent();
    closeOnBrokenStream();
    return r;
}

}  // namespace ComControl
