/*
 * Runs an ADM-OSC endpoint over UDP: datagrams are read in a pass per interface, split into OSC
 * messages and applied to the parameter model, and queries are answered. Each sender is given a
 * client slot, which holds its session, reply queue and reply socket. Sets to objects are held and
 * joined across a pass and must be written before a query reads, a client slot is taken or the
 * pass ends. Replies wait in the client's queue and leave as single messages or bundles from
 * socket callbacks and the timer, under a rate limit. Clients with nothing left to send are then
 * released and their slots reused.
 */
#include "admosc_AdmOscServer.h"

#include "admosc_AdmOscAddress.h"
#include "admosc_AdmOscPacket.h"
#include "hlib_cfg.h"
#include "ossupport_Network.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ADMOSC {

namespace {

constexpr char const* kFile = "lib/AdmOscServer/Core/AdmOscServer";
// These go with kFile into the debug and log calls as the position, so each value marks one place
// and must stay distinct.
constexpr unsigned kLineNoInterfaces = 1;
constexpr unsigned kLineNoClients = 2;
constexpr unsigned kLineAllocation = 3;
constexpr unsigned kLineSelfReply = 4;

// "#bundle\0" and the time tag; each element adds its 4-byte size.
constexpr uint32 kBundleHead = 16;
constexpr uint32 kElementSize = 4;

// Rounds up to the next multiple of four, the alignment OSC requires: 9 gives 12 and 8 stays 8.
// Callers add a string's terminating zero before calling.
uint32 pad4(uint64 n) {
    return static_cast<uint32>((n + 3) & ~uint64{3});
}

uint32 ipv4Of(const VCOM::VComSocketAddress& address) {
    unsigned char b[4] = {0, 0, 0, 0};
    (void)address.get(b, sizeof b);
    return static_cast<uint32>(b[0]) << 24 | static_cast<uint32>(b[1]) << 16 |
           static_cast<uint32>(b[2]) << 8 | b[3];
}

VCOM::VComSocketAddress anyAddress() {
    return VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0");
}

bool encodable(const AdmOscVariant& v) {
    return v.type() != DT_INVALID;
}

// The C++ type handed to the stream selects the OSC type tag, so the casts decide what the
// receiver sees. A change to a case here needs the same change in encodedSize.
void writeArgument(osc::OutboundPacketStream& s, const AdmOscVariant& v) {
    switch (v.type()) {
    case DT_CHAR:
        s << static_cast<char>(v.getDouble());
        break;
    case DT_BOOL:
        s << v.getBool();
        break;
    case DT_STRING:
        // An empty string goes out as one space; encodedSize makes the same substitution, so both
        // agree on the length.
        s << (v.text()[0] != '\0' ? v.text() : " ");
        break;
    case DT_INT32:
        s << static_cast<osc::int32>(v.getDouble());
        break;
    case DT_INT64: {
        // Set beforehand so that a defined value is written whatever roundToInt64 reports.
        int64 h = 0;
        (void)roundToInt64(v.getDouble(), h);
        s << static_cast<osc::int64>(h);
        break;
    }
    case DT_FLOAT:
        s << toFloatSaturated(v.getDouble());
        break;
    case DT_DOUBLE:
        s << v.getDouble();
        break;
    default:
        break;
    }
}

void writeMessage(osc::OutboundPacketStream& s, const AdmOscServer::AdmOscMessageData& m) {
    s << osc::BeginMessage(m.address.c_str());
    for (const AdmOscVariant& v : m.args)
        writeArgument(s, v);
    s << osc::EndMessage;
}

} // namespace

