// UDP sockets: sending, the receive queue, oversized datagrams, deletion and multicast.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>
#include <vector>

#include "vsock_test_util.h"
#include "vsock_wrap.h"

namespace {

using namespace vsocktest;

class Udp : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        port = freePort(SOCK_DGRAM);
        rx = create(VSOCK_KIND_UDP, port);
        tx = create(VSOCK_KIND_UDP);
        ASSERT_GE(rx, 0);
        ASSERT_GE(tx, 0);
    }
    void TearDown() override
    {
        for (int32 s : {rx, tx})
            if (s >= 0) (void)vsock_wrappedSocketDeleteSock(s);
    }
    // Sends one datagram to rx and waits for both reports; returns rx's kind-5 value.
    int32 sendToRx(const void* data, uint32 len)
    {
        netc_endpoint dest = endpoint(port);
        EXPECT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, data, len, &dest, -1));
        Event sent, arrived;
        EXPECT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND, &sent));
        EXPECT_EQ((int32)len, sent.value);
        EXPECT_TRUE(Recorder::get().take(rx, VSOCK_CB_UDP_RECV, &arrived));
        return arrived.value;
    }

    uint16 port = 0;
    int32 rx = -1, tx = -1;
};

TEST_F(Udp, DatagramArrivesWithItsSender)
{
    EXPECT_EQ(5, sendToRx("hello", 5));
    uint8 buf[64];
    netc_endpoint from;
    ASSERT_EQ(5u, vsock_wrappedSocketRecvUdp(rx, buf, sizeof(buf), &from, -1));
    EXPECT_EQ(0, memcmp(buf, "hello", 5));
    EXPECT_EQ((uint32)NETC_AF_INET, from.addr.family);
    EXPECT_EQ(127, from.addr.addr[0]);
    EXPECT_NE(0, from.port);
    EXPECT_EQ(VSOCK_E_NODATA, vsock_wrappedSocketRecvUdp(rx, buf, sizeof(buf), &from, -1));

    // The reply goes back to the port the first send bound.
    netc_endpoint back = from;
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(rx, "ok", 2, &back, -1));
    ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_RECV));
    EXPECT_EQ(2u, vsock_wrappedSocketRecvUdp(tx, buf, sizeof(buf), &from, -1));
    EXPECT_EQ(port, from.port);
}

TEST_F(Udp, SecondSendBeforeTheReportIsRefused)
{
    netc_endpoint dest = endpoint(port);
    // The socket task may report the first send before the second is tried; then the second is
    // taken as a send of its own. Repeat (bounded) until one second send met a pending first.
    bool refused = false;
    for (int attempt = 0; attempt < 200 && !refused; ++attempt) {
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, "a", 1, &dest, -1));
        uint32 second = vsock_wrappedSocketSendUdp(tx, "b", 1, &dest, -1);
        ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND));
        if (second == VSOCK_E_OBJ) {
            refused = true;
        } else {
            ASSERT_EQ(VSOCK_E_WBLK, second);
            ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND));
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, "b", 1, &dest, -1));
    ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketSendUdp(tx, nullptr, 1, &dest, -1));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketSendUdp(tx, "b", 1, nullptr, -1));
}

TEST_F(Udp, ShortReceiveBufferDropsOnlyTheOversizedDatagram)
{
    std::vector<uint8> big(100, 0x55);
    ASSERT_EQ(100, sendToRx(big.data(), 100));
    ASSERT_EQ(3, sendToRx("abc", 3));
    uint8 buf[10];
    netc_endpoint from;
    EXPECT_EQ(VSOCK_E_BOVR, vsock_wrappedSocketRecvUdp(rx, buf, sizeof(buf), &from, -1));
    EXPECT_EQ(3u, vsock_wrappedSocketRecvUdp(rx, buf, sizeof(buf), &from, -1));
    EXPECT_EQ(0, memcmp(buf, "abc", 3));
    EXPECT_EQ(VSOCK_E_NODATA, vsock_wrappedSocketRecvUdp(rx, buf, sizeof(buf), &from, -1));
}

