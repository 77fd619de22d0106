/*
 * Decodes one OSC packet into a flat list of messages during construction. The bytes are checked
 * as a whole, then bundles are walked recursively and their messages converted to an address, tags
 * and HVariant arguments. The validity flag is set only after the complete walk, and the getters
 * consult it, so messages gathered before an oscpack exception stay hidden.
 */
#include "kpcp_PacketDecoder.h"

#include "hosc_OscPacketDecoder.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace KPCP {

namespace {

constexpr uint32 kNoAddress = 0x80000000u;
constexpr uint32 kNotDecoded = 0x80000001u;
constexpr uint32 kNoMessage = 0x80000002u;

// A plain narrowing of a double beyond the float range is undefined: it becomes the infinity
// of its sign; NaN stays NaN.
float narrowToFloat(double d) {
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    // For example 1e39 lies above the float maximum of about 3.4e38 and becomes +infinity; -1e39
    // becomes -infinity on the next line.
    if (d > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (d < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The type-tag string of a checked message: it follows the padded address, or is absent.
std::string rawTypeTags(const char* data, std::size_t size) {
    const std::size_t addressLength = std::strlen(data);
    // Rounds address plus terminator up to a multiple of 4: 15 characters give 19 & ~3 = 16, while
    // 16 characters give 20, because the terminator needs a group of its own.
    const std::size_t tagsAt = (addressLength + 4u) & ~std::size_t(3);
    if (tagsAt >= size) return std::string();
    return std::string(data + tagsAt);
}

}  // namespace

PacketDecoder::PacketDecoder(const unsigned char* data, std::size_t size) : m_valid(0) {
    // Null data leaves the decoder invalid without printing the message below.
    if (data == nullptr) return;
    // Every size, terminator and argument extent is checked against the end first: oscpack
    // trusts blob and bundle-element sizes and recurses without a bound.
    const bool wellFormed = size <= std::numeric_limits<uint32>::max() &&
                            HOSC::OscPacketDecoder::checkPacket(data, static_cast<uint32>(size));
    if (wellFormed) {
        try {
            const char* p = reinterpret_cast<const char*>(data);
            osc::ReceivedPacket packet(p, size);
            decodeElement(packet.Contents(), static_cast<std::size_t>(packet.Size()), packet.IsBundle());
            m_valid = 1;
        } catch (const osc::Exception&) {
            m_valid = 0;
        }
    }
    if (m_valid == 0) {
        std::printf(",invalid packet (%llubyte)\n", static_cast<unsigned long long>(size));
        std::fflush(stdout);
    }
}

PacketDecoder::~PacketDecoder() = default;

// Walks depth first, so messages are stored in packet order however deeply they are nested. Bundle
// time tags are not kept.
void PacketDecoder::decodeElement(const char* data, std::size_t size, bool isBundle) {
    if (isBundle) {
        osc::ReceivedBundle bundle(osc::ReceivedPacket(data, size));
        for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
            decodeElement(it->Contents(), static_cast<std::size_t>(it->Size()), it->IsBundle());
        }
        return;
    }
    osc::ReceivedMessage received(osc::ReceivedPacket(data, size));
    OscMessage message;
    // A message that cannot be converted is skipped; it does not make the packet invalid.
    if (receivedMessageToData(received, &message) != 0) return;
    // Replaces the tags set by the conversion, which cannot tell a bare "," from a missing tag
    // string.
    message.typeTags = rawTypeTags(data, size);
    m_messages.push_back(std::move(message));
}

uint32 PacketDecoder::receivedMessageToData(const osc::ReceivedMessage& received, OscMessage* out) {
    if (out == nullptr || received.AddressPattern() == nullptr) return kNoAddress;
    out->address = received.AddressPattern();
    // oscpack hands the tags over without their leading comma, and none at all for ",".
    out->typeTags = received.TypeTags() != nullptr ? std::string(",") + received.TypeTags() : std::string();
    out->arguments.clear();
    for (auto it = received.ArgumentsBegin(); it != received.ArgumentsEnd(); ++it) {
        // The unchecked accessors below do not compare the tag themselves; the case label has
        // already established it.
        switch (it->TypeTag()) {
            case osc::INT32_TYPE_TAG:
                out->arguments.emplace_back(static_cast<int>(it->AsInt32Unchecked()));
                break;
            case osc::FLOAT_TYPE_TAG:
                out->arguments.emplace_back(it->AsFloatUnchecked());
                break;
            case osc::DOUBLE_TYPE_TAG:
                out->arguments.emplace_back(narrowToFloat(it->AsDoubleUnchecked()));
                break;
            case osc::STRING_TYPE_TAG: {
                const char* s = it->AsStringUnchecked();
                out->arguments.emplace_back(s, static_cast<unsigned int>(std::strlen(s)));
                break;
            }
            case osc::BLOB_TYPE_TAG: {
                const void* blob = nullptr;
                osc::osc_bundle_element_size_t blobSize = 0;
                it->AsBlobUnchecked(blob, blobSize);
                // An empty blob adds no argument, so ",sb" with an empty blob yields one argument
                // and would fail a pattern of two.
                if (blob != nullptr && blobSize > 0) {
                    out->arguments.emplace_back(static_cast<const unsigned char*>(blob),
                                                static_cast<unsigned int>(blobSize));
                }
                break;
            }
            // Other tags are dropped without an error, which moves later arguments forward: the
            // list may be shorter than typeTags suggests.
            default:
                break;
        }
    }
    return 0;
}

uint32 PacketDecoder::getOscMessages(std::vector<OscMessage>& out) const {
    if (m_valid == 0) return kNotDecoded;
    if (m_messages.empty()) return kNoMessage;
    out = m_messages;
    return 0;
}

}  // namespace KPCP
