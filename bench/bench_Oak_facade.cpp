// An editor's OSC "get" round trip against the running program while it saves a project of 200
// scene files, and the same client with no save running, in the same run: p50 and p99 of each.
// The save steps on the OSC thread's 10 ms tick, one block per tick, between the requests.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The scene files come to 200 times 32 KiB, 6,553,600 bytes in total. The idle request count also
// serves as the sample target for the saving phase, and the save limit ends that phase when saves
// are too short to reach it.
constexpr int kFiles = 200;
constexpr size_t kFileBytes = 32 * 1024;
constexpr int kIdleRequests = 2000;
constexpr int kMaxSaves = 20;

// An OSC string ends with at least one zero byte and fills a multiple of four bytes. "abc" becomes
// 4 bytes, while "abcd" becomes 8, because the terminator goes in before the length is tested.
std::string pad(std::string s) {
    s.push_back('\0');
    while (s.size() % 4 != 0)
        s.push_back('\0');
    return s;
}

// Builds a message whose arguments are all strings, with one 's' tag for each. Without texts the
// tag string is a lone comma, padded to four bytes like any other string.
std::string osc(std::string const& address, std::vector<std::string> const& texts) {
    std::string tags = ",";
    std::string data;
    for (std::string const& t : texts) {
        tags += 's';
        data += pad(t);
    }
    return pad(address) + pad(tags) + data;
}

// The integer goes out in big-endian order, as OSC requires, and its four bytes need no padding.
std::string oscInt(std::string const& address, int32_t value) {
    uint32_t const be = htonl(static_cast<uint32_t>(value));
    std::string data(reinterpret_cast<char const*>(&be), 4);
    return pad(address) + pad(",i") + data;
}

// Owns the child process and its temporary folder. The benchmark calls stop on its failure exits
// too, so that a half-started program also gets cleaned up.
struct Program {
    pid_t pid = -1;
    std::string dir;
    int port = 0;

    bool start() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/bench_oak_facade_XXXXXX";
        char const* d = mkdtemp(pattern);
        if (d == nullptr)
            return false;
        dir = d;
        std::string const log = dir + "/out.log";
        std::string const work = "work=" + dir + "/work";
        pid = fork();
        if (pid == 0) {
            // A file, not a pipe: nobody reads the output while the benchmark runs.
            int const fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // _exit leaves without running the exit handlers or flushing the stdio buffers the
            // child inherited from the benchmark.
            if (fd < 0 || chdir(dir.c_str()) != 0)
                _exit(127);
            dup2(fd, 1);
            dup2(fd, 2);
            // The port is requested as 0, so the number is not known here and has to be read from
            // the program's log.
            execl(VIRTUALVELUM_PATH, "virtualVelum", "uid=1", work.c_str(), "hosc_port=0", (char*)nullptr);
            _exit(127);
        }
        std::string const line = "OscServer::updateInterfase - listening on 0.0.0.0 port ";
        auto const end = Clock::now() + std::chrono::seconds(30);
        // Waits up to 30 seconds. waitpid with WNOHANG returns 0 only while the child is still
        // running, so an early exit ends the wait at once, as does a failed fork.
        while (Clock::now() < end && pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            size_t const at = text.find(line);
            // The line must be complete before the number is parsed; a log caught in mid-write
            // could otherwise give 54 for port 54321.
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                port = std::atoi(text.c_str() + at + line.size());
                return port > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The child is waited for before the folder goes, so that it no longer writes there during
    // removal.
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

struct Client {
    int fd = -1;
    sockaddr_in to{};

    bool open(int port) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        return fd >= 0;
    }
    void send(std::string const& m) const {
        (void)sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr const*>(&to), sizeof to);
    }
    // The next datagram within ms; empty when none came.
    std::string receive(int ms) const {
        // Polling first bounds the wait, as recv on this blocking socket would otherwise wait
        // without limit. An error gives an empty string just like a timeout.
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return std::string();
        char buf[4096];
        ssize_t const n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
};

// Measures one request at a time and, in the same receive loop, watches for the report that a save
// has ended. It refers to the client, which must outlive it.
struct Sampler {
    Client& c;
    std::string get;
    bool saveEnded = false;

