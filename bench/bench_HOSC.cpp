// The OSC server against plain oscpack and the socket layer: decoding and parsing a typical
// request, encoding a two-argument answer, the set -> answer and get -> answer round trips on
// loopback (with an array model and with the object component's own model) and the notification
// fan-out to ten clients.
#include "VComUdpSocket.h"
#include "bench_tms_owner.h"
#include "bench_udp_bare.h"
#include "bench_velum_component.h"
#include "hosc_IOscServer.h"
#include "hosc_OscPacketDecoder.h"
#include "hosc_OscScpAdapters.h"
#include "hosc_OscServer.h"
#include "hosc_OscWireFormat.h"
#include "kestrel_IFunction.h"
#include "oak_OakOscParameter.h"
#include "oak_OakPDB.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_PDBLink.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"
#include "vsock_wrappedSocket.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace HOSC;

namespace {

// The same request the round trips send, so their figures can be set beside these. Its address is
// 55 characters, which with the closing NUL fills 56 bytes exactly.
const char kRequest[] = "/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1";

// Encoded once, on the first call, into an oversized buffer that is then cut to the encoded size:
// 56 bytes of address, 4 of type tags (",i" padded) and 4 of integer make 64. The static storage
// outlives the benchmarks, so views into the datagram stay valid after a timing loop ends.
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

// The plain oscpack figure: it reads the header and walks the arguments but leaves the address as
// one string, without splitting it into command, address and indexes.
void BM_DecodeParse_Oscpack(benchmark::State& state) {
    const std::vector<char>& bytes = requestBytes();
    for (auto _ : state) {
        osc::ReceivedPacket packet(bytes.data(), bytes.size());
        if (packet.IsBundle()) continue;
        osc::ReceivedMessage message(packet);
        benchmark::DoNotOptimize(message.AddressPattern());
        for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it) {
            // The type is tested first because AsInt32 throws on an argument with another type
            // tag.
            if (it->IsInt32()) benchmark::DoNotOptimize(it->AsInt32());
        }
    }
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_DecodeParse_Oscpack);

// The server's parse of a request: its head as views into the datagram.
class ParsingHandler : public IOscMessageHandler {
public:
    ParsingHandler() : wire(NETWORK_ORIGIN_1, true, true) {}
    void onOscMessage(const OscMessageData&) override {}
    // The parse result and the argument pointer are handed to DoNotOptimize so that the compiler
    // cannot drop the decoding as unused work. The view is a member, which lets the benchmark read
    // it once the loop is over.
    void onOscReceived(std::string_view address, OscMessageData& message) override {
        OscErrorId error;
        benchmark::DoNotOptimize(wire.parseAddressPattern(address, &view, &error));
        benchmark::DoNotOptimize(message.args.data());
    }
    OscWireFormat wire;
    OscCommandView view;
};

// Decodes and parses in one pass: decodePacket calls the handler, which runs the address parse on
// the pattern just decoded. The scratch message and the handler live outside the loop, so their
// construction is not timed.
void BM_DecodeParse_Hosc(benchmark::State& state) {
    const std::vector<char>& bytes = requestBytes();
    const uint8* data = reinterpret_cast<const uint8*>(bytes.data());
    ParsingHandler handler;
    OscMessageData scratch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            OscPacketDecoder::decodePacket(data, static_cast<uint32>(bytes.size()), scratch, handler));
    }
    // The view still points into the static request bytes, so it can be read here. The label also
    // shows that the parse found the address.
    state.SetLabel(std::string(handler.view.address));
}
BENCHMARK(BM_DecodeParse_Hosc);

// The address parse alone, on the request's address pattern.
void BM_Parse_Hosc(benchmark::State& state) {
    const OscWireFormat wire(NETWORK_ORIGIN_1, true, true);
    OscCommandView view;
    OscErrorId error;
    std::string_view pattern(kRequest);
    for (auto _ : state) {
        // Passing the pattern as a modifiable value makes the compiler assume it may have changed,
        // so the parse of a constant address cannot be moved out of the loop.
        benchmark::DoNotOptimize(pattern);
        benchmark::DoNotOptimize(wire.parseAddressPattern(pattern, &view, &error));
    }
    state.SetLabel(std::string(view.address));
}
BENCHMARK(BM_Parse_Hosc);

