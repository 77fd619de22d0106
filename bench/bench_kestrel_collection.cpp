// The component collection on its hot paths: the event-12 pass with nothing pending against a
// recursive mutex, an addition reaching five running application threads against a condition
// variable broadcast, and the DSP tick sending two changed coefficient arrays against memcpy.
#include "common_BasaltAppThread.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_Config.h"
#include "kestrel_IPlayerCommunicationStrategy.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Measures three paths through the component collection and its components, each next to a
// baseline built from standard primitives. The collection is a process-wide singleton, so the
// benchmarks that touch the framework first call framework(), which sets everything up once. In
// the threaded case the main thread adds a component, and each application thread reports through
// a shared atomic counter when its own view holds it. The baseline does the same with a generation
// number and an acknowledgement counter, and both turn their samples into percentiles.
KESTREL::AudioComponentCollection& collection() { return KESTREL::AudioComponentCollection::singleton(); }

// A small component type the databases accept; no component library supplies it.
char const* const kBenchType = R"({"component": {"name": "Bench", "majorVer": 1, "minX": 1, "maxX": 8,
  "minY": 1, "maxY": 4, "parameters": [
  {"strAddress": "Level", "type": "UINT32", "patternX": "*1", "min": "0", "max": "1000", "def": "5"}]}})";

// Kernel layer, the two component databases and the collection over an empty component folder.
struct Framework {
    // The order matters: the kernel layer comes first, and the component type and both databases
    // are in place before the collection is initialized. Any checked step that fails aborts, as no
    // measurement would mean anything after it.
    Framework() {
        if (oswrap_init() != 0) std::abort();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/bench_components_XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        folder = dir;
        (void)PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(kBenchType));
        if (PDB::createPDB(KESTREL::kComponentPDBInstance, "Component", &lock, 0) != 0) std::abort();
        if (PDB::createPDB(KESTREL::kComponentFTPDBInstance, "ComponentFT", &lockFT, 0) != 0) std::abort();
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
        if (collection().initialize((folder + "/").c_str(), 100) != 0) std::abort();
    }
    std::string folder;
    // Each database is given the address of its own lock, so these have to live as long as the
    // databases do.
    PDB::ReadWriteMutex lock;
    PDB::ReadWriteMutex lockFT;
};

Framework& framework() {
    // Built on the first call and kept until the process ends, so later benchmarks reuse the same
    // databases and collection.
    static Framework f;
    return f;
}

class NoCallback : public KESTREL::IAudioComponentCallback {
public:
    uint32 rawCallbackChangeAudioComponentConfig() override { return 0; }
};

void BM_UpdateByThreadNothingPending(benchmark::State& state) {
    (void)framework();
    NoCallback cb;
    // The thread has to join with beginByThread before its updates and leave with endByThread
    // after them; both stay outside the timed loop.
    if (collection().beginByThread(&cb) != 0) std::abort();
    for (auto _ : state) {
        benchmark::DoNotOptimize(collection().updateByThread());
    }
    (void)collection().endByThread();
}
BENCHMARK(BM_UpdateByThreadNothingPending);

void BM_RecursiveMutexLockUnlock(benchmark::State& state) {
    std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecursiveMutexLockUnlock);

// Counts, after each event-12 pass, whether the thread's view holds a component.
class Holder : public BASALT::BasaltAppThread {
public:
    explicit Holder(std::atomic<int>& holding) : BASALT::BasaltAppThread(5), m_holding(holding) {}
    // Called here because the members below still exist while this body runs; by the time the base
    // destructor runs they are gone.
    ~Holder() override { (void)release(); }
    uint32 onChangeAudioComponentConfig() override {
        // The base handling runs first, and the list is examined only afterwards.
        uint32 const r = BasaltAppThread::onChangeAudioComponentConfig();
        bool const holds = !collection().componentList().empty();
        // Only a change of state is counted, so repeated passes with the same view add nothing,
        // and the shared counter equals the number of threads that hold a component.
        if (holds != m_holds) {
            m_holds = holds;
            m_holding += holds ? 1 : -1;
        }
        return r;
    }

private:
    std::atomic<int>& m_holding;
    bool m_holds = false;
};

