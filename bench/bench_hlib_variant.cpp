// HVariant against std::variant doing the same construct, copy, assign and compare work.
#include "hlib_HVariant.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>

namespace {

using StdVariant = std::variant<int32_t, uint32_t, float, std::string>;

char const kText[] = "Object/12/Position/X";  // a typical parameter address, beyond small-string size

// Declared without a general body: only the two specialisations below exist, and any other type
// fails to link. Both must map the kinds alike, 0 to an integer, 1 to a float and the rest to
// text, or the paired results would compare different work.
template <typename V>
V make(int kind);

template <>
HVariant make<HVariant>(int kind) {
    switch (kind) {
        case 0:
            return HVariant(42);
        case 1:
            return HVariant(1.25f);
        default:
            return HVariant(kText, 1024);
    }
}

template <>
StdVariant make<StdVariant>(int kind) {
    switch (kind) {
        case 0:
            return StdVariant(int32_t(42));
        case 1:
            return StdVariant(1.25f);
        default:
            return StdVariant(std::string(kText));
    }
}

template <typename V>
void Construct(benchmark::State& state) {
    int kind = (int)state.range(0);
    for (auto _ : state) {
        // The value dies at the end of each pass, so the time covers its destruction as well as
        // its construction.
        V v = make<V>(kind);
        benchmark::DoNotOptimize(v);
    }
}

template <typename V>
void Copy(benchmark::State& state) {
    V src = make<V>((int)state.range(0));
    for (auto _ : state) {
        // As in Construct, destroying the copy is included.
        V c(src);
        benchmark::DoNotOptimize(c);
    }
}

template <typename V>
void Assign(benchmark::State& state) {
    V src = make<V>((int)state.range(0));
    // The target starts as an integer, so for kinds 1 and 2 the first assignment changes the held
    // type; all later ones replace a value of the same type.
    V dst = make<V>(0);
    for (auto _ : state) {
        dst = src;
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}

template <typename V>
void Compare(benchmark::State& state) {
    V a = make<V>((int)state.range(0));
    // Built separately from a, so equal texts sit in different objects and have to be compared by
    // content.
    V b = make<V>((int)state.range(0));
    for (auto _ : state) {
        bool eq = a == b;
        benchmark::DoNotOptimize(eq);
        // Makes the compiler assume a may have changed, so the comparison cannot be moved out of
        // the loop.
        benchmark::DoNotOptimize(a);
    }
}

// Argument: 0 integer, 1 float, 2 text.
BENCHMARK_TEMPLATE(Construct, HVariant)->DenseRange(0, 2);
// DenseRange includes both ends, giving one run for each of the kinds 0, 1 and 2.
BENCHMARK_TEMPLATE(Construct, StdVariant)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Copy, HVariant)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Copy, StdVariant)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Assign, HVariant)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Assign, StdVariant)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Compare, HVariant)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Compare, StdVariant)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
