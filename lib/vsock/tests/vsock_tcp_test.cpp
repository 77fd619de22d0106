// TCP sockets through the polling task: connect, accept, send, receive, close.
#include <string.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vsock_internal.h"
#include "vsock_test_util.h"

namespace {

using namespace vsocktest;

// A listening socket, a connected client and the accepted child.
class TcpPair : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        port = freePort(SOCK_STREAM);
        listener = create(VSOCK_KIND_TCP_LISTEN, port);
        ASSERT_GE(listener, 0);
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketAccept(listener, &peer, -1));
        client = create(VSOCK_KIND_TCP_CONNECT);
        ASSERT_GE(client, 0);
        netc_endpoint remote = endpoint(port);
        uint32 r = vsock_wrappedSocketConnect(client, &remote, -1);
        ASSERT_TRUE(r == VSOCK_E_WBLK || r == HLIB_OK) << std::hex << r;
        if (r == VSOCK_E_WBLK) {
            Event e;
            ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_CONNECT, &e));
            ASSERT_EQ(0, e.value);
        }
        Event a;
        ASSERT_TRUE(Recorder::get().take(listener, VSOCK_CB_ACCEPT, &a));
        child = a.value;
        ASSERT_GE(child, 0);
    }
    void TearDown() override
    {
        for (int32 s : {client, child, listener})
            if (s >= 0) (void)vsock_wrappedSocketDeleteSock(s);
    }
    // Receives exactly n bytes on a socket through repeated receives.
    std::vector<uint8> receive(int32 sock, size_t n)
    {
        std::vector<uint8> got;
        std::vector<uint8> buf(65536);
        while (got.size() < n) {
            EXPECT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(sock, buf.data(), (uint32)buf.size(), -1));
            Event e;
            if (!Recorder::get().take(sock, VSOCK_CB_TCP_RECV, &e) || e.value <= 0) {
                ADD_FAILURE() << "receive ended with " << std::hex << e.value;
                break;
            }
            got.insert(got.end(), buf.begin(), buf.begin() + e.value);
        }
        return got;
    }

    uint16 port = 0;
    netc_endpoint peer = {};
    int32 listener = -1, client = -1, child = -1;
};

TEST_F(TcpPair, NumbersSocketsUpwardsAndChildrenDownwards)
{
    EXPECT_EQ(0, listener);
    EXPECT_EQ(1, client);
    EXPECT_EQ(VSOCK_NUM_RECORDS - 1, child);
    EXPECT_EQ((uint32)NETC_AF_INET, peer.addr.family);
    EXPECT_EQ(127, peer.addr.addr[0]);
    EXPECT_NE(0, peer.port);
}

TEST_F(TcpPair, SendsBothWaysAndReportsAnOrderlyClose)
{
    const char hello[] = "hello";
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, hello, 5, -1));
    Event e;
    ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_SEND, &e));
    EXPECT_EQ(5, e.value);
    std::vector<uint8> got = receive(child, 5);
    EXPECT_EQ(0, memcmp(got.data(), hello, 5));

    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(child, "back", 4, -1));
    ASSERT_TRUE(Recorder::get().take(child, VSOCK_CB_TCP_SEND, &e));
    EXPECT_EQ(4, e.value);
    got = receive(client, 4);
    EXPECT_EQ(0, memcmp(got.data(), "back", 4));

    uint8 buf[16];
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(child, buf, sizeof(buf), -1));
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(client));
    client = -1;
    ASSERT_TRUE(Recorder::get().take(child, VSOCK_CB_TCP_RECV, &e));
    EXPECT_EQ(0, e.value);
}

TEST_F(TcpPair, LargeSendCompletesInPartsAndReportsTheTotal)
{
    std::vector<uint8> data(8 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8)(i * 7);
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, data.data(), (uint32)data.size(), -1));
    std::vector<uint8> got = receive(child, data.size());
    EXPECT_TRUE(got == data);
    Event e;
    ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_SEND, &e));
    EXPECT_EQ((int32)data.size(), e.value);
}

TEST_F(TcpPair, ASenderReportingStreamHearsOfAWholeSendBeforeItReturns)
{
    netc_sock_opt opt = {VSOCK_OPT_CALLBACK | VSOCK_OPT_SENDER_REPORTS, sendNotingCallback};
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketSetSockOption(client, &opt));
    for (const char* text : {"hello", "again!"}) {
        const uint32 len = (uint32)strlen(text);
        g_sendReportThread.store(pthread_t{});
        // Idle again at once: the next send is taken, not answered as still pending.
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, text, len, -1));
        ASSERT_EQ(1u, Recorder::get().count(client));
        EXPECT_TRUE(pthread_equal(pthread_self(), g_sendReportThread.load()));
        Event e;
        ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_SEND, &e));
        EXPECT_EQ((int32)len, e.value);
        std::vector<uint8> got = receive(child, len);
        EXPECT_EQ(std::string(text), std::string(got.begin(), got.end()));
    }
    // A send that is not written whole at once is completed and reported by the task.
    std::vector<uint8> data(8 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8)(i * 13);
    g_sendReportThread.store(pthread_self());
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, data.data(), (uint32)data.size(), -1));
    std::vector<uint8> got = receive(child, data.size());
    EXPECT_TRUE(got == data);
    Event e;
    ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_SEND, &e));
    EXPECT_EQ((int32)data.size(), e.value);
    EXPECT_FALSE(pthread_equal(pthread_self(), g_sendReportThread.load()));
}

