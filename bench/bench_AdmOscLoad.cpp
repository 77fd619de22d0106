// The 128-object ADM-OSC load of a live show: a second process sends, for objects 1-128 at 50 Hz
// for 60 s, each object's position and gain to UDP 4002 of the running program, once as 8 bundles
// of 16 objects a frame ("xyz" and "gain" each) and once as single datagrams ("x", "y", "z" and
// "gain", 4 a frame and object). Counted: the CPU time of the whole program, every thread, from
// the scheduler's own account; the kernel's drop counter of UDP 4002; and the final frame read
// back over the OSC control port (no OSC client holds a keep-alive meanwhile), 300 ms after the
// last tick and again until it is right (at most 10 s more), with how many of the final tick's
// datagrams the kernel dropped: a final frame wrong for good with none dropped there was lost
// inside the program, one right on a later read was applied late. Beside it, in the
// same run and on the same cores, a bare receive loop (poll, recv, oscpack parsing) takes the same
// load, and the program's own floor is measured with no load at all. Each load run also reports
// how long a fixed loop took on its cores meanwhile (probe_us_*): the host's speed at the time.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kObjects = 128;
constexpr int kRateHz = 50;
constexpr int kSeconds = 60;
constexpr int kTicks = kRateHz * kSeconds;
constexpr int kBundlesPerTick = 8;
constexpr int kIdleSeconds = 20;
constexpr uint16_t kAdmPort = 4002;

// Position (ADM's -1..1 on each axis) and linear gain of one object in one frame.
struct Frame {
    std::array<float, 3> position;
    float gain;
};

// What the sender writes to object n (0-based) in tick t: every tick moves every object and
// changes its gain.
Frame sentFrame(int t, int n) {
    auto const v = [](int k) { return static_cast<float>(k % 201 - 100) / 100.0f; };
    float const gain = 0.05f + 0.95f * static_cast<float>((t * 11 + 7 * n) % 97) / 96.0f;
    return {{v(t * 7 + n), v(t * 13 + 3 * n + 50), v(t * 3 + 5 * n + 100)}, gain};
}

// The object component keeps ADM's -1..1 as 0..1 and a gain as its level in hundredths of a dB.
std::array<float, 3> storedPosition(Frame const& f) {
    return {(f.position[0] + 1.0f) / 2.0f, (f.position[1] + 1.0f) / 2.0f, (f.position[2] + 1.0f) / 2.0f};
}
int storedLevel(Frame const& f) {
    return static_cast<int>(std::round(std::log10(static_cast<double>(f.gain)) * 2000.0));
}

std::string objectAddress(int n, char const* command) {
    return "/adm/obj/" + std::to_string(n + 1) + "/" + command;
}

// One tick's datagrams, written one after another into out; sizes lists their lengths.
void tickDatagrams(int t, bool bundles, std::vector<char>& out, std::vector<size_t>& sizes) {
    out.clear();
    sizes.clear();
    char buffer[1472];
    auto const add = [&](osc::OutboundPacketStream const& s) {
        out.insert(out.end(), s.Data(), s.Data() + s.Size());
        sizes.push_back(s.Size());
    };
    if (bundles) {
        int const per = kObjects / kBundlesPerTick;
        for (int b = 0; b < kBundlesPerTick; ++b) {
            osc::OutboundPacketStream s(buffer, sizeof buffer);
            s << osc::BeginBundleImmediate;
            for (int n = b * per; n < (b + 1) * per; ++n) {
                Frame const f = sentFrame(t, n);
                s << osc::BeginMessage(objectAddress(n, "xyz").c_str()) << f.position[0] << f.position[1]
                  << f.position[2] << osc::EndMessage;
                s << osc::BeginMessage(objectAddress(n, "gain").c_str()) << f.gain << osc::EndMessage;
            }
            s << osc::EndBundle;
            add(s);
        }
        return;
    }
    static char const* const kAxes[] = {"x", "y", "z"};
    for (int n = 0; n < kObjects; ++n) {
        Frame const f = sentFrame(t, n);
        for (int k = 0; k < 3; ++k) {
            osc::OutboundPacketStream s(buffer, sizeof buffer);
            s << osc::BeginMessage(objectAddress(n, kAxes[k]).c_str()) << f.position[k] << osc::EndMessage;
            add(s);
        }
        osc::OutboundPacketStream s(buffer, sizeof buffer);
        s << osc::BeginMessage(objectAddress(n, "gain").c_str()) << f.gain << osc::EndMessage;
        add(s);
    }
}

