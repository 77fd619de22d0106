// VCOM's error paths from the socket layer's report to the owner's callback.
#include <poll.h>

#include <memory>
#include <vector>

#include "VComSocketMapper.h"
#include "VComTcpClientSocket.h"
#include "VComUdpSocket.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;
using VCOM::VComTcpClientSocket;
using VCOM::VComUdpSocket;

// Waits, running the sockets' callbacks, until done() or 20 s.
bool runUntil(Wakeup& w, Callback& cb, VCOM::IVCom& s, std::function<bool()> done)
{
    return pump(w, cb, {&s}, std::move(done));
}

int rawUdp(uint16* port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (fd < 0 || bind(fd, (sockaddr*)&sa, sizeof(sa)) != 0 || getsockname(fd, (sockaddr*)&sa, &len) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

class VComErrors : public Fixture {
protected:
    Wakeup wake;
    Callback cb;
};

TEST_F(VComErrors, UdpOverrunIsACommunicationFailureAndTheQueuedDatagramsStay)
{
    VComUdpSocket s;
    const uint16 port = freePort(SOCK_DGRAM);
    ASSERT_EQ(0u, s.start(1, wake));
    ASSERT_EQ(0u, s.listen(loopback(), port));
    uint16 rawPort = 0;
    int raw = rawUdp(&rawPort);
    ASSERT_GE(raw, 0);
    const sockaddr_in to = loopbackTo(port);
    // Two that are queued, then one longer than the socket layer's receive buffer, which it drops
    // and reports. The owner runs no callback meanwhile, so the report it finds is the last one.
    std::vector<uint8> datagram(1400, 0x5A), tooLong(VSOCK_UDP_BUF_SIZE + 1, 0x33);
    const unsigned long before = wake.count();
    for (const std::vector<uint8>* d : {&datagram, &datagram, &tooLong})
        ASSERT_EQ((ssize_t)d->size(), sendto(raw, d->data(), d->size(), 0, (sockaddr*)&to, sizeof(to)));
    for (int i = 0; i < 400 && wake.count() < before + 3; ++i) wake.wait(50);
    ASSERT_EQ(before + 3, wake.count());
    ASSERT_EQ(0u, s.runCallback(cb));
    ASSERT_EQ(2u, cb.calls.size());
    EXPECT_EQ("commFailed", cb.calls[0].what);
    EXPECT_EQ(VCOM::COMM_ERROR_RESOURCE, cb.calls[0].arg);
    EXPECT_EQ("received", cb.calls[1].what);
    int got = 0;
    for (;;) {
        uint8 buf[VComUdpSocket::kMaxDatagram];
        unsigned int n = 0;
        ASSERT_EQ(0u, s.receive(buf, sizeof(buf), n));
        if (n == 0) break;
        EXPECT_EQ(datagram.size(), n);
        ++got;
    }
    EXPECT_EQ(2, got);
    EXPECT_TRUE(s.isConnected());
    close(raw);
}

TEST_F(VComErrors, UdpDatagramsBeyondTheQueueWaitForTheOwnerAndNoneIsLost)
{
    VComUdpSocket s;
    const uint16 port = freePort(SOCK_DGRAM);
    ASSERT_EQ(0u, s.start(1, wake));
    ASSERT_EQ(0u, s.listen(loopback(), port));
    uint16 rawPort = 0;
    int raw = rawUdp(&rawPort);
    ASSERT_GE(raw, 0);
    const sockaddr_in to = loopbackTo(port);
    // 1400 bytes take 358 of the queue's 2048 words: five fit; the sixth and seventh wait in the
    // kernel, with no failure reported, until the owner takes datagrams out.
    std::vector<uint8> datagram(1400, 0x5A);
    const unsigned long before = wake.count();
    for (int i = 0; i < 7; ++i) {
        datagram[0] = (uint8)i;
        ASSERT_EQ((ssize_t)datagram.size(),
                  sendto(raw, datagram.data(), datagram.size(), 0, (sockaddr*)&to, sizeof(to)));
    }
    for (int i = 0; i < 400 && wake.count() < before + 5; ++i) wake.wait(50);
    ASSERT_EQ(before + 5, wake.count());
    wake.wait(100);
    EXPECT_EQ(before + 5, wake.count());
    std::vector<int> order;
    ASSERT_TRUE(runUntil(wake, cb, s, [&] {
        for (;;) {
            uint8 buf[VComUdpSocket::kMaxDatagram];
            unsigned int n = 0;
            if (s.receive(buf, sizeof(buf), n) != 0 || n == 0) break;
            order.push_back(buf[0]);
        }
        return order.size() >= 7;
    }));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), order);
    for (const auto& c : cb.calls) EXPECT_NE("commFailed", c.what);
    close(raw);
}

