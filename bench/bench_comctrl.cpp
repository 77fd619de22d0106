// The unit link's send and receive paths: 100,000 SetParameter messages encoded through the
// multiplexer's write view and flushed, or delivered in 10000-byte reads and decoded item by
// item, against plain big-endian stores and loads of the same bytes. Both sides of each pair
// go through the same in-memory socket.
#include "bench_comctrl_frames.h"
#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_ESP.h"
#include "comctrl_FakeVCom.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The socket takes a 15000-byte chunk each time it has room again, as a TCP socket whose peer
// keeps up does; meanwhile the frames wait in the ring. encodeMessage writes one 84-byte message
// into the view.
template <class Encode>
void runSendPathEsp(benchmark::State& state, Encode encodeMessage, bool checkStream) {
    FakeVCom sock;
    ComControl::ESP esp(1, 0x10000);
    (void)esp.setCorePort(&sock);
    (void)esp.registerVPortObserver(0, "M001", nullptr);
    (void)esp.openPort(0);
    SetParameter m;
    auto sendAll = [&] {
        sock.clearSent();
        sock.setSendSpace(0);
        size_t pending = 0;
        for (int i = 0; i < kMessages; ++i) {
            m.address[1] = static_cast<uint32>(i);
            ComControl::IWriteBuffer* view = esp.getTxBuffer();
            unsigned pos = 0;
            if (view == nullptr || encodeMessage(*view, m, &pos) != 0 || esp.triggerTxBuffer("M001") != 0) std::abort();
            pending += kFrameSize;
            if (pending >= kChunk) {
                sock.setSendSpace(kChunk);
                (void)esp.onSent();
                sock.setSendSpace(0);
                pending -= kChunk;
            }
        }
        sock.setSendSpace(kChunk);
        while (pending > 0) {
            (void)esp.onSent();
            pending -= std::min<size_t>(pending, kChunk);
        }
    };
    sendAll();  // the socket's record grows to its full size outside the timing
    for (auto _ : state) {
        sendAll();
        benchmark::DoNotOptimize(sock.sent().data());
    }
    if (checkStream && sock.sent() != referenceStream()) state.SkipWithError("the stream differs from the plain one");
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_SendPathEsp(benchmark::State& state) {
    auto message = [](ComControl::IWriteBuffer& view, const SetParameter& m, unsigned* pos) { return encode(view, m, pos); };
    runSendPathEsp(state, message, true);
}
BENCHMARK(BM_SendPathEsp)->Unit(benchmark::kMillisecond);

// The multiplexer's own share of the send path: the same frames, views, commits and flushes, but
// only the message's header and length are written (its items are whatever the ring held).
void BM_SendPathEspFramesOnly(benchmark::State& state) {
    auto headerOnly = [](ComControl::IWriteBuffer& view, const SetParameter&, unsigned* pos) {
        uint32 r = ComControl::cnpMakeHeaderAndCommand(view, pos, 0x011101, 8);
        *pos = kMessageSize;
        return r != 0 ? r : ComControl::cnpMakeFinish(view, pos);
    };
    runSendPathEsp(state, headerOnly, false);
}
BENCHMARK(BM_SendPathEspFramesOnly)->Unit(benchmark::kMillisecond);

// Baseline: the same frames stored into a 15000-byte chunk, which goes to the socket when full.
void BM_SendPathPlainStores(benchmark::State& state) {
    FakeVCom sock;
    unsigned char chunk[kChunk];
    SetParameter m;
    auto sendAll = [&] {
        sock.clearSent();
        unsigned used = 0;
        for (int i = 0; i < kMessages; ++i) {
            if (used + kFrameSize > kChunk) {
                unsigned sent = 0;
                if (sock.send(chunk, used, sent) != 0) std::abort();
                used = 0;
            }
            m.address[1] = static_cast<uint32>(i);
            used = static_cast<unsigned>(plainFrame(chunk + used, m) - chunk);
        }
        unsigned sent = 0;
        if (sock.send(chunk, used, sent) != 0) std::abort();
    };
    sendAll();
    for (auto _ : state) {
        sendAll();
        benchmark::DoNotOptimize(sock.sent().data());
    }
    if (sock.sent() != referenceStream()) state.SkipWithError("the stream differs from the reference");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_SendPathPlainStores)->Unit(benchmark::kMillisecond);

// Decodes every item of one message into a running sum, as a service would read them.
class Decoder : public ComControl::IPortObserver {
public:
    uint32 event(ComControl::IWriteBuffer&, unsigned*, const unsigned char* data, unsigned length,
                 unsigned char*) override {
        using namespace ComControl;
        unsigned command = 0;
        if (data == nullptr || cnpGetCommand(data, length, 0x11, &command) != 0) std::abort();
        cnpGetHndl c;
        (void)cnpGetResetData(data, &c);
        uint16 uniqId = 0, kind = 0;
        uint32 address[2], xy[2], factor = 0, value = 0;
        const void* name = nullptr;
        const void* element = nullptr;
        unsigned nameCount = 0, elementCount = 0;
        uint32 r = cnpGetDataValue(data, &c, 0x12, &uniqId, 1);
        r |= cnpGetDataPtr(data, &c, true, &name, &nameCount);
        r |= cnpGetDataPtr(data, &c, true, &element, &elementCount);
        r |= cnpGetDataValue(data, &c, 0x12, &kind, 1);
        r |= cnpGetDataValue(data, &c, 0x14, address, 2);
        r |= cnpGetDataValue(data, &c, 0x14, xy, 2);
        r |= cnpGetDataValue(data, &c, 0x14, &factor, 1);
        r |= cnpGetDataValue(data, &c, 0x14, &value, 1);
        if (r != 0) std::abort();
        sum += command + uniqId + nameCount + elementCount + kind + address[0] + address[1] + xy[0] + xy[1] + factor +
               value + static_cast<const unsigned char*>(name)[0];
        return 0;
    }
    uint32 onSendBufferReady(ComControl::IWriteBuffer&, unsigned*, unsigned char*) override { return 0; }
    uint64 sum = 0;
};

void BM_ReceivePathEsp(benchmark::State& state) {
    const Bytes stream = referenceStream();
    FakeVCom sock;
    Decoder decoder;
    ComControl::ESP esp(1, 0x10000);
    (void)esp.setCorePort(&sock);
    (void)esp.registerVPortObserver(0, "M001", &decoder);
    (void)esp.openPort(0);
    for (auto _ : state) {
        decoder.sum = 0;
        for (size_t at = 0; at < stream.size(); at += kRead) {
            sock.feed(stream.data() + at, std::min<size_t>(kRead, stream.size() - at));
            if (esp.onReceived() != 0) std::abort();
        }
        benchmark::DoNotOptimize(decoder.sum);
    }
    state.counters["sum"] = static_cast<double>(decoder.sum);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ReceivePathEsp)->Unit(benchmark::kMillisecond);

inline uint32 get32(const unsigned char* p) {
    uint32 v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}
inline uint16 get16(const unsigned char* p) {
    uint16 v;
    std::memcpy(&v, p, 2);
    return ntohs(v);
}

// Baseline: the same reads from the same socket; frames put together across reads in a buffer
// of their own and their fields loaded in place.
void BM_ReceivePathPlainLoads(benchmark::State& state) {
    const Bytes stream = referenceStream();
    FakeVCom sock;
    std::vector<unsigned char> in(kRead);
    std::vector<unsigned char> frame(kFrameSize);
    uint64 sum = 0;
    for (auto _ : state) {
        sum = 0;
        unsigned have = 0;
        for (size_t at = 0; at < stream.size(); at += kRead) {
            sock.feed(stream.data() + at, std::min<size_t>(kRead, stream.size() - at));
            unsigned got = 0;
            (void)sock.receive(in.data(), kRead, got);
            for (unsigned i = 0; i < got;) {
                const unsigned need = (have < 8 ? 8 : 8 + get32(frame.data() + 4)) - have;
                const unsigned n = std::min(need, got - i);
                std::memcpy(frame.data() + have, in.data() + i, n);
                have += n;
                i += n;
                if (have < 8 || have < 8 + get32(frame.data() + 4)) continue;
                const unsigned char* d = frame.data() + 8;
                if (d[0] != 0x11 || get32(d + 1) + 5 != kMessageSize || d[8] != 8) std::abort();
                sum += (get32(d + 4) & 0xFFFFFF) + get16(d + 14) + get32(d + 17) + get32(d + 29) + get16(d + 38) +
                       get32(d + 45) + get32(d + 49) + get32(d + 58) + get32(d + 62) + get32(d + 71) + get32(d + 80) +
                       d[21];
                have = 0;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = static_cast<double>(sum);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ReceivePathPlainLoads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