uint64_t kernelDrops(pid_t pid, uint16_t port);

// The sending process: each tick's datagrams are made just before it, and ticks are paced on
// absolute deadlines so that a late one does not shift the rest. It writes to finalDropsFd how
// many of the final tick's datagrams the kernel dropped (a final frame those miss is the
// kernel's loss, not the receiver's).
pid_t startSender(uint16_t port, bool bundles, int finalDropsFd) {
    pid_t const pid = fork();
    if (pid != 0)
        return pid;
    uint64_t dropsBeforeFinal = 0;
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::vector<char> bytes;
    std::vector<size_t> sizes;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int t = 0; t < kTicks; ++t) {
        tickDatagrams(t, bundles, bytes, sizes);
        if (t == kTicks - 1)
            dropsBeforeFinal = kernelDrops(getpid(), port);
        size_t at = 0;
        for (size_t size : sizes) {
            (void)sendto(fd, bytes.data() + at, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            at += size;
        }
        next.tv_nsec += 1000000000L / kRateHz;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
    uint64_t const finalDrops = kernelDrops(getpid(), port) - dropsBeforeFinal;
    if (write(finalDropsFd, &finalDrops, sizeof finalDrops) != sizeof finalDrops)
        _exit(1);
    _exit(0);
}

bool waitFor(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sends the whole load to port and waits for the sender; finalDrops: how many of the final
// tick's datagrams the kernel dropped.
bool sendLoad(uint16_t port, bool bundles, uint64_t& finalDrops) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    bool const sent = waitFor(startSender(port, bundles, fds[1]));
    close(fds[1]);
    finalDrops = 0;
    bool const told = read(fds[0], &finalDrops, sizeof finalDrops) == sizeof finalDrops;
    close(fds[0]);
    return sent && told;
}

// Nanoseconds on CPU of every thread of a process, by thread id, with each thread's name, from the
// scheduler's own account.
struct ThreadTimes {
    std::map<pid_t, uint64_t> ns;
    std::map<pid_t, std::string> names;
};

ThreadTimes threadTimes(pid_t pid) {
    ThreadTimes out;
    std::string const base = "/proc/" + std::to_string(pid) + "/task/";
    DIR* d = opendir(base.c_str());
    if (d == nullptr)
        return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        pid_t const tid = static_cast<pid_t>(std::atoi(e->d_name));
        std::ifstream stat(base + e->d_name + "/schedstat");
        uint64_t ns = 0;
        if (!(stat >> ns))
            continue;
        std::ifstream comm(base + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        out.ns[tid] = ns;
        out.names[tid] = name;
    }
    closedir(d);
    return out;
}

// The CPU each thread name spent between two readings (threads started meanwhile count whole).
std::map<std::string, uint64_t> spentByName(ThreadTimes const& before, ThreadTimes const& after) {
    std::map<std::string, uint64_t> out;
    for (auto const& [tid, ns] : after.ns) {
        auto const b = before.ns.find(tid);
        out[after.names.at(tid)] += ns - (b != before.ns.end() && b->second <= ns ? b->second : 0);
    }
    return out;
}

// What the kernel counts for the UDP sockets bound to port in the process's namespace: the
// bytes waiting in their receive buffers and the datagrams they dropped.
struct PortCounters {
    uint64_t queued = 0;
    uint64_t drops = 0;
};

PortCounters portCounters(pid_t pid, uint16_t port) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/udp");
    std::string line;
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    PortCounters out;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, st, queues, field, last;
        f >> sl >> local >> remote >> st >> queues;
        if (local.size() < 5 || local.compare(local.size() - 5, 5, hex) != 0)
            continue;
        auto const colon = queues.find(':');
        if (colon != std::string::npos)
            out.queued += std::strtoull(queues.c_str() + colon + 1, nullptr, 16);
        while (f >> field)
            last = field;
        out.drops += std::strtoull(last.c_str(), nullptr, 10);
    }
    return out;
}

