// Sequential write and read of a 64 MiB file through fsw against plain read/write calls.
#include "fsw.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Times moving 64 MiB through one file in equal chunks, in each direction and through each
// interface, so the wrapper's cost shows as the gap between paired results. Every benchmark first
// calls prepareFile, outside the timed loop, because the timed opens expect the file to exist.
// Each iteration then opens the file, goes through it from front to back and closes it, so opening
// and closing are part of the measured time. All of them use the same path and unlink it after the
// loop, which works because they run one after another.
constexpr size_t kFileBytes = 64u << 20;

// With TMPDIR unset the result is /tmp/bench_fsw.dat; with /var/tmp it is /var/tmp/bench_fsw.dat.
std::string benchPath() {
    char const* dir = getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/bench_fsw.dat";
}

void prepareFile(std::string const& p);

// Writes overwrite an existing file in place, so that freeing the old pages on truncation does
// not dominate the measurement.
void FswWrite(benchmark::State& state) {
    size_t chunk = (size_t)state.range(0);
    std::vector<char> buf(chunk, 'w');
    std::string p = benchPath();
    prepareFile(p);
    for (auto _ : state) {
        FSW_HANDLE h = FSW_INVALID_HANDLE;
        if (fsw_open(&h, p.c_str(), FSW_WRITE | FSW_EXISTING) != FSW_OK) {
            state.SkipWithError("open");
            return;
        }
        uint32 n = 0;
        // Chunks of 4096 bytes make 16384 calls, chunks of 65536 make 1024. A chunk size has to
        // divide kFileBytes, or the last call would run past 64 MiB and the reported byte count
        // would be too low.
        for (size_t done = 0; done < kFileBytes; done += chunk) {
            if (fsw_write(buf.data(), &n, (uint32)chunk, &h) != FSW_OK) {
                state.SkipWithError("write");
                break;
            }
        }
        if (fsw_close(&h) != FSW_OK) {
            state.SkipWithError("close");
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileBytes));
    unlink(p.c_str());
}

void PlainWrite(benchmark::State& state) {
    size_t chunk = (size_t)state.range(0);
    std::vector<char> buf(chunk, 'w');
    std::string p = benchPath();
    prepareFile(p);
    for (auto _ : state) {
        // Neither O_CREAT nor O_TRUNC, to match FSW_EXISTING in FswWrite: both overwrite pages
        // that are already there.
        int fd = open(p.c_str(), O_WRONLY);
        if (fd < 0) {
            state.SkipWithError("open");
            return;
        }
        for (size_t done = 0; done < kFileBytes; done += chunk) {
            // A short write counts as a failure as well, since the loop advances by a full chunk
            // whatever the call returned.
            if (write(fd, buf.data(), chunk) != (ssize_t)chunk) {
                state.SkipWithError("write");
                break;
            }
        }
        close(fd);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileBytes));
    unlink(p.c_str());
}

void prepareFile(std::string const& p) {
    std::vector<char> buf(1 << 20, 'r');
    // O_TRUNC drops whatever an earlier run left, so the 64 writes of 1 MiB below start from an
    // empty file.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t done = 0; fd >= 0 && done < kFileBytes; done += buf.size()) {
        if (write(fd, buf.data(), buf.size()) < 0) {
            break;
        }
    }
    if (fd >= 0) {
        close(fd);
    }
}

void FswRead(benchmark::State& state) {
    size_t chunk = (size_t)state.range(0);
    std::vector<char> buf(chunk);
    std::string p = benchPath();
    prepareFile(p);
    for (auto _ : state) {
        FSW_HANDLE h = FSW_INVALID_HANDLE;
        if (fsw_open(&h, p.c_str(), FSW_READ | FSW_EXISTING) != FSW_OK) {
            state.SkipWithError("open");
            return;
        }
        uint32 n = 0;
        // Only the status steers this loop, so the end of the data has to come back as something
        // other than FSW_OK.
        while (fsw_read(buf.data(), &n, (uint32)chunk, &h) == FSW_OK) {
        }
        (void)fsw_close(&h);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileBytes));
    unlink(p.c_str());
}

void PlainRead(benchmark::State& state) {
    size_t chunk = (size_t)state.range(0);
    std::vector<char> buf(chunk);
    std::string p = benchPath();
    prepareFile(p);
    for (auto _ : state) {
        int fd = open(p.c_str(), O_RDONLY);
        if (fd < 0) {
            state.SkipWithError("open");
            return;
        }
        while (read(fd, buf.data(), chunk) > 0) {
        }
        close(fd);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileBytes));
    unlink(p.c_str());
}

// Argument: bytes per call.
BENCHMARK(FswWrite)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(FswRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