// Allocation failures raise no exception here: the pointers stay null and the methods test them
// before use. The parameter model is kept by reference and must outlive its use by the server. It
// receives this object last, when the buffers and slots are in place.
AdmOscServer::AdmOscServer(uint8 firstClientNo, uint32 interfaceCount, uint8 clientCount,
                           AdmOscParameter& parameter, VCOM::IVComWakeupFunction* wakeup)
    : m_firstClientNo(firstClientNo), m_interfaceCount(interfaceCount), m_clientCount(clientCount),
      m_parameter(parameter), m_wakeup(wakeup), m_taskId(0), m_selfReplyLogged(false) {
    (void)AdmOscGetTaskId(&m_taskId);
    if (m_interfaceCount == 0) {
        (void)hlib_cfg_dbgbrk(kFile, kLineNoInterfaces);
        m_interfaceCount = 1;
    }
    // A count of zero would make getServerIndexByUserId divide by zero, so at least one slot
    // exists.
    if (m_clientCount == 0) {
        (void)hlib_cfg_dbgbrk(kFile, kLineNoClients);
        m_clientCount = 1;
    }
    m_interfaces.reset(new (std::nothrow) InterfaceData[m_interfaceCount]);
    m_clients.reset(new (std::nothrow) SendSocketData[m_clientCount]);
    m_receiveBuffers.reset(new (std::nothrow) uint8[kReceiveBuffers * kDatagramSize]);
    m_sendBuffer.reset(new (std::nothrow) uint8[kDatagramSize]);
    if (!m_interfaces || !m_clients || !m_receiveBuffers || !m_sendBuffer) {
        (void)hlib_cfg_dbgbrk(kFile, kLineAllocation);
    }
    if (m_clients) {
        for (uint32 s = 0; s < m_clientCount; ++s) {
            // The client number belongs to the slot, not to the peer: with a first number of 10
            // and 4 slots, they are 10 to 13. releaseClient leaves it alone for that reason.
            m_clients[s].clientNo = static_cast<uint8>(m_firstClientNo + s);
            (void)m_clients[s].session.initialize();
        }
    }
    // A pass stores at most kReceiveBuffers entries and clear keeps the capacity, so receiving
    // does not grow this list.
    m_receiveList.reserve(kReceiveBuffers);
    m_active.reserve(m_clientCount);
    (void)m_parameter.initialize(this);
}

AdmOscServer::~AdmOscServer() {
    if (m_clients) {
        for (uint32 s = 0; s < m_clientCount; ++s)
            (void)m_clients[s].socket.stop();
    }
    if (m_interfaces) {
        for (uint32 i = 0; i < m_interfaceCount; ++i)
            (void)m_interfaces[i].socket.stop();
    }
}

// Must match what writeMessage produces, because sendToClient decides from it what fits a
// datagram. The 2 added to the argument count is the comma before the type tags and their
// terminating zero. For "/adm/obj/1/azim" with one float: 15 + 1 characters give 16, the tags 3
// padded to 4, the value 4, in all 24 bytes.
uint32 AdmOscServer::encodedSize(const AdmOscMessageData& message) {
    uint32 size = pad4(message.address.size() + 1) + pad4(message.args.size() + 2);
    for (const AdmOscVariant& v : message.args) {
        switch (v.type()) {
        // A bool has no argument bytes; its value is the type tag itself, T or F.
        case DT_BOOL:
            break;
        case DT_STRING:
            size += pad4(std::strlen(v.text() != nullptr && v.text()[0] ? v.text() : " ") + 1);
            break;
        case DT_INT64:
        case DT_DOUBLE:
            size += 8;
            break;
        // OSC carries a char in 32 bits, so it takes as much room as an int32 or a float.
        default:
            size += 4;
            break;
        }
    }
    return size;
}

// Socket events.

uint32 AdmOscServer::onConnected(unsigned int, signed char) {
    return HLIB_OK;
}
uint32 AdmOscServer::onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) {
    return HLIB_OK;
}
uint32 AdmOscServer::onDisconnected(unsigned int, signed char) {
    return HLIB_OK;
}
uint32 AdmOscServer::onAccepted(unsigned int, signed char, signed char) {
    return HLIB_OK;
}
uint32 AdmOscServer::onCommunicationFailed(unsigned int, signed char, VCOM::CommError) {
    return HLIB_OK;
}

// User ids below the interface count are interface indexes, as updateInterface starts those
// sockets with them. Higher ids belong to client sockets, whose incoming data is not read here.
uint32 AdmOscServer::onReceived(unsigned int userId, signed char) {
    if (!m_interfaces)
        return HLIB_E_FAIL;
    if (userId >= m_interfaceCount)
        return HLIB_OK;
    return receivePass(userId);
}

// Keeps a long queue moving: each call puts at most one datagram on the socket, and the report
// that it went out brings the next, as far as the rate limit allows.
uint32 AdmOscServer::onSent(unsigned int userId, signed char) {
    if (SendSocketData* c = getSendSocketDataByUserId(userId))
        (void)sendToClient(c);
    return HLIB_OK;
}

// Model callbacks: nothing is notified over ADM-OSC.

