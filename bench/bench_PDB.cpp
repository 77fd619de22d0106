// Parameter database: the reader/writer lock against std::shared_mutex, the dirty scan against a
// plain word scan, the HVariant cost of the storage against typed stores, the write path against
// a hand-written clamp-and-store, and raw array copies against memcpy.
#include "pdb_FlagArray.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterArray.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_RawArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <chrono>
#include <cstdint>
#include <shared_mutex>
#include <thread>
#include <vector>

using namespace PDB;

// Counts heap allocations, so a benchmark can report them per operation.
static std::atomic<uint64_t> gAllocations{0};

// Out of line, so the compiler pairs these with the library's delete and not with malloc.
__attribute__((noinline)) void* operator new(std::size_t n) {
    // Atomic because the contended benchmarks allocate from several threads at once.
    ++gAllocations;
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
// The array form forwards and does not count by itself, so one allocation adds one to the counter.
void* operator new[](std::size_t n) {
    return operator new(n);
}
__attribute__((noinline)) void* operator new(std::size_t n, std::nothrow_t const&) noexcept {
    // Counted before the attempt, so a request that fails and returns null is counted too.
    ++gAllocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, std::nothrow_t const&) noexcept {
    return operator new(n, std::nothrow);
}
// The replaced operator new takes its memory from malloc, so the delete forms here all have to end
// in free. A null pointer is accepted, as free ignores it.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
// The size is dropped because free does not need it; without the sized forms a compiler may warn
// about a partial replacement.
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

// ---- lock, uncontended

void BM_ReadWriteMutex_Read(benchmark::State& state) {
    ReadWriteMutex m;
    for (auto _ : state) {
        // These calls return a status, which is consumed here; the std::shared_mutex calls return
        // nothing, so their loops use ClobberMemory instead.
        benchmark::DoNotOptimize(m.readLock());
        benchmark::DoNotOptimize(m.readUnlock());
    }
}
BENCHMARK(BM_ReadWriteMutex_Read);

void BM_SharedMutex_Read(benchmark::State& state) {
    std::shared_mutex m;
    for (auto _ : state) {
        m.lock_shared();
        m.unlock_shared();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharedMutex_Read);

void BM_ReadWriteMutex_Write(benchmark::State& state) {
    ReadWriteMutex m;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.writeLock());
        benchmark::DoNotOptimize(m.writeUnlock());
    }
}
BENCHMARK(BM_ReadWriteMutex_Write);

void BM_SharedMutex_Write(benchmark::State& state) {
    std::shared_mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharedMutex_Write);

// ---- lock, 4 readers and 1 writer for 300 ms per iteration

template <typename Lock, typename RL, typename RU, typename WL, typename WU>
void contended(benchmark::State& state, Lock& m, RL rl, RU ru, WL wl, WU wu) {
    // Flag, counter, waits and threads are new for each iteration; only the lock lives on between
    // them. The four callables let both lock types run through the same loop.
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> reads{0};
        std::vector<double> waits;
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                // Counts locally and adds to the shared total once at the end. An atomic increment
                // per read would make the readers contend for the counter as well as for the lock.
                uint64_t n = 0;
                // Relaxed order is enough, as the flag only ends the loop. The joins below make
                // the results visible to the main thread.
                while (!stop.load(std::memory_order_relaxed)) {
                    rl(m);
                    benchmark::ClobberMemory();
                    ru(m);
                    ++n;
                }
                reads += n;
            });
        }
        std::thread writer([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                // Only the wait for the lock lies between t0 and t1. The lock is released before
                // the push_back, so a growing vector never holds up the readers.
                auto const t0 = std::chrono::steady_clock::now();
                wl(m);
                auto const t1 = std::chrono::steady_clock::now();
                wu(m);
                waits.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                // Leaves the readers alone between writes. With a pause of at least 100 us, about
                // 3000 writes fit into the 300 ms at most.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        auto const start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
        // All threads must be joined before waits and reads are used: waits is a plain vector that
        // the writer alone fills until then.
        writer.join();
        for (auto& t : readers) {
            t.join();
        }
        // Taken after the joins, so the time includes the last rounds the threads make before they
        // see the flag.
        double const secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::sort(waits.begin(), waits.end());
        state.counters["reads_per_s"] = double(reads.load()) / secs;
        state.counters["writes"] = double(waits.size());
        // For 2000 sorted waits the index is 1980, and for a single one it is 0, so it stays below
        // the size; no waits at all give 0. The counters are overwritten on each iteration, so the
        // last one is reported.
        state.counters["writer_p99_us"] = waits.empty() ? 0.0 : waits[waits.size() * 99 / 100];
    }
}

