// UDP request/reply round trips on loopback: through the socket layer against a bare poll() loop.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

// Wakes a thread for each datagram event the layer reports on a socket.
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    bool sendIdle = true;
    void onEvent(const netc_sock_cb_prm* p)
    {
        std::lock_guard<std::mutex> l(m);
        if (p->kind == VSOCK_CB_UDP_RECV && p->value >= 0) ++arrived;
        if (p->kind == VSOCK_CB_UDP_SEND) sendIdle = true;
        cv.notify_all();
    }
};

Waiter g_client, g_server;
std::atomic<int32> g_clientSock{-1}, g_serverSock{-1};

void layerCallback(int32 sock, netc_sock_cb_prm* p)
{
    if (sock == g_clientSock.load()) g_client.onEvent(p);
    if (sock == g_serverSock.load()) g_server.onEvent(p);
}

// Sends one datagram once the previous send has been reported.
bool layerSend(Waiter& w, int32 sock, const void* data, uint32 len, const netc_endpoint& dest)
{
    {
        std::unique_lock<std::mutex> l(w.m);
        w.cv.wait(l, [&] { return w.sendIdle; });
        w.sendIdle = false;
    }
    return vsock_wrappedSocketSendUdp(sock, data, len, &dest, -1) == VSOCK_E_WBLK;
}

bool layerWaitDatagram(Waiter& w, const std::atomic<bool>* stop)
{
    std::unique_lock<std::mutex> l(w.m);
    w.cv.wait(l, [&] { return w.arrived > 0 || (stop != nullptr && stop->load()); });
    if (w.arrived == 0) return false;
    --w.arrived;
    return true;
}

void BM_LayerRoundTrip(benchmark::State& state)
{
    static bool started = false;
    if (!started) {
        if (HLIB_FAILED(oswrap_init()) || HLIB_FAILED(vsock_wrappedSocketInitModule())) {
            state.SkipWithError("socket layer did not start");
            return;
        }
        started = true;
    }
    sockaddr_in probe;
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
    g_serverSock = (int32)vsock_wrappedSocketCreateSock(&cfg, &opt);
    cfg.port = 0;
    g_clientSock = (int32)vsock_wrappedSocketCreateSock(&cfg, &opt);
    if (g_serverSock.load() < 0 || g_clientSock.load() < 0) {
        state.SkipWithError("no sockets");
        return;
    }
    netc_endpoint serverEp;
    memset(&serverEp, 0, sizeof(serverEp));
    serverEp.port = port;
    serverEp.addr = cfg.addr;

    std::atomic<bool> stop{false};
    std::thread echo([&] {
        uint8 buf[2048];
        while (layerWaitDatagram(g_server, &stop)) {
            netc_endpoint from;
            uint32 n = vsock_wrappedSocketRecvUdp(g_serverSock.load(), buf, sizeof(buf), &from, -1);
            if (HLIB_SUCCEEDED(n)) (void)layerSend(g_server, g_serverSock.load(), buf, n, from);
        }
    });
    uint8 msg[kPayload] = {}, buf[2048];
    for (auto _ : state) {
        (void)layerSend(g_client, g_clientSock.load(), msg, sizeof(msg), serverEp);
        layerWaitDatagram(g_client, nullptr);
        netc_endpoint from;
        benchmark::DoNotOptimize(vsock_wrappedSocketRecvUdp(g_clientSock.load(), buf, sizeof(buf), &from, -1));
    }
    {
        std::lock_guard<std::mutex> l(g_server.m);
        stop = true;
        g_server.cv.notify_all();
    }
    echo.join();
    (void)vsock_wrappedSocketDeleteSock(g_clientSock.load());
    (void)vsock_wrappedSocketDeleteSock(g_serverSock.load());
    g_clientSock = -1;
    g_serverSock = -1;
    g_client.arrived = g_server.arrived = 0;
    g_client.sendIdle = g_server.sendIdle = true;
}
BENCHMARK(BM_LayerRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
