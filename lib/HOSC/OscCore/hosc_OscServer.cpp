/*
 * Serves OSC requests over UDP and notifies clients of changes. Datagrams read from an interface's
 * listen socket are decoded, matched to a client by address and port and run as commands; answers
 * and notifications go into that client's queue, which sendToClient empties one datagram per call
 * under a rate limit. A client slot is taken at a first datagram and given back once nothing keeps
 * it busy. The receive, timer and notification paths share the active list, queues and scratch
 * members without a lock here, so their calls must not overlap. Listening starts in
 * updateInterfase, called directly or through initialize.
 */
#include "hosc_OscServer.h"

#include "hlib_cfg.h"
#include "hosc_OscErrorId.h"
#include "hosc_OscServerCommands.h"
#include "hosc_OscServerNotifications.h"
#include "hosc_OscUtil.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace HOSC {

namespace {

// Debug breaks and log lines name this file and a fixed line per cause.
constexpr const char* kFile = "lib/HOSC/OscCore/OscServer";
constexpr unsigned kLineNoInterface = 101;
constexpr unsigned kLineInterfaceTable = 105;
constexpr unsigned kLineCommandName = 112;
constexpr unsigned kLineBuffers = 130;
constexpr unsigned kLineNoClient = 136;
constexpr unsigned kLineClientTable = 140;
constexpr unsigned kLineListening = 210;
constexpr unsigned kLineListenFailed = 214;
constexpr unsigned kLineOversized = 402;

constexpr uint32 kBundleHead = 16;     // "#bundle", the time tag
constexpr uint32 kElementSize = 4;     // each bundle element's size word

// An address whose four bytes cannot be read equals nothing, not even itself, so the lookup by
// sender finds no client for it.
bool sameIPv4(const VCOM::VComSocketAddress& a, const VCOM::VComSocketAddress& b) {
    uint8 x[4];
    uint8 y[4];
    if (HLIB_FAILED(a.get(x, sizeof x)) || HLIB_FAILED(b.get(y, sizeof y))) return false;
    return std::memcmp(x, y, sizeof x) == 0;
}

// Built at the first call and kept. Client sockets bind to it with port 0, which leaves the choice
// of local port to the system.
const VCOM::VComSocketAddress& anyAddress() {
    static const VCOM::VComSocketAddress any(NETC_AF_INET, "0.0.0.0");
    return any;
}

}  // namespace

// The heap id is set ahead of the constructor, which already allocates. The result is null when
// there is no memory for the server object; a failed allocation inside the constructor ends in a
// debug break and leaves a null pointer that the later calls test.
IOscServer* createOscServer(HLIB::HeapId heap, uint8 userIdBase, uint32 interfaceCount, uint8 clientCount,
                            VCOM::IVComWakeupFunction* wakeup, OscNotifyFunction notifyFunction,
                            OscDeviceController* device, OscParameter* parameter, OscMeter* meter,
                            NetworkOrigin origin, bool optionalXY, bool echoAddressOnError) {
    setOscHeapId(heap);
    return new (std::nothrow) OscServer(userIdBase, interfaceCount, clientCount, wakeup, notifyFunction, device,
                                        parameter, meter, origin, optionalXY, echoAddressOnError);
}

uint32 destroyOscServer(IOscServer* server) {
    delete server;
    return HLIB_OK;
}

