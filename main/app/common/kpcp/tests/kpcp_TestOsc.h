// Test helpers: OSC bytes built by hand, a strict reader of its own, and a scripted connection.
#ifndef KPCP_TESTOSC_H
#define KPCP_TESTOSC_H

#include "VComDefs.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kpcp_test {

using Bytes = std::vector<unsigned char>;

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// OSC numbers are big-endian, so 0x01020304 becomes 1, 2, 3, 4.
inline Bytes be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v)};
}

// Used for the frame length, which has the opposite byte order to the OSC words inside the frame.
inline Bytes le32(uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// An OSC string: the text, its terminator and zero padding to four bytes.
inline Bytes str(const std::string& s) {
    Bytes b(s.begin(), s.end());
    // The terminator goes in before the padding, so "/ab" takes 4 bytes but "/abc" takes 8.
    b.push_back(0);
    while (b.size() % 4 != 0) b.push_back(0);
    return b;
}

// The size word counts the data without its padding: 3 data bytes give a size of 3 and 8 bytes in
// all.
inline Bytes blob(const Bytes& data) {
    Bytes b = be32(static_cast<uint32_t>(data.size()));
    append(b, data);
    while (b.size() % 4 != 0) b.push_back(0);
    return b;
}

// The arguments must already be encoded and in tag order. Nothing compares them with the tags,
// which lets tests build mismatched messages.
inline Bytes message(const std::string& address, const std::string& tags, const Bytes& args) {
    Bytes b = str(address);
    append(b, str(tags));
    append(b, args);
    return b;
}

inline Bytes bundle(const std::vector<Bytes>& elements) {
    Bytes b = str("#bundle");
    // The time tag with value 1 is OSC's mark for immediately.
    append(b, {0, 0, 0, 0, 0, 0, 0, 1});
    for (const Bytes& e : elements) {
        append(b, be32(static_cast<uint32_t>(e.size())));
        append(b, e);
    }
    return b;
}

// One argument as the strict reader sees it.
struct Arg {
    // The tag decides which one of the fields below is filled; the others keep their defaults.
    char tag;
    int32_t i = 0;
    float f = 0;
    std::string s;
    Bytes b;
};

struct Msg {
    std::string address;
    std::string tags;
    std::vector<Arg> args;
};

// Strict reader of one OSC message: alignment, zero padding, a type-tag string, only the tags
// the protocol sends, and no bytes left over. Empty when any of it fails.
inline std::optional<Msg> readStrict(const unsigned char* p, size_t n) {
    // Both lambdas move this position and keep it at or below n, so n - pos can't wrap.
    size_t pos = 0;
    auto readStr = [&](std::string& out) -> bool {
        if (pos % 4 != 0) return false;
        const void* z = std::memchr(p + pos, 0, n - pos);
        if (z == nullptr) return false;
        const size_t len = static_cast<size_t>(static_cast<const unsigned char*>(z) - (p + pos));
        out.assign(reinterpret_cast<const char*>(p + pos), len);
        // Adding 4 before rounding down makes room for the terminator: a length of 3 takes 4
        // bytes, a length of 4 takes 8.
        size_t end = pos + ((len + 4) & ~size_t(3));
        // Must come before the padding loop, which would otherwise read past the packet.
        if (end > n) return false;
        for (size_t k = pos + len; k < end; ++k)
            if (p[k] != 0) return false;
        pos = end;
        return true;
    };
    auto readWord = [&](uint32_t& v) -> bool {
        if (n - pos < 4) return false;
        v = (uint32_t(p[pos]) << 24) | (uint32_t(p[pos + 1]) << 16) | (uint32_t(p[pos + 2]) << 8) | p[pos + 3];
        pos += 4;
        return true;
    };
    Msg m;
    if (n % 4 != 0 || !readStr(m.address) || m.address.empty() || m.address[0] != '/') return std::nullopt;
    if (!readStr(m.tags) || m.tags.empty() || m.tags[0] != ',') return std::nullopt;
    for (size_t t = 1; t < m.tags.size(); ++t) {
        Arg a;
        a.tag = m.tags[t];
        uint32_t w = 0;
        switch (a.tag) {
            case 'i':
                if (!readWord(w)) return std::nullopt;
                a.i = static_cast<int32_t>(w);
                break;
            case 'f':
                if (!readWord(w)) return std::nullopt;
                // Copies the bit pattern; a cast would convert the number instead.
                std::memcpy(&a.f, &w, 4);
                break;
            case 's':
                if (!readStr(a.s)) return std::nullopt;
                break;
            case 'b': {
                // Comparing with the bytes left avoids a sum of position and size that could
                // overflow.
                if (!readWord(w) || w > n - pos) return std::nullopt;
                a.b.assign(p + pos, p + pos + w);
                const size_t end = pos + ((size_t(w) + 3) & ~size_t(3));
                // The data may fit while its padding doesn't, so the end is checked again before
                // the padding is read.
                if (end > n) return std::nullopt;
                for (size_t k = pos + w; k < end; ++k)
                    if (p[k] != 0) return std::nullopt;
                pos = end;
                break;
            }
            default:
                return std::nullopt;
        }
        m.args.push_back(std::move(a));
    }
    // Bytes beyond what the tags describe make the message invalid.
    if (pos != n) return std::nullopt;
    return m;
}

// Splits a byte stream into frames (little-endian length, packet) and reads each strictly.
inline std::optional<std::vector<Msg>> readFrames(const Bytes& stream) {
    // An empty stream gives an empty list. A cut-off length, a cut-off packet or one invalid
    // message discards the whole result, so a returned list accounts for every byte of the stream.
    std::vector<Msg> out;
    size_t pos = 0;
    while (pos < stream.size()) {
        if (stream.size() - pos < 4) return std::nullopt;
        const uint32_t len = stream[pos] | (uint32_t(stream[pos + 1]) << 8) | (uint32_t(stream[pos + 2]) << 16) |
                             (uint32_t(stream[pos + 3]) << 24);
        pos += 4;
        if (len > stream.size() - pos) return std::nullopt;
        auto m = readStrict(stream.data() + pos, len);
        if (!m) return std::nullopt;
        out.push_back(*m);
        pos += len;
    }
    return out;
}

// A connection whose free space and send results follow a script; what it takes is kept.
class FakeConnection : public VCOM::IVCom {
public:
    bool connected = true;
    unsigned int disconnects = 0;
    unsigned int room = 100000;          // free space when the script is empty
    std::deque<unsigned int> roomScript;  // free space of the next calls
    std::deque<uint32> resultScript;      // results of the next non-empty sends (bytes not taken)
    // Counts sends without data, which carry no bytes and leave the result script untouched.
    unsigned int pushes = 0;
    Bytes taken;

    // The wakeup function is ignored, so tests must drive the code themselves.
    uint32 start(unsigned int, VCOM::IVComWakeupFunction&) override { return 0; }
    uint32 stop() override { return 0; }
    unsigned int getUserId() const override { return 0; }
    unsigned int numOfConnection() const override { return connected ? 1 : 0; }
    unsigned int capacityOfConnection() const override { return 1; }
    // Any session number leads back to this same object.
    IVCom* getSession(signed char) override { return this; }
    unsigned int getRemainSendBuff() const override {
        // The interface makes this query const, yet each call uses up one script entry, so how
        // often the code under test asks matters.
        auto& self = const_cast<FakeConnection&>(*this);
        if (self.roomScript.empty()) return room;
        const unsigned int r = self.roomScript.front();
        self.roomScript.pop_front();
        return r;
    }
    bool isConnected() const override { return connected; }
    // Acts as an idle connection; tests that need input override it.
    uint32 receive(unsigned char*, unsigned int, unsigned int& got) override {
        got = 0;
        return 0;
    }
    // Takes all bytes or none, and doesn't look at the free space. Any scripted result, even 0,
    // leaves sent at 0 and stores nothing, so only sends made after the script runs out reach the
    // kept bytes.
    uint32 send(unsigned char const* data, unsigned int length, unsigned int& sent) override {
        sent = 0;
        if (data == nullptr || length == 0) {
            ++pushes;
            return 0;
        }
        if (!resultScript.empty()) {
            const uint32 r = resultScript.front();
            resultScript.pop_front();
            return r;
        }
        taken.insert(taken.end(), data, data + length);
        sent = length;
        return 0;
    }
    uint32 disconnect() override {
        ++disconnects;
        // From here on the connection count is 0 too, since it follows this flag.
        connected = false;
        return 0;
    }
    uint32 runCallback(VCOM::IVComCallback&) override { return 0; }
};

}  // namespace kpcp_test

#endif  // KPCP_TESTOSC_H