uint32 AdmOscServer::onParameterChanged(uint8, uint32, uint32, uint32) {
    return HLIB_OK;
}
uint32 AdmOscServer::onFoundDirty(uint8, uint32, uint32, uint32) {
    return HLIB_OK;
}
uint32 AdmOscServer::onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) {
    return HLIB_OK;
}
uint32 AdmOscServer::onSnapshotChanged(uint8, std::string const&, uint32, SSChangeReason) {
    return HLIB_OK;
}
uint32 AdmOscServer::onSnapshotChanged(uint8, std::string const&, std::string const&, SSChangeReason) {
    return HLIB_OK;
}

// Interfaces and clients.

void AdmOscServer::refreshHostAddresses() {
    // Cleared first, so after a failed query the list is empty and isOwnEndpoint recognises
    // loopback addresses alone. The list is renewed when an interface is opened, not in between.
    m_hostAddresses.clear();
    std::vector<OSSUPPORT::NetworkInterface> list;
    if (HLIB_FAILED(OSSUPPORT::GetNetworkInterfaces(list)))
        return;
    for (const OSSUPPORT::NetworkInterface& n : list) {
        bool dhcp = false;
        OSSUPPORT::IPv4Address address;
        OSSUPPORT::IPv4Address mask;
        OSSUPPORT::IPv4Address gateway;
        // An adapter whose settings cannot be read is passed over without losing the others.
        if (HLIB_FAILED(OSSUPPORT::GetIPSettings(n.name.c_str(), dhcp, address, mask, gateway, true)))
            continue;
        if (!address.isSet())
            continue;
        unsigned char a = 0, b = 0, c = 0, d = 0;
        address.get(a, b, c, d);
        // Same byte order as ipv4Of, since the two are compared as plain numbers.
        m_hostAddresses.push_back(static_cast<uint32>(a) << 24 | static_cast<uint32>(b) << 16 |
                                  static_cast<uint32>(c) << 8 | d);
    }
}

uint32 AdmOscServer::updateInterface(uint32 interface, const VCOM::VComSocketAddress& address,
                                     uint16 transmitPort, uint16 receivePort) {
    m_receiveList.clear();
    if (interface >= m_interfaceCount || !m_clients || m_wakeup == nullptr || !m_interfaces)
        return HLIB_E_FAIL;
    InterfaceData& itf = m_interfaces[interface];
    (void)itf.socket.stop();
    // The interface's clients go with its old socket. releaseClient leaves their pointers in
    // m_active, as erasing them here would disturb the loop; compactActive removes them
    // afterwards.
    for (SendSocketData* c : m_active) {
        if (c->interfaceIndex == interface)
            releaseClient(*c);
    }
    compactActive();
    // The interface index serves as the user id, which lets onReceived use the id directly as an
    // index.
    uint32 r = itf.socket.start(interface, *m_wakeup);
    if (HLIB_SUCCEEDED(r))
        // Controllers send a frame's objects back to back: a burst of small datagrams.
        r = itf.socket.listen(address, receivePort, VCOM::VComUdpSocket::ReceiveQueue::Large);
    // On failure the interface stays closed and its former clients are already gone; the stored
    // address and ports keep their previous values.
    if (HLIB_FAILED(r)) {
        (void)itf.socket.stop();
        return HLIB_E_FAIL;
    }
    itf.address = address;
    itf.transmitPort = transmitPort;
    itf.receivePort = receivePort;
    refreshHostAddresses();
    return HLIB_OK;
}

// port is written on success alone, so a caller's value survives a failure. The port is asked of
// the socket because receivePort may be 0, which leaves the choice to the system.
uint32 AdmOscServer::getLocalPort(uint32 interface, uint16& port) const {
    if (interface >= m_interfaceCount || !m_interfaces || !m_interfaces[interface].socket.isConnected()) {
        return HLIB_E_FAIL;
    }
    unsigned short p = 0;
    if (HLIB_FAILED(m_interfaces[interface].socket.getLocalPort(p)))
        return HLIB_E_FAIL;
    port = p;
    return HLIB_OK;
}

// A client is identified by IPv4 address and reply port, whichever interface it came in on. The
// port compared is the one replies go to, which need not be the one the peer sent from.
AdmOscServer::SendSocketData* AdmOscServer::getSendSocketData(const VCOM::VComSocketAddress& address,
                                                              uint16 port) const {
    const uint32 ip = ipv4Of(address);
    for (SendSocketData* c : m_active) {
        if (c->port == port && ipv4Of(c->peer) == ip)
            return c;
    }
    return nullptr;
}