// Opens no socket. The models are initialized before the client table is built, because the table
// sizes the meter list of each session by the meter's address count.
OscServer::OscServer(uint8 userIdBase, uint32 interfaceCount, uint8 clientCount, VCOM::IVComWakeupFunction* wakeup,
                     OscNotifyFunction notifyFunction, OscDeviceController* device, OscParameter* parameter,
                     OscMeter* meter, NetworkOrigin origin, bool optionalXY, bool echoAddressOnError)
    : OscWireFormat(origin, optionalXY, echoAddressOnError), m_userIdBase(userIdBase),
      m_interfaceCount(interfaceCount), m_clientCount(clientCount), m_wakeup(wakeup), m_notifyFunction(notifyFunction),
      m_device(device), m_parameter(parameter), m_meter(meter), m_ownerTaskId(0), m_interfaces(nullptr),
      m_receiveBuffers(nullptr), m_sendBuffer(nullptr), m_clients(nullptr), m_postReceive(nullptr),
      m_current(nullptr) {
    (void)OscGetTaskId(&m_ownerTaskId);
    // A count of zero is reported and then raised to one, so that the table and the user id
    // arithmetic have at least one interface to work with.
    if (m_interfaceCount == 0) {
        hlib_cfg_dbgbrk(kFile, kLineNoInterface);
        m_interfaceCount = 1;
    }
    m_interfaces = new (std::nothrow) InterfaceData[m_interfaceCount];
    if (m_interfaces == nullptr) hlib_cfg_dbgbrk(kFile, kLineInterfaceTable);

    for (OscServerCommand* command : sServerCommmandTable) {
        const char* name = command->getCommandName();
        // A missing, empty or repeated name is reported and left out; with a repeated name the
        // first command keeps the word. The empty word therefore has no entry in the index built
        // below.
        if (name == nullptr || *name == '\0' || !m_commands.emplace(name, command).second) {
            hlib_cfg_dbgbrk(kFile, kLineCommandName);
        }
    }
    // The words stay in the map's keys for the server's life.
    for (const auto& [name, command] : m_commands) {
        // Linear probing from the word's hash: a taken slot sends the word on to the next one,
        // wrapping from 127 to 0. The map must be complete before this loop, since the slots hold
        // views of its keys.
        for (size_t i = commandHash(name);; i = (i + 1) % kCommandSlotCount) {
            if (m_commandIndex[i].command == nullptr) {
                m_commandIndex[i] = CommandSlot{name, command};
                break;
            }
        }
    }

    if (m_device != nullptr) (void)m_device->initialize(this);
    if (m_parameter != nullptr) (void)m_parameter->initialize(this);
    if (m_meter != nullptr) (void)m_meter->initialize();

    // One block holds the buffers of a whole receive pass: 300 datagrams of 1472 bytes are 441600
    // bytes, and datagram i starts at i * 1472.
    m_receiveBuffers = new (std::nothrow) uint8[kReceiveBuffers * kDatagramSize];
    m_sendBuffer = new (std::nothrow) uint8[kDatagramSize];
    if (m_receiveBuffers == nullptr || m_sendBuffer == nullptr) hlib_cfg_dbgbrk(kFile, kLineBuffers);
    m_receiveList.reserve(kReceiveBuffers);

    if (m_clientCount == 0) {
        hlib_cfg_dbgbrk(kFile, kLineNoClient);
        m_clientCount = 1;
    }
    buildClientTable(m_clientCount);
}

// Listen sockets are stopped before their table is freed. The client sockets get no explicit stop
// here and end with the destruction of the client table.
OscServer::~OscServer() {
    if (m_interfaces != nullptr) {
        for (uint32 i = 0; i < m_interfaceCount; ++i) (void)m_interfaces[i].socket.stop();
    }
    delete[] m_clients;
    delete[] m_interfaces;
    delete[] m_receiveBuffers;
    delete[] m_sendBuffer;
}

// Discards the clients of all interfaces. The active list is emptied first because it points into
// the table being deleted. If the new table cannot be allocated, m_clients stays null and
// registerSendSocketData refuses new senders.
void OscServer::buildClientTable(uint8 clientCount) {
    m_active.clear();
    delete[] m_clients;
    m_clients = new (std::nothrow) SendSocketData[clientCount];
    if (m_clients == nullptr) {
        hlib_cfg_dbgbrk(kFile, kLineClientTable);
        return;
    }
    const uint32 meters = m_meter != nullptr ? m_meter->getAddressNum() : 0;
    for (uint32 i = 0; i < clientCount; ++i) {
        SendSocketData& c = m_clients[i];
        // The client id belongs to the slot, not to the peer: with a base of 16 and 4 clients the
        // slots get 16 to 19. Notifications compare it with the source of a change to leave out
        // the client that made it.
        c.clientId = static_cast<uint8>(m_userIdBase + i);
        (void)c.session.stop();
        // Without meter addresses the list has no capacity and every meter start is refused.
        (void)c.session.initialize(meters);
    }
    // Room for every slot at once, so adding a client later does not reallocate the list.
    m_active.reserve(clientCount);
}

// Binds the server to new models and options and then opens one interface. The arguments are
// checked before anything changes, so a refused call leaves the running server as it was.
uint32 OscServer::initialize(uint8 clientCount, const VCOM::VComSocketAddress& address, uint16 replyPort,
                             uint16 listenPort, VCOM::IVComWakeupFunction* wakeup, OscNotifyFunction notifyFunction,
                             OscDeviceController& device, OscParameter& parameter, OscMeter& meter,
                             NetworkOrigin origin, bool optionalXY, bool echoAddressOnError, uint32 interface) {
    if (interface >= m_interfaceCount || clientCount == 0 || wakeup == nullptr || notifyFunction == nullptr ||
        m_interfaces == nullptr) {
        return HLIB_E_FAIL;
    }
    (void)m_interfaces[interface].socket.stop();
    (void)device.initialize(this);
    (void)parameter.initialize(this);
    (void)meter.initialize();
    // The members must point to the new models before the client table is rebuilt, which asks
    // m_meter for its address count.
    m_device = &device;
    m_parameter = &parameter;
    m_meter = &meter;
    // A changed client count rebuilds the table and so drops the clients of the other interfaces
    // too. With the same count the table stays, and updateInterfase releases just the clients of
    // this interface.
    if (clientCount != m_clientCount) {
        m_clientCount = clientCount;
        buildClientTable(clientCount);
    }
    m_clientCount = clientCount;
    m_wakeup = wakeup;
    m_notifyFunction = notifyFunction;
    setWireOptions(origin, optionalXY, echoAddressOnError);
    return updateInterfase(interface, address, replyPort, listenPort);
}

