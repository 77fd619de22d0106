// The device control thread's part of the start-up, seen from outside: launch of the program
// (application type EDITOR) until the databases are ready ("PDBState" 1) and until the component
// framework runs ("KESTRELmState" 5). Median and maximum over 20 runs.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kReady[] = "[PDBState] = 1";
// The newline is part of the match, so a longer state name beginning with the same letters is not
// taken for this one.
const char kRunning[] = "KESTRELMSTAT_RUNNING\n";

struct Launched {
    pid_t pid = -1;
    int out = -1;
    std::string dir;
};

// Gives the caller the child's pid, the read end of its output and its scratch directory, all of
// which endOf releases. If the directory or the pipe cannot be made, pid and out stay -1.
Launched launch() {
    char pattern[] = "/tmp/bench_devicecontrol_XXXXXX";
    const char* dir = mkdtemp(pattern);
    int fds[2];
    Launched l;
    if (!dir || pipe(fds) != 0) return l;
    l.dir = dir;
    std::ofstream(l.dir + "/SystemSetting.ini") << "[ProductInfo]\nApplicationType=EDITOR\n";
    const std::string work = std::string("work=") + dir + "/work";
    l.pid = fork();
    if (l.pid == 0) {
        // Both output streams go into the one pipe, so waitFor finds the text whichever stream
        // carries it.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir) != 0) _exit(127);
        execl(VIRTUALVELUM_PATH, "virtualVelum", "uid=1", work.c_str(), "hosc_port=0", (char*)nullptr);
        // Reached only when execl fails. The child ends without running the exit handlers it
        // inherited, its pipe end closes and waitFor returns false.
        _exit(127);
    }
    // The parent must drop its write end, or read would never report the end of output after the
    // child exits.
    close(fds[1]);
    l.out = fds[0];
    return l;
}

// Reads the output until the text appears; false at its end.
bool waitFor(int fd, const char* text) {
    std::string seen;
    char buf[4096];
    for (;;) {
        if (seen.find(text) != std::string::npos) return true;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, (size_t)n);
        // The search at the top of the loop has already covered these bytes. The last 256 are kept
        // because the text may be split between two reads; any text waited for must stay shorter
        // than that.
        if (seen.size() > 16384) seen.erase(0, seen.size() - 256);
    }
}

// Drains the pipe before waiting, since a child blocked on a full pipe could not finish. The
// directory goes last, when the process no longer uses it.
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

double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void launchUntil(benchmark::State& state, const char* text) {
    for (auto _ : state) {
        // The clock starts before launch, so making the directory, writing the settings and
        // forking count too. Shutdown does not: the time is set before SIGTERM is sent.
        auto t0 = Clock::now();
        Launched l = launch();
        if (l.pid < 0 || !waitFor(l.out, text)) {
            state.SkipWithError("the program did not get there");
            if (l.pid > 0) kill(l.pid, SIGKILL);
            if (l.out >= 0) endOf(l);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        kill(l.pid, SIGTERM);
        endOf(l);
    }
}

void BM_LaunchToDatabasesReady(benchmark::State& state) { launchUntil(state, kReady); }
void BM_LaunchToFrameworkRunning(benchmark::State& state) { launchUntil(state, kRunning); }

}  // namespace

// One launch per repetition makes each of the 20 samples a single start. With more iterations a
// repetition would be a mean, and the maximum would hide the slowest launch.
BENCHMARK(BM_LaunchToDatabasesReady)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFrameworkRunning)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