TEST_F(Udp, DatagramLongerThanTheReceiveBufferIsDroppedNotCut)
{
    std::vector<uint8> huge(VSOCK_UDP_BUF_SIZE + 1, 1);
    EXPECT_EQ((int32)VSOCK_E_RES, sendToRx(huge.data(), (uint32)huge.size()));
    std::vector<uint8> exact(VSOCK_UDP_BUF_SIZE, 2);
    EXPECT_EQ(VSOCK_UDP_BUF_SIZE, sendToRx(exact.data(), (uint32)exact.size()));
    std::vector<uint8> buf(8192);
    EXPECT_EQ((uint32)VSOCK_UDP_BUF_SIZE, vsock_wrappedSocketRecvUdp(rx, buf.data(), (uint32)buf.size(), nullptr, -1));
    EXPECT_EQ(VSOCK_E_NODATA, vsock_wrappedSocketRecvUdp(rx, buf.data(), (uint32)buf.size(), nullptr, -1));
}

TEST_F(Udp, AFullQueueLeavesDatagramsInTheKernelUntilTheOwnerMakesRoom)
{
    std::vector<uint8> d(2000, 3);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(2000, sendToRx(d.data(), 2000));  // 4 * 508 words
    // A fifth does not fit: it stays in the kernel's buffer, and the one behind it waits too
    // (though it would fit) so that the order is kept. Nothing is reported, nothing is lost.
    netc_endpoint dest = endpoint(port);
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, d.data(), 2000, &dest, -1));
    ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND));
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, "z", 1, &dest, -1));
    ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0u, Recorder::get().count(rx));

    // Taking one out lets both in, in the order sent.
    std::vector<uint8> buf(4096);
    ASSERT_EQ(2000u, vsock_wrappedSocketRecvUdp(rx, buf.data(), (uint32)buf.size(), nullptr, -1));
    Event fifth, last;
    ASSERT_TRUE(Recorder::get().take(rx, VSOCK_CB_UDP_RECV, &fifth));
    EXPECT_EQ(2000, fifth.value);
    ASSERT_TRUE(Recorder::get().take(rx, VSOCK_CB_UDP_RECV, &last));
    EXPECT_EQ(1, last.value);
    std::vector<uint32> lengths;
    for (uint32 n; (n = vsock_wrappedSocketRecvUdp(rx, buf.data(), (uint32)buf.size(), nullptr, -1)) != VSOCK_E_NODATA;)
        lengths.push_back(n);
    EXPECT_EQ((std::vector<uint32>{2000, 2000, 2000, 2000, 1}), lengths);
}

TEST_F(Udp, ABurstLongerThanTheQueueArrivesWhole)
{
    // 300 small datagrams: more than twice what the ring holds, fewer than the kernel's buffer.
    netc_endpoint dest = endpoint(port);
    int const kSent = 300;
    for (int i = 0; i < kSent; ++i) {
        uint32 v = (uint32)i;
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, &v, sizeof v, &dest, -1));
        ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND));
    }
    std::vector<uint32> got;
    uint32 v = 0;
    for (int i = 0; i < kSent && Recorder::get().take(rx, VSOCK_CB_UDP_RECV); ++i) {
        while (vsock_wrappedSocketRecvUdp(rx, &v, sizeof v, nullptr, -1) == sizeof v) got.push_back(v);
        if (got.size() == (size_t)kSent) break;
    }
    ASSERT_EQ((size_t)kSent, got.size());
    for (int i = 0; i < kSent; ++i) EXPECT_EQ((uint32)i, got[(size_t)i]);
}

// Sends count datagrams of length bytes to the loopback port from a plain socket, back to back,
// each beginning with its number.
void sendNumbered(uint16 port, uint32 count, uint32 length)
{
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    const sockaddr_in to = loopbackTo(port);
    std::vector<uint8> data(length, 5);
    for (uint32 i = 0; i < count; ++i) {
        memcpy(data.data(), &i, sizeof i);
        ASSERT_EQ((ssize_t)length, sendto(raw, data.data(), length, 0, (sockaddr*)&to, sizeof(to))) << i;
    }
    close(raw);
}