// Logs the outcome of a listen attempt and hands the result back unchanged.
uint32 OscServer::logListen(uint32 interface, uint32 result) const {
    const InterfaceData& itf = m_interfaces[interface];
    if (HLIB_FAILED(result)) {
        (void)hlib_cfg_devicelog_head(kFile, kLineListenFailed);
        (void)hlib_cfg_devicelog_msg("[E] OscServer::updateInterfase - cannot listen on port %u (0x%08X).\n",
                                     static_cast<unsigned>(itf.listenPort), result);
        return result;
    }
    // The configured port is the starting value; the socket is then asked for its actual port,
    // which differs when port 0 let the system choose.
    unsigned short port = itf.listenPort;
    (void)itf.socket.getLocalPort(port);
    _E_NETC_AF family = NETC_AF_INET;
    char text[64] = "?";
    (void)itf.address.get(family, text, sizeof text);
    (void)hlib_cfg_devicelog_head(kFile, kLineListening);
    (void)hlib_cfg_devicelog_msg("[i] OscServer::updateInterfase - listening on %s port %u.\n", text,
                                 static_cast<unsigned>(port));
    return result;
}

// Reopens the listen socket of one interface with new settings. Clients of that interface are
// released, those of other interfaces keep their sessions and queues.
uint32 OscServer::updateInterfase(uint32 interface, const VCOM::VComSocketAddress& address, uint16 replyPort,
                                  uint16 listenPort) {
    m_receiveList.clear();
    if (interface >= m_interfaceCount || m_clientCount == 0 || m_wakeup == nullptr || m_notifyFunction == nullptr ||
        m_interfaces == nullptr) {
        return HLIB_E_FAIL;
    }
    InterfaceData& itf = m_interfaces[interface];
    if (itf.socket.isConnected()) (void)itf.socket.stop();
    (void)clearSendSocketData(interface);
    // Released clients must leave the active list before their slots are taken again; otherwise a
    // reused slot would stand in the list twice.
    compactActive();
    // Stored before the socket starts, since logListen reads the address and port from here in the
    // failure case too.
    itf.address = address;
    itf.replyPort = replyPort;
    itf.listenPort = listenPort;
    // The listen socket's user id is the interface index itself; onReceived and
    // getServerIndexByUserId rely on that.
    uint32 r = itf.socket.start(interface, *m_wakeup);
    if (HLIB_SUCCEEDED(r)) r = itf.socket.listen(address, listenPort);
    if (HLIB_FAILED(r)) {
        (void)itf.socket.stop();
        (void)logListen(interface, r);
        return HLIB_E_FAIL;
    }
    (void)logListen(interface, r);
    return HLIB_OK;
}

// User ids below the interface count belong to listen sockets, the client sockets follow in blocks
// of m_clientCount. With 2 interfaces and 8 clients, interface 1 and slot 3 give 1 * 8 + 3 + 2 =
// 13. The interface is part of the id although the slots are one common pool.
uint32 OscServer::convSendUserId(uint32 interface, uint32 slot) const {
    return interface * m_clientCount + slot + m_interfaceCount;
}

// Matches on the port the client was registered with, not on sendPort, so a client whose answers
// were moved to another port is still recognized.
OscServer::SendSocketData* OscServer::getSendSocketData(const VCOM::VComSocketAddress& address, uint16 port) const {
    for (SendSocketData* c : m_active) {
        if (c->peerPort == port && sameIPv4(c->peerAddress, address)) return c;
    }
    return nullptr;
}

OscServer::SendSocketData* OscServer::getSendSocketDataByUserId(uint32 userId) const {
    for (SendSocketData* c : m_active) {
        if (c->socket.isConnected() && c->socket.getUserId() == userId) return c;
    }
    return nullptr;
}

// Answers for both kinds of socket: a listen socket's id is the index already, a client socket's
// id leads to the interface it was registered on. An id with no open client gives
// kUnknownServerIndex.
uint32 OscServer::getServerIndexByUserId(uint32 userId) const {
    if (userId < m_interfaceCount) return userId;
    const SendSocketData* c = getSendSocketDataByUserId(userId);
    return c != nullptr ? c->interfaceIndex : kUnknownServerIndex;
}