TEST_F(VComErrors, UdpSendErrorIsACommunicationFailureAndTheSocketSendsAgain)
{
    VComUdpSocket s;
    ASSERT_EQ(0u, s.start(1, wake));
    ASSERT_EQ(0u, s.listen(loopback(), freePort(SOCK_DGRAM)));
    // The system refuses a datagram to port 0.
    ASSERT_EQ(0u, s.sendTo(loopback(), 0));
    unsigned int sent = 0;
    ASSERT_EQ(VCOM::VCOM_STARTED, s.send((const unsigned char*)"x", 1, sent));
    ASSERT_TRUE(runUntil(wake, cb, s, [&] { return cb.calls.size() >= 1; }));
    ASSERT_EQ(1u, cb.calls.size());
    EXPECT_EQ("commFailed", cb.calls[0].what);
    EXPECT_EQ(VCOM::COMM_ERROR_SEND, cb.calls[0].arg);
    // The socket stays open and takes the next datagram.
    uint16 rawPort = 0;
    int raw = rawUdp(&rawPort);
    ASSERT_GE(raw, 0);
    ASSERT_EQ(0u, s.sendTo(loopback(), rawPort));
    EXPECT_EQ(VComUdpSocket::kMaxDatagram, s.getRemainSendBuff());
    ASSERT_EQ(VCOM::VCOM_STARTED, s.send((const unsigned char*)"y", 1, sent));
    ASSERT_TRUE(runUntil(wake, cb, s, [&] { return cb.count("sent") == 1; }));
    char b = 0;
    EXPECT_EQ(1, recv(raw, &b, 1, 0));
    EXPECT_EQ('y', b);
    close(raw);
}

// A connected VCOM client and the plain socket at the other end.
class VComTcpErrors : public VComErrors {
protected:
    void SetUp() override
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa;
        memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sa);
        ASSERT_EQ(0, bind(listener, (sockaddr*)&sa, sizeof(sa)));
        ASSERT_EQ(0, ::listen(listener, 4));
        ASSERT_EQ(0, getsockname(listener, (sockaddr*)&sa, &len));
        ASSERT_EQ(0u, client.start(7, wake));
        uint32 r = client.connect(loopback(), loopback(), ntohs(sa.sin_port));
        ASSERT_TRUE(r == VCOM::VCOM_STARTED || r == 0) << std::hex << r;
        peer = accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        timeval tv = {10, 0};
        ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)));
        ASSERT_TRUE(runUntil(wake, cb, client, [&] { return cb.count("connected") == 1; }));
        cb.calls.clear();
    }
    void TearDown() override
    {
        if (peer >= 0) close(peer);
        if (listener >= 0) close(listener);
        peer = listener = -1;
    }

    VComTcpClientSocket client;
    int listener = -1, peer = -1;
};

TEST_F(VComTcpErrors, ConnectionResetByThePeerIsALostConnection)
{
    linger hard = {1, 0};
    ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard)));
    close(peer);
    peer = -1;
    ASSERT_TRUE(runUntil(wake, cb, client, [&] { return !cb.calls.empty(); }));
    ASSERT_EQ(1u, cb.calls.size());
    EXPECT_EQ("connectionFailed", cb.calls[0].what);
    EXPECT_EQ(VCOM::CONNECTION_ERROR_LOST, cb.calls[0].arg);
    // Closed before the owner heard of it.
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(-1, client.getSocketId());
}

TEST_F(VComTcpErrors, SendErrorsEndTheConnectionOrAreReportedByKind)
{
    // Send results as the socket layer reports them: a lost socket or connection ends it, a
    // time-out and any other failure are told and the connection stays.
    struct Case {
        uint32 result;
        const char* what;
        int arg;
        bool stays;
    };
    const Case cases[] = {
        {VSOCK_E_TIMEOUT, "commFailed", VCOM::COMM_ERROR_SEND_TIMEOUT, true},
        {VSOCK_E_ERR, "commFailed", VCOM::COMM_ERROR_SEND, true},
        {VSOCK_E_PAR, "commFailed", VCOM::COMM_ERROR_SEND, true},
        {VSOCK_E_RES, "commFailed", VCOM::COMM_ERROR_SEND, true},
        {HLIB_E_FAIL, "disconnected", 0, false},
        {VSOCK_E_NOEXS, "disconnected", 0, false},
        {VSOCK_E_OBJ, "disconnected", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.result);
        if (!client.isConnected()) SetUp();
        cb.calls.clear();
        netc_sock_cb_prm event = {VSOCK_CB_TCP_SEND, (int32)c.result};
        ASSERT_EQ(0u, VCOM::getSocketMapper().runCallback(client.getSocketId(), event));
        ASSERT_EQ(0u, client.runCallback(cb));
        ASSERT_EQ(1u, cb.calls.size());
        EXPECT_EQ(c.what, cb.calls[0].what);
        EXPECT_EQ(c.arg, cb.calls[0].arg);
        EXPECT_EQ(c.stays, client.isConnected());
        if (!c.stays) {
            // The connection was closed before the owner heard of it: the peer reads its end.
            char b;
            EXPECT_EQ(0, recv(peer, &b, 1, 0));
            TearDown();
        }
    }
}

TEST_F(VComTcpErrors, SendToAResetConnectionEndsIt)
{
    linger hard = {1, 0};
    ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard)));
    close(peer);
    peer = -1;
    // Whichever of the pending receive and the send meets the reset first ends the connection;
    // the owner hears of it once.
    unsigned int sent = 0;
    (void)client.send((const unsigned char*)"data", 4, sent);
    ASSERT_TRUE(runUntil(wake, cb, client, [&] { return !cb.calls.empty(); }));
    for (int i = 0; i < 3; ++i) (void)client.runCallback(cb);
    ASSERT_EQ(1u, cb.calls.size());
    EXPECT_TRUE(cb.calls[0].what == "connectionFailed" || cb.calls[0].what == "disconnected") << cb.calls[0].what;
    EXPECT_FALSE(client.isConnected());
}

}  // namespace
