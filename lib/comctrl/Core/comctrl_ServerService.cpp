/*
 * Accepts TCP connections and spreads them over a table of client units, one session to a unit.
 * After initialize creates the socket and an empty table, an overload taking units fills the table
 * and listen opens the port. From then on runCallback passes this object to the socket as its
 * callback, and the on... handlers look up the unit by session id and forward the event to it.
 * Periodic work, parameter changes and disconnects go to the units in the table one after another,
 * their results folded into one code.
 */
#include "comctrl_ServerService.h"

#include "comctrl_Defs.h"
#include "dbgc_stdapi.h"

#include <new>

namespace ComControl {

ServerService::ServerService() : m_initialized(false), m_socket(nullptr), m_units(nullptr), m_unitCount(0) {}

// The units are not owned: deleting m_units frees just the pointer table. They must still be alive
// here, though, because disconnect() calls into each of them before the socket is stopped and
// deleted.
ServerService::~ServerService() {
    if (m_initialized) (void)disconnect();
    if (m_socket != nullptr) (void)m_socket->stop();
    delete m_socket;
    delete[] m_units;
}

// A repeated call returns 1 and ignores its arguments, so the number of sessions is fixed by the
// first success. m_initialized is set last, which lets the other methods use m_socket and m_units
// without null checks.
uint32 ServerService::initialize(unsigned sessions, VCOM::IVComWakeupFunction& wakeup) {
    if (sessions == 0) return COMCTRL_E_ARG;
    if (m_initialized) return 1;
    m_socket = new (std::nothrow) VCOM::VComTcpServerSocket(sessions);
    if (m_socket == nullptr) return UNIT_E_NOMEM;
    // As a server unit's: the sessions' bytes are read by a listening host of the thread system.
    m_socket->setOwnerReads(true);
    (void)m_socket->start(0, wakeup);
    // The trailing () sets the entries to null, and the loops below skip null entries, so the
    // service can run before a unit table is supplied.
    m_units = new (std::nothrow) ClientUnit*[sessions]();
    if (m_units == nullptr) return UNIT_E_NOMEM;
    m_unitCount = sessions;
    m_initialized = true;
    return 0;
}

// The array must hold at least m_unitCount units, the session count given earlier; with 4 sessions
// the entries become &units[0] to &units[3].
uint32 ServerService::initialize(ClientUnit* units) {
    if (!m_initialized) return UNIT_E_NOTINIT;
    if (units == nullptr) return COMCTRL_E_ARG;
    for (uint32 i = 0; i < m_unitCount; ++i) m_units[i] = &units[i];
    return 0;
}

uint32 ServerService::initialize(ClientUnit** units) {
    if (!m_initialized) return UNIT_E_NOTINIT;
    if (units == nullptr) return COMCTRL_E_ARG;
    // Entries may be null here; such a slot is passed over and takes no connection.
    for (uint32 i = 0; i < m_unitCount; ++i) m_units[i] = units[i];
    return 0;
}

uint32 ServerService::listen(const char* address, unsigned short port) {
    if (!m_initialized) return UNIT_E_NOTINIT;
    VCOM::VComSocketAddress local;
    // A null or unparsable address is refused before the socket is touched.
    if (address == nullptr || local.set(NETC_AF_INET, address) != 0) return COMCTRL_E_ARG;
    return AbstractUnit::fromUnitComponentErr(m_socket->listen(local, port));
}

uint32 ServerService::getLocalPort(unsigned short& port) const {
    if (!m_initialized) return UNIT_E_NOTINIT;
    return m_socket->getLocalPort(port);
}

uint32 ServerService::runCallback() {
    if (!m_initialized) return UNIT_E_NOTINIT;
    return AbstractUnit::fromUnitComponentErr(m_socket->runCallback(*this));
}

uint32 ServerService::notifyPrmChanged() {
    if (!m_initialized) return UNIT_E_NOTINIT;
    uint32 result = 0;
    for (uint32 i = 0; i < m_unitCount; ++i)
        if (m_units[i] != nullptr) result = AbstractUnit::selectError(result, m_units[i]->notifyPrmChanged());
    return AbstractUnit::fromUnitComponentErr(result);
}

uint32 ServerService::periodicHandle(unsigned elapsedMs) {
    if (!m_initialized) return UNIT_E_NOTINIT;
    uint32 result = 0;
    for (uint32 i = 0; i < m_unitCount; ++i)
        if (m_units[i] != nullptr) result = AbstractUnit::selectError(result, m_units[i]->periodicHandle(elapsedMs));
    return AbstractUnit::fromUnitComponentErr(result);
}

// Units are disconnected before the listening socket. The table and m_initialized stay as they
// are, so the service still counts as initialized afterwards.
uint32 ServerService::disconnect() {
    if (!m_initialized) return UNIT_E_NOTINIT;
    uint32 result = 0;
    for (uint32 i = 0; i < m_unitCount; ++i)
        if (m_units[i] != nullptr) result = AbstractUnit::selectError(result, m_units[i]->disconnect());
    result = AbstractUnit::selectError(result, m_socket->disconnect());
    return AbstractUnit::fromUnitComponentErr(result);
}

// Linear search by the session id each unit reports; the handlers below use the index to pick the
// unit for an event.
int ServerService::findUnit(signed char session) const {
    for (uint32 i = 0; i < m_unitCount; ++i)
        if (m_units[i] != nullptr && m_units[i]->sessionId() == session) return static_cast<int>(i);
    return -1;
}

uint32 ServerService::onAccepted(unsigned int userId, signed char, signed char child) {
    for (uint32 i = 0; i < m_unitCount; ++i) {
        ClientUnit* unit = m_units[i];
        // A negative session id marks a free unit. With units on sessions 0, 1 and -1, a new child
        // goes to table index 2.
        if (unit == nullptr || unit->sessionId() >= 0) continue;
        (void)dbgPrintf("ServerService::socketAccepted portId = %d, newSessionId = %d\n",
                        static_cast<int>(userId & 0xFFFF), static_cast<int>(child));
        VCOM::IVCom* session = m_socket->getSession(child);
        const uint32 r = unit->socketAccepted(userId & 0xFFFF, session, child);
        // A session no unit could take is closed rather than left open unread.
        if (HLIB_FAILED(r) && session != nullptr && unit->sessionId() < 0) (void)session->disconnect();
        // The first free unit decides the outcome: if it refuses the session, no later unit is
        // tried.
        return AbstractUnit::fromUnitComponentErr(r);
    }
    return AbstractUnit::fromUnitComponentErr(COMCTRL_E_BUSY);
}

uint32 ServerService::onConnected(unsigned int, signed char) { return 0; }

uint32 ServerService::onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) {
    // The unit is found by session, not by userId, of which just the low 16 bits are passed on:
    // 0x00021F90 arrives as 0x1F90.
    const int i = findUnit(session);
    if (i < 0) return COMCTRL_E_BUSY;
    (void)dbgPrintf("ServerService::onConnectionFailed unitId = %d, portId = %d, errCode = %d\n", i,
                    static_cast<int>(userId & 0xFFFF), static_cast<int>(error));
    return AbstractUnit::fromUnitComponentErr(m_units[i]->socketConnectionFailed(userId & 0xFFFF, error));
}

