// Text control wire layer: the streaming base64 coder against the library's one-shot coder on a
// 512-byte block, and RAW tokenizing of a set line against a plain split at blanks. The
// tokenizer runs on a counting heap: allocations per line are reported.
// Command layer: a RAW get decoded, bound, run on an array model and answered, against the
// decode alone of the same line.
// Server over loopback TCP, owned by a thread-system thread: the get round trip against an echo
// of the same line through a bare TCP listener on the same kind of thread (p50 and p99), and the
// notifications per second that one client's sets make for three others.
#include "hlib_base64.h"
#include "hlib_HHeapManager.h"
#include "VComTcpServerSocket.h"
#include "bench_tms_owner.h"
#include "oswrap.h"
#include "scp_Base64Coder.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpServer.h"
#include "scp_ScpElementBinary.h"
#include "scp_ScpServerCommandParameter.h"
#include "scp_ScpSessionData.h"
#include "scp_ScpUtil.h"
#include "vsock_wrappedSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Passes requests on to malloc and free and counts the allocations; frees are not counted. A
// benchmark reads the counter before and after its loop, and the difference divided by the
// iterations is the reported rate.
class CountingHeap : public HLIB::IHeapManager {
public:
    const char* getName() const override { return "BenchScpHeap"; }
    uint32 getMaxBlock() const override { return 0xFFFFFFFFu; }
    void* allocateMemory(uint32 size, bool, const char*) override {
        allocations.fetch_add(1, std::memory_order_relaxed);
        // malloc(0) may return null, which a caller could take for a failure, so an empty request
        // gets one byte.
        return std::malloc(size == 0 ? 1 : size);
    }
    uint32 freeMemory(void* p, bool) override {
        std::free(p);
        return 0;
    }
    // Atomic because the server benchmarks allocate from more than one thread. Relaxed order is
    // enough, since the number guards no other data.
    std::atomic<uint64_t> allocations{0};
};

// Registers the heap under id 24 and makes it the SCP heap on the first call; later calls just
// return it. The benchmarks that use SCP decoders or the server call this before they create those
// objects.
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
        // The fixed seed gives the same 512 bytes in each run, so both base64 benchmarks code
        // identical data.
        std::mt19937 rng(59);
        for (auto& x : d) x = static_cast<unsigned char>(rng());
        return d;
    }();
    return b;
}

