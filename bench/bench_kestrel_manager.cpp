// The component types in the parameter database: writes through the component strategy against the
// null strategy, defaults that come from the library, loading the component folder; and reading the
// audio configuration against the bare JSON parser.
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_AudioConfig.h"

#include "dbgc_stdapi.h"
#include "oswrap.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

std::atomic<uint64_t> gAllocations{0};

} // namespace

// Every allocation of the process is counted, so that a loop can tell how many it made. Out of
// line, so the compiler pairs these with the library's delete and not with malloc.
__attribute__((noinline)) void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
__attribute__((noinline)) void* operator new(std::size_t n, std::nothrow_t const&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, std::nothrow_t const&) noexcept {
    return operator new(n, std::nothrow);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using namespace KESTREL;
namespace fs = std::filesystem;

// A component folder holding the shipped library, loaded once for the process.
struct Folder {
    Folder() {
        (void)dbgSetDbgMode(0);
        (void)oswrap_init();
        char tmpl[] = "/tmp/bench_kestrel.XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = std::string(tmpl) + "/";
        fs::copy_file(VELUM_1_MODULE_PATH, dir + "libVelum_1.so");
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

Folder& folder() {
    static Folder f;
    return f;
}

// "Component" with one Velum 1 (128 × 64) under the library's strategy (UniqId 1) and one of the same
// type without a strategy (UniqId 2).
struct Database {
    Database() {
        if (AudioComponentDLLRepository::singleton().initialize(folder().dir.c_str()) != 0 ||
            PDB::createPDB(10, "Component", &lock, 0) != 0)
            std::abort();
        PDB::ComponentInfo bare = PDB::getComponentInfoRepository().getComponentInfo("Velum", 1);
        (void)bare.setParameterStrategy(nullptr);
        if (db().addComponent(PDB::UniqId(1), "Velum", 1, 128, 64, 0) != 0 || bare.resize(128, 64, 0) != 0 ||
            db().addComponent(PDB::UniqId(2), bare) != 0)
            std::abort();
    }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[10]; }
    uint32 component(uint32 uid) const { return db().getComponentIndex(PDB::UniqId(uid)); }
    uint32 address(uint32 uid, char const* name) const {
        return db().getAddressIndex(PDB::UniqId(uid), name);
    }

    PDB::ReadWriteMutex lock;
};

Database& database() {
    static Database d;
    return d;
}

// Alternating values, so that every write changes the element; range(0) picks the component.
void BM_WriteFaderLevel(benchmark::State& state) {
    uint32 const uid = static_cast<uint32>(state.range(0));
    Database& d = database();
    uint32 const c = d.component(uid);
    uint32 const a = d.address(uid, "OBA/Object/Fader/Level");
    int32 v = 0;
    uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        v = v == 100 ? -100 : 100;
        benchmark::DoNotOptimize(d.db().setSInt32(c, a, 7, 0, v, 255));
    }
    state.counters["allocs/write"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                        benchmark::Counter::kAvgIterations);
    state.SetLabel(uid == 1 ? "component strategy" : "null strategy");
}
BENCHMARK(BM_WriteFaderLevel)->Arg(1)->Arg(2);

// 128 elements each: texts from the library's default procedure against numbers it leaves alone.
void BM_SetDefault(benchmark::State& state, char const* address) {
    Database& d = database();
    uint32 const c = d.component(1);
    uint32 const a = d.address(1, address);
    uint32 const elements = d.db().paramInfo(c, a).totalNum();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.db().setDefault(c, a, 255));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * elements);
}
BENCHMARK_CAPTURE(BM_SetDefault, LabelName, "OBA/Label/Name");
BENCHMARK_CAPTURE(BM_SetDefault, FaderLevel, "OBA/Object/Fader/Level");

// The start-up step: list the folder, load the library, register its type; then back to empty.
void BM_RepositoryInitialize(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        state.PauseTiming();
        (void)PDB::getComponentInfoRepository().clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AudioComponentDLLRepository::singleton().initialize(f.dir.c_str()));
        state.PauseTiming();
        (void)AudioComponentDLLRepository::singleton().finalize();
        state.ResumeTiming();
    }
    state.SetLabel("ms goal 50");
}
BENCHMARK(BM_RepositoryInitialize)->Unit(benchmark::kMillisecond);

// 2,000 components with 8 frame delays each and 4,000 connections.
std::string const& largeConfig() {
    static std::string const text = [] {
        nlohmann::json components = nlohmann::json::array();
        for (uint32 i = 0; i < 2000; ++i)
            components.push_back({{"uniqID", i + 1},
                                  {"name", "Velum"},
                                  {"majorVersion", 1},
                                  {"numX", 128},
                                  {"numY", 64},
                                  {"accumulatedFrameDelay", i % 7},
                                  {"frameDelayParameters", {1, 2, 3, 4, 5, 6, 7, 8}}});
        nlohmann::json connections = nlohmann::json::array();
        for (uint32 i = 0; i < 4000; ++i)
            connections.push_back({{"fromUniqID", i % 2000 + 1},
                                   {"fromPortNo", i % 16},
                                   {"toUniqID", (i + 1) % 2000 + 1},
                                   {"toPortNo", i % 8}});
        nlohmann::json root;
        nlohmann::json& r = root["compileResult"];
        r["dspSystem"] = {{"name", "KRV-B"},
                          {"fsHz", 48000},
                          {"numSamplePerFrame", 32},
                          {"resultCode", 0},
                          {"originalConfigHash", {1, 2, 3, 4, 5, 6, 7, 8}}};
        r["components"] = components;
        r["connections"] = connections;
        r["dspAssignments"] = nlohmann::json::array();
        r["logicConnections"] = nlohmann::json::array();
        r["originalComponents"] = nlohmann::json::array();
        r["originalConnections"] = nlohmann::json::array();
        return root.dump();
    }();
    return text;
}

void BM_ParseAudioConfigJSON(benchmark::State& state) {
    std::string const& text = largeConfig();
    for (auto _ : state) {
        AudioConfig config = parseAudioConfigJSON(text.c_str());
        benchmark::DoNotOptimize(config.components.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseAudioConfigJSON)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseAudioConfig(benchmark::State& state) {
    std::string const& text = largeConfig();
    for (auto _ : state) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NlohmannParseAudioConfig)->Unit(benchmark::kMillisecond);

// The copy every reader of the store receives.
void BM_GetAudioConfig(benchmark::State& state) {
    static bool const ready = [] {
        (void)folder();
        AudioConfigDB& store = AudioConfigDB::singleton();
        return store.initialize() == 0 &&
               store.setAudioConfig(parseAudioConfigJSON(largeConfig().c_str())) == 0;
    }();
    if (!ready)
        std::abort();
    for (auto _ : state) {
        AudioConfig copy;
        benchmark::DoNotOptimize(AudioConfigDB::singleton().getAudioConfig(copy));
        benchmark::DoNotOptimize(copy.components.size());
    }
}
BENCHMARK(BM_GetAudioConfig)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