uint32 ServerService::onDisconnected(unsigned int userId, signed char session) {
    const int i = findUnit(session);
    if (i < 0) return COMCTRL_E_BUSY;
    (void)dbgPrintf("ServerService::onDisconnected unitId = %d, portId = %d\n", i, static_cast<int>(userId & 0xFFFF));
    return AbstractUnit::fromUnitComponentErr(m_units[i]->socketDisconnected(userId & 0xFFFF));
}

uint32 ServerService::onReceived(unsigned int userId, signed char session) {
    const int i = findUnit(session);
    if (i < 0) return COMCTRL_E_BUSY;
    return AbstractUnit::fromUnitComponentErr(m_units[i]->socketReceived(userId & 0xFFFF));
}

uint32 ServerService::onSent(unsigned int userId, signed char session) {
    const int i = findUnit(session);
    if (i < 0) return COMCTRL_E_BUSY;
    return AbstractUnit::fromUnitComponentErr(m_units[i]->socketSent(userId & 0xFFFF));
}

uint32 ServerService::onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) {
    const int i = findUnit(session);
    if (i < 0) return COMCTRL_E_BUSY;
    (void)dbgPrintf("ServerService::onCommunicationFailed unitId = %d, portId = %d, errCode = %d\n", i,
                    static_cast<int>(userId & 0xFFFF), static_cast<int>(error));
    return AbstractUnit::fromUnitComponentErr(m_units[i]->socketCommunicationFailed(userId & 0xFFFF, error));
}

}  // namespace ComControl
