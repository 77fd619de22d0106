// Component-information JSON: the whole reading of a 224-address descriptor against the bare parse
// of the same text by the JSON library, and the conversion of an already parsed document alone.
#include "pdb_ComponentInfoJSONSample.h"
#include "pdb_ComponentInfoParserJSON.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

std::string const& sampleText() {
    static std::string const text = PDB_SAMPLE::document();
    return text;
}

void BM_ParseComponentInfoJSON(benchmark::State& state) {
    char const* const text = sampleText().c_str();
    for (auto _ : state) {
        PDB::ComponentInfo info = PDB::parseComponentInfoJSON(text);
        benchmark::DoNotOptimize(info.addressNum());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sampleText().size()));
}
BENCHMARK(BM_ParseComponentInfoJSON);

void BM_BareJsonParse(benchmark::State& state) {
    char const* const text = sampleText().c_str();
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sampleText().size()));
}
BENCHMARK(BM_BareJsonParse);

void BM_FromJsonOnly(benchmark::State& state) {
    nlohmann::json const document = nlohmann::json::parse(sampleText());
    for (auto _ : state) {
        PDB::ComponentInfo info;
        PDB::from_json(document, info);
        benchmark::DoNotOptimize(info.addressNum());
    }
}
BENCHMARK(BM_FromJsonOnly);

}  // namespace

BENCHMARK_MAIN();