// The opened flag is tested first because a slot has a user id of its own only once openClient has
// started its socket.
AdmOscServer::SendSocketData* AdmOscServer::getSendSocketDataByUserId(uint32 userId) const {
    for (SendSocketData* c : m_active) {
        if (c->opened && c->socket.isConnected() && c->socket.getUserId() == userId)
            return c;
    }
    return nullptr;
}

// Runs on the socket layer's task too, so it reads just the counts and array pointer fixed at
// construction and the atomic wakeInterface. Other slot fields belong to the server's thread and
// must not be read here.
uint32 AdmOscServer::getServerIndexByUserId(uint32 userId) const {
    if (userId < m_interfaceCount)
        return userId;
    if (!m_clients)
        return kUnknownServerIndex;
    // Client ids are interface count + slot + client count × interface.
    const uint32 k = userId - m_interfaceCount;
    // Undoes the sum made in openClient. With 2 interfaces and 4 clients, slot 3 on interface 1
    // has id 2 + 3 + 4 × 1 = 9; back again, 9 - 2 = 7, 7 % 4 = 3 and 7 / 4 = 1.
    const uint32 slot = k % m_clientCount;
    const uint32 interface = k / m_clientCount;
    if (interface >= m_interfaceCount)
        return kUnknownServerIndex;
    // The id must still agree with the slot's present interface, so a late event from a closed
    // socket, or from one since reopened on another interface, gives the unknown index.
    return m_clients[slot].wakeInterface.load(std::memory_order_acquire) == interface ? interface : kUnknownServerIndex;
}

// Takes the first slot not in use and opens no socket. Null means that all are taken, and
// receivePass then skips the datagram.
AdmOscServer::SendSocketData*
AdmOscServer::registerSendSocketData(uint32 interface, const VCOM::VComSocketAddress& address, uint16 port) {
    if (interface >= m_interfaceCount || !m_clients || m_wakeup == nullptr || !m_interfaces)
        return nullptr;
    // Clients in use are never evicted: a new peer is ignored until a slot is free.
    for (uint32 slot = 0; slot < m_clientCount; ++slot) {
        SendSocketData& c = m_clients[slot];
        if (inUse(c))
            continue;
        c.claimed = true;
        c.opened = false;
        c.interfaceIndex = interface;
        c.peer = address;
        c.port = port;
        c.registrationPort = port;
        (void)c.session.setTxPort(port);
        m_active.push_back(&c);
        return &c;
    }
    return nullptr;
}

// A claimed client without a socket counts as in use; otherwise compactActive would drop a newly
// registered peer before its first reply.
bool AdmOscServer::inUse(const SendSocketData& c) {
    return c.claimed && (!c.opened || c.socket.isConnected());
}

bool AdmOscServer::openClient(SendSocketData& c) {
    if (c.opened)
        return c.socket.isConnected();
    // The slot number comes from the position in the array, so c must be an element of m_clients.
    const uint32 slot = static_cast<uint32>(&c - m_clients.get());
    // Known before the socket can raise its first event.
    c.wakeInterface.store(c.interfaceIndex, std::memory_order_release);
    uint32 r = c.socket.start(m_interfaceCount + slot + m_clientCount * c.interfaceIndex, *m_wakeup);
    // Port 0 lets the system pick a free local port, so clients do not compete for one.
    if (HLIB_SUCCEEDED(r))
        r = c.socket.listen(anyAddress(), 0);
    if (HLIB_SUCCEEDED(r))
        r = c.socket.sendTo(c.peer, c.port);
    // opened stays false here, so a later attempt starts again from the beginning. wakeInterface
    // is withdrawn because the id no longer has a socket behind it.
    if (HLIB_FAILED(r) || !c.socket.isConnected()) {
        (void)c.socket.stop();
        c.wakeInterface.store(kNoInterface, std::memory_order_release);
        return false;
    }
    c.opened = true;
    return true;
}

// Returns the slot to its unclaimed state, including the session, queue and rate history, so that
// the next peer inherits nothing. The pointer stays in m_active: callers run compactActive once
// their loop is over.
void AdmOscServer::releaseClient(SendSocketData& c) {
    if (c.opened)
        (void)c.socket.stop();
    c.claimed = false;
    c.opened = false;
    (void)c.peer.initialize();
    c.port = 0;
    c.registrationPort = 0;
    c.interfaceIndex = kNoInterface;
    // Withdrawn after the socket has stopped, so its events can be assigned to the interface until
    // then.
    c.wakeInterface.store(kNoInterface, std::memory_order_release);
    (void)c.session.initialize();
    c.queue.clear();
    c.sendTimes.clear();
}

