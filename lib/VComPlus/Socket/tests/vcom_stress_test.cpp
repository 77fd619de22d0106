// VCOM sockets opened and closed by several threads at once, and servers closed with work pending.
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>

#include "VComTcpClientSocket.h"
#include "VComTcpServerSocket.h"
#include "hlib_TestHooks.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;
using VCOM::VComTcpClientSocket;
using VCOM::VComTcpServerSocket;

// A plain loopback listener that accepts and closes everything, on a thread of its own.
class RawListener {
public:
    RawListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa;
        memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sa);
        if (m_fd < 0 || bind(m_fd, (sockaddr*)&sa, sizeof(sa)) != 0 || ::listen(m_fd, 128) != 0 ||
            getsockname(m_fd, (sockaddr*)&sa, &len) != 0)
            return;
        port = ntohs(sa.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                pollfd p = {m_fd, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                int c;
                while ((c = accept(m_fd, nullptr, nullptr)) >= 0) close(c);
            }
        });
    }
    ~RawListener()
    {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }
    uint16 port = 0;

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class VComStress : public Fixture {};

TEST_F(VComStress, SocketClosedOnOneThreadNeverTakesTheEventsOfOneOpenedOnAnother)
{
    RawListener server;
    ASSERT_NE(0, server.port);
    // The connecting thread hands each connected client to the closing thread and opens the next
    // at once, so that it often gets the socket number the other thread is just giving back.
    constexpr int kRounds = 2000;
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::unique_ptr<VComTcpClientSocket>> toClose;
    bool connectorDone = false;
    std::atomic<int> closed{0};
    std::thread closer([&] {
        for (;;) {
            std::unique_ptr<VComTcpClientSocket> c;
            {
                std::unique_lock<std::mutex> l(m);
                cv.wait(l, [&] { return !toClose.empty() || connectorDone; });
                if (toClose.empty()) return;
                c = std::move(toClose.front());
                toClose.pop_front();
                cv.notify_all();
            }
            // The disconnection is an event: it closes the socket in the owner's next pass.
            Callback own;
            if (c->disconnect() == 0 && c->runCallback(own) == 0 && own.count("disconnected") == 1 &&
                !c->isConnected())
                ++closed;
        }
    });

    Wakeup wake;
    Callback cb;
    int noEvent = 0, failed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int round = 0;
    for (; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        {
            // The closing thread may fall behind; the open sockets stay well inside the tables.
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return toClose.size() < 16; });
        }
        std::unique_ptr<VComTcpClientSocket> c(new VComTcpClientSocket);
        EXPECT_EQ(0u, c->start(1, wake));
        uint32 r = c->connect(loopback(), loopback(), server.port);
        if (r != VCOM::VCOM_STARTED && r != 0) {
            ADD_FAILURE() << "connect answered " << std::hex << r;
            break;
        }
        cb.calls.clear();
        // A lost event leaves the client connecting for good; on loopback the event comes within
        // a few milliseconds even on a loaded machine.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (cb.calls.empty() && std::chrono::steady_clock::now() < end) {
            (void)c->runCallback(cb);
            if (cb.calls.empty()) wake.wait(20);
        }
        if (cb.calls.empty())
            ++noEvent;
        else if (cb.count("connected") != 1)
            ++failed;
        std::lock_guard<std::mutex> l(m);
        toClose.push_back(std::move(c));
        cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> l(m);
        connectorDone = true;
        cv.notify_all();
    }
    closer.join();
    EXPECT_EQ(kRounds, round);
    EXPECT_EQ(0, noEvent);
    EXPECT_EQ(0, failed);
    EXPECT_EQ(round, closed.load());
}

