// The TCP channel over real loopback sockets, its events taken on the test's own thread.
#include "dbgc_LowIOEtherServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbgc_TcpClient.h"
#include "hlib_TestHooks.h"
#include "vcom_test_util.h"

namespace {

using dbgc_test::TcpClient;
using DBGC::LowIOEtherServer;

const char kSource[] = "lib/dbgc/config/dbgc_LowIOEtherServer";

// Records the channel's events; a received event reads everything waiting.
class Recorder : public DBGC::IDebugConsoleLowIOCallback {
public:
    uint32 onLowIOWakeup(DBGC::IDebugConsoleLowIO&) override {
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_wakeups;
        m_cv.notify_all();
        return 0;
    }
    uint32 onLowIOPrepared(DBGC::IDebugConsoleLowIO&) override {
        events.push_back("prepared");
        if (whenPrepared) whenPrepared();
        return 0;
    }
    uint32 onLowIOReceived(DBGC::IDebugConsoleLowIO& channel) override {
        events.push_back("received");
        unsigned char buf[64];
        unsigned int got = 0;
        while (channel.receive(buf, sizeof buf, &got) == 0 && got > 0) received.append((char*)buf, got);
        if (whenReceived) whenReceived();
        return 0;
    }
    // Runs the channel's events on this thread until done() or 20 s.
    bool pump(LowIOEtherServer& channel, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            EXPECT_EQ(channel.runCallback(), 0u);
            if (done()) return true;
            std::unique_lock<std::mutex> l(m_mutex);
            m_cv.wait_for(l, std::chrono::milliseconds(50), [&] { return m_wakeups != m_seen; });
            m_seen = m_wakeups;
        }
        return done();
    }
    size_t count(const std::string& what) const {
        size_t n = 0;
        for (const auto& e : events) n += e == what;
        return n;
    }

    std::vector<std::string> events;
    std::string received;
    std::function<void()> whenPrepared, whenReceived;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned long m_wakeups = 0, m_seen = 0;
};

bool sawBreak(unsigned line) {
    for (const auto& b : hlib_test::debugBreaks())
        if (b.file == kSource && b.line == line) return true;
    return false;
}

uint32 sendText(LowIOEtherServer& channel, const std::string& text, unsigned int* sent = nullptr) {
    unsigned int n = 0;
    return channel.send(reinterpret_cast<const unsigned char*>(text.data()), (unsigned int)text.size(),
                        sent ? sent : &n);
}

// Waits for text at the client while serving the channel's events, as the console's thread does:
// a text queued behind an earlier send goes out only once the owner has taken that send's
// completion, which arrives through a wake-up.
bool readServing(Recorder& rec, LowIOEtherServer& channel, TcpClient& client, const std::string& text) {
    return rec.pump(channel, [&] { return client.readUntil(text, 10); });
}

class EtherServer : public vcomtest::Fixture {
protected:
    void SetUp() override { hlib_test::resetHooks(); }
    // Starts the channel and connects the client; the accept has reached the recorder.
    void connect(LowIOEtherServer& channel, TcpClient& client, Recorder& rec) {
        ASSERT_EQ(client.connect("127.0.0.1", channel.localPort()), 0);
        const size_t before = rec.count("prepared");
        ASSERT_TRUE(rec.pump(channel, [&] { return rec.count("prepared") > before; }));
    }
};