void BM_ReadWriteMutex_4R1W(benchmark::State& state) {
    ReadWriteMutex m;
    contended(
        state, m, [](ReadWriteMutex& l) { (void)l.readLock(); }, [](ReadWriteMutex& l) { (void)l.readUnlock(); },
        [](ReadWriteMutex& l) { (void)l.writeLock(); }, [](ReadWriteMutex& l) { (void)l.writeUnlock(); });
}
// Real time is used because the measuring thread mostly sleeps and would show almost no CPU time.
BENCHMARK(BM_ReadWriteMutex_4R1W)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SharedMutex_4R1W(benchmark::State& state) {
    std::shared_mutex m;
    contended(
        state, m, [](std::shared_mutex& l) { l.lock_shared(); }, [](std::shared_mutex& l) { l.unlock_shared(); },
        [](std::shared_mutex& l) { l.lock(); }, [](std::shared_mutex& l) { l.unlock(); });
}
BENCHMARK(BM_SharedMutex_4R1W)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- dirty scan over the object component's element count

constexpr unsigned kBits = 23100;

FlagArray makeFlags(unsigned setBits) {
    FlagArray f;
    (void)f.initialize(kBits);
    // Below the full count, flag i lands in the middle of the i-th of setBits equal parts: one
    // flag goes to 11550, a hundred go to 115, 346, … 22984. The parts are at least one position
    // wide, so no two flags coincide. For setBits = 0 the loop does not run and nothing is divided
    // by zero.
    if (setBits >= kBits) {
        (void)f.setAllFlags();
    } else {
        // Spread evenly: a single change sits in the middle of the component.
        for (unsigned i = 0; i < setBits; ++i) {
            (void)f.setFlag(static_cast<unsigned>((uint64_t(2 * i + 1) * kBits) / (2 * setBits)));
        }
    }
    return f;
}

