// The file transferer: two transferers joined message by message through stand-in ports, and a
// scripted peer for names and requests no transferer would send.
#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_ESP.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTestSupport.h"
#include "comctrl_FileTransferer.h"
#include "comctrl_TestSupport.h"
#include "dbgc_stdapi.h"
#include "fcache_MBDF.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace ComControl;
using Bytes = std::vector<unsigned char>;
using comctrl_test::FaultyFileAccessor;
using comctrl_test::LinearView;
using comctrl_test::listTree;
using comctrl_test::MessagePort;
using comctrl_test::readFile;
using comctrl_test::RecordingMonitor;
using comctrl_test::under;
using comctrl_test::writeFile;
namespace fs = std::filesystem;

namespace {

// Keeps what the debug print writes, for the transferer's log lines.
class LogCapture final : public DBGC::IDebugConsoleLowIO {
public:
    // The object is created once and never deleted, because the debug print keeps being able to
    // call it after registration, up to the end of the process.
    static LogCapture& instance() {
        static LogCapture* capture = [] {
            auto* c = new LogCapture;
            (void)dbgAddLowIO(*c);
            return c;
        }();
        return *capture;
    }
    // The input half of the interface is stubbed: these calls succeed without doing anything, and
    // receive reports zero bytes. Only send has an effect.
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return 0; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char*, unsigned, unsigned* received) override {
        if (received != nullptr) *received = 0;
        return 0;
    }
    // The full size is reported as sent, so the caller has no remainder to send again. The lock is
    // the one take uses, so a print cannot change the text while it is searched.
    uint32 send(unsigned char const* data, unsigned size, unsigned* sent) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.append(reinterpret_cast<const char*>(data), size);
        if (sent != nullptr) *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }
    // How often needle was printed since the last call.
    unsigned take(const std::string& needle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        unsigned n = 0;
        for (size_t p = m_text.find(needle); p != std::string::npos; p = m_text.find(needle, p + 1)) ++n;
        // The whole text goes, not just the matches. Two different needles therefore cannot be
        // counted for the same stretch of log, as the second take would find nothing.
        m_text.clear();
        return n;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

class NullUnit final : public IUnitComponentObserver {
public:
    uint32 notify(const UnitComponent&) override { return 0; }
};

// Bytes 5 to 7 hold the command, highest byte first, so 0x01 0x02 0x03 reads as 0x010203. A
// message shorter than 9 bytes gives 0 instead of being read past its end.
unsigned commandOf(const Bytes& m) { return m.size() >= 9 ? (m[5] << 16) | (m[6] << 8) | m[7] : 0; }

// The first item of a message: an answer's result.
uint32 resultOf(const Bytes& m) {
    // The odd start value is returned when the message cannot be opened for reading, so a broken
    // answer is not taken for result 0.
    cnpGetHndl cursor{};
    unsigned v = 0xDEADBEEFu;
    if (cnpGetResetData(m.data(), &cursor) == 0) (void)cnpGetDataValue(m.data(), &cursor, CNP_DATA_PRMTYPE_UINT32, &v, 1);
    return v;
}

// Runs one encoder against a 64 KiB view and returns just the bytes it reports as written. The
// check is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
template <class Encode>
Bytes encoded(Encode encode) {
    LinearView view(0x10000);
    unsigned size = 0;
    EXPECT_EQ(encode(view, &size), 0u);
    return view.message(size);
}

// Byte i is the low eight bits of (i * 131 + seed) >> 3, so seed 1 starts with 0, 16, 32. Tests
// use different seeds to tell an old file from a new one of the same name.
Bytes pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed) >> 3);
    return b;
}

// Every container from writeContainer carries these 16 bytes, which is what makes the copies on
// two sides equal in identity.
const std::array<unsigned char, 16> kUuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void writeContainer(const std::string& path) {
    FILECACHE::MBDF c;
    ASSERT_EQ(c.initialize("Scene", "Prod", 1, kUuid.data(), 16), 0u);
    ASSERT_EQ(c.writeAll(path.c_str(), nullptr, nullptr, false), 0u);
}

// One endpoint: a transferer on its own root, with its own temporary folder beside the root.
struct Side {
    // The accessor is set before the temporary path, because without an accessor setTmpPath only
    // stores the path. "../_CFG" is relative to the root and so names base/_CFG. With faultSeam
    // false the transferer uses the plain accessor, and no failures can be injected.
    Side(const std::string& base, NullUnit& unit, bool faultSeam = true) : root(base + "/root") {
        fs::create_directories(root);
        EXPECT_EQ(accessor.initialize(1, root.c_str(), 256, '/', nullptr), 0u);
        EXPECT_EQ(t.setPortName("u000"), 0u);
        EXPECT_EQ(t.initialize(false, unit, 0), 0u);
        EXPECT_EQ(t.setAccessor("CFG", faultSeam ? static_cast<IFileAccessor*>(&faulty) : &accessor, 16), 0u);
        EXPECT_EQ(t.setTmpPath("../_CFG"), 0u);
        EXPECT_EQ(t.setProgressMonitor(&monitor), 0u);
        EXPECT_EQ(t.setPort(&port), 0u);
    }
    std::string at(const std::string& name) const { return root + "/" + name; }

    std::string root;
    // The declaration order matters: faulty is built on accessor and port is built on t, so each
    // must come after the member it refers to.
    FileAccessor accessor;
    FaultyFileAccessor faulty{accessor};
    FileTransferer t;
    MessagePort port{t};
    RecordingMonitor monitor;
};

