// One meter datagram of 1400 bytes with ten blocks handed block by block to a recording
// accessor, through the meter client's reader (the socket's queue left out) and through a
// hand-written walk over the same bytes.
#include "hmdp_Client.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Builds one fixed datagram and measures how long it takes to split it into blocks and deliver
// each to an accessor. Both benchmarks hand the blocks to a Recorder, which notes where the values
// lie without copying them, so the difference lies in the walk. The client variant needs the
// socket layer started and a client initialized first, while the hand-written one works on the
// bytes alone.
constexpr unsigned kBlocks = 10;
constexpr unsigned kValues = 130;  // one byte each: 20 + 10 x (8 + 130) = 1400

// The same eight numbers stand in bytes 4 to 11 of the datagram and in kHead, so a change here has
// to be made there too.
const HMDP::SendProductId kUnit(0x7F, 0, 0, 2, 0, 0, 0, 0);

std::vector<unsigned char> datagram() {
    // 4 + 8 + 4 + 4 = 20 bytes ahead of the first block.
    std::vector<unsigned char> d = {'H', 'M', 'D', 'P', 0x7F, 0, 0, 2, 0, 0, 0, 0, 'P', 'R', 'O', 'C', 0, 0, 0, 0};
    for (unsigned b = 0; b < kBlocks; ++b) {
        const unsigned offset = b * kValues;
        // Bit 0x80 says that another block follows: blocks 0 to 8 begin with 0xA0, the last with
        // 0x20. The offset is stored high byte first, so block 3 at 390 gives 0x01, 0x86. The
        // value count has to fit the final byte, as the one before it is fixed at 0.
        const unsigned char head[8] = {static_cast<unsigned char>(0x20 | (b + 1 < kBlocks ? 0x80 : 0)), 0x41, 0x9C, 0x42,
                                       static_cast<unsigned char>(offset >> 8), static_cast<unsigned char>(offset), 0,
                                       kValues};
        d.insert(d.end(), head, head + 8);
        for (unsigned i = 0; i < kValues; ++i) d.push_back(static_cast<unsigned char>(i + b));
    }
    if (d.size() != 1400) std::abort();
    return d;
}

// Keeps where each block's values are, as a meter copy would start from.
class Recorder : public HMDP::IClientMeterDataAccessor {
public:
    uint32 decodeMeterPacket(const HMDP::MeterDataBlockHeaderEx& header, const unsigned char* data,
                             unsigned size) override {
        record(header.binary(), data, size);
        return 0;
    }
    // Stores the pointer only, so an entry is valid no longer than the bytes the caller passed.
    void record(const unsigned char* header, const unsigned char* data, unsigned size) {
        // The slot wraps after ten blocks, so each datagram overwrites the entries of the one
        // before, while count keeps the running total for the check after the loop.
        Entry& e = entries[count++ % kBlocks];
        e.format = header[0];
        e.offset = unsigned(header[4]) << 8 | header[5];
        e.data = data;
        e.size = size;
    }
    struct Entry {
        unsigned format;
        unsigned offset;
        const unsigned char* data;
        unsigned size;
    };
    Entry entries[kBlocks] = {};
    unsigned count = 0;
};

class Quiet : public HMDP::IHMDPClientCallback {
public:
    uint32 onReceivedMeterPacket(HMDP::HMDPClient&) override { return 0; }
};

bool startSockets() {
    // Runs once, and the sockets are tried only if the kernel layer came up. A failure is
    // remembered, so later calls return false without trying again.
    static const bool started = oswrap_init() == 0 && vsock_wrappedSocketInitModule() == 0;
    return started;
}

void BM_MeterDatagramClient(benchmark::State& state) {
    if (!startSockets()) {
        state.SkipWithError("no socket layer");
        return;
    }
    Recorder recorder;
    Quiet quiet;
    // Declared after the recorder and the callback, so it is destroyed before the objects it was
    // given.
    HMDP::HMDPClient client;
    if (client.initialize(recorder, quiet, "127.0.0.1", kUnit, "PROC", "127.0.0.1", 0) != 0) {
        state.SkipWithError("no socket");
        return;
    }
    const std::vector<unsigned char> d = datagram();
    for (auto _ : state) {
        if (client.readDatagram(d.data(), static_cast<unsigned>(d.size())) != 0) std::abort();
        benchmark::DoNotOptimize(recorder.entries);
    }
    // Ten blocks are due per datagram: 1000 iterations must leave a count of 10000.
    if (recorder.count != state.iterations() * kBlocks) state.SkipWithError("blocks missing");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeterDatagramClient);

// Baseline: the same checks and the same block walk written out over the bytes, each block to
// the same accessor.
void BM_MeterDatagramHandWalk(benchmark::State& state) {
    Recorder recorder;
    HMDP::IClientMeterDataAccessor& accessor = recorder;
    HMDP::MeterDataBlockHeaderEx header;
    const std::vector<unsigned char> d = datagram();
    static const unsigned char kHead[16] = {'H', 'M', 'D', 'P', 0x7F, 0, 0, 2, 0, 0, 0, 0, 'P', 'R', 'O', 'C'};
    // Bytes per value, indexed by the format number.
    static const unsigned kSize[8] = {1, 1, 1, 1, 2, 1, 2, 2};
    for (auto _ : state) {
        const unsigned char* p = d.data();
        const unsigned length = static_cast<unsigned>(d.size());
        if (length < 20 || std::memcmp(p, kHead, 16) != 0) std::abort();
        unsigned pos = 20;
        for (;;) {
            // pos never passes length, because every advance below is checked against the
            // remainder first; the unsigned difference therefore cannot wrap.
            if (length - pos < 8) std::abort();
            const unsigned char* b = p + pos;
            unsigned used = 8;
            // Not taken for this datagram, whose blocks begin with 0xA0 or 0x20, but the test is
            // part of the work being compared.
            if ((b[0] & 0x40) != 0) {
                const unsigned area = unsigned(b[8] & 0x7F) << 8 | b[9];
                if (area > 1024 || 8 + area >= length - pos) std::abort();
                used += area;
            }
            const unsigned format = b[0] & 0x1F;
            // Keeps the index inside the eight entries of kSize.
            if (format > 7) std::abort();
            // Here (0 << 8 | 130) * 1 = 130 bytes.
            const unsigned size = (unsigned(b[6]) << 8 | b[7]) * kSize[format];
            pos += used;
            if (length - pos < size) std::abort();
            (void)header.setBinary(b, 8, nullptr);
            (void)accessor.decodeMeterPacket(header, p + pos, size);
            // Each block moves pos by 8 + 130 = 138, from 20 up to 1400 after the tenth.
            pos += size;
            if ((b[0] & 0x80) == 0) break;
        }
        benchmark::DoNotOptimize(recorder.entries);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeterDatagramHandWalk);

}  // namespace

BENCHMARK_MAIN();