TEST_F(TcpPair, SendThatWouldBlockIsReportedWithZeroOnceWritable)
{
    std::vector<uint8> fill(8 << 20);
    std::vector<uint8> buf(1 << 20);
    const char more[] = "more";
    // On a loaded machine the kernel may free send space late, after the connection was
    // filled; "more" then goes out at once and is reported with its 4 bytes. Such a round is
    // repeated: only 0 and 4 are right, and a would-block send must be met at least once.
    bool wouldBlock = false;
    for (int round = 0; round < 5 && !wouldBlock; ++round) {
        // Fill the connection, then abandon that send (same data, time-out 0, no timer running).
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, fill.data(), (uint32)fill.size(), -1));
        EXPECT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, fill.data(), 1, -1));
        EXPECT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, "other", 5, 0));
        EXPECT_EQ(VSOCK_E_TIMEOUT, vsock_wrappedSocketSendTcp(client, fill.data(), 1, 0));
        EXPECT_EQ(0u, Recorder::get().count(client));

        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(client, more, 4, -1));
        // Drain the child until the client reports.
        Event e;
        bool reported = false;
        for (int i = 0; i < 200 && !reported; ++i) {
            ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(child, buf.data(), (uint32)buf.size(), -1));
            ASSERT_TRUE(Recorder::get().take(child, VSOCK_CB_TCP_RECV));
            reported = Recorder::get().count(client) > 0;
        }
        ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_SEND, &e));
        ASSERT_TRUE(e.value == 0 || e.value == 4) << e.value;
        wouldBlock = e.value == 0;
    }
    EXPECT_TRUE(wouldBlock);
}

TEST_F(TcpPair, RepeatedReceiveCallsFollowTagAndTimer)
{
    uint8 a[8], b[8];
    Event e;
    // A time-out no run of this test reaches: another tag, or the same one asking for no time,
    // finds the receive still pending.
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(client, a, sizeof(a), 600000));
    EXPECT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(client, b, sizeof(b), -1));  // another tag
    EXPECT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(client, a, sizeof(a), 0));   // timer still runs
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(child, "y", 1, -1));
    ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_RECV, &e));
    EXPECT_EQ('y', a[0]);
    // A short time-out: the same tag is answered "pending" until the timer has run out, and then
    // once with the time-out, which returns the receive to idle.
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(client, a, sizeof(a), 20));
    uint32 again = VSOCK_E_WBLK;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (again == VSOCK_E_WBLK && std::chrono::steady_clock::now() < until) {
        again = vsock_wrappedSocketRecvTcp(client, a, sizeof(a), -1);
        if (again == VSOCK_E_WBLK) (void)oswrap_WaiTsk(1);
    }
    EXPECT_EQ(VSOCK_E_TIMEOUT, again);
    // Idle again: a new receive starts and completes.
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(client, b, sizeof(b), -1));
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketSendTcp(child, "x", 1, -1));
    ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_RECV, &e));
    EXPECT_EQ(1, e.value);
    EXPECT_EQ('x', b[0]);
    // A connect on a connected socket answers the stored result.
    netc_endpoint remote = endpoint(port);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketConnect(client, &remote, -1));
}

TEST_F(TcpPair, DeletionReportsPendingOperationsAndGuardsTheListener)
{
    uint8 buf[8];
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(child, buf, sizeof(buf), -1));
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(client, buf, sizeof(buf), -1));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketDeleteSock(listener));

    // Reports of a deletion arrive before the call returns.
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(child));
    ASSERT_EQ(1u, Recorder::get().count(child));
    Event e;
    ASSERT_TRUE(Recorder::get().take(child, VSOCK_CB_TCP_RECV, &e));
    EXPECT_EQ((int32)VSOCK_E_NOEXS, e.value);
    child = -1;

    // The client's receive ends either with the child's close (0) or with the deletion.
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(client));
    ASSERT_TRUE(Recorder::get().take(client, VSOCK_CB_TCP_RECV, &e));
    EXPECT_TRUE(e.value == 0 || e.value == (int32)VSOCK_E_NOEXS) << std::hex << e.value;
    EXPECT_EQ(0u, Recorder::get().count(client));
    client = -1;

    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(listener));
    listener = -1;
    // The port is free again at once.
    int32 again = create(VSOCK_KIND_TCP_LISTEN, port);
    EXPECT_GE(again, 0);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(again));
}

