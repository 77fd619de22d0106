// Components: export and import of a component shaped like the object component (224 addresses
// over 128 objects by 64 outputs, about 23,100 elements and a 359 KB image) against memcpy of its
// image, the dirty marking and collection pass, and the detached database's deep copy.
#include "bench_PDB_objectType.h"
#include "pdb_Component.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_ParameterDBNULL.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PDB;

namespace {

using bench_pdb::kObjects;
using bench_pdb::kOutputs;
using bench_pdb::objectType;

// Adds up totalNum() over the addresses. For the object type this is 155 per-object addresses by
// 128, 52 per-output ones by 64 and 17 single ones: 19840 + 3328 + 17 = 23185.
uint32 elementCount(IComponent const& c) {
    uint32 n = 0;
    for (uint32 a = 0; a < c.addressNum(); ++a) {
        n += c.paramInfo(a).totalNum();
    }
    return n;
}

// A component with the null database as its parent, plus its own image, exported once during
// construction. The image gives the benchmarks their buffer size, the memcpy source and the import
// input.
struct LiveComponent {
    Component comp;
    std::vector<uint8> image;

    explicit LiveComponent(uint32 subscribers = 0) {
        (void)comp.initialize(ParameterDBNULL::getNullObject(), 0, objectType(), nullptr, 0);
        (void)comp.resizeDirtyFlag(subscribers);
        // The size is asked for only after initialize() has given the component its type, and the
        // buffer must have that size before exportBinary() fills it.
        image.resize(comp.exportSize());
        (void)comp.exportBinary(image.data(), static_cast<uint32>(image.size()));
    }
};

void BM_Component_Export(benchmark::State& state) {
    LiveComponent live;
    std::vector<uint8> out(live.image.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(live.comp.exportBinary(out.data(), static_cast<uint32>(out.size())));
        // Makes the compiler assume the buffer is read here, so the writes of each round count as
        // needed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["image_bytes"] = double(out.size());
    state.counters["elements"] = double(elementCount(live.comp));
}
BENCHMARK(BM_Component_Export)->Unit(benchmark::kMicrosecond);

void BM_Component_ImageMemcpy(benchmark::State& state) {
    LiveComponent live;
    std::vector<uint8> out(live.image.size());
    for (auto _ : state) {
        std::memcpy(out.data(), live.image.data(), out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Component_ImageMemcpy)->Unit(benchmark::kMicrosecond);

// Shared body of the two import benchmarks, which differ only in attr. The image comes from the
// component it is imported into, so each round brings values the component already holds, and the
// times are those of an import that changes nothing.
void importWith(benchmark::State& state, uint8 attr) {
    LiveComponent live;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            live.comp.importBinary(ParameterDBNULL::getNullObject(), 0, live.image.data(),
                                   static_cast<uint32>(live.image.size()), ImportAttr(attr), 255, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(live.image.size()));
}

void BM_Component_ImportRaw(benchmark::State& state) {
    importWith(state, ImportAttr::NON_RECALLABLE);
}
BENCHMARK(BM_Component_ImportRaw)->Unit(benchmark::kMicrosecond);

void BM_Component_ImportWritePath(benchmark::State& state) {
    importWith(state, ImportAttr::WRITE_PATH | ImportAttr::NON_RECALLABLE);
}
BENCHMARK(BM_Component_ImportWritePath)->Unit(benchmark::kMicrosecond);

// Every element marked for 5 subscribers, then one subscriber's capture and scan of them all.
void BM_Component_MarkCaptureScan(benchmark::State& state) {
    // Marking serves five subscribers, but only subscriber 0 captures and scans below; nothing in
    // the loop collects for the other four.
    LiveComponent live(5);
    uint32 const elements = elementCount(live.comp);
    uint64 found = 0;
    for (auto _ : state) {
        for (uint32 a = 0; a < live.comp.addressNum(); ++a) {
            // p is the flat index of an element within its address, not an x or y position.
            for (uint32 p = 0; p < live.comp.paramInfo(a).totalNum(); ++p) {
                (void)live.comp.onNeedToSetDirty(a, p, false);
            }
        }
        (void)live.comp.captureDirtyFlag(0);
        // The scan position starts again at the first address in each round; checkNextDirty()
        // moves it on and returns 0 as long as it finds an element.
        uint32 a = 0, x = 0, y = 0;
        while (live.comp.checkNextDirty(0, a, x, y) == 0) {
            ++found;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["elements"] = double(elements);
    // The rate multiplies by the iterations and divides by the time, and kInvert turns it over,
    // leaving time per element. With 23185 elements and 1 ms a round, 0.001 / 0.000023185 gives
    // about 43, in nanoseconds because of the 1e-9.
    state.counters["ns_per_element"] = benchmark::Counter(
        double(elements) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Component_MarkCaptureScan)->Unit(benchmark::kMicrosecond);

void BM_LocalParameterDB_Copy(benchmark::State& state) {
    LocalParameterDB source;
    (void)source.initialize(10, "Component");
    (void)source.addComponent(UniqId(7), "BenchObject", 1, kObjects, kOutputs, 0);
    for (auto _ : state) {
        // The copy lives for one round, so its destruction is timed along with the deep copy.
        LocalParameterDB copy(source);
        benchmark::DoNotOptimize(copy.componentNum());
    }
    state.counters["image_bytes"] = double(source.exportBinarySize());
}
BENCHMARK(BM_LocalParameterDB_Copy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