// The same, then the head the command takes copied out of the datagram.
class HeadHandler : public IOscMessageHandler {
public:
    HeadHandler() : wire(NETWORK_ORIGIN_1, true, true) {}
    void onOscMessage(const OscMessageData&) override {}
    // Does the work of ParsingHandler and then copies the head, so the difference between the two
    // benchmarks is the cost of owning the head instead of viewing it. The same head object is
    // filled again on each iteration.
    void onOscReceived(std::string_view address, OscMessageData& message) override {
        OscErrorId error;
        benchmark::DoNotOptimize(wire.parseAddressPattern(address, &view, &error));
        view.copyTo(head);
        benchmark::DoNotOptimize(message.args.data());
    }
    OscWireFormat wire;
    OscCommandView view;
    OscCommandData head;
};

void BM_DecodeParseHead_Hosc(benchmark::State& state) {
    const std::vector<char>& bytes = requestBytes();
    const uint8* data = reinterpret_cast<const uint8*>(bytes.data());
    HeadHandler handler;
    OscMessageData scratch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            OscPacketDecoder::decodePacket(data, static_cast<uint32>(bytes.size()), scratch, handler));
        // The copied address is used here as well, since nothing else inside the loop reads it.
        benchmark::DoNotOptimize(handler.head.address.data());
    }
    state.SetLabel(handler.head.address);
}
BENCHMARK(BM_DecodeParseHead_Hosc);

// The decoder alone, without the address parse.
class NullHandler : public IOscMessageHandler {
public:
    void onOscMessage(const OscMessageData&) override {}
    // Touches only the two pointers, which keeps the decoded results alive at almost no cost.
    void onOscReceived(std::string_view address, OscMessageData& message) override {
        benchmark::DoNotOptimize(address.data());
        benchmark::DoNotOptimize(message.args.data());
    }
};

// Subtracting this time from that of BM_DecodeParse_Hosc gives the share of the address parse
// within a whole decode.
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

// The address is 54 characters, padded to 56 bytes. With ",is" in 4 bytes, the integer in 4 and
// "-12.0" padded to 8, the answer is 72 bytes.
const char kAnswer[] = "/hosc:ok/set/PROC:Component/1/OBA/Object/Fader/Level/1";

// The stream is built anew on each iteration, so writing starts at the front of the buffer and the
// cost of setting it up is included.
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
    // The values are matched to the fields by position, so a change in the field order of
    // OscCommandData has to be carried over here.
    OscCommandData head{"ok", "set", "PROC:Component/1/OBA/Object/Fader/Level", "0", "", false};
    return head;
}

// The pair a set is answered with here: the raw value and its text in tenths, -120 and "-12.0".
// The text is passed with its length of 5, which leaves out the NUL.
std::vector<HVariant> answerArgs() {
    std::vector<HVariant> args;
    args.emplace_back(-120);
    args.emplace_back("-12.0", 5u);
    return args;
}

// Addressing the answer from its head, then writing it as the server sends it.
void BM_EncodeAnswer_Hosc(benchmark::State& state) {
    const OscWireFormat wire(NETWORK_ORIGIN_1, true, true);
    const OscCommandData head = answerHead();
    const std::vector<HVariant> args = answerArgs();
    OscMessageData message;
    uint8 buffer[1472];
    for (auto _ : state) {
        (void)wire.commandToMessage(head, args, &message);
        benchmark::DoNotOptimize(OscWireFormat::writeMessage(message, buffer, sizeof buffer));
        benchmark::ClobberMemory();
    }
    // Shows the address that was actually built, to be compared with kAnswer when the two encoders
    // are set side by side.
    state.SetLabel(message.address);
}
BENCHMARK(BM_EncodeAnswer_Hosc);