uint64_t kernelDrops(pid_t pid, uint16_t port) {
    return portCounters(pid, port).drops;
}

int udpSocket(uint16_t& port) {
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// What a receiver holds of each object: its stored position (0..1) and level.
struct Held {
    std::array<float, 3> position{-1.0f, -1.0f, -1.0f};
    int level = 0x7FFFFFFF;
};

// How many ticks behind the final one the newest position object n holds is, or -1 when it holds
// none that was sent (the positions repeat, so an old one may pass for a newer one: a lower bound).
int ticksBehind(Held const& h, int n) {
    for (int t = kTicks - 1; t >= 0; --t) {
        Frame const f = sentFrame(t, n);
        std::array<float, 3> const p = storedPosition(f);
        bool same = true;
        for (int k = 0; k < 3 && same; ++k)
            same = std::fabs(h.position[k] - p[k]) <= 1e-6f;
        if (same)
            return kTicks - 1 - t;
    }
    return -1;
}

int wrongValues(std::vector<Held> const& got) {
    int wrong = 0;
    for (int n = 0; n < kObjects; ++n) {
        Frame const last = sentFrame(kTicks - 1, n);
        std::array<float, 3> const want = storedPosition(last);
        for (int k = 0; k < 3; ++k)
            wrong += std::fabs(got[n].position[k] - want[k]) > 1e-6f ? 1 : 0;
        wrong += got[n].level != storedLevel(last) ? 1 : 0;
    }
    return wrong;
}

double messagesPerTick(bool bundles) {
    return bundles ? 2.0 * kObjects : 4.0 * kObjects;
}

void report(benchmark::State& state, double cpuNs, double wallNs, uint64_t drops, uint64_t finalDrops, int wrong,
            bool bundles) {
    state.counters["cpu_ms"] = cpuNs / 1e6;
    state.counters["core_pct"] = 100.0 * cpuNs / wallNs;
    state.counters["us_per_msg"] = cpuNs / 1e3 / (messagesPerTick(bundles) * kTicks);
    state.counters["kernel_drops"] = static_cast<double>(drops);
    state.counters["kernel_drops_final_tick"] = static_cast<double>(finalDrops);
    state.counters["wrong_values"] = wrong;
}

// How fast the cores lent to this run are: on a shared host the same work takes up to three
// times the CPU time from one moment to the next. Once a second a fixed loop runs on a thread of
// this process (same cpuset) and its thread CPU time is kept; the run reports their median and
// least, so a figure can be read against the host's speed while it was taken.
class HostSpeedProbe {
public:
    HostSpeedProbe() : m_thread([this] { run(); }) {}
    ~HostSpeedProbe() { stop(); }
    HostSpeedProbe(HostSpeedProbe const&) = delete;
    HostSpeedProbe& operator=(HostSpeedProbe const&) = delete;

    void report(benchmark::State& state) {
        stop();
        if (m_us.empty())
            return;
        std::sort(m_us.begin(), m_us.end());
        state.counters["probe_us_median"] = m_us[m_us.size() / 2];
        state.counters["probe_us_min"] = m_us.front();
    }

private:
    static double threadCpuUs() {
        timespec t{};
        (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    }

    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_cond.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
            double const start = threadCpuUs();
            // A dependent chain the compiler cannot fold: about 1 ms on a quiet core.
            uint64_t x = 1;
            for (int i = 0; i < 1000000; ++i) {
                x = x * 6364136223846793005u + 1442695040888963407u;
                benchmark::DoNotOptimize(x);
            }
            m_us.push_back(threadCpuUs() - start);
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stop = false;
    std::vector<double> m_us;
    std::thread m_thread;
};

// The yardstick: one thread receiving with poll() and recv() and parsing with oscpack, keeping each
// object's last position and level.
void BM_Load_BareOscpack(benchmark::State& state) {
    bool const bundles = state.range(0) != 0;
    for (auto _ : state) {
        uint16_t port = 0;
        int const fd = udpSocket(port);
        if (fd < 0)
            return state.SkipWithError("no loopback socket");
        // The kernel buffer the program asks for its ADM-OSC socket.
        int const kernelBytes = 2 * 1024 * 1024;
        (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kernelBytes, sizeof kernelBytes);
        std::vector<Held> held(kObjects);
        std::atomic<bool> stop{false};
        uint64_t cpuNs = 0;
        std::thread receiver([&] {
            char buffer[2048];
            auto const take = [&](osc::ReceivedMessage const& m) {
                char const* a = m.AddressPattern();
                if (std::strncmp(a, "/adm/obj/", 9) != 0)
                    return;
                char* end = nullptr;
                long const n = std::strtol(a + 9, &end, 10) - 1;
                if (n < 0 || n >= kObjects || *end != '/')
                    return;
                char const* command = end + 1;
                auto it = m.ArgumentsBegin();
                Held& h = held[static_cast<size_t>(n)];
                if (std::strcmp(command, "xyz") == 0 && m.ArgumentCount() == 3) {
                    for (int k = 0; k < 3; ++k, ++it)
                        h.position[k] = (it->AsFloat() + 1.0f) / 2.0f;
                } else if (command[0] >= 'x' && command[0] <= 'z' && command[1] == '\0' &&
                           m.ArgumentCount() == 1) {
                    h.position[command[0] - 'x'] = (it->AsFloat() + 1.0f) / 2.0f;
                } else if (std::strcmp(command, "gain") == 0 && m.ArgumentCount() == 1) {
                    h.level = static_cast<int>(std::round(std::log10(static_cast<double>(it->AsFloat())) * 2000.0));
                }
            };
            while (!stop.load(std::memory_order_relaxed)) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 100) != 1)
                    continue;
                ssize_t const got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    continue;
                try {
                    osc::ReceivedPacket const packet(buffer, static_cast<osc::osc_bundle_element_size_t>(got));
                    if (packet.IsBundle()) {
                        osc::ReceivedBundle const b(packet);
                        for (auto e = b.ElementsBegin(); e != b.ElementsEnd(); ++e)
                            if (e->IsMessage())
                                take(osc::ReceivedMessage(*e));
                    } else {
                        take(osc::ReceivedMessage(packet));
                    }
                } catch (osc::Exception const&) {
                }
            }
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            cpuNs = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
        });
        auto const start = std::chrono::steady_clock::now();
        uint64_t finalDrops = 0;
        HostSpeedProbe probe;
        bool const sent = sendLoad(port, bundles, finalDrops);
        probe.report(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        uint64_t const drops = kernelDrops(getpid(), port);
        stop = true;
        receiver.join();
        double const wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        close(fd);
        if (!sent)
            return state.SkipWithError("the sender failed");
        report(state, static_cast<double>(cpuNs), wallNs, drops, finalDrops, wrongValues(held), bundles);
    }
}

