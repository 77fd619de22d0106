/*
 * Writes one OSC message into a zero-filled heap buffer during construction. The stream works
 * directly in that buffer, which is declared first in the class and so outlives it. The completion
 * flag is set after the message is closed, and the size getter reports 0 until then.
 */
#include "kpcp_PacketEncoder.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <new>

namespace KPCP {

PacketEncoder::PacketEncoder(const char* address, const std::vector<HVariant>& arguments) : m_complete(false) {
    m_buffer.reset(new (std::nothrow) char[kBufferSize]());
    if (!m_buffer || address == nullptr) return;
    m_stream.reset(new (std::nothrow) osc::OutboundPacketStream(m_buffer.get(), kBufferSize));
    if (!m_stream) return;
    try {
        *m_stream << osc::BeginMessage(address);
        for (const HVariant& v : arguments) {
            switch (v.getType()) {
                case HVariant::SINT:
                case HVariant::UINT:
                    *m_stream << static_cast<osc::int32>(v.toInt32());
                    break;
                case HVariant::STR:
                    *m_stream << v.toString();
                    break;
                case HVariant::FLT:
                    *m_stream << v.toFloat();
                    break;
                case HVariant::BIN: {
                    // oscpack takes a signed size: a longer blob could never fit anyway.
                    const uint32 length = v.getBinaryLength();
                    // Returns with m_complete still false, so the part already written is reported
                    // as size 0.
                    if (length > kBufferSize) return;
                    *m_stream << osc::Blob(v.toBinary(), static_cast<osc::osc_bundle_element_size_t>(length));
                    break;
                }
                default:
                    break;
            }
        }
        *m_stream << osc::EndMessage;
        m_complete = true;
    } catch (const osc::Exception&) {
        // A message that does not fit is reported as empty, never as the bytes written so far.
        m_complete = false;
    }
}

// Defined here because the header only forward-declares the stream type, and unique_ptr needs the
// complete type to delete it.
PacketEncoder::~PacketEncoder() = default;

// Can be non-null even when encoding failed; a caller has to go by getPacketSize.
const unsigned char* PacketEncoder::getPacket() const {
    if (!m_stream) return nullptr;
    return reinterpret_cast<const unsigned char*>(m_stream->Data());
}

std::size_t PacketEncoder::getPacketSize() const {
    if (!m_stream || !m_complete) return 0;
    return m_stream->Size();
}

}  // namespace KPCP
