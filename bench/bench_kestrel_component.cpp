// The audio component: its logic node's run step against a direct call of the component's logic.
#include "kestrel_AudioComponent.h"
#include "kestrel_LogicControlFunctionBase.h"

#include <benchmark/benchmark.h>

namespace {

using namespace KESTREL;

// The least logic: counts its runs.
class CountingLogic : public LogicControlFunctionBase {
public:
    uint32 runs = 0;
    const IComponentInfo* getComponentInfo() const override { return nullptr; }
    uint32 getLogicControlInfo(uint8& has, uint32& ms) const override { return has = 1, ms = 0, 0; }
    uint32 getLogicInPortNum() const override { return 0; }
    uint32 getLogicOutPortNum() const override { return 0; }
    uint32 getLogicInPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 getLogicOutPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override { return 0; }
    bool isParamForLogic(uint32, uint32, uint32) const override { return false; }
    uint32 processLogic(uint32, uint32) override { return ++runs & 1; }
};

// As the logic graph runs a node: through its interface.
void BM_LogicNodeProcessLogic(benchmark::State& state) {
    CountingLogic f;
    AudioComponent::LogicComponentImpl node;
    if (HLIB_FAILED(node.initialize(1, true, {}, {}, 200, &f))) state.SkipWithError("node");
    LogicCtrl::ILogicComponent* graph = &node;
    benchmark::DoNotOptimize(graph);
    uint32 now = 0;
    for (auto _ : state) benchmark::DoNotOptimize(graph->processLogic(now++, LogicCtrl::RUN_PERIODIC));
}
BENCHMARK(BM_LogicNodeProcessLogic);

void BM_DirectProcessLogic(benchmark::State& state) {
    CountingLogic f;
    ILogicControlFunction_V1* function = &f;
    benchmark::DoNotOptimize(function);
    uint32 now = 0;
    for (auto _ : state) benchmark::DoNotOptimize(function->processLogic(now++, LogicCtrl::RUN_PERIODIC));
}
BENCHMARK(BM_DirectProcessLogic);

} // namespace

BENCHMARK_MAIN();
