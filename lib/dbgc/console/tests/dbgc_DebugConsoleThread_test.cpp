// The console thread and channel over real loopback TCP. Each test runs in a death-test child:
// a console thread registers its channel with the debug print API and ends that API for the
// process when it goes, and the API takes two channels per process.
#include "dbgc_BasaltDebugConsoleThread.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "dbgc_DebugModules.h"
#include "dbgc_TcpClient.h"
#include "dbgc_console_test_env.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "tms_TestThread.h"

namespace {

using dbgc_test::TcpClient;
using tms_test::eventually;

using dbgc_test::kBanner;

const TMS::SystemInfoNodeStruct kDebugState[] = {{"DebugState", 1, 0, TMS::SYSINFO_UNSIGNED, "0", "1", "0"}};

// "System" with "DebugState" and the console thread as its one child of stage 1.
class Root : public tms_test::TestSystemThread {
public:
    explicit Root(BASALT::BasaltDebugConsoleThread& console) : tms_test::TestSystemThread(1), m_console(console) {}
    uint32 onInitialize(const TMS::DataMap& args) override {
        CHILD_CHECK(addSystemInfo(kDebugState, 1) == 0);
        CHILD_CHECK(m_console.initialize("DebugConsole", 0, 1, 20000, 20000, 100, 100,
                                         TMS::AbstractMessage::getNullDataMap()) == 0);
        CHILD_CHECK(addThread(m_console) == 0);
        return tms_test::TestSystemThread::onInitialize(args);
    }
    void setDebugState(uint32 value) {
        runOnThread([&] {
            CHILD_CHECK(setSysParam("DebugState", 0, HVariant(value)) == 0);
            CHILD_CHECK(flushSysParam() == 0);
        });
    }

private:
    BASALT::BasaltDebugConsoleThread& m_console;
};

// Starts the thread system with the console thread running; the settings are loaded before.
void startSystem(Root& root, BASALT::BasaltDebugConsoleThread& console) {
    dbgc_test::startSocketLayer();
    CHILD_CHECK(TMS::createThreadRepository() == 0);
    CHILD_CHECK(root.initialize("System", 0, 0, 0x4000, 0x10000, 100, 100, TMS::AbstractMessage::getNullDataMap()) ==
                0);
    CHILD_CHECK(root.start(TMS::AbstractMessage::getNullDataMap()) == 0);
    CHILD_CHECK(eventually([&] { return console.status() == TMS::RUN; }));
}

int countLogged(const std::string& text) {
    int n = 0;
    for (const auto& l : hlib_test::logLines()) n += l.message.find(text) != std::string::npos;
    return n;
}

uint32 debugStateOf(TMS::AbstractThread& t) {
    HVariant v;
    (void)t.getSysParam(v, "DebugState", 0);
    return v.toUInt32();
}

// Until the console has seen the previous client go, the socket layer turns a new one away.
bool reconnect(TcpClient& client, uint16 port, const std::string& expected) {
    return eventually([&] {
        return client.connect("127.0.0.1", port) == 0 && client.readUntil(expected) && client.text() == expected;
    });
}

class ConsoleThreadDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ConsoleThreadDeathTest, DebugStateOpensAndClosesThePort) {
    EXPECT_EXIT(
        {
            BASALT::BasaltDebugConsoleThread console(0, "127.0.0.1");
            Root root(console);
            startSystem(root, console);
            // 0: nothing listens.
            CHILD_CHECK(console.etherChannel().localPort() == 0);
            root.setDebugState(1);
            CHILD_CHECK(eventually([&] { return console.etherChannel().localPort() != 0; }));
            const uint16 port = console.etherChannel().localPort();
            TcpClient client;
            CHILD_CHECK(client.connect("127.0.0.1", port) == 0);
            CHILD_CHECK(client.readUntil(std::string(kBanner) + "Top>"));
            CHILD_CHECK(client.take() == std::string(kBanner) + "Top>");
            // 1 again starts nothing: the client stays and is served.
            root.setDebugState(1);
            CHILD_CHECK(client.write("pdb\r\n"));
            CHILD_CHECK(client.readUntil("pdb\r\nPDB>\nPDB>"));
            CHILD_CHECK(eventually(
                [] { return countLogged("DebugConsoleThread::startEtherConsole - listening on port") == 1; }));
            // A new client sees the module the previous one left.
            client.close();
            CHILD_CHECK(reconnect(client, port, std::string(kBanner) + "PDB>"));
            // 0: the client is dropped and the port closed.
            root.setDebugState(0);
            CHILD_CHECK(client.readUntilClosed());
            CHILD_CHECK(eventually([&] { return console.etherChannel().localPort() == 0; }));
            TcpClient late;
            CHILD_CHECK(late.connect("127.0.0.1", port) == ECONNREFUSED);
            // And back: the start is tried again.
            root.setDebugState(1);
            CHILD_CHECK(eventually([&] { return console.etherChannel().localPort() != 0; }));
            CHILD_CHECK(eventually(
                [] { return countLogged("DebugConsoleThread::startEtherConsole - listening on port") == 2; }));
            dbgc_test::childExit();
        },
        ::testing::ExitedWithCode(0), "");
}