// Appends the encoder's output to a caller's buffer. m_n is both the write position and the total
// size. There is no bounds check, so the caller provides the room: 512 bytes make 171 groups of 4,
// or 684 characters, in a buffer of 700.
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
        // At the end of the text the source returns an error and leaves b untouched; the position
        // stays where it is, so further calls give the same answer.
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
        // Sources and sinks carry a position that one pass uses up, so they are built anew in each
        // iteration.
        SCP::Base64EncodeSrc src(b.data(), 512);
        TextSink sink(text);
        (void)SCP::Base64Encoder::encode(src, sink);
        TextSource tsrc(text, sink.totalsize());
        SCP::Base64DecodeSink bsink(back, sizeof back);
        (void)SCP::Base64Decoder::decode(tsrc, bsink);
        benchmark::DoNotOptimize(back);
    }
    // Checks the last round trip after the timed loop, so the comparison costs no measured time.
    // The coder's results are not looked at inside the loop.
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
    // Leaves out the terminating null, so the decoder gets the 45 bytes that end with the line
    // feed.
    const unsigned int n = sizeof kLine - 1;
    unsigned int consumed = 0;
    // The first line may reserve; the counted ones must not.
    (void)decoder.decode(reinterpret_cast<const unsigned char*>(kLine), n, consumed);
    (void)decoder.clearAll();
    // Taken after the warm-up line, so memory that the decoder reserves once does not count.
    const uint64_t before = heap.allocations.load();
    for (auto _ : state) {
        const uint32 r = decoder.decode(reinterpret_cast<const unsigned char*>(kLine), n, consumed);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(decoder.getDataTable().getPieceCount());
        (void)decoder.clearAll();
    }
    if (decoder.getDataTable().getPieceCount() != 0) state.SkipWithError("not cleared");
    // Stays at 0 when no line after the warm-up allocates. One allocation per line would show as
    // 1.
    state.counters["allocs_per_line"] =
        benchmark::Counter(double(heap.allocations.load() - before) / double(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

// The same bytes split at blanks into fixed buffers, the line end ending the command.
void BM_RawDecode_PlainSplit(benchmark::State& state) {
    const unsigned int n = sizeof kLine - 1;
    // Holds up to 63 tokens of 63 characters and a terminator. Longer tokens are cut and further
    // ones are ignored, so neither index can leave the array.
    char tokens[63][64];
    for (auto _ : state) {
        unsigned int count = 0, len = 0;
        for (unsigned int i = 0; i < n; ++i) {
            const char c = kLine[i];
            if (c == ' ' || c == '\n') {
                // A blank with len at 0 adds nothing, so repeated blanks make no empty tokens. The
                // sample line gives five: set, the address, 0, 0 and -1000.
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
        // compare is used as a truth value that is true on a match, so the negation selects the
        // unknown address. FaderModel uses it the same way.
        if (!address.compare("PRM:a", HLIB::CompareExact)) return 0x80000005u;
        index = 0;
        return 0;
    }
    uint32 getAddress(SCP::UnicodeString& address, unsigned int) const override {
        return address.fromAscii("PRM:a", 5);
    }
    uint32 getValue(HVariant& value, unsigned char, unsigned int, unsigned int x, unsigned int y) const override {
        if (x >= 4 || y >= 4) return 0x80000004u;
        // Row-major with x running fastest: x = 1, y = 2 reads values[9]. The range check above
        // keeps the index between 0 and 15.
        value.setInt32(values[y * 4 + x]);
        return 0;
    }
    uint32 getAttrib(SCP::ScpAddressAttrib& attrib, unsigned int) const override {
        attrib.xnum = 4;
        attrib.ynum = 4;
        return 0;
    }
    // Only the first element is 7 and the rest are 0, so the get at 0 0 must answer 7, which the
    // expected reply text relies on.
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
    // The decoder belongs to the session, so it is fetched after initialize and start.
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
    // The first run shows that the command works and takes any one-time allocation out of the
    // count that starts below.
    if (once() != 0) state.SkipWithError("get failed");
    const uint64_t before = heap.allocations.load();
    for (auto _ : state) {
        const uint32 r = once();
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(memory.data());
    }
    // Compares the whole stream with a single 19-character reply. This also shows that makeReply
    // starts the stream afresh, since replies piling up over the iterations would fail the
    // comparison.
    if (std::string(reinterpret_cast<char*>(memory.data()), stream.count()) != "OK get PRM:a 0 0 7\n") {
        state.SkipWithError("unexpected reply");
    }
    state.counters["allocs_per_command"] =
        benchmark::Counter(double(heap.allocations.load() - before) / double(state.iterations()));
}

void BM_Command_GetDecodeOnly(benchmark::State& state) {
    (void)scpHeap();
    // A decoder of its own handles the same line as the full command benchmark, so the difference
    // between the two times is the cost of binding, running and replying.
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

BENCHMARK(BM_Command_GetDecodeBindRunReply);
BENCHMARK(BM_Command_GetDecodeOnly);
BENCHMARK(BM_Base64_Streaming);
BENCHMARK(BM_Base64_Library);
BENCHMARK(BM_RawDecode_Tokenizer);
BENCHMARK(BM_RawDecode_PlainSplit);

// --- the server over loopback TCP ------------------------------------------------------------

const int kRoundTrips = 2000;
const char kGetRequest[] = "get PRM:Fader 0 0\n";

bool layersUp() {
    // The layers start in this order, and a failure stops the chain. The static keeps the outcome,
    // so a failed start is not tried again and later callers get the same false.
    static const bool up = HLIB_SUCCEEDED(oswrap_init()) && HLIB_SUCCEEDED(vsock_wrappedSocketInitModule()) &&
                           HLIB_SUCCEEDED(TMS::createThreadRepository());
    return up;
}

// A plain TCP client reading whole lines.
class LineClient {
public:
    // A failed connection does not throw or abort; it leaves m_ok false, and the benchmark asks
    // ok() before using the client.
    explicit LineClient(unsigned short port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~LineClient() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    // A partial send counts as a failure, because the rest of the line is not sent later.
    bool send(const char* text, size_t n) const { return ::send(m_fd, text, n, MSG_NOSIGNAL) == (ssize_t)n; }
    // Lines received within ms, up to want; whole lines only.
    int lines(int want, int ms) {
        int got = 0;
        for (;;) {
            // Takes lines already buffered before waiting for more. Surplus stays for the next
            // call: with "a\nb\nc" buffered and want at 1, "b\nc" remains.
            for (size_t lf; got < want && (lf = m_buffer.find('\n')) != std::string::npos;) {
                m_buffer.erase(0, lf + 1);
                ++got;
            }
            if (got >= want) return got;
            pollfd p{m_fd, POLLIN, 0};
            // The timeout applies to each wait and starts again after data arrives. With ms at 0
            // the call collects what is there and returns.
            if (::poll(&p, 1, ms) != 1) return got;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // A closed connection or an error ends the call with the lines counted so far, so
            // callers compare the result with the number they wanted.
            if (n <= 0) return got;
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::string m_buffer;
};

// Times each round trip of the line and reports p50 and p99 in microseconds.
void measureLines(benchmark::State& state, LineClient& c) {
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        // The samples of an earlier iteration are dropped, so the percentiles describe the last
        // one. The benchmarks that call this run a single iteration.
        us.clear();
        for (int i = 0; i < kRoundTrips; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            // Sends one line and waits up to 2 s for one line back. The next request goes out only
            // after the answer, so a single request is under way at a time.
            if (!c.send(kGetRequest, sizeof kGetRequest - 1) || c.lines(1, 2000) != 1) {
                state.SkipWithError("no answer");
                return;
            }
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    // With 2000 sorted samples this is index 1980, leaving 19 slower ones above it; p50 is index
    // 1000.
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

// Baseline: every byte a child receives goes straight back.
class TcpEcho : public VCOM::IVComCallback {
public:
    uint32 onConnected(unsigned int, signed char) override { return 0; }
    uint32 onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) override { return 0; }
    uint32 onDisconnected(unsigned int, signed char) override { return 0; }
    uint32 onAccepted(unsigned int, signed char, signed char) override { return 0; }
    uint32 onCommunicationFailed(unsigned int, signed char, VCOM::CommError) override { return 0; }
    uint32 onSent(unsigned int, signed char) override { return 0; }
    uint32 onReceived(unsigned int, signed char session) override {
        VCOM::IVCom* s = listener->getSession(session);
        if (s == nullptr) return 0;
        for (;;) {
            unsigned char buf[1500];
            unsigned int got = 0, sent = 0;
            const uint32 r = s->receive(buf, sizeof buf, got);
            if (HLIB_FAILED(r) || got == 0) break;
            (void)s->send(buf, got, sent);
            // The loop goes on only while receive says that more is waiting, so a line longer than
            // 1500 bytes is returned in pieces during one callback.
            if (r != VCOM::VCOM_MORE) break;
        }
        return 0;
    }
    // Set on the owner thread before the socket hook is installed, because onReceived uses it
    // without a check.
    VCOM::VComTcpServerSocket* listener = nullptr;
};

void BM_RoundTrip_TcpEchoLine(benchmark::State& state) {
    if (!layersUp()) return state.SkipWithError("layers did not start");
    bench_owner::Owner owner;
    if (!owner.up("TcpEchoOwner")) return state.SkipWithError("thread did not start");
    bench_owner::Wakeup wake;
    TcpEcho echo;
    std::unique_ptr<VCOM::VComTcpServerSocket> listener;
    // Stays 0 when a setup step returns early, which is how the code after run() recognizes the
    // failure. It is read right after run(), so this depends on run() returning once the work is
    // done.
    unsigned short port = 0;
    owner.run([&] {
        listener.reset(new VCOM::VComTcpServerSocket(1));
        echo.listener = listener.get();
        if (listener->start(1, wake) != 0) return;
        if (listener->listen(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), 0) != VCOM::VCOM_STARTED) return;
        (void)listener->getLocalPort(port);
        // Installed last, when the listener is already started and listening, so the hook has a
        // complete listener to work on.
        owner.onSocket = [&] { (void)listener->runCallback(echo); };
    });
    if (port != 0) {
        LineClient c(port);
        if (c.ok()) {
            measureLines(state, c);
        } else {
            state.SkipWithError("no connection");
        }
    } else {
        state.SkipWithError("no port");
    }
    owner.run([&] {
        // The hook goes first, because it uses the listener that is destroyed two lines below. The
        // client has already closed at the end of its block.
        owner.onSocket = nullptr;
        if (listener) (void)listener->stop();
        listener.reset();
    });
}
BENCHMARK(BM_RoundTrip_TcpEchoLine)->Iterations(1)->UseRealTime();

// One fader row of four; a set reports the change.
class FaderModel : public SCP::ScpParameter {
public:
    uint32 getIndexFromAddress(unsigned int& index, const SCP::UnicodeString& address) const override {
        index = 0;
        return address.compare("PRM:Fader", HLIB::CompareExact) ? 0 : 0x80000005u;
    }
    uint32 getAddress(SCP::UnicodeString& address, unsigned int index) const override {
        if (index != 0) return 0x80000005u;
        return address.fromAscii("PRM:Fader", 0xFFFFFFFFu);
    }
    uint32 getAddressNum() const override { return 1; }
    uint32 setValue(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                    const HVariant& v) override {
        if (index != 0 || x >= 4 || y != 0) return 0x80000004u;
        m_values[x] = v.toInt32();
        // The value is stored before the change is reported, so whoever reacts to the report reads
        // the new value. The session travels along and ends up in onFoundDirty.
        if (m_pCallback != nullptr) (void)m_pCallback->onParameterChanged(session, index, x, y);
        return 0;
    }
    uint32 getValue(HVariant& v, unsigned char, unsigned int index, unsigned int x, unsigned int y) const override {
        if (index != 0 || x >= 4 || y != 0) return 0x80000004u;
        v = HVariant(m_values[x]);
        return 0;
    }
    uint32 getText(SCP::UnicodeString& text, unsigned char, unsigned int index, unsigned int x,
                   unsigned int y) const override {
        if (index != 0 || x >= 4 || y != 0) return 0x80000004u;
        // Enough for the longest 32-bit value, "-2147483648", which takes 12 bytes with its
        // terminator.
        char b[16];
        std::snprintf(b, sizeof b, "%d", m_values[x]);
        return text.fromAscii(b, 0xFFFFFFFFu);
    }
    uint32 getAttrib(SCP::ScpAddressAttrib& a, unsigned int index) const override {
        if (index != 0) return 0x80000005u;
        (void)a.clear();
        (void)a.address.fromAscii("PRM:Fader", 0xFFFFFFFFu);
        a.xnum = 4;
        a.ynum = 1;
        // The limits are only announced in the attributes; setValue stores what it is given
        // without clamping.
        a.min = -13800;
        a.max = 1000;
        a.type = SCP::ScpAddressAttrib::TYPE_INTEGER;
        return 0;
    }

private:
    int m_values[4] = {0, 0, 0, 0};
};

// Sent by notifyOwner and tested in the rig's onOther hook; the two must use the same number.
constexpr uint32 kChangeEvent = 17;

struct ChangeQueue {
    std::mutex mutex;
    // Session 2 and x = 3 pack into 0x02000003. Column and session come apart again as long as x
    // stays below 2^24, and FaderModel accepts just 0 to 3.
    std::deque<unsigned> changes;  // session << 24 | x
};

ChangeQueue& changeQueue() {
    static ChangeQueue q;
    return q;
}

// A plain function, handed to the server at initialization, so it reaches the queue through the
// global accessor and not through a capture. The index and the last argument are dropped:
// FaderModel reports 0 for both, and the owner fills in 0 when it drains the queue.
unsigned notifyOwner(unsigned short task, unsigned char session, unsigned, unsigned x, unsigned) {
    {
        std::lock_guard<std::mutex> l(changeQueue().mutex);
        // The cast comes before the shift, since an unsigned char would be promoted to int and a
        // session of 128 or more would shift into the sign bit.
        changeQueue().changes.push_back(static_cast<unsigned>(session) << 24 | x);
    }
    // The event follows the push, so the woken owner finds the entry, and the lock is already
    // released when the owner wants it.
    return TMS::getThreadByTaskId(task).sendEvent(kChangeEvent);
}

// The server on its owner thread, listening on loopback with sessions children.
class ServerRig {
public:
    explicit ServerRig(unsigned sessions) : m_sessions(sessions) {}
    ~ServerRig() { down(); }
    bool up() {
        (void)scpHeap();
        if (!layersUp() || !owner.up("ScpBenchOwner")) return false;
        // Server and listener are created on the owner thread, which later also runs their
        // callbacks and takes them down. A failing step returns early and leaves port at 0, which
        // makes up() return false.
        owner.run([&] {
            server = SCP::createScpServer(24);
            if (server == nullptr) return;
            listener.reset(new VCOM::VComTcpServerSocket(m_sessions));
            if (server->initialize(notifyOwner, *listener, device, model, meter) != 0) return;
            if (listener->start(1, wake) != 0) return;
            if (listener->listen(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), 0) != VCOM::VCOM_STARTED) return;
            (void)listener->getLocalPort(port);
            owner.onSocket = [this] { (void)listener->runCallback(*server); };
            owner.onOther = [this](uint32 bit) {
                if (bit != kChangeEvent) return;
                std::deque<unsigned> due;
                {
                    std::lock_guard<std::mutex> l(changeQueue().mutex);
                    // Swaps out the whole queue, so one event can serve several changes. The
                    // server is called without the lock, which lets notifyOwner add entries in the
                    // meantime.
                    due.swap(changeQueue().changes);
                }
                for (unsigned c : due) (void)server->onFoundDirty(static_cast<unsigned char>(c >> 24), 0, c & 0xFFFFFF, 0);
            };
        });
        return port != 0;
    }
    void down() {
        // Makes a second call do nothing. m_up starts out true, so the destructor also clears away
        // what a failed up() left behind.
        if (!m_up) return;
        m_up = false;
        owner.run([&] {
            owner.onSocket = nullptr;
            owner.onOther = nullptr;
            if (listener) (void)listener->stop();
            // The server was initialized with a reference to the listener, so it is destroyed
            // after the listener stops and before the listener is released.
            if (server != nullptr) (void)SCP::destroyScpServer(server);
            server = nullptr;
            listener.reset();
        });
    }

    bench_owner::Owner owner;
    bench_owner::Wakeup wake;
    SCP::ScpDeviceController device;
    FaderModel model;
    SCP::ScpMeter meter;
    SCP::IScpServer* server = nullptr;
    std::unique_ptr<VCOM::VComTcpServerSocket> listener;
    unsigned short port = 0;

private:
    unsigned m_sessions;
    bool m_up = true;
};

void BM_RoundTrip_ScpGet(benchmark::State& state) {
    ServerRig rig(1);
    if (!rig.up()) return state.SkipWithError("server did not start");
    // Declared after the rig, so the client disconnects before the rig's destructor takes the
    // server down.
    LineClient c(rig.port);
    if (!c.ok()) return state.SkipWithError("no connection");
    measureLines(state, c);
}
BENCHMARK(BM_RoundTrip_ScpGet)->Iterations(1)->UseRealTime();

// One client sets, three others each get the notification.
void BM_FanOut_ThreeClients(benchmark::State& state) {
    // Four sessions: one for the setter and three for the readers.
    ServerRig rig(4);
    if (!rig.up()) return state.SkipWithError("server did not start");
    LineClient setter(rig.port);
    std::vector<std::unique_ptr<LineClient>> readers;
    for (int i = 0; i < 3; ++i) readers.emplace_back(new LineClient(rig.port));
    if (!setter.ok()) return state.SkipWithError("no connection");
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> received{0};
    std::thread reading([&] {
        while (!stop) {
            // The large count with a zero timeout drains what a reader has received and moves on,
            // so one quiet client does not hold up the others. After the start only this thread
            // touches the readers.
            for (auto& r : readers) received += static_cast<uint64_t>(r->lines(1000000, 0));
            std::this_thread::yield();
        }
    });
    uint64_t sets = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; ++i) {
            char line[64];
            // Walks through the four columns: i = 1005 gives "set PRM:Fader 1 0 5".
            const int n = std::snprintf(line, sizeof line, "set PRM:Fader %d 0 %d\n", i % 4, i % 1000);
            // Waits for the setter's own reply before the next set, and a failure leaves the loop,
            // so sets counts answered commands only.
            if (!setter.send(line, static_cast<size_t>(n)) || setter.lines(1, 2000) != 1) break;
            ++sets;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t expected = sets * 3;
    // Gives late notifications up to 200 * 10 ms = 2 s to arrive and ends early once all are in.
    // The elapsed time was taken before this wait.
    for (int i = 0; i < 200 && received.load() < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    reading.join();
    state.counters["notifications_per_s"] = static_cast<double>(received.load()) / seconds;
    // Full delivery of 2000 sets means 6000 notifications. The minimum keeps the unsigned
    // subtraction from wrapping if more lines arrive than expected.
    state.counters["drops"] = static_cast<double>(expected - std::min(expected, received.load()));
    state.counters["sets"] = static_cast<double>(sets);
}
BENCHMARK(BM_FanOut_ThreeClients)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
