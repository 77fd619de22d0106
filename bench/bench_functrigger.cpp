// An output facade handing one parameter change to all its ports, each holding a threshold command
// that watches another element, against a flat loop over the same watched (database, component,
// address, x, y) tuples: 16 ports (the GPI outputs) and 272 (GPI, program and control changes
// together). Also a change that one port watches, reported to a recording listener. Each reports
// the per-call p50 and p99 over batches of calls.
#include "KRVOutCmdParameterEdit.h"
#include "common_BasaltExpression.h"
#include "functrigger_IOutputCommandEventListener.h"
#include "functrigger_OutputCommandFacade.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32 kComponentDB = 10;
constexpr uint32 kTargetsUid = 3;
constexpr uint32 kMaxPorts = 272;
constexpr int kBatch = 32;

// An output area as the device's: function, output type, direction and a watched element per port.
char const* const kOutputsType =
    R"({"component": {"name": "BenchOutputs", "majorVer": 1, "minX": 1, "maxX": 272,
  "minY": 1, "maxY": 1, "parameters": [
  {"strAddress": "Out/Function", "type": "STRING", "patternX": "*1", "max": "32", "def": "Parameter/ParamEdit"},
  {"strAddress": "Out/OutputType", "type": "UINT32", "patternX": "*1", "min": "0", "max": "3", "def": "0"},
  {"strAddress": "Out/Direction", "type": "UINT32", "patternX": "*1", "min": "0", "max": "1", "def": "0"},
  {"strAddress": "Out/Parameter/Address", "type": "STRING", "patternX": "*1", "max": "64", "def": "Component/3/Watched"},
  {"strAddress": "Out/Parameter/X", "type": "UINT32", "patternX": "*1", "min": "0", "max": "4294967295", "def": "0"},
  {"strAddress": "Out/Parameter/Y", "type": "UINT32", "patternX": "*1", "min": "0", "max": "4294967295", "def": "0"},
  {"strAddress": "Out/Parameter/Value", "type": "SINT32", "patternX": "*1", "min": "-1000", "max": "1000", "def": "5"}]}})";

char const* const kTargetsType =
    R"({"component": {"name": "BenchTargets", "majorVer": 1, "minX": 1, "maxX": 1,
  "minY": 1, "maxY": 1, "parameters": [
  {"strAddress": "Watched", "type": "UINT32", "patternX": "272", "min": "0", "max": "100", "def": "0"},
  {"strAddress": "Other", "type": "UINT32", "patternX": "272", "min": "0", "max": "100", "def": "0"}]}})";

// Counts what it is told, as an owner's recording would.
class CountingListener : public FuncTrigger::IOutputCommandEventListener {
public:
    bool onOutputActiveState(uint32, uint32, uint32, bool active) override {
        ++states;
        return active;
    }
    uint32 onOutputEvent(uint32, uint32, uint32) override {
        ++events;
        return 0;
    }
    uint32 onOutputValue(uint32, uint32, uint32, const HVariant&) override {
        ++values;
        return 0;
    }
    uint64 states = 0, events = 0, values = 0;
};

struct Change {
    PDB::IParameterDB* db;
    uint32 component;
    uint32 address;
    uint32 x;
    uint32 y;
};

// The databases, one output component of 16 ports (UniqId 16) and one of 272 (UniqId 272), whose
// port i watches element i of "Watched".
struct Device {
    Device() {
        PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(kOutputsType));
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(kTargetsType));
        if (PDB::createPDB(kComponentDB, "Component", &lock, 0) != 0)
            std::abort();
        PDB::IParameterDB& db = PDB::gPDBCollection[kComponentDB];
        if (db.addComponent(PDB::UniqId(kTargetsUid), "BenchTargets", 1, 0, 0, 0) != 0)
            std::abort();
        for (uint32 ports : {16u, kMaxPorts}) {
            if (db.addComponent(PDB::UniqId(ports), "BenchOutputs", 1, ports, 1, 0) != 0)
                std::abort();
            const PDB::AddressId x = db.getAddressId(PDB::UniqId(ports), "Out/Parameter/X");
            for (uint32 i = 0; i < ports; ++i) {
                if (HLIB_FAILED(db.setUInt32(x, i, 0, i, 255)))
                    std::abort();
            }
        }
        (void)BASALT::initializeExpressionCollection();
    }
    Change change(const char* address, uint32 x) {
        PDB::IParameterDB& db = PDB::gPDBCollection[kComponentDB];
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(kTargetsUid), address);
        return {&db, id.componentIndex(), id.addressIndex(), x, 0};
    }
    PDB::ReadWriteMutex lock;
};

