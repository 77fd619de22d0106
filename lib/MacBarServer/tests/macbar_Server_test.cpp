// The identity server's line protocol over a scripted channel: what a production line types and
// what it is answered.
#include "macbar_Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "macbar_Identity.h"
#include "macbar_test_env.h"

namespace {

// Hands out scripted input and records every send; sends may be made to take only part.
class ScriptedChannel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback& cb) override {
        callback = &cb;
        return initializeResult;
    }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char* buffer, unsigned int size, unsigned int* received) override {
        unsigned int n = 0;
        while (n < size && position < input.size()) buffer[n++] = static_cast<unsigned char>(input[position++]);
        *received = n;
        return 0;
    }
    uint32 send(const unsigned char* data, unsigned int size, unsigned int* sent) override {
        const unsigned int n = size < sendLimit ? size : sendLimit;
        output.append(reinterpret_cast<const char*>(data), n);
        *sent = n;
        sends.push_back(n);
        return 0;
    }
    uint32 flush() override { return 0; }
    uint32 runCallback() override {
        ++runs;
        return runResult;
    }

    std::string take() {
        std::string t;
        t.swap(output);
        return t;
    }

    std::string input;
    size_t position = 0;
    std::string output;
    std::vector<unsigned int> sends;
    unsigned int sendLimit = ~0u;
    uint32 initializeResult = 0, runResult = 0;
    int runs = 0;
    DBGC::IDebugConsoleLowIOCallback* callback = nullptr;
};

class CountingOwner : public MACBAR::IMacBarServerCallback {
public:
    uint32 onMacBarServerWakeup(MACBAR::MacBarServer& server) override {
        ++wakeups;
        last = &server;
        return 0;
    }
    int wakeups = 0;
    MACBAR::MacBarServer* last = nullptr;
};

class IdentityServer : public macbar_test::InWorkFolder {
protected:
    void SetUp() override {
        InWorkFolder::SetUp();
        hlib_test::resetHooks();
        ASSERT_EQ(server.initialize(owner, channel), 0u);
    }
    // Appends bytes and lets the server read them as one notification would; what it answered.
    std::string feed(const std::string& bytes) {
        channel.input += bytes;
        EXPECT_EQ(server.onLowIOReceived(channel), 0u);
        return channel.take();
    }

    ScriptedChannel channel;
    CountingOwner owner;
    MACBAR::MacBarServer server;
};

std::string tokens(int n) {
    std::string line = "SERINO CLEAR";
    for (int i = 2; i < n; ++i) line += " x";
    return line;
}