// Takes count numbered datagrams of length bytes from s, waiting for its reports whenever its
// queue is empty, and expects every number once, in order.
void receiveNumbered(int32 s, uint32 count, uint32 length)
{
    std::vector<uint32> got;
    std::vector<uint8> buf(VSOCK_UDP_BUF_SIZE);
    while (got.size() < count) {
        const uint32 n = vsock_wrappedSocketRecvUdp(s, buf.data(), (uint32)buf.size(), nullptr, -1);
        if (n == VSOCK_E_NODATA) {
            ASSERT_TRUE(Recorder::get().take(s, VSOCK_CB_UDP_RECV)) << "lost after " << got.size();
            continue;
        }
        ASSERT_EQ(length, n);
        uint32 seq;
        memcpy(&seq, buf.data(), sizeof seq);
        got.push_back(seq);
    }
    for (uint32 i = 0; i < count; ++i) ASSERT_EQ(i, got[i]);
}

// A burst of 40 datagrams of 1,000 bytes sent back to back while the owner reads nothing: a
// socket with the large queue takes it whole; the default queue takes what fits (7 of 258 words
// each) and leaves the rest in the kernel until the owner makes room. Both deliver all, in order.
TEST_F(Udp, TheLargeQueueTakesABurstWholeTheDefaultOneWhatFits)
{
    struct Case {
        uint32 flags;
        size_t queuedBeforeReading;
    };
    const uint32 kSent = 40, kLength = 1000;
    for (const Case& c : {Case{0u, 7u}, Case{VSOCK_OPT_LARGE_QUEUE, kSent}}) {
        SCOPED_TRACE(c.flags);
        const uint16 p = freePort(SOCK_DGRAM);
        const int32 s = create(VSOCK_KIND_UDP, p, loopback(), {VSOCK_OPT_CALLBACK | c.flags, Recorder::callback});
        ASSERT_GE(s, 0);
        ASSERT_NO_FATAL_FAILURE(sendNumbered(p, kSent, kLength));
        for (size_t i = 0; i < c.queuedBeforeReading; ++i) {
            Event e;
            ASSERT_TRUE(Recorder::get().take(s, VSOCK_CB_UDP_RECV, &e)) << i;
            EXPECT_EQ((int32)kLength, e.value);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(0u, Recorder::get().count(s)) << "more queued than the ring holds";

        ASSERT_NO_FATAL_FAILURE(receiveNumbered(s, kSent, kLength));
        EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));
        Recorder::get().clear();
    }
}

// A burst far beyond the system's default receive buffer, sent while the owner reads nothing: the
// large-queue socket's own kernel buffer holds what its ring cannot, so none is lost.
TEST_F(Udp, TheLargeQueuesKernelBufferHoldsABurstTheDefaultWouldDrop)
{
    FILE* f = fopen("/proc/sys/net/core/rmem_max", "r");
    long rmemMax = 0;
    if (f != nullptr) {
        if (fscanf(f, "%ld", &rmemMax) != 1) rmemMax = 0;
        fclose(f);
    }
    if (rmemMax < (long)VSOCK_UDP_LARGE_KERNEL_BYTES)
        GTEST_SKIP() << "the system caps receive buffers at " << rmemMax << " bytes";
    const uint32 kSent = 1500, kLength = 1000;
    const uint16 p = freePort(SOCK_DGRAM);
    const int32 s = create(VSOCK_KIND_UDP, p, loopback(), {VSOCK_OPT_CALLBACK | VSOCK_OPT_LARGE_QUEUE, Recorder::callback});
    ASSERT_GE(s, 0);
    // Gone even when the test stops early: later tests count the sockets.
    struct Gone {
        int32 s;
        ~Gone()
        {
            EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));
            Recorder::get().clear();
        }
    } const gone{s};
    ASSERT_NO_FATAL_FAILURE(sendNumbered(p, kSent, kLength));
    ASSERT_NO_FATAL_FAILURE(receiveNumbered(s, kSent, kLength));
}

