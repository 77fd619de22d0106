/*
 * Runs one outgoing TCP link of a unit: it connects from a fixed local address to a peer, and
 * turns socket events into calls on the base class, its multiplexer and the connect observer.
 * initialize must come first, then connect; runCallback hands this object to the socket so that
 * the on... handlers can be called. The handlers return UNIT_E_NOTINIT while the unit is not
 * initialized.
 */
#include "comctrl_ServerUnit.h"

#include "comctrl_Defs.h"
#include "dbgc_stdapi.h"

#include <new>

namespace ComControl {

ServerUnit::ServerUnit() : m_socket(nullptr) {}

ServerUnit::~ServerUnit() {
    if (m_socket != nullptr) {
        (void)m_socket->disconnect();
        (void)m_socket->stop();
        delete m_socket;
    }
}

uint32 ServerUnit::initialize(int unitId, unsigned events, unsigned databases, unsigned files,
                              unsigned directories, const VCOM::VComSocketAddress& local,
                              VCOM::IVComWakeupFunction& wakeup, IUnitConnectObserver& observer,
                              unsigned bufferSize) {
    if (isInitialized()) return UNIT_E_NOTINIT;
    // The socket is created and started once and then kept, so a call repeated after the base
    // initialization failed reuses it, along with the unitId and wakeup it was started with.
    if (m_socket == nullptr) {
        m_socket = new (std::nothrow) VCOM::VComTcpClientSocket();
        if (m_socket == nullptr) return UNIT_E_NOMEM;
        // A host that is a thread of the thread system (the Sync thread) reads the unit's bytes
        // itself while it waits; the socket layer leaves any other host's to its polling task.
        m_socket->setOwnerReads(true);
        (void)m_socket->start(static_cast<unsigned>(unitId), wakeup);
    }
    m_local = local;
    // The base class comes last, when the socket already exists: the other methods take
    // isInitialized() as proof that m_socket can be used.
    return AbstractUnit::initialize(unitId, events, databases, files, directories, observer, bufferSize);
}

uint32 ServerUnit::connect(const VCOM::VComSocketAddress& peer, unsigned short port) {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    peerAddress() = peer;
    return fromVComErr(m_socket->connect(m_local, peer, port));
}

bool ServerUnit::isConnected() const { return isInitialized() && m_socket->isConnected(); }

uint32 ServerUnit::disconnect() {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    const uint32 r = m_socket->disconnect();
    // The peer address is cleared whether or not the socket's disconnect succeeded; the socket's
    // result is still what the caller gets.
    peerAddress().initialize();
    return fromVComErr(r);
}

uint32 ServerUnit::runCallback() {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    return fromVComErr(m_socket->runCallback(*this));
}

uint32 ServerUnit::onConnected(unsigned int, signed char) {
    (void)dbgPrintf("ServerUnit::onConnected unitId = %d\n", unitId());
    if (!isInitialized()) return UNIT_E_NOTINIT;
    return linkUp(m_socket);
}

uint32 ServerUnit::onDisconnected(unsigned int, signed char) {
    (void)dbgPrintf("ServerUnit::onDisconnected unitId = %d\n", unitId());
    if (!isInitialized()) return UNIT_E_NOTINIT;
    const uint32 r = disconnectedAction();
    // On an error from disconnectedAction() the times are not cleared and the observer is not told
    // of the disconnect.
    if (r != 0) return r;
    clearTimes();
    (void)connectObserver()->disconnected(unitId());
    return 0;
}

uint32 ServerUnit::onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) {
    (void)dbgPrintf("ServerUnit::onConnectionFailed unitId = %d, err = 0x%x\n", unitId(), static_cast<unsigned>(error));
    if (!isInitialized()) return UNIT_E_NOTINIT;
    (void)connectObserver()->connectFailed(unitId());
    // A failed connection also takes the disconnect path, so the observer gets connectFailed first
    // and then, if disconnectedAction() returns 0, disconnected.
    return onDisconnected(userId, session);
}

uint32 ServerUnit::onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) {
    (void)dbgPrintf("ServerUnit::onCommunicationFailed unitId = %d, err = 0x%x\n", unitId(),
                    static_cast<unsigned>(error));
    if (!isInitialized()) return UNIT_E_NOTINIT;
    (void)connectObserver()->connectFailed(unitId());
    // Same sequence as for a failed connection: a communication error reaches the observer as
    // connectFailed, followed by the disconnect handling.
    return onDisconnected(userId, session);
}

uint32 ServerUnit::onAccepted(unsigned int, signed char, signed char) { return 0; }

uint32 ServerUnit::onReceived(unsigned int, signed char) {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    markReceived();
    // The multiplexer's result is saved before closeOnBrokenStream() runs, so the caller sees how
    // the reading went even if the link is closed right after.
    const uint32 r = multiplexer()->onReceived();
    closeOnBrokenStream();
    return r;
}

uint32 ServerUnit::onSent(unsigned int, signed char) {
    if (!isInitialized()) return UNIT_E_NOTINIT;
    markSent();
    // Mirrors onReceived for the sending direction: the time mark first, then the multiplexer,
    // then the check for a broken stream.
    const uint32 r = multiplexer()->onSent();
    closeOnBrokenStream();
    return r;
}

}  // namespace ComControl