// The program started with a work folder of its own and its OSC control port taken from its log.
class Program {
public:
    Program() {
        char dir[] = "/tmp/bench_admosc_XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return;
        m_dir = dir;
        m_log = m_dir + "/log";
        m_pid = fork();
        if (m_pid == 0) {
            std::string const work = "work=" + m_dir + "/work";
            FILE* f = std::freopen(m_log.c_str(), "w", stdout);
            (void)f;
            dup2(1, 2);
            // The program keeps its settings file in the folder it runs in.
            if (chdir(m_dir.c_str()) != 0)
                _exit(126);
            execl(VIRTUALVELUM_PATH, "virtualVelum", "uid=1", work.c_str(), "hosc_port=0", static_cast<char*>(nullptr));
            _exit(127);
        }
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end && (m_oscPort == 0 || !m_admListening)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            scanLog();
        }
        // Start-up work still running (the first timer rounds) is not the load's.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ~Program() {
        if (m_pid > 0) {
            kill(m_pid, SIGINT);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    bool ready() const { return m_pid > 0 && m_oscPort != 0 && m_admListening; }
    pid_t pid() const { return m_pid; }
    uint16_t oscPort() const { return m_oscPort; }

private:
    void scanLog() {
        std::ifstream in(m_log);
        std::string line;
        static char const kOsc[] = "OscServer::updateInterfase - listening on 0.0.0.0 port ";
        while (std::getline(in, line)) {
            auto const at = line.find(kOsc);
            if (at != std::string::npos)
                m_oscPort = static_cast<uint16_t>(std::atoi(line.c_str() + at + std::strlen(kOsc)));
            if (line.find("module 0 listening on 0.0.0.0 port 4002") != std::string::npos)
                m_admListening = true;
        }
    }
    std::string m_dir, m_log;
    pid_t m_pid = -1;
    uint16_t m_oscPort = 0;
    bool m_admListening = false;
};

// The arguments of one "/hosc:ok/get/..." answer to a get of address; empty when none came.
template <typename Take>
bool oscGet(int fd, uint16_t oscPort, std::string const& address, Take take) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(oscPort);
    char buffer[1472];
    // An answer that came after its request gave up would pass for this one's.
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    osc::OutboundPacketStream s(buffer, sizeof buffer);
    s << osc::BeginMessage(("/hosc:req/get/" + address).c_str()) << osc::EndMessage;
    (void)sendto(fd, s.Data(), s.Size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1)
        return false;
    ssize_t const got = recv(fd, buffer, sizeof buffer, 0);
    try {
        osc::ReceivedMessage const m(
            osc::ReceivedPacket(buffer, static_cast<osc::osc_bundle_element_size_t>(got > 0 ? got : 0)));
        return take(m);
    } catch (osc::Exception const&) {
        return false;
    }
}

