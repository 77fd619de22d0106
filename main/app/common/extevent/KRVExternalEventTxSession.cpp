/*
 * Turns input port changes into command bytes sent over one TCP or UDP socket, using settings
 * cached from the parameter database. A port change goes through prepare, which connects if
 * needed, to the port's event, which records the state and sends its command or marks it pending.
 * Pending commands go out from checkPendingEvent, which the owner calls and onSent repeats after a
 * completed send. Socket events reach the polling task as a bare wake-up; runCallback delivers
 * them on its caller's thread. The cache, events and socket have no lock, so calls other than the
 * wake-up belong on one thread.
 */
#include "KRVExternalEventTxSession.h"

#include "VComAbstractTcpSocket.h"
#include "VComTcpClientSocket.h"
#include "VComUdpSocket.h"
#include "extevent_testclock.h"
#include "hlib_cfg.h"
#include "oswrap.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_UniqId.h"
#include "tms_Defs.h"

#include <cstring>
#include <new>

namespace extevent_detail {

// While this is null, now1ms uses the system's millisecond count; a function stored here replaces
// it.
std::atomic<uint32 (*)()> clock{nullptr};

}  // namespace extevent_detail

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/extevent/KRVExternalEventTxSession";
constexpr unsigned kAddressTextSize = 64;

uint32 now1ms() {
    if (auto source = extevent_detail::clock.load(std::memory_order_relaxed)) return source();
    uint32 count = 0;
    (void)oswrap_Get1msCount(&count);
    return count;
}

// The longest command a socket can ever take: larger ones would stay pending for ever.
uint32 socketCapacity(VCOM::IVCom* socket) {
    if (dynamic_cast<VCOM::VComUdpSocket*>(socket) != nullptr) return VCOM::VComUdpSocket::kMaxDatagram;
    if (dynamic_cast<VCOM::VComAbstractTcpSocket*>(socket) != nullptr) return VCOM::VComAbstractTcpSocket::kStream;
    return 0xFFFFFFFFu;
}

std::string addressText(const VCOM::VComSocketAddress& address) {
    _E_NETC_AF family = NETC_AF_INET;
    char text[kAddressTextSize] = {};
    if (HLIB_FAILED(address.get(family, text, sizeof(text)))) return std::string();
    return text;
}