class FileTransfererPair : public ::testing::Test {
protected:
    // Both sides are members and are already built here. Clearing the captured log keeps lines
    // from earlier tests out of this test's counts.
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        (void)LogCapture::instance().take("");
    }

    // Carries messages both ways until none is left; every message is recorded with its sender.
    void pump(unsigned limit = 100000) {
        // A round carries at most one message in each direction, a's first. The limit ends an
        // exchange that would never run dry, and lies far above the 513 Sends of a 1 MiB file.
        for (unsigned i = 0; i < limit && (!a.port.out.empty() || !b.port.out.empty()); ++i) {
            move(a, b, 'a');
            move(b, a, 'b');
        }
    }
    // Delivers the oldest waiting message of one side, or does nothing if there is none. Tests
    // call it directly to stop an exchange at an exact message.
    void move(Side& from, Side& to, char who) {
        if (from.port.out.empty()) return;
        Bytes m = std::move(from.port.out.front());
        from.port.out.pop_front();
        results.push_back(to.port.deliver(m));
        // An answer is logged when it is carried to the other side, not when it is written. A test
        // that has moved only a's request will not find b's answer here yet.
        log.push_back({who, commandOf(m), resultOf(m), m.size()});
        if (commandOf(m) == CNP_COMMAND_FT_SEND) sendPayloads.push_back(m);
    }
    std::vector<uint32> resultsOf(char who, unsigned command) const {
        std::vector<uint32> out;
        for (const Entry& e : log)
            if (e.who == who && e.command == command) out.push_back(e.result);
        return out;
    }
    unsigned count(char who, unsigned command) const { return static_cast<unsigned>(resultsOf(who, command).size()); }

    // The result field is filled for requests too, but it means something only for answers, whose
    // first item is the result.
    struct Entry {
        char who;
        unsigned command;
        uint32 result;
        size_t size;
    };
    hlib_test::TestFolder dir{"/tmp/comctrl_ft_XXXXXX"};
    // The observer is declared ahead of the two sides because both take a reference to it while
    // they are built.
    NullUnit unit;
    Side a{under(dir, "a"), unit};
    Side b{under(dir, "b"), unit};
    std::vector<Entry> log;
    std::vector<uint32> results;
    std::vector<Bytes> sendPayloads;
};

}  // namespace

TEST_F(FileTransfererPair, FilesOfEverySizeArriveWholeBothWays) {
    struct Case {
        size_t size;
        bool fetch;  // b asks for the file instead of a offering it
    };
    // The sizes fall below, on and just above the 2048-byte chunk, and 1 MiB needs 512 full
    // chunks. Fetched files have an "r" in the name, so they cannot be confused with an offered
    // file of equal size.
    const Case cases[] = {{0, false},    {1, false},    {2047, false}, {2048, false}, {2049, false},
                          {5000, false}, {1u << 20, false}, {0, true}, {2048, true}, {5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.fetch ? " fetched" : " offered"));
        log.clear();
        a.monitor.clear();
        b.monitor.clear();
        const std::string name = "f" + std::to_string(c.size) + (c.fetch ? "r" : "") + ".bin";
        const Bytes content = pattern(c.size, static_cast<unsigned>(c.size));
        writeFile(a.at(name), content);
        // The first argument of transfer is true for receiving. Either way the file lies on side a
        // and ends on side b, so the checks below serve both directions.
        ASSERT_EQ(c.fetch ? b.t.transfer(true, name.c_str()) : a.t.transfer(false, name.c_str()), 0u);
        pump();
        EXPECT_EQ(readFile(b.at(name)), content);
        EXPECT_EQ(a.t.getStatus(), FILE_TRANS_STATUS_IDLE);
        EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_IDLE);
        // A multiple of 2048 (none too) ends with a Send of no data.
        EXPECT_EQ(count('a', CNP_COMMAND_FT_SEND), c.size / 2048 + 1);
        for (uint32 r : resultsOf('b', CNP_COMMAND_FT_SEND_ANSWER)) EXPECT_EQ(r, 0u);
        const std::string size = std::to_string(c.size);
        const std::string lastChunk = std::to_string(c.size % 2048);
        // For 5000 bytes this expects "start f5000.bin 1 5000" and "update f5000.bin 1 904 0 1".
        // The first number is 1 on the sending side and 2 on the receiving side, and the final 1
        // marks the last chunk. Updates in between do not appear in milestones.
        EXPECT_EQ(a.monitor.milestones(), (std::vector<std::string>{"start " + name + " 1 " + size,
                                                                     "update " + name + " 1 " + lastChunk + " 0 1"}));
        EXPECT_EQ(b.monitor.milestones(), (std::vector<std::string>{"start " + name + " 2 " + size,
                                                                     "update " + name + " 2 " + lastChunk + " 0 1"}));
        EXPECT_FALSE(b.t.hasTemporaryFiles());
    }
    // Nothing temporary is left on either side.
    EXPECT_TRUE(fs::is_empty(under(dir, "b/_CFG")));
    EXPECT_TRUE(fs::is_empty(under(dir, "a/_CFG")));
}

TEST_F(FileTransfererPair, EqualIdentitiesAreNotTransferredAgain) {
    writeContainer(a.at("c.mbdf"));
    writeContainer(b.at("c.mbdf"));
    const unsigned size = static_cast<unsigned>(fs::file_size(a.at("c.mbdf")));
    ASSERT_EQ(a.t.transfer(false, "c.mbdf"), 0u);
    pump();
    // The offer is answered with 0x2001, which lacks the top bit that the failure codes here have.
    // The sender takes it as completion and sends no data.
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_STARTSEND_ANSWER), std::vector<uint32>{0x2001u});
    EXPECT_EQ(count('a', CNP_COMMAND_FT_SEND), 0u);
    // The sender reports the complete size in one update. The field before the last is 16 here,
    // while files without an identity have 0 there.
    EXPECT_EQ(a.monitor.calls(), (std::vector<std::string>{"start c.mbdf 1 " + std::to_string(size),
                                                            "update c.mbdf 1 " + std::to_string(size) + " 16 1"}));
    EXPECT_TRUE(b.monitor.calls().empty());  // an idle receiver reports nothing
    // A fetching receiver reports the file as complete.
    log.clear();
    a.monitor.clear();
    ASSERT_EQ(b.t.transfer(true, "c.mbdf"), 0u);
    pump();
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_STARTSEND_ANSWER), std::vector<uint32>{0x2001u});
    // The fetching side gets an update without a start before it, with 0 bytes and the last mark
    // set, because nothing was transferred.
    EXPECT_EQ(b.monitor.calls(), std::vector<std::string>{"update c.mbdf 2 0 16 1"});
    EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_IDLE);
    EXPECT_TRUE(fs::is_empty(under(dir, "b/_CFG")));
    // A plain file has no identity: it always travels.
    log.clear();
    writeFile(a.at("p.txt"), pattern(10, 1));
    writeFile(b.at("p.txt"), pattern(10, 1));
    ASSERT_EQ(a.t.transfer(false, "p.txt"), 0u);
    pump();
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_STARTSEND_ANSWER), std::vector<uint32>{0u});
    EXPECT_EQ(count('a', CNP_COMMAND_FT_SEND), 1u);
}

