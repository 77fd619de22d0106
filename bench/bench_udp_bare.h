// A bare UDP echo on loopback with plain sockets and poll(): the yardstick of the socket benchmarks.
#ifndef BENCH_UDP_BARE_H
#define BENCH_UDP_BARE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace bench_udp {

// A UDP socket bound to a free loopback port; -1 on failure.
inline int boundUdp(sockaddr_in* addr)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    memset(addr, 0, sizeof(*addr));
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(*addr);
    if (bind(s, (sockaddr*)addr, sizeof(*addr)) != 0 || getsockname(s, (sockaddr*)addr, &len) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// An echo thread on one socket and a client socket that waits for each reply in poll().
class BareEcho {
public:
    bool open()
    {
        m_server = boundUdp(&m_serverAddr);
        m_client = boundUdp(&m_clientAddr);
        if (m_server < 0 || m_client < 0 || socketpair(AF_UNIX, SOCK_DGRAM, 0, m_stop) != 0) return false;
        m_echo = std::thread([this] {
            pollfd fds[2] = {{m_server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            char buf[2048];
            for (;;) {
                if (poll(fds, 2, -1) < 0) continue;
                if (fds[1].revents) break;
                sockaddr_in from;
                socklen_t len = sizeof(from);
                ssize_t n = recvfrom(m_server, buf, sizeof(buf), 0, (sockaddr*)&from, &len);
                if (n > 0) (void)sendto(m_server, buf, (size_t)n, 0, (sockaddr*)&from, len);
            }
        });
        return true;
    }
    void roundTrip(const void* msg, size_t len)
    {
        char buf[2048];
        pollfd pfd = {m_client, POLLIN, 0};
        (void)sendto(m_client, msg, len, 0, (sockaddr*)&m_serverAddr, sizeof(m_serverAddr));
        while (poll(&pfd, 1, -1) < 0) {
        }
        (void)recv(m_client, buf, sizeof(buf), 0);
    }
    ~BareEcho()
    {
        if (m_echo.joinable()) {
            (void)write(m_stop[1], "x", 1);
            m_echo.join();
        }
        for (int fd : {m_server, m_client, m_stop[0], m_stop[1]})
            if (fd >= 0) close(fd);
    }

private:
    int m_server = -1, m_client = -1;
    int m_stop[2] = {-1, -1};
    sockaddr_in m_serverAddr, m_clientAddr;
    std::thread m_echo;
};

// Round-trip times of one kind and the processor time the whole process spent on them.
class Samples {
public:
    void reserve(size_t n) { m_ns.reserve(n); }
    void add(double ns) { m_ns.push_back(ns); }
    void addCpu(double ns, size_t roundTrips)
    {
        m_cpuNs += ns;
        m_cpuRoundTrips += roundTrips;
    }
    // The p-th percentile (0..100) in microseconds.
    double percentileUs(double p)
    {
        if (m_ns.empty()) return 0;
        std::sort(m_ns.begin(), m_ns.end());
        size_t i = (size_t)(p / 100.0 * (double)(m_ns.size() - 1) + 0.5);
        return m_ns[std::min(i, m_ns.size() - 1)] / 1000.0;
    }
    double cpuUsPerRoundTrip() const { return m_cpuRoundTrips ? m_cpuNs / 1000.0 / (double)m_cpuRoundTrips : 0; }

private:
    std::vector<double> m_ns;
    double m_cpuNs = 0;
    size_t m_cpuRoundTrips = 0;
};

inline double nowNs()
{
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time of the whole process, every thread included.
inline double processCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

// Runs a block of round trips and records each and the block's processor time.
template <class RoundTrip> void timedBlock(Samples& s, int n, RoundTrip rt)
{
    const double cpu0 = processCpuNs();
    for (int i = 0; i < n; ++i) {
        const double t0 = nowNs();
        rt();
        s.add(nowNs() - t0);
    }
    s.addCpu(processCpuNs() - cpu0, (size_t)n);
}

// Counters of a comparison: each side's p50 and p99 (µs) and processor time per round trip, and
// the ratios of the measured side to the bare loop.
template <class State> void report(State& state, Samples& bare, Samples& measured)
{
    const double b50 = bare.percentileUs(50), b99 = bare.percentileUs(99);
    const double m50 = measured.percentileUs(50), m99 = measured.percentileUs(99);
    state.counters["bare_p50_us"] = b50;
    state.counters["bare_p99_us"] = b99;
    state.counters["p50_us"] = m50;
    state.counters["p99_us"] = m99;
    state.counters["ratio_p50"] = b50 > 0 ? m50 / b50 : 0;
    state.counters["ratio_p99"] = b99 > 0 ? m99 / b99 : 0;
    state.counters["bare_cpu_us"] = bare.cpuUsPerRoundTrip();
    state.counters["cpu_us"] = measured.cpuUsPerRoundTrip();
}

}  // namespace bench_udp

#endif  // BENCH_UDP_BARE_H
