// UDP request/reply round trips on loopback: through the socket layer against a bare poll() loop.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench_udp_bare.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

namespace {

const uint32 kPayload = 64;

void BM_BarePollRoundTrip(benchmark::State& state)
{
    bench_udp::BareEcho echo;
    if (!echo.open()) {
        state.SkipWithError("no sockets");
        return;
    }
    char msg[kPayload] = {};
    for (auto _ : state) echo.roundTrip(msg, sizeof(msg));
}
BENCHMARK(BM_BarePollRoundTrip)->UseRealTime();

// Counts the datagram events the layer reports on a socket. Its owner waits for them as a
// service thread would: spinning a little, then sleeping until woken.
struct Waiter {
    // A counter and not a flag, because several datagrams may be reported before the owner takes
    // the first; layerWaitDatagram() takes off one for each receive.
    std::atomic<int> arrived{0};
    // True while no send is outstanding, hence the initial value. layerSend() clears it and the
    // layer's send event sets it again.
    std::atomic<bool> sendIdle{true};
    std::atomic<bool> sleeping{false};
    std::mutex m;
    std::condition_variable cv;

    void onEvent(const netc_sock_cb_prm* p)
    {
        // A receive event with a negative value matches neither branch and is dropped, so the
        // owner never goes to fetch a datagram for it. A send event counts whatever its value.
        if (p->kind == VSOCK_CB_UDP_RECV && p->value >= 0)
            arrived.fetch_add(1);
        else if (p->kind == VSOCK_CB_UDP_SEND)
            sendIdle.store(true);
        else
            return;
        // The state above is changed before sleeping is read, while the waiter sets sleeping
        // before it tests its condition. So either this thread sees the sleeper or the sleeper
        // sees the new state, and no wake-up is lost. While the owner spins, the mutex is not
        // touched.
        if (sleeping.load()) {
            std::lock_guard<std::mutex> l(m);
            cv.notify_all();
        }
    }
    template <class Cond> bool wait(Cond cond, const std::atomic<bool>* stop)
    {
        // Returns true once cond holds and false only when stop ended the sleep with cond still
        // unmet. With a null stop, cond alone ends the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        for (int i = 0; !cond(); ++i) {
            // The clock is read only on every 16th round (i = 15, 31, 47 and so on), which keeps
            // the spin cheap; cond is tested on every round.
            if ((i & 15) == 15 && std::chrono::steady_clock::now() > until) {
                std::unique_lock<std::mutex> l(m);
                sleeping.store(true);
                cv.wait(l, [&] { return cond() || (stop != nullptr && stop->load()); });
                sleeping.store(false);
                return cond();
            }
            std::this_thread::yield();
        }
        return true;
    }
    void wake()
    {
        // The caller sets its stop flag first. Taking the mutex keeps the notification from
        // falling between the sleeper's test of that flag and its going to sleep.
        std::lock_guard<std::mutex> l(m);
        cv.notify_all();
    }
};

Waiter g_client, g_server;
std::atomic<int32> g_clientSock{-1}, g_serverSock{-1};

void layerCallback(int32 sock, netc_sock_cb_prm* p)
{
    // Events arrive with nothing but a socket number, which is why the waiters and sockets are
    // globals. An event for a number not stored yet reaches neither waiter; the first datagram is
    // sent only after open() has stored both.
    if (sock == g_clientSock.load()) g_client.onEvent(p);
    if (sock == g_serverSock.load()) g_server.onEvent(p);
}

// Sends one datagram once the previous send has been reported.
bool layerSend(Waiter& w, int32 sock, const void* data, uint32 len, const netc_endpoint& dest)
{
    (void)w.wait([&] { return w.sendIdle.load(); }, nullptr);
    // Cleared before the call, since the send event may arrive before the call returns. Clearing
    // it afterwards could wipe out that event and leave the next send waiting forever.
    w.sendIdle.store(false);
    return vsock_wrappedSocketSendUdp(sock, data, len, &dest, -1) == VSOCK_E_WBLK;
}

bool layerWaitDatagram(Waiter& w, const std::atomic<bool>* stop)
{
    // Test and decrement are separate steps, which works because each waiter has a single
    // consumer: the echo thread for the server, the calling thread for the client.
    if (!w.wait([&] { return w.arrived.load() > 0; }, stop)) return false;
    w.arrived.fetch_sub(1);
    return true;
}

bool startLayer()
{
    static bool started = false;
    // Success is remembered, so later calls do nothing; after a failure the next call tries again.
    // The socket module is started only once oswrap_init() has succeeded.
    if (!started) started = HLIB_SUCCEEDED(oswrap_init()) && HLIB_SUCCEEDED(vsock_wrappedSocketInitModule());
    return started;
}

