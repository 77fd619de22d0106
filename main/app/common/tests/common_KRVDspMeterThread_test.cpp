// The meter thread's player-status record, alerts and loopback side, and its datagram reader on
// a loopback socket.
#include "common_KRVDspMeterThread.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_PlayerStatusDB.h"
#include "oswrap.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"
#include "tms_TestThread.h"
#include "vsock_wrappedSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Feeds player-status values to a KRVDspMeterThread in two ways: by calling its handler directly
// on the test thread, and by sending OSC datagrams over loopback UDP while the thread runs. Both
// ways end in the one process-wide PlayerStatusDB record, which is read back here word by word.
// The direct tests first fill that record with a marker, so a word that was written by mistake
// shows up. The running tests put the meter beside a recording "DSP" thread under a common root,
// and poll for results because the work happens on another thread.
KESTREL::PlayerStatusDB& record() { return KESTREL::PlayerStatusDB::singleton(); }

// Default values give a status without loopback bits, port words or core records, so a test sets
// just the fields it is about.
struct Status {
    uint32 flags = 1;
    uint32 fsHz = 48000;
    uint32 xrun2 = 0;
    std::vector<uint32> ports;
    uint32 loopback = 0;
    int32 first = 0;
    int32 count = 0;
    Bytes cores;
};

// Lengths go over in bytes, not words: 20 ports become 80. An empty port list is passed as a null
// pointer with length 0, while an empty core list is passed as a valid pointer with length 0.
uint32 apply(BASALT::KRVDspMeterThread& t, const Status& s) {
    const Bytes ports(reinterpret_cast<const unsigned char*>(s.ports.data()),
                      reinterpret_cast<const unsigned char*>(s.ports.data() + s.ports.size()));
    static const unsigned char kNone = 0;
    return t.processPlayerStatusNotification(0, 0x0101, 0x0202, 0x0303, s.flags, s.fsHz, 6, 7, s.xrun2,
                                             static_cast<uint32>(ports.size()), ports.empty() ? nullptr : ports.data(),
                                             s.loopback, s.first, s.count, static_cast<uint32>(s.cores.size()),
                                             s.cores.empty() ? &kNone : s.cores.data());
}

// count core records whose words are 1000 * (record + 1) + word.
Bytes coreRecords(int count, size_t trim = 0) {
    Bytes b;
    for (int r = 0; r < count; ++r) {
        for (uint32 w = 0; w < 5; ++w) {
            // The value names its origin: word 3 of the second record is 1000 * 2 + 3 = 2003, so a
            // misplaced word can be traced back.
            const uint32 v = 1000u * static_cast<uint32>(r + 1) + w;
            const auto* p = reinterpret_cast<const unsigned char*>(&v);
            b.insert(b.end(), p, p + 4);
        }
    }
    // Cuts bytes off the end to make a wrong length: two records are 2 * 5 * 4 = 40 bytes, and
    // trim 1 leaves 39. The trim must not exceed the size, as the subtraction is unsigned.
    b.resize(b.size() - trim);
    return b;
}

void fillRecord(uint32 value) {
    for (uint32 i = 0; i < KESTREL::PlayerStatusDB::kWordCount; ++i) (void)record().setWord(i, value);
}

// Raising and withdrawing an alert are separate requests under the same id, told apart by the on
// flag. The count runs from the last resetHooks.
size_t countWarnings(const std::string& id, bool on) {
    size_t n = 0;
    for (const auto& w : hlib_test::warningRequests()) n += (w.id == id && w.on == on) ? 1 : 0;
    return n;
}

// The thread object is never started, so the handler runs on the test's own thread and its effects
// can be checked as soon as it returns. Each test gets a new thread object, but the record is
// shared and has to be refilled in SetUp.
class MeterThreadStatus : public testing::Test {
protected:
    static void SetUpTestSuite() { (void)oswrap_init(); }
    static void TearDownTestSuite() { (void)oswrap_exit(); }
    void SetUp() override {
        hlib_test::resetHooks();
        fillRecord(0xEEEEEEEEu);
    }
    BASALT::KRVDspMeterThread thread{5};
};

}  // namespace

