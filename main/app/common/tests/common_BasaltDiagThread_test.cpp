// The Diag thread in a thread system over loopback TCP: the console's port follows "DiagState",
// the identity server follows diagnostics on a product unit, and the log stays readable from any
// thread while Diag threads come and go.
#include "common_BasaltDiagThread.h"
#include "dbgc_TcpClient.h"
#include "diagfrwk_DiagAccessor.h"
#include "hlib_TestFolder.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "macbar_ServerThread.h"
#include "oswrap.h"
#include "tms_SystemThread.h"
#include "tms_TestThread.h"
#include "tms_ThreadRepository.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using dbgc_test::TcpClient;
using tms_test::eventually;

// The tests compare the whole of the client's received text with this, newline included, so an
// extra byte around the banner fails them.
const char kBanner[] = "####--- KRVa Diagnostics ---###\n";

// Whether a TCP socket of this process listens on port (IPv4).
bool listensHere(uint16 port) {
    // Socket inodes of this process, kept as decimal text so that they compare directly with the
    // inode column of the kernel's table.
    std::set<std::string> ours;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[64] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            // The link reads like "socket:[12345]" and readlink adds no terminator. With n = 14
            // the inode starts at offset 8 and is n - 9 = 5 characters long, which drops the
            // closing bracket. Requiring n > 9 rules out an empty inode.
            if (n > 9 && std::strncmp(target, "socket:[", 8) == 0)
                ours.insert(std::string(target + 8, static_cast<size_t>(n) - 9));
        }
        closedir(d);
    }
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    // The first line holds column titles and is dropped before the rows are read.
    std::getline(table, line);
    char tail[8];
    // The table writes ports as four upper-case hex digits, so port 8080 becomes ":1F90". The
    // colon anchors the comparison at the start of the port.
    std::snprintf(tail, sizeof tail, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // State 0A is LISTEN. The table covers the whole network namespace, so a matching port
        // counts only when its inode is among this process's own sockets; another process's
        // listener is passed over.
        if (state == "0A" && local.size() >= 5 && local.compare(local.size() - 5, 5, tail) == 0 &&
            ours.count(inode) != 0)
            return true;
    }
    return false;
}

