// TCP client, server and children of VCOM over the socket layer, owned by the test thread.
#include <memory>
#include <vector>

#include "VComTcpClientSocket.h"
#include "VComTcpServerSocket.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;
using VCOM::VComTcpClientSocket;
using VCOM::VComTcpServerSocket;

// Drives a TCP server, its children and its clients through connect, exchange, overflow, refusal
// and close, all on the test thread. The sockets get the shared wake-up at start, which merely
// signals; run() answers by calling runCallback on the server and each client. The recording
// callback is reached through those calls, and its receive hook moves the bytes into atServer or
// atClient. So a test starts an action, waits in run() for a condition on the recorded calls or
// buffers, and then checks the outcome.
const unsigned int kClient = 10, kServer = 20;

class VComTcp : public Fixture {
protected:
    void SetUp() override
    {
        port = freePort(SOCK_STREAM);
        ASSERT_EQ(0u, server.start(kServer, wake));
        ASSERT_EQ(VCOM::VCOM_STARTED, server.listen(loopback(), port));
        // Both sides read everything they are told about into their own buffer.
        cb.whenReceived = [this](unsigned int user, signed char session) {
            // A server event names the child's session, while a client is found by its user id.
            // Client ids must therefore differ from kServer.
            VCOM::IVCom* s = user == kServer ? server.getSession(session) : client(user);
            if (s == nullptr) return;
            uint8 buf[4096];
            unsigned int got = 0;
            // With a limit of 0 no read is made at all, so the bytes stay with the socket.
            if (readLimit == 0) return;
            uint32 r = s->receive(buf, readLimit < sizeof(buf) ? readLimit : sizeof(buf), got);
            // The rest is not fetched in a loop here; it is left for a later onReceived.
            if (r == VCOM::VCOM_MORE) ++moreAnswers;
            std::vector<uint8>& into = user == kServer ? atServer : atClient;
            into.insert(into.end(), buf, buf + got);
        };
    }
    VCOM::IVCom* client(unsigned int user)
    {
        for (auto& c : clients)
            if (c->getUserId() == user) return c.get();
        return nullptr;
    }
    VComTcpClientSocket& connectClient(unsigned int user)
    {
        // The list holds pointers, so the reference returned here stays valid when more clients
        // are added.
        clients.emplace_back(new VComTcpClientSocket);
        VComTcpClientSocket& c = *clients.back();
        EXPECT_EQ(0u, c.start(user, wake));
        uint32 r = c.connect(loopback(), loopback(), port);
        // A loopback connect may finish at once or stay pending, so both answers pass.
        EXPECT_TRUE(r == VCOM::VCOM_STARTED || r == 0) << std::hex << r;
        return c;
    }
    // Every socket is run before done() is asked. A wake-up that comes during the round makes the
    // next wait return at once, so it is not lost; without one the loop still looks again after 50
    // ms.
    bool run(std::function<bool()> done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            (void)server.runCallback(cb);
            for (auto& c : clients) (void)c->runCallback(cb);
            if (done()) return true;
            wake.wait(50);
        }
        return done();
    }
    // The number of children expected also serves as the session of the newest one: with 2, it
    // waits for two connections and for "connected" on session 2. This holds while children are
    // taken in order.
    bool connected(unsigned int user, size_t sessions)
    {
        return run([&] {
            return client(user) != nullptr && client(user)->isConnected() && server.numOfConnection() == sessions &&
                   cb.count("connected", (int)sessions) >= 1;
        });
    }

    // Declared before the sockets, so it is destroyed after the sockets that were given it at
    // start.
    Wakeup wake;
    Callback cb;
    VComTcpServerSocket server{2};
    std::vector<std::unique_ptr<VComTcpClientSocket>> clients;
    uint16 port = 0;
    unsigned int readLimit = 4096;
    int moreAnswers = 0;
    std::vector<uint8> atServer, atClient;
};

