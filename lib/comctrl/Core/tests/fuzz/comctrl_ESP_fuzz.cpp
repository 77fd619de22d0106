// Feeds arbitrary bytes to the port multiplexer as a received stream, cut into reads whose sizes
// come from the input itself, with sends completing or not in between. Two known ports have
// components that walk every item of every delivered message with the three item readers and
// sometimes answer, keep the frame or fail; growth beyond 64 KiB is refused as if memory ran out.
#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_ESP.h"
#include "comctrl_FakeVCom.h"
#include "hlib_cfg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comctrl_FuzzLogHooks.h"

namespace {

using ComControl::cnpGetHndl;

bool smallAllocations(std::size_t bytes) { return bytes <= 0x10000; }

class Walker : public ComControl::IPortObserver {
public:
    uint32 event(ComControl::IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                 unsigned char* flags) override {
        if (data == nullptr) return 0;
        walk(data, length);
        const unsigned char mode = length > 0 ? data[length - 1] : 0;
        if ((mode & 0x0F) == 1) *flags |= 0x02;  // keep it for later
        if ((mode & 0x0F) == 2) return 0x80000005u;
        if ((mode & 0x0F) == 3) {
            unsigned pos = 0;
            const uint32 r = ComControl::cnpMakeSimpleCommand(view, &pos, 0x030110);
            if (r != 0) return r;
            *size = pos;
        }
        return 0;
    }
    uint32 onSendBufferReady(ComControl::IWriteBuffer&, unsigned*, unsigned char*) override { return 0; }

private:
    static void walk(const unsigned char* data, unsigned length) {
        unsigned command = 0;
        if (ComControl::cnpGetCommand(data, length, 0x11, &command) != 0) return;
        cnpGetHndl cursor{};
        (void)ComControl::cnpGetResetData(data, &cursor);
        static const unsigned char kToTypes[] = {0x11, 0x12, 0x14, 0x21, 0x22, 0x24, 0x44, 0x31};
        for (unsigned i = 0; i < 256; ++i) {
            uint32 out[64];
            cnpGetHndl asValue = cursor;
            (void)ComControl::cnpGetDataValue(data, &asValue, kToTypes[i % 8], out, 64);
            cnpGetHndl asText = cursor;
            const void* text = nullptr;
            unsigned count = 0;
            if (ComControl::cnpGetDataPtr(data, &asText, true, &text, &count) == 0 && text != nullptr) {
                volatile std::size_t n = std::strlen(static_cast<const char*>(text));
                (void)n;
            }
            cnpGetHndl asVariant = cursor;
            HVariant v;
            (void)ComControl::cnpGetDataValueForSetPrm(data, &asVariant, &v);
            const void* elements = nullptr;
            const uint32 itemStart = cursor.position;
            if (ComControl::cnpGetDataPtr(data, &cursor, false, &elements, &count) != 0) return;
            // The element bytes end where the next item starts.
            const uint32 bytes = cursor.position - itemStart - 5;
            if (elements != nullptr && bytes > 0) {
                volatile unsigned char last = static_cast<const unsigned char*>(elements)[bytes - 1];
                (void)last;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ComControl::ESP::setAllocationHookForTest(smallAllocations);
    comctrl_test::FakeVCom sock;
    sock.setKeepSentBytes(false);
    Walker a, b;
    ComControl::ESP esp(4, 64);
    (void)esp.setCorePort(&sock);
    (void)esp.registerVPortObserver(0, "EVT", &a);
    (void)esp.registerVPortObserver(1, "M001", &b);
    (void)esp.registerVPortObserver(2, "", &a);
    (void)esp.openPort(0);
    (void)esp.openPort(1);
    (void)esp.openPort(2);
    // Each step: one control byte, then a piece of the stream of 1 to 64 bytes.
    std::size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + (control & 0x3F));
        sock.feed(data + at, piece);
        at += piece;
        sock.setMaxReceive((control & 0x40) != 0 ? 3 : 0);
        sock.setSendSpace((control & 0x80) != 0 ? 0 : 15000);
        (void)esp.onReceived();
        if ((control & 0xC0) == 0x40) (void)esp.onSent();
    }
    (void)esp.onSent();
    ComControl::ESP::setAllocationHookForTest(nullptr);
    return 0;
}
