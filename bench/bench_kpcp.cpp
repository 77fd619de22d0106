// Player-protocol codec against plain oscpack: a meter datagram into a meter pool, and the
// largest coefficient block encoded.
#include "kestrel_MeterPool.h"
#include "kpcp_MeterNotifications.h"
#include "kpcp_PacketDecoder.h"
#include "kpcp_CommandSender.h"
#include "kpcp_FakePlayer.h"
#include "kpcp_PacketEncoder.h"

#include <benchmark/benchmark.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <cstdlib>
#include <vector>

namespace {

// 256 linear floats: a 1024-byte meter blob.
const KESTREL::MeterArrayInfo kMeter[] = {{{PARRAY::kTypeFLOAT, 256, 0, 0}, "level", "In", 0, 0}};

void initPool(KESTREL::MeterPool& pool) {
    // A non-zero result ends the process, because both meter benchmarks write into this pool and
    // would otherwise time failing calls.
    if (pool.initialize(kMeter, 1, 0, 1, 1, -32768, 1000) != 0) std::abort();
}

// Builds the message that both meter benchmarks read. The padded address takes 16 bytes, the type
// tags 8, the four integers 16 and the blob 4 + 1024, which makes 1068 bytes.
std::vector<char> meterDatagram() {
    std::vector<float> values(256);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 256.0f;
    // The stream writes into storage it does not own, so the buffer starts larger than the
    // message. It is cut to p.Size() after EndMessage, because the readers take the vector's size
    // as the datagram length.
    std::vector<char> buffer(1472);
    osc::OutboundPacketStream p(buffer.data(), buffer.size());
    p << osc::BeginMessage("/KESTREL/meter") << 0 << 1 << 0 << 0
      << osc::Blob(values.data(), static_cast<osc::osc_bundle_element_size_t>(values.size() * 4)) << osc::EndMessage;
    buffer.resize(p.Size());
    return buffer;
}

// Carries a decoded meter notification into the pool. It holds a reference, so the pool must
// outlive it. The first two arguments of a meter notification are dropped and the pool's result is
// returned unchanged.
class PoolWriter : public KPCP::IMeterNotificationProcessor {
public:
    explicit PoolWriter(KESTREL::MeterPool& pool) : m_pool(pool) {}
    uint32 processMeterNotification(uint32, uint32, uint32 meterId, uint32 offset, uint32 count,
                                    const unsigned char* bytes) override {
        return m_pool.setRawMeterDataBinary(meterId, offset, count, bytes);
    }
    uint32 processPlayerStatusNotification(uint32, uint32, uint32, uint32, uint32, uint32, uint32, uint32, uint32,
                                           uint32, const void*, uint32, int32, int32, uint32, const void*) override {
        return 0;
    }

private:
    KESTREL::MeterPool& m_pool;
};

void BM_MeterDatagramKpcp(benchmark::State& state) {
    KESTREL::MeterPool pool;
    initPool(pool);
    PoolWriter writer(pool);
    KPCP::MeterNotificationCollection kinds;
    (void)kinds.createMeterNotificationMap();
    const std::vector<char> datagram = meterDatagram();
    for (auto _ : state) {
        // The decoder is built inside the loop so that parsing is part of the measured time, while
        // the pool, the notification map and the datagram are prepared once outside it.
        const KPCP::PacketDecoder decoder(reinterpret_cast<const unsigned char*>(datagram.data()), datagram.size());
        if (!decoder.isValid()) std::abort();
        for (const KPCP::OscMessage& m : decoder.messages()) {
            KPCP::IMeterNotification* kind = kinds.getMeterNotification(m.address.c_str());
            // An address without a handler and a handler that reports an error both abort, so a
            // finished run means that each message was processed with result 0.
            if (kind == nullptr || kind->process(&writer, &m.arguments) != 0) std::abort();
        }
    }
}
BENCHMARK(BM_MeterDatagramKpcp);

// Baseline: oscpack's reader over the same datagram, its arguments taken in place.
void BM_MeterDatagramOscpack(benchmark::State& state) {
    KESTREL::MeterPool pool;
    initPool(pool);
    const std::vector<char> datagram = meterDatagram();
    for (auto _ : state) {
        const osc::ReceivedPacket packet(datagram.data(), datagram.size());
        const osc::ReceivedMessage m(packet);
        auto arg = m.ArgumentsBegin();
        (void)(arg++)->AsInt32();
        (void)(arg++)->AsInt32();
        // The two reads before this one step over the leading integers, since the argument
        // iterator moves forward one at a time. They still check the type tag, as AsInt32 does.
        const osc::int32 meterId = (arg++)->AsInt32();
        const osc::int32 offset = (arg++)->AsInt32();
        const void* blob = nullptr;
        osc::osc_bundle_element_size_t size = 0;
        // AsBlob yields a pointer into the datagram and the length in bytes, here 1024, so the
        // pool call below reads straight from the received buffer.
        arg->AsBlob(blob, size);
        if (pool.setRawMeterDataBinary(static_cast<uint32>(meterId), static_cast<uint32>(offset),
                                       static_cast<uint32>(size), blob) != 0) {
            std::abort();
        }
    }
}
BENCHMARK(BM_MeterDatagramOscpack);

void BM_SetCoefPacketEncoder(benchmark::State& state) {
    std::vector<unsigned char> block(65536, 0x5A);
    const std::vector<HVariant> args = {HVariant(1), HVariant(7u), HVariant(2u), HVariant(0u),
                                        HVariant(block.data(), static_cast<unsigned int>(block.size()))};
    for (auto _ : state) {
        const KPCP::PacketEncoder encoder("/KESTREL/setcoef", args);
        // The 16-character address needs a terminator and so pads to 20 bytes. With 8 for the type
        // tags, 16 for the integers and 4 + 65536 for the blob this gives 65584.
        if (encoder.getPacketSize() != 65584) std::abort();
        benchmark::DoNotOptimize(encoder.getPacket());
    }
}
BENCHMARK(BM_SetCoefPacketEncoder);

// Baseline: oscpack's writer over one reused buffer.
void BM_SetCoefOscpackReused(benchmark::State& state) {
    std::vector<unsigned char> block(65536, 0x5A);
    std::vector<char> buffer(65792);
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    for (auto _ : state) {
        // Rewinds the stream to the start of the buffer. Without it the second message would go
        // behind the first, and 65792 bytes cannot hold two of 65584.
        stream.Clear();
        stream << osc::BeginMessage("/KESTREL/setcoef") << 1 << 7 << 2 << 0
               << osc::Blob(block.data(), static_cast<osc::osc_bundle_element_size_t>(block.size()))
               << osc::EndMessage;
        if (stream.Size() != 65584) std::abort();
        benchmark::DoNotOptimize(stream.Data());
    }
}
BENCHMARK(BM_SetCoefOscpackReused);

// A blocking loopback TCP stream to the fake player, as the sender's connection.
class BlockingConnection : public VCOM::IVCom {
public:
    explicit BlockingConnection(unsigned short port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // A failed socket() needs no test of its own, because connect() on descriptor -1 fails as
        // well and ends here.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    }
    ~BlockingConnection() override { ::close(m_fd); }
    int fd() const { return m_fd; }

    uint32 start(unsigned int, VCOM::IVComWakeupFunction&) override { return 0; }
    uint32 stop() override { return 0; }
    unsigned int getUserId() const override { return 0; }
    unsigned int numOfConnection() const override { return 1; }
    unsigned int capacityOfConnection() const override { return 1; }
    IVCom* getSession(signed char) override { return this; }
    // The socket layer's send stream size.
    unsigned int getRemainSendBuff() const override { return 15000; }
    bool isConnected() const override { return true; }
    uint32 receive(unsigned char*, unsigned int, unsigned int& got) override {
        got = 0;
        return 0;
    }
    // Makes one blocking send and reports through sent how much the kernel took, which may be less
    // than length. Empty input succeeds with sent at 0, and an error also leaves sent at 0.
    // MSG_NOSIGNAL turns a closed peer into an error result instead of SIGPIPE.
    uint32 send(unsigned char const* data, unsigned int length, unsigned int& sent) override {
        sent = 0;
        if (data == nullptr || length == 0) return 0;
        const ssize_t n = ::send(m_fd, data, length, MSG_NOSIGNAL);
        if (n < 0) return 0x80000000u;
        sent = static_cast<unsigned int>(n);
        return 0;
    }
    uint32 disconnect() override { return 0; }
    uint32 runCallback(VCOM::IVComCallback&) override { return 0; }

private:
    int m_fd = -1;
};

constexpr uint32 kTransfer = 150000;

// 150,000 coefficient bytes as three setCoef frames through the command sender.
void BM_TransferCommandSender(benchmark::State& state) {
    kpcp_test::FakePlayer player;
    // Declared after the player, so it is destroyed first and its socket closes while the player
    // still exists.
    BlockingConnection conn(player.port());
    KPCP::CommandSender sender;
    (void)sender.initialize(conn);
    std::vector<unsigned char> array(kTransfer, 0x3C);
    for (auto _ : state) {
        for (uint32 i = 0; i < kTransfer; i += 65536) {
            const uint32 n = std::min<uint32>(kTransfer - i, 65536);
            // The first argument is true for the last block. The offsets are 0, 65536 and 131072;
            // at the last one 18928 bytes remain, which is at most 65536, while 84464 remain at
            // the second.
            if (sender.setCoef(kTransfer - i <= 65536, 9, 2, i, array.data() + i, n) != 0) std::abort();
        }
        player.clear();
    }
    (void)sender.finalize();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTransfer);
}
BENCHMARK(BM_TransferCommandSender);

// Baseline: the same frames, encoded once, through a blocking send() loop.
void BM_TransferSendLoop(benchmark::State& state) {
    kpcp_test::FakePlayer player;
    BlockingConnection conn(player.port());
    std::vector<unsigned char> array(kTransfer, 0x3C);
    std::vector<std::vector<unsigned char>> frames;
    for (uint32 i = 0; i < kTransfer; i += 65536) {
        const uint32 n = std::min<uint32>(kTransfer - i, 65536);
        const KPCP::PacketEncoder e("/KESTREL/setcoef",
                                    {HVariant(kTransfer - i <= 65536 ? 1 : 0), HVariant(9u), HVariant(2u), HVariant(i),
                                     HVariant(array.data() + i, n)});
        // A frame is the packet size from le32 followed by the packet itself. The bytes are copied
        // into f because the encoder ends with this pass of the loop.
        std::vector<unsigned char> f = kpcp_test::le32(static_cast<uint32_t>(e.getPacketSize()));
        f.insert(f.end(), e.getPacket(), e.getPacket() + e.getPacketSize());
        frames.push_back(std::move(f));
    }
    for (auto _ : state) {
        for (const auto& f : frames) {
            size_t done = 0;
            // send() may accept part of a frame, so the loop continues from done until the whole
            // frame is out.
            while (done < f.size()) {
                const ssize_t n = ::send(conn.fd(), f.data() + done, f.size() - done, MSG_NOSIGNAL);
                if (n <= 0) std::abort();
                done += static_cast<size_t>(n);
            }
        }
        player.clear();
    }
    // Counts coefficient bytes without prefixes and message headers, as the command-sender
    // benchmark does, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTransfer);
}
BENCHMARK(BM_TransferSendLoop);

}  // namespace

BENCHMARK_MAIN();