// Writing an answer already addressed.
void BM_WriteMessage_Hosc(benchmark::State& state) {
    const OscWireFormat wire(NETWORK_ORIGIN_1, true, true);
    // The message is addressed once before the loop. The gap between this benchmark and
    // BM_EncodeAnswer_Hosc is therefore the cost of commandToMessage.
    OscMessageData message;
    (void)wire.commandToMessage(answerHead(), answerArgs(), &message);
    uint8 buffer[1472];
    for (auto _ : state) {
        benchmark::DoNotOptimize(OscWireFormat::writeMessage(message, buffer, sizeof buffer));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteMessage_Hosc);

// ---- getValue through the SCP parameter adapter against an OSC model over the same array.

int32 gBenchValues[16] = {5, 6, 7};

// Serves the array directly, without the adapter in between. It shares the data and the bounds
// check with ArrayScpParameter, so the two benchmarks differ in the interface and not in the work.
class ArrayOscParameter : public HOSC::OscParameter {
public:
    uint32 getValue(std::vector<HVariant>& values, uint8, uint32, uint32 x, uint32 y) const override {
        // The array is read as 4 rows of 4, so the highest cell is 3 * 4 + 3 = 15, the last of the
        // 16. Larger coordinates return a failure code and add no value.
        if (x >= 4 || y >= 4) return 0x80000004u;
        values.emplace_back(static_cast<int>(gBenchValues[y * 4 + x]));
        return 0;
    }
};

// The same lookup behind the SCP interface, which fills one variant where the OSC interface
// appends to a list. The wrapper in BM_GetValue_ScpAdapter bridges that difference, and its cost
// is what is measured.
class ArrayScpParameter : public SCP::ScpParameter {
public:
    uint32 getValue(HVariant& value, unsigned char, unsigned int, unsigned int x, unsigned int y) const override {
        if (x >= 4 || y >= 4) return 0x80000004u;
        value.setInt32(gBenchValues[y * 4 + x]);
        return 0;
    }
};

// Calls through the base class reference for both models, so both pay for the same virtual call.
// Clearing the vector keeps its capacity, and together with the reserve this keeps reallocation of
// the list out of the loop.
void getValueLoop(benchmark::State& state, HOSC::OscParameter& model) {
    std::vector<HVariant> values;
    values.reserve(4);
    for (auto _ : state) {
        values.clear();
        const uint32 r = model.getValue(values, 0, 0, 2, 0);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(values.data());
    }
    // Cell x = 2, y = 0 is entry 0 * 4 + 2 = 2, which holds 7. The check after the loop catches a
    // model that fails or appends more than one value, without adding to the time.
    if (values.size() != 1 || values[0].toInt32() != 7) state.SkipWithError("wrong value");
}

void BM_GetValue_ScpAdapter(benchmark::State& state) {
    ArrayScpParameter scp;
    HOSC::OscScpParameterWrapper adapter(&scp);
    getValueLoop(state, adapter);
}
BENCHMARK(BM_GetValue_ScpAdapter);

void BM_GetValue_OscParameter(benchmark::State& state) {
    ArrayOscParameter osc;
    getValueLoop(state, osc);
}
BENCHMARK(BM_GetValue_OscParameter);

// ---- Round trips on loopback: a raw client sends a request and waits for its answer in poll().

const int kRoundTrips = 2000;

// Starts the layers once per process, in this order, and stops at the first failure. The outcome
// is kept in a static, so a failed start is not tried again and later benchmarks skip themselves
// too.
bool layersUp() {
    static const bool up = HLIB_SUCCEEDED(oswrap_init()) && HLIB_SUCCEEDED(vsock_wrappedSocketInitModule()) &&
                           HLIB_SUCCEEDED(TMS::createThreadRepository());
    return up;
}

// A raw client socket bound to loopback.
class Client {
public:
    Client() { m_fd = bench_udp::boundUdp(&m_addr); }
    ~Client() {
        if (m_fd >= 0) close(m_fd);
    }
    uint16 port() const { return ntohs(m_addr.sin_port); }
    void send(uint16 to, const std::vector<char>& d) const {
        // The target is the client's own address with another port, which keeps the traffic on
        // loopback.
        sockaddr_in a = m_addr;
        a.sin_port = htons(to);
        (void)sendto(m_fd, d.data(), d.size(), 0, (sockaddr*)&a, sizeof a);
    }
    // One datagram within ms; its length, or -1.
    int receive(int ms = 2000) const {
        pollfd p = {m_fd, POLLIN, 0};
        // A timeout gives 0 and an error gives -1, and both are reported as -1. The contents are
        // not inspected: whichever datagram comes first counts as the answer, so callers must
        // first consume earlier answers that are still due.
        if (poll(&p, 1, ms) != 1) return -1;
        char buf[2048];
        return (int)recv(m_fd, buf, sizeof buf, 0);
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    sockaddr_in m_addr;
};

// Encodes with the server's own wire format code into a large buffer and cuts it to the size used.
// The round trips call it before timing starts, so building requests is not part of their figures.
std::vector<char> message(const char* address, std::vector<HVariant> args) {
    OscMessageData m;
    m.address = address;
    m.args = std::move(args);
    std::vector<char> buffer(1472);
    osc::OutboundPacketStream s(buffer.data(), buffer.size());
    (void)OscWireFormat::addMessageToPacket(m, s);
    buffer.resize(s.Size());
    return buffer;
}

// Times each round trip and reports the median and the 99th percentile in microseconds.
void measure(benchmark::State& state, const Client& c, uint16 to, const std::vector<char>& request) {
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        us.clear();
        for (int i = 0; i < kRoundTrips; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            c.send(to, request);
            if (c.receive() < 0) {
                state.SkipWithError("no answer");
                return;
            }
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(us.begin(), us.end());
    // With 2000 samples sorted in ascending order these are entries 1000 and 1980. The samples are
    // cleared at the start of each iteration, so the percentiles describe the last one.
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

using bench_owner::Owner;
using bench_owner::Wakeup;

// Baseline: a VCOM UDP echo on a thread-system thread. A reply refused while the last one is
// still being reported goes out at its report.
class EchoCallback : public VCOM::IVComCallback {
public:
    uint32 onConnected(unsigned int, signed char) override { return 0; }
    uint32 onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) override { return 0; }
    uint32 onDisconnected(unsigned int, signed char) override { return 0; }
    uint32 onAccepted(unsigned int, signed char, signed char) override { return 0; }
    uint32 onCommunicationFailed(unsigned int, signed char, VCOM::CommError) override { return 0; }
    // Sends the reply that was held back. The length is taken and cleared before the send because
    // sendOrDefer may set it again.
    uint32 onSent(unsigned int, signed char) override {
        if (m_deferred != 0) {
            const unsigned int n = m_deferred;
            m_deferred = 0;
            sendOrDefer(m_buf, n);
        }
        return 0;
    }
    // Reads until nothing is left, so that several datagrams behind one event are all echoed.
    uint32 onReceived(unsigned int, signed char) override {
        for (;;) {
            unsigned char buf[VCOM::VComUdpSocket::kMaxDatagram];
            unsigned int got = 0;
            if (HLIB_FAILED(socket->receive(buf, sizeof buf, got)) || got == 0) break;
            // The reply goes back to where the datagram came from: receiveFrom yields the sender
            // and sendTo makes it the destination, so both must come before the send.
            VCOM::VComSocketAddress from;
            unsigned short port = 0;
            (void)socket->receiveFrom(from, port);
            (void)socket->sendTo(from, port);
            sendOrDefer(buf, got);
        }
        return 0;
    }
    VCOM::VComUdpSocket* socket = nullptr;

private:
    // A refused datagram is copied whole, since the caller's buffer is a local that is gone by the
    // time onSent runs. There is room for one reply only, which is enough while the client waits
    // for each answer before sending again.
    void sendOrDefer(const unsigned char* data, unsigned int n) {
        unsigned int sent = 0;
        if (socket->send(data, n, sent) == VCOM::VCOM_E_PARTIAL) {
            std::memcpy(m_buf, data, n);
            m_deferred = n;
        }
    }
    unsigned char m_buf[VCOM::VComUdpSocket::kMaxDatagram];
    // Length of the reply waiting in m_buf; zero means none is waiting.
    unsigned int m_deferred = 0;
};

void BM_RoundTrip_VComEcho(benchmark::State& state) {
    if (!layersUp()) return state.SkipWithError("layers did not start");
    Owner owner;
    if (!owner.up("EchoOwner")) return state.SkipWithError("thread did not start");
    Wakeup wake;
    EchoCallback cb;
    // A socket belongs to the task that makes it: its events wake that task.
    std::unique_ptr<VCOM::VComUdpSocket> socket;
    // Stays zero if the socket could not be started, which is what the test after the run relies
    // on.
    uint16 port = 0;
    owner.run([&] {
        socket.reset(new VCOM::VComUdpSocket);
        cb.socket = socket.get();
        (void)socket->start(1, wake);
        (void)socket->listen(VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"), 0);
        (void)socket->getLocalPort(port);
        // From here on a socket event on the owner's thread leads through runCallback to the
        // echo's onReceived and onSent.
        owner.onSocket = [&] { (void)socket->runCallback(cb); };
    });
    if (port == 0) return state.SkipWithError("no port");
    Client c;
    measure(state, c, port, message("/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1", {HVariant(-120)}));
    // The handler is removed before the socket goes, as it would otherwise refer to a destroyed
    // object. Both steps run on the owner's thread, to which the socket belongs.
    owner.run([&] {
        owner.onSocket = nullptr;
        socket.reset();
    });
}
// One iteration already holds the 2000 round trips. Real time is used because the measuring thread
// mostly sleeps in poll() while another thread does the work.
BENCHMARK(BM_RoundTrip_VComEcho)->Iterations(1)->UseRealTime();

// Against: a bare poll() echo that parses with oscpack and answers a message of the same shape.
void BM_RoundTrip_BareOscpack(benchmark::State& state) {
    sockaddr_in addr;
    const int server = bench_udp::boundUdp(&addr);
    // A socket pair serves as the stop signal: the echo thread waits in poll() without a timeout
    // and needs a descriptor that can wake it.
    int stop[2];
    if (server < 0 || socketpair(AF_UNIX, SOCK_DGRAM, 0, stop) != 0) return state.SkipWithError("no sockets");
    std::thread echo([&] {
        pollfd fds[2] = {{server, POLLIN, 0}, {stop[0], POLLIN, 0}};
        char in[2048];
        char out[1472];
        for (;;) {
            if (poll(fds, 2, -1) < 0) continue;
            // Tested before the server socket, so the stop byte ends the thread without another
            // receive.
            if (fds[1].revents) break;
            sockaddr_in from;
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(server, in, sizeof in, 0, (sockaddr*)&from, &len);
            if (n <= 0) continue;
            // oscpack throws on malformed packets and on an argument that is not an integer. Such
            // a datagram is dropped here, because an exception leaving the thread function would
            // end the process.
            try {
                osc::ReceivedMessage m(osc::ReceivedPacket(in, (size_t)n));
                osc::int32 v = 0;
                // Keeps the last argument, which for the one-argument request is its value, so
                // -120 comes back as -120.
                for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) v = it->AsInt32();
                osc::OutboundPacketStream s(out, sizeof out);
                s << osc::BeginMessage("/hosc:ok/set/PROC:Component/1/OBA/Object/Fader/Level/1") << v << "-12.0"
                  << osc::EndMessage;
                (void)sendto(server, s.Data(), s.Size(), 0, (sockaddr*)&from, len);
            } catch (const osc::Exception&) {
            }
        }
    });
    Client c;
    measure(state, c, ntohs(addr.sin_port),
            message("/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1", {HVariant(-120)}));
    (void)write(stop[1], "x", 1);
    // The thread is joined before its descriptors are closed, since it polls them until it sees
    // the stop byte.
    echo.join();
    close(server);
    close(stop[0]);
    close(stop[1]);
}
BENCHMARK(BM_RoundTrip_BareOscpack)->Iterations(1)->UseRealTime();

// The parameter model: values in an array; a set reports the change to the server at once.
class ArrayModel : public OscParameter {
public:
    // Knows a single address. Any other gives a failure code, though the index is set to 0 in both
    // cases.
    uint32 getIndexFromAddress(uint32& index, const std::string& address) const override {
        index = 0;
        return address == "PROC:Component/1/OBA/Object/Fader/Level" ? 0u : 0x80000005u;
    }
    using OscParameter::getAddress;
    uint32 getAddress(std::string& address, uint32) const override {
        address = "PROC:Component/1/OBA/Object/Fader/Level";
        return 0;
    }
    // Stores the first argument, or 0 if there is none. The column wraps at 128, so x = 130 lands
    // in entry 2. The change is reported without comparing old and new, so setting the same value
    // again still notifies.
    uint32 setValue(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& v) override {
        values[x % 128] = v.empty() ? 0 : v[0].toInt32();
        if (notify && callback() != nullptr) (void)callback()->onFoundDirty(source, index, x, y);
        return 0;
    }
    uint32 getValue(std::vector<HVariant>& out, uint8, uint32, uint32 x, uint32) const override {
        out.emplace_back(static_cast<int>(values[x % 128]));
        return 0;
    }
    // The text is the value in tenths: -120 gives a minus sign, 12, a point and 0, so "-12.0", and
    // 7 gives "0.7".
    uint32 getText(std::vector<HVariant>& out, uint8, uint32, uint32 x, uint32) const override {
        // Tenths as "%.1f" writes them, without the cost of formatting a float: the server's
        // work is what is measured.
        char text[24];
        char* p = text;
        // Widened to 64 bits so that the smallest 32-bit value can be negated as well.
        int64 v = values[x % 128];
        if (v < 0) {
            *p++ = '-';
            v = -v;
        }
        // The end given to to_chars leaves two characters free for the point and the last digit.
        p = std::to_chars(p, text + sizeof text - 2, v / 10).ptr;
        *p++ = '.';
        *p++ = static_cast<char>('0' + v % 10);
        out.emplace_back(text, static_cast<unsigned int>(p - text));
        return 0;
    }
    int32 values[128] = {};
    // Off for the round trips, so that a set brings no change report from this model; the fan-out
    // turns it on.
    bool notify = false;
};

// Fills the notification callback that initialize takes; it ignores its arguments and reports
// success.
uint32 noNotify(uint16, uint8, uint32, uint32, uint32) { return 0; }

// The server on a thread-system thread: the wake-up raises event 16, a 10 ms timer drives onTimer.
struct ServerRig {
    // The layers come up before the owner is built: its locks are kernel objects.
    bool layers = layersUp();
    Owner owner;
    Wakeup wake;
    ArrayModel model;
    // The model the server serves; the array model unless another is set before up().
    OscParameter* parameter = &model;
    OscMeter meter;
    OscDeviceController device;
    IOscServer* server = nullptr;
    uint16 port = 0;

    // Returns true only if the layers, the owner's thread and the server all started. The
    // parameter pointer is read here, so changing it later has no effect on the running server.
    bool up() {
        if (!layers || !owner.up("OscBench")) return false;
        sockaddr_in probe;
        // A socket is bound just to learn a port number, and is closed before the server starts so
        // that the server can bind that port itself.
        const int p = bench_udp::boundUdp(&probe);
        close(p);
        port = ntohs(probe.sin_port);
        // Starts as a failure, so a server that could not be created also makes up() return false.
        uint32 rc = 1;
        owner.run([&] {
            server = createOscServer(0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, NETWORK_ORIGIN_1, true,
                                     false);
            if (server == nullptr) return;
            rc = server->initialize(10, VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"), 0, port, &wake, noNotify,
                                    device, *parameter, meter, NETWORK_ORIGIN_1, true, true, 0);
            (void)owner.timers().addTimer(1, 10, false, owner);
            (void)owner.timers().getTimer(1).start();
            // Installed after initialize, so the handlers work on a server that has been set up.
            // Socket events and timer ticks are both served on the owner's thread.
            owner.onSocket = [this] { (void)server->runSocketCallback(0); };
            owner.onTick = [this] { (void)server->onTimer(); };
        });
        return rc == 0;
    }
    // Takes the handlers away before destroying the server they call, and does so on the thread
    // that runs them.
    ~ServerRig() {
        owner.run([&] {
            owner.onSocket = nullptr;
            owner.onTick = nullptr;
            (void)destroyOscServer(server);
        });
    }
};

void BM_RoundTrip_HoscSet(benchmark::State& state) {
    ServerRig rig;
    if (!rig.up()) return state.SkipWithError("server did not start");
    Client c;
    c.send(rig.port, message("/hosc:req/keepalive", {HVariant(60000)}));
    // The keep-alive's answer is consumed before measuring starts; left in the socket, it would be
    // taken for the answer to the first set and shift each sample by one.
    if (c.receive() < 0) return state.SkipWithError("no keep-alive answer");
    measure(state, c, rig.port, message("/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1", {HVariant(-120)}));
}
BENCHMARK(BM_RoundTrip_HoscSet)->Iterations(1)->UseRealTime();

void BM_RoundTrip_HoscGet(benchmark::State& state) {
    ServerRig rig;
    if (!rig.up()) return state.SkipWithError("server did not start");
    Client c;
    c.send(rig.port, message("/hosc:req/keepalive", {HVariant(60000)}));
    if (c.receive() < 0) return state.SkipWithError("no keep-alive answer");
    // A get carries no arguments. No set comes before it, so the model still holds zeros: getValue
    // yields 0 and getText "0.0".
    measure(state, c, rig.port, message("/hosc:req/get/PROC:Component/1/OBA/Object/Fader/Level/1", {}));
}
BENCHMARK(BM_RoundTrip_HoscGet)->Iterations(1)->UseRealTime();

// Same sequence as the array model's round trips, with the component's model served instead, so
// the difference between them is the cost of the model.
void roundTripVelum(benchmark::State& state, const std::vector<char>& request) {
    // The component's locks are kernel objects: the layers come up first.
    if (!layersUp()) return state.SkipWithError("layers did not start");
    VelumComponent velum;
    if (!velum.ok) return state.SkipWithError("the object component could not be added");
    // Declared after the component and therefore destroyed before it: the server uses velum.model
    // until it is shut down.
    ServerRig rig;
    // Must be set before up(), which passes the model to the server.
    rig.parameter = &velum.model;
    if (!rig.up()) return state.SkipWithError("server did not start");
    Client c;
    c.send(rig.port, message("/hosc:req/keepalive", {HVariant(60000)}));
    if (c.receive() < 0) return state.SkipWithError("no keep-alive answer");
    measure(state, c, rig.port, request);
}

void BM_RoundTrip_VelumSet(benchmark::State& state) {
    roundTripVelum(state, message("/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1", {HVariant(-120)}));
}
BENCHMARK(BM_RoundTrip_VelumSet)->Iterations(1)->UseRealTime();

void BM_RoundTrip_VelumGet(benchmark::State& state) {
    roundTripVelum(state, message("/hosc:req/get/PROC:Component/1/OBA/Object/Fader/Level/1", {}));
}
BENCHMARK(BM_RoundTrip_VelumGet)->Iterations(1)->UseRealTime();

// The server's own work per request without the socket layer: decode, parse, the command
// (the model's write), the answer addressed, queued, and taken off the queue into a datagram
// as a send takes it; the datagram is not sent. Run on the server's thread; reported per request.
void serverWork(benchmark::State& state, OscParameter* model) {
    ServerRig rig;
    if (model != nullptr) rig.parameter = model;
    if (!rig.up()) return state.SkipWithError("server did not start");
    const std::vector<char> request =
        message("/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1", {HVariant(-120)});
    const std::vector<char> keepalive = message("/hosc:req/keepalive", {HVariant(60000)});
    const int kRequests = 5000;
    const int kBatches = 9;
    double ns = 0;
    double wallNs = 0;
    bool answered = true;
    for (auto _ : state) {
        rig.owner.run([&] {
            // The cast reaches the functions that are not part of the interface, and relies on
            // createOscServer returning an OscServer.
            auto* server = static_cast<OscServer*>(rig.server);
            OscServer::SendSocketData* client =
                server->registerSendSocketData(0, VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), 9);
            if (client == nullptr) {
                // The return leaves only the lambda; the flag carries the failure out to the check
                // after the loop.
                answered = false;
                return;
            }
            // Passes what the decoder delivers straight to the server, under the registered
            // client.
            struct Handler : IOscMessageHandler {
                OscServer* server;
                OscServer::SendSocketData* client;
                void onOscMessage(const OscMessageData& m) override { (void)server->messageHandler(m, client); }
                void onOscReceived(std::string_view address, OscMessageData& m) override {
                    (void)server->handleRequest(address, m, client);
                }
            } handler;
            handler.server = server;
            handler.client = client;
            OscMessageData scratch;
            (void)OscPacketDecoder::decodePacket(reinterpret_cast<const uint8*>(keepalive.data()),
                                                 static_cast<uint32>(keepalive.size()), scratch, handler);
            // Drops the answer to the keep-alive, so the first datagram taken in the loop belongs
            // to the first set.
            client->queue.clear();
            uint8 out[1472];
            // Batches timed by the thread's own CPU clock (a loaded machine takes the thread off
            // its core) and by the wall clock; the median batch of each.
            auto threadNs = [] {
                timespec t;
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
            };
            std::vector<double> cpu;
            std::vector<double> wall;
            for (int batch = 0; batch < kBatches && answered; ++batch) {
                const double c0 = threadNs();
                const auto t0 = std::chrono::steady_clock::now();
                // Each request is followed by taking its answer, so the queue does not grow over
                // the batch. An empty datagram means there was no answer; it ends the batch, and
                // the flag then stops the outer loop too.
                for (int i = 0; i < kRequests; ++i) {
                    (void)OscPacketDecoder::decodePacket(reinterpret_cast<const uint8*>(request.data()),
                                                         static_cast<uint32>(request.size()), scratch, handler);
                    // Taken off the queue as a send takes it (the socket's send left out).
                    const uint32 n = server->takeDatagram(*client, out, sizeof out);
                    if (n == 0) {
                        answered = false;
                        break;
                    }
                    benchmark::DoNotOptimize(n);
                }
                cpu.push_back((threadNs() - c0) / kRequests);
                wall.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                               kRequests);
            }
            std::sort(cpu.begin(), cpu.end());
            std::sort(wall.begin(), wall.end());
            // With nine batches this is entry 4 of the sorted times. The two medians are picked
            // separately and may come from different batches.
            ns = cpu[cpu.size() / 2];
            wallNs = wall[wall.size() / 2];
        });
    }
    if (!answered) return state.SkipWithError("no answer queued");
    state.counters["cpu_ns_per_request"] = ns;
    state.counters["wall_ns_per_request"] = wallNs;
}

void BM_ServerWork_HoscSet(benchmark::State& state) { serverWork(state, nullptr); }
BENCHMARK(BM_ServerWork_HoscSet)->Iterations(1)->UseRealTime();

// The component lives in this function, so it outlasts the server that serverWork builds and
// destroys.
void BM_ServerWork_VelumSet(benchmark::State& state) {
    if (!layersUp()) return state.SkipWithError("layers did not start");
    VelumComponent velum;
    if (!velum.ok) return state.SkipWithError("the object component could not be added");
    serverWork(state, &velum.model);
}
BENCHMARK(BM_ServerWork_VelumSet)->Iterations(1)->UseRealTime();

// Ten keep-alive clients; one sets as fast as it is answered, the other nine are notified.
void BM_FanOut_TenClients(benchmark::State& state) {
    ServerRig rig;
    if (!rig.up()) return state.SkipWithError("server did not start");
    // Set before the first request is sent, so that each set is reported from the start.
    rig.model.notify = true;
    // Created at full size and never grown: moving the elements would copy Client objects, and
    // destroying the old ones would close descriptors still in use.
    std::vector<Client> clients(10);
    for (Client& c : clients) {
        c.send(rig.port, message("/hosc:req/keepalive", {HVariant(60000)}));
        if (c.receive() < 0) return state.SkipWithError("no keep-alive answer");
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64> received{0};
    // One thread reads for clients 1 to 9. Client 0 is left out because the main thread waits for
    // its answers itself.
    std::thread readers([&] {
        std::vector<pollfd> fds;
        for (size_t i = 1; i < clients.size(); ++i) fds.push_back({clients[i].fd(), POLLIN, 0});
        char buf[2048];
        while (!stop) {
            // The 50 ms limit makes the thread look at the stop flag even when no traffic arrives.
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (pollfd& f : fds) {
                if (!(f.revents & POLLIN)) continue;
                const ssize_t n = recv(f.fd, buf, sizeof buf, 0);
                if (n <= 0) continue;
                try {
                    osc::ReceivedPacket p(buf, (size_t)n);
                    // A bundle counts with its number of elements, so one datagram holding three
                    // notifications adds 3 and a plain message adds 1.
                    received += p.IsBundle() ? (uint64)osc::ReceivedBundle(p).ElementCount() : 1u;
                } catch (const osc::Exception&) {
                }
            }
        }
    });
    const std::vector<char> set = message("/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1", {HVariant(7)});
    uint64 sets = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; ++i) {
            clients[0].send(rig.port, set);
            // Ends the round after a missing answer, so sets counts answered requests only and the
            // expected total rests on those.
            if (clients[0].receive() < 0) break;
            ++sets;
        }
    }
    // Taken before the wait below, which may last up to 2 seconds and would otherwise lower the
    // rate.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // One notification for each of the nine other clients: 2000 answered sets give 18,000.
    const uint64 expected = sets * 9;
    // Gives notifications still on their way time to arrive, in up to 200 steps of 10 ms, and
    // stops as soon as the count is reached.
    for (int i = 0; i < 200 && received.load() < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    // Joined before the counters are read, so the count is final, and before the clients close the
    // descriptors the thread polls.
    readers.join();
    state.counters["notifications_per_s"] = (double)received.load() / seconds;
    // The minimum keeps the unsigned subtraction from wrapping if more arrived than expected:
    // 17,990 of 18,000 gives 10 drops, 18,005 gives 0.
    state.counters["drops"] = (double)(expected - std::min(expected, received.load()));
    state.counters["sets"] = (double)sets;
}
BENCHMARK(BM_FanOut_TenClients)->Iterations(1)->UseRealTime();

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