TEST_F(TcpPair, WrongKindsAndInactiveSockets)
{
    uint8 buf[4];
    netc_endpoint remote = endpoint(port);
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketSendTcp(listener, buf, 1, -1));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketRecvTcp(listener, buf, 1, -1));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketAccept(client, nullptr, -1));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketConnect(child, &remote, -1));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketSendUdp(client, buf, 1, &remote, -1));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketRecvUdp(client, buf, 1, nullptr, -1));
    EXPECT_EQ(VSOCK_E_NOEXS, vsock_wrappedSocketSendTcp(100, buf, 1, -1));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketSendTcp(VSOCK_NUM_RECORDS, buf, 1, -1));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketSendTcp(-1, buf, 1, -1));
    EXPECT_EQ(VSOCK_E_NOEXS, vsock_wrappedSocketDeleteSock(100));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketDeleteSock(VSOCK_NUM_RECORDS));
}

class Tcp : public Fixture {};

TEST_F(Tcp, RefusedConnectIsReported)
{
    int32 c = create(VSOCK_KIND_TCP_CONNECT);
    ASSERT_GE(c, 0);
    netc_endpoint remote = endpoint(freePort(SOCK_STREAM));
    uint32 r = vsock_wrappedSocketConnect(c, &remote, -1);
    if (r == VSOCK_E_WBLK) {
        Event e;
        ASSERT_TRUE(Recorder::get().take(c, VSOCK_CB_CONNECT, &e));
        r = (uint32)e.value;
    }
    EXPECT_EQ(VSOCK_E_OBJ, r);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(c));
    EXPECT_EQ(0u, Recorder::get().count(c)) << "an idle connect has nothing to report";
}

// A socket the task is waiting on when it is deleted: its port must be free when the
// deletion returns, not only once the task has woken.
TEST_F(Tcp, PortOfAPolledSocketIsFreeWhenDeletionReturns)
{
    struct Case {
        const char* name;
        uint32 kind;
        int type;
    };
    const Case cases[] = {
        {"UDP (always waiting for datagrams)", VSOCK_KIND_UDP, SOCK_DGRAM},
        {"listener with an armed accept", VSOCK_KIND_TCP_LISTEN, SOCK_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16 port = freePort(c.type);
        for (int round = 0; round < 20; ++round) {
            int32 s = create(c.kind, port);
            ASSERT_GE(s, 0) << "round " << round << ": " << std::hex << (uint32)s;
            netc_endpoint peer;
            if (c.kind == VSOCK_KIND_TCP_LISTEN) {
                ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketAccept(s, &peer, -1));
            }
            // The task enters its wait with this socket in it.
            ASSERT_TRUE(VSOCK::awaitFreshPoll());
            ASSERT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));
        }
        Recorder::get().clear();
    }
}

TEST_F(Tcp, FullDescriptorTableRefusesSocketsAndIncomingConnections)
{
    uint16 port = freePort(SOCK_STREAM);
    int32 listener = create(VSOCK_KIND_TCP_LISTEN, port);
    int32 client = create(VSOCK_KIND_TCP_CONNECT);
    ASSERT_GE(listener, 0);
    ASSERT_GE(client, 0);
    std::vector<int32> fillers;
    for (;;) {
        int32 s = create(VSOCK_KIND_UDP);
        if (s < 0) {
            EXPECT_EQ(VSOCK_E_RES, (uint32)s);
            break;
        }
        fillers.push_back(s);
        ASSERT_LE(fillers.size(), (size_t)VSOCK_NUM_DESCRIPTORS);
    }
    EXPECT_EQ((size_t)VSOCK_NUM_DESCRIPTORS - 2, fillers.size());

    netc_endpoint peer;
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketAccept(listener, &peer, -1));
    netc_endpoint remote = endpoint(port);
    uint32 r = vsock_wrappedSocketConnect(client, &remote, -1);
    ASSERT_TRUE(r == VSOCK_E_WBLK || r == HLIB_OK);
    Event e;
    ASSERT_TRUE(Recorder::get().take(listener, VSOCK_CB_ACCEPT, &e));
    EXPECT_EQ((int32)VSOCK_E_RES, e.value);

    // The refused socket left no record behind: freeing one descriptor lets the next take it.
    int32 freed = fillers.back();
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(freed));
    fillers.pop_back();
    int32 s = create(VSOCK_KIND_UDP);
    EXPECT_EQ(freed, s);
    fillers.push_back(s);
    for (int32 f : fillers) (void)vsock_wrappedSocketDeleteSock(f);
    (void)vsock_wrappedSocketDeleteSock(client);
    (void)vsock_wrappedSocketDeleteSock(listener);
}

