// UDP sockets of VCOM over the socket layer, owned by the test thread.
#include <vector>

#include "VComSocketMapper.h"
#include "VComUdpSocket.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;
using VCOM::VComUdpSocket;

// Two sockets on loopback, a as user 1 and b as user 2, each aimed at the other's port. A test
// sends first and then pumps both sockets on its own thread until the expected entry shows up in
// cb or in received.
class VComUdp : public Fixture {
protected:
    void SetUp() override
    {
        portA = freePort(SOCK_DGRAM);
        portB = freePort(SOCK_DGRAM);
        ASSERT_EQ(0u, a.start(1, wake));
        ASSERT_EQ(0u, b.start(2, wake));
        ASSERT_EQ(0u, a.listen(loopback(), portA));
        ASSERT_EQ(0u, b.listen(loopback(), portB));
        ASSERT_EQ(0u, a.sendTo(loopback(), portB));
        ASSERT_EQ(0u, b.sendTo(loopback(), portA));
        // b reads every datagram it is told about.
        cb.whenReceived = [this](unsigned int user, signed char) {
            if (user != 2) return;
            // Reads on until receive() succeeds with zero bytes, so datagrams queued behind the
            // reported one are taken in the same callback.
            for (;;) {
                unsigned int got = 0;
                uint8 buf[VComUdpSocket::kMaxDatagram];
                uint32 r = b.receive(buf, readSize, got);
                lastReceive = r;
                // Retrying relies on a failed receive() having discarded the datagram it could not
                // deliver. If that datagram stayed queued, this loop would never end.
                if (HLIB_FAILED(r)) {
                    ++failedReceives;
                    continue;
                }
                if (got == 0) break;
                received.push_back(std::vector<uint8>(buf, buf + got));
                VCOM::VComSocketAddress from;
                (void)b.receiveFrom(from, fromPort);
            }
        };
    }
    bool sendFromA(const void* data, unsigned int len)
    {
        unsigned int sent = 0;
        if (a.send((const unsigned char*)data, len, sent) != VCOM::VCOM_STARTED || sent != len) return false;
        // Counted after send() has returned and before events are driven, so the pump has to
        // deliver a new confirmation and cannot be satisfied by one already in cb.
        size_t before = cb.count("sent", 0);
        return pump(wake, cb, {&a, &b}, [&] { return cb.count("sent", 0) > before; });
    }

    Wakeup wake;
    Callback cb;
    VComUdpSocket a, b;
    uint16 portA = 0, portB = 0, fromPort = 0;
    // A test lowers this to make b's buffer look short. It must not exceed kMaxDatagram, the real
    // size of the buffer in the callback.
    unsigned int readSize = VComUdpSocket::kMaxDatagram;
    uint32 lastReceive = 0;
    int failedReceives = 0;
    std::vector<std::vector<uint8>> received;
};

TEST_F(VComUdp, ExchangesDatagramsAndKnowsTheSender)
{
    ASSERT_TRUE(sendFromA("ping", 4));
    ASSERT_TRUE(pump(wake, cb, {&a, &b}, [&] { return received.size() == 1; }));
    EXPECT_EQ(std::vector<uint8>({'p', 'i', 'n', 'g'}), received[0]);
    EXPECT_EQ(portA, fromPort);
    const Call* r = cb.find("received");
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2u, r->user);
    EXPECT_EQ(0, r->session);
}

