// Typed arrays: element access against raw index arithmetic, and accessor writes with dirty marks.
// Built twice: against the engine's arrays and against the plug-in's range-checked build.
#include "parray_Array.h"
#include "parray_ArrayAccessorForServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace PARRAY;

namespace {

// With kY this gives 8192 elements. Their sum, 778240, stays below 2^24, so float addition is
// exact here.
constexpr unsigned int kX = 128;
constexpr unsigned int kY = 64;

void BM_Array2DAtSum(benchmark::State& state) {
    Array2D<float> a(kX, kY);
    for (unsigned int x = 0; x < kX; ++x)
        for (unsigned int y = 0; y < kY; ++y)
            a.at(x, y) = static_cast<float>(x + y);
    const Array2D<float>& c = a;
    for (auto _ : state) {
        // Lets the array's address escape, so the compiler must assume that contents and
        // dimensions changed and read them again in each pass.
        benchmark::DoNotOptimize(&a);
        float sum = 0;
        unsigned int const nx = c.num(0);
        unsigned int const ny = c.num(1);
        for (unsigned int x = 0; x < nx; ++x)
            for (unsigned int y = 0; y < ny; ++y)
                sum += c.at(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kX * kY);
}
BENCHMARK(BM_Array2DAtSum);

void BM_RawFloatSum(benchmark::State& state) {
    std::vector<float> v(kX * kY);
    for (unsigned int x = 0; x < kX; ++x)
        for (unsigned int y = 0; y < kY; ++y)
            v[x * kY + y] = static_cast<float>(x + y);
    float* p = v.data();
    unsigned int nx = kX;
    unsigned int ny = kY;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        // Hides the constants 128 and 64 from the optimizer. The sizes then count as run-time
        // values, as they do when read from the array.
        benchmark::DoNotOptimize(nx);
        benchmark::DoNotOptimize(ny);
        float sum = 0;
        for (unsigned int x = 0; x < nx; ++x)
            for (unsigned int y = 0; y < ny; ++y)
                sum += p[x * ny + y];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kX * kY);
}
BENCHMARK(BM_RawFloatSum);

constexpr unsigned int kPX = 64;
constexpr unsigned int kPY = 8;

void BM_ServerSetParam(benchmark::State& state) {
    static const ArrayInfo list[] = {{6, kPX, kPY, 0}};
    ArrayAccessorForServer acc;
    if (acc.initialize(list, 1, 1, 1) != 0)
        std::abort();
    for (auto _ : state) {
        for (unsigned int x = 0; x < kPX; ++x)
            for (unsigned int y = 0; y < kPY; ++y)
                acc.setParam<float>(0, x, y, 0, static_cast<float>(y));
        unsigned int id = 0;
        // One dirty check follows 512 writes, so its cost is spread thinly over the reported
        // items.
        benchmark::DoNotOptimize(acc.checkNextDirty(id));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPX * kPY);
}
BENCHMARK(BM_ServerSetParam);

void BM_DirectStoreAndFlag(benchmark::State& state) {
    std::vector<float> v(kPX * kPY);
    float* p = v.data();
    bool dirty = false;
    unsigned int ny = kPY;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(ny);
        for (unsigned int x = 0; x < kPX; ++x)
            for (unsigned int y = 0; y < kPY; ++y) {
                p[x * ny + y] = static_cast<float>(y);
                dirty = true;
                // Forces each store to reach memory by itself. Without it the compiler could merge
                // or vectorize the writes and the loop would no longer resemble single parameter
                // sets.
                benchmark::ClobberMemory();
            }
        benchmark::DoNotOptimize(dirty);
        dirty = false;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPX * kPY);
}
BENCHMARK(BM_DirectStoreAndFlag);

} // namespace

BENCHMARK_MAIN();