// Takes the first slot whose socket is closed. The result is null when the slots are all in use or
// when the socket cannot be set up; in both cases receivePass drops the datagram that asked for
// it.
OscServer::SendSocketData* OscServer::registerSendSocketData(uint32 interface, const VCOM::VComSocketAddress& address,
                                                             uint16 port) {
    if (interface >= m_interfaceCount || m_clients == nullptr || m_wakeup == nullptr || m_interfaces == nullptr ||
        m_clientCount == 0) {
        return nullptr;
    }
    // Clients in use are never evicted: a new sender waits until a slot is free.
    for (uint32 slot = 0; slot < m_clientCount; ++slot) {
        SendSocketData& c = m_clients[slot];
        if (c.socket.isConnected()) continue;
        // The order matters: start gives the socket its user id, listen binds it to a free local
        // port, sendTo sets the peer. A failure at one of these steps stops the socket, which
        // leaves the slot free for a later attempt.
        uint32 r = c.socket.start(convSendUserId(interface, slot), *m_wakeup);
        if (HLIB_SUCCEEDED(r)) r = c.socket.listen(anyAddress(), 0);
        if (HLIB_SUCCEEDED(r)) r = c.socket.sendTo(address, port);
        if (HLIB_FAILED(r) || !c.socket.isConnected()) {
            (void)c.socket.stop();
            return nullptr;
        }
        // Filled in after the socket is known to be open, so a failed attempt leaves no peer data
        // behind in a free slot.
        c.interfaceIndex = interface;
        c.peerAddress = address;
        c.peerPort = port;
        c.sendPort = port;
        (void)c.session.setTxPort(port);
        m_active.push_back(&c);
        return &c;
    }
    return nullptr;
}

// Returns the slot to its unused state but leaves the pointer in m_active, so that callers may
// release while walking the list. They must call compactActive before a new client can be
// registered. The client id stays, as it belongs to the slot.
void OscServer::releaseClient(SendSocketData& c) {
    (void)c.socket.stop();
    (void)c.peerAddress.initialize();
    c.peerPort = 0;
    c.sendPort = 0;
    c.interfaceIndex = kNoInterface;
    (void)c.session.stop();
    c.queue.clear();
    c.sendTimes.clear();
}

uint32 OscServer::clearSendSocketData(uint32 interface) {
    if (interface >= m_interfaceCount) return HLIB_E_FAIL;
    for (SendSocketData* c : m_active) {
        if (c->socket.isConnected() && c->interfaceIndex == interface) releaseClient(*c);
    }
    return HLIB_OK;
}

void OscServer::compactActive() {
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                  [](const SendSocketData* c) { return !c->socket.isConnected(); }),
                   m_active.end());
}

// A client may go once its answers have left the queue, its socket has send space and neither a
// keep-alive nor a meter is running. A sender of single requests thus holds its slot just until it
// has been answered.
bool OscServer::canReleaseSendSocketData(const SendSocketData& c) const {
    return c.queue.empty() && c.socket.getRemainSendBuff() != 0 && !c.session.isKeepAliveActive() &&
           !c.session.isMeterEnable();
}

void OscServer::releaseIdleClients() {
    for (SendSocketData* c : m_active) {
        if (c->socket.isConnected() && canReleaseSendSocketData(*c)) releaseClient(*c);
    }
    compactActive();
}

uint32 OscServer::registerPostReceiveCallback(IPostReceiveCallback* callback) {
    m_postReceive = callback;
    return HLIB_OK;
}

// The probe loops in the constructor and in getServerCommand have no bound of their own: they end
// at a matching word or at an empty slot.
static_assert(kServerCommandCount < OscServer::kCommandSlotCount, "the word table needs an empty slot");

size_t OscServer::commandHash(std::string_view word) {
    // Without this the character accesses below would read outside the word. The lookup then
    // probes from slot 0 and finds no match, as the empty word is not entered.
    if (word.empty()) return 0;
    const auto c = [&word](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(word[i])); };
    // For "set" this is 3 * 7 + 115 * 3 + 101 * 5 + 116 = 987, and 987 % 128 gives slot 91. Words
    // with equal sums share a start slot and are told apart by the comparison while probing.
    return (word.size() * 7 + c(0) * 3 + c(word.size() / 2) * 5 + c(word.size() - 1)) % kCommandSlotCount;
}

OscServerCommand* OscServer::getServerCommand(std::string_view word) const {
    // One probe sequence of the word table in place of the map's string comparisons.
    for (size_t i = commandHash(word);; i = (i + 1) % kCommandSlotCount) {
        const CommandSlot& slot = m_commandIndex[i];
        // An empty slot proves the word absent: the table was filled along the same probe order
        // and no entry is removed later.
        if (slot.command == nullptr) return nullptr;
        if (slot.word == word) return slot.command;
    }
}

// Socket events.

uint32 OscServer::onConnected(unsigned int, signed char) { return HLIB_OK; }
uint32 OscServer::onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) { return HLIB_OK; }
uint32 OscServer::onDisconnected(unsigned int, signed char) { return HLIB_OK; }
uint32 OscServer::onAccepted(unsigned int, signed char, signed char) { return HLIB_OK; }
uint32 OscServer::onCommunicationFailed(unsigned int, signed char, VCOM::CommError) { return HLIB_OK; }

uint32 OscServer::onReceived(unsigned int userId, signed char) {
    if (m_parameter == nullptr || m_interfaces == nullptr) return HLIB_E_FAIL;
    // Data on client sockets is never read.
    if (userId >= m_interfaceCount) return HLIB_OK;
    // The user id of a listen socket doubles as its index into m_interfaces.
    return receivePass(userId);
}

// Send space has become free: the next datagram of that client's queue goes out. An id without an
// open client is ignored.
uint32 OscServer::onSent(unsigned int userId, signed char) {
    if (SendSocketData* c = getSendSocketDataByUserId(userId)) (void)sendToClient(c);
    return HLIB_OK;
}

