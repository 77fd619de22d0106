// Start and stop of the whole program: launch until every child runs, launch until the first
// answer of its OSC server to a keep-alive, and SIGTERM until the process has ended. Median and
// maximum over 20 runs; stopping waits on the 10 ms release polling and the children's 100 ms ticks.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kStarted[] = "AbstractThread[AdmOscServer] - onChangeStatus(RUN)";

struct Launched {
    pid_t pid = -1;
    int out = -1;
    std::string dir;
};

// Starts the program in a fresh folder with its output on a pipe.
Launched launch() {
    char pattern[] = "/tmp/bench_startup_XXXXXX";
    const char* dir = mkdtemp(pattern);
    int fds[2];
    Launched l;
    if (!dir || pipe(fds) != 0)
        return l;
    l.dir = dir;
    const std::string work = std::string("work=") + dir + "/work";
    l.pid = fork();
    if (l.pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir) != 0)
            _exit(127);
        execl(VIRTUALVELUM_PATH, "virtualVelum", "uid=1", work.c_str(), "hosc_port=0", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    l.out = fds[0];
    return l;
}

// Reads the output until the line that says every child runs; false at its end.
bool waitStarted(int fd) {
    std::string seen;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        seen.append(buf, (size_t)n);
        if (seen.find(kStarted) != std::string::npos)
            return true;
        if (seen.size() > 8192)
            seen.erase(0, seen.size() - 256);
    }
}

// Drains the pipe so the program never blocks on a full one, then reaps it.
void endOf(Launched& l) {
    char buf[4096];
    while (read(l.out, buf, sizeof buf) > 0) {
    }
    close(l.out);
    int status = 0;
    waitpid(l.pid, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(l.dir, ignored);
}

// Reads the output until the OSC server says where it listens; 0 at its end.
int waitListening(int fd) {
    const std::string line = "listening on 0.0.0.0 port ";
    std::string seen;
    char buf[4096];
    for (;;) {
        const size_t at = seen.find(line);
        if (at != std::string::npos && seen.find('.', at + line.size()) != std::string::npos)
            return std::atoi(seen.c_str() + at + line.size());
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return 0;
        seen.append(buf, (size_t)n);
    }
}

// Sends a keep-alive to the port and waits up to 5 s for the answer.
bool keepAliveAnswered(int port) {
    // "/hosc:req/keepalive" padded to 20 bytes, ",i" padded to 4, then 10000 as a big-endian int32.
    static const unsigned char request[] = {'/', 'h', 'o', 's', 'c', ':', 'r',  'e', 'q', '/',
                                            'k', 'e', 'e', 'p', 'a', 'l', 'i',  'v', 'e', 0,
                                            ',', 'i', 0,   0,   0,   0,   0x27, 0x10};
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons((uint16_t)port);
    bool answered = false;
    if (sendto(fd, request, sizeof request, 0, (sockaddr*)&to, sizeof to) == (ssize_t)sizeof request) {
        pollfd p = {fd, POLLIN, 0};
        answered = poll(&p, 1, 5000) == 1;
    }
    close(fd);
    return answered;
}

double maxOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void BM_LaunchToStagedStart(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        Launched l = launch();
        if (l.pid < 0 || !waitStarted(l.out)) {
            state.SkipWithError("the program did not start");
            if (l.pid > 0)
                kill(l.pid, SIGKILL);
            if (l.out >= 0)
                endOf(l);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        kill(l.pid, SIGTERM);
        endOf(l);
    }
}

void BM_LaunchToFirstOscAnswer(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        Launched l = launch();
        const int port = l.pid > 0 ? waitListening(l.out) : 0;
        if (port <= 0 || !keepAliveAnswered(port)) {
            state.SkipWithError("the program's OSC server did not answer");
            if (l.pid > 0)
                kill(l.pid, SIGKILL);
            if (l.out >= 0)
                endOf(l);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        kill(l.pid, SIGTERM);
        endOf(l);
    }
}

void BM_TermToExit(benchmark::State& state) {
    for (auto _ : state) {
        Launched l = launch();
        if (l.pid < 0 || !waitStarted(l.out)) {
            state.SkipWithError("the program did not start");
            if (l.pid > 0)
                kill(l.pid, SIGKILL);
            if (l.out >= 0)
                endOf(l);
            break;
        }
        auto t0 = Clock::now();
        kill(l.pid, SIGTERM);
        endOf(l);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

} // namespace

BENCHMARK(BM_LaunchToStagedStart)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstOscAnswer)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermToExit)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
