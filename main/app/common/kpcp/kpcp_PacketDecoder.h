// Decoder of one received player-protocol OSC packet (a message or nested bundles).
#ifndef KPCP_PACKETDECODER_H
#define KPCP_PACKETDECODER_H

#include "hlib_defs.h"
#include "kpcp_OscMessage.h"

#include <cstddef>
#include <vector>

namespace osc {
class ReceivedMessage;
}

namespace KPCP {

class PacketDecoder {
public:
    // Decodes at once; keeps no reference to the bytes. A malformed packet prints
    // ",invalid packet (<n>byte)" and leaves the decoder invalid.
    PacketDecoder(const unsigned char* data, std::size_t size);
    ~PacketDecoder();
    PacketDecoder(const PacketDecoder&) = delete;
    PacketDecoder& operator=(const PacketDecoder&) = delete;

    // 0 with the messages; 0x80000001 when the packet did not decode, 0x80000002 when it held
    // no message (out untouched in both cases).
    [[nodiscard]] uint32 getOscMessages(std::vector<OscMessage>& out) const;
    // 0x80000000 when the received message has no address pattern.
    [[nodiscard]] uint32 receivedMessageToData(const osc::ReceivedMessage& message, OscMessage* out);

    [[nodiscard]] bool isValid() const { return m_valid != 0; }
    // The decoded messages without a copy; empty unless the packet decoded completely.
    [[nodiscard]] const std::vector<OscMessage>& messages() const { return m_valid != 0 ? m_messages : kNone; }

private:
    void decodeElement(const char* data, std::size_t size, bool isBundle);

    static inline const std::vector<OscMessage> kNone{};

    std::vector<OscMessage> m_messages;
    uint8 m_valid;
};

}  // namespace KPCP

#endif  // KPCP_PACKETDECODER_H