// Works in two stages: it first empties the socket into the buffers, up to 300 reads, and then
// handles the datagrams in order of arrival. Datagrams beyond the limit wait for a later pass.
uint32 OscServer::receivePass(uint32 interface) {
    InterfaceData& itf = m_interfaces[interface];
    m_receiveList.clear();
    bool failed = false;
    if (m_receiveBuffers != nullptr) {
        // A read the socket layer answers VCOM_E_OTHER took out one datagram it could not hand
        // over (longer than a buffer): skip it and go on. Such reads count, so a socket that
        // keeps failing cannot hold the thread.
        for (uint32 reads = 0; reads < kReceiveBuffers && m_receiveList.size() < kReceiveBuffers; ++reads) {
            ReceiveData rd;
            // The offset follows the number of datagrams kept, not the number of reads, so a
            // skipped read leaves no gap and its buffer is used again.
            rd.buffer = m_receiveBuffers + m_receiveList.size() * kDatagramSize;
            unsigned int got = 0;
            const uint32 r = itf.socket.receive(rd.buffer, kDatagramSize, got);
            if (r == VCOM::VCOM_E_OTHER) continue;
            // A read error ends the reading, but the datagrams already taken are still handled
            // below. The failure is returned afterwards, and the post-receive callback is then not
            // called.
            if (HLIB_FAILED(r)) {
                failed = true;
                break;
            }
            if (got == 0) break;
            rd.length = got;
            (void)itf.socket.receiveFrom(rd.address, rd.port);
            m_receiveList.push_back(rd);
        }
    }
    for (const ReceiveData& rd : m_receiveList) {
        // A fixed reply port replaces the sender's port also as part of the client's identity.
        // With reply port 9000, datagrams sent from ports 50000 and 50001 of one host share a
        // client; with 0 they become two clients.
        const uint16 port = itf.replyPort != 0 ? itf.replyPort : rd.port;
        SendSocketData* client = getSendSocketData(rd.address, port);
        if (client == nullptr) client = registerSendSocketData(interface, rd.address, port);
        if (client == nullptr) continue;
        // The decoder calls back into onOscMessage or onOscReceived without naming a client, so
        // the sender is passed through this member and is valid just during the decode.
        m_current = client;
        // A malformed packet is dropped whole, without an answer.
        (void)OscPacketDecoder::decodePacket(rd.buffer, rd.length, m_decoded, *this);
        m_current = nullptr;
        // With send space the answer leaves at once. Without it the socket's events are run, so
        // that a finished send reaches onSent, which carries on with the queue.
        if (client->socket.getRemainSendBuff() != 0) {
            (void)sendToClient(client);
        } else {
            (void)client->socket.runCallback(*this);
        }
    }
    m_receiveList.clear();
    if (failed) return HLIB_E_FAIL;
    if (m_postReceive != nullptr) (void)m_postReceive->onPostReceive();
    return HLIB_OK;
}

void OscServer::onOscMessage(const OscMessageData& message) {
    if (m_current != nullptr) (void)messageHandler(message, m_current);
}

void OscServer::onOscReceived(std::string_view address, OscMessageData& message) {
    if (m_current != nullptr) (void)handleRequest(address, message, m_current);
}

uint32 OscServer::messageHandler(const OscMessageData& message, SendSocketData* client) {
    return handleRequest(message.address, message, client);
}

// Parses the address, runs the command and queues the answer; sending is left to the caller. A
// client with a keep-alive gets an answer to each request, errors included. Others hear back only
// from a command that succeeded and wants a reply.
uint32 OscServer::handleRequest(std::string_view address, const OscMessageData& message, SendSocketData* client) {
    if (client == nullptr || address.empty()) return HLIB_E_FAIL;
    OscSessionData& session = client->session;
    OscErrorId error = static_cast<OscErrorId>(HLIB_OK);
    // Read as views into the datagram; the command takes its head as texts.
    const uint32 parsed = parseAddressPattern(address, &m_view, &error);
    if (parsed == HLIB_OK && m_view.kind != "req") error = OSC_E_UNKNOWN_COMMAND;
    OscServerCommand* command = getServerCommand(m_view.command);
    if (command == nullptr) error = OSC_E_UNKNOWN_COMMAND;
    m_view.copyTo(m_head);
    m_reply.clear();

    if (error == HLIB_OK) {
        // A request with a valid command counts as a sign of life; one refused for its address or
        // command does not restart the timer.
        if (session.isKeepAliveActive()) (void)session.setKeepAliveTimerReset();
        OscInfoAccessor info(m_device, m_parameter, m_meter, &session, false, message.leftOut);
        const uint32 result = command->run(client->clientId, m_head, message.args, info, &m_reply);
        // The command can change the session through info, so the port is compared after it has
        // run. Only sendPort follows; peerPort stays as the key by which later datagrams find this
        // client.
        if (session.getTxPort() != client->sendPort) {
            // A command may move the client's answers to another port of its address.
            client->sendPort = session.getTxPort();
            (void)client->socket.sendTo(client->peerAddress, client->sendPort);
        }
        const char* kind = result == 1 || result == 2 ? "okm" : "ok";
        // Asked again after the command, which may itself have started or ended the keep-alive:
        // the state it leaves behind decides whether an answer is due.
        if (session.isKeepAliveActive()) {
            if (HLIB_FAILED(result)) {
                kind = "error";
                // Values a failed command had already put into the reply are discarded, so the
                // error answer carries the error name alone.
                m_reply.clear();
                m_reply.emplace_back(std::string(getErrorName(result)));
            }
        } else if (!command->shouldReply() || HLIB_FAILED(result)) {
            return HLIB_OK;
        }
        queueAnswer(kind, *client);
        return HLIB_OK;
    }

    if (session.isKeepAliveActive()) {
        if (error == OSC_E_UNKNOWN_COMMAND) m_head.command = "unknown";
        m_reply.emplace_back(std::string(getErrorName(error)));
        queueAnswer("error", *client);
    }
    return HLIB_E_FAIL;
}