// Besides released clients, this takes out those whose open socket the socket layer has closed. It
// removes pointers only; the slots stay in m_clients.
void AdmOscServer::compactActive() {
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                  [](const SendSocketData* c) { return !inUse(*c); }),
                   m_active.end());
}

// A client goes when its queue is empty and its socket reports room. Zero room keeps it, since
// sendToClient also reads zero as a socket still busy.
void AdmOscServer::releaseIdleClients() {
    for (SendSocketData* c : m_active) {
        if (inUse(*c) && c->queue.empty() && c->socket.getRemainSendBuff() != 0)
            releaseClient(*c);
    }
    compactActive();
}

bool AdmOscServer::isOwnEndpoint(const SendSocketData& client) const {
    if (client.interfaceIndex >= m_interfaceCount)
        return false;
    uint16 listening = 0;
    if (HLIB_FAILED(getLocalPort(client.interfaceIndex, listening)) || listening != client.port)
        return false;
    const uint32 ip = ipv4Of(client.peer);
    // The whole 127.x.x.x range is loopback and need not appear among the adapters' addresses.
    if ((ip >> 24) == 127)
        return true;
    return std::find(m_hostAddresses.begin(), m_hostAddresses.end(), ip) != m_hostAddresses.end();
}

// Receiving.

uint32 AdmOscServer::receivePass(uint32 interface) {
    // Works in two steps: datagrams are first taken off the socket into the buffers, then handled
    // in order of arrival. The caller checks the interface index and m_interfaces.
    InterfaceData& itf = m_interfaces[interface];
    m_receiveList.clear();
    bool failed = false;
    bool drained = false;
    if (m_receiveBuffers) {
        // VCOM_E_OTHER took out one datagram too long for a buffer: skip it and go on. Such reads
        // count, so a socket that keeps failing cannot hold the thread.
        for (uint32 reads = 0; reads < kReceiveBuffers && m_receiveList.size() < kReceiveBuffers; ++reads) {
            ReceiveData rd;
            // The place follows the number of datagrams kept, not the number of reads, so a
            // skipped read has its buffer used again by the next.
            rd.buffer = m_receiveBuffers.get() + m_receiveList.size() * kDatagramSize;
            unsigned int got = 0;
            const uint32 r = itf.socket.receive(rd.buffer, kDatagramSize, got);
            if (r == VCOM::VCOM_E_OTHER)
                continue;
            if (HLIB_FAILED(r)) {
                // Datagrams read before the failure are still handled below; the failure is
                // reported at the end.
                failed = true;
                break;
            }
            if (got == 0) {
                drained = true;
                break;
            }
            rd.length = got;
            (void)itf.socket.receiveFrom(rd.address, rd.port);
            m_receiveList.push_back(rd);
        }
    }
    for (const ReceiveData& rd : m_receiveList) {
        // With transmitPort 9001, two programs on one host sending from ports 50000 and 50001 are
        // both looked up under 9001. With 0, each is looked up under its own port.
        const uint16 port = itf.transmitPort != 0 ? itf.transmitPort : rd.port;
        SendSocketData* client = getSendSocketData(rd.address, port);
        if (client == nullptr) {
            // The slot about to be taken may be one that waiting sets refer to, so they are
            // written first, under the client that sent them.
            holdSets(false);
            client = registerSendSocketData(interface, rd.address, port);
        }
        if (client == nullptr)
            continue;
        // A malformed datagram is dropped whole; an overlong object number ends the rest of it.
        (void)walkAdmOscPacket(
            rd.buffer, rd.length,
            [this, client](std::string_view address, const std::vector<OscArgument>& args) {
                return messageHandler(address, args, client);
            });
        // A run of sets goes on into the next datagram of the pass (a controller sending one
        // message a datagram sends a frame as many) unless the socket has work first.
        if (client->socket.getRemainSendBuff() != 0) {
            // Waiting replies end the run of sets, so the model is not kept on hold while they are
            // sent.
            if (!client->queue.empty()) {
                holdSets(false);
                (void)sendToClient(client);
            }
        } else {
            // The socket is still busy; running its callbacks can bring onSent, which sends from
            // the queue.
            holdSets(false);
            (void)client->socket.runCallback(*this);
        }
    }
    // No set may wait beyond the pass: m_joinedClient points to a slot that may be released soon
    // after, and the model's hold has to end.
    holdSets(false);
    m_receiveList.clear();
    // The socket layer's queue may hold more than one pass takes, and no later arrival need come
    // to announce them: the thread comes back for the rest after its other work.
    if (!failed && !drained && m_receiveBuffers)
        (void)itf.socket.onReceived(1);
    return failed ? HLIB_E_FAIL : HLIB_OK;
}

