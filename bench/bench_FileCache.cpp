// Packing and unpacking 64 MiB through a "#FILE" block at level 6, against one-shot zlib calls.
#include "fcache_MBDFFileBlock.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace FILECACHE;

namespace {

constexpr size_t kSize = 64u << 20;

// Text-like bytes: words from a small vocabulary, so deflate has work of a realistic kind.
const std::vector<unsigned char>& sample() {
    static const std::vector<unsigned char> bytes = [] {
        static const char* words[] = {"gain ", "mute ", "channel ", "bus ", "-12.5 ", "0.0 ", "preset ",
                                      "scene ", "fader\n", "eq ", "dyn ", "send ", "48000 ", "on ", "off\n"};
        std::mt19937 rng(42);
        std::vector<unsigned char> out;
        out.reserve(kSize);
        while (out.size() < kSize) {
            const char* w = words[rng() % (sizeof words / sizeof words[0])];
            for (; *w != '\0' && out.size() < kSize; ++w) {
                out.push_back(static_cast<unsigned char>(*w));
            }
        }
        return out;
    }();
    return bytes;
}

struct SourceFile {
    SourceFile() {
        dir = "/tmp/bench_FileCache_" + std::to_string(::getpid());
        (void)FileAccessor::makeDir(dir.c_str());
        FILE* f = std::fopen((dir + "/data.bin").c_str(), "wb");
        std::fwrite(sample().data(), 1, sample().size(), f);
        std::fclose(f);
    }
    ~SourceFile() { (void)FileAccessor::remove(dir.c_str(), true); }
    std::string dir;
};

SourceFile& source() {
    static SourceFile s;
    return s;
}

class NullSink : public MBDFFileBlock::IFileWriteStrategy {
public:
    uint32 write(const void*, unsigned n, unsigned* written) override {
        *written = n;
        return 0;
    }
};

void BM_PackFileBlock(benchmark::State& state) {
    const std::string& dir = source().dir;
    for (auto _ : state) {
        MBDFFileBlock b;
        if (b.initialize(nullptr, false, dir.c_str(), "data.bin", true, 6, 0x5A, nullptr) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_Compress2(benchmark::State& state) {
    const auto& in = sample();
    std::vector<unsigned char> out(compressBound(in.size()));
    for (auto _ : state) {
        uLongf len = out.size();
        if (compress2(out.data(), &len, in.data(), in.size(), 6) != Z_OK) {
            state.SkipWithError("compress2 failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_UnpackFileBlock(benchmark::State& state) {
    MBDFFileBlock b;
    if (b.initialize(nullptr, false, source().dir.c_str(), "data.bin", true, 6, 0x5A, nullptr) != 0) {
        state.SkipWithError("pack failed");
        return;
    }
    NullSink sink;
    for (auto _ : state) {
        if (b.outputData(sink) != 0) {
            state.SkipWithError("unpack failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_Uncompress(benchmark::State& state) {
    const auto& in = sample();
    std::vector<unsigned char> packed(compressBound(in.size()));
    uLongf packedLen = packed.size();
    if (compress2(packed.data(), &packedLen, in.data(), in.size(), 6) != Z_OK) {
        state.SkipWithError("compress2 failed");
        return;
    }
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        uLongf len = out.size();
        if (uncompress(out.data(), &len, packed.data(), packedLen) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

}  // namespace

BENCHMARK(BM_PackFileBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackFileBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
