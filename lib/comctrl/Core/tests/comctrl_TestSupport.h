// Byte builders and a scriptable protocol component for the multiplexer's and codec's tests.
#ifndef COMCTRL_TESTSUPPORT_H
#define COMCTRL_TESTSUPPORT_H

#include "comctrl_FakeVCom.h"
#include "comctrl_IPortObserver.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace comctrl_test {

inline Bytes be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes pattern(size_t n, unsigned char seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 7);
    return b;
}

// A frame as it travels: 4 name bytes, 0x00-padded, the length, the payload.
inline Bytes frame(const std::string& name, const Bytes& payload) {
    Bytes head(4, 0);
    for (size_t i = 0; i < name.size() && i < 4; ++i) head[i] = static_cast<unsigned char>(name[i]);
    return cat({head, be32(static_cast<uint32_t>(payload.size())), payload});
}

// A component whose answers the test scripts. By default it records every delivered payload and
// returns 0 without writing; outgoing queues payloads that its send steps write, one per call,
// asking to be called again while more are queued.
class Component : public ComControl::IPortObserver {
public:
    using EventFn = std::function<uint32(ComControl::IWriteBuffer&, unsigned*, const unsigned char*, unsigned,
                                         unsigned char*)>;
    using ReadyFn = std::function<uint32(ComControl::IWriteBuffer&, unsigned*, unsigned char*)>;

    std::vector<Bytes> delivered;  // payloads of received frames, in order
    std::vector<Bytes> outgoing;   // messages the next send steps write
    int deliveries = 0;            // event calls with a payload
    int sendSteps = 0;             // event calls without one, and onSendBufferReady calls
    EventFn onDelivery;            // replaces the default handling of a delivery
    EventFn onEventStep;           // replaces the default handling of a mode-0 send step

    uint32 event(ComControl::IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                 unsigned char* flags) override {
        if (data != nullptr) {
            ++deliveries;
            delivered.emplace_back(data, data + length);
            return onDelivery ? onDelivery(view, size, data, length, flags) : 0;
        }
        ++sendSteps;
        return onEventStep ? onEventStep(view, size, data, length, flags) : writeNext(view, size, flags);
    }
    uint32 onSendBufferReady(ComControl::IWriteBuffer& view, unsigned* size, unsigned char* flags) override {
        ++sendSteps;
        return writeNext(view, size, flags);
    }

    // Writes one payload into the view and finishes it.
    static uint32 put(ComControl::IWriteBuffer& view, unsigned* size, const Bytes& payload) {
        uint32 r = view.write(0, payload.data(), static_cast<unsigned>(payload.size()), nullptr);
        if (r != 0) return r;
        r = view.finish(static_cast<unsigned>(payload.size()));
        if (r != 0) return r;
        *size = static_cast<unsigned>(payload.size());
        return 0;
    }

private:
    uint32 writeNext(ComControl::IWriteBuffer& view, unsigned* size, unsigned char* flags) {
        if (outgoing.empty()) return 0;
        const uint32 r = put(view, size, outgoing.front());
        if (r != 0) return r;
        outgoing.erase(outgoing.begin());
        if (!outgoing.empty()) *flags |= 0x01;
        return 0;
    }
};

}  // namespace comctrl_test

#endif  // COMCTRL_TESTSUPPORT_H
