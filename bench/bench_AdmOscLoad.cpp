// The 128-object ADM-OSC load: a second process sends "/adm/obj/N/xyz" for objects 1-128 at 50 Hz
// for 10 s to the running program, once as 4 bundles per tick and once as 128 single datagrams per
// tick. Counted: the CPU time of the program's "AdmOscServer" thread (and of its socket task), every
// loss (the kernel's drop counter of UDP 4002, the socket layer's overrun reports) and each object's
// last stored position against the last one sent. Beside it, in the same run, a bare oscpack receive
// loop on a plain socket takes the same load.
#include <arpa/inet.h>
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

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kObjects = 128;
constexpr int kRateHz = 50;
constexpr int kSeconds = 10;
constexpr int kTicks = kRateHz * kSeconds;
constexpr int kBundlesPerTick = 4;
constexpr uint16_t kAdmPort = 4002;

using Position = std::array<float, 3>;

// What the sender writes to object n (0-based) in tick t: every tick moves every object.
Position sentPosition(int t, int n) {
    auto const v = [](int k) { return static_cast<float>(k % 201 - 100) / 100.0f; };
    return {v(t * 7 + n), v(t * 13 + 3 * n + 50), v(t * 3 + 5 * n + 100)};
}

// The object component keeps ADM's -1..1 as 0..1.
Position storedPosition(Position const& p) {
    return {(p[0] + 1.0f) / 2.0f, (p[1] + 1.0f) / 2.0f, (p[2] + 1.0f) / 2.0f};
}

void addMessage(osc::OutboundPacketStream& s, int t, int n) {
    Position const p = sentPosition(t, n);
    std::string const address = "/adm/obj/" + std::to_string(n + 1) + "/xyz";
    s << osc::BeginMessage(address.c_str()) << p[0] << p[1] << p[2] << osc::EndMessage;
}

// The datagrams of one tick.
std::vector<std::vector<char>> tickDatagrams(int t, bool bundles) {
    std::vector<std::vector<char>> out;
    char buffer[1472];
    if (bundles) {
        int const per = kObjects / kBundlesPerTick;
        for (int b = 0; b < kBundlesPerTick; ++b) {
            osc::OutboundPacketStream s(buffer, sizeof buffer);
            s << osc::BeginBundleImmediate;
            for (int n = b * per; n < (b + 1) * per; ++n)
                addMessage(s, t, n);
            s << osc::EndBundle;
            out.emplace_back(s.Data(), s.Data() + s.Size());
        }
    } else {
        for (int n = 0; n < kObjects; ++n) {
            osc::OutboundPacketStream s(buffer, sizeof buffer);
            addMessage(s, t, n);
            out.emplace_back(s.Data(), s.Data() + s.Size());
        }
    }
    return out;
}

