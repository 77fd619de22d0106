// Text control wire layer: the streaming base64 coder against the library's one-shot coder on a
// 512-byte block, and RAW tokenizing of a set line against a plain split at blanks. The
// tokenizer runs on a counting heap: allocations per line are reported.
// Command layer: a RAW get decoded, bound, run on an array model and answered, against the
// decode alone of the same line.
#include "hlib_base64.h"
#include "hlib_HHeapManager.h"
#include "scp_Base64Coder.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpElementBinary.h"
#include "scp_ScpServerCommandParameter.h"
#include "scp_ScpSessionData.h"
#include "scp_ScpUtil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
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

// One address "PRM:a" over a small array of integers.
class ArrayModel : public SCP::ScpParameter {
public:
    uint32 getIndexFromAddress(unsigned int& index, const SCP::UnicodeString& address) const override {
        if (!address.compare("PRM:a", HLIB::CompareExact)) return 0x80000005u;
        index = 0;
        return 0;
    }
    uint32 getAddress(SCP::UnicodeString& address, unsigned int) const override {
        return address.fromAscii("PRM:a", 5);
    }
    uint32 getValue(HVariant& value, unsigned char, unsigned int, unsigned int x, unsigned int y) const override {
        if (x >= 4 || y >= 4) return 0x80000004u;
        value.setInt32(values[y * 4 + x]);
        return 0;
    }
    uint32 getAttrib(SCP::ScpAddressAttrib& attrib, unsigned int) const override {
        attrib.xnum = 4;
        attrib.ynum = 4;
        return 0;
    }
    int values[16] = {7};
};

const char kGetLine[] = "get PRM:a 0 0\n";

void BM_Command_GetDecodeBindRunReply(benchmark::State& state) {
    CountingHeap& heap = scpHeap();
    ArrayModel parameter;
    SCP::ScpDeviceController device;
    SCP::ScpMeter meter;
    SCP::ScpFileController file;
    SCP::ScpSessionData session;
    (void)session.initialize(1);
    (void)session.start();
    SCP::ScpInfoAccessor info(device, parameter, meter, file, session);
    SCP::ScpServerCommandGET command;
    std::vector<unsigned char> memory(1000);
    SCP::ScpOutputStream stream;
    stream.attach(memory.data(), 1000);
    SCP::ScpAbstractDecoder& decoder = *session.decoderPtr();
    const unsigned int n = sizeof kGetLine - 1;
    auto once = [&] {
        unsigned int consumed = 0;
        uint32 r = decoder.decode(reinterpret_cast<const unsigned char*>(kGetLine), n, consumed);
        r = command.receive(0, decoder.getKeyTable(), decoder.getDataTable(), info);
        if (r == 0) r = command.makeReply(SCP::SCP_FORMAT_RAW, SCP::SCP_ENCODING_ASCII, stream, 0);
        (void)decoder.clearAll();
        return r;
    };
    if (once() != 0) state.SkipWithError("get failed");
    const uint64_t before = heap.allocations.load();
    for (auto _ : state) {
        const uint32 r = once();
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(memory.data());
    }
    if (std::string(reinterpret_cast<char*>(memory.data()), stream.count()) != "OK get PRM:a 0 0 7\n") {
        state.SkipWithError("unexpected reply");
    }
    state.counters["allocs_per_command"] =
        benchmark::Counter(double(heap.allocations.load() - before) / double(state.iterations()));
}

void BM_Command_GetDecodeOnly(benchmark::State& state) {
    (void)scpHeap();
    SCP::ScpDecoderRAW decoder;
    const unsigned int n = sizeof kGetLine - 1;
    unsigned int consumed = 0;
    (void)decoder.decode(reinterpret_cast<const unsigned char*>(kGetLine), n, consumed);
    (void)decoder.clearAll();
    for (auto _ : state) {
        const uint32 r = decoder.decode(reinterpret_cast<const unsigned char*>(kGetLine), n, consumed);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(decoder.getDataTable().getPieceCount());
        (void)decoder.clearAll();
    }
}

}  // namespace

BENCHMARK(BM_Command_GetDecodeBindRunReply);
BENCHMARK(BM_Command_GetDecodeOnly);
BENCHMARK(BM_Base64_Streaming);
BENCHMARK(BM_Base64_Library);
BENCHMARK(BM_RawDecode_Tokenizer);
BENCHMARK(BM_RawDecode_PlainSplit);
BENCHMARK_MAIN();