TEST_F(VComUdp, LocalPortIsTheBoundOneOrTheOneTheSystemChose)
{
    unsigned short port = 1;
    EXPECT_EQ(0u, a.getLocalPort(port));
    EXPECT_EQ(portA, port);
    VComUdpSocket any;
    // The refused call must also clear its output: port still holds portA from the call above and
    // has to read 0 afterwards.
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, any.getLocalPort(port));
    EXPECT_EQ(0u, port);
    ASSERT_EQ(0u, any.start(3, wake));
    // Port 0 leaves the choice to the system, so the test can only require a number that is
    // neither 0 nor the one a holds.
    ASSERT_EQ(0u, any.listen(VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"), 0));
    EXPECT_EQ(0u, any.getLocalPort(port));
    EXPECT_NE(0u, port);
    EXPECT_NE(portA, port);
    (void)any.stop();
}

TEST_F(VComUdp, RefusesBusyLongAndEmptySends)
{
    // Starts at 99 so that the 0 expected below proves the refusal wrote the count.
    unsigned int sent = 99;
    std::vector<uint8> big(VComUdpSocket::kMaxDatagram + 1);
    EXPECT_EQ(VCOM::VCOM_E_PARTIAL, a.send(big.data(), (unsigned int)big.size(), sent));
    EXPECT_EQ(0u, sent);
    EXPECT_EQ(VCOM::VCOM_E_ARG, a.send(nullptr, 4, sent));
    EXPECT_EQ(VCOM::VCOM_E_ARG, a.send(big.data(), 0, sent));
    // None of the refused sends may have taken room, so the whole buffer is still free here.
    EXPECT_EQ(VComUdpSocket::kMaxDatagram, a.getRemainSendBuff());
    // The largest allowed datagram fills the buffer until its confirmation is delivered. Until the
    // pump below, even a single byte is answered with VCOM_E_PARTIAL, the same code an oversized
    // datagram gets.
    ASSERT_EQ(VCOM::VCOM_STARTED, a.send(big.data(), VComUdpSocket::kMaxDatagram, sent));
    EXPECT_EQ(0u, a.getRemainSendBuff());
    EXPECT_EQ(VCOM::VCOM_E_PARTIAL, a.send(big.data(), 1, sent));
    ASSERT_TRUE(pump(wake, cb, {&a, &b}, [&] { return cb.count("sent") == 1 && received.size() == 1; }));
    EXPECT_EQ(VComUdpSocket::kMaxDatagram, a.getRemainSendBuff());
    EXPECT_EQ(VComUdpSocket::kMaxDatagram, received[0].size());
}

TEST_F(VComUdp, ShortBufferDropsTheLongDatagramOnceAndKeepsTheNext)
{
    readSize = 100;
    std::vector<uint8> longer(200, 7);
    ASSERT_TRUE(sendFromA(longer.data(), 200));
    ASSERT_TRUE(sendFromA("next", 4));
    ASSERT_TRUE(pump(wake, cb, {&a, &b}, [&] { return received.size() == 1; }));
    // The 200-byte datagram fails once against the 100-byte limit and is gone: a second failure
    // would mean it was offered again, and "next" would not be the first one received.
    EXPECT_EQ(1, failedReceives);
    EXPECT_EQ(std::vector<uint8>({'n', 'e', 'x', 't'}), received[0]);
}

TEST_F(VComUdp, AReplySentInsideACallbackIsConfirmedOnTheOwnersNextTurn)
{
    // b answers inside its receive callback and then, still inside, drives its events: the
    // reply went out at once and the layer reported it on this thread, yet its confirmation is
    // not among them but comes with the next runCallback made from outside, as a report of the
    // polling task would.
    size_t sentInside = 0;
    bool answered = false;
    // Copied before cb.whenReceived is replaced, because the new handler still needs the fixture's
    // reading loop.
    auto reads = cb.whenReceived;
    cb.whenReceived = [&](unsigned int user, signed char session) {
        reads(user, session);
        if (user != 2 || answered) return;
        answered = true;
        unsigned int sent = 0;
        ASSERT_EQ(VCOM::VCOM_STARTED, b.send((const unsigned char*)"pong", 4, sent));
        (void)b.runCallback(cb);
        sentInside = cb.count("sent");
    };
    ASSERT_TRUE(sendFromA("ping", 4));
    // Already includes the confirmation of a's "ping", so the comparisons below measure b's "pong"
    // alone.
    const size_t before = cb.count("sent");
    ASSERT_TRUE(pump(wake, cb, {&a, &b}, [&] { return answered; }));
    EXPECT_EQ(before, sentInside);
    ASSERT_TRUE(pump(wake, cb, {&a, &b}, [&] { return cb.count("sent") == before + 1; }));
    // Ends on the newest "sent" entry, which must carry b's user number and not a's.
    const Call* last = nullptr;
    for (const Call& c : cb.calls)
        if (c.what == "sent") last = &c;
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(2u, last->user);
}

TEST_F(VComUdp, DisconnectChangesNothingAndStopCloses)
{
    // On an open UDP socket this succeeds without closing anything, as the datagram that still
    // arrives shows. After stop() the same call answers VCOM_ALREADY.
    EXPECT_EQ(0u, b.disconnect());
    ASSERT_TRUE(sendFromA("x", 1));
    ASSERT_TRUE(pump(wake, cb, {&a, &b}, [&] { return received.size() == 1; }));
    EXPECT_TRUE(b.isConnected());
    EXPECT_EQ(0u, cb.count("disconnected"));

    EXPECT_EQ(0u, b.stop());
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, b.runCallback(cb));
    unsigned int got = 0;
    uint8 buf[4];
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, b.receive(buf, 4, got));
    EXPECT_EQ(VCOM::VCOM_ALREADY, b.disconnect());
}

