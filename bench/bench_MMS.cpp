// Byte-order conversion of an export blob (4,000 mixed parameters, about 64 KiB of data, 3 levels)
// against a flat 32-bit byte swap over as many bytes, and the blob check per tag.
#include "mms_CollectionTagInfo.h"
#include "mms_ExportBlobChecker.h"
#include "mms_TestBlobs.h"
#include "mms_TestHeapManager.h"
#include "mms_Utility.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using MMS_test::TestCollection;
using MMS_test::TestParam;

// Fifty parameters of every kind: bits, bytes, words, integers, floats and strings; arrays of a
// few elements (wide) or of one to three (narrow).
std::vector<TestParam> mixedParams(char prefix, bool wide) {
    const TestParam narrow[] = {
        {"", MMS::MMS_TYPE_U8, 2, 0},     {"", MMS::MMS_TYPE_S16, 2, 0}, {"", MMS::MMS_TYPE_S32, 2, 0},
        {"", MMS::MMS_TYPE_FLOAT, 3, 0},  {"", MMS::MMS_TYPE_BIT, 3, 0}, {"", MMS::MMS_TYPE_U16, 2, 0},
        {"", MMS::MMS_TYPE_STRING, 1, 8}, {"", MMS::MMS_TYPE_U32, 1, 0}, {"", MMS::MMS_TYPE_FLOAT, 1, 0},
        {"", MMS::MMS_TYPE_S8, 3, 0},
    };
    const TestParam arrays[] = {
        {"", MMS::MMS_TYPE_U8, 8, 0},      {"", MMS::MMS_TYPE_S16, 4, 0},  {"", MMS::MMS_TYPE_S32, 4, 0},
        {"", MMS::MMS_TYPE_FLOAT, 8, 0},   {"", MMS::MMS_TYPE_BIT, 12, 0}, {"", MMS::MMS_TYPE_U16, 8, 0},
        {"", MMS::MMS_TYPE_STRING, 1, 24}, {"", MMS::MMS_TYPE_U32, 4, 0},  {"", MMS::MMS_TYPE_FLOAT, 6, 0},
        {"", MMS::MMS_TYPE_S8, 8, 0},
    };
    std::vector<TestParam> params;
    for (int i = 0; i < 50; ++i) {
        TestParam p = wide ? arrays[i % 10] : narrow[i % 10];
        char name[8];
        std::snprintf(name, sizeof name, "%c%d", prefix, i);
        p.name = name;
        params.push_back(p);
    }
    return params;
}

struct Blob {
    std::vector<uint8> tags;
    std::vector<uint8> data;
    uint32 params = 0;     // parameter tags
    uint32 instances = 0;  // parameters counted once per channel block they appear in
};

// Top (1 channel) over 20 collections, each over 3 collections: 80 collections of 50 parameters.
// Shape 0: one channel each, arrays of a few elements (4,000 parameters, about 60 KiB).
// Shape 1: two channels each, one to three elements (14,000 parameter instances, about 70 KiB).
const Blob& blob(int shape) {
    static Blob blobs[2];
    Blob& out = blobs[shape];
    if (!out.tags.empty()) return out;
    const bool wide = shape == 0;
    const uint32 channels = wide ? 1 : 2;
    TestCollection top{"Top", 1, {}, {}};
    for (int i = 0; i < 20; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "M%d", i);
        TestCollection mid{name, channels, mixedParams('m', wide), {}};
        for (int j = 0; j < 3; ++j) {
            std::snprintf(name, sizeof name, "L%d", j);
            mid.children.push_back({name, channels, mixedParams('l', wide), {}});
        }
        top.children.push_back(mid);
    }
    uint32 dataSize = 0;
    out.tags = MMS_test::layoutTags(top, &dataSize);
    out.data.resize(dataSize);
    for (size_t i = 0; i < out.data.size(); ++i) out.data[i] = uint8(i * 31);
    out.params = 80 * 50;
    out.instances = 20 * 50 * channels + 60 * 50 * channels * channels;
    return out;
}

// Each iteration converts to big-endian and back, so the blob is readable again for the next.
void BM_EndianCnvOfExportData(benchmark::State& state) {
    Blob b = blob(int(state.range(0)));
    const uint32 tagSize = uint32(b.tags.size());
    const uint32 dataSize = uint32(b.data.size());
    for (auto _ : state) {
        if (MMS::CollectionTagInfo::endianCnvOfExportData(b.tags.data(), tagSize, b.data.data(), dataSize, 2) != 0 ||
            MMS::CollectionTagInfo::endianCnvOfImportData(b.tags.data(), tagSize, b.data.data(), dataSize, 2) != 0) {
            state.SkipWithError("conversion refused");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * dataSize);
    state.counters["params"] = b.params;
    state.counters["instances"] = b.instances;
    state.counters["data_bytes"] = dataSize;
}
BENCHMARK(BM_EndianCnvOfExportData)->Arg(0)->Arg(1);

// The baseline: a flat 32-bit swap over as many bytes, twice per iteration.
void BM_FlatBswap32Baseline(benchmark::State& state) {
    std::vector<uint8> data = blob(int(state.range(0))).data;
    const size_t words = data.size() / 4;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            uint8* p = data.data();
            for (size_t i = 0; i < words; ++i, p += 4) {
                uint32 v;
                std::memcpy(&v, p, 4);
                v = __builtin_bswap32(v);
                std::memcpy(p, &v, 4);
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * int64_t(data.size()));
}
BENCHMARK(BM_FlatBswap32Baseline)->Arg(0)->Arg(1);

void BM_CheckExportBlob(benchmark::State& state) {
    const Blob& b = blob(0);
    const std::vector<uint8> whole = MMS_test::makeBlob(b.tags, b.data, 0);
    const uint32 tagCount = 1 + 80 + b.params;
    for (auto _ : state) {
        MMS::ExportBlobView view;
        benchmark::DoNotOptimize(MMS::checkExportBlob(whole.data(), uint32(whole.size()), &view));
    }
    state.counters["tags"] = tagCount;
    state.counters["time_per_tag"] =
        benchmark::Counter(tagCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckExportBlob);

} // namespace

int main(int argc, char** argv) {
    // The parameter memory allocates from heap 1: the test heap, before the first benchmark.
    if (!MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "heap 1 is taken\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
