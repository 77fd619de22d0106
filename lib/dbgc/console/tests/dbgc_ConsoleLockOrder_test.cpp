// A command that prints while another thread prints, and a command that waits for a thread that
// prints, both finish: the console runs its commands without the channel's lock, which every
// print takes after the print lock. Each test runs in a death-test child under a 10 s guard.
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "dbgc_DebugConsole.h"
#include "dbgc_LowIOEtherServer.h"
#include "dbgc_TcpClient.h"
#include "dbgc_console_test_env.h"
#include "tms_TestThread.h"

namespace {

using dbgc_test::TcpClient;
using tms_test::eventually;

constexpr uint32 kConsoleEvent = 17;
constexpr int kGuardMs = 10000;

// Waits up to the guard for flag; true when it came.
bool waitFor(const std::atomic<bool>& flag) {
    return eventually([&] { return flag.load(); }, kGuardMs);
}

// An output channel registered before the console's: it tells when a chosen thread is inside a
// print, holding the print lock, and can hold that thread there until released.
class Spy : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return 0; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char*, unsigned int, unsigned int* received) override {
        *received = 0;
        return 0;
    }
    uint32 send(const unsigned char*, unsigned int size, unsigned int* sent) override {
        *sent = size;
        if (tWatched && !entered.exchange(true)) {
            if (holdUntilReleased) (void)waitFor(released);
        }
        return 0;
    }
    uint32 flush() override { return 0; }

    static thread_local bool tWatched;
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    bool holdUntilReleased = false;
};
thread_local bool Spy::tWatched = false;

Spy gSpy;

// A thread that serves one console on the TCP channel, as the console thread does, with a table
// whose home module runs the test's command.
class ConsoleHost : public tms_test::TestThread, public DBGC::IDebugConsoleCallback {
public:
    ConsoleHost() : m_channel(0, "127.0.0.1") {}
    void open(const DBGC::DBG_MODULE_INFO* table) {
        runOnThread([&] { CHILD_CHECK(m_console.initialize(*this, m_channel, table, 1) == 0); });
    }
    uint32 onDebugConsoleWakeup(DBGC::DebugConsole&) override { return sendEvent(kConsoleEvent); }
    uint32 onReceiveEvent(uint32 event) override {
        if (event == kConsoleEvent) (void)m_console.run();
        return 0;
    }
    DBGC::LowIOEtherServer& channel() { return m_channel; }

private:
    DBGC::DebugConsole m_console;
    DBGC::LowIOEtherServer m_channel;
};

ConsoleHost* gHost = nullptr;

// Registers the spy, then the host's channel, and starts the host with the table.
void startHost(ConsoleHost& host, const DBGC::DBG_MODULE_INFO* table, TcpClient& client) {
    dbgc_test::childGuard(kGuardMs);
    (void)freopen("/dev/null", "w", stdout);
    dbgc_test::startSocketLayer();
    CHILD_CHECK(TMS::createThreadRepository() == 0);
    CHILD_CHECK(dbgAddLowIO(gSpy) == 0);
    CHILD_CHECK(dbgAddLowIO(host.channel()) == 0);
    CHILD_CHECK(host.initialize("Host", 0, 0, 0x4000, 0x10000, 20, 10, TMS::AbstractMessage::getNullDataMap()) == 0);
    CHILD_CHECK(host.waitStatus(TMS::STOP) == 0);
    CHILD_CHECK(host.start(TMS::AbstractMessage::getNullDataMap()) == 0);
    gHost = &host;
    host.open(table);
    CHILD_CHECK(client.connect("127.0.0.1", host.channel().localPort()) == 0);
    CHILD_CHECK(client.readUntil("Go>"));
}

// Another thread holds the print lock and wants the channel; the command then prints.
uint32 printWhileAnotherPrints(DBGC::DebugConsole& console, uint32, const DBGC::StringElement*) {
    std::thread other([] {
        Spy::tWatched = true;
        (void)dbgPrintf("from the other thread\n");
    });
    CHILD_CHECK(waitFor(gSpy.entered));
    (void)dbgPrintf("from the command\n");
    other.join();
    (void)console.output("command done\n");
    return 0;
}

const DBGC::DBG_MODULE_INFO kPrintTable[] = {{"Go", printWhileAnotherPrints, ""}};

TEST(ConsoleLockOrderDeathTest, CommandPrintsWhileAnotherThreadPrints) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ConsoleHost host;
            TcpClient client;
            startHost(host, kPrintTable, client);
            CHILD_CHECK(client.write("run\r"));
            CHILD_CHECK(client.readUntil("command done\nGo>", kGuardMs));
            const std::string text = client.text();
            CHILD_CHECK(text.find("from the other thread\n") != std::string::npos);
            CHILD_CHECK(text.find("from the command\n") != std::string::npos);
            dbgc_test::childExit();
        },
        ::testing::ExitedWithCode(0), "");
}

// A thread with a one-message queue that prints whatever it is sent.
class Printer : public tms_test::TestThread {
public:
    Printer() : tms_test::TestThread(1) {}
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageType() == TMS::MESSAGE_USER && m.messageId() == 0x77) {
            Spy::tWatched = true;
            (void)dbgPrintf("printer got %u\n", m.data("n").toUInt32());
        }
        return tms_test::TestThread::onReceiveMessage(m);
    }
};

Printer* gPrinter = nullptr;

TMS::AbstractMessage numbered(uint32 n) {
    TMS::AbstractMessage m(0x77);
    (void)m.addData("n", n);
    return m;
}

// The printer is in a print and its queue is full; the command waits until the queue has room.
uint32 sendToABusyPrinter(DBGC::DebugConsole& console, uint32, const DBGC::StringElement*) {
    CHILD_CHECK(gPrinter->sendMessage(numbered(1)) == 0);
    CHILD_CHECK(waitFor(gSpy.entered));
    (void)gPrinter->sendMessage(numbered(2));  // fills the queue while the printer is held
    gSpy.released = true;
    CHILD_CHECK(gPrinter->sendMessageWithWaiting(numbered(3)) == 0);
    (void)console.output("sent\n");
    return 0;
}

const DBGC::DBG_MODULE_INFO kSendTable[] = {{"Go", sendToABusyPrinter, ""}};

TEST(ConsoleLockOrderDeathTest, CommandWaitsForAThreadThatPrints) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gSpy.holdUntilReleased = true;
            ConsoleHost host;
            Printer printer;
            gPrinter = &printer;
            TcpClient client;
            startHost(host, kSendTable, client);
            CHILD_CHECK(printer.initialize("Printer", 0, 0, 0x4000, 0x10000, 20, 10,
                                           TMS::AbstractMessage::getNullDataMap()) == 0);
            CHILD_CHECK(printer.waitStatus(TMS::STOP) == 0);
            CHILD_CHECK(printer.start(TMS::AbstractMessage::getNullDataMap()) == 0);
            CHILD_CHECK(client.write("run\r"));
            CHILD_CHECK(client.readUntil("sent\n", kGuardMs));
            // The printer's lines may come between the command's output and the prompt after it.
            std::string seen = client.take();
            if (seen.find("Go>", seen.find("sent\n")) == std::string::npos) {
                CHILD_CHECK(client.readUntil("Go>", kGuardMs));
                seen += client.take();
            }
            if (seen.find("printer got 3\n") == std::string::npos)
                CHILD_CHECK(client.readUntil("printer got 3\n", kGuardMs));
            dbgc_test::childExit();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