TEST_F(EtherServer, OneClientTextsGoWholeOrNotAtAll) {
    Recorder rec;  // outlives the channel, which may call it until it goes
    LowIOEtherServer channel(0, "127.0.0.1");
    unsigned int n = 77;
    unsigned char byte = 0;
    // Before initialize and before a client: nothing to send to, nothing to read.
    EXPECT_EQ(channel.send(&byte, 1, &n), 0x80000000u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(channel.localPort(), 0u);
    ASSERT_EQ(channel.initialize(rec), 0u);
    ASSERT_NE(channel.localPort(), 0u);
    n = 77;
    EXPECT_EQ(channel.receive(&byte, 1, &n), 0x80000000u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(sendText(channel, "lost"), 0x80000000u);
    EXPECT_EQ(channel.pollChar(), 0u);
    EXPECT_EQ(channel.flush(), 0u);

    TcpClient client;
    connect(channel, client, rec);
    EXPECT_EQ(rec.events, std::vector<std::string>{"prepared"});
    n = 0;
    EXPECT_EQ(sendText(channel, "hello\n", &n), 0u);
    EXPECT_EQ(n, 6u);
    ASSERT_TRUE(client.readUntil("hello\n"));
    EXPECT_EQ(client.take(), "hello\n");

    ASSERT_TRUE(client.write("abc"));
    ASSERT_TRUE(rec.pump(channel, [&] { return rec.received == "abc"; }));

    // Bad arguments, and a text larger than the send space: nothing of it is sent.
    EXPECT_EQ(channel.send(nullptr, 3, &n), 0x80000000u);
    EXPECT_EQ(channel.send(&byte, 0, &n), 0x80000000u);
    EXPECT_EQ(channel.receive(nullptr, 3, &n), 0x80000000u);
    EXPECT_EQ(sendText(channel, std::string(20000, 'x')), 0x80000000u);
    EXPECT_EQ(sendText(channel, "after\n"), 0u);
    ASSERT_TRUE(readServing(rec, channel, client, "after\n"));
    EXPECT_EQ(client.take(), "after\n");

    // The client leaves: sends fail again, and a new client is announced.
    client.close();
    ASSERT_TRUE(rec.pump(channel, [&] { return sendText(channel, "x") == 0x80000000u; }));
    connect(channel, client, rec);
    EXPECT_EQ(rec.count("prepared"), 2u);
    EXPECT_EQ(channel.finalize(), 0u);
    EXPECT_TRUE(client.readUntilClosed());
    EXPECT_EQ(channel.localPort(), 0u);
}

// The callback runs without the channel's lock, so another thread can send meanwhile: a debug
// print holds the print lock while it sends, and a command prints.
TEST_F(EtherServer, EventsReachTheCallbackWithoutTheLock) {
    Recorder rec;  // outlives the channel, which may call it until it goes
    LowIOEtherServer channel(0, "127.0.0.1");
    std::vector<uint32> fromOthers;
    auto sendFromAnotherThread = [&] {
        auto result = std::make_shared<std::promise<uint32>>();
        std::future<uint32> done = result->get_future();
        std::thread other([&channel, result] { result->set_value(sendText(channel, "other\n")); });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "another thread could not send while the callback ran";
            other.detach();  // it ends once the callback has returned
            return;
        }
        other.join();
        fromOthers.push_back(done.get());
    };
    rec.whenPrepared = sendFromAnotherThread;
    rec.whenReceived = sendFromAnotherThread;
    ASSERT_EQ(channel.initialize(rec), 0u);
    TcpClient client;
    connect(channel, client, rec);
    ASSERT_TRUE(client.write("go"));
    ASSERT_TRUE(rec.pump(channel, [&] { return rec.received == "go"; }));
    EXPECT_EQ(fromOthers, (std::vector<uint32>{0u, 0u}));
    EXPECT_TRUE(readServing(rec, channel, client, "other\nother\n"));
}

TEST_F(EtherServer, ListensOnTheBindAddressOnly) {
    struct Case {
        const char* bind;
        int at1, at2;  // connect result on 127.0.0.1 and 127.0.0.2
    };
    const Case cases[] = {
        {"127.0.0.1", 0, ECONNREFUSED},
        {"0.0.0.0", 0, 0},
        {"127.0.0.2", ECONNREFUSED, 0},
    };
    for (const Case& c : cases) {
        Recorder rec;  // outlives the channel, which may call it until it goes
        LowIOEtherServer channel(0, c.bind);
        ASSERT_EQ(channel.initialize(rec), 0u) << c.bind;
        const uint16 port = channel.localPort();
        TcpClient one, two;
        EXPECT_EQ(one.connect("127.0.0.1", port), c.at1) << c.bind;
        one.close();
        EXPECT_EQ(two.connect("127.0.0.2", port), c.at2) << c.bind;
    }
}

TEST_F(EtherServer, UnreadableAddressOrPortInUseFailsTheStart) {
    const char* const unreadable[] = {"localhost", "", "1.2.3", "256.0.0.1", "::1", nullptr};
    for (const char* bind : unreadable) {
        hlib_test::resetHooks();
        Recorder rec;  // outlives the channel, which may call it until it goes
        LowIOEtherServer channel(0, bind);
        EXPECT_EQ(channel.initialize(rec), 0x80000000u) << (bind ? bind : "(null)");
        EXPECT_TRUE(sawBreak(49)) << (bind ? bind : "(null)");
        EXPECT_EQ(channel.localPort(), 0u);
    }
    Recorder rec;
    LowIOEtherServer first(0, "127.0.0.1");
    ASSERT_EQ(first.initialize(rec), 0u);
    hlib_test::resetHooks();
    LowIOEtherServer second(first.localPort(), "127.0.0.1");
    EXPECT_EQ(second.initialize(rec), 0x80000000u);
    EXPECT_TRUE(sawBreak(49));
    // The failed socket is kept until finalize; a second initialize tries again.
    EXPECT_EQ(first.finalize(), 0u);
    EXPECT_EQ(second.initialize(rec), 0u);
}

// Stopped with a client connected, the channel's port is free again at once.
TEST_F(EtherServer, RestartsOnTheSamePortAtOnce) {
    Recorder rec;
    Recorder rec2;
    LowIOEtherServer first(0, "127.0.0.1");
    ASSERT_EQ(first.initialize(rec), 0u);
    const uint16 port = first.localPort();
    TcpClient client;
    connect(first, client, rec);
    EXPECT_EQ(first.finalize(), 0u);
    EXPECT_TRUE(client.readUntilClosed());

    LowIOEtherServer again(port, "127.0.0.1");
    ASSERT_EQ(again.initialize(rec2), 0u);
    EXPECT_EQ(again.localPort(), port);
    connect(again, client, rec2);
    EXPECT_EQ(sendText(again, "back\n"), 0u);
    EXPECT_TRUE(client.readUntil("back\n"));
    // The same object started again also comes back on its port.
    EXPECT_EQ(again.initialize(rec2), 0u);
    EXPECT_TRUE(client.readUntilClosed());
    EXPECT_EQ(again.localPort(), port);
}

}  // namespace