TEST_F(Udp, DatagramsWaitingTogetherArriveInOrderAndTheOversizedIsDropped)
{
    // Sent back to back from a plain socket, so that several wait in the kernel's buffer and the
    // task takes them several to a call.
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    const sockaddr_in to = loopbackTo(port);
    std::vector<uint32> lengths = {10, VSOCK_UDP_BUF_SIZE + 1, 20, 30, VSOCK_UDP_BUF_SIZE, 40, 1};
    std::vector<uint8> data(VSOCK_UDP_BUF_SIZE + 1, 7);
    for (uint32 n : lengths) ASSERT_EQ((ssize_t)n, sendto(raw, data.data(), n, 0, (sockaddr*)&to, sizeof(to)));
    close(raw);
    std::vector<int32> reports;
    Event e;
    while (reports.size() < lengths.size() && Recorder::get().take(rx, VSOCK_CB_UDP_RECV, &e)) reports.push_back(e.value);
    EXPECT_EQ((std::vector<int32>{10, (int32)VSOCK_E_RES, 20, 30, VSOCK_UDP_BUF_SIZE, 40, 1}), reports);
    std::vector<uint8> buf(8192);
    std::vector<uint32> queued;
    for (uint32 n; (n = vsock_wrappedSocketRecvUdp(rx, buf.data(), (uint32)buf.size(), nullptr, -1)) != VSOCK_E_NODATA;)
        queued.push_back(n);
    EXPECT_EQ((std::vector<uint32>{10, 20, 30, VSOCK_UDP_BUF_SIZE, 40, 1}), queued);
}

TEST_F(Udp, ASenderReportingSocketHearsOfItsDatagramBeforeTheSendReturns)
{
    netc_sock_opt opt = {VSOCK_OPT_CALLBACK | VSOCK_OPT_SENDER_REPORTS, sendNotingCallback};
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketSetSockOption(tx, &opt));
    netc_endpoint dest = endpoint(port);
    for (uint32 len : {5u, 7u}) {
        g_sendReportThread.store(pthread_t{});
        // The send is idle again at once: the next one is taken, not refused as still pending.
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, "abcdefg", len, &dest, -1));
        ASSERT_EQ(1u, Recorder::get().count(tx));
        EXPECT_TRUE(pthread_equal(pthread_self(), g_sendReportThread.load()));
        Event sent, arrived;
        ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND, &sent));
        EXPECT_EQ((int32)len, sent.value);
        ASSERT_TRUE(Recorder::get().take(rx, VSOCK_CB_UDP_RECV, &arrived));
        EXPECT_EQ((int32)len, arrived.value);
    }
    // A failure is reported the same way: a destination the socket cannot reach.
    netc_endpoint v6 = dest;
    v6.addr.family = NETC_AF_INET6;
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, "x", 1, &v6, -1));
    Event failed;
    ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND, &failed));
    EXPECT_LT(failed.value, 0);
    EXPECT_TRUE(pthread_equal(pthread_self(), g_sendReportThread.load()));
}

TEST_F(Udp, DeletionReportsTheArmedReceiveInTheDeletingThread)
{
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(rx));
    ASSERT_EQ(1u, Recorder::get().count(rx));
    Event e;
    ASSERT_TRUE(Recorder::get().take(rx, VSOCK_CB_UDP_RECV, &e));
    EXPECT_EQ((int32)VSOCK_E_NOEXS, e.value);
    uint8 buf[4];
    EXPECT_EQ(VSOCK_E_NOEXS, vsock_wrappedSocketRecvUdp(rx, buf, 4, nullptr, -1));
    rx = -1;
}

