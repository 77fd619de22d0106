// The framework's named lock, uncontended and nested, against the standard recursive mutex.
#include "kestrel_Mutex.h"

#include "oswrap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// The C library locks without atomic steps while a process has never started a thread; the
// device always runs many, so the baseline is measured as it would be there.
[[maybe_unused]] bool const g_multiThreaded = [] {
    std::thread([] {}).join();
    return true;
}();

void ensureKernel() {
    static bool up = oswrap_init() == 0;
    if (!up)
        std::abort();
}

void BM_KESTRELMutexBeginEnd(benchmark::State& state) {
    ensureKernel();
    KESTREL::KESTRELMutex m("bench");
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.begin());
        benchmark::DoNotOptimize(m.end());
    }
}
BENCHMARK(BM_KESTRELMutexBeginEnd);

void BM_KESTRELMutexNested(benchmark::State& state) {
    ensureKernel();
    KESTREL::KESTRELMutex m("bench");
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.begin());
        benchmark::DoNotOptimize(m.begin());
        benchmark::DoNotOptimize(m.end());
        benchmark::DoNotOptimize(m.end());
    }
}
BENCHMARK(BM_KESTRELMutexNested);

void BM_RecursiveMutexLockUnlock(benchmark::State& state) {
    std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecursiveMutexLockUnlock);

void BM_RecursiveMutexNested(benchmark::State& state) {
    std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        m.lock();
        m.unlock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecursiveMutexNested);

} // namespace

BENCHMARK_MAIN();