void OscServer::makeRoom(std::deque<OscMessageData>& queue) {
    // Runs until one place is free: a queue of 3100 shrinks to 3099, and the message added next
    // brings it back to the limit.
    while (queue.size() >= kQueueLimit) {
        // A newer state of a value follows a dropped change; a dropped answer or report is lost.
        auto const oldest = std::find_if(queue.begin(), queue.end(),
                                         [](const OscMessageData& m) { return m.droppable; });
        if (oldest != queue.end()) {
            queue.erase(oldest);
        } else {
            queue.pop_front();
        }
    }
}

// The returned message still holds the address and values of the one sent before, so the caller
// must overwrite address, args and leftOut. The reference holds until the queue changes again.
OscServer::OscMessageData& OscServer::queueSlot(SendSocketData& client, bool droppable) {
    std::deque<OscMessageData>& queue = client.queue;
    makeRoom(queue);
    // The storage of a message already sent: no allocation once it has held one as large.
    queue.push_back(std::move(m_spare));
    queue.back().droppable = droppable;
    return queue.back();
}

// Turns the request's own head into the answer's address by changing its kind, so m_head must
// still be that of the current request.
void OscServer::queueAnswer(const char* kind, SendSocketData& client) {
    m_head.kind = kind;
    OscMessageData& answer = queueSlot(client);
    writeAddress(m_head, answer.address);
    // The reply list is scratch: its values move into the answer, the answer's old storage
    // becomes the next reply list.
    answer.args.swap(m_reply);
    answer.leftOut = 0;
}

uint32 OscServer::pushMessage(const OscMessageData& message, SendSocketData* client, bool droppable) {
    if (client == nullptr) return HLIB_E_FAIL;
    // The spare message itself as the source cannot take the usual way: queueSlot would move its
    // content away before it was copied. Here it is copied into the queue and stays intact.
    if (&message == &m_spare) {
        std::deque<OscMessageData>& queue = client->queue;
        makeRoom(queue);
        queue.push_back(message);
        queue.back().droppable = droppable;
        return HLIB_OK;
    }
    OscMessageData& queued = queueSlot(*client, droppable);
    queued.address = message.address;
    queued.args = message.args;
    queued.leftOut = message.leftOut;
    return HLIB_OK;
}

void OscServer::dropOldSendTimes(std::deque<uint32>& times, uint32 now) {
    // Each count is appended after this drop, so the list runs in order within one window up to
    // its last count: what has left the window, whichever way the clock moved since, lies at
    // one end or the other.
    auto old = [now](uint32 t) { return now - t > kRateWindowMs; };
    while (!times.empty() && old(times.front())) times.pop_front();
    while (!times.empty() && old(times.back())) times.pop_back();
}

uint32 OscServer::takeDatagram(SendSocketData& client, uint8* out, uint32 capacity) {
    std::deque<OscMessageData>& queue = client.queue;
    if (out == nullptr || capacity < kBundleHead) return 0;
    // The sent message goes to m_spare instead of being destroyed, so that queueSlot can use its
    // storage for the next one.
    auto popFront = [this, &queue] {
        m_spare = std::move(queue.front());
        queue.pop_front();
    };
    // A message longer than a datagram can never leave: drop it rather than hold the queue.
    auto dropOversized = [&queue] {
        hlib_cfg_dbgbrk(kFile, kLineOversized);
        queue.pop_front();
    };
    // A lone message is measured by writing it.
    if (queue.size() == 1) {
        // A length of 0 means that the message did not fit; it is dropped and the call writes
        // nothing.
        const uint32 length = writeMessage(queue.front(), out, capacity);
        if (length == 0) {
            dropOversized();
        } else {
            popFront();
        }
        return length;
    }
    uint32 frontSize = 0;
    while (!queue.empty() && (frontSize = queue.front().size()) > capacity) dropOversized();
    if (queue.empty()) return 0;

    uint32 length = 0;
    // A front message too large for a bundle goes alone, so that no empty bundle is ever sent.
    if (queue.size() == 1 || frontSize + kElementSize > capacity - kBundleHead) {
        length = writeMessage(queue.front(), out, capacity);
        popFront();
    } else {
        // "#bundle", then the time tag that means at once.
        static constexpr uint8 kHead[kBundleHead] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
        std::memcpy(out, kHead, sizeof kHead);
        length = kBundleHead;
        for (bool first = true; !queue.empty(); first = false) {
            if (!first) frontSize = queue.front().size();
            if (capacity - length < frontSize + kElementSize) break;
            const uint32 n = writeMessage(queue.front(), out + length + kElementSize,
                                          capacity - length - kElementSize);
            popFront();
            if (n == 0) {
                length = 0;
                break;
            }
            const uint32 be = __builtin_bswap32(n);
            std::memcpy(out + length, &be, sizeof be);
            length += kElementSize + n;
        }
    }
    return length;
}