TEST_F(Udp, MulticastOnLoopback)
{
    netc_addr group;
    ASSERT_EQ(HLIB_OK, vsock_pton(NETC_AF_INET, "239.255.77.1", &group));
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketAddMulticastAddr(0, &group));
    netc_endpoint dest = endpoint(port, group);
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendUdp(tx, "mc", 2, &dest, -1));
    Event sent;
    ASSERT_TRUE(Recorder::get().take(tx, VSOCK_CB_UDP_SEND, &sent));
    ASSERT_EQ(2, sent.value);
    ASSERT_TRUE(Recorder::get().take(rx, VSOCK_CB_UDP_RECV));
    uint8 buf[8];
    EXPECT_EQ(2u, vsock_wrappedSocketRecvUdp(rx, buf, sizeof(buf), nullptr, -1));
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDelMulticastAddr(0, &group));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketAddMulticastAddr(0, nullptr));
    EXPECT_EQ(1u, vsock_wrappedSocketCanSendMulticast());
}

class UdpAlone : public Fixture {};

TEST_F(UdpAlone, MulticastWithoutUdpSockets)
{
    netc_addr group;
    ASSERT_EQ(HLIB_OK, vsock_pton(NETC_AF_INET, "239.255.77.2", &group));
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketAddMulticastAddr(0, &group));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketDelMulticastAddr(0, &group));
}

void noop(int) {}

TEST(VsockWrapRecv, InterruptedReceiveIsRetried)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = noop;  // no SA_RESTART: the receive really sees EINTR
    struct sigaction old;
    ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));
    int s = socket(AF_INET, SOCK_DGRAM, 0);  // blocking on purpose
    ASSERT_GE(s, 0);
    sockaddr_in a = loopbackTo(0);
    socklen_t len = sizeof(a);
    ASSERT_EQ(0, bind(s, (sockaddr*)&a, sizeof(a)));
    ASSERT_EQ(0, getsockname(s, (sockaddr*)&a, &len));

    std::atomic<uint32> result{0xFFFFFFFFu};
    std::atomic<bool> entered{false};
    std::thread reader([&] {
        uint8 buf[16];
        netc_endpoint from;
        uint32 full = 0;
        entered = true;
        result = vsock_wrapRecvFrom(s, buf, sizeof(buf), &from, &full);
    });
    while (!entered) std::this_thread::yield();
    for (int i = 0; i < 5; ++i) {
        (void)oswrap_WaiTsk(20);
        pthread_kill(reader.native_handle(), SIGUSR1);
    }
    int w = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(4, sendto(w, "data", 4, 0, (sockaddr*)&a, sizeof(a)));
    reader.join();
    EXPECT_EQ(4u, result.load());
    close(w);
    close(s);
    sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace

namespace {

void sendRaw(uint16 port, uint32 length)
{
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    const sockaddr_in to = loopbackTo(port);
    std::vector<uint8> data(length, 9);
    EXPECT_EQ((ssize_t)length, sendto(raw, data.data(), length, 0, (sockaddr*)&to, sizeof(to)));
    close(raw);
}

// A task of the kernel layer opens a UDP socket that takes its own datagrams, then waits on its
// flag until it is told to end, counting the other wake-ups.
class TaskReceives : public SocketTaskFixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        clearReceiveThreads();
        port = freePort(SOCK_DGRAM);
        startTask(VSOCK_KIND_UDP, VSOCK_OPT_CALLBACK | VSOCK_OPT_TASK_RECEIVES, receiveNotingCallback);
    }
};

// A socket the polling task waits on keeps its port until the task has left that wait: each
// deletion must end it before returning, also while the task is kept busy by another socket.
TEST_F(Udp, EachDeletedSocketFreesItsPortAtOnceWhileThePollingTaskIsBusy)
{
    const uint16 reused = freePort(SOCK_DGRAM);
    std::atomic<bool> stop{false};
    std::thread load([&] {
        std::vector<uint8> buf(64);
        for (int i = 0; i < 20000 && !stop.load(); ++i) {
            sendRaw(port, 8);
            (void)vsock_wrappedSocketRecvUdp(rx, buf.data(), (uint32)buf.size(), nullptr, -1);
        }
    });
    int created = 0;
    for (int i = 0; i < 300; ++i) {
        const int32 s = create(VSOCK_KIND_UDP, reused);
        if (s < 0) break;
        ++created;
        // Now and then the task has surely taken it into its wait.
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));
    }
    stop = true;
    load.join();
    Recorder::get().clear();
    EXPECT_EQ(300, created) << "the port was still held after a deletion";
}