TEST_F(FileTransfererPair, OffersThatDoNotFitTheReceiversState) {
    writeFile(a.at("x.bin"), pattern(5000, 1));
    writeFile(b.at("x.bin"), pattern(5000, 2));
    writeFile(b.at("y.bin"), pattern(5000, 3));
    // Both offer x.bin: b, sending it itself, refuses a's offer with 0x80000005.
    ASSERT_EQ(b.t.transfer(false, "x.bin"), 0u);
    ASSERT_EQ(b.port.out.size(), 1u);
    // Dropping b's offer keeps a from seeing a competing transfer, so only b's state decides the
    // outcome.
    b.port.out.clear();  // b's own offer is never delivered
    ASSERT_EQ(a.t.transfer(false, "x.bin"), 0u);
    move(a, b, 'a');
    move(b, a, 'b');
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_STARTSEND_ANSWER), std::vector<uint32>{0x80000005u});
    // Reading the log also empties it, so the second half of the test counts its own line alone.
    EXPECT_EQ(LogCapture::instance().take("UNEXPECTED_COMMAND!!"), 1u);
    EXPECT_EQ(a.monitor.calls().back(), "cancel x.bin 1 0x80000005");
    // Busy with another file: 0x80000002 and one log line.
    log.clear();
    ASSERT_EQ(a.t.transfer(false, "x.bin"), 0u);
    // The offer from a is already waiting while b changes from x.bin to y.bin. Clearing b's queue
    // after each step drops its Cancel and its new offer, which leaves its answer to a as the one
    // message to move.
    EXPECT_EQ(b.t.cancel(), 0u);
    b.port.out.clear();
    ASSERT_EQ(b.t.transfer(false, "y.bin"), 0u);
    b.port.out.clear();
    move(a, b, 'a');
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_STARTSEND_ANSWER).size(), 0u);
    move(b, a, 'b');
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_STARTSEND_ANSWER), std::vector<uint32>{0x80000002u});
    EXPECT_EQ(LogCapture::instance().take("UNEXPECTED_COMMAND!!"), 1u);
    EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_SENDING);  // b's own transfer goes on
}

TEST_F(FileTransfererPair, AnIdleTransferTimesOutOnThe102ndTick) {
    writeFile(a.at("t.bin"), pattern(5000, 1));
    ASSERT_EQ(a.t.transfer(false, "t.bin"), 0u);
    move(a, b, 'a');  // b accepts and opens its temporary file; its answer is lost
    // Without the answer a sends no data, so b stays in its reception with nothing arriving, which
    // is the state the timeout is for.
    b.port.out.clear();
    ASSERT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_RECEIVING);
    // The name is made of "TMP", the usage padded to three characters, three digits, and the port
    // name: TMP, ___, 000, u000.
    const std::string tmp = under(dir, "b/_CFG/TMP___000u000");
    EXPECT_TRUE(fs::exists(tmp));
    EXPECT_TRUE(b.t.hasTemporaryFiles());
    // These 101 ticks add up to 5050 ms and change nothing. The next tick, at 5100 ms, ends the
    // reception.
    for (int tick = 1; tick <= 101; ++tick) ASSERT_EQ(b.t.periodicHandle(50), 0u) << tick;
    EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_RECEIVING);
    EXPECT_EQ(LogCapture::instance().take("TIMEOUT!!"), 0u);
    EXPECT_EQ(b.t.periodicHandle(50), 0u);
    EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_IDLE);
    EXPECT_EQ(LogCapture::instance().take("TIMEOUT!!"), 1u);
    EXPECT_EQ(b.monitor.calls().back(), "cancel t.bin 2 0");
    EXPECT_FALSE(fs::exists(tmp));
    // The timeout is handled on this side alone: no message goes to the peer.
    EXPECT_TRUE(b.port.out.empty());
}

TEST(FileTransfererNames, TemporaryAndAlternativeNames) {
    struct Case {
        const char* name;
        bool tmp;
    };
    // A match needs "TMP", three usage characters, three digits and a four-character port name,
    // then either the end or an underscore and a file name. Folders in front do not count, with
    // either slash. A letter among the digits, a further digit after the port, lower case or a dot
    // directly after the port all spoil it.
    const Case cases[] = {{"TMP___000d010", true},        {"sub/TMP___000d010_a.bin", true},
                          {"x\\TMPAB_007u010", true},     {"TMP___000.d", false},
                          {"TMP___0x0d010", false},       {"TMP___000d0100", false},
                          {"TMP___00", false},            {"tmp___000d010", false},
                          {"TMP___000d010.x", false},      {"", false}};
    for (const Case& c : cases) EXPECT_EQ(FileTransferer::isTmpFile(c.name), c.tmp) << c.name;
    EXPECT_FALSE(FileTransferer::isTmpFile(nullptr));
    using IF = FileTransferer::IncompleteFiles;
    // The temporary path is cut off, and so are the 14 characters "TMP___000d010_" in front of the
    // file name. The subfolder stays, which gives "sub/a.bin".
    EXPECT_EQ(IF::getActualName("tmp/sub/TMP___000d010_a.bin", "tmp/"), "sub/a.bin");
    EXPECT_EQ(IF::getActualName("../_CFG/TMP___000d010_a.bin", "../_CFG/"), "a.bin");
    EXPECT_EQ(IF::getActualName("TMP___000d010_", nullptr), "");
    EXPECT_EQ(IF::getActualName("TMP___000d010_a", nullptr), "a");
    // Two accessor codes have their own file code: 0x80000004 becomes 0x80002001 and 0x8000000D
    // becomes 0x8000200A. The other two tried here end as the general 0x80002000.
    EXPECT_EQ(FileTransferer::cnvAccessorErr(0x80000004u), 0x80002001u);
    EXPECT_EQ(FileTransferer::cnvAccessorErr(0x8000000Du), 0x8000200Au);
    EXPECT_EQ(FileTransferer::cnvAccessorErr(0x8000000Eu), 0x80002000u);
    EXPECT_EQ(FileTransferer::cnvAccessorErr(0x80000003u), 0x80002000u);
    // A code that is already a file code passes unchanged.
    EXPECT_EQ(FileTransferer::cnvOwnErr2CnpAnswer(0x80002005u, true), 0x80002005u);
    EXPECT_EQ(FileTransferer::cnvOwnErr2CnpAnswer(0x80000004u, true), 0x8000200Au);
    EXPECT_EQ(FileTransferer::cnvOwnErr2CnpAnswer(0x8000000Bu, false), 0x80000002u);
}