// Each test gets a fresh thread repository with a running root and a setter thread under it. The
// setter publishes system parameters, and the Diag thread reacts on its own thread, which is why
// the tests poll with eventually() after a publish instead of checking at once.
class BasaltDiagThreadRunning : public testing::Test {
protected:
    static void SetUpTestSuite() {
        (void)oswrap_init();
        // The socket module comes up after oswrap and goes down before it, once for the whole
        // suite.
        ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
    }
    static void TearDownTestSuite() {
        (void)vsock_wrappedSocketEndModule();
        (void)oswrap_exit();
    }
    void SetUp() override {
        hlib_test::resetHooks();
        // The repository must exist before a thread is initialized, and TearDown destroys it only
        // after the root has been released.
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        // A thread is added or started only once it has reached STOP. Initialization finishes on
        // the new thread, so going on without the wait would race with it.
        ASSERT_EQ(root.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
        ASSERT_EQ(setter.initialize("Setter", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(setter.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(setter), 0u);
        ASSERT_EQ(root.start(none), 0u);
    }
    void TearDown() override {
        // diag is empty when a test never started it or has already called stopDiag(). Otherwise
        // it is released and deleted before its parent, the root.
        if (diag) {
            EXPECT_EQ(diag->release(), 0u);
            diag.reset();
        }
        EXPECT_EQ(root.release(), 0u);
        (void)TMS::destroyThreadRepository();
    }

    // A Diag thread on ports of the system's choice, started under the root.
    void startDiag() {
        // With 0 for both ports, parallel test runs cannot collide on a fixed number. The real
        // ports have to be asked for afterwards, through consoleLocalPort() and identityPort().
        diag = std::make_unique<BASALT::BasaltDiagThread>(0, 0);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(diag->initialize("Diag", 0, 1, 20000, 20000, 100, 100, none), 0u);
        ASSERT_EQ(diag->waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(*diag), 0u);
        // The root was already started in SetUp, before this thread existed, so the Diag thread
        // needs a start of its own.
        ASSERT_EQ(diag->start(none), 0u);
    }
    void stopDiag() {
        ASSERT_EQ(diag->release(), 0u);
        diag.reset();
    }
    void publish(const char* name, uint32 value) {
        // The lambda captures name and value by reference, so this relies on runOnThread()
        // returning only after the lambda has run. Setting and flushing happen together on the
        // setter's thread.
        setter.runOnThread([&] {
            EXPECT_EQ(setter.setSysParam(name, 0, HVariant(value)), 0u);
            EXPECT_EQ(setter.flushSysParam(), 0u);
        });
    }
    // The identity server's port, 0 while there is no identity thread.
    static uint16 identityPort() {
        // The look-up gives a reference even for an unknown name, so isNull() has to be tested
        // before the downcast.
        TMS::AbstractThread& t = TMS::getThreadByName("MacBarServer");
        if (t.isNull()) return 0;
        return static_cast<MACBAR::MacBarServerThread&>(t).localPort();
    }

    // Members are destroyed in reverse order, so diag, declared last, goes before the root it was
    // added to.
    TMS::SystemThread root{5};
    tms_test::TestThread setter{5};
    std::unique_ptr<BASALT::BasaltDiagThread> diag;
};

TEST_F(BasaltDiagThreadRunning, ConsolePortFollowsDiagState) {
    ASSERT_NO_FATAL_FAILURE(startDiag());
    EXPECT_EQ(diag->consoleLocalPort(), 0u);
    publish("DiagState", 1);
    ASSERT_TRUE(eventually([&] { return diag->consoleLocalPort() != 0; }));
    const uint16 first = diag->consoleLocalPort();
    TcpClient client;
    ASSERT_EQ(client.connect("127.0.0.1", first), 0);
    ASSERT_TRUE(client.readUntil(kBanner));
    EXPECT_EQ(client.take(), kBanner);
    // The default bind address is loopback only.
    TcpClient other;
    EXPECT_NE(other.connect("127.0.0.2", first), 0);

    publish("DiagState", 0);
    ASSERT_TRUE(eventually([&] { return diag->consoleLocalPort() == 0; }));
    // Closing the console must end the connection already open, not merely refuse new ones.
    EXPECT_TRUE(client.readUntilClosed());
    EXPECT_EQ(client.connect("127.0.0.1", first), ECONNREFUSED);

    // Bound again: one command per row, as before.
    publish("DiagState", 1);
    ASSERT_TRUE(eventually([&] { return diag->consoleLocalPort() != 0; }));
    ASSERT_EQ(client.connect("127.0.0.1", diag->consoleLocalPort()), 0);
    ASSERT_TRUE(client.readUntil(kBanner));
    (void)client.take();
    // Both commands go out in one write, so the console has to split the rows itself. The replies
    // are expected in the order sent, and the unknown name comes back exactly as typed.
    ASSERT_TRUE(client.write("no_such\r\nDIAG_START\r\n"));
    ASSERT_TRUE(client.readUntil("PASS: DIAG_START\n"));
    EXPECT_EQ(client.take(), "DIAG COMMAND ERROR! no_such\nPASS: DIAG_START\n");

    // "SaveDiagLog" writes the log as it is.
    hlib_test::TestFolder folder("/tmp/diagthread_test_XXXXXX");
    const std::string path = folder.path() + "/diag.log";
    TMS::AbstractMessage save(TMS::MESSAGE_USER, 0);
    (void)save.addData("CommandName", "SaveDiagLog");
    (void)save.addData("Path", path.c_str());
    ASSERT_EQ(save.sendWithWaiting("Diag"), 0u);
    char log[4097];
    // The returned length counts the terminating null: a log of 10 characters gives 11. Hence n >
    // 1 means the log is not empty, and the saved file is expected to have n - 1 bytes.
    const unsigned int n = DiagFramework::DiagAccessor::getDiagLog(log, sizeof log);
    ASSERT_GT(n, 1u);
    std::string saved;
    // The file is read afresh on each try until it has its full size, so a partly written file is
    // not compared.
    ASSERT_TRUE(eventually([&] {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        saved = all.str();
        return saved.size() == n - 1;
    }));
    EXPECT_EQ(saved, std::string(log));
    EXPECT_NE(saved.find("no_such\nDIAG COMMAND ERROR! no_such\n"), std::string::npos);
}

TEST_F(BasaltDiagThreadRunning, IdentityServerFollowsDiagnostics) {
    ASSERT_NO_FATAL_FAILURE(startDiag());
    publish("ProductState", 1);
    publish("DiagState", 1);
    ASSERT_TRUE(eventually([&] { return diag->consoleLocalPort() != 0; }));
    TcpClient console;
    ASSERT_EQ(console.connect("127.0.0.1", diag->consoleLocalPort()), 0);
    ASSERT_TRUE(console.readUntil(kBanner));
    // An open console on a product unit is not enough: the identity server has to stay away until
    // DIAG_START.
    EXPECT_EQ(identityPort(), 0u);

    ASSERT_TRUE(console.write("DIAG_START\r\n"));
    ASSERT_TRUE(console.readUntil("PASS: DIAG_START\n"));
    ASSERT_TRUE(eventually([] { return identityPort() != 0; }));
    const uint16 port = identityPort();
    EXPECT_TRUE(listensHere(port));
    TcpClient identity;
    ASSERT_EQ(identity.connect("127.0.0.1", port), 0);
    ASSERT_TRUE(identity.write("PRONAME GET\r\n"));
    ASSERT_TRUE(identity.readUntil("END>"));
    // rfind with position 0 can match only at the start, so this checks that the answer begins
    // with "OK:".
    EXPECT_EQ(identity.take().rfind("OK:", 0), 0u);

    ASSERT_TRUE(console.write("DIAG_END\r\n"));
    // Compared by address: the thread object may be going away under the look-up.
    TMS::AbstractThread* const none = &TMS::getThreadByName("NoSuchThread");
    ASSERT_TRUE(eventually([&] { return &TMS::getThreadByName("MacBarServer") == none; }));
    // The thread leaves the repository when released, the port closes when it is deleted.
    EXPECT_TRUE(identity.readUntilClosed());
    // Asked of the kernel's table, not by connecting: connects to a listener that no longer
    // accepts wait out their retries, and a freed port may serve another process by then.
    EXPECT_TRUE(eventually([&] { return !listensHere(port); }));
}

// The log's readers on other threads while Diag threads are made and deleted.
TEST_F(BasaltDiagThreadRunning, LogReadableWhileDiagThreadsComeAndGo) {
    std::atomic<bool> stop{false};
    std::atomic<unsigned long> reads{0};
    // The reader never touches the fixture or a Diag thread, only the static log access, so it can
    // run across every creation and deletion below.
    std::thread reader([&] {
        char buffer[64];
        while (!stop.load()) {
            (void)DiagFramework::DiagAccessor::getDiagLog(buffer, sizeof buffer);
            ++reads;
        }
    });
    for (int round = 0; round < 3; ++round) {
        ASSERT_NO_FATAL_FAILURE(startDiag());
        publish("DiagState", 1);
        ASSERT_TRUE(eventually([&] { return diag->consoleLocalPort() != 0; }));
        TcpClient client;
        ASSERT_EQ(client.connect("127.0.0.1", diag->consoleLocalPort()), 0);
        ASSERT_TRUE(client.readUntil(kBanner));
        ASSERT_TRUE(client.write("NO_SUCH\r\n"));
        ASSERT_TRUE(client.readUntil("DIAG COMMAND ERROR! NO_SUCH\n"));
        const unsigned long before = reads.load();
        // The count is sampled while a Diag thread is alive and must then grow, which shows that
        // the reader is not blocked by it.
        ASSERT_TRUE(eventually([&] { return reads.load() > before; }));
        ASSERT_NO_FATAL_FAILURE(stopDiag());
        // Published with no Diag thread left, so that the next round starts with the state off and
        // its publish of 1 is again a change.
        publish("DiagState", 0);
    }
    stop = true;
    reader.join();
    char last[64];
    // The last Diag thread is gone by now, yet the log still holds text: its content outlives the
    // threads that wrote it.
    EXPECT_GT(DiagFramework::DiagAccessor::getDiagLog(last, sizeof last), 1u);
}

}  // namespace