uint32 AdmOscServer::messageHandler(std::string_view address, const std::vector<OscArgument>& received,
                                    SendSocketData* client) {
    if (client == nullptr)
        return HLIB_E_FAIL;
    AdmOscAddress parsed{};
    const uint32 p = parseAdmOscAddress(address, parsed);
    // Passed up unchanged, since receivePass's packet walk treats this code differently from an
    // ordinary failure.
    if (p == kAdmOscNumberTooLarge)
        return p;
    if (HLIB_FAILED(p))
        return HLIB_E_FAIL;
    uint32 objectIndex = 0;
    if (parsed.category == CATEGORY_OBJ) {
        // Numbers on the wire start at 1: 1 becomes 0, 128 becomes 127, the last one accepted, and
        // 129 is refused.
        objectIndex = parsed.number - 1; // 0 wraps above the range
        if (objectIndex >= kObjectCount)
            return HLIB_E_FAIL;
    }
    const CommandInfo* info = getServerCommandInfo(parsed.category, parsed.name);
    if (info == nullptr || info->command == nullptr)
        return HLIB_E_FAIL;
    AdmOscServerCommandBasic& command = *info->command;

    // The list is shared by all messages and overwritten by the next, so a set that waits needs
    // its own copy.
    AdmOscVariantList& arguments = m_arguments;
    if (HLIB_FAILED(command.convertArguments(received, arguments)))
        return HLIB_E_FAIL;

    AdmOscInfoAccessor accessor{&m_parameter, &client->session, 0};
    AdmOscVariantList values;
    uint32 r = HLIB_OK;
    // A message without arguments is a query; with arguments it is a set.
    const bool query = arguments.empty();
    if (query) {
        // Waiting sets are written first, so the answer reflects those that arrived before the
        // query.
        holdSets(false);
        r = command.getParameter(client->clientNo, objectIndex, 0, values, accessor);
    } else {
        if (!command.validArguments(arguments))
            return HLIB_E_FAIL;
        // The sets of a controller's frame come many to a datagram: one hold serves the run.
        holdSets(parsed.category == CATEGORY_OBJ);
        if (m_setsHeld && command.joinsWrites()) {
            joinSet(command, objectIndex, client, arguments);
        } else {
            // This set is written at once, so the ones waiting must go first to keep the order of
            // arrival.
            writeJoinedSets();
            bool changed = false;
            r = command.setParameter(client->clientNo, objectIndex, 0, arguments, accessor, changed);
        }
    }
    // A joined set counts as successful here, because its write happens later.
    if (r != HLIB_OK)
        return HLIB_E_FAIL;
    // A command may have changed the reply port through the session. Waiting sets are written
    // before the client changes; an open socket is pointed to the new port, and an unopened one
    // takes it in openClient.
    if (client->session.getTxPort() != client->port) {
        holdSets(false);
        client->port = client->session.getTxPort();
        if (client->opened)
            (void)client->socket.sendTo(client->peer, client->port);
    }
    if (!query)
        return HLIB_OK;

    // A value with no OSC form is not sent at all.
    if (!std::all_of(values.begin(), values.end(), encodable))
        return HLIB_OK;
    if (isOwnEndpoint(*client)) {
        // Sent, it would come back into our own socket as a set.
        if (!m_selfReplyLogged) {
            // Noted once for the life of the server, so repeated queries do not fill the log.
            m_selfReplyLogged = true;
            (void)hlib_cfg_devicelog_head(kFile, kLineSelfReply);
            (void)hlib_cfg_devicelog_msg(
                "[W] AdmOscServer::messageHandler - replies to this host's own port %u are not sent\n",
                static_cast<unsigned>(client->port));
        }
        return HLIB_OK;
    }
    AdmOscMessageData reply;
    if (parsed.category == CATEGORY_OBJ) {
        // The address is rebuilt from the parsed parts, with the object number counted from 1
        // again.
        reply.address = "/adm/obj/" + std::to_string(objectIndex + 1) + "/" + info->name;
    } else {
        reply.address = std::string(parsed.category == CATEGORY_ENV ? "/adm/env/" : "/adm/lis/") + info->name;
    }
    reply.args = std::move(values);
    return pushMessage(std::move(reply), client);
}