TEST_F(FileTransfererPair, TemporaryNamesFollowUsageIdAndPort) {
    // The path was set as "../_CFG", so the slash at the end was added by setTmpPath.
    EXPECT_EQ(std::string(a.t.tmpPath()), "../_CFG/");
    writeFile(a.at("n.bin"), pattern(10, 1));
    ASSERT_EQ(b.t.transfer(true, "n.bin"), 0u);
    // The temporary name is settled as soon as b asks for the file, before a has answered.
    EXPECT_EQ(std::string(b.t.tmpFileName()), "../_CFG/TMP___000u000");
    pump();
    FileTransferer t;
    NullUnit u;
    ASSERT_EQ(t.initialize(false, u, 7), 0u);
    ASSERT_EQ(t.setPortName("u010"), 0u);
    ASSERT_EQ(t.setUsage("AB"), 0u);
    ASSERT_EQ(t.setTmpPath("tmp"), 0u);  // no accessor: only stored
    char usage[4];
    // The buffer holds the three padded usage characters and the terminating zero, so a usage of
    // "AB" comes back as "AB_".
    ASSERT_EQ(t.getFileNameUsage(usage, sizeof(usage)), 0u);
    EXPECT_STREQ(usage, "AB_");
    EXPECT_STREQ(t.tmpPath(), "tmp/");
    // A path that does not fit the 23-character field is refused and touches nothing.
    EXPECT_EQ(b.t.setTmpPath(std::string(23, 'p').c_str()), 0x8000000Bu);
    EXPECT_EQ(b.t.setTmpPath(std::string(40, 'p').c_str()), 0x8000000Bu);
    EXPECT_STREQ(b.t.tmpPath(), "../_CFG/");
    EXPECT_FALSE(fs::exists(under(dir, "b/root/" + std::string(23, 'p'))));
    // The closing slash counts towards the limit: 22 letters and a slash make 23 and fit, while 23
    // letters would need 24 once the slash is added.
    EXPECT_EQ(b.t.setTmpPath((std::string(22, 'p') + "/").c_str()), 0u);
}

// When the received file cannot be renamed to its target, it is kept under an alternative name and
// a later tick tries again. The last case removes the old target in between, and the tick then
// gives the waiting file up.
TEST_F(FileTransfererPair, BusyTargetWaitsUnderItsAlternativeName) {
    struct Case {
        const char* name;
        const char* alternative;
        bool targetGone;
    };
    // The alternative name puts the temporary name and an underscore before the file name but
    // keeps the subfolder, so sub/a.bin waits as sub/TMP___000u000_a.bin below the temporary
    // folder.
    const Case cases[] = {{"sub/a.bin", "sub/TMP___000u000_a.bin", false},
                          {"b.bin", "TMP___000u000_b.bin", false},
                          {"c.bin", "TMP___000u000_c.bin", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.monitor.clear();
        const Bytes content = pattern(3000, 9);
        writeFile(a.at(c.name), content);
        writeFile(b.at(c.name), pattern(5, 1));  // the old file, held open elsewhere
        // The failure is injected once and only for the target name. The rename to the alternative
        // name therefore succeeds, and so does the retry on the next tick.
        b.faulty.fail(FaultyFileAccessor::RENAME, 0x80000004u, 1, c.name);
        ASSERT_EQ(a.t.transfer(false, c.name), 0u);
        pump();
        const std::string waiting = under(dir, std::string("b/_CFG/") + c.alternative);
        EXPECT_EQ(readFile(waiting), content);
        EXPECT_EQ(readFile(b.at(c.name)), pattern(5, 1));
        EXPECT_FALSE(fs::exists(under(dir, "b/_CFG/TMP___000u000")));
        EXPECT_TRUE(b.t.hasTemporaryFiles());
        // The item still counts as being received while it waits, even though its data is
        // complete.
        EXPECT_TRUE(b.t.isReceivingItem(c.name));
        // Neither update nor cancel for the failed commit.
        EXPECT_EQ(b.monitor.milestones(), std::vector<std::string>{"start " + std::string(c.name) + " 2 3000"});
        if (c.targetGone) fs::remove(b.at(c.name));
        ASSERT_EQ(b.t.periodicHandle(50), 0u);
        EXPECT_FALSE(b.t.hasTemporaryFiles());
        if (c.targetGone) {
            EXPECT_TRUE(fs::exists(waiting));  // dropped from the list, left where it is
            EXPECT_FALSE(fs::exists(b.at(c.name)));
        } else {
            EXPECT_EQ(readFile(b.at(c.name)), content);
            EXPECT_FALSE(fs::exists(waiting));
            // The completion held back earlier is reported now, as an update of 0 bytes with the
            // last mark set.
            EXPECT_EQ(b.monitor.calls().back(), "update " + std::string(c.name) + " 2 0 0 1");
        }
    }
}

TEST_F(FileTransfererPair, OperationArgumentsAndStates) {
    // A name of 256 characters is refused, as is an empty one. The longest file name used in this
    // file's encoder test is 255.
    EXPECT_EQ(a.t.remove(std::string(256, 'r').c_str()), 0x80000002u);
    EXPECT_EQ(a.t.remove(""), 0x80000002u);
    EXPECT_EQ(a.t.transfer(true, std::string(256, 'r').c_str()), 0x80000002u);
    EXPECT_EQ(a.t.transfer(false, "missing"), 0x80002002u);
    EXPECT_EQ(a.t.cancel(), 0u);  // idle: nothing is sent
    EXPECT_TRUE(a.port.out.empty());
    bool receiving = true;
    unsigned done = 9, total = 9;
    // The outputs start with values other than zero, so the check shows that an idle transferer
    // writes them and does not just leave them alone.
    EXPECT_EQ(a.t.getProgress(&receiving, &done, &total), 0u);
    EXPECT_EQ(receiving || done || total, false);

    // Removing: the request is written and the transferer is idle again at once.
    b.port.room = 0;  // nothing reaches a yet
    writeFile(b.at("gone.bin"), pattern(3, 3));
    a.port.room = 0;
    // With no room in the port the request cannot be written. The call returns 0x80000006, but the
    // request is kept and the transferer stays in REMOVING, where cancel and transfer are both
    // refused with 0x8000000A.
    EXPECT_EQ(a.t.remove("gone.bin"), 0x80000006u);
    EXPECT_EQ(a.t.getStatus(), FILE_TRANS_STATUS_REMOVING);
    EXPECT_EQ(a.t.cancel(), 0x8000000Au);
    EXPECT_EQ(a.t.transfer(false, "x"), 0x8000000Au);
    EXPECT_EQ(a.t.getProgress(&receiving, &done, &total), 0u);
    EXPECT_EQ(receiving || done || total, false);
    a.port.room = 0x10000;
    b.port.room = 0x10000;
    // The tick writes the kept request. The transferer turns idle at that moment, without waiting
    // for b's answer, and its monitor hears of completion before b has removed anything.
    EXPECT_EQ(a.t.periodicHandle(50), 0u);
    EXPECT_EQ(a.t.getStatus(), FILE_TRANS_STATUS_IDLE);
    EXPECT_EQ(a.monitor.calls(), std::vector<std::string>{"update gone.bin 4 0 0 1"});
    pump();
    EXPECT_FALSE(fs::exists(b.at("gone.bin")));
    // The side that carries out the removal reports with 3, the side that asked for it with 4.
    EXPECT_EQ(b.monitor.calls(), (std::vector<std::string>{"start gone.bin 3 0", "update gone.bin 3 0 0 1"}));
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_REMOVE_ANSWER), std::vector<uint32>{0u});
    // Removing what is not there: a file code, the monitor's cancel.
    log.clear();
    b.monitor.clear();
    ASSERT_EQ(a.t.remove("gone.bin"), 0u);
    pump();
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_REMOVE_ANSWER), std::vector<uint32>{0x80002002u});
    EXPECT_EQ(b.monitor.calls().back(), "cancel gone.bin 3 0x80002002");
}

