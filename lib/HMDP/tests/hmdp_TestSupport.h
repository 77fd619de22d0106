// Datagram builders, a recording accessor and a started socket layer for the meter tests.
#ifndef HMDP_TESTSUPPORT_H
#define HMDP_TESTSUPPORT_H

#include "hmdp_Client.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace hmdp_test {

using Bytes = std::vector<unsigned char>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline const HMDP::SendProductId& unitId() {
    static const HMDP::SendProductId id(0x7F, 0, 0, 2, 0, 0, 0, 0);
    return id;
}

// The 20-byte packet header: magic, identity 7F 00 00 02 00 00 00 00, a 4-byte code, time 0.
inline Bytes packetHeader(const Bytes& code = {'P', 'R', 'O', 'C'}, const Bytes& identity = {0x7F, 0, 0, 2, 0, 0, 0, 0}) {
    return cat({{'H', 'M', 'D', 'P'}, identity, code, {0, 0, 0, 0}});
}

inline Bytes block(unsigned char format, unsigned offset, unsigned count, const Bytes& values,
                   Bytes id = {0x41, 0x9C, 0x42}) {
    return cat({{format}, id,
                {static_cast<unsigned char>(offset >> 8), static_cast<unsigned char>(offset),
                 static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)},
                values});
}

struct Block {
    Bytes header;  // the 8 block-header bytes
    unsigned offset;
    unsigned count;
    unsigned headerSize;
    Bytes values;
};

class RecordingAccessor : public HMDP::IClientMeterDataAccessor {
public:
    uint32 decodeMeterPacket(const HMDP::MeterDataBlockHeaderEx& header, const unsigned char* data,
                             unsigned size) override {
        blocks.push_back({Bytes(header.binary(), header.binary() + 8), header.getOffset(), header.getCount(),
                          header.headerSize(), Bytes(data, data + size)});
        return 0;
    }
    std::vector<Block> blocks;
};

// Counts the socket layer's notifications.
class CountingCallback : public HMDP::IHMDPClientCallback {
public:
    uint32 onReceivedMeterPacket(HMDP::HMDPClient&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_cv.notify_all();
        return 0;
    }
    // Waits (at most 20 s) until n notifications arrived in all.
    bool waitFor(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_count >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
};

// A loopback UDP port that was free a moment ago.
inline uint16_t freeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    uint16_t port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    if (s >= 0) close(s);
    return port;
}

// Sends one datagram to a loopback port from a plain socket.
inline bool sendTo(uint16_t port, const Bytes& datagram) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = s >= 0 && sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sa),
                                     sizeof(sa)) == static_cast<ssize_t>(datagram.size());
    if (s >= 0) close(s);
    return ok;
}

// The kernel layer once per binary, the socket layer for every test.
class SocketFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (!started) {
            ASSERT_EQ(0u, oswrap_init());
            started = true;
        }
    }
    void SetUp() override { ASSERT_EQ(0u, vsock_wrappedSocketInitModule()); }

    // Opens client on a free loopback port, expecting sender and code; the port, or 0.
    uint16_t open(HMDP::HMDPClient& client, const HMDP::SendProductId& sender = unitId(), const char* code = "PROC") {
        for (int i = 0; i < 50; ++i) {
            const uint16_t port = freeUdpPort();
            if (port != 0 && client.initialize(accessor, callback, "127.0.0.1", sender, code, "127.0.0.1", port) == 0)
                return port;
        }
        return 0;
    }

    RecordingAccessor accessor;
    CountingCallback callback;
};

}  // namespace hmdp_test

#endif  // HMDP_TESTSUPPORT_H