size_t openDescriptors()
{
    size_t n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return 0;
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

// A plain client of a VCOM server, connected before the server has taken the connection.
class RawClient {
public:
    explicit RawClient(uint16 port, bool connectNow = true) : m_port(port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv = {5, 0};
        (void)setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        (void)setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        if (connectNow) connect();
    }
    // Needs no new descriptor.
    void connect()
    {
        sockaddr_in sa;
        memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_port = htons(m_port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = m_fd >= 0 && ::connect(m_fd, (sockaddr*)&sa, sizeof(sa)) == 0;
    }
    ~RawClient()
    {
        if (m_fd >= 0) close(m_fd);
    }
    // True once the server has closed its end (bounded by the receive time-out).
    bool closedByPeer()
    {
        char b;
        return recv(m_fd, &b, 1, 0) == 0;
    }
    bool connected = false;

private:
    uint16 m_port;
    int m_fd = -1;
};

class VComServerClose : public Fixture {
protected:
    // Listens, lets a client connect and waits until the server has been told of the accepted
    // connection, without handing it to a child.
    void listenWithPendingAccept()
    {
        descriptorsBefore = openDescriptors();
        port = freePort(SOCK_STREAM);
        ASSERT_EQ(0u, server.start(20, wake));
        ASSERT_EQ(VCOM::VCOM_STARTED, server.listen(loopback(), port));
        const unsigned long before = wake.count();
        client.reset(new RawClient(port));
        ASSERT_TRUE(client->connected);
        for (int i = 0; i < 100 && wake.count() == before; ++i) wake.wait(50);
        ASSERT_NE(before, wake.count());
    }
    // Runs the server's callbacks for the given time; the number of wake-ups it had meanwhile.
    unsigned long pumpFor(std::chrono::milliseconds span)
    {
        const unsigned long before = wake.count();
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            (void)server.runCallback(cb);
            wake.wait(20);
        }
        return wake.count() - before;
    }
    // The listener, the connection and the port are all given back.
    void expectEverythingClosed()
    {
        EXPECT_TRUE(client->closedByPeer());
        client.reset();
        EXPECT_EQ(descriptorsBefore, openDescriptors());
        VComTcpServerSocket again(1);
        ASSERT_EQ(0u, again.start(21, wake));
        EXPECT_EQ(VCOM::VCOM_STARTED, again.listen(loopback(), port));
    }

    Wakeup wake;
    Callback cb;
    VComTcpServerSocket server{2};
    std::unique_ptr<RawClient> client;
    size_t descriptorsBefore = 0;
    uint16 port = 0;
};

TEST_F(VComServerClose, StopWithAnAcceptPendingClosesEverything)
{
    listenWithPendingAccept();
    EXPECT_EQ(0u, server.stop());
    EXPECT_EQ(0u, cb.calls.size());
    expectEverythingClosed();
}

TEST_F(VComServerClose, DisconnectWithAnAcceptPendingClosesEverything)
{
    listenWithPendingAccept();
    EXPECT_EQ(0u, server.disconnect());
    EXPECT_EQ(0u, server.runCallback(cb));
    // The owner hears of the server's end only; the connection never becomes a session.
    ASSERT_EQ(1u, cb.calls.size());
    EXPECT_EQ("disconnected", cb.calls[0].what);
    EXPECT_EQ(0, cb.calls[0].session);
    EXPECT_EQ(0u, server.numOfConnection());
    EXPECT_FALSE(server.isConnected());
    expectEverythingClosed();
    // Closed, the server may listen again.
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, server.runCallback(cb));
}

TEST_F(VComServerClose, OutOfDescriptorsTheListenerWaitsForTheNextConnection)
{
    port = freePort(SOCK_STREAM);
    ASSERT_EQ(0u, server.start(20, wake));
    ASSERT_EQ(VCOM::VCOM_STARTED, server.listen(loopback(), port));
    {
        // One connection served first: the sanitizers' checks of these paths need descriptors
        // the first time they run.
        RawClient warm(port);
        ASSERT_TRUE(warm.connected);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (cb.count("connected", 1) == 0 && std::chrono::steady_clock::now() < end) {
            (void)server.runCallback(cb);
            wake.wait(20);
        }
        ASSERT_EQ(0u, server.disconnect(1));
        while (server.numOfConnection() != 0 && std::chrono::steady_clock::now() < end) {
            (void)server.runCallback(cb);
            wake.wait(20);
        }
        ASSERT_EQ(0u, server.numOfConnection());
        cb.calls.clear();
    }
    RawClient refused(port, false), later(port, false);
    // Every descriptor below the limit in use: the next accept fails for want of one. The limit
    // stays above the socket layer's wait set, which poll refuses to take beyond it.
    rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &old));
    rlimit low = old;
    low.rlim_cur = 256;
    ASSERT_LT(low.rlim_cur, old.rlim_cur);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    std::vector<int> fillers;
    for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);
    const int fillError = errno;
    hlib_test::resetHooks();
    refused.connect();
    const bool refusedConnected = refused.connected;
    const unsigned long wakeups = pumpFor(std::chrono::milliseconds(1000));
    for (int fd : fillers) close(fd);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &old));
    ASSERT_EQ(EMFILE, fillError);
    ASSERT_TRUE(refusedConnected);
    // A handful of attempts in that second, not one per wake-up of the polling task.
    EXPECT_LE(wakeups, 5u);
    size_t errors = 0;
    for (const auto& l : hlib_test::logLines()) errors += l.message.compare(0, 3, "[E]") == 0;
    EXPECT_EQ(1u, errors);
    EXPECT_EQ(0u, cb.count("accepted"));
    // With descriptors free again the next connection is accepted.
    later.connect();
    ASSERT_TRUE(later.connected);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cb.count("accepted") == 0 && std::chrono::steady_clock::now() < end) {
        (void)server.runCallback(cb);
        wake.wait(20);
    }
    EXPECT_EQ(1u, cb.count("accepted"));
}

}  // namespace