TEST_F(MeterThreadStatus, HeadWordsAndVersions) {
    Status s;
    s.flags = 0x11;
    // A value with the top bit set shows that the count is stored as a full unsigned word.
    s.xrun2 = 0xF0000000u;
    ASSERT_EQ(apply(thread, s), 0u);
    const uint32 expected[8] = {0x0101, 0x0202, 0x0303, 0x11, 48000, 6, 7, 0xF0000000u};
    for (uint32 i = 0; i < 8; ++i) EXPECT_EQ(record().word(i), expected[i]) << i;
    // Nothing else of the record moves without loopback bits or cores.
    for (uint32 i = 8; i < KESTREL::PlayerStatusDB::kWordCount; ++i) EXPECT_EQ(record().word(i), 0xEEEEEEEEu) << i;
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    EXPECT_EQ(info.version(BASALT::BasaltVersionInfo::VERSION_PLAYER), 0x0101u);
    EXPECT_EQ(info.version(BASALT::BasaltVersionInfo::VERSION_PLAYER_CORE), 0x0202u);
    EXPECT_EQ(info.version(BASALT::BasaltVersionInfo::VERSION_FPGA), 0x0303u);
}

// Core records: each case with the words around the core area checked untouched.
TEST_F(MeterThreadStatus, CoreRecordCases) {
    // The result is what the handler returns; breaks is how many debug breaks the meter thread's
    // own source raises on the way.
    struct Case {
        const char* name;
        int32 first;
        int32 count;
        Bytes cores;
        uint32 result;
        std::vector<int> slotsWritten;  // slot -> record index written there, in order
        size_t breaks;
    };
    // Two kinds of bad input are told apart. A byte length that does not match the count refuses
    // the whole status, head words included. A slot outside 0 to 31 drops core records but still
    // accepts the status. With first 31 and count 2, record 0 lands in slot 31 and record 1 has no
    // slot; with first -1, even record 1, which would fall on slot 0, is not written.
    const Case cases[] = {
        {"two cores, 40 bytes", 3, 2, coreRecords(2), 0, {3, 4}, 0},
        {"39 bytes change nothing", 3, 2, coreRecords(2, 1), 0x80000000u, {}, 1},
        {"count 0", 0, 0, {}, 0, {}, 0},
        {"index 31 with count 2 writes slot 31", 31, 2, coreRecords(2), 0, {31}, 1},
        {"negative index refused", -1, 2, coreRecords(2), 0, {}, 1},
        {"count x 20 wraps in 32 bits", 0, 0x0CCCCCCD, coreRecords(0, 0), 0x80000000u, {}, 1},
        {"negative count", 0, -1, coreRecords(1), 0x80000000u, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillRecord(0xEEEEEEEEu);
        hlib_test::resetHooks();
        Status s;
        s.first = c.first;
        s.count = c.count;
        s.cores = c.cores;
        // 0x0CCCCCCD is 214748365, and times 20 that is 4294967300, or 4 after wrapping in 32
        // bits. Exactly 4 bytes are passed, so a length check done in 32 bits would let this count
        // through.
        if (std::string(c.name) == "count x 20 wraps in 32 bits") s.cores = Bytes(4, 9);
        ASSERT_EQ(apply(thread, s), c.result);
        size_t breaks = 0;
        for (const auto& b : hlib_test::debugBreaks()) breaks += b.file == "main/app/common/common_KRVDspMeterThread";
        EXPECT_EQ(breaks, c.breaks);
        std::vector<uint32> expected(KESTREL::PlayerStatusDB::kWordCount, 0xEEEEEEEEu);
        // The head is expected only for an accepted status; after a refusal the whole record must
        // still hold the marker.
        if (c.result == 0) {
            const uint32 head[8] = {0x0101, 0x0202, 0x0303, 1, 48000, 6, 7, 0};
            for (uint32 i = 0; i < 8; ++i) expected[i] = head[i];
        }
        for (size_t k = 0; k < c.slotsWritten.size(); ++k) {
            // Core words start at 25 with five per slot, and the value follows the record, not the
            // slot. Record 0 in slot 3 puts 1002 into word 25 + 15 + 2 = 42.
            for (uint32 w = 0; w < 5; ++w) expected[25 + c.slotsWritten[k] * 5 + w] = 1000u * (k + 1) + w;
        }
        for (uint32 i = 0; i < KESTREL::PlayerStatusDB::kWordCount; ++i) EXPECT_EQ(record().word(i), expected[i]) << i;
        if (c.result != 0) {
            EXPECT_TRUE(hlib_test::warningRequests().empty());
        }
    }
}

TEST_F(MeterThreadStatus, PortWordsStopAtSixteen) {
    Status s;
    // Sets bits 0, 8 and 9, the combination that the loopback tests below treat as a finished
    // test.
    s.flags = 0x301;
    s.loopback = 0x55;
    for (uint32 i = 0; i < 20; ++i) s.ports.push_back(0xA0 + i);
    ASSERT_EQ(apply(thread, s), 0u);
    // Of the 20 ports sent, 16 fill words 8 to 23. The next two checks show that the 17th does not
    // spill into word 24, which belongs to the loopback result, nor the 18th into the first core
    // word.
    for (uint32 i = 0; i < 16; ++i) EXPECT_EQ(record().word(8 + i), 0xA0 + i);
    EXPECT_EQ(record().word(24), 0x55u);
    EXPECT_EQ(record().word(25), 0xEEEEEEEEu);

    // Fewer than 4 bytes copy no port word; the result is stored all the same.
    fillRecord(0xEEEEEEEEu);
    s.ports.clear();
    s.loopback = 3;
    ASSERT_EQ(apply(thread, s), 0u);
    EXPECT_EQ(record().word(8), 0xEEEEEEEEu);
    EXPECT_EQ(record().word(24), 3u);
}

TEST_F(MeterThreadStatus, AlertsFollowTheStatus) {
    const char* const kWordClock = "ALRT_NO_DEVNG_WCLK_UNLOCKED";
    // The alert needs a fall from a running clock to 0. The first 0 raises nothing, even though
    // the record's frequency word holds the non-zero marker at that moment; the third status
    // raises it and the fourth withdraws it.
    const uint32 frequencies[] = {0, 48000, 0, 48000};
    // Both count tables are running totals, since the hooks are not reset inside the loop.
    const size_t raisedAfter[] = {0, 0, 1, 1};
    const size_t withdrawnAfter[] = {0, 0, 0, 1};
    (void)record().setWord(7, 0);
    for (int i = 0; i < 4; ++i) {
        Status s;
        s.fsHz = frequencies[i];
        ASSERT_EQ(apply(thread, s), 0u);
        EXPECT_EQ(countWarnings(kWordClock, true), raisedAfter[i]) << i;
        EXPECT_EQ(countWarnings(kWordClock, false), withdrawnAfter[i]) << i;
    }

    hlib_test::resetHooks();
    Status sw;
    // Bits 6 and 7 are the two player errors. The same status is applied twice and must raise each
    // alert once, so a lasting error does not repeat its request.
    sw.flags = 1u | (1u << 6) | (1u << 7);
    ASSERT_EQ(apply(thread, sw), 0u);
    ASSERT_EQ(apply(thread, sw), 0u);
    EXPECT_EQ(countWarnings("ALRT_NO_DEVNG_PLAYER_SW_ERR", true), 1u);
    EXPECT_EQ(countWarnings("ALRT_NO_DEVNG_PLAYER_HW_ERR", true), 1u);
    EXPECT_EQ(countWarnings("ALRT_NO_DEVNG_PLAYER_SW_ERR", false), 0u);

    hlib_test::resetHooks();
    (void)record().setWord(7, 4);
    // The count goes 4, 5, 5, 6. Two steps up raise the overload alert twice, and the repeated 5
    // adds nothing.
    for (uint32 x : {5u, 5u, 6u}) {
        Status s;
        s.xrun2 = x;
        ASSERT_EQ(apply(thread, s), 0u);
    }
    EXPECT_EQ(countWarnings("ALRT_NO_DEVNG_PLAYER_OVERLOAD", true), 2u);
}

TEST_F(MeterThreadStatus, AwaitedLoopbackEndsOnlyWhenFinished) {
    // Run mode 0 "LoopbackTest" awaits a result; a finished status ends it.
    TMS::AbstractMessage await(TMS::MESSAGE_USER, 0);
    (void)await.addData("CommandName", "LoopbackTest");
    (void)thread.onReceiveMessage(await);
    EXPECT_EQ(thread.loopbackState(), BASALT::KRVDspMeterThread::kLoopbackAwaited);
    Status idle;
    ASSERT_EQ(apply(thread, idle), 0u);
    EXPECT_EQ(thread.loopbackState(), BASALT::KRVDspMeterThread::kLoopbackAwaited);
    Status mixed;
    // Bit 8 without bit 9 is not yet a finished test, so the thread goes on waiting.
    mixed.flags = 0x101;
    ASSERT_EQ(apply(thread, mixed), 0u);
    EXPECT_EQ(thread.loopbackState(), BASALT::KRVDspMeterThread::kLoopbackAwaited);
    Status finished;
    finished.flags = 0x301;
    ASSERT_EQ(apply(thread, finished), 0u);
    EXPECT_EQ(thread.loopbackState(), BASALT::KRVDspMeterThread::kLoopbackIdle);
}

namespace {

// Sends datagrams to 127.0.0.1:port from a plain socket.
class Sender {
public:
    // The socket result is not checked here; if opening failed, the assertion on sendto in send
    // reports it.
    explicit Sender(unsigned short port) : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        std::memset(&m_to, 0, sizeof m_to);
        m_to.sin_family = AF_INET;
        // Port and address must be in network byte order, unlike the words inside the blobs, which
        // travel in host order.
        m_to.sin_port = htons(port);
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(m_fd); }
    void send(const void* data, size_t n) {
        ASSERT_EQ(::sendto(m_fd, data, n, 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to),
                  static_cast<ssize_t>(n));
    }

private:
    int m_fd;
    sockaddr_in m_to;
};

Bytes statusDatagram(uint32 fsHz, uint32 flags = 1, uint32 loopback = 0) {
    char buffer[1472];
    osc::OutboundPacketStream p(buffer, sizeof buffer);
    const uint32 ports[2] = {1, 2};
    const Bytes cores = coreRecords(1);
    // The argument order mirrors the handler's parameters: eight head values after the leading 0,
    // the port blob, the loopback result, first slot, core count and core blob. The count of 1 has
    // to match the 20 bytes of the single core record. Lengths are not sent separately, because an
    // OSC blob carries its own.
    p << osc::BeginMessage("/KESTREL/playerstatus") << 0 << 1 << 2 << 3 << static_cast<osc::int32>(flags)
      << static_cast<osc::int32>(fsHz) << 6 << 7 << 0 << osc::Blob(ports, sizeof ports)
      << static_cast<osc::int32>(loopback) << 0 << 1
      << osc::Blob(cores.data(), static_cast<osc::osc_bundle_element_size_t>(cores.size())) << osc::EndMessage;
    return Bytes(buffer, buffer + p.Size());
}

}  // namespace

