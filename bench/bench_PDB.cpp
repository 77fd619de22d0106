// Parameter-database foundations: the reader/writer lock against std::shared_mutex, the dirty
// scan against a plain word scan, and the HVariant cost of the storage against typed stores.
#include "pdb_FlagArray.h"
#include "pdb_Mutex.h"
#include "pdb_RawArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <shared_mutex>
#include <thread>
#include <vector>

using namespace PDB;

namespace {

// ---- lock, uncontended

void BM_ReadWriteMutex_Read(benchmark::State& state) {
    ReadWriteMutex m;
    for (auto _ : state) {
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
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> reads{0};
        std::vector<double> waits;
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                uint64_t n = 0;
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
                auto const t0 = std::chrono::steady_clock::now();
                wl(m);
                auto const t1 = std::chrono::steady_clock::now();
                wu(m);
                waits.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        auto const start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
        writer.join();
        for (auto& t : readers) {
            t.join();
        }
        double const secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::sort(waits.begin(), waits.end());
        state.counters["reads_per_s"] = double(reads.load()) / secs;
        state.counters["writes"] = double(waits.size());
        state.counters["writer_p99_us"] = waits.empty() ? 0.0 : waits[waits.size() * 99 / 100];
    }
}

void BM_ReadWriteMutex_4R1W(benchmark::State& state) {
    ReadWriteMutex m;
    contended(
        state, m, [](ReadWriteMutex& l) { (void)l.readLock(); }, [](ReadWriteMutex& l) { (void)l.readUnlock(); },
        [](ReadWriteMutex& l) { (void)l.writeLock(); }, [](ReadWriteMutex& l) { (void)l.writeUnlock(); });
}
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
        for (uint32 w = 0; w < n && found < count; ++w) {
            uint32 bits = words[w];
            while (bits != 0) {
                unsigned const b = static_cast<unsigned>(__builtin_clz(bits));
                benchmark::DoNotOptimize(w * 32 + b);
                ++found;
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
        i = (i + 1) % kElems;
    }
}
BENCHMARK(BM_RawArray_SetGetVariant);

void BM_Vector_SetGetTyped(benchmark::State& state) {
    std::vector<short> a(kElems);
    uint32 i = 0;
    for (auto _ : state) {
        a[i] = static_cast<short>(i & 0x7FFF);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(int32_t(a[i]));
        i = (i + 1) % kElems;
    }
}
BENCHMARK(BM_Vector_SetGetTyped);

}  // namespace

BENCHMARK_MAIN();