// Two UDP sockets of the layer: an echo thread on one, the caller on the other.
class LayerEcho {
public:
    bool open()
    {
        if (!startLayer()) return false;
        sockaddr_in probe;
        // A bare socket is bound just to learn a port number, then closed so that the layer's own
        // socket can bind the same port. The number must be known here because the client sends to
        // it.
        int p = bench_udp::boundUdp(&probe);
        close(p);
        uint16 port = ntohs(probe.sin_port);
        netc_sock_cfg cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.kind = VSOCK_KIND_UDP;
        cfg.addr.family = NETC_AF_INET;
        cfg.addr.addr[0] = 127;
        cfg.addr.addr[3] = 1;
        netc_sock_opt opt = {VSOCK_OPT_CALLBACK, layerCallback};
        cfg.port = port;
        // The result is cast to a signed type so that a failure shows as a negative number, which
        // is tested below.
        g_serverSock = (int32)vsock_wrappedSocketCreateSock(&cfg, &opt);
        cfg.port = 0;
        g_clientSock = (int32)vsock_wrappedSocketCreateSock(&cfg, &opt);
        if (g_serverSock.load() < 0 || g_clientSock.load() < 0) return false;
        memset(&m_serverEp, 0, sizeof(m_serverEp));
        m_serverEp.port = port;
        m_serverEp.addr = cfg.addr;
        // Started last, so that every failing return above leaves no thread behind and the
        // destructor has only sockets to delete.
        m_echo = std::thread([this] {
            uint8 buf[2048];
            while (layerWaitDatagram(g_server, &m_stop)) {
                netc_endpoint from;
                uint32 n = vsock_wrappedSocketRecvUdp(g_serverSock.load(), buf, sizeof(buf), &from, -1);
                if (HLIB_SUCCEEDED(n)) (void)layerSend(g_server, g_serverSock.load(), buf, n, from);
            }
        });
        return true;
    }
    void roundTrip()
    {
        uint8 msg[kPayload] = {}, buf[2048];
        (void)layerSend(g_client, g_clientSock.load(), msg, sizeof(msg), m_serverEp);
        // With no stop flag, only an arriving datagram ends this wait; the receive below then
        // picks up the one just counted.
        layerWaitDatagram(g_client, nullptr);
        netc_endpoint from;
        benchmark::DoNotOptimize(vsock_wrappedSocketRecvUdp(g_clientSock.load(), buf, sizeof(buf), &from, -1));
    }
    ~LayerEcho()
    {
        // The echo thread uses the server socket, so it is stopped, woken and joined before the
        // sockets are deleted. The globals are then reset for the next LayerEcho; because they are
        // shared, only one instance may exist at a time.
        if (m_echo.joinable()) {
            m_stop = true;
            g_server.wake();
            m_echo.join();
        }
        if (g_clientSock.load() >= 0) (void)vsock_wrappedSocketDeleteSock(g_clientSock.load());
        if (g_serverSock.load() >= 0) (void)vsock_wrappedSocketDeleteSock(g_serverSock.load());
        g_clientSock = -1;
        g_serverSock = -1;
        g_client.arrived = g_server.arrived = 0;
        g_client.sendIdle = g_server.sendIdle = true;
    }

private:
    netc_endpoint m_serverEp;
    std::atomic<bool> m_stop{false};
    std::thread m_echo;
};

void BM_LayerRoundTrip(benchmark::State& state)
{
    LayerEcho echo;
    if (!echo.open()) {
        state.SkipWithError("socket layer did not start");
        return;
    }
    for (auto _ : state) echo.roundTrip();
}
BENCHMARK(BM_LayerRoundTrip)->UseRealTime();

// Both kinds in alternating blocks within one run, so that the ratios see the same machine
// state; reports the percentiles of each round trip and the process's processor time per round
// trip.
void BM_LayerAgainstBare(benchmark::State& state)
{
    bench_udp::BareEcho bare;
    LayerEcho layer;
    if (!bare.open() || !layer.open()) {
        state.SkipWithError("no sockets");
        return;
    }
    // With the 40 iterations set below, this makes 20,000 round trips of each kind.
    const int kBlock = 500;
    bench_udp::Samples bareSamples, layerSamples;
    char msg[kPayload] = {};
    // One iteration holds a block of each kind, so the time the library itself prints covers both
    // together; the separate figures come from the two sample sets.
    for (auto _ : state) {
        bench_udp::timedBlock(bareSamples, kBlock, [&] { bare.roundTrip(msg, sizeof(msg)); });
        bench_udp::timedBlock(layerSamples, kBlock, [&] { layer.roundTrip(); });
    }
    bench_udp::report(state, bareSamples, layerSamples);
}
BENCHMARK(BM_LayerAgainstBare)->Iterations(40)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