uint32 OscServer::sendToClient(SendSocketData* client) {
    if (client == nullptr) return HLIB_E_FAIL;
    std::deque<OscMessageData>& queue = client->queue;
    if (queue.empty() || client->socket.getRemainSendBuff() == 0 || m_sendBuffer == nullptr) return HLIB_OK;

    uint32 now = 0;
    (void)OscGet1msCount(&now);
    std::deque<uint32>& times = client->sendTimes;
    dropOldSendTimes(times, now);
    if (times.size() >= client->session.getMaxMessageNum()) return HLIB_OK;
    times.push_back(now);

    const uint32 length = takeDatagram(*client, m_sendBuffer, kDatagramSize);
    if (length == 0) return HLIB_OK;
    unsigned int sent = 0;
    (void)client->socket.send(m_sendBuffer, length, sent);
    return HLIB_OK;
}

void OscServer::queueNotification(const OscServerNotification& notification, SendSocketData* client,
                                  bool droppable) {
    OscCommandData head;
    std::vector<HVariant> args;
    (void)notification.makeNotification(&head, &args);
    OscMessageData message;
    (void)commandToMessage(head, args, &message);
    (void)pushMessage(message, client, droppable);
    (void)sendToClient(client);
}

uint32 OscServer::checkMeter(SendSocketData* client) {
    if (client == nullptr) return HLIB_E_FAIL;
    OscSessionData& session = client->session;
    (void)session.resetMeterStatusIterator();
    uint32 index = 0;
    uint32 interval = 0;
    bool due = false;
    bool queued = false;
    while (session.popMeterStatus(index, interval, due) == HLIB_OK) {
        if (!due || m_meter == nullptr) continue;
        OscServerNotificationMTR notification;
        if (HLIB_FAILED(notification.set(*m_meter, index))) continue;
        OscCommandData head;
        std::vector<HVariant> args;
        (void)notification.makeNotification(&head, &args);
        OscMessageData message;
        (void)commandToMessage(head, args, &message);
        (void)pushMessage(message, client, true);
        queued = true;
    }
    if (queued) (void)sendToClient(client);
    return HLIB_OK;
}

uint32 OscServer::onTimer() {
    for (SendSocketData* c : m_active) {
        if (!c->socket.isConnected()) continue;
        if (c->session.isKeepAliveActive() && c->session.isKeepAliveTimeout()) (void)c->session.stopKeepAlive();
        (void)checkMeter(c);
        (void)sendToClient(c);
        if (canReleaseSendSocketData(*c)) releaseClient(*c);
    }
    compactActive();
    return HLIB_OK;
}

uint32 OscServer::runSocketCallback(uint32 interface) {
    if (interface >= m_interfaceCount || m_interfaces == nullptr) return HLIB_E_FAIL;
    (void)m_interfaces[interface].socket.runCallback(*this);
    // Sending may not release a client, so the list holds still while it is walked.
    for (size_t i = 0; i < m_active.size(); ++i) (void)m_active[i]->socket.runCallback(*this);
    releaseIdleClients();
    return HLIB_OK;
}

// Changes from the models.

uint32 OscServer::onParameterChanged(uint8 source, uint32 index, uint32 x, uint32 y) {
    if (m_notifyFunction != nullptr) (void)m_notifyFunction(m_ownerTaskId, source, index, x, y);
    return HLIB_OK;
}

void OscServer::findSocketsToNotify(std::vector<SendSocketData*>& targets, uint8 source) const {
    targets.clear();
    for (SendSocketData* c : m_active) {
        if (c->socket.isConnected() && c->session.isKeepAliveActive() && c->clientId != source) targets.push_back(c);
    }
}

bool OscServer::hasChangeListener() const {
    for (const SendSocketData* c : m_active) {
        if (c->socket.isConnected() && c->session.isKeepAliveActive()) return true;
    }
    return false;
}

