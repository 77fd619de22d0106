// Serial sockets over pseudo-terminals: connection at the first bytes, streams both ways, the
// server's children, and the port's release when a socket goes.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "ComPortFactory.h"
#include "ComPort_test_util.h"
#include "VComSerialClientSocket.h"
#include "VComSerialServerSocket.h"
#include "hlib_TestHooks.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;
using comport_test::Bytes;
using comport_test::PtyLine;
using VCOM::VComSerialClientSocket;
using VCOM::VComSerialServerSocket;

// Threads of this process named as the port's reader.
int readerThreads()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        n += name == "ComPortMac";
    }
    closedir(d);
    return n;
}

Bytes pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)(i * 7 + 3);
    return b;
}

class Serial : public Fixture {
protected:
    static constexpr unsigned int kIndex = 2;
    void SetUp() override
    {
        ASSERT_TRUE(line.ok());
        ASSERT_EQ(0u, COMPORT::setComPortDeviceNode(kIndex, line.slave().c_str()));
        hlib_test::resetHooks();
    }
    void TearDown() override { (void)COMPORT::setComPortDeviceNode(kIndex, "/dev/ttyUSB2"); }
    bool pumpUntil(VCOM::IVCom& s, std::function<bool()> done) { return pump(wake, cb, {&s}, std::move(done)); }

    PtyLine line;
    Wakeup wake;
    Callback cb;
};

TEST_F(Serial, TheClientConnectsAtTheFirstBytesAndReadsThemInItsConnectedCallback)
{
    VComSerialClientSocket s;
    ASSERT_EQ(0u, s.start(4, wake));
    EXPECT_EQ(-1, s.getComPortNo());
    ASSERT_EQ(0u, s.connect(loopback(), loopback(), kIndex));
    EXPECT_EQ(int(kIndex), s.getComPortNo());
    EXPECT_EQ(0x1000 + int(kIndex), s.getSocketId());
    // Nothing received yet: still connecting.
    EXPECT_EQ(VCOM::VCOM_STARTED, s.connect(loopback(), loopback(), kIndex));
    EXPECT_FALSE(s.isConnected());

    std::string inCallback;
    cb.whenConnected = [&](unsigned int, signed char) {
        unsigned char buf[64];
        unsigned int got = 0;
        EXPECT_EQ(0u, s.receive(buf, sizeof(buf), got));
        inCallback.assign((const char*)buf, got);
    };
    line.write({'h', 'e', 'l', 'l', 'o'});
    ASSERT_TRUE(pumpUntil(s, [&] { return cb.count("connected") == 1; }));
    EXPECT_EQ("hello", inCallback);
    EXPECT_TRUE(s.isConnected());
    EXPECT_EQ(VCOM::VCOM_ALREADY, s.connect(loopback(), loopback(), kIndex));
    bool logged = false;
    for (const auto& l : hlib_test::logLines())
        logged |= l.message == "[RECV] SIZE(5) DATA(68 65 6c 6c 6f 00 00 00)\n";
    EXPECT_TRUE(logged);

    // Later bytes come as received events.
    std::string later;
    cb.whenReceived = [&](unsigned int, signed char) {
        unsigned char buf[64];
        unsigned int got = 0;
        (void)s.receive(buf, sizeof(buf), got);
        later.append((const char*)buf, got);
    };
    line.write({'a', 'b', 'c'});
    ASSERT_TRUE(pumpUntil(s, [&] { return later == "abc"; }));

    // The client's disconnect raises the disconnected event.
    EXPECT_EQ(0u, s.disconnect());
    ASSERT_TRUE(pumpUntil(s, [&] { return cb.count("disconnected") == 1; }));
    EXPECT_FALSE(s.isConnected());
}

TEST_F(Serial, ASendLongerThanThePortsRingArrivesWhole)
{
    VComSerialClientSocket s;
    ASSERT_EQ(0u, s.start(4, wake));
    ASSERT_EQ(0u, s.connect(loopback(), loopback(), kIndex));
    line.write({'x'});
    ASSERT_TRUE(pumpUntil(s, [&] { return s.isConnected(); }));
    const Bytes data = pattern(3000);
    unsigned int sent = 0;
    EXPECT_TRUE(HLIB_SUCCEEDED(s.send(data.data(), (unsigned int)data.size(), sent)));
    EXPECT_EQ(3000u, sent);
    Bytes arrived;
    std::atomic<bool> readDone{false};
    std::thread reader([&] {
        arrived = line.read(data.size());
        readDone = true;
    });
    // The port takes at most its ring's 1024 bytes at once: refused chunks are retried by the
    // socket's own passes until the line has everything. The last chunk's confirmation comes with
    // the pass after the port took it, which a busy machine can delay past the line's last byte.
    EXPECT_TRUE(pumpUntil(s, [&] { return readDone.load() && cb.count("sent") >= 3u; }));
    reader.join();
    EXPECT_GE(cb.count("sent"), 3u);
    EXPECT_EQ(VComSerialClientSocket::kStream, s.getRemainSendBuff());
    EXPECT_EQ(data, arrived);
    // Refused arguments and states.
    EXPECT_EQ(VCOM::VCOM_E_ARG, s.send(nullptr, 1, sent));
    EXPECT_EQ(VCOM::VCOM_E_ARG, s.send(data.data(), 0, sent));
}