TEST_F(VComUdp, EventsOfUnknownKindsOrSocketsChangeNothing)
{
    // An unknown kind on a registered socket is accepted and ignored, while a number the mapper
    // has no socket for is refused with VCOM_E_MAPPER.
    struct {
        int32 sock;
        uint32 kind;
        uint32 result;
    } cases[] = {
        {b.getSocketId(), 6, HLIB_OK},
        {b.getSocketId(), 0xFFFFFFFFu, HLIB_OK},
        {VSOCK_NUM_RECORDS - 1, VSOCK_CB_UDP_RECV, VCOM::VCOM_E_MAPPER},
        {-1, VSOCK_CB_UDP_RECV, VCOM::VCOM_E_MAPPER},
    };
    // The owner must not be woken by any of these events, nor by the null event passed after the
    // loop.
    const unsigned long wakeups = wake.count();
    for (const auto& c : cases) {
        netc_sock_cb_prm event = {c.kind, 5};
        EXPECT_EQ(c.result, VCOM::getSocketMapper().runCallback(c.sock, event)) << c.sock << " " << c.kind;
    }
    VCOM::vsockCallback(b.getSocketId(), nullptr);
    EXPECT_EQ(wakeups, wake.count());
    EXPECT_EQ(0u, b.runCallback(cb));
    EXPECT_EQ(0u, cb.calls.size());
}

TEST_F(VComUdp, FullMapperRefusesTheOpeningAndClosesItsSocket)
{
    // The fillers are never started or opened; registering them is enough to use up the mapper's
    // slots.
    std::vector<VComUdpSocket> fillers(VCOM::VComSocketMapper::kSlots);
    std::vector<VComUdpSocket*> added;
    for (VComUdpSocket& f : fillers) {
        if (HLIB_FAILED(VCOM::getSocketMapper().addSocket(f))) break;
        added.push_back(&f);
    }
    EXPECT_EQ((size_t)VCOM::VComSocketMapper::kSlots - 2, added.size());  // a and b hold two slots
    VComUdpSocket c;
    ASSERT_EQ(0u, c.start(3, wake));
    EXPECT_EQ(VCOM::VCOM_E_RES, c.listen(loopback(), 0));
    EXPECT_FALSE(c.isConnected());
    // Gives the slots back, so that the second listen() can succeed.
    for (VComUdpSocket* f : added) (void)VCOM::getSocketMapper().removeSocket(*f);
    // The refused opening left no socket behind: the next opening takes the same number.
    ASSERT_EQ(0u, c.listen(loopback(), 0));
    EXPECT_EQ(2, c.getSocketId());
}

}  // namespace