    // One get answered; false after 10 s without its answer. Event reports seen on the way are noted.
    bool roundTrip(std::vector<double>& samples) {
        auto const t0 = Clock::now();
        c.send(get);
        for (;;) {
            // The wait is counted afresh for each datagram, so unrelated traffic before the answer
            // extends it.
            std::string const d = c.receive(10000);
            if (d.empty())
                return false;
            // Only sets the flag and goes on, since the same datagram may also hold the awaited
            // answer.
            if (d.find("executed=") != std::string::npos)
                saveEnded = true;
            // Answers and notifications may come together in one bundle.
            if (d.find("/hosc:ok/get/") != std::string::npos) {
                samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                return true;
            }
        }
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t const k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[k];
}

void BM_OscGetDuringProjectSave(benchmark::State& state) {
    Program program;
    if (!program.start()) {
        state.SkipWithError("the program did not start");
        program.stop();
        return;
    }
    Client c;
    (void)c.open(program.port);
    // At most one datagram is taken and dropped here, before any timing starts.
    c.send(oscInt("/hosc:req/keepalive", 600000));
    (void)c.receive(5000);
    Sampler s{c, osc("/hosc:req/get/PROC:Component/1/OBA/Object/Fader/Level/1", {})};
    // The component and its scene folder come after the databases.
    std::string const scenes = program.dir + "/work/1/SnapshotNTV/1";
    std::vector<double> warm;
    // Up to 500 tries, each a get followed by a 10 ms pause. The times land in a list that is not
    // reported.
    for (int i = 0; i < 500 && !std::filesystem::is_directory(scenes); ++i) {
        (void)s.roundTrip(warm);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::is_directory(scenes)) {
        state.SkipWithError("the component's scene folder did not appear");
        program.stop();
        return;
    }
    // A fixed seed gives the files the same contents on every run.
    std::mt19937 random(7);
    for (int f = 0; f < kFiles; ++f) {
        std::string bytes(kFileBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(random() % 16);
        std::ofstream(scenes + "/bench" + std::to_string(f) + ".vlms", std::ios::binary) << bytes;
    }
    std::string const save = osc("/hosc:req/event", {"PROC:Component/1/Command/Project/Save", "bench"});

    std::vector<double> idle;
    std::vector<double> saving;
    int saves = 0;
    for (auto _ : state) {
        // The idle samples are taken first, before any save is requested, so they form the
        // undisturbed baseline.
        for (int i = 0; i < kIdleRequests; ++i) {
            if (!s.roundTrip(idle)) {
                state.SkipWithError("a get went unanswered");
                break;
            }
        }
        auto const t0 = Clock::now();
        // The limits are checked only between saves. A save that has begun is sampled to its end,
        // so the sample count can pass 2000.
        while (saving.size() < static_cast<size_t>(kIdleRequests) && saves < kMaxSaves) {
            // Cleared before the request goes out; a flag left over from the previous save would
            // end the inner loop before its first get.
            s.saveEnded = false;
            c.send(save);
            ++saves;
            while (!s.saveEnded) {
                if (!s.roundTrip(saving)) {
                    state.SkipWithError("a get went unanswered during the save");
                    break;
                }
            }
        }
        // The mean wall time of one save in seconds, gets included. The idle phase lies before t0
        // and is not counted.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count() / saves);
    }
    state.counters["idle_p50_us"] = percentile(idle, 0.50);
    state.counters["idle_p99_us"] = percentile(idle, 0.99);
    state.counters["save_p50_us"] = percentile(saving, 0.50);
    state.counters["save_p99_us"] = percentile(saving, 0.99);
    state.counters["p99_ratio"] = percentile(idle, 0.99) > 0 ? percentile(saving, 0.99) / percentile(idle, 0.99) : 0;
    state.counters["saves"] = saves;
    state.counters["save_max_us"] = percentile(saving, 1.0);
    state.counters["save_samples"] = static_cast<double>(saving.size());
    program.stop();
}

} // namespace

// A single iteration, as the body does its own repetition. Manual time makes the reported figure
// the one set in the loop, not the whole body with its idle phase.
BENCHMARK(BM_OscGetDuringProjectSave)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
