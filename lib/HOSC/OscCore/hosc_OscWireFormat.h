// The OSC server's wire side: request addresses to command heads and back, OSC arguments to
// values and back, and the coordinate origin of the wire.
#ifndef HOSC_OSCWIREFORMAT_H
#define HOSC_OSCWIREFORMAT_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "hosc_OscCommandData.h"
#include "hosc_OscErrorId.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <string>
#include <string_view>
#include <vector>

namespace HOSC {

// Whether x and y count from 0 or from 1 on the wire.
enum NetworkOrigin : uint32 { NETWORK_ORIGIN_0 = 0, NETWORK_ORIGIN_1 = 1 };

// A whole decimal token that fits a signed 32-bit integer and is above 0, as the text of
// value - 1; else the empty text.
std::string convertOrign1to0(const std::string& t);
// Such a token of 0 or more as the text of value + 1; else the empty text.
std::string convertOrign0to1(const std::string& t);

class OscWireFormat {
public:
    OscWireFormat(NetworkOrigin origin, bool optionalXY, bool echoAddressOnError);
    virtual ~OscWireFormat() {}

    void setWireOptions(NetworkOrigin origin, bool optionalXY, bool echoAddressOnError);
    NetworkOrigin getNetworkOrigin() const { return m_origin; }
    bool isOptionalXY() const { return m_optionalXY; }
    bool isEchoAddressOnError() const { return m_echoAddressOnError; }

    // Splits "/hosc:" kind/command/address/x/y; 0, or HLIB_E_FAIL with the reason in error.
    uint32 addressPatternToCommand(const std::string& pattern, OscCommandData* command, OscErrorId* error) const;
    // The same split as views into pattern, which must outlive command.
    uint32 parseAddressPattern(std::string_view pattern, OscCommandView* command, OscErrorId* error) const;
    // The address and arguments of an answer or notification; HLIB_E_FAIL for a null message.
    uint32 commandToMessage(const OscCommandData& head, const std::vector<HVariant>& args,
                            OscMessageData* message) const;
    // HLIB_E_FAIL for a message without address or a null output; OSC_E_WRONG_FORMAT when the
    // message does not read.
    uint32 receivedMessageToData(const osc::ReceivedMessage& message, OscMessageData* data) const;
    // Writes one message; HLIB_E_FAIL (the stream then holds a partial message) when it does
    // not fit.
    static uint32 addMessageToPacket(const OscMessageData& message, osc::OutboundPacketStream& stream);
    // The same bytes written straight into out; their count, or 0 (out then holds a partial
    // message) when they do not fit in capacity.
    static uint32 writeMessage(const OscMessageData& message, uint8* out, uint32 capacity);

protected:
    // The address of an answer or notification, as commandToMessage writes it.
    void writeAddress(const OscCommandData& head, std::string& out) const;

private:
    // The split after the prefix: the common short form, and any other.
    uint32 parseShortOptional(const char* s, size_t n, uint64 slashes, OscCommandView* command,
                              OscErrorId* error) const;
    uint32 parseAny(const char* s, size_t n, OscCommandView* command, OscErrorId* error) const;
    // x and y held back as coordinates (held of them), converted from the wire's origin.
    uint32 setCoordinates(std::string_view x, std::string_view y, size_t held, OscCommandView* command,
                          OscErrorId* error) const;
    // A coordinate as the wire carries it: the text itself, or the shifted number written into
    // buffer (empty when it does not convert).
    std::string_view wireCoordinate(const std::string& xy, bool asReceived, char (&buffer)[16]) const;

    NetworkOrigin m_origin;
    bool m_optionalXY;
    bool m_echoAddressOnError;
};

}  // namespace HOSC

#endif  // HOSC_OSCWIREFORMAT_H