TEST_F(VComTcp, ConnectAcceptExchangeAndOrderlyClose)
{
    VComTcpClientSocket& c = connectClient(kClient);
    ASSERT_TRUE(connected(kClient, 1));
    // The pointer leads into cb.calls, which may move when another event is recorded, so it is
    // used before run() is called again.
    const Call* acc = cb.find("accepted");
    ASSERT_NE(nullptr, acc);
    EXPECT_EQ(kServer, acc->user);
    // The listening socket reports as session 0 and passes the new child's number, 1, as the
    // argument.
    EXPECT_EQ(0, acc->session);
    EXPECT_EQ(1, acc->arg);
    EXPECT_NE(nullptr, cb.find("connected", 0));  // the client
    EXPECT_NE(nullptr, cb.find("connected", 1));  // the child
    VCOM::VComSocketAddress peer;
    unsigned short peerPort = 0;
    ASSERT_EQ(0u, c.getDestination(peer, peerPort));
    EXPECT_EQ(port, peerPort);
    ASSERT_EQ(0u, server.getChildDestination(1, peer, peerPort));
    EXPECT_NE(0, peerPort);
    // Child 2 is within the capacity but has no connection, so it has no destination.
    EXPECT_EQ(VCOM::VCOM_E_ARG, server.getChildDestination(2, peer, peerPort));

    unsigned int sent = 0;
    ASSERT_EQ(VCOM::VCOM_STARTED, c.send((const unsigned char*)"hello", 5, sent));
    EXPECT_EQ(5u, sent);
    ASSERT_TRUE(run([&] { return atServer.size() == 5 && cb.count("sent", 0) == 1; }));
    ASSERT_EQ(VCOM::VCOM_STARTED, server.getSession(1)->send((const unsigned char*)"back", 4, sent));
    ASSERT_TRUE(run([&] { return atClient.size() == 4; }));
    EXPECT_EQ(0, memcmp(atClient.data(), "back", 4));

    EXPECT_EQ(0u, c.disconnect());
    // Each end reports its own close: session 0 is the client, session 1 the child.
    ASSERT_TRUE(run([&] { return cb.count("disconnected", 0) == 1 && cb.count("disconnected", 1) == 1; }));
    EXPECT_EQ(0u, server.numOfConnection());
    EXPECT_EQ(nullptr, server.getSession(1));
    EXPECT_FALSE(c.isConnected());
    EXPECT_EQ(VCOM::VCOM_ALREADY, c.disconnect());
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, c.runCallback(cb));
}

TEST_F(VComTcp, ConnectionBeyondTheChildrenIsClosedAndTheOthersKeepWorking)
{
    connectClient(1);
    // Waiting after each connect makes clients 1 and 2 take the two children before client 3
    // tries.
    ASSERT_TRUE(connected(1, 1));
    connectClient(2);
    ASSERT_TRUE(connected(2, 2));
    connectClient(3);
    // The third is accepted by the system, then closed by the server.
    ASSERT_TRUE(run([&] { return cb.find("disconnected") != nullptr; }));
    const Call* d = cb.find("disconnected");
    EXPECT_EQ(3u, d->user);
    EXPECT_EQ(2u, server.numOfConnection());
    // The surplus connection is never announced to the server's owner.
    EXPECT_EQ(2u, cb.count("accepted"));
    unsigned int sent = 0;
    ASSERT_EQ(VCOM::VCOM_STARTED, client(2)->send((const unsigned char*)"still", 5, sent));
    ASSERT_TRUE(run([&] { return atServer.size() == 5; }));
}

TEST_F(VComTcp, LargeSendFillsTheStreamAndGoesOutInChunks)
{
    VComTcpClientSocket& c = connectClient(kClient);
    ASSERT_TRUE(connected(kClient, 1));
    std::vector<uint8> data(20000);
    // 251 divides neither 5000 nor 10000, so a chunk lost or sent twice shifts the pattern and
    // fails the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8)(i % 251);
    unsigned int sent = 0;
    EXPECT_EQ(VCOM::VCOM_E_PARTIAL, c.send(data.data(), 20000, sent));
    EXPECT_EQ(15000u, sent);
    // The first chunk of 10000 left the stream at once.
    EXPECT_EQ(VComTcpClientSocket::kStream - 5000, c.getRemainSendBuff());
    size_t offset = sent;
    cb.whenSent = [&](unsigned int, signed char session) {
        // Only the client's own session goes on sending, and it stops once the last byte has been
        // taken.
        if (session != 0 || offset == data.size()) return;
        unsigned int more = 0;
        (void)c.send(data.data() + offset, (unsigned int)(data.size() - offset), more);
        // Advances by what was taken, not by what was offered, since a send may be partial.
        offset += more;
    };
    ASSERT_TRUE(run([&] { return atServer.size() == data.size(); }));
    EXPECT_TRUE(atServer == data);
}

TEST_F(VComTcp, ReceivedBytesWaitWhileTheOwnerDoesNotRead)
{
    VComTcpClientSocket& c = connectClient(kClient);
    ASSERT_TRUE(connected(kClient, 1));
    readLimit = 0;  // the server side reads nothing for now
    std::vector<uint8> data(40000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8)(i * 13);
    size_t offset = 0;
    // When nothing is left to send, more stays 0 and the offset does not move.
    auto push = [&] {
        unsigned int more = 0;
        if (offset < data.size()) (void)c.send(data.data() + offset, (unsigned int)(data.size() - offset), more);
        offset += more;
    };
    cb.whenSent = [&](unsigned int user, signed char) {
        if (user == kClient) push();
    };
    // The first push starts the chain; later ones follow from onSent.
    push();
    // The server's stream fills up and the rest is held back.
    ASSERT_TRUE(run([&] { return cb.count("received", 1) >= 3; }));
    readLimit = 1000;  // small reads: answer 2 and further onReceived calls
    // Needs at least 40 reads of 1000 bytes, the first of them prompted by an onReceived for bytes
    // already waiting.
    ASSERT_TRUE(run([&] { return atServer.size() == data.size(); }));
    EXPECT_TRUE(atServer == data);
    EXPECT_GT(moreAnswers, 0);
}