TEST_F(FileTransfererPair, ProgressAndCancelDuringATransfer) {
    writeFile(a.at("p.bin"), pattern(5000, 4));
    ASSERT_EQ(a.t.transfer(false, "p.bin"), 0u);
    // StartSend, its answer, the first Send and its answer: a has written 4096 of 5000.
    for (int i = 0; i < 2; ++i) {
        // The first round carries StartSend and its answer, the second carries the first Send and
        // its answer. That last answer makes a write its second Send.
        move(a, b, 'a');
        move(b, a, 'b');
    }
    ASSERT_EQ(count('a', CNP_COMMAND_FT_SEND), 1u);  // the second is written, not yet delivered
    bool receiving = true;
    unsigned done = 0, total = 0;
    ASSERT_EQ(a.t.getProgress(&receiving, &done, &total), 0u);
    EXPECT_FALSE(receiving);
    // The sender counts a chunk when it is written to the port, giving 2 * 2048 = 4096. The
    // receiver counts it on arrival and is therefore one chunk behind, at 2048.
    EXPECT_EQ(done, 4096u);
    EXPECT_EQ(total, 5000u);
    ASSERT_EQ(b.t.getProgress(&receiving, &done, &total), 0u);
    EXPECT_TRUE(receiving);
    EXPECT_EQ(done, 2048u);
    // a cancels: neither monitor hears of it. b is idle before it finishes, so its temporary file
    // stays until the next reception truncates it.
    a.monitor.clear();
    b.monitor.clear();
    // The second Send is thrown away so that the Cancel is the next message b receives.
    a.port.out.clear();
    ASSERT_EQ(a.t.cancel(), 0u);
    EXPECT_EQ(a.t.getStatus(), FILE_TRANS_STATUS_IDLE);
    pump();
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_CANCEL_ANSWER), std::vector<uint32>{0u});
    EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_IDLE);
    EXPECT_TRUE(a.monitor.calls().empty());
    EXPECT_TRUE(b.monitor.calls().empty());
    EXPECT_FALSE(fs::exists(b.at("p.bin")));
    EXPECT_TRUE(fs::exists(under(dir, "b/_CFG/TMP___000u000")));
    // The answers that arrive afterwards are ignored.
    const Bytes late = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_SendAnswer(v, s, "CFG", "p.bin", 0, 2048, 16, 0);
    });
    const Bytes lateStart = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_StartSendAnswer(v, s, "CFG", "p.bin", 16, 0);
    });
    const Bytes lateReq = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_ReqSendAnswer(v, s, "CFG", "p.bin", 16, 0);
    });
    // These answers name the file a was sending, so it is the idle state of a that makes it ignore
    // them. They are consumed with result 0 and nothing is written in return.
    for (const Bytes& m : {late, lateStart, lateReq}) EXPECT_EQ(a.port.deliver(m), 0u);
    EXPECT_TRUE(a.port.out.empty());
    EXPECT_EQ(a.t.getStatus(), FILE_TRANS_STATUS_IDLE);
}

TEST_F(FileTransfererPair, ARemoveFromThePeerDropsTheTransferUnderWay) {
    writeFile(a.at("big.bin"), pattern(9000, 4));
    writeFile(b.at("other.bin"), pattern(9, 4));
    ASSERT_EQ(a.t.transfer(false, "big.bin"), 0u);
    move(a, b, 'a');
    move(b, a, 'b');  // a's first Send is out
    ASSERT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_RECEIVING);
    b.monitor.clear();
    const Bytes remove = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_Remove(v, s, "CFG", "other.bin", 16);
    });
    // The request is handed to b directly, as a transferer that is sending would not produce it.
    EXPECT_EQ(b.port.deliver(remove), 0u);
    EXPECT_EQ(resultOf(b.port.out.back()), 0u);
    // The answer is taken out again because a never asked for this removal and should receive only
    // answers to its own messages.
    b.port.out.pop_back();
    EXPECT_FALSE(fs::exists(b.at("other.bin")));
    EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_IDLE);
    // The dropped reception of big.bin is not reported: the calls are those of the removal alone.
    EXPECT_EQ(b.monitor.calls(), (std::vector<std::string>{"start other.bin 3 0", "update other.bin 3 0 0 1"}));
    // a's next Send is refused; a gives up with that code.
    move(a, b, 'a');
    EXPECT_EQ(resultsOf('b', 0).size(), 0u);
    move(b, a, 'b');
    // As b is idle by now, it refuses the chunk with 0x80000002. The sender stops on that code and
    // passes it to its monitor.
    EXPECT_EQ(resultsOf('b', CNP_COMMAND_FT_SEND_ANSWER), std::vector<uint32>{0x80000002u});
    EXPECT_EQ(a.t.getStatus(), FILE_TRANS_STATUS_IDLE);
    EXPECT_EQ(a.monitor.calls().back(), "cancel big.bin 1 0x80000002");
    // A Remove of the file being received is refused.
    log.clear();
    ASSERT_EQ(a.t.transfer(false, "big.bin"), 0u);
    move(a, b, 'a');
    const Bytes removeBig = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_Remove(v, s, "CFG", "big.bin", 16);
    });
    // This time the name is that of the file being received, so b refuses the removal instead of
    // dropping the transfer.
    EXPECT_EQ(b.port.deliver(removeBig), 0u);
    EXPECT_EQ(resultOf(b.port.out.back()), 0x80000002u);
}

