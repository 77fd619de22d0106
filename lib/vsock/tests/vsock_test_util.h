// Test fixture of the socket layer: a started layer and a recorder of callback events.
#ifndef VSOCK_TEST_UTIL_H
#define VSOCK_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "oswrap.h"
#include "vsock_wrappedSocket.h"

namespace vsocktest {

struct Event {
    int32 sock;
    uint32 kind;
    int32 value;
};

// Every socket of the tests reports here; the tests wait on it with a bounded time.
class Recorder {
public:
    static Recorder& get()
    {
        static Recorder r;
        return r;
    }
    static void callback(int32 sock, netc_sock_cb_prm* prm)
    {
        Recorder& r = get();
        std::lock_guard<std::mutex> l(r.m_mutex);
        r.m_events.push_back({sock, prm->kind, prm->value});
        r.m_cv.notify_all();
    }
    void clear()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_events.clear();
    }
    // Waits (at most 20 s) for an event of that socket and kind and takes it out.
    bool take(int32 sock, uint32 kind, Event* out = nullptr)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        bool found = m_cv.wait_for(l, std::chrono::seconds(20), [&] {
            for (size_t i = 0; i < m_events.size(); ++i) {
                if (m_events[i].sock == sock && m_events[i].kind == kind) {
                    if (out != nullptr) *out = m_events[i];
                    m_events.erase(m_events.begin() + (long)i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    size_t count(int32 sock)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        size_t n = 0;
        for (const Event& e : m_events) n += e.sock == sock;
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

inline netc_addr loopback()
{
    netc_addr a;
    memset(&a, 0, sizeof(a));
    a.family = NETC_AF_INET;
    a.addr[0] = 127;
    a.addr[3] = 1;
    return a;
}

inline netc_sock_opt options()
{
    netc_sock_opt o = {VSOCK_OPT_CALLBACK, Recorder::callback};
    return o;
}

inline int32 createWith(uint32 kind, uint16 port, netc_sock_opt opt, netc_addr addr = loopback())
{
    netc_sock_cfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.kind = kind;
    cfg.port = port;
    cfg.addr = addr;
    return (int32)vsock_wrappedSocketCreateSock(&cfg, &opt);
}

inline int32 create(uint32 kind, uint16 port = 0, netc_addr addr = loopback())
{
    return createWith(kind, port, options(), addr);
}

// The loopback address of a port, for plain sockets beside the layer's.
inline sockaddr_in loopbackTo(uint16 port)
{
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// A loopback port that was free a moment ago (the layer gives no way to ask a socket for its port).
inline uint16 freePort(int type)
{
    int s = socket(AF_INET, type, 0);
    sockaddr_in sa = loopbackTo(0);
    socklen_t len = sizeof(sa);
    uint16 port = 0;
    if (s >= 0 && bind(s, (sockaddr*)&sa, sizeof(sa)) == 0 && getsockname(s, (sockaddr*)&sa, &len) == 0)
        port = ntohs(sa.sin_port);
    if (s >= 0) close(s);
    return port;
}

inline netc_endpoint endpoint(uint16 port, netc_addr addr = loopback())
{
    netc_endpoint e;
    memset(&e, 0, sizeof(e));
    e.port = port;
    e.addr = addr;
    return e;
}

// Starts the kernel layer and the socket layer once for the whole test binary.
class Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started) {
            ASSERT_EQ(HLIB_OK, oswrap_init());
            started = true;
        }
    }
    void SetUp() override
    {
        ASSERT_EQ(HLIB_OK, vsock_wrappedSocketInitModule());
        Recorder::get().clear();
    }
};

// The thread the last send report (either kind) ran on, noted by sendNotingCallback, which
// records like Recorder::callback.
inline std::atomic<pthread_t> g_sendReportThread;
inline void sendNotingCallback(int32 sock, netc_sock_cb_prm* prm)
{
    if (prm->kind == VSOCK_CB_UDP_SEND || prm->kind == VSOCK_CB_TCP_SEND) g_sendReportThread.store(pthread_self());
    Recorder::callback(sock, prm);
}

}  // namespace vsocktest

#endif  // VSOCK_TEST_UTIL_H
