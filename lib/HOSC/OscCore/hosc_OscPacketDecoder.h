// Decoder of received OSC packets: checks every byte of a datagram against its end before any
// of it is read, then hands its messages over in packet order.
#ifndef HOSC_OSCPACKETDECODER_H
#define HOSC_OSCPACKETDECODER_H

#include "hlib_defs.h"
#include "hosc_OscCommandData.h"

#include <string_view>

namespace HOSC {

class IOscMessageHandler {
public:
    virtual void onOscMessage(const OscMessageData& message) = 0;
    // What the decoder calls: the address still in the datagram (valid during the call only)
    // and message.address not yet written. By default the address is copied into the message,
    // which then goes to onOscMessage.
    virtual void onOscReceived(std::string_view address, OscMessageData& message) {
        message.address.assign(address);
        onOscMessage(message);
    }
    virtual ~IOscMessageHandler() {}
};

class OscPacketDecoder {
public:
    // Deeper bundles are refused; a 1472-byte datagram holds at most 73 levels.
    static constexpr uint32 kMaxBundleDepth = 128;

    // Whether the packet is well-formed OSC: sizes, terminators and every argument's extent
    // inside the packet, bundles element by element.
    static bool checkPacket(const uint8* data, uint32 length);
    // Checks the whole packet, then hands each message that has an address to the handler
    // (bundles element by element, time tags ignored), converting its arguments: "i", "f",
    // "d" (narrowed to float, beyond its range to an infinity), "s" and non-empty "b"; every
    // other argument is left out and counted in leftOut.
    // OSC_E_WRONG_FORMAT, and nothing handed over, for a malformed packet.
    static uint32 decodePacket(const uint8* data, uint32 length, OscMessageData& scratch,
                               IOscMessageHandler& handler);
};

}  // namespace HOSC

#endif  // HOSC_OSCPACKETDECODER_H