// Waiting sets are written before endSets, while the model's hold still covers them. Repeating the
// current state makes no further call, which keeps beginSets and endSets in pairs.
void AdmOscServer::holdSets(bool hold) {
    if (!hold)
        writeJoinedSets();
    if (hold == m_setsHeld)
        return;
    m_setsHeld = hold;
    if (hold)
        m_parameter.beginSets();
    else
        m_parameter.endSets();
}

// Extends the waiting span [first, end) or starts a new one. Single values for elements 0, 1 and 2
// grow it from [0, 1) to [0, 2) and [0, 3). After [0, 1) alone, element 2 would leave a gap, so
// the waiting set is written and a new span begins.
void AdmOscServer::joinSet(AdmOscServerCommandBasic& command, uint32 objectIndex, SendSocketData* client,
                           AdmOscVariantList const& arguments) {
    const uint64 first = command.element();
    const uint64 end = first + command.argumentCount();
    // Joined while the elements stay one span: the write then replaces every one of them.
    const bool joins = m_joinedCount != 0 && m_joinedCount < m_joinedCommands.size() && m_joinedClient == client &&
                       m_joinedObject == objectIndex &&
                       m_joinedCommands[0]->memoryIndex() == command.memoryIndex() && first <= m_joinedEnd &&
                       end >= m_joinedFirst;
    // A full array also ends up here; writing it out sets the count to zero and keeps the index
    // below within bounds.
    if (!joins) {
        writeJoinedSets();
        m_joinedClient = client;
        m_joinedObject = objectIndex;
        m_joinedFirst = first;
        m_joinedEnd = end;
    }
    m_joinedFirst = std::min(m_joinedFirst, first);
    m_joinedEnd = std::max(m_joinedEnd, end);
    m_joinedCommands[m_joinedCount] = &command;
    m_joinedArguments[m_joinedCount] = arguments;
    ++m_joinedCount;
}

void AdmOscServer::writeJoinedSets() {
    const size_t count = m_joinedCount;
    if (count == 0)
        return;
    // Emptied before the model is called, so a call that led back here would find nothing to write
    // a second time.
    m_joinedCount = 0;
    SendSocketData* const client = m_joinedClient;
    m_joinedClient = nullptr;
    AdmOscInfoAccessor accessor{&m_parameter, &client->session, 0};
    if (count > 1) {
        std::array<AdmOscServerCommandBasic::JoinedSet, AdmOscServerCommandBasic::kMaxJoinedSets> sets{};
        for (size_t k = 0; k < count; ++k)
            sets[k] = {m_joinedCommands[k], &m_joinedArguments[k]};
        // If the joint write is refused, the loop below writes the sets one at a time in order of
        // arrival. Their results are dropped, as their messages have already been accepted.
        if (AdmOscServerCommandBasic::setJoined(client->clientNo, m_joinedObject, 0, sets.data(), count,
                                                accessor) == HLIB_OK)
            return;
    }
    for (size_t k = 0; k < count; ++k) {
        bool changed = false;
        (void)m_joinedCommands[k]->setParameter(client->clientNo, m_joinedObject, 0, m_joinedArguments[k], accessor,
                                               changed);
    }
}

// Sending.

uint32 AdmOscServer::pushMessage(AdmOscMessageData&& message, SendSocketData* client) {
    if (client == nullptr)
        return HLIB_E_FAIL;
    // A full queue loses its oldest message, so a slow peer still gets the newest values and
    // memory stays bounded.
    while (client->queue.size() >= kQueueLimit)
        client->queue.pop_front();
    client->queue.push_back(std::move(message));
    return HLIB_OK;
}

