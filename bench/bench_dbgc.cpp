// Append throughput of the log store with one and with four writing threads.
#include <benchmark/benchmark.h>

#include "dbgc_DataLogger.h"
#include "oswrap.h"

namespace {

// The static local runs its initializer once per process, however often the benchmark is
// re-entered. The && keeps the order: the store is initialized only after oswrap_init has
// succeeded.
void ensureStore() {
    static bool const ready =
        oswrap_init() == OSWRAP_E_OK && DBGC::DataLogger::getInstance().initialize(0, 300, 1000) == HLIB_OK;
    (void)ready;
}

void BM_LogStorePush(benchmark::State& state) {
    // Thread 0 alone prepares the store; the others are held at the start of the timed loop until
    // every thread arrives, so no push precedes the set-up.
    if (state.thread_index() == 0) ensureStore();
    DBGC::DataLogger& log = DBGC::DataLogger::getInstance();
    unsigned int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            log.push(DBGC::kLogCategoryDevice, 1, "lib/x/x_Thing.cpp", 42, "[i] Thing::run - step %u done.\n", i++));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogStorePush)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
