/*
 * Checks a datagram's sizes, then walks its messages, nested bundles included, turning each one's
 * arguments into a list that goes to the handler with the address. One list is refilled for
 * message after message, so a handler must copy what it wants to keep.
 */
#include "admosc_AdmOscPacket.h"

#include "admosc_AdmOscAddress.h"
#include "hosc_OscPacketDecoder.h"

#include <oscpack/osc/OscReceivedElements.h>

namespace ADMOSC {

namespace {

uint32 handleMessage(const osc::ReceivedMessage& m, const AdmOscMessageHandler& handler,
                     std::vector<OscArgument>& args) {
    args.clear();
    for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) {
        OscArgument& a = args.emplace_back();
        a.tag = it->TypeTag();
        a.number = 0.0;
        switch (a.tag) {
        case 'i':
            a.number = it->AsInt32Unchecked();
            break;
        case 'f':
            a.number = it->AsFloatUnchecked();
            break;
        case 'd':
            a.number = it->AsDoubleUnchecked();
            break;
        case 'h':
            // A double holds whole numbers exactly up to 2^53; larger ones may be rounded.
            a.number = static_cast<double>(it->AsInt64Unchecked());
            break;
        case 'c':
            // The cast fixes the sign whatever plain char is on the platform: byte 0xFF gives -1.
            a.number = static_cast<signed char>(it->AsCharUnchecked());
            break;
        case 's':
            a.text = it->AsStringUnchecked();
            break;
        // Other tags arrive with number 0 and no text, which keeps the argument count and
        // positions as sent.
        default:
            break;
        }
    }
    return handler(m.AddressPattern(), args);
}

uint32 walkBundle(const osc::ReceivedBundle& bundle, const AdmOscMessageHandler& handler,
                  std::vector<OscArgument>& args) {
    for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
        const uint32 r = it->IsBundle() ? walkBundle(osc::ReceivedBundle(*it), handler, args)
                                        : handleMessage(osc::ReceivedMessage(*it), handler, args);
        // Any other result is dropped, so one rejected message does not stop those after it.
        if (r == kAdmOscNumberTooLarge)
            return r;
    }
    return HLIB_OK;
}

} // namespace

uint32 walkAdmOscPacket(const uint8* data, uint32 length, const AdmOscMessageHandler& handler) {
    // oscpack trusts the sizes inside a packet; nothing reaches it before they are checked.
    if (data == nullptr || !HOSC::OscPacketDecoder::checkPacket(data, length))
        return HLIB_E_FAIL;
    // The thread's list serves datagram after datagram; a walk started from a handler takes its own.
    thread_local std::vector<OscArgument> shared;
    thread_local bool inUse = false;
    std::vector<OscArgument> own;
    // A nested walk refilling the shared list would wipe the arguments the outer handler is still
    // reading by reference.
    std::vector<OscArgument>& args = inUse ? own : shared;
    const bool outermost = !inUse;
    inUse = true;
    // Frees the list on every way out, a throwing handler included, but only for the walk that
    // took it.
    struct Release {
        bool outermost;
        ~Release() {
            if (outermost)
                inUse = false;
        }
    } const release{outermost};
    try {
        const osc::ReceivedPacket packet(reinterpret_cast<const char*>(data),
                                         static_cast<osc::osc_bundle_element_size_t>(length));
        if (packet.IsBundle())
            return walkBundle(osc::ReceivedBundle(packet), handler, args);
        const uint32 r = handleMessage(osc::ReceivedMessage(packet), handler, args);
        return r == kAdmOscNumberTooLarge ? r : HLIB_OK;
    } catch (const osc::Exception&) {
        // Messages handed over before the break stay handled.
        return HLIB_E_FAIL;
    }
}

} // namespace ADMOSC