TEST_F(FileTransfererPair, IdentitiesOfMoreThan32BytesAreNeitherKeptNorEqual) {
    // One byte more than the 32 that can be kept.
    const std::vector<unsigned char> identity(33, 0xAB);
    const Bytes offer = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_StartSend(v, s, "CFG", "id.bin", 4, 16, identity.data(), 33);
    });
    EXPECT_EQ(b.port.deliver(offer), 0u);
    ASSERT_EQ(b.port.out.size(), 1u);
    EXPECT_EQ(resultOf(b.port.out.front()), 0u);
    EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_RECEIVING);
    const Bytes data = encoded([&](LinearView& v, unsigned* s) {
        const unsigned char d[4] = {1, 2, 3, 4};
        return FileTransfererProtocol::Encode_Send(v, s, "CFG", "id.bin", 0, d, 4, true, 16);
    });
    EXPECT_EQ(b.port.deliver(data), 0u);
    EXPECT_EQ(readFile(b.at("id.bin")), (Bytes{1, 2, 3, 4}));
    // The offer was accepted and the file completed like one without an identity, so the field
    // before the last is 0 and not 33.
    EXPECT_EQ(b.monitor.calls().back(), "update id.bin 2 4 0 1");
}

TEST_F(FileTransfererPair, DataOutsideTheAnnouncedSizeIsRefused) {
    struct Case {
        unsigned offset;
        unsigned count;
    };
    // The announced size is 4. Five bytes at 0 run over the end, one byte at 4 starts there, and
    // 0x7FFFFFFF lies beyond it even with no data. In the last case 0xFFFFFFF0 + 16 wraps to 0 in
    // 32 bits, so a check of the plain sum would let it through.
    for (const Case c : {Case{0, 5}, Case{4, 1}, Case{0x7FFFFFFFu, 0}, Case{0xFFFFFFF0u, 16}}) {
        SCOPED_TRACE(c.offset);
        b.port.out.clear();
        b.monitor.clear();
        const Bytes offer = encoded([&](LinearView& v, unsigned* s) {
            return FileTransfererProtocol::Encode_StartSend(v, s, "CFG", "s.bin", 4, 16, nullptr, 0);
        });
        ASSERT_EQ(b.port.deliver(offer), 0u);
        const Bytes chunk(c.count, 7);
        const Bytes data = encoded([&](LinearView& v, unsigned* s) {
            return FileTransfererProtocol::Encode_Send(v, s, "CFG", "s.bin", c.offset, chunk.data(), c.count, false, 16);
        });
        EXPECT_EQ(b.port.deliver(data), 0u);
        // One bad chunk ends the reception: the peer gets the error, the monitor gets a cancel
        // with code 0, and the temporary file is removed.
        EXPECT_EQ(resultOf(b.port.out.back()), 0x80002000u);
        EXPECT_EQ(b.t.getStatus(), FILE_TRANS_STATUS_IDLE);
        EXPECT_EQ(b.monitor.calls().back(), "cancel s.bin 2 0");
        EXPECT_FALSE(fs::exists(b.at("s.bin")));
        EXPECT_FALSE(fs::exists(under(dir, "b/_CFG/TMP___000u000")));
    }
}

// With room for no answer, every request is handled once: the answer is kept and goes out later.
TEST_F(FileTransfererPair, AnswersThatDoNotFitAreSentLaterAndRequestsRunOnce) {
    const Bytes content = pattern(5000, 5);
    writeFile(a.at("r.bin"), content);
    ASSERT_EQ(a.t.transfer(false, "r.bin"), 0u);
    // Each round hands b one request while its answer cannot be written, then gives it room and
    // ticks once to release the answer. Only then does a receive it and write its next message.
    for (int guard = 0; guard < 100 && (!a.port.out.empty() || !b.port.out.empty()); ++guard) {
        if (!a.port.out.empty()) {
            b.port.room = 20;  // too small for any answer
            const Bytes m = a.port.out.front();
            a.port.out.pop_front();
            EXPECT_EQ(b.port.deliver(m), 0u);  // consumed: not delivered again
            EXPECT_TRUE(b.port.out.empty());
            b.port.room = 0x10000;
            ASSERT_EQ(b.t.periodicHandle(50), 0u);  // the kept answer goes out now
            ASSERT_EQ(b.port.out.size(), 1u);
        }
        move(b, a, 'b');
    }
    EXPECT_EQ(readFile(b.at("r.bin")), content);
    // 5000 bytes make three chunks of 2048, 2048 and 904. A request that was handled twice would
    // raise this count.
    EXPECT_EQ(b.faulty.calls(FaultyFileAccessor::WRITE), 3u);
    EXPECT_EQ(b.monitor.calls(), (std::vector<std::string>{"start r.bin 2 5000", "update r.bin 2 2048 0 0",
                                                            "update r.bin 2 2048 0 0", "update r.bin 2 904 0 1"}));
}

