// UDP request/reply round trips between two thread-system threads through VCOM sockets, against
// the bare poll() loop. Each iteration is a batch of round trips.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "VComUdpSocket.h"
#include "bench_udp_bare.h"
#include "oswrap.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"
#include "vsock_wrappedSocket.h"

namespace {

const int kBatch = 100;
const int kBlock = 500;
const unsigned int kPayload = 64;
const uint32 kSocketEvent = 16;
const uint32 kJob = 0x5C1;

void BM_BarePollBatch(benchmark::State& state)
{
    bench_udp::BareEcho echo;
    if (!echo.open()) {
        state.SkipWithError("no sockets");
        return;
    }
    char msg[kPayload] = {};
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) echo.roundTrip(msg, sizeof(msg));
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BarePollBatch)->UseRealTime();

class ThreadWakeup : public VCOM::IVComWakeupFunction {
public:
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom&) override
    {
        return TMS::getThreadByTaskId(ownerTaskId).sendEvent(kSocketEvent);
    }
};

// A thread that owns one UDP socket. The echo side answers every request; the client side sends
// the next request when a reply comes, until its batch is done. A send refused while the last
// one is still being reported goes out at its report.
class UdpPeer : public TMS::AbstractThread, public VCOM::IVComCallback {
public:
    UdpPeer(bool echo) : TMS::AbstractThread(8), m_echo(echo) {}
    ~UdpPeer() override { (void)release(); }

    // Runs a job on the thread's task and waits for it.
    void run(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_job = std::move(job);
            m_jobDone = false;
        }
        TMS::AbstractMessage m(kJob);
        if (sendMessageWithWaiting(m) != 0) return;
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_jobDone; });
    }
    // Client side: starts a batch and waits for its last reply.
    void batch(int n)
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_batchDone = false;
        }
        run([this, n] {
            m_remaining = n;
            sendRequest();
        });
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_batchDone; });
    }

    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override
    {
        if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != kJob) return 0;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            job.swap(m_job);
        }
        if (job) job();
        std::lock_guard<std::mutex> l(m_mutex);
        m_jobDone = true;
        m_cv.notify_all();
        return 0;
    }
    uint32 onReceiveEvent(uint32 bit) override
    {
        if (bit == kSocketEvent && socket) (void)socket->runCallback(*this);
        return 0;
    }

    uint32 onConnected(unsigned int, signed char) override { return 0; }
    uint32 onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) override { return 0; }
    uint32 onDisconnected(unsigned int, signed char) override { return 0; }
    uint32 onAccepted(unsigned int, signed char, signed char) override { return 0; }
    uint32 onCommunicationFailed(unsigned int, signed char, VCOM::CommError) override { return 0; }
    uint32 onReceived(unsigned int, signed char) override
    {
        for (;;) {
            unsigned char buf[VCOM::VComUdpSocket::kMaxDatagram];
            unsigned int got = 0;
            if (HLIB_FAILED(socket->receive(buf, sizeof(buf), got)) || got == 0) break;
            if (m_echo) {
                VCOM::VComSocketAddress from;
                unsigned short port = 0;
                (void)socket->receiveFrom(from, port);
                (void)socket->sendTo(from, port);
                sendOrDefer();
            } else {
                if (samples != nullptr) samples->add(bench_udp::nowNs() - m_sentAt);
                if (--m_remaining > 0) {
                    sendRequest();
                    continue;
                }
                std::lock_guard<std::mutex> l(m_mutex);
                m_batchDone = true;
                m_cv.notify_all();
            }
        }
        return 0;
    }
    uint32 onSent(unsigned int, signed char) override
    {
        if (m_deferred) {
            m_deferred = false;
            sendOrDefer();
        }
        return 0;
    }

    VCOM::VComUdpSocket* socket = nullptr;
    bench_udp::Samples* samples = nullptr;  // client side: each round trip when given

private:
    void sendRequest()
    {
        m_sentAt = bench_udp::nowNs();
        sendOrDefer();
    }
    void sendOrDefer()
    {
        unsigned char msg[kPayload] = {};
        unsigned int sent = 0;
        if (socket->send(msg, sizeof(msg), sent) == VCOM::VCOM_E_PARTIAL) m_deferred = true;
    }

    bool m_echo;
    int m_remaining = 0;
    double m_sentAt = 0;
    bool m_deferred = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_job;
    bool m_jobDone = false;
    bool m_batchDone = false;
};

