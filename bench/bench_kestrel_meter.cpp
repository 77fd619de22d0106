// Meter conversions and the meter pool's update against the library logarithm they replace.
#include "kestrel_MeterEncoding.h"
#include "kestrel_MeterPool.h"
#include "kestrel_Time.h"
#include "oswrap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Linear values spread over the byte encoding's range, -126 dB to 0 dB.
std::vector<float> meterValues(size_t n) {
    std::vector<float> v(n);
    // The exponent falls evenly in dB: i = 0 gives 1.0 (0 dB) and i = n / 2 gives -63 dB. As i
    // stops at n - 1, -126 dB itself is not reached, and no value is zero.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::pow(10.0, -6.3 * static_cast<double>(i) / static_cast<double>(n)));
    return v;
}

void BM_FloatLinearToSCPMeterData(benchmark::State& state) {
    const std::vector<float> values = meterValues(1024);
    for (auto _ : state) {
        for (float v : values)
            benchmark::DoNotOptimize(KESTREL::floatLinearToSCPMeterData(v, 0.0f));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FloatLinearToSCPMeterData);

void BM_Log10fCast(benchmark::State& state) {
    const std::vector<float> values = meterValues(1024);
    // Only the logarithm and the truncating cast are timed here, with no offset or clamping.
    for (auto _ : state) {
        for (float v : values)
            benchmark::DoNotOptimize(static_cast<int>(20.0f * log10f(v)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_Log10fCast);

// The object component's "In" meter: 128 linear floats of kind "level".
const KESTREL::MeterArrayInfo kInMeter[] = {{{PARRAY::kTypeFLOAT, 128, 0, 0}, "level", "In", 0, 0}};

void BM_SetRawMeterDataBinaryIn(benchmark::State& state) {
    KESTREL::MeterPool pool;
    if (pool.initialize(kInMeter, 1, 0, 128, 64, -32768, 1000) != 0)
        std::abort();
    const std::vector<float> values = meterValues(128);
    // The size is in bytes: 128 floats of 4 bytes, 512 in all.
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.setRawMeterDataBinary(0, 0, 128 * 4, values.data()));
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_SetRawMeterDataBinaryIn);

// The same update written plainly: copy, library logarithm, truncation, hold and peak.
void BM_Log10fMeterLoop(benchmark::State& state) {
    const std::vector<float> values = meterValues(128);
    std::vector<float> raw(128);
    std::vector<unsigned char> current(128), hold(128), peak(128);
    std::vector<uint32> stamps(128);
    for (auto _ : state) {
        std::memcpy(raw.data(), values.data(), raw.size() * sizeof(float));
        // One clock reading serves all 128 elements of a pass.
        uint32 now = 0;
        (void)oswrap_Get1msCount(&now);
        for (size_t i = 0; i < raw.size(); ++i) {
            const float v = raw[i];
            // The cast truncates toward zero before 126 is added: 0.5 is about -6.02 dB, which
            // becomes -6 and then code 120. Exactly 1.0 gives 126, and only larger values give
            // 127. The lower test also keeps zero away from log10f.
            int code = v > 1.0f ? 127 : v < 5.0118e-7f ? 0 : static_cast<int>(20.0f * log10f(v)) + 126;
            code = code < 0 ? 0 : code;
            const auto c = static_cast<unsigned char>(code);
            current[i] = c;
            // Hold rises at once but falls only when its stamp is more than 1000 ms old, and then
            // takes the current code even if lower. An equal code does not renew the stamp.
            if (c > hold[i] || KESTREL::diffTimeMs(now, stamps[i]) > 1000) {
                hold[i] = c;
                stamps[i] = now;
            }
            // Peak has no time limit, so it never falls during the run.
            if (c > peak[i])
                peak[i] = c;
        }
        benchmark::DoNotOptimize(current.data());
        benchmark::DoNotOptimize(hold.data());
        benchmark::DoNotOptimize(peak.data());
        // Makes the compiler treat memory as read here, so the stores of each pass are not
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_Log10fMeterLoop);

} // namespace

BENCHMARK_MAIN();