TEST_F(VComTcp, RefusedConnectReportsAFailedConnection)
{
    VComTcpClientSocket c;
    ASSERT_EQ(0u, c.start(kClient, wake));
    uint32 r = c.connect(loopback(), loopback(), freePort(SOCK_STREAM));
    ASSERT_TRUE(r == VCOM::VCOM_STARTED || HLIB_FAILED(r));
    if (r == VCOM::VCOM_STARTED) {
        EXPECT_EQ(VCOM::VCOM_STARTED, c.connect(loopback(), loopback(), 1));
        // This client is not in the fixture's list, so run() would not serve it and pump() is
        // used.
        ASSERT_TRUE(pump(wake, cb, {&c}, [&] { return cb.find("connectionFailed") != nullptr; }));
        EXPECT_EQ(VCOM::CONNECTION_ERROR_FAILED, cb.find("connectionFailed")->arg);
    }
    EXPECT_FALSE(c.isConnected());
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, c.runCallback(cb));
}

TEST_F(VComTcp, OwnerMayReconnectFromItsDisconnectCallback)
{
    VComTcpClientSocket& c = connectClient(kClient);
    ASSERT_TRUE(connected(kClient, 1));
    int reconnects = 0;
    cb.whenDisconnected = [&](unsigned int user, signed char) {
        // Events of the server's child return before the counter is touched. The client's first
        // close finds 0 and reconnects; a second would make the count 2 and fail the wait below.
        if (user != kClient || reconnects++ > 0) return;
        EXPECT_EQ(VCOM::VCOM_STARTED, c.connect(loopback(), loopback(), port));
    };
    // The server drops the child; the client hears the close and connects again at once.
    ASSERT_EQ(0u, server.disconnect(1));
    ASSERT_TRUE(run([&] { return reconnects == 1 && c.isConnected() && server.numOfConnection() == 1; }));
    unsigned int sent = 0;
    ASSERT_EQ(VCOM::VCOM_STARTED, c.send((const unsigned char*)"again", 5, sent));
    ASSERT_TRUE(run([&] { return atServer.size() == 5; }));
}

TEST_F(VComTcp, ServerWithoutWakeupClosesTheConnectionsItCannotServe)
{
    const uint16 p = freePort(SOCK_STREAM);
    // Without start() it has no wake-up to call.
    VComTcpServerSocket unstarted(1);
    ASSERT_EQ(VCOM::VCOM_STARTED, unstarted.listen(loopback(), p));
    int raw = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(raw, 0);
    // A 50 ms receive timeout lets the loop alternate between runCallback and recv; 400 rounds
    // come to about 20 s.
    timeval tv = {0, 50000};
    ASSERT_EQ(0, setsockopt(raw, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)));
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(p);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(raw, (sockaddr*)&sa, sizeof(sa)));
    // Its events wait for a runCallback, as no wake-up tells of them.
    bool closed = false;
    for (int i = 0; i < 400 && !closed; ++i) {
        (void)unstarted.runCallback(cb);
        char b;
        // 0 means the peer closed the connection in order; a timeout gives -1 and the loop goes
        // on.
        closed = recv(raw, &b, 1, 0) == 0;
    }
    close(raw);
    EXPECT_TRUE(closed);
    EXPECT_EQ(0u, unstarted.numOfConnection());
    EXPECT_EQ(0u, cb.count("accepted"));
    // The listening socket closed for good: its port can be listened on again.
    EXPECT_EQ(0u, unstarted.stop());
    EXPECT_EQ(VCOM::VCOM_STARTED, unstarted.listen(loopback(), p));
}

TEST_F(VComTcp, IdleSocketsAndSessions)
{
    VComTcpClientSocket idle;
    EXPECT_EQ(VCOM::VCOM_ALREADY, idle.disconnect());
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, idle.runCallback(cb));
    unsigned int n = 0;
    uint8 buf[4];
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, idle.send(buf, 4, n));
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, idle.receive(buf, 4, n));
    // A null buffer is reported ahead of the missing connection.
    EXPECT_EQ(VCOM::VCOM_E_ARG, idle.receive(nullptr, 4, n));
    EXPECT_EQ(0u, cb.calls.size());
    // Session 0 is the server itself, 1 a child without a connection, and 3 lies beyond the
    // capacity of 2.
    EXPECT_EQ(&server, server.getSession(0));
    EXPECT_EQ(nullptr, server.getSession(1));
    EXPECT_EQ(nullptr, server.getSession(3));
    EXPECT_EQ(2u, server.capacityOfConnection());
    EXPECT_EQ(VCOM::VCOM_E_ARG, server.disconnect(1));
    VComTcpServerSocket none(0);
    EXPECT_EQ(VCOM::VCOM_E_OTHER, none.runCallback(cb));
    EXPECT_EQ(VCOM::VCOM_E_OTHER, none.disconnect());
}

}  // namespace