// Names from the peer stay below the root: refused with 0x80002000 before any file access.
TEST(FileTransfererPeerNames, RefusedBeforeAnyFileAccess) {
    hlib_test::TestFolder dir("/tmp/comctrl_ftn_XXXXXX");
    ASSERT_FALSE(dir.path().empty());
    // A root of exactly 60 characters leaves room for 194.
    std::string base = dir.path() + "/";
    // The 5 stands for "/root". With a folder path of 23 characters, base has 24 after the slash,
    // 31 letters bring it to 55, and the root ends at 60. The folder path may not exceed 54
    // characters, or the subtraction would wrap.
    base += std::string(60 - base.size() - 5, 'q');
    NullUnit unit;
    Side peer(base, unit, false);
    ASSERT_EQ(peer.root.size(), 60u);
    // Both files lie outside the root. The sentinel shows whether something out there was changed,
    // and the canary's text can be searched for in the answers.
    writeFile(under(dir, "sentinel"), pattern(7, 1));
    writeFile(under(dir, "canary"), Bytes{'C', 'A', 'N', 'A', 'R', 'Y', '!', '#'});
    // This is the way from the root up to the test folder, so the cases built on it name files
    // that really exist.
    const std::string up = std::string(fs::relative(dir.path(), peer.root).string());
    const std::vector<std::string> before = listTree(dir.path());

    // The two flags tell whether the name is acceptable when folders are allowed and when names
    // must be flat. "sub/a.bin" passes only the first, "a.bin" passes both.
    struct Case {
        std::string name;
        bool withFolders;
        bool flat;
    };
    const Case cases[] = {
        {"", false, false},           {"/etc/passwd", false, false},     {"\\x", false, false},
        {"..", false, false},         {"../x", false, false},            {"a/../b", false, false},
        {"a/./b", false, false},      {"a//b", false, false},            {"a\\..\\b", false, false},
        {"a*b", false, false},        {"a?", false, false},              {"sub/a.bin", true, false},
        {"a.bin", true, true},        {std::string(250, 'L'), false, false},
        {up + "/canary", false, false}, {up + "/sentinel", false, false}, {dir.path() + "/canary", false, false},
    };
    for (bool flat : {false, true}) {
        peer.t.setFlatNames(flat);
        for (const Case& c : cases) {
            const bool accepted = flat ? c.flat : c.withFolders;
            SCOPED_TRACE((flat ? "flat " : "folders ") + c.name.substr(0, 40));
            const char* n = c.name.c_str();
            // The same name goes into an offer, a fetch and a removal, because each of these
            // request kinds takes its name from the peer.
            const Bytes requests[] = {
                encoded([&](LinearView& v, unsigned* s) {
                    return FileTransfererProtocol::Encode_StartSend(v, s, "CFG", n, 3, 16, nullptr, 0);
                }),
                encoded([&](LinearView& v, unsigned* s) {
                    return FileTransfererProtocol::Encode_ReqSend(v, s, "CFG", n, 16);
                }),
                encoded([&](LinearView& v, unsigned* s) {
                    return FileTransfererProtocol::Encode_Remove(v, s, "CFG", n, 16);
                }),
            };
            for (const Bytes& request : requests) {
                peer.port.out.clear();
                peer.monitor.clear();
                // A refused request still counts as handled: deliver returns 0, and the refusal is
                // found in the single answer.
                EXPECT_EQ(peer.port.deliver(request), 0u);
                ASSERT_EQ(peer.port.out.size(), 1u);
                const Bytes answer = peer.port.out.front();
                if (!accepted) {
                    EXPECT_EQ(resultOf(answer), 0x80002000u) << std::hex << commandOf(request);
                    EXPECT_TRUE(peer.monitor.calls().empty());
                }
                // Whatever the answer, the canary never travels.
                const std::string bytesOut(answer.begin(), answer.end());
                EXPECT_EQ(bytesOut.find("CANARY!#"), std::string::npos);
                (void)peer.t.eventReset();
            }
        }
    }
    // Nothing outside the root changed.
    std::vector<std::string> after;
    for (const std::string& p : listTree(dir.path())) {
        // Accepted names may leave something below the root, so those paths are left out. The root
        // folder itself stays in the list.
        if (p.rfind(fs::relative(peer.root, dir.path()).string() + "/", 0) != 0) after.push_back(p);
    }
    std::vector<std::string> expected;
    for (const std::string& p : before) expected.push_back(p);
    expected.push_back(fs::relative(base + "/_CFG", dir.path()).string());
    // The temporary folder may be in the earlier listing already, so the list is sorted to bring
    // equal entries together and the double is dropped.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(readFile(under(dir, "sentinel")), pattern(7, 1));
    EXPECT_EQ(readFile(under(dir, "canary")), (Bytes{'C', 'A', 'N', 'A', 'R', 'Y', '!', '#'}));
}

TEST(FileTransfererProtocol, MaxBufferSizeHoldsTheLargestSend) {
    // 23 characters for the usage and 255 for the file name, together with a full chunk of 2048
    // bytes, make the largest Send.
    const std::string name(23, 'n');
    const std::string file(255, 'f');
    const Bytes data(2048, 0x5A);
    const Bytes m = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_Send(v, s, name.c_str(), file.c_str(), 7, data.data(), 2048, true, 16);
    });
    EXPECT_EQ(FileTransfererProtocol::getMaxBufferSize(), 2388u);
    EXPECT_EQ(m.size(), 2388u - 2u);
    const char* n = nullptr;
    const char* f = nullptr;
    unsigned offset = 0, count = 0, tag = 0;
    const unsigned char* bytes = nullptr;
    bool last = false;
    ASSERT_EQ(FileTransfererProtocol::Decode_Send(m.data(), static_cast<unsigned>(m.size()), &n, &f, &offset, &bytes,
                                                  &count, &last, &tag),
              0u);
    EXPECT_EQ(std::string(n), name);
    EXPECT_EQ(std::string(f), file);
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(count, 2048u);
    EXPECT_TRUE(last);
    EXPECT_EQ(tag, 16u);
    EXPECT_EQ(Bytes(bytes, bytes + count), data);
    // Data must come as one-byte elements: a zero-width item would claim bytes it does not carry.
    Bytes zeroWidth = m;
    // Offset of the data item: the 9 command bytes, two items of 9, the two strings with their
    // terminating zeros (5 + 24 and 5 + 256), and another item of 9, which makes 326. With the
    // data (5 + 2048) and the closing 7-byte item the message has 2386 bytes.
    const size_t dataItem = 9 + 9 + 9 + (5 + 24) + (5 + 256) + 9;
    ASSERT_EQ(zeroWidth[dataItem], CNP_DATA_PRMTYPE_UINT8);
    zeroWidth[dataItem] = 0x50;
    // The five header bytes stay and still announce 2048 elements, but the data behind them is
    // gone. The closing item is then put back, so the message is otherwise well formed.
    zeroWidth.resize(dataItem + 5);
    zeroWidth.push_back(CNP_DATA_PRMTYPE_UINT16);
    for (unsigned char c : {0, 0, 0, 1, 0, 1}) zeroWidth.push_back(c);
    // The length field leaves out its own five leading bytes and is stored highest byte first.
    // Here 338 - 5 = 333 is written as 0, 0, 1, 0x4D. Without this the message could be refused
    // for its length instead of the item type.
    const uint32 length = static_cast<uint32>(zeroWidth.size() - 5);
    for (int i = 0; i < 4; ++i) zeroWidth[1 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    EXPECT_EQ(FileTransfererProtocol::Decode_Send(zeroWidth.data(), static_cast<unsigned>(zeroWidth.size()), &n, &f,
                                                  &offset, &bytes, &count, &last, &tag),
              0x80000007u);
    // Each decoder refuses another command and a cut message.
    EXPECT_EQ(FileTransfererProtocol::Decode_Remove(m.data(), static_cast<unsigned>(m.size()), &n, &f, &tag),
              0x80000008u);
    EXPECT_NE(FileTransfererProtocol::Decode_Send(m.data(), 100, &n, &f, &offset, &bytes, &count, &last, &tag), 0u);
}