// Sorts the caller's samples in place and picks by index: of 200 samples, p50 is number 100 and
// p99 is number 198, counted from 0. With no samples it adds no counters.
void reportPercentiles(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void BM_AddUntilFiveThreadsHold(benchmark::State& state) {
    (void)framework();
    // Declared ahead of the holders, which keep a reference to it.
    std::atomic<int> holding{0};
    if (TMS::createThreadRepository() != 0) std::abort();
    TMS::SystemThread root(5);
    TMS::DataMap const& none = TMS::AbstractMessage::getNullDataMap();
    if (root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none) != 0) std::abort();
    (void)root.waitStatus(TMS::STOP);
    (void)BASALT::registSystemInfo(root);
    std::vector<std::unique_ptr<Holder>> holders;
    // The thread system keeps the name texts.
    static char const* const kNames[] = {"H0", "H1", "H2", "H3", "H4"};
    // Each thread is initialized, waited for until it reaches STOP, and only then attached to the
    // root. Timing begins once the root has been started and the collection counts five members.
    for (char const* name : kNames) {
        holders.push_back(std::make_unique<Holder>(holding));
        if (holders.back()->initialize(name, 0, 1, 0x8000, 0x10000, 50, 10, none) != 0) std::abort();
        (void)holders.back()->waitStatus(TMS::STOP);
        (void)root.addThread(*holders.back());
    }
    (void)root.start(none);
    while (collection().memberCount() < 5) std::this_thread::yield();

    std::vector<double> samples;
    for (auto _ : state) {
        // The sample runs from just before the addition until the last of the five threads has
        // seen the component.
        auto const t0 = std::chrono::steady_clock::now();
        if (collection().addComponent("Bench", 1, 1, 2, 2) != 0) std::abort();
        while (holding.load() < 5) std::this_thread::yield();
        auto const t1 = std::chrono::steady_clock::now();
        // Removing the component is not measured. The wait below lasts until the collection is
        // empty and every thread has let go; otherwise a leftover count could end the next
        // iteration's wait too early.
        state.PauseTiming();
        samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        (void)collection().removeComponent();
        while (collection().componentNum() != 0 || holding.load() != 0) std::this_thread::yield();
        state.ResumeTiming();
    }
    reportPercentiles(state, samples);
    (void)root.release();
    // Destroys the thread objects, each of which calls release(), while the thread repository
    // still exists.
    holders.clear();
    (void)TMS::destroyThreadRepository();
}
// Wall time is what counts, since the awaited work happens on other threads.
BENCHMARK(BM_AddUntilFiveThreadsHold)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ConditionBroadcastToFiveThreads(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    uint64_t generation = 0;
    bool stop = false;
    std::atomic<int> acks{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&] {
            // Matches the initial generation, so a thread sleeps until the first broadcast; one
            // that starts late finds generation 1 against 0 and acknowledges at once.
            uint64_t seen = 0;
            std::unique_lock<std::mutex> lock(m);
            for (;;) {
                // Comparing numbers makes a spurious wake-up harmless and keeps a broadcast from
                // being lost when a thread was not yet waiting.
                cv.wait(lock, [&] { return stop || generation != seen; });
                if (stop) return;
                seen = generation;
                ++acks;
            }
        });
    }
    std::vector<double> samples;
    for (auto _ : state) {
        // Nobody can still be adding to the old count: the previous pass ended only after all five
        // acknowledgements.
        acks = 0;
        auto const t0 = std::chrono::steady_clock::now();
        {
            // The number changes under the mutex, so it cannot slip in between a thread's test of
            // the condition and its going to sleep.
            std::lock_guard<std::mutex> lock(m);
            ++generation;
        }
        // Sent after the lock is released, so the woken threads do not run into a mutex this
        // thread still holds.
        cv.notify_all();
        while (acks.load() < 5) std::this_thread::yield();
        auto const t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    reportPercentiles(state, samples);
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    cv.notify_all();
    // The threads refer to local variables of this function, so they have to end before it
    // returns.
    for (std::thread& t : threads) t.join();
}
BENCHMARK(BM_ConditionBroadcastToFiveThreads)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The player end of a DSP thread: takes a copy of every coefficient array.
class SinkStrategy : public KESTREL::IPlayerCommunicationStrategy {
public:
    unsigned sendStart(SendType) override { return 0; }
    unsigned sendCoef(unsigned, unsigned, unsigned, void const* data, unsigned size) override {
        // Never writes past the buffer; 256 bytes are exactly one array of 64 four-byte floats.
        std::memcpy(m_buffer, data, std::min<unsigned>(size, sizeof m_buffer));
        benchmark::ClobberMemory();
        return 0;
    }
    unsigned sendEnd() override { return 0; }
    unsigned sendAddComponentCommand(char const*, unsigned, unsigned, unsigned, unsigned) override { return 0; }

private:
    unsigned char m_buffer[256];
};

void BM_TimerRunTwoDirtyArrays(benchmark::State& state) {
    (void)framework();
    static PARRAY::ArrayInfo const kArrays[] = {{PARRAY::kTypeFLOAT, 64, 0, 0}, {PARRAY::kTypeFLOAT, 64, 0, 0}};
    KESTREL::AudioComponent c;
    if (c.coefArrays.initialize(kArrays, 2, 1, 1) != 0) std::abort();
    SinkStrategy sink;
    (void)c.beginUseByDSPThread(sink);
    // The coefficient function's interval, without one: every tick only sends what changed.
    c.timerIntervalMs = 1000000;
    c.timerStarted = true;
    uint32 now = 0;
    float value = 0;
    for (auto _ : state) {
        // One element in each of the two arrays is set before every tick, so timerRun has both to
        // look at.
        c.coefArrays.setParam<float>(0, 3, 0, 0, value);
        c.coefArrays.setParam<float>(1, 5, 0, 0, value);
        value += 1.0f;
        benchmark::DoNotOptimize(c.timerRun(++now));
    }
    (void)c.endUseByDSPThread();
}
BENCHMARK(BM_TimerRunTwoDirtyArrays);

void BM_MemcpyTwoArrays(benchmark::State& state) {
    float from[2][64] = {};
    float to[2][64];
    // Both arrays escape, so the copies cannot be optimised away.
    benchmark::DoNotOptimize(from);
    benchmark::DoNotOptimize(to);
    for (auto _ : state) {
        // Only one element changes, yet both arrays are copied whole: 2 x 256 = 512 bytes per
        // pass.
        from[0][3] += 1.0f;
        std::memcpy(to[0], from[0], sizeof to[0]);
        std::memcpy(to[1], from[1], sizeof to[1]);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyTwoArrays);

} // namespace
BENCHMARK_MAIN();