TEST_F(TaskReceives, DatagramsAreQueuedAndReportedOnTheWaitingTaskInOrderWithTheDropRule)
{
    // Each sent while the task sleeps in its wait: the kernel wakes the task itself.
    std::vector<uint32> lengths = {10, VSOCK_UDP_BUF_SIZE + 1, 20, VSOCK_UDP_BUF_SIZE, 1};
    std::vector<int32> reports;
    for (uint32 n : lengths) {
        ASSERT_TRUE(sleepsInEpoll(thread.load()));
        sendRaw(port, n);
        Event e;
        ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &e));
        reports.push_back(e.value);
    }
    EXPECT_EQ((std::vector<int32>{10, (int32)VSOCK_E_RES, 20, VSOCK_UDP_BUF_SIZE, 1}), reports);
    EXPECT_EQ(std::vector<pid_t>(lengths.size(), thread.load()), receiveThreads());
    std::vector<uint8> buf(8192);
    std::vector<uint32> queued;
    for (uint32 n; (n = vsock_wrappedSocketRecvUdp(sock.load(), buf.data(), (uint32)buf.size(), nullptr, -1)) !=
                   VSOCK_E_NODATA;)
        queued.push_back(n);
    EXPECT_EQ((std::vector<uint32>{10, 20, VSOCK_UDP_BUF_SIZE, 1}), queued);
    EXPECT_EQ(0, wakes.load()) << "the datagrams set nothing on the task's flag";
}

TEST_F(TaskReceives, AFullQueueWaitsInTheKernelUntilRoomIsMade)
{
    std::vector<uint8> buf(4096);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(sleepsInEpoll(thread.load()));
        sendRaw(port, 2000);
        Event e;
        ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &e));
        EXPECT_EQ(2000, e.value);
    }
    // The fifth does not fit, and the one behind it waits too; neither is reported or lost.
    sendRaw(port, 2000);
    sendRaw(port, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0u, Recorder::get().count(sock.load()));
    ASSERT_EQ(2000u, vsock_wrappedSocketRecvUdp(sock.load(), buf.data(), (uint32)buf.size(), nullptr, -1));
    Event fifth, last;
    ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &fifth));
    EXPECT_EQ(2000, fifth.value);
    ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &last));
    EXPECT_EQ(1, last.value);
    std::vector<uint32> lengths;
    for (uint32 n; (n = vsock_wrappedSocketRecvUdp(sock.load(), buf.data(), (uint32)buf.size(), nullptr, -1)) !=
                   VSOCK_E_NODATA;)
        lengths.push_back(n);
    EXPECT_EQ((std::vector<uint32>{2000, 2000, 2000, 2000, 1}), lengths);
}

TEST_F(TaskReceives, ASocketDeletedWhileItsTaskWaitsLeavesTheTaskWakeable)
{
    ASSERT_TRUE(sleepsInEpoll(thread.load()));
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(sock.load()));
    Event gone;
    ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &gone));
    EXPECT_EQ((int32)VSOCK_E_NOEXS, gone.value);
    sock = -1;
    // The port is free again at once, and nothing reaches the task through it.
    const int32 again = create(VSOCK_KIND_UDP, port);
    ASSERT_GE(again, 0);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(again));
    ASSERT_TRUE(Recorder::get().take(again, VSOCK_CB_UDP_RECV));
    // Its flag still wakes it.
    ASSERT_TRUE(sleepsInEpoll(thread.load()));
    ASSERT_EQ(OSWRAP_E_OK, oswrap_VsetTfl(task, 0x1));
    for (int i = 0; i < 20000 && wakes.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(1, wakes.load());
}