// A task opens a listener whose connections it reads itself, then waits on its flag until it is
// told to end; a plain client talks to the accepted connection.
class OwnerReads : public SocketTaskFixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        clearReceiveThreads();
        port = freePort(SOCK_STREAM);
        startTask(VSOCK_KIND_TCP_LISTEN, VSOCK_OPT_CALLBACK | VSOCK_OPT_OWNER_READS, receiveNotingCallback);
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketAccept(sock.load(), nullptr, -1));
        raw = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = loopbackTo(port);
        ASSERT_EQ(0, connect(raw, (const sockaddr*)&to, sizeof(to)));
        Event a;
        ASSERT_TRUE(Recorder::get().take(sock.load(), VSOCK_CB_ACCEPT, &a));
        child = a.value;
        ASSERT_GE(child, 0);
    }
    void TearDown() override
    {
        if (raw >= 0) close(raw);
        if (child >= 0) (void)vsock_wrappedSocketDeleteSock(child);
        SocketTaskFixture::TearDown();
    }
    int32 child = -1;
    int raw = -1;
};

// Each armed receive is completed on the waiting task, whether its bytes come while it waits
// (the kernel wakes the task) or came before the receive was armed (nothing woke anyone then);
// the peer's close ends the last one with 0 there too.
TEST_F(OwnerReads, ArmedReceivesAreCompletedOnTheWaitingTask)
{
    std::vector<uint8> buf(4096);
    const struct {
        size_t length;
        bool beforeArming;
    } cases[] = {{1, false}, {2048, false}, {10, true}, {2048, true}, {300, false}};
    uint8 fill = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8> sent(c.length);
        for (uint8& b : sent) b = ++fill;
        if (c.beforeArming) {
            ASSERT_EQ((ssize_t)c.length, ::send(raw, sent.data(), c.length, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(0u, Recorder::get().count(child)) << "reported with no receive armed";
        }
        ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(child, buf.data(), (uint32)buf.size(), -1));
        if (!c.beforeArming) {
            ASSERT_TRUE(sleepsInEpoll(thread.load()));
            ASSERT_EQ((ssize_t)c.length, ::send(raw, sent.data(), c.length, 0));
        }
        std::vector<uint8> got;
        while (got.size() < c.length) {
            Event e;
            ASSERT_TRUE(Recorder::get().take(child, VSOCK_CB_TCP_RECV, &e));
            ASSERT_GT(e.value, 0);
            got.insert(got.end(), buf.begin(), buf.begin() + e.value);
            if (got.size() < c.length) {
                ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(child, buf.data(), (uint32)buf.size(), -1));
            }
        }
        EXPECT_EQ(sent, got);
    }
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketRecvTcp(child, buf.data(), (uint32)buf.size(), -1));
    close(raw);
    raw = -1;
    Event end;
    ASSERT_TRUE(Recorder::get().take(child, VSOCK_CB_TCP_RECV, &end));
    EXPECT_EQ(0, end.value);
    const std::vector<pid_t> threads = receiveThreads();
    EXPECT_EQ(std::vector<pid_t>(threads.size(), thread.load()), threads);
    EXPECT_GE(threads.size(), std::size(cases) + 1);
    EXPECT_EQ(0, wakes.load()) << "the bytes set nothing on the task's flag";
}

// A creator that is no task leaves its connections to the polling task, as without the option.
TEST_F(TcpPair, OwnerReadsOfAThreadThatIsNoTaskGoThroughThePollingTask)
{
    const uint16 p = freePort(SOCK_STREAM);
    const int32 l = create(VSOCK_KIND_TCP_LISTEN, p, loopback(), {VSOCK_OPT_CALLBACK | VSOCK_OPT_OWNER_READS, Recorder::callback});
    ASSERT_GE(l, 0);
    ASSERT_EQ(VSOCK_E_WBLK, vsock_wrappedSocketAccept(l, nullptr, -1));
    int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = loopbackTo(p);
    ASSERT_EQ(0, connect(s, (const sockaddr*)&to, sizeof(to)));
    Event a;
    ASSERT_TRUE(Recorder::get().take(l, VSOCK_CB_ACCEPT, &a));
    ASSERT_EQ(5, ::send(s, "hello", 5, 0));
    EXPECT_EQ((std::vector<uint8>{'h', 'e', 'l', 'l', 'o'}), receive(a.value, 5));
    close(s);
    (void)vsock_wrappedSocketDeleteSock(a.value);
    (void)vsock_wrappedSocketDeleteSock(l);
}

}  // namespace
