// A value read through a read-write facade (no link framework) against the same read on the
// locking field the facade stands for: the facade's own share of every read a broker client makes.
#include "devctrl_Facade.h"
#include "hlib_HVariant.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_TestHeapManager.h"
#include "mms_TestMutex.h"
#include "mms_Utility.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr uint32 kSubscriber = 5;

// "Bench" / "L1" / "L2" / "Value": a u16, three levels down, in a locking field over plain mutexes.
struct OneValueField {
    MMS_test::StdMutex mutex;
    MMS::Field field{nullptr, &mutex, nullptr, nullptr, nullptr};
    bool ok = false;

    OneValueField() {
        HVariant const min(0u), max(1000u), def(100u);
        uint32 index = 0;
        uint32 rc = field.startBuild();
        rc |= field.createRoot("Bench", "Bench", 3, 1, 64);
        rc |= field.addCollection(&index, nullptr, "", 0, "L1", 1);
        rc |= field.addCollection(&index, nullptr, "L1", 2, "L2", 1);
        rc |= field.addPrm(&index, nullptr, "L1/L2", 5, "Value", 1, MMS::MMS_TYPE_U16, &min, &max, &def, nullptr,
                           nullptr, nullptr, 0, 1, 0, nullptr, 0);
        rc |= field.finishBuild(1);
        rc |= field.subscribe(0, kSubscriber, 1, false);
        ok = rc == MMS::MMS_OK;
    }
};

uint32 const kFast[3] = {0, 0, 0};
uint32 const kChannels[3] = {0, 0, 0};

// Baseline of BM_FacadeGetPrmFast.
void BM_LockingFieldGetPrmFast(benchmark::State& state) {
    OneValueField b;
    if (!b.ok) {
        state.SkipWithError("field");
        return;
    }
    HVariant out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.field.getPrmFast(&out, nullptr, nullptr, kFast, kChannels, 3, 0, kSubscriber));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockingFieldGetPrmFast);

void BM_FacadeGetPrmFast(benchmark::State& state) {
    OneValueField b;
    if (!b.ok) {
        state.SkipWithError("field");
        return;
    }
    DeviceControl::ReadwriteFacade facade(&b.field, kSubscriber);
    DeviceControl::IFacade& client = facade;
    HVariant out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.getPrmFast(&out, nullptr, nullptr, kFast, kChannels, 3, 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FacadeGetPrmFast);

} // namespace

int main(int argc, char** argv) {
    // Fields allocate from heap 1.
    if (!MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "heap 1 is taken\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
