// VCOM sockets opened and closed by several threads at once, and servers closed with work pending.
#include <poll.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>

#include "VComTcpClientSocket.h"
#include "VComTcpServerSocket.h"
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
        std::unique_ptr<VComTcpClientSocket> c(new VComTcpClientSocket);
        ASSERT_EQ(0u, c->start(1, wake));
        uint32 r = c->connect(loopback(), loopback(), server.port);
        ASSERT_TRUE(r == VCOM::VCOM_STARTED || r == 0) << std::hex << r;
        cb.calls.clear();
        // A lost event leaves the client connecting for good; a second is ample on loopback.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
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
        cv.notify_one();
    }
    {
        std::lock_guard<std::mutex> l(m);
        connectorDone = true;
        cv.notify_one();
    }
    closer.join();
    EXPECT_EQ(kRounds, round);
    EXPECT_EQ(0, noEvent);
    EXPECT_EQ(0, failed);
    EXPECT_EQ(round, closed.load());
}

}  // namespace
