// Text control wire layer: the streaming base64 coder against the library's one-shot coder on a
// 512-byte block, and RAW tokenizing of a set line against a plain split at blanks. The
// tokenizer runs on a counting heap: allocations per line are reported.
#include "hlib_base64.h"
#include "hlib_HHeapManager.h"
#include "scp_Base64Coder.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpElementBinary.h"
#include "scp_ScpUtil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

class CountingHeap : public HLIB::IHeapManager {
public:
    const char* getName() const override { return "BenchScpHeap"; }
    uint32 getMaxBlock() const override { return 0xFFFFFFFFu; }
    void* allocateMemory(uint32 size, bool, const char*) override {
        allocations.fetch_add(1, std::memory_order_relaxed);
        return std::malloc(size == 0 ? 1 : size);
    }
    uint32 freeMemory(void* p, bool) override {
        std::free(p);
        return 0;
    }
    std::atomic<uint64_t> allocations{0};
};

CountingHeap& scpHeap() {
    static CountingHeap heap;
    static const bool registered = [] {
        (void)HLIB::SubscribeHeapId(24, heap);
        SCP::setScpHeapId(24);
        return true;
    }();
    (void)registered;
    return heap;
}

const std::vector<unsigned char>& block() {
    static const std::vector<unsigned char> b = [] {
        std::vector<unsigned char> d(512);
        std::mt19937 rng(59);
        for (auto& x : d) x = static_cast<unsigned char>(rng());
        return d;
    }();
    return b;
}

class TextSink : public SCP::Base64DataSink {
public:
    explicit TextSink(char* out) : m_out(out), m_n(0) {}
    uint32 pushbyte(unsigned char b) override {
        m_out[m_n++] = static_cast<char>(b);
        return 0;
    }
    unsigned int totalsize() override { return m_n; }

private:
    char* m_out;
    unsigned int m_n;
};

class TextSource : public SCP::Base64DataSource {
public:
    TextSource(const char* text, unsigned int n) : m_text(text), m_n(n), m_pos(0) {}
    uint32 pullbyte(unsigned char& b) override {
        if (m_pos >= m_n) return 0x80000002u;
        b = static_cast<unsigned char>(m_text[m_pos++]);
        return 0;
    }
    unsigned int totalsize() override { return m_n; }
    unsigned int readpos() override { return m_pos; }

private:
    const char* m_text;
    unsigned int m_n;
    unsigned int m_pos;
};

void BM_Base64_Streaming(benchmark::State& state) {
    const auto& b = block();
    char text[700];
    unsigned char back[512];
    for (auto _ : state) {
        SCP::Base64EncodeSrc src(b.data(), 512);
        TextSink sink(text);
        (void)SCP::Base64Encoder::encode(src, sink);
        TextSource tsrc(text, sink.totalsize());
        SCP::Base64DecodeSink bsink(back, sizeof back);
        (void)SCP::Base64Decoder::decode(tsrc, bsink);
        benchmark::DoNotOptimize(back);
    }
    if (std::memcmp(back, b.data(), 512) != 0) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}

void BM_Base64_Library(benchmark::State& state) {
    const auto& b = block();
    char text[700];
    unsigned char back[512];
    for (auto _ : state) {
        uint32 n = 0, m = 0;
        (void)hlib_encodeBase64(text, &n, sizeof text, b.data(), 512);
        (void)hlib_decodeBase64(back, &m, sizeof back, text, n);
        benchmark::DoNotOptimize(back);
    }
    if (std::memcmp(back, b.data(), 512) != 0) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}

const char kLine[] = "set MIXER:Current/InCh/Fader/Level 0 0 -1000\n";

void BM_RawDecode_Tokenizer(benchmark::State& state) {
    CountingHeap& heap = scpHeap();
    SCP::ScpDecoderRAW decoder;
    const unsigned int n = sizeof kLine - 1;
    unsigned int consumed = 0;
    // The first line may reserve; the counted ones must not.
    (void)decoder.decode(reinterpret_cast<const unsigned char*>(kLine), n, consumed);
    (void)decoder.clearAll();
    const uint64_t before = heap.allocations.load();
    for (auto _ : state) {
        const uint32 r = decoder.decode(reinterpret_cast<const unsigned char*>(kLine), n, consumed);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(decoder.getDataTable().getPieceCount());
        (void)decoder.clearAll();
    }
    if (decoder.getDataTable().getPieceCount() != 0) state.SkipWithError("not cleared");
    state.counters["allocs_per_line"] =
        benchmark::Counter(double(heap.allocations.load() - before) / double(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

// The same bytes split at blanks into fixed buffers, the line end ending the command.
void BM_RawDecode_PlainSplit(benchmark::State& state) {
    const unsigned int n = sizeof kLine - 1;
    char tokens[63][64];
    for (auto _ : state) {
        unsigned int count = 0, len = 0;
        for (unsigned int i = 0; i < n; ++i) {
            const char c = kLine[i];
            if (c == ' ' || c == '\n') {
                if (len > 0 && count < 63) {
                    tokens[count++][len] = '\0';
                }
                len = 0;
                if (c == '\n') break;
                continue;
            }
            if (len < 63 && count < 63) tokens[count][len++] = c;
        }
        benchmark::DoNotOptimize(tokens);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_Base64_Streaming);
BENCHMARK(BM_Base64_Library);
BENCHMARK(BM_RawDecode_Tokenizer);
BENCHMARK(BM_RawDecode_PlainSplit);
BENCHMARK_MAIN();
