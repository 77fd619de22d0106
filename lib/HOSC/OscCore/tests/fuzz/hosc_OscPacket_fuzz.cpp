// Feeds arbitrary datagrams to the packet decoder; every message it hands over goes through the
// request parse in each mode, the answer addressing and the encoder, whose size must hold.
#include "hosc_OscPacketDecoder.h"
#include "hosc_OscWireFormat.h"
#include "../hosc_PlainRules.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace HOSC;

namespace {

class Handler : public IOscMessageHandler {
public:
    // The address as the server takes it, in place; parsed from an exact copy (a read past it
    // is a heap overflow) into one view per mode, kept from message to message, against the
    // plain rules.
    void onOscReceived(std::string_view address, OscMessageData& message) override {
        static const NetworkOrigin origins[] = {NETWORK_ORIGIN_0, NETWORK_ORIGIN_1};
        static OscCommandView views[2][2];
        const std::vector<char> exact(address.begin(), address.end());
        const std::string pattern(address);
        for (NetworkOrigin origin : origins) {
            for (bool optionalXY : {false, true}) {
                const OscWireFormat wire(origin, optionalXY, true);
                OscCommandView& view = views[origin == NETWORK_ORIGIN_1][optionalXY];
                OscErrorId error;
                const uint32 rc =
                    wire.parseAddressPattern(std::string_view(exact.data(), exact.size()), &view, &error);
                const hosc_test::PlainParse want = hosc_test::plainParse(pattern, origin, optionalXY);
                OscCommandData head;
                view.copyTo(head);
                if (rc != want.rc || static_cast<uint32>(error) != want.error || head.kind != want.head.kind ||
                    head.command != want.head.command || head.address != want.head.address ||
                    head.x != want.head.x || head.y != want.head.y || head.xyAsReceived != want.head.xyAsReceived) {
                    std::abort();
                }
            }
        }
        IOscMessageHandler::onOscReceived(address, message);
    }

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