// The same through the multiplexer over the in-memory socket: a ring with no room for the answer
// consumes the frame, the chunk is written once, and the answer goes out with a later tick.
TEST(FileTransfererMultiplexer, AFullRingDelaysTheAnswerNotTheRequest) {
    hlib_test::TestFolder dir("/tmp/comctrl_ftm_XXXXXX");
    ASSERT_FALSE(dir.path().empty());
    fs::create_directories(under(dir, "root"));
    FileAccessor accessor;
    ASSERT_EQ(accessor.initialize(1, under(dir, "root").c_str(), 256, '/', nullptr), 0u);
    FaultyFileAccessor faulty(accessor);
    RecordingMonitor monitor;
    NullUnit unit;
    FileTransferer t;
    comctrl_test::Component filler;
    comctrl_test::FakeVCom sock;
    ESP esp(2, 4096);
    ASSERT_EQ(esp.setCorePort(&sock), 0u);
    // The port name here, the one given to setPortName and the one in the frames fed by deliver
    // are the same, so the frames reach t.
    ASSERT_EQ(esp.registerVPortObserver(0, "u000", &t), 0u);
    ASSERT_EQ(esp.registerVPortObserver(1, "FILL", &filler), 0u);
    ASSERT_EQ(esp.openPort(0), 0u);
    ASSERT_EQ(esp.openPort(1), 0u);
    ASSERT_EQ(t.setPortName("u000"), 0u);
    ASSERT_EQ(t.initialize(true, unit, 0), 0u);
    ASSERT_EQ(t.setAccessor("CFG", &faulty, 16), 0u);
    ASSERT_EQ(t.setProgressMonitor(&monitor), 0u);
    ASSERT_EQ(t.setPort(&esp), 0u);

    auto deliver = [&](const Bytes& message) {
        sock.feed(comctrl_test::frame("u000", message));
        uint32 r = esp.onReceived();
        // One call may not take in the complete frame, so receiving goes on until the input is
        // empty or an error comes back. The bound keeps a stuck socket from hanging the test.
        for (int i = 0; i < 1000 && sock.pendingIn() > 0 && r == 0; ++i) r = esp.onReceived();
        return r;
    };
    // Leaves the ring fewer free bytes than any answer needs; nothing drains meanwhile.
    auto fillRing = [&] {
        // With no send space the socket takes nothing, so what is written stays in the ring.
        sock.setSendSpace(0);
        ComControl::IWriteBuffer* view = esp.getTxBuffer();
        ASSERT_NE(view, nullptr);
        const unsigned free = view->size();
        ASSERT_GT(free, 48u);
        // The message takes the free space less 8 bytes of framing and 40 to spare. With 1000
        // bytes free it has 952, and 960 with its framing, which leaves 40. The check before it
        // keeps the unsigned subtraction from wrapping.
        filler.outgoing.push_back(Bytes(free - 8 - 40, 0x55));
        ASSERT_EQ(esp.writeRequest("FILL"), 0u);
        ASSERT_LT(esp.getTxBuffer()->size(), 48u);
    };
    auto drain = [&] {
        sock.setSendSpace(comctrl_test::FakeVCom::kDefaultSendSpace);
        for (int i = 0; i < 100; ++i) (void)esp.onSent();
    };
    const unsigned char chunk[5] = {1, 2, 3, 4, 5};
    const Bytes offer = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_StartSend(v, s, "CFG", "m.bin", 5, 16, nullptr, 0);
    });
    const Bytes data = encoded([&](LinearView& v, unsigned* s) {
        return FileTransfererProtocol::Encode_Send(v, s, "CFG", "m.bin", 0, chunk, 5, true, 16);
    });
    for (const Bytes& request : {offer, data}) {
        fillRing();
        sock.clearSent();
        EXPECT_EQ(deliver(request), 0u);
        // The frame has been consumed although its answer could not be written, so the socket has
        // nothing left to deliver a second time.
        EXPECT_EQ(sock.pendingIn(), 0u);
        drain();
        const size_t before = sock.sent().size();
        EXPECT_GT(before, 0u);  // the filler only
        ASSERT_EQ(t.periodicHandle(50), 0u);  // the kept answer goes out now
        EXPECT_GT(sock.sent().size(), before);
        // The bytes sent since the drain are the answer behind its 8 bytes of framing. Its command
        // is that of the request plus 0xF.
        const Bytes tail(sock.sent().begin() + static_cast<long>(before) + 8, sock.sent().end());
        EXPECT_EQ(commandOf(tail), commandOf(request) + 0xF);
        EXPECT_EQ(resultOf(tail), 0u);
    }
    EXPECT_EQ(faulty.calls(FaultyFileAccessor::WRITE), 1u);
    EXPECT_EQ(readFile(under(dir, "root/m.bin")), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(monitor.calls(), (std::vector<std::string>{"start m.bin 2 5", "update m.bin 2 5 0 1"}));
    // The multiplexer is declared after t and is destroyed before it, so t must let go of its port
    // first or it would be left with a pointer to a destroyed object.
    ASSERT_EQ(t.setPort(nullptr), 0u);
}
