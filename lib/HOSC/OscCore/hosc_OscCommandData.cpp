#include "hosc_OscCommandData.h"

#include <cstring>

namespace HOSC {

namespace {

// An OSC string with its terminator, padded to 4 bytes.
uint32 paddedText(uint64 length) { return static_cast<uint32>((length + 4u) & ~uint64(3)); }

}  // namespace

void OscCommandData::clear() {
    kind.clear();
    command.clear();
    address.clear();
    x.clear();
    y.clear();
    xyAsReceived = false;
}

void OscCommandView::copyTo(OscCommandData& head) const {
    head.kind.assign(kind);
    head.command.assign(command);
    head.address.assign(address);
    head.x.assign(x);
    head.y.assign(y);
    head.xyAsReceived = xyAsReceived;
}

void OscMessageData::clear() {
    address.clear();
    args.clear();
    leftOut = 0;
    droppable = false;
}

uint32 OscMessageData::size() const {
    uint32 n = paddedText(std::strlen(address.c_str()));
    // The type tags: ',' with one tag per argument, terminated and padded.
    n += args.empty() ? 4u : static_cast<uint32>((args.size() + 5u) & ~size_t(3));
    for (const HVariant& v : args) {
        switch (v.getType()) {
            case HVariant::SINT:
            case HVariant::FLT:
                n += 4;
                break;
            case HVariant::UINT:
                n += 8;  // written as a 64-bit integer
                break;
            case HVariant::STR: {
                // The whole text: the encoder writes all of it.
                const char* s = v.toString();
                n += paddedText(s != nullptr ? std::strlen(s) : 0);
                break;
            }
            case HVariant::BIN:
                n += 4u + ((v.getBinaryLength() + 3u) & ~3u);
                break;
            default:
                break;
        }
    }
    return n;
}

}  // namespace HOSC
