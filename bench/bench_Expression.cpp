// Rule look-up by kind name against a plain string map; number text out and in against the C library;
// the level ladder's ratio scale against one binary search; the frequency text against one snprintf.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "common_BasaltExpression.h"
#include "expr_DefaultExpression.h"
#include "expr_LevelFrequencyExpression.h"
#include "expr_Utilities.h"

namespace {

// Rows without a name are skipped, so each returned pointer can serve as a look-up key. The
// pointers are the table's own texts, not copies. Both look-up benchmarks read names[0] before
// they test for the end, so the list must hold at least one name.
std::vector<const char*> kindNames() {
    std::vector<const char*> names;
    for (const auto& row : BASALT::gExpressionTable) {
        if (row.name != nullptr) names.push_back(row.name);
    }
    return names;
}

// The collection is initialised and the names gathered before the loop, so only getExpression is
// timed.
void BM_GetExpression_registry(benchmark::State& state) {
    (void)BASALT::initializeExpressionCollection();
    const auto names = kindNames();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BASALT::getExpression(names[i]));
        // Wrapping by compare and reset keeps a division out of the timed loop; with three names,
        // i runs 0, 1, 2, 0.
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetExpression_unorderedMap(benchmark::State& state) {
    std::unordered_map<std::string, Expression::IExpression*> map;
    for (const auto& row : BASALT::gExpressionTable) {
        // The map copies the name into its key but only borrows the rule pointer. emplace leaves
        // an existing entry alone, so the first row wins if a name occurs twice.
        if (row.name != nullptr) map.emplace(row.name, row.rule);
    }
    const auto names = kindNames();
    size_t i = 0;
    for (auto _ : state) {
        // Looked up by C text, as the registry is: the key is built from it on each call.
        auto it = map.find(names[i]);
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ToText_default(benchmark::State& state) {
    const Expression::DefaultExpression rule(30, 330);
    Expression::PrmAttribute attr;
    attr.min = 0;
    attr.max = 100000;
    attr.scaling = 100;
    // 1250 at a scaling of 100 corresponds to 12.5, the number BM_ToText_snprintf prints with two
    // decimals.
    const HVariant value(1250);
    char buffer[32];
    uint32 length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rule.toText(buffer, length, sizeof buffer, value, attr, 0));
        benchmark::DoNotOptimize(buffer);
    }
}

void BM_ToText_snprintf(benchmark::State& state) {
    char buffer[32];
    double value = 12.5;
    for (auto _ : state) {
        // Passing the value through DoNotOptimize makes the compiler treat it as unknown, so the
        // formatting cannot be worked out ahead of the loop.
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.2f", value));
        benchmark::DoNotOptimize(buffer);
    }
}

// Both parsers walk these texts in the same order, so they meet the same mix of signs, whole
// numbers and fractions.
const char* const kNumberTexts[] = {"12.5", "-3.25", "1500", "0.001", "440", "-96.0", "2.5", "12345.678"};

void BM_TextToDouble_utilities(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        // Declared inside the loop, so an error from one text cannot carry over to the next.
        uint32 error = 0;
        benchmark::DoNotOptimize(ParameterProc::Utilities::textToDouble(kNumberTexts[i], 0xFFFFFFFFu, &error));
        if (++i == std::size(kNumberTexts)) i = 0;
    }
}

void BM_TextToDouble_strtod(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtod(kNumberTexts[i], nullptr));
        if (++i == std::size(kNumberTexts)) i = 0;
    }
}

constexpr uint32 kLogicSteps = 1000001;

// Limits one entry inside the ladder's ends, so that both limits are searched as well as the value.
Expression::PrmAttribute wholeLevelLadder() {
    Expression::PrmAttribute attr;
    // Entries 0 and 1023 are left just outside the limits, yet BM_LevelToRatio still feeds them
    // in, so out-of-limit values are part of the measured mix.
    attr.min = Expression::LevelExpression::FineTable[1];
    attr.max = Expression::LevelExpression::FineTable[1022];
    attr.scaling = 100;
    return attr;
}

