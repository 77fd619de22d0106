// Test-side owner of VCOM sockets: a wake-up function that signals the test thread, which then
// runs the socket callbacks itself, and a callback object that records what it is told.
#ifndef VCOM_TEST_UTIL_H
#define VCOM_TEST_UTIL_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "VComDefs.h"
#include "VComSocketAddress.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

namespace vcomtest {

class Wakeup : public VCOM::IVComWakeupFunction {
public:
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom&) override
    {
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_count;
        m_lastTask = ownerTaskId;
        m_cv.notify_all();
        return 0;
    }
    // Waits up to ms for a wake-up since the last call.
    void wait(int ms)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_count != m_seen; });
        m_seen = m_count;
    }
    unsigned long count()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_count;
    }
    unsigned short lastTask()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_lastTask;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned long m_count = 0, m_seen = 0;
    unsigned short m_lastTask = 0;
};

struct Call {
    std::string what;
    unsigned int user;
    int session;
    int arg;
};

class Callback : public VCOM::IVComCallback {
public:
    uint32 onConnected(unsigned int u, signed char s) override
    {
        add("connected", u, s, 0);
        if (whenConnected) whenConnected(u, s);
        return 0;
    }
    uint32 onConnectionFailed(unsigned int u, signed char s, VCOM::ConnectionError e) override
    {
        return add("connectionFailed", u, s, e);
    }
    uint32 onDisconnected(unsigned int u, signed char s) override
    {
        add("disconnected", u, s, 0);
        if (whenDisconnected) whenDisconnected(u, s);
        return 0;
    }
    uint32 onAccepted(unsigned int u, signed char s, signed char child) override { return add("accepted", u, s, child); }
    uint32 onReceived(unsigned int u, signed char s) override
    {
        add("received", u, s, 0);
        if (whenReceived) whenReceived(u, s);
        return 0;
    }
    uint32 onSent(unsigned int u, signed char s) override
    {
        add("sent", u, s, 0);
        if (whenSent) whenSent(u, s);
        return 0;
    }
    uint32 onCommunicationFailed(unsigned int u, signed char s, VCOM::CommError e) override
    {
        return add("commFailed", u, s, e);
    }

    size_t count(const std::string& what, int session = -1) const
    {
        size_t n = 0;
        for (const Call& c : calls) n += c.what == what && (session < 0 || c.session == session);
        return n;
    }
    const Call* find(const std::string& what, int session = -1) const
    {
        for (const Call& c : calls)
            if (c.what == what && (session < 0 || c.session == session)) return &c;
        return nullptr;
    }

    std::vector<Call> calls;
    std::function<void(unsigned int, signed char)> whenConnected, whenReceived, whenSent, whenDisconnected;

private:
    uint32 add(const char* what, unsigned int u, signed char s, int arg)
    {
        calls.push_back({what, u, s, arg});
        return 0;
    }
};

// Runs the sockets' callbacks on this thread whenever they wake it, until done() or 20 s.
inline bool pump(Wakeup& w, Callback& cb, std::initializer_list<VCOM::IVCom*> sockets, std::function<bool()> done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        for (VCOM::IVCom* s : sockets) (void)s->runCallback(cb);
        if (done()) return true;
        w.wait(50);
    }
    return done();
}

// A loopback port that was free a moment ago and was not handed out before in this process, so
// that two ports taken one after the other for one test always differ.
inline uint16 freePort(int type)
{
    static std::set<uint16> handedOut;
    for (int tries = 0; tries < 100; ++tries) {
        int s = socket(AF_INET, type, 0);
        sockaddr_in sa;
        memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sa);
        uint16 port = 0;
        if (s >= 0 && bind(s, (sockaddr*)&sa, sizeof(sa)) == 0 && getsockname(s, (sockaddr*)&sa, &len) == 0)
            port = ntohs(sa.sin_port);
        if (s >= 0) close(s);
        if (port != 0 && handedOut.insert(port).second) return port;
    }
    return 0;
}

// The plain-socket address of a loopback port, for raw senders.
inline sockaddr_in loopbackTo(uint16 port)
{
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

inline VCOM::VComSocketAddress loopback() { return VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"); }

// Starts the kernel layer and the socket layer once per test binary.
class Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started) {
            ASSERT_EQ(HLIB_OK, oswrap_init());
            ASSERT_EQ(HLIB_OK, vsock_wrappedSocketInitModule());
            started = true;
        }
    }
};

}  // namespace vcomtest

#endif  // VCOM_TEST_UTIL_H
