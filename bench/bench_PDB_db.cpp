// The live database: writes by index and by address id against a bare locked array with the same
// bookkeeping, a subscriber's collection pass, #CT1 export and import against memcpy, duplication.
// One component shaped like the object component under one shared lock with five subscribers.
#include "bench_PDB_objectType.h"
#include "hlib_HVariant.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

using namespace PDB;
using bench_pdb::kObjects;
using bench_pdb::kOutputs;
using bench_pdb::objectType;

namespace {

constexpr int kSubscribers = 5;
// The first per-output SINT16 address of the type (-13801..1000).
constexpr uint32 kGainAddress = bench_pdb::kObjectShape.firstLevel();

// As an application thread's callback: it only raises an event.
class FlagSubscriber : public IParameterDBCallback {
public:
    uint32 rawCallbackChangePDBConfig() override { return 0; }
    uint32 rawCallbackSetPDBParameter() override {
        event.store(true, std::memory_order_relaxed);
        return 0;
    }
    std::atomic<bool> event{false};
};

struct Bench {
    ReadWriteMutex lock;
    ParameterDB db;
    FlagSubscriber subscribers[kSubscribers];

    explicit Bench(uint32 instanceId = 10, char const* name = "Component",
                   bench_pdb::TypeShape const& shape = bench_pdb::kObjectShape) {
        (void)objectType();
        (void)bench_pdb::tenthObjectType();
        (void)db.initialize(instanceId, name, &lock);
        (void)db.addComponent(UniqId(7), shape.name, 1, kObjects, kOutputs, 0);
        for (int s = 0; s < kSubscribers; ++s) {
            (void)db.addDirtyFlag(uint32(s + 1) << 16, &subscribers[s], SubscribeAttr(0));
        }
    }
};

// Writes the gains by index, each a change.
void writeGainsByIndex(benchmark::State& state, Bench& b) {
    int32 v = 0;
    uint32 y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.db.setSInt32(0, kGainAddress, 0, y, v, 255));
        y = (y + 1) % kOutputs;
        v = (v + 7) % 900;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DB_SetSInt32_ByIndex(benchmark::State& state) {
    Bench b;
    writeGainsByIndex(state, b);
}
BENCHMARK(BM_DB_SetSInt32_ByIndex);

// As in the program, where each application thread subscribes from its own thread: a write
// calls each of them.
void BM_DB_SetSInt32_FourSubscriberThreads(benchmark::State& state) {
    Bench b;
    FlagSubscriber others[3];
    for (int s = 0; s < 3; ++s) {
        std::thread([&b, &others, s] {
            (void)b.db.addDirtyFlag(uint32(s + 10) << 16, &others[s], SubscribeAttr(0));
        }).join();
    }
    writeGainsByIndex(state, b);
}
BENCHMARK(BM_DB_SetSInt32_FourSubscriberThreads);

void BM_DB_SetSInt32_ByAddressId(benchmark::State& state) {
    Bench b;
    AddressId const id = b.db.getAddressId(0u, kGainAddress);
    int32 v = 0;
    uint32 y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.db.setSInt32(id, 0, y, v, 255));
        y = (y + 1) % kOutputs;
        v = (v + 7) % 900;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DB_SetSInt32_ByAddressId);

// Five threads reading the same component while one writes: the writer's wait for the shared lock
// is what a controller's position stream feels while the application threads collect.
void BM_DB_GetVariant_FiveReadersOneWriter(benchmark::State& state) {
    Bench b;
    constexpr int kReaders = 5;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&b, &stop, &reads, r] {
            HVariant value;
            uint64_t n = 0;
            uint32 y = uint32(r);
            while (!stop.load(std::memory_order_relaxed)) {
                (void)b.db.getVariant(value, 0, kGainAddress, 0, y, nullptr, 0);
                y = (y + 1) % kOutputs;
                ++n;
            }
            reads.fetch_add(n, std::memory_order_relaxed);
        });
    }
    std::vector<double> waits;
    waits.reserve(1 << 20);
    int32 v = 0;
    uint32 y = 0;
    auto const begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto const t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(b.db.setSInt32(0, kGainAddress, 0, y, v, 255));
        auto const t1 = std::chrono::steady_clock::now();
        if (waits.size() < waits.capacity()) {
            waits.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        y = (y + 1) % kOutputs;
        v = (v + 7) % 900;
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stop.store(true);
    for (std::thread& t : readers) {
        t.join();
    }
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        state.counters["writer_p50_us"] = waits[waits.size() / 2];
        state.counters["writer_p99_us"] = waits[waits.size() * 99 / 100];
    }
    state.counters["reads_per_s"] = seconds > 0 ? double(reads.load()) / seconds : 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DB_GetVariant_FiveReadersOneWriter)->UseRealTime();

