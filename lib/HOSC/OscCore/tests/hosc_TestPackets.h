// Hand-made OSC datagrams for the wire-side tests.
#ifndef HOSC_TESTPACKETS_H
#define HOSC_TESTPACKETS_H

#include "hlib_defs.h"
#include "hosc_OscPacketDecoder.h"

#include <string>
#include <vector>

namespace hosc_test {

typedef std::vector<uint8> Bytes;

// An OSC string: the text, its terminator and zero padding to 4 bytes.
inline Bytes str(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    while (b.size() % 4 != 0) b.push_back(0);
    return b;
}

// The bytes of a literal, embedded zeros included, without the literal's own terminator.
template <size_t N> Bytes raw(const char (&s)[N]) { return Bytes(s, s + N - 1); }

inline Bytes be32(uint32 v) {
    return Bytes{static_cast<uint8>(v >> 24), static_cast<uint8>(v >> 16), static_cast<uint8>(v >> 8),
                 static_cast<uint8>(v)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes bundleHead() { return cat({str("#bundle"), be32(0), be32(1)}); }

// A bundle element: its size, then its content.
inline Bytes element(const Bytes& content) { return cat({be32(static_cast<uint32>(content.size())), content}); }

// Keeps what the decoder hands over.
class Collector : public HOSC::IOscMessageHandler {
public:
    void onOscMessage(const HOSC::OscMessageData& message) override { messages.push_back(message); }
    std::vector<HOSC::OscMessageData> messages;
};

}  // namespace hosc_test

#endif  // HOSC_TESTPACKETS_H