// Prints of another thread reach the client between the console's outputs, each whole.
TEST_F(ConsoleThreadDeathTest, PrintsOfOtherThreadsNeverSplitAnOutput) {
    EXPECT_EXIT(
        {
            // Every print also goes to standard output.
            (void)freopen("/dev/null", "w", stdout);
            BASALT::BasaltDebugConsoleThread console(0, "127.0.0.1");
            Root root(console);
            startSystem(root, console);
            root.setDebugState(1);
            CHILD_CHECK(eventually([&] { return console.etherChannel().localPort() != 0; }));
            TcpClient client;
            CHILD_CHECK(client.connect("127.0.0.1", console.etherChannel().localPort()) == 0);
            CHILD_CHECK(client.readUntil("Top>"));
            (void)client.take();

            std::atomic<bool> stop{false};
            std::thread printer([&] {
                const std::string tail(193, 'x');
                for (int i = 0; i < 2000 && !stop.load(); ++i) {
                    (void)dbgPrintf("P%05d%s\n", i, tail.c_str());
                    if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            CHILD_CHECK(client.readUntil("P00003"));
            CHILD_CHECK(client.write("help\r"));
            // The prompt is an output of its own: a print may come between it and the help, so
            // the help's end is the one prompt that follows it, and its text is checked below.
            CHILD_CHECK(client.readUntil("Top>"));
            stop = true;
            printer.join();
            client.readFor(200);
            std::string text = client.take();
            const size_t before = text.size();
            text = std::regex_replace(text, std::regex("P[0-9]{5}x{193}\n"), "");
            CHILD_CHECK(before - text.size() >= 200);  // some prints arrived
            std::string help = "help\r\n";
            {
                dbgc_test::ScriptedChannel channel;
                dbgc_test::CountingOwner owner;
                DBGC::DebugConsole offline;
                CHILD_CHECK(offline.initialize(owner, channel, DBGC::gDebugModuleTable, 6) == 0);
                help += dbgc_test::feed(offline, channel, "help\r").substr(6);
            }
            CHILD_CHECK(text == help);
            if (text != help) fprintf(stderr, "left:\n%s\n", text.c_str());
            dbgc_test::childExit();
        },
        ::testing::ExitedWithCode(0), "");
}

// With "UseDebugConsole" set the thread opens the console itself on the bind address of the
// settings; without it "DebugState" stays 0.
void optInChild(const char* settings, bool listens, int at2) {
    dbgc_test::loadSettings(settings);
    BASALT::BasaltDebugConsoleThread console(0);
    Root root(console);
    startSystem(root, console);
    if (listens) {
        CHILD_CHECK(eventually([&] { return console.etherChannel().localPort() != 0; }));
        CHILD_CHECK(eventually([&] { return debugStateOf(root) == 1; }));
        TcpClient one;
        TcpClient two;
        CHILD_CHECK(one.connect("127.0.0.1", console.etherChannel().localPort()) == 0);
        CHILD_CHECK(one.readUntil("Top>"));
        CHILD_CHECK(two.connect("127.0.0.2", console.etherChannel().localPort()) == at2);
    } else {
        // A late start would itself be the fault.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CHILD_CHECK(debugStateOf(root) == 0);
        CHILD_CHECK(debugStateOf(console) == 0);
        CHILD_CHECK(console.etherChannel().localPort() == 0);
    }
    dbgc_test::childExit();
}

TEST_F(ConsoleThreadDeathTest, OptInAndBindAddressFromTheSettings) {
    struct Case {
        const char* settings;
        bool listens;
        int at2;  // connect result on 127.0.0.2
    };
    const Case cases[] = {
        {"[Setting]\nUseDebugConsole=1\n", true, ECONNREFUSED},
        {"[Setting]\nUseDebugConsole=true\nConsoleBindAddress=0.0.0.0\n", true, 0},
        {"[Setting]\nUseDebugConsole=ON\nConsoleBindAddress=nowhere\n", true, ECONNREFUSED},
        {"[Setting]\nUseDebugConsole=0\n", false, 0},
        {"[Setting]\n", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(optInChild(c.settings, c.listens, c.at2), ::testing::ExitedWithCode(0), "") << c.settings;
    }
}

}  // namespace