// The meter thread as a running child "DSPMeter" beside a recording "DSP", on port 0 with a short tick.
class MeterThreadRunning : public testing::Test {
protected:
    static void SetUpTestSuite() {
        (void)oswrap_init();
        ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
    }
    static void TearDownTestSuite() {
        (void)vsock_wrappedSocketEndModule();
        (void)oswrap_exit();
    }

    void SetUp() override {
        hlib_test::resetHooks();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/dspmeter_components_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_componentFolder = folder;
        ASSERT_EQ(KESTREL::AudioComponentCollection::singleton().initialize((m_componentFolder + "/").c_str(), 100),
                  0u);
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        // The threads are brought up from the top: root reaches STOP before the children are
        // initialised, both children reach STOP before they are added, and root is started last.
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(root.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
        ASSERT_EQ(dsp.initialize("DSP", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(dsp.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(dsp), 0u);
        ASSERT_EQ(meter.initialize("DSPMeter", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(meter.waitStatus(TMS::STOP), 0u);
        // Bound only from the first tick after RUN.
        EXPECT_EQ(meter.boundPort(), 0u);
        ASSERT_EQ(root.addThread(meter), 0u);
        ASSERT_EQ(root.start(none), 0u);
        // The configured port is 0, so the system picks a free one. The sender can be built only
        // once the thread has bound its socket and the number is known.
        ASSERT_TRUE(tms_test::eventually([this] { return meter.boundPort() != 0; }));
        sender = std::make_unique<Sender>(meter.boundPort());
    }
    void TearDown() override {
        // Takes things down in reverse: root is released before the thread repository is destroyed
        // and before the component collection is finalised.
        sender.reset();
        EXPECT_EQ(root.release(), 0u);
        (void)TMS::destroyThreadRepository();
        EXPECT_EQ(KESTREL::AudioComponentCollection::singleton().finalize(), 0u);
        (void)rmdir(m_componentFolder.c_str());
    }

    void send(const Bytes& b) { sender->send(b.data(), b.size()); }
    void toMeter(const char* command, const char* run) {
        TMS::AbstractMessage m(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", command);
        // A null run leaves the "Run" entry out of the message altogether.
        if (run != nullptr) (void)m.addData("Run", run);
        ASSERT_EQ(m.sendWithWaiting("DSPMeter"), 0u);
    }
    // Sets the mode from the DSP thread and returns once the meter's cached copy shows it. Without
    // that wait, a following command could still be handled under the former mode.
    void publishRunMode(uint32 mode) {
        dsp.runOnThread([&] {
            EXPECT_EQ(dsp.setSysParam("ProductState", 0, HVariant(1u)), 0u);
            EXPECT_EQ(dsp.setSysParam("RunMode", 0, HVariant(mode)), 0u);
            EXPECT_EQ(dsp.flushSysParam(), 0u);
        });
        ASSERT_TRUE(tms_test::eventually([&] { return meter.cachedRunMode() == mode; }));
    }

    static BASALT::KRVDspMeterThreadConfig config() {
        BASALT::KRVDspMeterThreadConfig c;
        c.udpPort = 0;
        c.tickMs = 20;
        return c;
    }

    std::string m_componentFolder;
    TMS::SystemThread root{5};
    tms_test::TestThread dsp{5};
    BASALT::KRVDspMeterThread meter{5, config()};
    std::unique_ptr<Sender> sender;
};

TEST_F(MeterThreadRunning, DatagramsReachTheRecordAndBadOnesAreSkipped) {
    send(statusDatagram(44100));
    ASSERT_TRUE(tms_test::eventually([] { return record().word(4) == 44100u; }));
    // First word of core slot 0: record 0, word 0, so 1000 * 1 + 0.
    EXPECT_EQ(record().word(25), 1000u);

    // Garbage, a datagram longer than the reader's buffer, then a good one.
    send(Bytes(13, 0xFF));
    // Starts as a well-formed status and is padded with zeros to 2000 bytes. The 96000 status sent
    // afterwards shows that the reader carried on past both bad datagrams.
    Bytes oversized = statusDatagram(1);
    oversized.resize(2000, 0);
    send(oversized);
    send(statusDatagram(96000));
    ASSERT_TRUE(tms_test::eventually([] { return record().word(4) == 96000u; }));
}

TEST_F(MeterThreadRunning, DiagnosticLoopbackAcrossTheThreads) {
    // Walks the diagnostic test through its states: "Clear" leads to 1, an idle status sends
    // LoopbackTestStart to DSP and returns to 0, "Start" leads to 2, and a finished status sends
    // the reply and returns to 0.
    publishRunMode(2);
    toMeter("LoopbackTest", "Clear");
    ASSERT_TRUE(tms_test::eventually([&] { return meter.loopbackState() == 1u; }));

    // The first idle status starts the test.
    send(statusDatagram(48000, 1));
    ASSERT_TRUE(tms_test::eventually([&] { return dsp.received().size() >= 1; }));
    EXPECT_EQ(dsp.received()[0].messageId(), 0u);
    EXPECT_EQ(dsp.received()[0].data("CommandName").toStdString(), "LoopbackTestStart");
    EXPECT_EQ(meter.loopbackState(), 0u);

    toMeter("LoopbackTest", "Start");
    ASSERT_TRUE(tms_test::eventually([&] { return meter.loopbackState() == 2u; }));
    send(statusDatagram(48000, 0x301, 0));
    ASSERT_TRUE(tms_test::eventually([&] { return dsp.received().size() >= 2; }));
    const TMS::AbstractMessage reply = dsp.received()[1];
    EXPECT_EQ(reply.messageId(), 0x10000002u);
    EXPECT_EQ(reply.data("CommandName").toStdString(), "LoopbackTestReply");
    EXPECT_EQ(reply.data("Reply").getType(), HVariant::UINT);
    EXPECT_EQ(reply.data("Reply").toUInt32(), 0u);
    // The thread goes idle just after it sends the reply.
    EXPECT_TRUE(tms_test::eventually([&] { return meter.loopbackState() == 0u; }));
    size_t portLines = 0;
    // The datagram's port blob holds 1 and 2, so the log line for index 1 must show 2, and it must
    // appear once.
    for (const auto& l : hlib_test::logLines())
        portLines += l.message.find("LoopbackTestResultPortArray[ 1](2)") != std::string::npos;
    EXPECT_EQ(portLines, 1u);

    // A finished status after the test ended sends nothing more.
    send(statusDatagram(48000, 0x301, 0));
    // The changed frequency serves as an end mark: once 44100 is in the record, the reader has
    // come to the later datagram and the number of messages at DSP can be compared.
    send(statusDatagram(44100, 0x301, 0));
    ASSERT_TRUE(tms_test::eventually([] { return record().word(4) == 44100u; }));
    EXPECT_EQ(dsp.received().size(), 2u);
}