bool OscServer::shouldNotifyRaw(const SendSocketData& client, const OscParameter& parameter, uint32 index) const {
    if (client.session.getValueType() != OSC_VALUE_NORMALIZED) return true;
    std::vector<OscAddressAttrib> attribs;
    (void)parameter.getAttrib(attribs, index);
    for (const OscAddressAttrib& a : attribs) {
        if (a.type == OscAddressAttrib::TYPE_BINARY || a.type == OscAddressAttrib::TYPE_STRING) return true;
    }
    return false;
}

uint32 OscServer::onFoundDirty(uint8 source, uint32 index, uint32 x, uint32 y) {
    if (m_parameter == nullptr) return HLIB_E_FAIL;
    std::vector<SendSocketData*> targets;
    findSocketsToNotify(targets, source);
    for (SendSocketData* c : targets) {
        if (!c->session.isSubscribed(index)) continue;
        uint32 r;
        if (shouldNotifyRaw(*c, *m_parameter, index)) {
            OscServerNotificationSET n;
            r = n.set(source, *m_parameter, c->session, index, x, y);
            if (r != 2 && HLIB_SUCCEEDED(r)) queueNotification(n, c, true);
        } else {
            OscServerNotificationSETN n;
            r = n.set(source, *m_parameter, c->session, index, x, y);
            if (r != 2 && HLIB_SUCCEEDED(r)) queueNotification(n, c, true);
        }
        // The model's answer ends this change's fan-out.
        if (r == 2) return HLIB_OK;
        if (HLIB_FAILED(r)) return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 OscServer::onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) { return HLIB_E_FAIL; }

uint32 OscServer::onSnapshotChanged(uint8 source, const std::string& category, uint32 index, SSChangeReason reason) {
    if (m_parameter == nullptr) return HLIB_E_FAIL;
    OscSnapshotAttrib attrib;
    if (HLIB_FAILED(m_parameter->getSnapshotAttrib(attrib, category, index))) return HLIB_E_FAIL;
    return onSnapshotChangedCore(source, category, index, attrib.numText, reason);
}

uint32 OscServer::onSnapshotChanged(uint8 source, const std::string& category, const std::string& numText,
                                    SSChangeReason reason) {
    if (m_parameter == nullptr) return HLIB_E_FAIL;
    const uint32 count = m_parameter->getSnapshotNum(category);
    for (uint32 i = 0; i < count; ++i) {
        OscSnapshotAttrib attrib;
        if (HLIB_FAILED(m_parameter->getSnapshotAttrib(attrib, category, i))) continue;
        if (attrib.numText == numText) return onSnapshotChangedCore(source, category, i, numText, reason);
    }
    return HLIB_E_FAIL;
}

uint32 OscServer::onSnapshotChangedCore(uint8 source, const std::string& category, uint32 index,
                                        const std::string& numText, SSChangeReason reason) {
    std::vector<SendSocketData*> targets;
    findSocketsToNotify(targets, source);
    if (targets.empty()) return HLIB_OK;
    const HVariant cat(category);
    const HVariant text(numText);
    OscServerNotification byIndex;
    OscServerNotification byText;
    switch (reason) {
        case Recall: {
            OscServerNotificationSSRECALL_EX i;
            OscServerNotificationSSRECALLT_EX t;
            (void)i.set(cat, index);
            (void)t.set(cat, text);
            byIndex = i;
            byText = t;
            break;
        }
        case Current: {
            OscServerNotificationSSCURRENT_EX i;
            OscServerNotificationSSCURRENTT_EX t;
            (void)i.set(cat, index);
            (void)t.set(cat, text);
            byIndex = i;
            byText = t;
            break;
        }
        case Update: {
            OscServerNotificationSSUPDATE_EX i;
            OscServerNotificationSSUPDATET_EX t;
            (void)i.set(cat, index);
            (void)t.set(cat, text);
            byIndex = i;
            byText = t;
            break;
        }
        default:
            return HLIB_OK;
    }
    for (SendSocketData* c : targets) {
        queueNotification(c->session.getSnapshotType() == OSC_SNAPSHOT_TEXT ? byText : byIndex, c, true);
    }
    return HLIB_OK;
}

uint32 OscServer::onDeviceStatusChanged(const char* status, const char* value) {
    if (m_active.empty()) return HLIB_OK;
    OscServerNotificationDEVSTATUS n;
    if (HLIB_FAILED(n.set(status, value))) return HLIB_OK;
    for (SendSocketData* c : m_active) {
        if (c->socket.isConnected() && c->session.isKeepAliveActive()) queueNotification(n, c, true);
    }
    return HLIB_OK;
}

uint32 OscServer::onEventExecuted(uint8 source, const char* event, const std::vector<std::string>& args) {
    if (m_active.empty()) return HLIB_OK;
    OscServerNotificationEVENT n;
    if (HLIB_FAILED(n.set(event, args))) return HLIB_OK;
    std::vector<SendSocketData*> targets;
    findSocketsToNotify(targets, source);
    // The end of an editor's operation: kept when changes crowd the queue.
    for (SendSocketData* c : targets) queueNotification(n, c, false);
    return HLIB_OK;
}

}  // namespace HOSC