uint32 AdmOscServer::sendToClient(SendSocketData* client) {
    if (client == nullptr)
        return HLIB_E_FAIL;
    std::deque<AdmOscMessageData>& queue = client->queue;
    // The room is asked for before openClient, so this relies on a socket not yet started
    // reporting room; otherwise the first reply could not open it.
    if (queue.empty() || client->socket.getRemainSendBuff() == 0 || !m_sendBuffer)
        return HLIB_OK;
    if (!openClient(*client)) {
        // Nothing can reach this peer: the client goes once idle, as any other.
        queue.clear();
        return HLIB_OK;
    }

    uint32 now = 0;
    (void)AdmOscGet1msCount(&now);
    // Unsigned subtraction stays right when the counter wraps: now 5 and t 0xFFFFFFFB give 10 ms.
    // An entry exactly 1000 ms old still counts.
    client->sendTimes.remove_if([now](uint32 t) { return now - t > kRateWindowMs; });
    // The limit counts datagrams, since a call adds one entry however many messages it bundles. At
    // the limit the queue is kept for a later onSent or onTimer.
    if (client->sendTimes.size() >= client->session.getMaxMessageNum())
        return HLIB_OK;
    client->sendTimes.push_back(now);

    // A message longer than a datagram can never leave: drop it rather than hold the queue.
    while (!queue.empty() && encodedSize(queue.front()) > kDatagramSize)
        queue.pop_front();
    if (queue.empty())
        return HLIB_OK;

    osc::OutboundPacketStream stream(reinterpret_cast<char*>(m_sendBuffer.get()), kDatagramSize);
    try {
        // A front message too large for a bundle goes alone, so that no empty bundle is sent.
        if (queue.size() == 1 || encodedSize(queue.front()) + kElementSize > kDatagramSize - kBundleHead) {
            // A bundle has 1472 - 16 = 1456 bytes for elements, so messages up to 1452 bytes can
            // be bundled, and those of 1453 to 1472 take this branch.
            AdmOscMessageData m = std::move(queue.front());
            queue.pop_front();
            writeMessage(stream, m);
        } else {
            stream << osc::BeginBundleImmediate;
            // stream.Size() already counts the bundle head and the earlier elements: three 24-byte
            // messages bring it to 16 + 3 × 28 = 100. What does not fit stays queued for the next
            // call.
            while (!queue.empty() &&
                   stream.Size() + kElementSize + encodedSize(queue.front()) <= kDatagramSize) {
                AdmOscMessageData m = std::move(queue.front());
                queue.pop_front();
                writeMessage(stream, m);
            }
            stream << osc::EndBundle;
        }
    } catch (const osc::Exception&) {
        return HLIB_OK;
    }
    unsigned int sent = 0;
    (void)client->socket.send(reinterpret_cast<const unsigned char*>(stream.Data()),
                              static_cast<unsigned int>(stream.Size()), sent);
    return HLIB_OK;
}

// Gives queues held back by the rate limit another chance when no socket event comes. A client
// whose socket has closed is skipped here and removed by compactActive.
uint32 AdmOscServer::onTimer() {
    for (SendSocketData* c : m_active) {
        if (!inUse(*c))
            continue;
        (void)sendToClient(c);
        if (c->queue.empty() && c->socket.getRemainSendBuff() != 0)
            releaseClient(*c);
    }
    compactActive();
    return HLIB_OK;
}

// The interface's callbacks run first, as they may receive messages and queue replies. Open client
// sockets follow, those of other interfaces included, and idle clients are released last, when no
// loop over m_active is running.
uint32 AdmOscServer::runSocketCallback(uint32 interface) {
    if (interface >= m_interfaceCount || !m_interfaces)
        return HLIB_E_FAIL;
    (void)m_interfaces[interface].socket.runCallback(*this);
    // Sending never releases a client, so the list holds still while it is walked.
    for (size_t i = 0; i < m_active.size(); ++i) {
        if (m_active[i]->opened)
            (void)m_active[i]->socket.runCallback(*this);
    }
    releaseIdleClients();
    return HLIB_OK;
}

uint32 AdmOscServer::onChangeAudioComponentConfig() {
    return HLIB_FAILED(m_parameter.onChangeAudioComponentConfig()) ? HLIB_E_FAIL : HLIB_OK;
}

IAdmOscServer* createAdmOscServer(HLIB::HeapId heapId, uint8 firstClientNo, uint32 interfaceCount,
                                  uint8 clientCount, AdmOscParameter& parameter,
                                  VCOM::IVComWakeupFunction* wakeup) {
    setAdmOscHeapId(heapId);
    // Null tells that the server object itself could not be allocated. If one of its buffers could
    // not be, the caller still gets a server, whose null checks then turn work away.
    return new (std::nothrow) AdmOscServer(firstClientNo, interfaceCount, clientCount, parameter, wakeup);
}

uint32 destroyAdmOscServer(IAdmOscServer* server) {
    delete server;
    return HLIB_OK;
}

} // namespace ADMOSC
