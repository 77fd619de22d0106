// Feeds arbitrary datagrams to the packet decoder; every message it hands over goes through the
// request parse in each mode, the answer addressing and the encoder, whose size must hold.
#include "hosc_OscPacketDecoder.h"
#include "hosc_OscWireFormat.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdlib>
#include <vector>

using namespace HOSC;

namespace {

class Handler : public IOscMessageHandler {
public:
    void onOscMessage(const OscMessageData& message) override {
        static const OscWireFormat wires[] = {
            OscWireFormat(NETWORK_ORIGIN_1, true, true), OscWireFormat(NETWORK_ORIGIN_1, false, false),
            OscWireFormat(NETWORK_ORIGIN_0, true, false), OscWireFormat(NETWORK_ORIGIN_0, false, true)};
        for (const OscWireFormat& wire : wires) {
            OscCommandData head;
            OscErrorId error;
            const uint32 rc = wire.addressPatternToCommand(message.address, &head, &error);
            if ((rc == HLIB_OK) != (error == HLIB_OK)) std::abort();
            head.kind = rc == HLIB_OK ? "ok" : "error";
            OscMessageData answer;
            if (wire.commandToMessage(head, message.args, &answer) != HLIB_OK) std::abort();
            char buffer[1472];
            osc::OutboundPacketStream stream(buffer, sizeof buffer);
            if (OscWireFormat::addMessageToPacket(answer, stream) == HLIB_OK && answer.size() < stream.Size()) {
                std::abort();
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    // An exact copy, so a read past the datagram is a heap overflow the sanitizer sees.
    std::vector<uint8> datagram(data, data + size);
    Handler handler;
    OscMessageData scratch;
    const bool valid = OscPacketDecoder::checkPacket(datagram.data(), static_cast<uint32>(size));
    const uint32 rc = OscPacketDecoder::decodePacket(datagram.data(), static_cast<uint32>(size), scratch, handler);
    if (valid != (rc == HLIB_OK)) std::abort();
    return 0;
}