void BM_FlagArray_Scan(benchmark::State& state) {
    FlagArray const f = makeFlags(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        // A consumer stops at the count, as the dirty scan does when it clears what it finds.
        uint32 const count = f.flagCount();
        unsigned found = 0;
        // A result of 0 is a hit, and ++p starts the next search one position further on. The
        // count is tested first, so no search is made over the empty rest after the last flag.
        for (unsigned p = 0; found < count && f.findNextFlag(p) == 0; ++p) {
            benchmark::DoNotOptimize(p);
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FlagArray_Scan)->Arg(1)->Arg(100)->Arg(kBits);

// The same words, scanned directly.
void BM_WordScan_Clz(benchmark::State& state) {
    FlagArray const f = makeFlags(static_cast<unsigned>(state.range(0)));
    uint32 const* words = f.words();
    uint32 const n = f.wordCount();
    for (auto _ : state) {
        uint32 const count = f.flagCount();
        unsigned found = 0;
        // The outer loop stops at the same count as the scan above, so both skip the words behind
        // the last flag.
        for (uint32 w = 0; w < n && found < count; ++w) {
            uint32 bits = words[w];
            while (bits != 0) {
                // Numbers the bits of a word from the top: position 11550 is word 360, b = 30,
                // since 360 * 32 + 30 = 11550. __builtin_clz is undefined for 0, which the while
                // condition rules out.
                unsigned const b = static_cast<unsigned>(__builtin_clz(bits));
                benchmark::DoNotOptimize(w * 32 + b);
                ++found;
                // Clears the bit just found, so each pass removes one and the inner loop ends at
                // 0. For b = 30 the mask is 0x2.
                bits &= ~(0x80000000u >> b);
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_WordScan_Clz)->Arg(1)->Arg(100)->Arg(kBits);

// ---- HVariant access to a numeric storage against typed vector stores

constexpr uint32 kElems = 8192;

void BM_RawArray_SetGetVariant(benchmark::State& state) {
    RawArray<short> a(kElems);
    HVariant v;
    uint32 i = 0;
    for (auto _ : state) {
        (void)a.setVariant(i, HVariant(int(i & 0x7FFF)));
        (void)a.getVariant(v, i);
        benchmark::DoNotOptimize(v.toInt32());
        // Walks through the elements and wraps at 8192, so i is always a valid index and fits a
        // short.
        i = (i + 1) % kElems;
    }
}
BENCHMARK(BM_RawArray_SetGetVariant);

void BM_Vector_SetGetTyped(benchmark::State& state) {
    std::vector<short> a(kElems);
    uint32 i = 0;
    for (auto _ : state) {
        // The mask never changes i, which stays below 8192; it mirrors the expression in the
        // variant benchmark so that both do the same arithmetic.
        a[i] = static_cast<short>(i & 0x7FFF);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(int32_t(a[i]));
        i = (i + 1) % kElems;
    }
}
BENCHMARK(BM_Vector_SetGetTyped);

// ---- the write path

constexpr uint32 kX = 128;
// 128 * 64 elements of 2 bytes make the 16384 bytes that the copy benchmarks count per iteration.
constexpr uint32 kY = 64;

// The range of -1000 to 1000 decides which case a benchmark hits: 100 is stored as it is, 2000 has
// to be clamped. The item size has to stay at 2, as the byte counts of the copy benchmarks rely on
// it.
ParameterInfo sint16Description() {
    ParameterInfo info;
    info.setName("Level");
    info.setType(PDB_TYPE_SINT16);
    info.setItemSize(2);
    info.setSize(kX, kY);
    info.setMinValue(HVariant(-1000));
    info.setMaxValue(HVariant(1000));
    info.setDefaultValue(HVariant(0));
    return info;
}

// A single element whose item size equals the length of the 128-character texts written to it.
ParameterInfo textDescription() {
    ParameterInfo info;
    info.setName("Name");
    info.setType(PDB_TYPE_STRING);
    info.setItemSize(128);
    info.setSize(1, 1);
    info.setMinValue(HVariant(0u));
    info.setMaxValue(HVariant(0u));
    info.setDefaultValue(HVariant("", 0));
    return info;
}

// Call it after the loop, when the iteration count is final. The counter is global, so allocations
// of any thread since before was read are included; 2000 more over 1000 writes give 2.
void reportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_write"] =
        benchmark::Counter(double(gAllocations.load() - before) / double(state.iterations()));
}

// Writes values[i % 2] to element (1, 2): equal values make every write an unchanged one.
void writeLoop(benchmark::State& state, ParameterInfo const& info, HVariant const (&values)[2]) {
    ParameterArray a;
    // Here 0 means success. After SkipWithError the function has to return without entering the
    // timing loop.
    if (a.initialize(ParameterDBNULL::getNullObject(), 0, 0, info, nullptr, nullptr, 0) != 0) {
        state.SkipWithError("initialize");
        return;
    }
    uint32 i = 0;
    // Read after initialize, so the allocations of the set-up are left out.
    uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        // A 1 x 1 description has no element (1, 2), so the text benchmark writes (0, 0) instead.
        // i & 1 alternates between the two values.
        benchmark::DoNotOptimize(a.setVariant(info.xSize() > 1 ? 1 : 0, info.ySize() > 2 ? 2 : 0, values[i & 1], 255));
        ++i;
    }
    reportAllocations(state, before);
}

// The fixed share of every write: the proxy's scratch description, built and dropped on the stack.
void BM_ScratchInfo(benchmark::State& state) {
    for (auto _ : state) {
        ParameterInfo scratch;
        benchmark::DoNotOptimize(&scratch);
    }
}
BENCHMARK(BM_ScratchInfo);

void BM_SetVariant_Unchanged(benchmark::State& state) {
    // Both values equal the default of 0, so even the first write should find nothing to change.
    HVariant const values[2] = {HVariant(0), HVariant(0)};
    writeLoop(state, sint16Description(), values);
}
BENCHMARK(BM_SetVariant_Unchanged);

void BM_SetVariant_ChangedSInt16(benchmark::State& state) {
    // The sign flips on each write, so a value always differs from the one stored before it.
    HVariant const values[2] = {HVariant(100), HVariant(-100)};
    writeLoop(state, sint16Description(), values);
}
BENCHMARK(BM_SetVariant_ChangedSInt16);

void BM_SetVariant_Clamped(benchmark::State& state) {
    // The two values clamp to 1000 and -1000, which still differ, so this measures clamping on top
    // of a changed write.
    HVariant const values[2] = {HVariant(2000), HVariant(-2000)};
    writeLoop(state, sint16Description(), values);
}
BENCHMARK(BM_SetVariant_Clamped);

void BM_SetVariant_Text128(benchmark::State& state) {
    std::string const a(128, 'a');
    std::string const b(128, 'b');
    // The variants are built before writeLoop reads the allocation counter, so building them is
    // not charged to the writes.
    HVariant const values[2] = {HVariant(a), HVariant(b)};
    writeLoop(state, textDescription(), values);
}
BENCHMARK(BM_SetVariant_Text128);

// The same work written by hand: clamp, compare, store, a factor byte and one virtual call.
class IDirtySink {
public:
    virtual ~IDirtySink() {}
    virtual void dirty(uint32 pos) = 0;
};

class CountingSink : public IDirtySink {
public:
    void dirty(uint32 pos) override { last = pos; }
    uint32 last = 0;
};

void BM_Baseline_ClampStore(benchmark::State& state) {
    std::vector<int32_t> values(kX * kY, 0);
    std::vector<uint8_t> factors(kX * kY, 255);
    CountingSink sink;
    // The pointer itself is volatile and is loaded anew for each call, so the compiler cannot tell
    // the object's type and turn the virtual call into a direct or inlined one.
    IDirtySink* volatile target = &sink;
    // The argument picks the case: 0 writes 0 twice and changes nothing, 100 alternates between
    // 100 and -100, and 2000 is clamped on both sides. These match the three numeric SetVariant
    // benchmarks.
    int32_t const writes[2] = {int32_t(state.range(0)), -int32_t(state.range(0))};
    uint32 i = 0;
    uint64_t const before = gAllocations.load();
    for (auto _ : state) {
        // Row-major position of element (1, 2): 1 * 64 + 2 = 66.
        uint32 const pos = 1 * kY + 2;
        int32_t v = std::clamp(writes[i & 1], -1000, 1000);
        // Compares after clamping, so an out-of-range value that clamps to the stored one counts
        // as unchanged and leaves the sink alone.
        if (v != values[pos]) {
            values[pos] = v;
            factors[pos] = 255;
            target->dirty(pos);
        }
        benchmark::DoNotOptimize(values[pos]);
        ++i;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_Baseline_ClampStore)->Arg(0)->Arg(100)->Arg(2000);

// ---- raw copies of a whole address

void BM_ParameterArray_RawRecall(benchmark::State& state) {
    ParameterArray src, dst;
    (void)src.initialize(ParameterDBNULL::getNullObject(), 0, 0, sint16Description(), nullptr, nullptr, 0);
    (void)dst.initialize(ParameterDBNULL::getNullObject(), 0, 0, sint16Description(), nullptr, nullptr, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst.recall(src, DummyFlagArray::getInstance(), ImportAttr(0), 255));
    }
    // Only the 16384 value bytes are counted, as in the memcpy baseline, so the rates share one
    // unit.
    state.SetBytesProcessed(int64_t(state.iterations()) * kX * kY * 2);
}
BENCHMARK(BM_ParameterArray_RawRecall);

void BM_ParameterArray_RawImport(benchmark::State& state) {
    ParameterArray dst;
    ParameterInfo const info = sint16Description();
    (void)dst.initialize(ParameterDBNULL::getNullObject(), 0, 0, info, nullptr, nullptr, 0);
    // Bytes of 1 make each 16-bit element 0x0101 = 257 in either byte order, which lies inside the
    // described range.
    std::vector<uint8_t> image(info.dataSize(), 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst.importData(info, image.data(), uint32(image.size()),
                                                DummyFlagArray::getInstance(), ImportAttr(0), 255));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kX * kY * 2);
}
BENCHMARK(BM_ParameterArray_RawImport);

void BM_Memcpy_Address(benchmark::State& state) {
    std::vector<uint8_t> src(kX * kY * 2, 1), dst(kX * kY * 2);
    std::vector<uint8_t> factors(kX * kY);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // Makes the copied bytes count as used, so the compiler cannot drop the memcpy as a dead
        // store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kX * kY * 2);
}
BENCHMARK(BM_Memcpy_Address);

}  // namespace

BENCHMARK_MAIN();