TEST_F(Serial, DestroyingAConnectedClientWhileBytesKeepComingEndsTheReader)
{
    const int before = readerThreads();
    std::atomic<bool> writing{true};
    std::thread writer;
    {
        auto s = std::make_unique<VComSerialClientSocket>();
        ASSERT_EQ(0u, s->start(4, wake));
        ASSERT_EQ(0u, s->connect(loopback(), loopback(), kIndex));
        // The reader names itself once it runs.
        EXPECT_TRUE(comport_test::waitUntil([&] { return readerThreads() == before + 1; }));
        writer = std::thread([&] {
            while (writing.load()) {
                line.write({1, 2, 3, 4});
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        ASSERT_TRUE(pumpUntil(*s, [&] { return s->isConnected(); }));
        for (int i = 0; i < 20; ++i) (void)s->runCallback(cb);
    }
    // The socket is gone while bytes still arrive; its port and reader went with it.
    EXPECT_EQ(before, readerThreads());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writing = false;
    writer.join();
}

TEST_F(Serial, StopReleasesThePortAndAReconnectOpensItAgain)
{
    VComSerialClientSocket s;
    const int before = readerThreads();
    ASSERT_EQ(0u, s.start(4, wake));
    ASSERT_EQ(0u, s.connect(loopback(), loopback(), kIndex));
    EXPECT_TRUE(comport_test::waitUntil([&] { return readerThreads() == before + 1; }));
    EXPECT_EQ(0u, s.stop());
    EXPECT_EQ(before, readerThreads());
    EXPECT_EQ(-1, s.getComPortNo());
    EXPECT_EQ(VCOM::VCOM_E_MAPPER, s.resetComPort());
    ASSERT_EQ(0u, s.start(4, wake));
    ASSERT_EQ(0u, s.connect(loopback(), loopback(), kIndex));
    EXPECT_EQ(0u, s.resetComPort());
    // A port that cannot be opened: the port object goes, the socket stays idle.
    VComSerialClientSocket other;
    ASSERT_EQ(0u, other.start(5, wake));
    ASSERT_EQ(0u, COMPORT::setComPortDeviceNode(3, "/nonexistent/tty"));
    EXPECT_EQ(VCOM::VCOM_E_OTHER, other.connect(loopback(), loopback(), 3));
    EXPECT_EQ(-1, other.getComPortNo());
    EXPECT_EQ(VCOM::VCOM_E_RES, other.connect(loopback(), loopback(), 7));  // no such port
    (void)COMPORT::setComPortDeviceNode(3, "/dev/ttyUSB3");
}

TEST_F(Serial, TheServerOpensAChildOnListenAndStartsItOnTheAcceptedEvent)
{
    VComSerialServerSocket server(2);
    ASSERT_EQ(0u, server.start(9, wake));
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, server.runCallback(cb));  // not started
    ASSERT_EQ(0u, server.listen(loopback(), kIndex));
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, server.accept());
    ASSERT_TRUE(pumpUntil(server, [&] { return cb.count("accepted") == 1; }));
    const Call* accepted = cb.find("accepted");
    EXPECT_EQ(0, accepted->session);
    EXPECT_EQ(1, accepted->arg);
    EXPECT_EQ(1u, server.numOfConnection());
    EXPECT_EQ(2u, server.capacityOfConnection());
    ASSERT_NE(nullptr, server.getSession(1));
    EXPECT_EQ(nullptr, server.getSession(2));
    EXPECT_EQ(&server, server.getSession(0));
    EXPECT_EQ(0, server.SessionIdToChildId(1));
    EXPECT_EQ(-1, server.SessionIdToChildId(3));
    // The child reports as session 1 and reads what the line sends.
    std::string got;
    cb.whenReceived = [&](unsigned int, signed char session) {
        if (session != 1) return;
        unsigned char buf[64];
        unsigned int n = 0;
        (void)server.getSession(1)->receive(buf, sizeof(buf), n);
        got.append((const char*)buf, n);
    };
    line.write({'o', 'k'});
    ASSERT_TRUE(pumpUntil(server, [&] { return got == "ok"; }));
    EXPECT_EQ(1, cb.find("connected", 1) != nullptr);
    // disconnect of the server is only logged and changes nothing.
    EXPECT_EQ(VCOM::VCOM_E_NOTSUP, server.disconnect());
    EXPECT_EQ(1u, server.numOfConnection());
    VCOM::VComSocketAddress a;
    unsigned short port = 7;
    EXPECT_EQ(0u, server.getChildDestination(1, a, port));
    EXPECT_EQ(0, port);
    EXPECT_EQ(VCOM::VCOM_E_ARG, server.getChildDestination(2, a, port));
    // A server without children refuses everything.
    VComSerialServerSocket none(0);
    EXPECT_EQ(VCOM::VCOM_E_NOTCONN, none.listen(loopback(), kIndex));
    EXPECT_EQ(VCOM::VCOM_E_OTHER, none.runCallback(cb));
    EXPECT_EQ(VCOM::VCOM_E_OTHER, none.disconnect());
}

}  // namespace