bool startLayers()
{
    static bool started = false;
    if (!started)
        started = HLIB_SUCCEEDED(oswrap_init()) && HLIB_SUCCEEDED(vsock_wrappedSocketInitModule()) &&
                  HLIB_SUCCEEDED(TMS::createThreadRepository());
    return started;
}

// A client thread and an echo thread of the thread system, each with its VCOM UDP socket.
class VComPair {
    // The threads need the layers before they are constructed.
    const bool m_layersUp = startLayers();

public:
    bool open()
    {
        if (!m_layersUp) return false;
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        if (client.initialize("BenchCli", 0, 0, 0x4000, 0x10000, 10, 0, none) != 0 ||
            echo.initialize("BenchEcho", 0, 0, 0x4000, 0x10000, 10, 0, none) != 0 ||
            client.waitStatus(TMS::STOP) != 0 || echo.waitStatus(TMS::STOP) != 0 || client.start(none) != 0 ||
            echo.start(none) != 0) {
            return false;
        }
        sockaddr_in probe;
        int p = bench_udp::boundUdp(&probe);
        close(p);
        uint16 echoPort = ntohs(probe.sin_port);
        VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
        bool ok = true;
        echo.run([&] {
            echo.socket = new VCOM::VComUdpSocket;
            ok = ok && echo.socket->start(2, m_wake) == 0 && echo.socket->listen(local, echoPort) == 0;
        });
        client.run([&] {
            client.socket = new VCOM::VComUdpSocket;
            ok = ok && client.socket->start(1, m_wake) == 0 && client.socket->listen(local, 0) == 0 &&
                 client.socket->sendTo(local, echoPort) == 0;
        });
        return ok;
    }
    ~VComPair()
    {
        client.run([&] {
            delete client.socket;
            client.socket = nullptr;
        });
        echo.run([&] {
            delete echo.socket;
            echo.socket = nullptr;
        });
        (void)client.release();
        (void)echo.release();
        (void)client.waitForRelease();
        (void)echo.waitForRelease();
    }

    UdpPeer client{false}, echo{true};

private:
    ThreadWakeup m_wake;
};

void BM_VComThreadsBatch(benchmark::State& state)
{
    VComPair pair;
    if (!pair.open()) {
        state.SkipWithError("layers or sockets did not start");
        return;
    }
    for (auto _ : state) pair.client.batch(kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_VComThreadsBatch)->UseRealTime();

// Both in alternating blocks within one run: the percentiles of each round trip, the ratios to
// the bare loop, and the process's processor time per round trip.
void BM_VComAgainstBare(benchmark::State& state)
{
    bench_udp::BareEcho bare;
    VComPair pair;
    if (!bare.open() || !pair.open()) {
        state.SkipWithError("layers or sockets did not start");
        return;
    }
    bench_udp::Samples bareSamples, vcomSamples;
    char msg[kPayload] = {};
    pair.client.samples = &vcomSamples;
    for (auto _ : state) {
        bench_udp::timedBlock(bareSamples, kBlock, [&] { bare.roundTrip(msg, sizeof(msg)); });
        const double cpu0 = bench_udp::processCpuNs();
        pair.client.batch(kBlock);
        vcomSamples.addCpu(bench_udp::processCpuNs() - cpu0, kBlock);
    }
    pair.client.samples = nullptr;
    bench_udp::report(state, bareSamples, vcomSamples);
}
BENCHMARK(BM_VComAgainstBare)->Iterations(40)->UseRealTime();

// A UDP server on its thread with no traffic, after a burst of it: the processor time the
// process uses while idle, in percent of one core.
void BM_VComIdleServer(benchmark::State& state)
{
    VComPair pair;
    if (!pair.open()) {
        state.SkipWithError("layers or sockets did not start");
        return;
    }
    pair.client.batch(1000);
    double percent = 0;
    for (auto _ : state) {
        const double cpu0 = bench_udp::processCpuNs(), wall0 = bench_udp::nowNs();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        percent = 100.0 * (bench_udp::processCpuNs() - cpu0) / (bench_udp::nowNs() - wall0);
    }
    state.counters["idle_cpu_percent"] = percent;
}
BENCHMARK(BM_VComIdleServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
