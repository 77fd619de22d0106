// The identity server's thread over loopback TCP: a production line's session, and the port's
// life with the thread.
#include "macbar_ServerThread.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <memory>
#include <string>

#include "dbgc_TcpClient.h"
#include "hlib_TestHooks.h"
#include "macbar_Identity.h"
#include "macbar_test_env.h"
#include "tms_TestThread.h"
#include "tms_ThreadRepository.h"

namespace {

using dbgc_test::TcpClient;
using tms_test::eventually;

class IdentityServerThread : public macbar_test::InWorkFolder {
protected:
    void SetUp() override {
        InWorkFolder::SetUp();
        hlib_test::resetHooks();
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
    }
    void TearDown() override {
        (void)TMS::destroyThreadRepository();
        InWorkFolder::TearDown();
    }
    // Initialised and started as the diagnostics thread does it.
    static void start(MACBAR::MacBarServerThread& thread) {
        ASSERT_EQ(thread.initialize("MacBarServer", 0, 0, 20000, 20000, 100, 100,
                                    TMS::AbstractMessage::getNullDataMap()),
                  0u);
        ASSERT_EQ(thread.start(TMS::AbstractMessage::getNullDataMap()), 0u);
        ASSERT_TRUE(eventually([&] { return thread.status() == TMS::RUN; }));
    }
    // Sends a line and waits for its answer; everything received for it.
    static std::string ask(TcpClient& client, const std::string& line, const std::string& answer) {
        EXPECT_TRUE(client.write(line));
        EXPECT_TRUE(client.readUntil(answer)) << line;
        return client.take();
    }
};

TEST_F(IdentityServerThread, ProductionLineSession) {
    auto thread = std::make_unique<MACBAR::MacBarServerThread>(0, "127.0.0.1");
    start(*thread);
    const uint16 port = thread->localPort();
    ASSERT_NE(port, 0u);
    EXPECT_EQ(&TMS::getThreadByName("MacBarServer"), thread.get());

    TcpClient client;
    ASSERT_EQ(client.connect("127.0.0.1", port), 0);
    EXPECT_EQ(ask(client, "MACADR WRITE 2 00A0DE123456\r\n", "END>"), "OK: END>");
    EXPECT_EQ(ask(client, "MACADR GET\r\n", "END>"), "OK:00A0DE123456 END>");
    EXPECT_EQ(ask(client, "SERINO WRITE ABC-123\r", "END>"), "OK: END>");
    EXPECT_EQ(ask(client, "SERINO GET\n", "END>"), "OK:ABC-123 END>");
    EXPECT_EQ(ask(client, "BOGUS\r", "END>"), "NG: END>");
    EXPECT_EQ(contents(MACBAR::getFilePath(MACBAR::FILE_MAC_ADDRESS)),
              "vmacaddr0=00:A0:DE:12:34:56\nvmacaddr1=00:A0:DE:12:34:57\n");

    // A partial line survives a reconnection.
    ASSERT_TRUE(client.write("SERINO "));
    client.close();
    // Until the server has seen the previous client go, the socket layer turns a new one away
    // (closed before any byte is read), so only an accepted connection's line is answered.
    ASSERT_TRUE(eventually([&] {
        return client.connect("127.0.0.1", port) == 0 && client.write("GET\r") && client.readUntil("END>");
    }));
    EXPECT_EQ(client.take(), "OK:ABC-123 END>");

    // The port is open until the thread object goes.
    ASSERT_EQ(thread->release(), 0u);
    thread.reset();
    EXPECT_TRUE(client.readUntilClosed());
    TcpClient late;
    EXPECT_EQ(late.connect("127.0.0.1", port), ECONNREFUSED);
    for (const auto& l : hlib_test::logLines()) EXPECT_NE(l.message.rfind("[E]", 0), 0u) << l.message;
}

// Without a bind address the thread listens on "ConsoleBindAddress", loopback by default; deleted
// without an explicit release, it ends its task before its channel goes.
TEST_F(IdentityServerThread, ListensOnTheConsoleBindAddress) {
    auto thread = std::make_unique<MACBAR::MacBarServerThread>(0);
    start(*thread);
    const uint16 port = thread->localPort();
    ASSERT_NE(port, 0u);
    TcpClient client;
    EXPECT_EQ(client.connect("127.0.0.2", port), ECONNREFUSED);
    ASSERT_EQ(client.connect("127.0.0.1", port), 0);
    EXPECT_EQ(ask(client, "MACADR CLEAR 2\r", "END>"), "OK: END>");
    thread.reset();
    EXPECT_TRUE(client.readUntilClosed());
}

// A port that cannot be bound: both failures are logged and the thread runs on without a socket.
TEST_F(IdentityServerThread, PortTakenIsLogged) {
    MACBAR::MacBarServerThread first(0, "127.0.0.1");
    start(first);
    MACBAR::MacBarServerThread second(first.localPort(), "127.0.0.1");
    EXPECT_EQ(second.initialize("MacBarServer2", 0, 0, 20000, 20000, 100, 100,
                                TMS::AbstractMessage::getNullDataMap()),
              0x80000000u);
    EXPECT_EQ(second.localPort(), 0u);
    ASSERT_EQ(second.start(TMS::AbstractMessage::getNullDataMap()), 0u);
    EXPECT_TRUE(eventually([&] { return second.status() == TMS::RUN; }));
    bool head = false;
    for (const auto& l : hlib_test::logLines())
        head = head || (l.file == "lib/MacBarServer/macbar_Server" && l.line == 50u);
    EXPECT_TRUE(head);
    const TMS::ThreadLogger& log = second.logger();
    bool line = false;
    char text[256];
    for (uint32 i = 0; i < log.size(); ++i)
        if (log.get(i, text, sizeof text) == 0 &&
            std::string(text).find("[E] MacBarServerThread::initialize - Cannot initialize 'MACBAR Server for TCP'!") !=
                std::string::npos)
            line = true;
    EXPECT_TRUE(line);
}

}  // namespace
