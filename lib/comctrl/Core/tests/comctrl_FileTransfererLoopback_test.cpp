// Two file transferers on a unit pair over loopback TCP, each unit on its own host thread and
// driven as the Sync thread drives it: its callbacks and a 50 ms periodic tick.
#include "comctrl_ClientUnit.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTestSupport.h"
#include "comctrl_ServerService.h"
#include "comctrl_ServerUnit.h"
#include "comctrl_UnitHostThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ComControl;
using comctrl_test::readFile;
using comctrl_test::RecordingMonitor;
using comctrl_test::under;
using comctrl_test::UnitHostThread;
using comctrl_test::writeFile;
namespace fs = std::filesystem;

namespace {

// Byte i is the low eight bits of (i * 131 + seed) >> 3. With seed 3, bytes 0, 1 and 2 are 0, 16
// and 33.
std::vector<unsigned char> pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed) >> 3);
    return b;
}

// Waits up to 20 s for a monitor call that begins with prefix.
bool waitCall(const RecordingMonitor& monitor, const std::string& call) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        // The whole text is compared, so the numbers in a call have to match as well as its name.
        // The recorded calls are searched again from the first in each round.
        for (const std::string& c : monitor.calls())
            if (c == call) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class FileLoopback : public tms_test::ThreadFixture {
protected:
    // The listening side is set up and hosted first, because the connecting side needs the port
    // number that only exists once the service listens.
    void SetUp() override {
        tms_test::ThreadFixture::SetUp();
        ASSERT_FALSE(dir.path().empty());
        fs::create_directories(under(dir, "listen"));
        fs::create_directories(under(dir, "connect"));
        ASSERT_EQ(listenFiles.initialize(1, under(dir, "listen").c_str(), 256, '/', nullptr), 0u);
        ASSERT_EQ(connectFiles.initialize(1, under(dir, "connect").c_str(), 256, '/', nullptr), 0u);
        init(listenSide, "FileB");
        init(connectSide, "FileA");
        listenSide.runOnThread([&] {
            ASSERT_EQ(service.initialize(1, listenSide), 0u);
            ASSERT_EQ(client.initialize(3, 0, 0, 1, 0, listenSide, 0x10000), 0u);
            ASSERT_EQ(client.setFilePortName(0, "FIL"), 0u);
            ASSERT_EQ(client.registFileAccessor(0, "FIL", listenFiles, 16), 0u);
            ASSERT_EQ(client.registFileMonitor(0, &listenMonitor), 0u);
            ClientUnit* table[1] = {&client};
            ASSERT_EQ(service.initialize(table), 0u);
            // Port 0 lets the system choose a free port, and getLocalPort reads the choice for the
            // connect below. Results 0 and 1 both count as success here.
            ASSERT_LE(service.listen("127.0.0.1", 0), 1u);
            ASSERT_EQ(service.getLocalPort(port), 0u);
        });
        listenSide.host([this] { return service.runCallback(); },
                        [this](unsigned ms) { return service.periodicHandle(ms); });
        connectSide.runOnThread([&] {
            VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
            ASSERT_EQ(unit.initialize(0, 0, 0, 1, 0, local, connectSide, connectSide, 0x10000), 0u);
            ASSERT_EQ(unit.setFilePortName(0, "FIL"), 0u);
            ASSERT_EQ(unit.registFileAccessor(0, "FIL", connectFiles, 16), 0u);
            ASSERT_EQ(unit.registFileMonitor(0, &connectMonitor), 0u);
        });
        connectSide.host([this] { return unit.runCallback(); }, [this](unsigned ms) { return unit.periodicHandle(ms); });
        // The result is checked outside the lambda, since a fatal assertion inside one leaves only
        // the lambda. Starting at 1 means a connect that never ran cannot pass for success.
        uint32 r = 1;
        connectSide.runOnThread([&] { r = unit.connect(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), port); });
        ASSERT_EQ(r, 0u);
        ASSERT_TRUE(connectSide.waitSeen(1));
        ASSERT_TRUE(listenSide.waitSeen(1));
    }
    // Both units lose their host callbacks before anything is disconnected. The disconnects still
    // run on the thread that drove each unit, and the threads are released after that.
    void TearDown() override {
        connectSide.unhost();
        listenSide.unhost();
        connectSide.runOnThread([&] { (void)unit.disconnect(); });
        listenSide.runOnThread([&] { (void)service.disconnect(); });
        (void)connectSide.release();
        (void)listenSide.release();
        tms_test::ThreadFixture::TearDown();
    }

    // Members are destroyed from the bottom up. The units therefore go before the threads,
    // monitors and accessors whose addresses they were given, and the service goes before the
    // client in its table.
    hlib_test::TestFolder dir{"/tmp/comctrl_ftl_XXXXXX"};
    FileAccessor listenFiles;
    FileAccessor connectFiles;
    RecordingMonitor listenMonitor;
    RecordingMonitor connectMonitor;
    UnitHostThread listenSide;
    UnitHostThread connectSide;
    ClientUnit client;
    ServerService service;
    ServerUnit unit;
    unsigned short port = 0;
};

}  // namespace