Device& device() {
    static Device d;
    return d;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& ns) {
    if (ns.empty())
        return;
    std::sort(ns.begin(), ns.end());
    state.counters["p50_ns"] = ns[ns.size() / 2];
    state.counters["p99_ns"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)];
}

// Times batches of kBatch calls and keeps the per-call time of each batch.
template <class F> void run(benchmark::State& state, F call) {
    std::vector<double> ns;
    ns.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            call();
        const auto end = std::chrono::steady_clock::now();
        if (ns.size() < ns.capacity()) {
            ns.push_back(std::chrono::duration<double, std::nano>(end - start).count() / kBatch);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    reportPercentiles(state, ns);
}

// A facade over the output component of that many ports, each with a threshold command.
struct Outputs {
    explicit Outputs(uint32 ports) {
        (void)facade.addFactory<KRV::KRVOutCmdParameterEditFactory>("Parameter/ParamEdit");
        if (facade.initialize("Component", PDB::UniqId(ports), "Out", &listener, 255) != 0 ||
            listener.states != ports)
            std::abort();
    }
    void forward(const Change& c) {
        benchmark::DoNotOptimize(facade.onFoundChangedParameter(*c.db, c.component, c.address, c.x, c.y));
    }
    CountingListener listener;
    FuncTrigger::OutputCommandFacade facade;
};

void BM_Facade_changeNoPortWatches(benchmark::State& state) {
    const Change c = device().change("Other", 5);
    Outputs outputs(static_cast<uint32>(state.range(0)));
    run(state, [&] { outputs.forward(c); });
}

struct Watched {
    uint32 db;
    uint32 component;
    uint32 address;
    uint32 x;
    uint32 y;
};

// The same decision per port, in a flat vector: which tuples does this change match.
void BM_Baseline_flatTuples(benchmark::State& state) {
    const uint32 ports = static_cast<uint32>(state.range(0));
    Device& d = device();
    const Change watched = d.change("Watched", 0);
    std::vector<Watched> tuples;
    for (uint32 i = 0; i < ports; ++i) {
        tuples.push_back({kComponentDB, watched.component, watched.address, i, 0});
    }
    const Change c = d.change("Other", 5);
    run(state, [&] {
        const uint32 db = c.db->instanceId();
        uint32 hits = 0;
        for (const Watched& t : tuples) {
            if (t.db == db && t.component == c.component && t.address == c.address && t.x == c.x &&
                t.y == c.y) {
                ++hits;
            }
        }
        benchmark::DoNotOptimize(hits);
    });
}

// A change port 5 watches: its command reads the element and reports the level.
void BM_Facade_changeOnePortWatches(benchmark::State& state) {
    const Change c = device().change("Watched", 5);
    Outputs outputs(static_cast<uint32>(state.range(0)));
    const uint64 before = outputs.listener.states;
    run(state, [&] { outputs.forward(c); });
    state.counters["reports_per_call"] =
        double(outputs.listener.states - before) / double(std::max<int64_t>(1, state.iterations() * kBatch));
}

} // namespace

BENCHMARK(BM_Facade_changeNoPortWatches)->Arg(16)->Arg(272);
BENCHMARK(BM_Baseline_flatTuples)->Arg(16)->Arg(272);
BENCHMARK(BM_Facade_changeOnePortWatches)->Arg(16)->Arg(272);

BENCHMARK_MAIN();