// A task kept away from its flag wait (blocked elsewhere) does not hold its input back: after a
// moment the polling task takes the datagram and reports it while the task is still away.
TEST_F(TaskReceives, ATaskAwayFromItsWaitHasItsDatagramTakenByThePollingTask)
{
    ASSERT_TRUE(sleepsInEpoll(thread.load()));
    keepAway = true;
    ASSERT_EQ(OSWRAP_E_OK, oswrap_VsetTfl(task, 0x1));
    for (int i = 0; i < 20000 && !away.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(away.load());
    sendRaw(port, 5);
    Event e;
    ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &e));
    EXPECT_EQ(5, e.value);
    EXPECT_TRUE(away.load()) << "the datagram waited for the task to come back";
    keepAway = false;
    std::vector<pid_t> threads = receiveThreads();
    ASSERT_EQ(1u, threads.size());
    EXPECT_NE(thread.load(), threads[0]);
    std::vector<uint8> buf(64);
    EXPECT_EQ(5u, vsock_wrappedSocketRecvUdp(sock.load(), buf.data(), (uint32)buf.size(), nullptr, -1));
}

// A task that takes a few datagrams at once holds its socket for a moment afterwards: every
// datagram still arrives, in order, and the task's flag still wakes it meanwhile.
TEST_F(TaskReceives, DatagramsInBurstsAllArriveInOrderAndTheFlagStillWakesTheTask)
{
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    const sockaddr_in to = loopbackTo(port);
    std::vector<uint8> data(200, 5), buf(256);
    for (int burst = 0; burst < 50; ++burst) {
        // One call, so that the task usually finds them together.
        mmsghdr msgs[3] = {};
        iovec iov[3];
        for (int k = 0; k < 3; ++k) {
            iov[k] = {data.data(), (size_t)(burst * 3 + k) % 199 + 1};
            msgs[k].msg_hdr.msg_name = (void*)&to;
            msgs[k].msg_hdr.msg_namelen = sizeof(to);
            msgs[k].msg_hdr.msg_iov = &iov[k];
            msgs[k].msg_hdr.msg_iovlen = 1;
        }
        ASSERT_EQ(3, sendmmsg(raw, msgs, 3, 0));
        const int before = wakes.load();
        ASSERT_EQ(OSWRAP_E_OK, oswrap_VsetTfl(task, 0x1));
        for (int i = 0; i < 20000 && wakes.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(before, wakes.load());
        for (int k = 0; k < 3; ++k) {
            const uint32 want = (uint32)(burst * 3 + k) % 199 + 1;
            Event e;
            ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &e));
            EXPECT_EQ((int32)want, e.value);
            EXPECT_EQ(want, vsock_wrappedSocketRecvUdp(sock.load(), buf.data(), (uint32)buf.size(), nullptr, -1));
        }
    }
    close(raw);
    // A lone datagram after the last burst is not left behind by a hold.
    sendRaw(port, 9);
    Event last;
    ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_UDP_RECV, &last));
    EXPECT_EQ(9, last.value);
}

TEST_F(TaskReceives, AThreadThatIsNoTaskLeavesItsSocketToThePollingTask)
{
    const uint16 other = freePort(SOCK_DGRAM);
    const int32 s = create(VSOCK_KIND_UDP, other, loopback(),
                           {VSOCK_OPT_CALLBACK | VSOCK_OPT_TASK_RECEIVES, receiveNotingCallback});
    ASSERT_GE(s, 0);
    sendRaw(other, 3);
    Event e;
    ASSERT_TRUE(Recorder::get().take(s, VSOCK_CB_UDP_RECV, &e));
    EXPECT_EQ(3, e.value);
    std::vector<pid_t> threads = receiveThreads();
    ASSERT_EQ(1u, threads.size());
    EXPECT_NE(gettid(), threads[0]);
    EXPECT_NE(thread.load(), threads[0]);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));
}

}  // namespace