// The least such a write must do: lock, clamp, store, one mark and one event per subscriber.
void BM_Bare_SetSInt32(benchmark::State& state) {
    std::shared_mutex m;
    std::vector<int32> values(23100, 0);
    std::vector<std::vector<uint64>> dirty(kSubscribers, std::vector<uint64>((values.size() + 63) / 64, 0));
    std::atomic<bool> events[kSubscribers];
    for (auto& e : events) {
        e.store(false);
    }
    int32 v = 0;
    uint32 y = 0;
    uint32 const base = 1000;
    for (auto _ : state) {
        {
            std::unique_lock<std::shared_mutex> g(m);
            int32 const clamped = std::min(std::max(v, -13801), 1000);
            uint32 const pos = base + y;
            if (values[pos] != clamped) {
                values[pos] = clamped;
                for (int s = 0; s < kSubscribers; ++s) {
                    dirty[s][pos / 64] |= uint64(1) << (pos % 64);
                    events[s].store(true, std::memory_order_relaxed);
                }
            }
        }
        benchmark::ClobberMemory();
        y = (y + 1) % kOutputs;
        v = (v + 7) % 900;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Bare_SetSInt32);

// One subscriber's capture and scan with 1, 100 or every element dirty, in the object-shaped
// database and, as the yardstick of a scan that grows only with what changed, in one a tenth its
// size (addresses and elements) with the same changes. Only the capture and the scan are timed, by
// the clock around them: pausing the benchmark's timers costs more than a short scan.
void collectionPass(benchmark::State& state, bench_pdb::TypeShape const& shape) {
    Bench b(10, "Component", shape);
    uint32 const flag = b.db.getDirtyFlagSet(1u << 16);
    uint32 const level = shape.firstLevel();
    int64 const dirty = state.range(0);
    uint64 found = 0;
    for (auto _ : state) {
        if (dirty < 0) {
            (void)b.db.reevaluate(255);
            for (uint32 a = 0; a < b.db.addressNum(0); ++a) {
                uint32 const n = b.db.paramInfo(0, a).totalNum();
                for (uint32 p = 0; p < n; ++p) {
                    ParameterInfo const& info = b.db.paramInfo(0, a);
                    (void)b.db.setDirty(0, a, p / info.ySize(), p % info.ySize(), 255);
                }
            }
        } else {
            for (int64 i = 0; i < dirty; ++i) {
                (void)b.db.setDirty(0, level, 0, uint32(i) % kOutputs, 255);
                if (i >= kOutputs) {
                    (void)b.db.setDirty(0, level + 1 + uint32(i / kOutputs), 0, uint32(i) % kOutputs, 255);
                }
            }
        }
        auto const begin = std::chrono::steady_clock::now();
        (void)b.db.captureDirtyFlag(static_cast<int>(flag));
        unsigned int c = 0, a = 0, x = 0, y = 0;
        while (b.db.checkNextDirty(static_cast<int>(flag), c, a, x, y, false) == 0) {
            ++found;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["found/pass"] = double(found) / double(state.iterations());
}

void BM_DB_CollectionPass(benchmark::State& state) {
    collectionPass(state, bench_pdb::kObjectShape);
}
BENCHMARK(BM_DB_CollectionPass)->Arg(1)->Arg(100)->Arg(-1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DB_CollectionPass_TenthSize(benchmark::State& state) {
    collectionPass(state, bench_pdb::kTenthShape);
}
BENCHMARK(BM_DB_CollectionPass_TenthSize)->Arg(1)->Arg(100)->Arg(-1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DB_Export(benchmark::State& state) {
    Bench b;
    std::vector<uint8> image(b.db.exportBinarySize());
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.db.exportBinary(image.data(), uint32(image.size()), 0));
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(image.size()));
}
BENCHMARK(BM_DB_Export)->Unit(benchmark::kMicrosecond);

void BM_DB_Import(benchmark::State& state) {
    Bench b;
    std::vector<uint8> image(b.db.exportBinarySize());
    (void)b.db.exportBinary(image.data(), uint32(image.size()), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.db.importBinary(image.data(), uint32(image.size()),
                                                   ImportAttr(ImportAttr::NON_RECALLABLE), 255));
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(image.size()));
}
BENCHMARK(BM_DB_Import)->Unit(benchmark::kMicrosecond);

void BM_DB_ImageMemcpy(benchmark::State& state) {
    Bench b;
    std::vector<uint8> image(b.db.exportBinarySize());
    std::vector<uint8> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(image.size()));
}
BENCHMARK(BM_DB_ImageMemcpy)->Unit(benchmark::kMicrosecond);

void BM_DB_DuplicateIntoTwin(benchmark::State& state) {
    Bench b;
    Bench twin(11, "ComponentFT");
    for (auto _ : state) {
        benchmark::DoNotOptimize(duplicateParameterDB(twin.db, b.db));
    }
}
BENCHMARK(BM_DB_DuplicateIntoTwin)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
