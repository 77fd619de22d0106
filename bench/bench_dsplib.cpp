// The DSP helper loops against bare loops written here: both biquad forms, the vector kernels, the
// delay line against two memcpy with the same wrap, the block meter against a max-abs loop, and
// calPow / calTan against the C library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp_lib.h"
#include "dsp_math.h"
#include "dsp_meter.h"
#include "dsp_proc_iir.h"
#include "eq_coef.h"
#include "libwr_dly.h"

namespace {

constexpr uint32 kBlock = 4096;

// The fixed seed gives the same samples on every call, so the library and bare row of a pair work
// on identical input.
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(rng);
    return v;
}

EQ_DCOEF peak() {
    EQ_PARAM_RAW raw{0.707, 1000, 60, 0, 1.0};
    EQ_DCOEF d{};
    (void)eq_coegenRaw(&raw, &d, 48000);
    return d;
}

// Lays out six coefficients: b0, b1, b2, a zero, a1, a2. The bare loops skip index 3 and subtract
// the a terms, so the signs must stay as eq_coegenRaw delivers them.
template <typename T>
void coefs(T* c) {
    EQ_DCOEF const d = peak();
    c[0] = static_cast<T>(d.b0);
    c[1] = static_cast<T>(d.b1);
    c[2] = static_cast<T>(d.b2);
    c[3] = 0;
    c[4] = static_cast<T>(d.a1);
    c[5] = static_cast<T>(d.a2);
}