// Each object's stored position and level, read over the OSC control port.
std::vector<Held> readBack(uint16_t oscPort, int* unanswered = nullptr) {
    std::vector<Held> out(kObjects);
    uint16_t own = 0;
    int const fd = udpSocket(own);
    if (fd < 0)
        return out;
    std::string const prefix = "PROC:Component/1/OBA/Object/";
    for (int n = 0; n < kObjects; ++n) {
        Held& h = out[static_cast<size_t>(n)];
        bool const gotPosition = oscGet(fd, oscPort, prefix + "LogicalPosition/" + std::to_string(n + 1),
                     [&](osc::ReceivedMessage const& m) {
                         if (m.ArgumentCount() != 3)
                             return false;
                         auto it = m.ArgumentsBegin();
                         for (int k = 0; k < 3; ++k, ++it)
                             h.position[k] = it->AsFloat();
                         return true;
                     });
        bool const gotLevel = oscGet(fd, oscPort, prefix + "Fader/Level/" + std::to_string(n + 1),
                     [&](osc::ReceivedMessage const& m) {
                         if (m.ArgumentCount() < 1)
                             return false;
                         h.level = static_cast<int>(m.ArgumentsBegin()->AsInt32());
                         return true;
                     });
        if (unanswered != nullptr)
            *unanswered += (gotPosition ? 0 : 1) + (gotLevel ? 0 : 1);
    }
    close(fd);
    return out;
}

