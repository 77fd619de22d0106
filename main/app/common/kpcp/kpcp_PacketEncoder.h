// Encoder of one player-protocol OSC message into a buffer of its own.
#ifndef KPCP_PACKETENCODER_H
#define KPCP_PACKETENCODER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace osc {
class OutboundPacketStream;
}

namespace KPCP {

class PacketEncoder {
public:
    // Room for a 65536-byte coefficient block with its address and four integers, and the
    // frame's length field.
    static constexpr std::size_t kBufferSize = 65792;

    // Encodes at once. Unsigned values go out as "i" with the same bits; invalid values are left
    // out. A null address encodes nothing.
    PacketEncoder(const char* address, const std::vector<HVariant>& arguments);
    ~PacketEncoder();
    PacketEncoder(const PacketEncoder&) = delete;
    PacketEncoder& operator=(const PacketEncoder&) = delete;

    // Null when the encoder has no stream.
    [[nodiscard]] const unsigned char* getPacket() const;
    // A multiple of 4; 0 when the encoder has no stream or the message did not fit.
    [[nodiscard]] std::size_t getPacketSize() const;

private:
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<osc::OutboundPacketStream> m_stream;
    bool m_complete;
};

}  // namespace KPCP

#endif  // KPCP_PACKETENCODER_H