template <typename T>
void BM_Df2t_library(benchmark::State& state) {
    auto const x = noise(kBlock, 1);
    std::vector<float> y(kBlock);
    T c[6];
    coefs(c);
    // The filter state lives outside the timed loop, so each pass continues from the last one, as
    // in the bare version.
    T s[2] = {};
    for (auto _ : state) {
        directForm2TransIir(x.data(), c, s, y.data(), kBlock);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Df2t_library<float>);
BENCHMARK(BM_Df2t_library<double>);

template <typename T>
void BM_Df2t_bare(benchmark::State& state) {
    auto const x = noise(kBlock, 1);
    std::vector<float> y(kBlock);
    T c[6];
    coefs(c);
    T s1 = 0, s2 = 0;
    for (auto _ : state) {
        for (uint32 i = 0; i < kBlock; ++i) {
            T const in = x[i];
            float const out = static_cast<float>(s1 + c[0] * in);
            // Feedback takes the output after rounding to float, even when T is double. Using the
            // unrounded sum would make this a slightly different filter.
            T const fb = out;
            // s1 must be updated first because it needs the s2 of the previous sample.
            s1 = c[1] * in - c[4] * fb + s2;
            s2 = c[2] * in - c[5] * fb;
            y[i] = out;
        }
        // Nothing reads y afterwards; handing its address out keeps the compiler from dropping the
        // stores and with them the loop.
        benchmark::DoNotOptimize(y.data());
    }
    // Items are samples, so the reported rate is samples per second, while the time column is for
    // a block of 4096.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Df2t_bare<float>);
BENCHMARK(BM_Df2t_bare<double>);

void BM_Df1_library(benchmark::State& state) {
    auto const x = noise(kBlock, 2);
    std::vector<float> y(kBlock);
    float c[6];
    coefs(c);
    float s[5] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(directForm1IIr(x.data(), c, s, y.data(), 2, kBlock));
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Df1_library);

void BM_Df1_bare(benchmark::State& state) {
    auto const x = noise(kBlock, 2);
    std::vector<float> y(kBlock);
    float c[6];
    coefs(c);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto _ : state) {
        for (uint32 i = 0; i < kBlock; ++i) {
            float const out = c[0] * x[i] + c[1] * x1 + c[2] * x2 - c[4] * y1 - c[5] * y2;
            // The history shifts oldest first: x2 takes x1 before x1 is overwritten, and likewise
            // y2 and y1.
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = out;
            y[i] = out;
        }
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Df1_bare);

void BM_VecMac_library(benchmark::State& state) {
    auto const x = noise(kBlock, 3), y = noise(kBlock, 4);
    std::vector<float> r(kBlock);
    for (auto _ : state) {
        DSPF_sp_w_vec_cn(x.data(), y.data(), 0.3f, r.data(), kBlock);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_VecMac_library);

// The scale 0.3 applies to x only, and y is added unscaled. No item count is set in the vector
// pairs, so compare their time per iteration.
void BM_VecMac_bare(benchmark::State& state) {
    auto const x = noise(kBlock, 3), y = noise(kBlock, 4);
    std::vector<float> r(kBlock);
    for (auto _ : state) {
        for (uint32 i = 0; i < kBlock; ++i)
            r[i] = 0.3f * x[i] + y[i];
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_VecMac_bare);

void BM_VecMul_library(benchmark::State& state) {
    auto const x = noise(kBlock, 3), y = noise(kBlock, 4);
    std::vector<float> r(kBlock);
    for (auto _ : state) {
        DSPF_sp_vecmul_cn(x.data(), y.data(), r.data(), kBlock);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_VecMul_library);

void BM_VecMul_bare(benchmark::State& state) {
    auto const x = noise(kBlock, 3), y = noise(kBlock, 4);
    std::vector<float> r(kBlock);
    for (auto _ : state) {
        for (uint32 i = 0; i < kBlock; ++i)
            r[i] = x[i] * y[i];
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_VecMul_bare);

constexpr int32 kLine = 48000;
constexpr int32 kDlyBlock = 32;
constexpr int32 kDelay = 4800;

// Each iteration writes one block and then reads one, in the order the bare version follows.
void BM_Delay_library(benchmark::State& state) {
    std::vector<float> buf(kLine), out(kDlyBlock);
    auto const in = noise(kDlyBlock, 5);
    sLIBWR_DLY_STR line{};
    (void)libwrDly_Init(&line, kLine, buf.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(libwrDly_Put(&line, in.data(), kDlyBlock));
        benchmark::DoNotOptimize(libwrDly_Get(&line, out.data(), kDlyBlock, kDelay));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Delay_library);

void BM_Delay_bare(benchmark::State& state) {
    std::vector<float> buf(kLine), out(kDlyBlock);
    auto const in = noise(kDlyBlock, 5);
    int32 pos = 0;
    for (auto _ : state) {
        // Splits the block at the end of the line. With these sizes the second copy is always
        // empty: 48000 is 1500 blocks of 32, so pos never stops within a block of the end.
        int32 first = std::min(kDlyBlock, kLine - pos);
        std::memcpy(buf.data() + pos, in.data(), static_cast<size_t>(first) * sizeof(float));
        std::memcpy(buf.data(), in.data() + first, static_cast<size_t>(kDlyBlock - first) * sizeof(float));
        pos = (pos + kDlyBlock) % kLine;
        // pos has already moved past the new block, so its length is subtracted along with the
        // delay. After the first write pos is 32, start is 32 - 4800 - 32 = -4800 and wraps to
        // 43200. One addition of kLine is enough, because the delay and block together are shorter
        // than the line.
        int32 start = pos - kDelay - kDlyBlock;
        if (start < 0)
            start += kLine;
        first = std::min(kDlyBlock, kLine - start);
        std::memcpy(out.data(), buf.data() + start, static_cast<size_t>(first) * sizeof(float));
        std::memcpy(out.data() + first, buf.data(), static_cast<size_t>(kDlyBlock - first) * sizeof(float));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Delay_bare);

constexpr uint32 kChannels = 128;
constexpr uint32 kFrame = 32;

void BM_Meter_library(benchmark::State& state) {
    (void)meter_FsChange(48000.0f, kFrame);
    auto const in = noise(kChannels * kFrame, 6);
    std::vector<float> peaks(kChannels);
    // Peaks and holds persist across iterations, so the meter carries on from its earlier results
    // instead of starting afresh on each pass.
    std::vector<uint32> holds(kChannels);
    for (auto _ : state) {
        benchmark::DoNotOptimize(meter_calcMeter(in.data(), peaks.data(), holds.data(), nullptr, nullptr, kChannels));
        benchmark::DoNotOptimize(peaks.data());
    }
}
BENCHMARK(BM_Meter_library);

// Channels lie one after another, 32 samples each: sample 5 of channel 2 is in[69]. Each peak
// starts again from zero and no hold is kept, so this is the bare minimum of work for a block
// peak.
void BM_Meter_bare(benchmark::State& state) {
    auto const in = noise(kChannels * kFrame, 6);
    std::vector<float> peaks(kChannels);
    for (auto _ : state) {
        for (uint32 c = 0; c < kChannels; ++c) {
            float m = 0;
            for (uint32 i = 0; i < kFrame; ++i)
                m = std::max(m, std::fabs(in[c * kFrame + i]));
            peaks[c] = m;
        }
        benchmark::DoNotOptimize(peaks.data());
    }
}
BENCHMARK(BM_Meter_bare);

// 1024 evenly spaced values from -3 up to, but not including, 3: index 0 gives -3, index 512 gives
// 0 and index 1023 about 2.994. The power benchmarks thus cover 0.001 to just under 1000.
std::vector<double> args() {
    std::vector<double> a(1024);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = -3.0 + 6.0 * static_cast<double>(i) / 1024.0;
    return a;
}

void BM_CalPow_library(benchmark::State& state) {
    auto const a = args();
    for (auto _ : state)
        for (double x : a)
            benchmark::DoNotOptimize(calPow(x));
    // One item is one call, as each pass goes through all 1024 arguments.
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CalPow_library);

void BM_CalPow_libc(benchmark::State& state) {
    auto const a = args();
    for (auto _ : state)
        for (double x : a)
            benchmark::DoNotOptimize(std::pow(10.0, x));
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CalPow_libc);

// Halving the arguments keeps them between -1.5 and 1.5, inside the poles of the tangent at about
// ±1.571.
void BM_CalTan_library(benchmark::State& state) {
    auto const a = args();
    for (auto _ : state)
        for (double x : a)
            benchmark::DoNotOptimize(calTan(x * 0.5));
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CalTan_library);

// Takes the same halved arguments as the calTan row; the two rows are comparable only while both
// use the same factor.
void BM_CalTan_libc(benchmark::State& state) {
    auto const a = args();
    for (auto _ : state)
        for (double x : a)
            benchmark::DoNotOptimize(std::tan(x * 0.5));
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CalTan_libc);

} // namespace

BENCHMARK_MAIN();
