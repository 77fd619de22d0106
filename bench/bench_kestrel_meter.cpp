// Meter conversions against the library logarithm they replace.
#include "kestrel_MeterEncoding.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Linear values spread over the byte encoding's range, -126 dB to 0 dB.
std::vector<float> meterValues(size_t n) {
    std::vector<float> v(n);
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
    for (auto _ : state) {
        for (float v : values)
            benchmark::DoNotOptimize(static_cast<int>(20.0f * log10f(v)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_Log10fCast);

} // namespace

BENCHMARK_MAIN();