// The sending process: paced on absolute deadlines so that a late tick does not shift the rest.
pid_t startSender(uint16_t port, bool bundles) {
    std::vector<std::vector<std::vector<char>>> ticks;
    ticks.reserve(kTicks);
    for (int t = 0; t < kTicks; ++t)
        ticks.push_back(tickDatagrams(t, bundles));
    pid_t const pid = fork();
    if (pid != 0)
        return pid;
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (auto const& tick : ticks) {
        for (auto const& d : tick)
            (void)sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        next.tv_nsec += 1000000000L / kRateHz;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
    _exit(0);
}

bool waitFor(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Nanoseconds on CPU of one thread of a process, from the scheduler's own account.
uint64_t threadCpuNs(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    uint64_t ns = 0;
    in >> ns;
    return ns;
}

// The thread whose name starts with prefix (names are cut at 15 characters).
pid_t findThread(pid_t pid, std::string const& prefix) {
    std::error_code ec;
    for (auto const& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(e.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name.rfind(prefix, 0) == 0)
            return static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
    }
    return 0;
}

// The kernel's drop counter of the UDP socket bound to port in the process's namespace.
uint64_t kernelDrops(pid_t pid, uint16_t port) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/udp");
    std::string line;
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    uint64_t drops = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, field, last;
        f >> sl >> local;
        if (local.size() < 5 || local.compare(local.size() - 5, 5, hex) != 0)
            continue;
        while (f >> field)
            last = field;
        drops += std::strtoull(last.c_str(), nullptr, 10);
    }
    return drops;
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

int wrongPositions(std::vector<Position> const& got) {
    int wrong = 0;
    for (int n = 0; n < kObjects; ++n) {
        Position const want = storedPosition(sentPosition(kTicks - 1, n));
        for (int k = 0; k < 3; ++k)
            wrong += std::fabs(got[n][k] - want[k]) > 1e-6f ? 1 : 0;
    }
    return wrong;
}

void report(benchmark::State& state, double cpuNs, uint64_t drops, uint64_t overruns, int wrong) {
    state.counters["thread_cpu_ms"] = cpuNs / 1e6;
    state.counters["core_pct"] = 100.0 * cpuNs / (kSeconds * 1e9);
    state.counters["kernel_drops"] = static_cast<double>(drops);
    state.counters["overruns"] = static_cast<double>(overruns);
    state.counters["wrong_positions"] = wrong;
}

// The yardstick: one thread receiving with poll() and parsing with oscpack, keeping each object's
// last position.
void BM_Load_BareOscpack(benchmark::State& state) {
    bool const bundles = state.range(0) != 0;
    for (auto _ : state) {
        uint16_t port = 0;
        int const fd = udpSocket(port);
        if (fd < 0)
            return state.SkipWithError("no loopback socket");
        std::vector<Position> last(kObjects, Position{});
        std::atomic<bool> stop{false};
        uint64_t cpuNs = 0;
        std::thread receiver([&] {
            char buffer[2048];
            auto const take = [&](osc::ReceivedMessage const& m) {
                char const* a = m.AddressPattern();
                if (std::strncmp(a, "/adm/obj/", 9) != 0)
                    return;
                int const n = std::atoi(a + 9) - 1;
                if (n < 0 || n >= kObjects || m.ArgumentCount() != 3)
                    return;
                auto it = m.ArgumentsBegin();
                for (int k = 0; k < 3; ++k, ++it)
                    last[n][k] = (it->AsFloat() + 1.0f) / 2.0f;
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
        bool const sent = waitFor(startSender(port, bundles));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        uint64_t const drops = kernelDrops(getpid(), port);
        stop = true;
        receiver.join();
        close(fd);
        if (!sent)
            return state.SkipWithError("the sender failed");
        report(state, static_cast<double>(cpuNs), drops, 0, wrongPositions(last));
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
    // Lines of the log holding text.
    uint64_t countInLog(std::string const& text) const {
        std::ifstream in(m_log);
        std::string line;
        uint64_t n = 0;
        while (std::getline(in, line))
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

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

// Each object's stored position, read over the OSC control port.
std::vector<Position> readPositions(uint16_t oscPort) {
    std::vector<Position> out(kObjects, Position{-1, -1, -1});
    uint16_t own = 0;
    int const fd = udpSocket(own);
    if (fd < 0)
        return out;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(oscPort);
    for (int n = 0; n < kObjects; ++n) {
        char buffer[1472];
        osc::OutboundPacketStream s(buffer, sizeof buffer);
        std::string const address =
            "/hosc:req/get/PROC:Component/1/OBA/Object/LogicalPosition/" + std::to_string(n + 1);
        s << osc::BeginMessage(address.c_str()) << osc::EndMessage;
        (void)sendto(fd, s.Data(), s.Size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1)
            continue;
        ssize_t const got = recv(fd, buffer, sizeof buffer, 0);
        try {
            osc::ReceivedMessage const m(
                osc::ReceivedPacket(buffer, static_cast<osc::osc_bundle_element_size_t>(got > 0 ? got : 0)));
            if (m.ArgumentCount() != 3)
                continue;
            auto it = m.ArgumentsBegin();
            for (int k = 0; k < 3; ++k, ++it)
                out[n][k] = it->AsFloat();
        } catch (osc::Exception const&) {
        }
    }
    close(fd);
    return out;
}

void BM_Load_AdmOscServer(benchmark::State& state) {
    bool const bundles = state.range(0) != 0;
    for (auto _ : state) {
        Program program;
        if (!program.ready())
            return state.SkipWithError("the program did not start, or UDP 4002 is taken");
        pid_t const adm = findThread(program.pid(), "AdmOscSer");
        pid_t const vsock = findThread(program.pid(), "VSOCK");
        if (adm == 0 || vsock == 0)
            return state.SkipWithError("the program's threads were not found");
        uint64_t const admBefore = threadCpuNs(program.pid(), adm);
        uint64_t const vsockBefore = threadCpuNs(program.pid(), vsock);
        uint64_t const dropsBefore = kernelDrops(program.pid(), kAdmPort);
        uint64_t const overrunsBefore = program.countInLog("Buffer OverRun");
        bool const sent = waitFor(startSender(kAdmPort, bundles));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        double const admNs = static_cast<double>(threadCpuNs(program.pid(), adm) - admBefore);
        double const vsockNs = static_cast<double>(threadCpuNs(program.pid(), vsock) - vsockBefore);
        uint64_t const drops = kernelDrops(program.pid(), kAdmPort) - dropsBefore;
        uint64_t const overruns = program.countInLog("Buffer OverRun") - overrunsBefore;
        if (!sent)
            return state.SkipWithError("the sender failed");
        report(state, admNs, drops, overruns, wrongPositions(readPositions(program.oscPort())));
        state.counters["socket_task_cpu_ms"] = vsockNs / 1e6;
    }
}

BENCHMARK(BM_Load_BareOscpack)->ArgName("bundles")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Load_AdmOscServer)->ArgName("bundles")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
