// The OSC server's wire side against plain oscpack: decoding and parsing a typical request, and
// encoding a two-argument answer.
#include "hosc_OscPacketDecoder.h"
#include "hosc_OscWireFormat.h"

#include <benchmark/benchmark.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <vector>

using namespace HOSC;

namespace {

const char kRequest[] = "/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1";

const std::vector<char>& requestBytes() {
    static const std::vector<char> bytes = [] {
        std::vector<char> buffer(256);
        osc::OutboundPacketStream s(buffer.data(), buffer.size());
        s << osc::BeginMessage(kRequest) << static_cast<osc::int32>(-120) << osc::EndMessage;
        buffer.resize(s.Size());
        return buffer;
    }();
    return bytes;
}

void BM_DecodeParse_Oscpack(benchmark::State& state) {
    const std::vector<char>& bytes = requestBytes();
    for (auto _ : state) {
        osc::ReceivedPacket packet(bytes.data(), bytes.size());
        if (packet.IsBundle()) continue;
        osc::ReceivedMessage message(packet);
        benchmark::DoNotOptimize(message.AddressPattern());
        for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it) {
            if (it->IsInt32()) benchmark::DoNotOptimize(it->AsInt32());
        }
    }
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_DecodeParse_Oscpack);

class ParsingHandler : public IOscMessageHandler {
public:
    ParsingHandler() : wire(NETWORK_ORIGIN_1, true, true) {}
    void onOscMessage(const OscMessageData& message) override {
        OscErrorId error;
        benchmark::DoNotOptimize(wire.addressPatternToCommand(message.address, &head, &error));
        benchmark::DoNotOptimize(message.args.data());
    }
    OscWireFormat wire;
    OscCommandData head;
};

void BM_DecodeParse_Hosc(benchmark::State& state) {
    const std::vector<char>& bytes = requestBytes();
    const uint8* data = reinterpret_cast<const uint8*>(bytes.data());
    ParsingHandler handler;
    OscMessageData scratch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            OscPacketDecoder::decodePacket(data, static_cast<uint32>(bytes.size()), scratch, handler));
    }
    state.SetLabel(handler.head.address);
}
BENCHMARK(BM_DecodeParse_Hosc);

// The decoder alone, without the address parse.
class NullHandler : public IOscMessageHandler {
public:
    void onOscMessage(const OscMessageData& message) override { benchmark::DoNotOptimize(message.args.data()); }
};

void BM_Decode_Hosc(benchmark::State& state) {
    const std::vector<char>& bytes = requestBytes();
    const uint8* data = reinterpret_cast<const uint8*>(bytes.data());
    NullHandler handler;
    OscMessageData scratch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            OscPacketDecoder::decodePacket(data, static_cast<uint32>(bytes.size()), scratch, handler));
    }
}
BENCHMARK(BM_Decode_Hosc);

const char kAnswer[] = "/hosc:ok/set/PROC:Component/1/OBA/Object/Fader/Level/1";

void BM_EncodeAnswer_Oscpack(benchmark::State& state) {
    char buffer[1472];
    for (auto _ : state) {
        osc::OutboundPacketStream s(buffer, sizeof buffer);
        s << osc::BeginMessage(kAnswer) << static_cast<osc::int32>(-120) << "-12.0" << osc::EndMessage;
        benchmark::DoNotOptimize(s.Size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EncodeAnswer_Oscpack);

OscCommandData answerHead() {
    OscCommandData head;
    head.kind = "ok";
    head.command = "set";
    head.address = "PROC:Component/1/OBA/Object/Fader/Level";
    head.x = "0";
    return head;
}

std::vector<HVariant> answerArgs() {
    std::vector<HVariant> args;
    args.emplace_back(-120);
    args.emplace_back("-12.0", 5u);
    return args;
}

// Addressing the answer from its head, then writing it.
void BM_EncodeAnswer_Hosc(benchmark::State& state) {
    const OscWireFormat wire(NETWORK_ORIGIN_1, true, true);
    const OscCommandData head = answerHead();
    const std::vector<HVariant> args = answerArgs();
    OscMessageData message;
    char buffer[1472];
    for (auto _ : state) {
        (void)wire.commandToMessage(head, args, &message);
        osc::OutboundPacketStream s(buffer, sizeof buffer);
        benchmark::DoNotOptimize(OscWireFormat::addMessageToPacket(message, s));
        benchmark::DoNotOptimize(s.Size());
        benchmark::ClobberMemory();
    }
    state.SetLabel(message.address);
}
BENCHMARK(BM_EncodeAnswer_Hosc);

// Writing an answer already addressed.
void BM_WriteMessage_Hosc(benchmark::State& state) {
    const OscWireFormat wire(NETWORK_ORIGIN_1, true, true);
    OscMessageData message;
    (void)wire.commandToMessage(answerHead(), answerArgs(), &message);
    char buffer[1472];
    for (auto _ : state) {
        osc::OutboundPacketStream s(buffer, sizeof buffer);
        benchmark::DoNotOptimize(OscWireFormat::addMessageToPacket(message, s));
        benchmark::DoNotOptimize(s.Size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteMessage_Hosc);

}  // namespace

BENCHMARK_MAIN();
