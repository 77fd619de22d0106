// Feeds arbitrary bytes to the meter client's datagram reader as one datagram; the accessor reads
// every value byte it is given.
#include "hmdp_Client.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class Reader : public HMDP::IClientMeterDataAccessor {
public:
    uint32 decodeMeterPacket(const HMDP::MeterDataBlockHeaderEx& header, const unsigned char* data,
                             unsigned size) override {
        unsigned sum = header.getOffset() + header.headerSize();
        for (unsigned i = 0; i < size; ++i) sum += data[i];
        const unsigned char* area = header.extendedArea();
        for (unsigned i = 0; i < header.extendedLength() && i < HMDP::MeterDataBlockHeaderEx::kAreaRoom; ++i) sum += area[i];
        total = total + sum;
        return 0;
    }
    volatile unsigned total = 0;
};

class Quiet : public HMDP::IHMDPClientCallback {
public:
    uint32 onReceivedMeterPacket(HMDP::HMDPClient&) override { return 0; }
};

Reader g_reader;
Quiet g_callback;
HMDP::HMDPClient* g_client = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (oswrap_init() != 0 || vsock_wrappedSocketInitModule() != 0) std::abort();
    g_client = new HMDP::HMDPClient;
    static const HMDP::SendProductId unit(0x7F, 0, 0, 2, 0, 0, 0, 0);
    // Port 0: the system picks a free one; nothing is ever sent to it.
    if (g_client->initialize(g_reader, g_callback, "127.0.0.1", unit, "PROC", "127.0.0.1", 0) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > HMDP::kMaxDatagramSize) return -1;
    // A block of exactly the datagram's length, so that any read past it is caught.
    std::unique_ptr<unsigned char[]> datagram(new unsigned char[size ? size : 1]);
    if (size > 0) std::memcpy(datagram.get(), data, size);
    (void)g_client->readDatagram(datagram.get(), static_cast<unsigned>(size));
    return 0;
}
