// The floor of the send path's item-by-item encoding, in a source of its own: the write view
// it uses must not change how the compiler treats the multiplexer's view in the other source.
#include "bench_comctrl_frames.h"
#include "comctrl_FakeVCom.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The least the item-by-item encoders can cost: the same calls through a write view, but one
// over a flat 15000-byte chunk with no ring, no commit and no flush through a staging area; the
// chunk goes to the same socket when full. What the multiplexer costs beyond this is its own.
class ChunkView final : public ComControl::IWriteBuffer {
public:
    // Reserves a frame header in front of the next message; false when the chunk must go first.
    bool begin() {
        if (m_used + kFrameSize > kChunk) return false;
        m_frame = m_used;
        m_used += 8;
        return true;
    }
    void end(unsigned size) {
        std::memcpy(m_chunk + m_frame, "M001", 4);
        put32(m_chunk + m_frame + 4, size);
    }
    uint32 flush(FakeVCom& sock) {
        unsigned sent = 0;
        const uint32 r = sock.send(m_chunk, m_used, sent);
        m_used = 0;
        return r;
    }
    unsigned size() const override { return kChunk - m_used; }
    uint32 put(unsigned offset, unsigned char byte) override { return write(offset, &byte, 1, nullptr); }
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override {
        unsigned char* at = exportableArea(offset, length);
        if (at == nullptr) return 0x80000006u;
        std::memcpy(at, data, length);
        if (written != nullptr) *written = length;
        return 0;
    }
    unsigned char* exportableArea(unsigned offset, unsigned length) override {
        return uint64(m_used) + offset + length <= kChunk ? m_chunk + m_used + offset : nullptr;
    }
    uint32 finish(unsigned length) override {
        m_used += length;
        return 0;
    }

private:
    unsigned char m_chunk[kChunk];
    unsigned m_used = 0;
    unsigned m_frame = 0;
};

void BM_SendPathItemCallsFloor(benchmark::State& state) {
    FakeVCom sock;
    auto view = std::make_unique<ChunkView>();
    SetParameter m;
    auto sendAll = [&] {
        sock.clearSent();
        for (int i = 0; i < kMessages; ++i) {
            if (!view->begin()) {
                if (view->flush(sock) != 0 || !view->begin()) std::abort();
            }
            m.address[1] = static_cast<uint32>(i);
            unsigned pos = 0;
            if (encode(*view, m, &pos) != 0) std::abort();
            view->end(pos);
        }
        if (view->flush(sock) != 0) std::abort();
    };
    sendAll();
    for (auto _ : state) {
        sendAll();
        benchmark::DoNotOptimize(sock.sent().data());
    }
    if (sock.sent() != referenceStream()) state.SkipWithError("the stream differs from the plain one");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_SendPathItemCallsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
