// Test fixture of the socket layer: a started layer and a recorder of callback events.
#ifndef VSOCK_TEST_UTIL_H
#define VSOCK_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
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

inline int32 create(uint32 kind, uint16 port = 0, netc_addr addr = loopback(), netc_sock_opt opt = options())
{
    netc_sock_cfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.kind = kind;
    cfg.port = port;
    cfg.addr = addr;
    return (int32)vsock_wrappedSocketCreateSock(&cfg, &opt);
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

// The threads that made the receive reports (either kind), in order, noted by
// receiveNotingCallback, which records like Recorder::callback.
inline std::mutex g_receiveMutex;
inline std::vector<pid_t> g_receiveThreads;
inline void receiveNotingCallback(int32 sock, netc_sock_cb_prm* prm)
{
    if (prm->kind == VSOCK_CB_UDP_RECV || prm->kind == VSOCK_CB_TCP_RECV) {
        std::lock_guard<std::mutex> l(g_receiveMutex);
        g_receiveThreads.push_back(gettid());
    }
    Recorder::callback(sock, prm);
}
inline std::vector<pid_t> receiveThreads()
{
    std::lock_guard<std::mutex> l(g_receiveMutex);
    return g_receiveThreads;
}
inline void clearReceiveThreads()
{
    std::lock_guard<std::mutex> l(g_receiveMutex);
    g_receiveThreads.clear();
}

// True once the thread sleeps in an epoll wait (about 20 s at most); where the system does not
// name the wait, any sleep counts.
inline bool sleepsInEpoll(pid_t tid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%d/wchan", (int)tid);
    for (int i = 0; i < 20000; ++i) {
        char wchan[64] = {};
        FILE* f = fopen(path, "r");
        if (f != nullptr) {
            size_t n = fread(wchan, 1, sizeof(wchan) - 1, f);
            fclose(f);
            wchan[n] = '\0';
            if (strcmp(wchan, "do_epoll_wait") == 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A task of the kernel layer opens one socket (startTask), then waits on its flag until it is
// told to end, counting the other wake-ups; the fixture deletes the socket and ends the task.
class SocketTaskFixture : public Fixture {
protected:
    void startTask(uint32 kind, uint32 flags, netc_sock_cb callback)
    {
        m_kind = kind;
        m_opt = {flags, callback};
        T_OSW_CTSK ctsk = {};
        ctsk.task = &SocketTaskFixture::body;
        ctsk.name = "owner";
        ASSERT_EQ(OSWRAP_E_OK, oswrap_AcreTsk(&task, &ctsk));
        ASSERT_EQ(OSWRAP_E_OK, oswrap_StaTsk(task, this));
        for (int i = 0; i < 20000 && !opened.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(opened.load());
        ASSERT_GE(sock.load(), 0);
    }
    void TearDown() override
    {
        if (sock.load() >= 0) (void)vsock_wrappedSocketDeleteSock(sock.load());
        EXPECT_EQ(OSWRAP_E_OK, oswrap_TerTsk(task));
        EXPECT_EQ(OSWRAP_E_OK, oswrap_DelTsk(task));
    }

    uint16 task = 0;
    uint16 port = 0;
    std::atomic<int32> sock{-1};
    std::atomic<pid_t> thread{0};
    std::atomic<bool> opened{false};
    std::atomic<int> wakes{0};
    // Set before waking the task: it then stays away from its flag wait (busy elsewhere) until it
    // is cleared.
    std::atomic<bool> keepAway{false};
    std::atomic<bool> away{false};

private:
    static void body(void* self)
    {
        SocketTaskFixture& t = *static_cast<SocketTaskFixture*>(self);
        t.thread = gettid();
        t.sock = create(t.m_kind, t.port, loopback(), t.m_opt);
        t.opened = true;
        for (;;) {
            uint32 p = 0;
            if (oswrap_VtwaiTfl(&p, 0x1, OSWRAP_TMO_FEVR) != OSWRAP_E_OK) break;
            ++t.wakes;
            if (t.keepAway.load()) {
                t.away = true;
                for (int i = 0; i < 20000 && t.keepAway.load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                t.away = false;
            }
        }
        oswrap_ExtTsk();
    }

    uint32 m_kind = 0;
    netc_sock_opt m_opt = {0, nullptr};
};

}  // namespace vsocktest

#endif  // VSOCK_TEST_UTIL_H