// Every ladder entry in turn, as a logic value walks the scale.
void BM_LevelToRatio(benchmark::State& state) {
    const Expression::LevelExpression rule;
    const auto attr = wholeLevelLadder();
    size_t i = 0;
    for (auto _ : state) {
        uint32 ratio = 0;
        benchmark::DoNotOptimize(rule.toRatio(ratio, kLogicSteps, HVariant(Expression::LevelExpression::FineTable[i]), attr));
        benchmark::DoNotOptimize(ratio);
        // 7 shares no factor with 1024, so all entries are visited before any repeats: after 1022
        // comes 1029 - 1024 = 5. The jumps also avoid a plain neighbour-to-neighbour walk.
        i = (i + 7) % 1024;
    }
}

void BM_LevelFromRatio(benchmark::State& state) {
    const Expression::LevelExpression rule;
    const auto attr = wholeLevelLadder();
    uint32 ratio = 0;
    HVariant out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rule.fromRatio(out, ratio, kLogicSteps, attr));
        benchmark::DoNotOptimize(out);
        // The modulo keeps ratio in 0 to 1000000, below kLogicSteps. 7919 shares no factor with
        // 1000001, so every ratio comes up before one repeats; after 997794 comes 5712.
        ratio = (ratio + 7919) % kLogicSteps;
    }
}

// The reference: one std::lower_bound over the same 1,024 entries.
void BM_LevelLowerBound(benchmark::State& state) {
    const short* const table = Expression::LevelExpression::FineTable;
    size_t i = 0;
    for (auto _ : state) {
        // Without the copy and DoNotOptimize, the compiler could use its knowledge of the table
        // entry to simplify the search.
        short value = table[i];
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(std::lower_bound(table, table + 1024, value));
        i = (i + 7) % 1024;
    }
}

void BM_Freq12F24ToText(benchmark::State& state) {
    const Expression::Freq12F24Expression rule;
    Expression::PrmAttribute attr;
    attr.min = 200u;
    attr.max = 200000u;
    // At a scaling of 10 the limits correspond to 20.0 and 20000.0, in line with the division by
    // 10.0 in the snprintf reference.
    attr.scaling = 10;
    char buffer[32];
    uint32 length = 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rule.toText(buffer, length, sizeof buffer,
                                             HVariant(Expression::Freq12F24Expression::FineTable[i]), attr, 0));
        benchmark::DoNotOptimize(buffer);
        // The index stays in 0 to 240. 241 is prime, so steps of 7 reach each index once per
        // round: after 238 comes 245 - 241 = 4.
        i = (i + 7) % 241;
    }
}

void BM_Freq12F24ToText_snprintf(benchmark::State& state) {
    char buffer[32];
    size_t i = 0;
    for (auto _ : state) {
        // The division is inside the timed loop, so the reference pays for scaling as well as for
        // formatting.
        double value = Expression::Freq12F24Expression::FineTable[i] / 10.0;
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.1f", value));
        benchmark::DoNotOptimize(buffer);
        i = (i + 7) % 241;
    }
}

}  // namespace

BENCHMARK(BM_GetExpression_registry);
BENCHMARK(BM_GetExpression_unorderedMap);
BENCHMARK(BM_ToText_default);
BENCHMARK(BM_ToText_snprintf);
BENCHMARK(BM_TextToDouble_utilities);
BENCHMARK(BM_TextToDouble_strtod);
BENCHMARK(BM_LevelToRatio);
BENCHMARK(BM_LevelFromRatio);
BENCHMARK(BM_LevelLowerBound);
BENCHMARK(BM_Freq12F24ToText);
BENCHMARK(BM_Freq12F24ToText_snprintf);

BENCHMARK_MAIN();