// Each thread name's share of a core, for the names that spent at least 0.1 % of one.
void reportThreads(benchmark::State& state, std::map<std::string, uint64_t> const& spent, double wallNs) {
    for (auto const& [name, ns] : spent) {
        double const pct = 100.0 * static_cast<double>(ns) / wallNs;
        if (pct >= 0.1)
            state.counters["pct:" + name] = pct;
    }
}

double total(std::map<std::string, uint64_t> const& spent) {
    double sum = 0;
    for (auto const& entry : spent)
        sum += static_cast<double>(entry.second);
    return sum;
}

void BM_Load_AdmOscServer(benchmark::State& state) {
    bool const bundles = state.range(0) != 0;
    for (auto _ : state) {
        Program program;
        if (!program.ready())
            return state.SkipWithError("the program did not start, or UDP 4002 is taken");
        ThreadTimes const before = threadTimes(program.pid());
        uint64_t const dropsBefore = kernelDrops(program.pid(), kAdmPort);
        auto const start = std::chrono::steady_clock::now();
        uint64_t finalDrops = 0;
        HostSpeedProbe probe;
        bool const sent = sendLoad(kAdmPort, bundles, finalDrops);
        probe.report(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ThreadTimes const after = threadTimes(program.pid());
        double const wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        uint64_t const drops = kernelDrops(program.pid(), kAdmPort) - dropsBefore;
        if (!sent)
            return state.SkipWithError("the sender failed");
        std::map<std::string, uint64_t> const spent = spentByName(before, after);
        int unanswered = 0;
        std::vector<Held> const first = readBack(program.oscPort(), &unanswered);
        state.counters["first_read_unanswered"] = unanswered;
        report(state, total(spent), wallNs, drops, finalDrops, wrongValues(first), bundles);
        reportThreads(state, spent, wallNs);
        // A program still working off queued datagrams when the first read-back ran holds the
        // final frame a little later; one that lost them never does. Read again until right.
        int behind = 0, behindLeast = kTicks;
        for (int n = 0; n < kObjects; ++n) {
            int const b = ticksBehind(first[static_cast<size_t>(n)], n);
            behind = std::max(behind, b < 0 ? kTicks : b);
            behindLeast = std::min(behindLeast, b < 0 ? kTicks : b);
        }
        state.counters["first_read_ticks_behind_least"] = behindLeast;
        auto const settleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int settled = wrongValues(first);
        while (settled != 0 && std::chrono::steady_clock::now() < settleEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            int missing = 0;
            settled = wrongValues(readBack(program.oscPort(), &missing));
            state.counters["last_read_unanswered"] = missing;
        }
        double const settleMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() - wallNs / 1e6;
        state.counters["first_read_ticks_behind"] = behind;
        state.counters["wrong_values_settled"] = settled;
        state.counters["settled_after_ms"] = settled == 0 ? settleMs : -1.0;
        state.counters["kernel_queued_after"] = static_cast<double>(portCounters(program.pid(), kAdmPort).queued);
    }
}

// The program's own floor: the same process, started the same way, with no load.
void BM_Idle_AdmOscServer(benchmark::State& state) {
    for (auto _ : state) {
        Program program;
        if (!program.ready())
            return state.SkipWithError("the program did not start, or UDP 4002 is taken");
        ThreadTimes const before = threadTimes(program.pid());
        auto const start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        ThreadTimes const after = threadTimes(program.pid());
        double const wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        std::map<std::string, uint64_t> const spent = spentByName(before, after);
        state.counters["cpu_ms"] = total(spent) / 1e6;
        state.counters["core_pct"] = 100.0 * total(spent) / wallNs;
        reportThreads(state, spent, wallNs);
    }
}

BENCHMARK(BM_Load_BareOscpack)->ArgName("bundles")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Load_AdmOscServer)->ArgName("bundles")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Idle_AdmOscServer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
