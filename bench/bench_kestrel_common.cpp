// Function bases: a prefix query through a base against a direct call on the component info, and
// port names expanded from a 128-port table against formatting them directly.
#include "kestrel_ComponentInfoBase.h"
#include "kestrel_SignalFlowFunctionBase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace KESTREL;

namespace {

// Times two pairs of loops over Info, a minimal component description that derives its port counts
// straight from x and y and serves one input table row for every request. Flow owns an Info and
// returns its address from getComponentInfo, so the first pair puts the same query to a Flow and
// to a bare Info, both through interface pointers. The second pair fills a 48-byte buffer 128
// times per iteration and reports items, so the two rates compare per name.
class Info : public ComponentInfoBase {
public:
    Info() {
        // Clears the whole row first, so fields not set below read as zero; done after the copies,
        // it would wipe both patterns.
        std::memset(&m_row, 0, sizeof m_row);
        std::strcpy(m_row.fixedName, "In %x");
        std::strcpy(m_row.idString, "in%x");
        m_row.numXCode = 0x10000001; // one port per numX
        m_row.numYCode = 1;
    }
    uint32 getRequiredSystemVersion() const override { return 1; }
    const char* getComponentName() const override { return "Bench"; }
    uint32 getComponentMajorVersion() const override { return 1; }
    uint32 getComponentMinorVersion() const override { return 0; }
    uint32 getComponentRevision() const override { return 0; }
    uint32 getMinX() const override { return 1; }
    uint32 getMinY() const override { return 1; }
    uint32 getMaxX() const override { return 128; }
    uint32 getMaxY() const override { return 128; }
    bool isNumXYValid(uint32 x, uint32 y) const override { return x >= 1 && x <= 128 && y >= 1 && y <= 128; }
    uint32 getCoefArrayInfoTable(CoefArrayInfo const*& t, uint32& n) const override {
        t = nullptr;
        n = 0;
        return 0;
    }
    uint32 getMeterArrayInfoTable(MeterArrayInfo const*& t, uint32& n) const override {
        t = nullptr;
        n = 0;
        return 0;
    }
    // Port counts pass straight through: the benchmarks' query (1, 64, 32) gives 64 input ports,
    // and the output count would be 32.
    uint32 calcNumInPort(uint32, uint32 x, uint32) const override { return x; }
    uint32 calcNumOutPort(uint32, uint32, uint32 y) const override { return y; }
    uint32 calcNumInPortForAudioProcess(uint32, uint32 x, uint32) const override { return x; }
    uint32 calcNumOutPortForAudioProcess(uint32, uint32, uint32 y) const override { return y; }
    // Hands out the address of a member, so the table is valid only while this Info lives.
    uint32 getInPortInfoTable(uint32, uint32, uint32, AudioPortInfo const*& t, uint32& n) const override {
        t = &m_row;
        n = 1;
        return 0;
    }
    uint32 calcResourceUsage(uint32, uint32, uint32, const char*, uint32, uint32,
                             const char*) const override {
        return 0;
    }

private:
    AudioPortInfo m_row;
};

class Flow : public SignalFlowFunctionBase {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }

private:
    Info m_info;
};

void BM_PrefixQueryThroughBase(benchmark::State& state) {
    Flow* flow = new Flow;
    const ISignalFlowFunction_V1* f = flow;
    // Hides from the compiler which object f points to, so the call in the loop stays a real
    // virtual call.
    benchmark::DoNotOptimize(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(f->calcNumInPort(1, 64, 32));
    (void)flow->release();
}
BENCHMARK(BM_PrefixQueryThroughBase);

void BM_DirectComponentInfoQuery(benchmark::State& state) {
    Info info;
    const IComponentInfo* i = &info;
    benchmark::DoNotOptimize(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(i->calcNumInPort(1, 64, 32));
}
BENCHMARK(BM_DirectComponentInfoQuery);

void BM_FixedInPortNames128(benchmark::State& state) {
    Info info;
    const IComponentInfo* i = &info;
    char buffer[48];
    for (auto _ : state) {
        // With x = 128, calcNumInPort gives 128 ports, so the zero-based p stays in range up to
        // 127.
        for (uint32 p = 0; p < 128; ++p)
            benchmark::DoNotOptimize(i->calcFixedInPortName(1, 128, 1, p, buffer, 48));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 128);
}
BENCHMARK(BM_FixedInPortNames128);

void BM_SnprintfPortNames128(benchmark::State& state) {
    char buffer[48];
    for (auto _ : state) {
        for (unsigned p = 0; p < 128; ++p) {
            // Adding 1 makes the names run from "In 1" to "In 128".
            std::snprintf(buffer, sizeof buffer, "In %u", p + 1);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 128);
}
BENCHMARK(BM_SnprintfPortNames128);

} // namespace

BENCHMARK_MAIN();