bool isUnspecified(const VCOM::VComSocketAddress& address) {
    // Zeroed first: if get writes nothing, the address counts as unspecified, and connect refuses
    // it as a destination.
    unsigned char bytes[16] = {};
    (void)address.get(bytes, sizeof(bytes));
    for (unsigned char b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

// ---- one port ----

uint32 ExternalEventTxEvent::CommandData::getCommandData(unsigned char const** data, unsigned int* count) const {
    // Settings of another type make this a port without a command: send returns 0 for it and
    // nothing goes out.
    if (data == nullptr || count == nullptr || command.getType() != HVariant::BIN || size.getType() != HVariant::UINT)
        return HLIB_E_FAIL;
    const uint32 held = command.getBinaryLength();
    // The size setting can shorten the command but not reach past its bytes: 10 wanted with 4 held
    // gives 4, and 3 wanted gives 3.
    const uint32 wanted = size.toUInt32();
    *data = command.toBinary();
    *count = wanted < held ? wanted : held;
    return HLIB_OK;
}

ExternalEventTxEvent::ExternalEventTxEvent() : m_state(ACTIVE_STATE_UNKNOWN), m_pending(false) {}

uint32 ExternalEventTxEvent::clear() {
    for (CommandData& c : m_commands) {
        (void)c.command.clear();
        (void)c.size.clear();
    }
    m_comment.clear();
    m_state = ACTIVE_STATE_UNKNOWN;
    m_pending = false;
    return HLIB_OK;
}

uint32 ExternalEventTxEvent::refreshCache(HVariant const& onCommand, HVariant onSize, HVariant const& offCommand,
                                          HVariant const& offSize, HVariant const& comment) {
    bool changed = false;
    auto take = [&](HVariant& stored, const HVariant& value) {
        // Two unset values are the same setting.
        if (!stored.isValid() && !value.isValid()) return;
        if (stored != value) {
            stored = value;
            changed = true;
        }
    };
    take(m_commands[0].command, onCommand);
    take(m_commands[0].size, onSize);
    take(m_commands[1].command, offCommand);
    take(m_commands[1].size, offSize);
    // Equal settings keep the state, so a mere re-read does not cause another send. After a change
    // the state is unknown, and the next setInputValue sends the new command even if the input is
    // at the same level as before.
    if (changed) {
        m_state = ACTIVE_STATE_UNKNOWN;
        m_pending = false;
    }
    m_comment = comment.toStdString();
    return HLIB_OK;
}

uint32 ExternalEventTxEvent::setActiveState(bool on, VCOM::IVCom* socket, bool force) {
    const ActiveState state = flagToActiveState(on);
    if (!force && state == m_state) return HLIB_OK;
    // The state is stored before the send and stays even if that fails, so the same level is not
    // sent again without force. A command left pending goes out through resend instead.
    m_state = state;
    return send(socket);
}

uint32 ExternalEventTxEvent::send(VCOM::IVCom* socket) {
    if (socket == nullptr) return HLIB_E_FAIL;
    if (m_state == ACTIVE_STATE_UNKNOWN) return HLIB_OK;
    // Only a flag is kept for a pending command, not its bytes, and the command is looked up from
    // the current state. A port that turns on and then off while the socket is full therefore
    // sends just the off command later.
    m_pending = false;
    const CommandData& entry = m_commands[activeStateToCommandType(m_state)];
    unsigned char const* data = nullptr;
    unsigned int count = 0;
    if (HLIB_FAILED(entry.getCommandData(&data, &count)) || count == 0) return HLIB_OK;
    // Compared with the socket's whole capacity, not the room left now: a command that can never
    // fit is dropped, while one that only has to wait becomes pending below.
    if (count > socketCapacity(socket)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // A command is handed over whole or not at all: with 100 bytes to send and 60 free, it waits.
    if (socket->isConnected() && socket->getRemainSendBuff() >= count) {
        unsigned int sent = 0;
        return HLIB_FAILED(socket->send(data, count, sent)) ? HLIB_E_FAIL : HLIB_OK;
    }
    m_pending = true;
    return 1;
}

// ---- the session ----

const char* const ExternalEventTxSession::m_AddressString[ADDR_NUM] = {
    "CommType", "IPAddress", "PortNo", "Command", "CommandSize", "Comments", "DisconnectTime", "EOLType",
    "InPort/Status"};

uint32 ExternalEventTxSession::ExternalEventVComWakeupFunction::wakeup(unsigned short userId, VCOM::IVCom&) {
    // The target is loaded once, so a setTarget(nullptr) between the test and the call cannot lead
    // to a call through null.
    if (IExternalEventWakeupFunction* target = m_target.load()) (void)target->wakeup(userId);
    return HLIB_OK;
}

ExternalEventTxSession::ExternalEventTxSession()
    : m_destPort(0), m_roundRobin(0), m_socket(nullptr), m_lastSent(0), m_uniqId(0xFFFFFFFFu) {
    (void)m_localAddress.initialize();
    (void)m_destAddress.initialize();
}

ExternalEventTxSession::~ExternalEventTxSession() { (void)clear(); }

PDB::IParameterDB& ExternalEventTxSession::database() const {
    PDB::IParameterDB* db = PDB::findPDB("Component", PDB::gPDBCollection);
    return db != nullptr ? *db : PDB::gPDBCollection[PDB::ParameterDBCollection::kMaxSlots];
}

HVariant ExternalEventTxSession::read(SettingsAddress which, unsigned int x, unsigned int y) const {
    HVariant value;
    (void)database().getVariant(value, m_addressIds[which], x, y, nullptr, 0);
    return value;
}

void ExternalEventTxSession::deleteSocket() {
    delete m_socket;
    m_socket = nullptr;
}

uint32 ExternalEventTxSession::clear() {
    (void)disconnect();
    m_commType.clear();
    (void)m_localAddress.initialize();
    (void)m_destAddress.initialize();
    m_destPort = 0;
    m_events.clear();
    m_roundRobin = 0;
    // The socket first: until it is gone the polling task may still wake through the target.
    deleteSocket();
    m_wakeup.setTarget(nullptr);
    return HLIB_OK;
}

uint32 ExternalEventTxSession::initialize(unsigned int uniqId, IExternalEventWakeupFunction* wakeup) {
    (void)clear();
    m_wakeup.setTarget(wakeup);
    // Needed before refreshCache, because createSocket passes the id to the socket's start.
    m_uniqId = uniqId;
    PDB::IParameterDB& db = database();
    for (uint32 i = 0; i < ADDR_NUM; ++i) m_addressIds[i] = db.getAddressId(PDB::UniqId(uniqId), m_AddressString[i]);
    return refreshCache();
}

uint32 ExternalEventTxSession::refreshCache() {
    // The x size of "Command" is the number of input ports. With none, the setup is not read
    // either, so a session that was just cleared stays without a socket.
    const uint32 ports = database().paramInfo(m_addressIds[ADDR_COMMAND]).xSize();
    if (ports == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    (void)refreshSetupCache();
    // Ports that survive the resize keep their state unless refreshEventCache finds a changed
    // command. Pointers from event() may go stale here.
    m_events.resize(ports);
    for (uint32 p = 0; p < ports; ++p) (void)refreshEventCache(p);
    m_roundRobin = 0;
    return HLIB_OK;
}

void ExternalEventTxSession::createSocket() {
    deleteSocket();
    // connect casts m_socket according to m_commType, so the two must match; a new comm type has
    // to come with a new socket from here.
    if (m_commType == "TCP")
        m_socket = new (std::nothrow) VCOM::VComTcpClientSocket();
    else if (m_commType == "UDP")
        m_socket = new (std::nothrow) VCOM::VComUdpSocket();
    if (m_socket != nullptr)
        (void)m_socket->start(m_uniqId, m_wakeup);
    else
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
}

void ExternalEventTxSession::dropDestination() {
    (void)m_destAddress.initialize();
    m_destPort = 0;
    // A fresh socket: an open one would still reach the old destination.
    if (m_socket != nullptr && m_socket->isConnected()) createSocket();
}

uint32 ExternalEventTxSession::refreshSetupCache() {
    const std::string previousAddress = addressText(m_destAddress);
    const uint16 previousPort = m_destPort;

    const std::string commType = read(ADDR_COMM_TYPE, 0, 0).toStdString();
    if (commType != m_commType) {
        m_commType = commType;
        createSocket();
    }

    const HVariant address = read(ADDR_IP_ADDRESS, 0, 0);
    const HVariant port = read(ADDR_PORT_NO, 0, 0);
    // A destination or port of another type cannot be used: the session then sends nowhere
    // rather than to what was configured before.
    if (address.getType() != HVariant::STR || HLIB_FAILED(m_destAddress.set(NETC_AF_INET, address.toString())) ||
        port.getType() != HVariant::UINT) {
        dropDestination();
        return HLIB_E_FAIL;
    }
    // Keeps the low 16 bits: 70000 becomes 4464, and 65536 becomes 0, which connect refuses.
    m_destPort = static_cast<uint16>(port.toUInt32() & 0xFFFFu);

    if (addressText(m_destAddress) == previousAddress && m_destPort == previousPort) return HLIB_OK;
    if (m_socket == nullptr || !m_socket->isConnected()) return HLIB_OK;
    // Closing is enough for TCP: the next port change or pending resend finds no link and connects
    // to the new destination. The session's own disconnect() would also clear the address just
    // read.
    if (m_commType == "TCP") return HLIB_FAILED(m_socket->disconnect()) ? HLIB_E_FAIL : HLIB_OK;
    if (m_commType == "UDP") {
        auto* udp = static_cast<VCOM::VComUdpSocket*>(m_socket);
        return HLIB_FAILED(udp->sendTo(m_destAddress, m_destPort)) ? HLIB_E_FAIL : HLIB_OK;
    }
    return HLIB_OK;
}

uint32 ExternalEventTxSession::refreshEventCache(unsigned int port) {
    if (port >= m_events.size()) return HLIB_E_FAIL;
    // In the database y = 1 holds the on command and y = 0 the off command, while in m_commands on
    // is entry 0 and off is entry 1.
    return m_events[port].refreshCache(read(ADDR_COMMAND, port, 1), read(ADDR_COMMAND_SIZE, port, 1),
                                       read(ADDR_COMMAND, port, 0), read(ADDR_COMMAND_SIZE, port, 0),
                                       read(ADDR_COMMENTS, port, 0));
}

uint32 ExternalEventTxSession::setOwnIPAddress(char const* address) {
    if (address == nullptr) return HLIB_E_FAIL;
    return HLIB_FAILED(m_localAddress.set(NETC_AF_INET, address)) ? HLIB_E_FAIL : HLIB_OK;
}

uint32 ExternalEventTxSession::connect() {
    if (m_socket == nullptr) return HLIB_E_FAIL;
    if (m_commType != "TCP" && m_commType != "UDP") return HLIB_OK;
    // 0.0.0.0 (what disconnect leaves) or port 0 would be delivered to this host.
    if (isUnspecified(m_destAddress) || m_destPort == 0) return HLIB_E_FAIL;
    const VCOM::VComSocketAddress any(NETC_AF_INET, "0.0.0.0");
    if (m_commType == "TCP") {
        // Before the own address is known the link leaves from any local address.
        const VCOM::VComSocketAddress& local = isUnspecified(m_localAddress) ? any : m_localAddress;
        auto* tcp = static_cast<VCOM::VComTcpClientSocket*>(m_socket);
        return HLIB_FAILED(tcp->connect(local, m_destAddress, m_destPort)) ? HLIB_E_FAIL : HLIB_OK;
    }
    auto* udp = static_cast<VCOM::VComUdpSocket*>(m_socket);
    // Port 0 leaves the choice of the local port to the system. The results are combined so that a
    // failure of either call shows.
    uint32 r = udp->listen(any, 0);
    r |= udp->sendTo(m_destAddress, m_destPort);
    return r;
}

// The port number is kept, but with the address reset connect refuses until refreshSetupCache has
// read it again. The reset happens even when the call fails for want of a socket.
uint32 ExternalEventTxSession::disconnect() {
    (void)m_destAddress.initialize();
    if (m_socket == nullptr) return HLIB_E_FAIL;
    if (m_commType == "TCP") return HLIB_FAILED(m_socket->disconnect()) ? HLIB_E_FAIL : HLIB_OK;
    return HLIB_OK;
}

uint32 ExternalEventTxSession::isConnected() const {
    if (m_socket == nullptr) return 0;
    if (m_commType == "TCP") return m_socket->isConnected() ? 1 : 0;
    if (m_commType == "UDP") return 2;
    return 0;
}

ExternalEventTxEvent* ExternalEventTxSession::prepare(unsigned int port) {
    if (port >= m_events.size() || m_socket == nullptr) return nullptr;
    // The result is ignored: send tests the link itself and leaves the command pending while it is
    // not up.
    if (!m_socket->isConnected()) (void)connect();
    return &m_events[port];
}

uint32 ExternalEventTxSession::setInputValue(unsigned int port, bool on) { return setActiveState(port, on, false); }

uint32 ExternalEventTxSession::setActiveState(unsigned int port, bool on, bool force) {
    ExternalEventTxEvent* e = prepare(port);
    return e != nullptr ? e->setActiveState(on, m_socket, force) : HLIB_E_FAIL;
}

uint32 ExternalEventTxSession::testTrigger(unsigned int port, bool on) { return setActiveState(port, on, true); }

uint32 ExternalEventTxSession::resend(unsigned int port) {
    ExternalEventTxEvent* e = prepare(port);
    return e != nullptr ? e->resend(m_socket) : HLIB_E_FAIL;
}

uint32 ExternalEventTxSession::checkPendingEvent() {
    bool anyPending = false;
    for (const ExternalEventTxEvent& e : m_events) anyPending = anyPending || e.isPending();
    if (m_commType == "TCP" && m_socket != nullptr && m_socket->isConnected() && !anyPending) {
        // Data still queued: not idle yet.
        if (m_socket->getRemainSendBuff() != VCOM::VComAbstractTcpSocket::kStream) return HLIB_OK;
        const HVariant limit = read(ADDR_DISCONNECT_TIME, 0, 0);
        // A limit of 5000 closes the link once the difference reaches 5000; a limit of 0 closes it
        // at the first check with an empty buffer. The socket is closed directly, so the
        // destination stays and the next command can reconnect.
        if (TMS::diffTime(now1ms(), m_lastSent) < limit.toUInt32()) return HLIB_OK;
        (void)m_socket->disconnect();
        return HLIB_OK;
    }
    const uint32 n = static_cast<uint32>(m_events.size());
    if (m_roundRobin >= n) m_roundRobin = 0;
    for (uint32 visited = 0; visited < n; ++visited) {
        ExternalEventTxEvent& e = m_events[m_roundRobin];
        if (e.isPending() && m_socket != nullptr) {
            if (!m_socket->isConnected()) (void)connect();
            // A port that still has to wait keeps m_roundRobin, so the next call starts with it:
            // with three ports and port 1 waiting, the order is then 1, 2, 0. A refused command
            // does not hold up the ports after it.
            if (e.resend(m_socket) == 1) return HLIB_OK;
        }
        m_roundRobin = m_roundRobin + 1 < n ? m_roundRobin + 1 : 0;
    }
    return HLIB_OK;
}

uint32 ExternalEventTxSession::runCallback() {
    if (m_socket != nullptr) (void)m_socket->runCallback(*this);
    return HLIB_OK;
}

uint32 ExternalEventTxSession::onFoundChangedParameter(PDB::IParameterDB& db, unsigned int c, unsigned int a,
                                                       unsigned int x, unsigned int) {
    const uint32 instance = db.instanceId();
    for (uint32 i = 0; i < ADDR_NUM; ++i) {
        const PDB::AddressId& id = m_addressIds[i];
        if (id.instanceId() != instance || id.componentIndex() != c || id.addressIndex() != a) continue;
        switch (i) {
            case ADDR_COMM_TYPE:
            case ADDR_IP_ADDRESS:
            case ADDR_PORT_NO:
                (void)refreshSetupCache();
                break;
            case ADDR_COMMAND:
            case ADDR_COMMAND_SIZE:
            case ADDR_COMMENTS:
                (void)refreshEventCache(x);
                break;
            // A new "DisconnectTime" needs no refresh, because checkPendingEvent reads it from the
            // database at each idle check.
            default:
                break;
        }
    }
    return HLIB_OK;
}

// A new link counts as busy from its opening: the last completed send may be one of an earlier
// link, and the idle close would otherwise end this one before its first send completes.
uint32 ExternalEventTxSession::onConnected(unsigned int, signed char) {
    m_lastSent = now1ms();
    return HLIB_OK;
}
// A pending command keeps its flag here, and checkPendingEvent tries to connect again while the
// socket is not connected.
uint32 ExternalEventTxSession::onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) { return HLIB_OK; }
uint32 ExternalEventTxSession::onDisconnected(unsigned int, signed char) { return HLIB_OK; }
uint32 ExternalEventTxSession::onAccepted(unsigned int, signed char, signed char) { return HLIB_OK; }
uint32 ExternalEventTxSession::onReceived(unsigned int, signed char) { return HLIB_OK; }

uint32 ExternalEventTxSession::onSent(unsigned int, signed char) {
    // The stamp has to come before checkPendingEvent, whose idle check would otherwise measure
    // from an older send and could close a link that was just used.
    m_lastSent = now1ms();
    (void)checkPendingEvent();
    return HLIB_OK;
}

uint32 ExternalEventTxSession::onCommunicationFailed(unsigned int, signed char, VCOM::CommError) { return HLIB_OK; }

}  // namespace KRV