TEST_F(IdentityServer, LinesAndAnswers) {
    const std::string name = MACBAR::macbar_GetProductName();
    std::string padded = name.substr(0, 10);
    padded.resize(10, ' ');
    struct Case {
        std::string line;
        std::string answer;
    };
    const Case cases[] = {
        {"proname get\r", "OK:" + padded + " END>"},
        {"PRONAME GET extra\r", "OK:" + padded + " END>"},
        {"PRONAME\r", "NG: END>"},
        {"MACADR GET\r", "NG: END>"},  // no file yet
        {"MACADR WRITE 2 00A0DE123456\r\n", "OK: END>"},
        {"MACADR GET\r\n", "OK:00A0DE123456 END>"},
        {"macadr write  2 00a0de654321 extra\n", "OK: END>"},
        {"MACADR GET\n", "OK:00A0DE654321 END>"},
        {"MACADR WRITE 2\r", "NG: END>"},
        {"MACADR WRITE 0 00A0DE123456\r", "NG: END>"},
        {"MACADR WRITE two 00A0DE123456\r", "NG: END>"},
        {"MACADR WRITE 2x 00A0DE123456\r", "NG: END>"},
        {"MACADR WRITE -2 00A0DE123456\r", "NG: END>"},
        {"MACADR\tWRITE 2 00A0DE123456\r", "NG: END>"},  // the reader drops the TAB
        {"MACADR WRITE 3 00A0DE123456\r", "NG: END>"},
        {"MACADR WRITE 2 FFFFFFFFFFFF\r", "NG: END>"},
        {"MACADR GET\r", "OK:00A0DE654321 END>"},  // the refused writes changed nothing
        {"MACADR CLEAR\r", "NG: END>"},
        {"MACADR CLEAR 0\r", "NG: END>"},
        {"MACADR CLEAR 1\r", "NG: END>"},
        {"MACADR CLEAR 2\r", "OK: END>"},
        {"MACADR CLEAR 2\r", "OK: END>"},  // no file left to remove
        {"MACADR GET\r", "NG: END>"},
        {"MACADR\r", "NG: END>"},
        {"MACADR SET 2 00A0DE123456\r", "NG: END>"},
        {"SERINO GET\r", "NG: END>"},
        {"SERINO WRITE ABC-123\r", "OK: END>"},
        {"SERINO GET\r", "OK:ABC-123 END>"},
        {"SERINO WRITE " + std::string(33, 'S') + "\r", "NG: END>"},
        {"SERINO WRITE\r", "NG: END>"},
        {"SERINO WRITE \"A B\"\r", "NG: END>"},   // a quoted blank joins the token and is refused
        {"SERINO WRITE \"AB\"\r", "OK: END>"},    // the quotes stay in the text
        {"SERINO GET\r", "OK:\"AB\" END>"},
        {"SERINO GET ; a comment\r", "OK:\"AB\" END>"},
        {"SERI\x01NO G\x08GET\x7f" "T\r", "OK:\"AB\" END>"},  // control bytes ignored, BS and DEL rub out
        {tokens(20) + "\r", "NG: END>"},
        {"SERINO GET\r", "OK:\"AB\" END>"},  // the 20-token CLEAR did not run
        {tokens(19) + "\r", "OK: END>"},
        {"SERINO GET\r", "NG: END>"},
        {"SERINO CLEAR\r", "OK: END>"},
        {"HELLO\r", "NG: END>"},
        {"\r", ""},
        {"   \t \r", ""},
        {"; nothing\r", ""},
        {"# nothing\r", ""},
        {"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(feed(c.line), c.answer);
    }
    EXPECT_TRUE(hlib_test::logLines().empty()) << "command failures are not logged";
}

TEST_F(IdentityServer, LineEndsAndLongLines) {
    ASSERT_EQ(MACBAR::macbar_WriteSerialNo("SN42"), 0u);
    // CR LF runs a command once; the LF ends an empty line, which ends this read: what follows
    // waits for the next notification.
    EXPECT_EQ(feed("SERINO GET\r\nSERINO GET\r\n"), "OK:SN42 END>");
    EXPECT_EQ(feed(""), "OK:SN42 END>");
    EXPECT_EQ(feed(""), "");
    // A line is split across notifications.
    EXPECT_EQ(feed("SERINO "), "");
    EXPECT_EQ(feed("GET\n"), "OK:SN42 END>");
    // At most 79 characters: what comes after is dropped, so "GET" is not extended.
    EXPECT_EQ(feed(std::string(69, ' ') + "SERINO GETXYZ\r"), "OK:SN42 END>");
    EXPECT_EQ(feed(std::string(68, ' ') + "SERINO GETXYZ\r"), "NG: END>");
    // Rubbing out an empty line does nothing.
    EXPECT_EQ(feed("\x08\x08SERINO GET\r"), "OK:SN42 END>");
    // restart forgets a partial line.
    EXPECT_EQ(feed("HELLO "), "");
    EXPECT_EQ(server.restart(), 0u);
    EXPECT_EQ(feed("SERINO GET\r"), "OK:SN42 END>");
}

TEST_F(IdentityServer, ChannelAndOwner) {
    EXPECT_EQ(channel.callback, &server);
    EXPECT_EQ(server.onLowIOWakeup(channel), 0u);
    EXPECT_EQ(owner.wakeups, 1);
    EXPECT_EQ(owner.last, &server);
    EXPECT_EQ(server.onLowIOPrepared(channel), 0u);
    EXPECT_EQ(channel.take(), "") << "no banner, no prompt";

    EXPECT_EQ(server.run(), 0u);
    EXPECT_EQ(channel.runs, 1);
    channel.runResult = 0x80000001u;
    EXPECT_EQ(server.run(), 0x80000000u);

    EXPECT_EQ(server.runCommand(0, nullptr), 0x80000000u);

    // An answer goes out whole even through a channel that takes little at a time, and is cut at
    // 255 characters.
    channel.sendLimit = 100;
    EXPECT_EQ(server.output("%s", std::string(300, 'a').c_str()), 0u);
    EXPECT_EQ(channel.take(), std::string(255, 'a'));
    EXPECT_EQ(channel.sends, (std::vector<unsigned int>{100, 100, 55}));
}

TEST(IdentityServerAlone, WithoutAChannel) {
    hlib_test::resetHooks();
    MACBAR::MacBarServer server;
    EXPECT_EQ(server.run(), 0u);
    EXPECT_EQ(server.parse(), 0x80000000u);
    EXPECT_EQ(server.output("x"), 0x80000000u);
    ScriptedChannel channel;
    EXPECT_EQ(server.onLowIOWakeup(channel), 0u) << "no owner to tell";

    CountingOwner owner;
    channel.initializeResult = 0x80000000u;
    EXPECT_EQ(server.initialize(owner, channel), 0x80000000u);
    const auto lines = hlib_test::logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].file, "lib/MacBarServer/macbar_Server");
    EXPECT_EQ(lines[0].line, 50u);
    EXPECT_EQ(lines[0].message, "[E] MacBarServer::initialize - Cannot initialize 'Low-level I/O'!\n");
}

}  // namespace