TEST_F(FileLoopback, FilesOfEverySizeArriveWholeBothWays) {
    struct Case {
        size_t size;
        bool fetch;  // the connecting side asks for the listening side's file
    };
    // The sizes lie around the 2048-byte chunk: below it, exactly on it, one above it, and many
    // chunks. Fetched files get an "r" in their name, so f0.bin and f0r.bin do not meet.
    const Case cases[] = {{0, false},    {1, false},        {2047, false}, {2048, false}, {2049, false},
                          {5000, false}, {1u << 20, false}, {0, true},     {2049, true},  {1u << 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.fetch ? " fetched" : " offered"));
        // The connection is shared by the whole loop, and the checks below count updates and look
        // at the first call, so earlier cases must be cleared away.
        listenMonitor.clear();
        connectMonitor.clear();
        const std::string name = "f" + std::to_string(c.size) + (c.fetch ? "r" : "") + ".bin";
        const auto content = pattern(c.size, static_cast<unsigned>(c.size) + 3);
        const std::string from = under(dir, std::string(c.fetch ? "listen/" : "connect/") + name);
        const std::string to = under(dir, std::string(c.fetch ? "connect/" : "listen/") + name);
        writeFile(from, content);
        uint32 r = 1;
        connectSide.runOnThread([&] {
            // The connecting unit starts the transfer in both directions. SYNC_SERVER_TO_CLIENT
            // brings it the listening side's file, although the connecting object is the
            // ServerUnit.
            r = unit.startFileTransfer(0, name.c_str(), c.fetch ? SYNC_SERVER_TO_CLIENT : SYNC_CLIENT_TO_SERVER);
        });
        ASSERT_EQ(r, 0u);
        RecordingMonitor& sender = c.fetch ? listenMonitor : connectMonitor;
        RecordingMonitor& receiver = c.fetch ? connectMonitor : listenMonitor;
        // The final update carries the size of the last chunk: 904 for 5000 bytes, 0 for 2048.
        const std::string last = std::to_string(c.size % 2048);
        ASSERT_TRUE(waitCall(receiver, "update " + name + " 2 " + last + " 0 1"));
        ASSERT_TRUE(waitCall(sender, "update " + name + " 1 " + last + " 0 1"));
        EXPECT_EQ(readFile(to), content);
        // One update per Send: a multiple of 2048 (none too) ends with a Send of no data.
        size_t sends = 0;
        for (const std::string& call : sender.calls()) sends += call.rfind("update ", 0) == 0;
        // 5000 bytes give 2 + 1 = 3 updates, and 2048 bytes give 1 + 1 = 2.
        EXPECT_EQ(sends, c.size / 2048 + 1);
        EXPECT_EQ(sender.calls().front(), "start " + name + " 1 " + std::to_string(c.size));
    }
    // No temporary file is left on either side.
    for (const char* side : {"listen", "connect"}) {
        for (const std::string& p : comctrl_test::listTree(under(dir, side))) {
            EXPECT_FALSE(FileTransferer::isTmpFile(p.c_str())) << p;
        }
    }
}

TEST_F(FileLoopback, ACancelledTransferLeavesNoFileUnderItsName) {
    writeFile(under(dir, "connect/big.bin"), pattern(4u << 20, 1));
    uint32 r = 1;
    connectSide.runOnThread([&] { r = unit.startFileTransfer(0, "big.bin", SYNC_CLIENT_TO_SERVER); });
    ASSERT_EQ(r, 0u);
    // The cancel waits until the listening side has reported its start, so it meets a reception
    // under way. The file needs 2048 full chunks.
    ASSERT_TRUE(waitCall(listenMonitor, "start big.bin 2 4194304"));
    connectSide.runOnThread([&] { r = unit.cancelFileTransfer(0); });
    EXPECT_EQ(r, 0u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Starting from RECEIVING makes the loop ask at least once, and a status that is never written
    // fails the check after the loop.
    FileTransStatus status = FILE_TRANS_STATUS_RECEIVING;
    while (status != FILE_TRANS_STATUS_IDLE && std::chrono::steady_clock::now() < until) {
        listenSide.runOnThread([&] { (void)client.getFileStatus(&status, 0); });
    }
    EXPECT_EQ(status, FILE_TRANS_STATUS_IDLE);
    EXPECT_FALSE(fs::exists(under(dir, "listen/big.bin")));
    // The side that cancels gets no cancel call from its own monitor.
    for (const std::string& c : connectMonitor.calls()) EXPECT_EQ(c.rfind("cancel", 0), std::string::npos) << c;
}
