// A raw UDP peer on 127.0.0.1 for the server tests: sends hand-built datagrams and reads the
// answers on its own socket, each wait bounded.
#ifndef HOSC_OSCTESTCLIENT_H
#define HOSC_OSCTESTCLIENT_H

#include "hosc_OscWireFormat.h"
#include "hosc_TestPackets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hosc_test {

// Writes each value as a type letter and its text, separated by commas: the integer 3 and the
// string "on" give "i3,son". Floats have six decimals, so 0.5 becomes "f0.500000", and binary
// values show only their length.
inline std::string render(const std::vector<HVariant>& values) {
    std::string out;
    for (const HVariant& v : values) {
        // Each case appends at least one character, so an empty string here means the first value.
        if (!out.empty()) out += ",";
        switch (v.getType()) {
            case HVariant::SINT: out += "i" + std::to_string(v.toInt32()); break;
            case HVariant::UINT: out += "u" + std::to_string(v.toUInt32()); break;
            case HVariant::STR: out += std::string("s") + v.toString(); break;
            case HVariant::FLT: out += "f" + std::to_string(v.toFloat()); break;
            case HVariant::BIN: out += "b" + std::to_string(v.getBinaryLength()); break;
            default: out += "-"; break;
        }
    }
    return out;
}

// "address args" of a message, as the tests compare it.
inline std::string render(const HOSC::OscMessageData& m) {
    const std::string args = render(m.args);
    // Without arguments the address stands alone, with no trailing space for a test to match.
    return args.empty() ? m.address : m.address + " " + args;
}

// One request datagram.
inline Bytes request(const std::string& address, std::vector<HVariant> args = {}) {
    HOSC::OscMessageData m;
    m.address = address;
    m.args = std::move(args);
    std::vector<char> buffer(2048);
    osc::OutboundPacketStream s(buffer.data(), buffer.size());
    (void)HOSC::OscWireFormat::addMessageToPacket(m, s);
    // Only the bytes written are copied, not the whole buffer, and they are copied before the
    // buffer is destroyed.
    return Bytes(s.Data(), s.Data() + s.Size());
}

// Owns one UDP socket, used for both sending and receiving. Copying is disabled because two owners
// would close the same descriptor.
class RawClient {
public:
    RawClient() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
        // reads it back; several clients can then exist side by side. If any step fails, port
        // stays 0.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    ~RawClient() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Takes the port in host order. The datagram leaves from the bound socket, so the receiver
    // sees this client's port as the source and can answer to it.
    void send(uint16 to, const Bytes& datagram) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        (void)::sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    // The next datagram within ms; false when none came.
    bool receive(Bytes& out, uint16* from = nullptr, int ms = 20000) const {
        pollfd p{m_fd, POLLIN, 0};
        // Both a timeout (0) and an error (-1) count as nothing received.
        if (::poll(&p, 1, ms) != 1) return false;
        // The buffer is opened to 2048 bytes for the read and then cut to the length received; a
        // longer datagram would lose its tail.
        out.resize(2048);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const ssize_t n = ::recvfrom(m_fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0) return false;
        out.resize(static_cast<size_t>(n));
        if (from != nullptr) *from = ntohs(a.sin_port);
        return true;
    }

    // The messages of the next datagram, each rendered; empty when none came within ms.
    std::vector<std::string> next(int ms = 20000, bool* bundle = nullptr, uint16* from = nullptr) const {
        Bytes d;
        std::vector<std::string> out;
        if (!receive(d, from, ms)) return out;
        // An OSC bundle begins with "#bundle" and a message address with a slash, so the first
        // byte tells them apart. The flag is written only when a datagram arrived.
        if (bundle != nullptr) *bundle = !d.empty() && d[0] == '#';
        // Checked first because oscpack throws on malformed data. The placeholder keeps a bad
        // datagram distinct from a timeout, which returns an empty list.
        if (!HOSC::OscPacketDecoder::checkPacket(d.data(), static_cast<uint32>(d.size()))) {
            out.push_back("<malformed>");
            return out;
        }
        // Read with oscpack, so that every tag the server writes shows ("h" included).
        renderPacket(osc::ReceivedPacket(reinterpret_cast<const char*>(d.data()), d.size()), out);
        // A bundle without elements renders nothing, so it also needs a marker to differ from a
        // timeout.
        if (out.empty()) out.push_back("<empty>");
        return out;
    }

    // The next n messages, whichever datagrams carried them; fewer when none came within ms.
    std::vector<std::string> take(size_t n = 1, int ms = 20000) {
        // The wait applies to each datagram, so collecting n messages may take longer than ms in
        // total.
        while (m_pending.size() < n) {
            const std::vector<std::string> d = next(ms);
            if (d.empty()) break;
            m_pending.insert(m_pending.end(), d.begin(), d.end());
        }
        // Surplus messages stay queued: after a bundle of three, take(1) returns the first and
        // later calls deliver the other two. A direct call to next reads the socket and bypasses
        // this queue.
        const size_t k = std::min(n, m_pending.size());
        std::vector<std::string> out(m_pending.begin(), m_pending.begin() + static_cast<long>(k));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(k));
        return out;
    }

    uint16 port = 0;

private:
    // Flattens a packet into one line per message. Bundles are entered recursively, so nested ones
    // keep their order but leave no trace of their grouping.
    static void renderPacket(const osc::ReceivedPacket& p, std::vector<std::string>& out) {
        if (p.IsBundle()) {
            osc::ReceivedBundle b(p);
            for (auto it = b.ElementsBegin(); it != b.ElementsEnd(); ++it) {
                renderPacket(osc::ReceivedPacket(it->Contents(), it->Size()), out);
            }
            return;
        }
        osc::ReceivedMessage m(p);
        std::string line = m.AddressPattern();
        std::string args;
        for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) {
            if (!args.empty()) args += ",";
            // Follows the letters used by render, adding "h" for 64-bit integers. A tag without
            // its own case is shown as the bare tag character.
            switch (it->TypeTag()) {
                case 'i': args += "i" + std::to_string(it->AsInt32()); break;
                case 'h': args += "h" + std::to_string(it->AsInt64()); break;
                case 's': args += std::string("s") + it->AsString(); break;
                case 'f': args += "f" + std::to_string(it->AsFloat()); break;
                case 'b': {
                    const void* data = nullptr;
                    osc::osc_bundle_element_size_t n = 0;
                    it->AsBlob(data, n);
                    args += "b" + std::to_string(n);
                    break;
                }
                default: args += std::string(1, it->TypeTag()); break;
            }
        }
        out.push_back(args.empty() ? line : line + " " + args);
    }

    // Stays -1 when no socket could be opened, which tells the destructor that there is nothing to
    // close.
    int m_fd = -1;
    std::vector<std::string> m_pending;
};

}  // namespace hosc_test

#endif  // HOSC_OSCTESTCLIENT_H
