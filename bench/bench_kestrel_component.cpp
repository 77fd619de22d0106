// The audio component: building a 128 x 64 component from a component library with every create
// function (the loader tests' component at the object component's largest size), the port look-up
// by name, and its logic node's run step against a direct call of the component's logic.
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentDLLRepository.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace KESTREL {
// From another file, so that neither path can see the function's type: a component's logic lives
// in its own library.
ILogicControlFunction_V1* makeCountingLogic();
} // namespace KESTREL

namespace {

using namespace KESTREL;

// As the logic graph runs a node: through its interface.
void BM_LogicNodeProcessLogic(benchmark::State& state) {
    ILogicControlFunction_V1* f = makeCountingLogic();
    AudioComponent::LogicComponentImpl node;
    if (HLIB_FAILED(node.initialize(1, true, {}, {}, 200, f))) state.SkipWithError("node");
    LogicCtrl::ILogicComponent* graph = &node;
    benchmark::DoNotOptimize(graph);
    uint32 now = 0;
    for (auto _ : state) benchmark::DoNotOptimize(graph->processLogic(now++, LogicCtrl::RUN_PERIODIC));
    (void)f->release();
}
BENCHMARK(BM_LogicNodeProcessLogic);

void BM_DirectProcessLogic(benchmark::State& state) {
    ILogicControlFunction_V1* function = makeCountingLogic();
    benchmark::DoNotOptimize(function);
    uint32 now = 0;
    for (auto _ : state) benchmark::DoNotOptimize(function->processLogic(now++, LogicCtrl::RUN_PERIODIC));
    (void)function->release();
}
BENCHMARK(BM_DirectProcessLogic);

// The kernel layer (the logic collection's lock is one of its semaphores) and the product
// information the framework reads its folders from, set up once for the process, as at start-up.
bool processUp() {
    static bool const up = [] {
        if (oswrap_init() != 0) return false;
        // No settings file: the built-in folders and types, with one "[E]" line.
        (void)BASALT::BasaltProductInfo::getInstance().initialize("/nonexistent");
        return true;
    }();
    return up;
}

// The framework as the device control thread sets it up, with the plug-in in a folder of its own.
class Framework {
public:
    Framework() {
        char tmpl[] = "/tmp/bench_component.XXXXXX";
        if (!processUp() || mkdtemp(tmpl) == nullptr) return;
        m_dir = tmpl;
        std::error_code ec;
        std::filesystem::copy_file(BENCH_COMPONENT_MODULE_PATH, m_dir + "/libBenchObject_1.so", ec);
        m_ok = !ec && PDB::createPDB(10, "Component", &m_lock, 0) == 0 &&
               PDB::createPDB(11, "ComponentFT", &m_lockFT, 0) == 0 &&
               LogicCtrl::LogicComponentCollection::singleton().initialize() == 0 &&
               AudioComponentDLLRepository::singleton().initialize((m_dir + "/").c_str()) == 0;
    }
    ~Framework() {
        (void)AudioComponentDLLRepository::singleton().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        (void)PDB::destroyPDB(10);
        (void)PDB::destroyPDB(11);
        (void)PDB::gPDBCollection.clear();
        // The types keep their strategy's address, which the loader's finalize has destroyed.
        (void)PDB::getComponentInfoRepository().clear();
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    bool ok() const { return m_ok; }

private:
    std::string m_dir;
    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_lockFT;
    bool m_ok = false;
};

// On the start-up path: one instance of the largest configuration; finalising is not timed.
void BM_AudioComponentInitialize(benchmark::State& state) {
    Framework framework;
    if (!framework.ok()) state.SkipWithError("framework");
    uint32 uid = 1;
    for (auto _ : state) {
        AudioComponent c;
        if (c.initialize("BenchObject", 1, uid, 128, 64) != 0) state.SkipWithError("initialize");
        state.PauseTiming();
        (void)c.finalize();
        state.ResumeTiming();
        ++uid;
    }
}
BENCHMARK(BM_AudioComponentInitialize)->Unit(benchmark::kMillisecond);

// A linear scan over the 128 input names ("In 1" ...): the first, a middle and the last port, and a
// miss.
void BM_GetInPortNoByName(benchmark::State& state) {
    Framework framework;
    AudioComponent c;
    if (!framework.ok() || c.initialize("BenchObject", 1, 1, 128, 64) != 0) state.SkipWithError("initialize");
    const std::string name = state.range(0) == 0 ? std::string("none") : "In " + std::to_string(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(c.getInPortNoByName(name));
}
BENCHMARK(BM_GetInPortNoByName)->Arg(1)->Arg(64)->Arg(128)->Arg(0);

} // namespace

BENCHMARK_MAIN();
