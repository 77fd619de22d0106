// Player-protocol codec against plain oscpack: a meter datagram into a meter pool, and the
// largest coefficient block encoded.
#include "kestrel_MeterPool.h"
#include "kpcp_MeterNotifications.h"
#include "kpcp_PacketDecoder.h"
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
    if (pool.initialize(kMeter, 1, 0, 1, 1, -32768, 1000) != 0) std::abort();
}

std::vector<char> meterDatagram() {
    std::vector<float> values(256);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 256.0f;
    std::vector<char> buffer(1472);
    osc::OutboundPacketStream p(buffer.data(), buffer.size());
    p << osc::BeginMessage("/KESTREL/meter") << 0 << 1 << 0 << 0
      << osc::Blob(values.data(), static_cast<osc::osc_bundle_element_size_t>(values.size() * 4)) << osc::EndMessage;
    buffer.resize(p.Size());
    return buffer;
}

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
        const KPCP::PacketDecoder decoder(reinterpret_cast<const unsigned char*>(datagram.data()), datagram.size());
        if (!decoder.isValid()) std::abort();
        for (const KPCP::OscMessage& m : decoder.messages()) {
            KPCP::IMeterNotification* kind = kinds.getMeterNotification(m.address.c_str());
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
        const osc::int32 meterId = (arg++)->AsInt32();
        const osc::int32 offset = (arg++)->AsInt32();
        const void* blob = nullptr;
        osc::osc_bundle_element_size_t size = 0;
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
        stream.Clear();
        stream << osc::BeginMessage("/KESTREL/setcoef") << 1 << 7 << 2 << 0
               << osc::Blob(block.data(), static_cast<osc::osc_bundle_element_size_t>(block.size()))
               << osc::EndMessage;
        if (stream.Size() != 65584) std::abort();
        benchmark::DoNotOptimize(stream.Data());
    }
}
BENCHMARK(BM_SetCoefOscpackReused);

}  // namespace

BENCHMARK_MAIN();
