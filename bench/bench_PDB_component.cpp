// Components: export and import of a component shaped like the object component (224 addresses
// over 128 objects by 64 outputs, about 23,100 elements and a 359 KB image) against memcpy of its
// image, the dirty marking and collection pass, and the detached database's deep copy.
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

constexpr uint32 kObjects = 128;
constexpr uint32 kOutputs = 64;
constexpr uint32 kPerObject = 0x10000001u;
constexpr uint32 kPerOutput = 0x10000001u;

// 42 text, 75 boolean and 107 numeric addresses; per object (X), per output (Y) or single.
ComponentInfo const& objectType() {
    static ComponentInfo const* const type = [] {
        ComponentInfo* t = new ComponentInfo();
        ParamAttr const attr(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0);
        (void)t->initialize("BenchObject", 1, 1, 1, kObjects, kOutputs, "Object", "Output", nullptr);
        int n = 0;
        auto name = [&n] { return "addr" + std::to_string(n++); };
        for (int i = 0; i < 20; ++i) {
            (void)t->addAddressSTRING(name().c_str(), kPerObject, 1, nullptr, nullptr, 64, "object", attr,
                                      nullptr, nullptr, nullptr);
        }
        for (int i = 0; i < 22; ++i) {
            (void)t->addAddressSTRING(name().c_str(), 1, kPerOutput, nullptr, nullptr, 128, "output", attr,
                                      nullptr, nullptr, nullptr);
        }
        for (int i = 0; i < 75; ++i) {
            (void)t->addAddressBOOL(name().c_str(), kPerObject, 1, nullptr, nullptr, 0, 1, 0, attr, nullptr,
                                    nullptr, nullptr);
        }
        for (int i = 0; i < 60; ++i) {
            (void)t->addAddressUINT8(name().c_str(), kPerObject, 1, nullptr, nullptr, 0, 200, 5, 0, 1, 1,
                                     attr, nullptr, nullptr, nullptr);
        }
        for (int i = 0; i < 30; ++i) {
            (void)t->addAddressSINT16(name().c_str(), 1, kPerOutput, nullptr, nullptr, -13801, 1000, 0, 0, 1,
                                      100, attr, nullptr, nullptr, nullptr);
        }
        for (int i = 0; i < 17; ++i) {
            (void)t->addAddressFLOAT(name().c_str(), 1, 1, nullptr, nullptr, -1.0f, 1.0f, 0.0f, 0.0f, 0.01f,
                                     1, attr, nullptr, nullptr, nullptr);
        }
        (void)getComponentInfoRepository().addComponentInfo(*t);
        (void)t->setUniqId(UniqId(7));
        (void)t->resize(kObjects, kOutputs, 0);
        return t;
    }();
    return *type;
}

uint32 elementCount(IComponent const& c) {
    uint32 n = 0;
    for (uint32 a = 0; a < c.addressNum(); ++a) {
        n += c.paramInfo(a).totalNum();
    }
    return n;
}

struct LiveComponent {
    Component comp;
    std::vector<uint8> image;

    explicit LiveComponent(uint32 subscribers = 0) {
        (void)comp.initialize(ParameterDBNULL::getNullObject(), 0, objectType(), nullptr, 0);
        (void)comp.resizeDirtyFlag(subscribers);
        image.resize(comp.exportSize());
        (void)comp.exportBinary(image.data(), static_cast<uint32>(image.size()));
    }
};

void BM_Component_Export(benchmark::State& state) {
    LiveComponent live;
    std::vector<uint8> out(live.image.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(live.comp.exportBinary(out.data(), static_cast<uint32>(out.size())));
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
    LiveComponent live(5);
    uint32 const elements = elementCount(live.comp);
    uint64 found = 0;
    for (auto _ : state) {
        for (uint32 a = 0; a < live.comp.addressNum(); ++a) {
            for (uint32 p = 0; p < live.comp.paramInfo(a).totalNum(); ++p) {
                (void)live.comp.onNeedToSetDirty(a, p, false);
            }
        }
        (void)live.comp.captureDirtyFlag(0);
        uint32 a = 0, x = 0, y = 0;
        while (live.comp.checkNextDirty(0, a, x, y) == 0) {
            ++found;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["elements"] = double(elements);
    state.counters["ns_per_element"] = benchmark::Counter(
        double(elements) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Component_MarkCaptureScan)->Unit(benchmark::kMicrosecond);

void BM_LocalParameterDB_Copy(benchmark::State& state) {
    LocalParameterDB source;
    (void)source.initialize(10, "Component");
    (void)source.addComponent(UniqId(7), "BenchObject", 1, kObjects, kOutputs, 0);
    for (auto _ : state) {
        LocalParameterDB copy(source);
        benchmark::DoNotOptimize(copy.componentNum());
    }
    state.counters["image_bytes"] = double(source.exportBinarySize());
}
BENCHMARK(BM_LocalParameterDB_Copy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
