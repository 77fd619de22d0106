// Units on an in-memory socket: the API's checks, port names, connection steps and the tick.
#include "comctrl_ClientUnit.h"
#include "comctrl_Defs.h"
#include "comctrl_ESP.h"
#include "comctrl_ServerUnit.h"
#include "comctrl_TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace ComControl;
using comctrl_test::FakeVCom;

namespace {

class Observer : public IUnitConnectObserver {
public:
    std::vector<std::string> seen;
    uint32 connected(int id) override { return add("connected", id); }
    uint32 connectFailed(int id) override { return add("connectFailed", id); }
    uint32 disconnected(int id) override { return add("disconnected", id); }
    uint32 unitStateChanged(int id) override { return add("stateChanged", id); }

private:
    uint32 add(const char* what, int id) {
        seen.push_back(std::string(what) + ":" + std::to_string(id));
        return 0;
    }
};

class NoWakeup : public VCOM::IVComWakeupFunction {
public:
    uint32 wakeup(unsigned short, VCOM::IVCom&) override { return 0; }
};

// A client unit whose multiplexer the test may look at.
class ProbeClientUnit : public ClientUnit {
public:
    using AbstractUnit::multiplexer;
};

std::atomic<uint32> g_tick{0};
uint32 testTick() { return g_tick.load(); }

std::atomic<std::size_t> g_refuseAbove{0};
bool refuseLarge(std::size_t bytes) { return g_refuseAbove.load() == 0 || bytes <= g_refuseAbove.load(); }

// The Sync thread's layout: one event port, twelve database ports and sixteen directories.
template <class Unit>
void initLayout(Unit& unit, Observer& observer, unsigned directories = 16) {
    ASSERT_EQ(unit.selectDatabse(AbstractUnit::DATABASE_PDB), 0u);
    ASSERT_EQ(unit.initialize(3, 1, 12, 0, directories, observer, 0x1000), 0u);
}

}  // namespace

TEST(Unit, ApiEdgeCases) {
    Observer observer;
    ProbeClientUnit unit;
    EXPECT_EQ(unit.selectDatabse(static_cast<AbstractUnit::VALID_DATABASE>(2)), 1u);
    EXPECT_EQ(unit.setEventPortName(0, "EVT"), 0x80000003u);
    initLayout(unit, observer, 257);
    EXPECT_EQ(unit.selectDatabse(AbstractUnit::DATABASE_MMS), 0x80000003u);
    EXPECT_EQ(unit.initialize(3, 1, 12, 0, 16, observer, 0x1000), 1u);
    EXPECT_EQ(unit.getComponentNum(), 1u + 12u + 3u * 257u);

    struct Case {
        const char* what;
        uint32 got;
        uint32 expected;
    } cases[] = {
        {"4-character event name", unit.setEventPortName(0, "EVTX"), 0x80000002u},
        {"null event name", unit.setEventPortName(0, nullptr), 0x80000002u},
        {"event index out of range", unit.setEventPortName(1, "EVT"), 0x80000002u},
        {"directory 256 of 257", unit.setDirectoryPortName(256, "X"), 0x80000002u},
        {"synchronizePdb direction 0", unit.synchronizePdb(0, static_cast<SyncDirection>(0)), 0x80000002u},
        {"synchronizePdb direction 3", unit.synchronizePdb(0, static_cast<SyncDirection>(3)), 0x80000002u},
        {"startVDirSync direction 0", unit.startVDirSync(0, static_cast<SyncDirection>(0)), 0x80000002u},
        {"synchronizePdb with no link: no room, mapped", unit.synchronizePdb(0, SYNC_SERVER_TO_CLIENT), 0x80000008u},
        {"pdbSyncStatus without output", unit.pdbSyncStatus(0, nullptr), 0x80000002u},
        {"no file transferers", unit.startFileTransfer(0, "a", SYNC_CLIENT_TO_SERVER), 0x80000002u},
        {"periodicHandle", unit.periodicHandle(50), 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(unit.setEventPortName(0, ""), 0u);
    EXPECT_STREQ(unit.component(0)->portname(), "E");
    EXPECT_EQ(unit.setDirectoryPortName(16, "D16"), 0u);
    const unsigned base = 1 + 12 + 3 * 16;
    EXPECT_STREQ(unit.component(base)->portname(), "DD16");
    EXPECT_STREQ(unit.component(base + 1)->portname(), "d100");
    EXPECT_STREQ(unit.component(base + 2)->portname(), "u100");
    EXPECT_EQ(unit.component(unit.getComponentNum()), nullptr);
    unsigned first = 9, second = 9;
    EXPECT_EQ(unit.getVDirSyncRequestedFileNum(&first, &second, 300), 0x80000002u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
}

TEST(Unit, FileTransferAcceptsAnyDirection) {
    Observer observer;
    ClientUnit unit;
    ASSERT_EQ(unit.initialize(0, 0, 0, 1, 0, observer, 0x1000), 0u);
    for (unsigned d : {0u, 1u, 2u, 3u, 0xFFFFFFFFu})
        EXPECT_EQ(unit.startFileTransfer(0, "a", static_cast<SyncDirection>(d)), 0x80000007u) << d;
    EXPECT_EQ(unit.getDirection(true), SYNC_CLIENT_TO_SERVER);
    EXPECT_TRUE(unit.getFromTarget(SYNC_CLIENT_TO_SERVER));
}

TEST(Unit, ConnectDisconnectConnectRebindsEveryComponent) {
    Observer observer;
    ProbeClientUnit unit;
    initLayout(unit, observer);
    ASSERT_EQ(unit.setEventPortName(0, "EVT"), 0u);
    FakeVCom socket;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(unit.socketAccepted(0, &socket, 1), 0u);
        for (unsigned i = 0; i < unit.getComponentNum(); ++i) {
            EXPECT_TRUE(unit.component(i)->isSendable()) << i;
            EXPECT_TRUE(unit.multiplexer()->isPortOpened(i)) << i;
        }
        EXPECT_EQ(unit.socketDisconnected(0), 0u);
        for (unsigned i = 0; i < unit.getComponentNum(); ++i) EXPECT_FALSE(unit.component(i)->isSendable()) << i;
        EXPECT_EQ(unit.sessionId(), -1);
    }
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"connected:3", "disconnected:3", "connected:3", "disconnected:3"}));
}

TEST(Unit, ElapsedTimesFollowTheTickAcrossTheWrap) {
    setUnitTickSourceForTest(testTick);
    Observer observer;
    ClientUnit unit;
    initLayout(unit, observer);
    FakeVCom socket;
    g_tick = 0xFFFFFFF0u;
    ASSERT_EQ(unit.socketAccepted(0, &socket, 1), 0u);
    EXPECT_EQ(unit.receivingElapsedTime(), 0u);
    EXPECT_EQ(unit.sendingElapsedTime(), 0u);
    (void)unit.socketReceived(0);
    (void)unit.socketSent(0);
    g_tick = 0x20;  // wrapped
    EXPECT_EQ(unit.receivingElapsedTime(), 0x30u);
    EXPECT_EQ(unit.sendingElapsedTime(), 0x30u);
    (void)unit.socketDisconnected(0);
    EXPECT_EQ(unit.receivingElapsedTime(), 0u);
    setUnitTickSourceForTest(nullptr);
}

TEST(Unit, PortsThatCannotBeBoundCloseTheConnection) {
    Observer observer;
    ClientUnit unit;
    ASSERT_EQ(unit.initialize(1, 1, 0, 0, 0, observer, 512), 0u);
    class Exec : public IEventExecutor {
    public:
        uint32 execute(unsigned, const char*, const char*) override { return 0; }
    } exec;
    ASSERT_EQ(unit.setEventPortName(0, "EVT"), 0u);
    ASSERT_EQ(unit.registEventExecutor(0, "Event", exec, 16), 0u);  // asks for 1085 bytes later
    FakeVCom socket;
    g_refuseAbove = 1024;
    ESP::setAllocationHookForTest(refuseLarge);
    EXPECT_EQ(unit.socketAccepted(0, &socket, 1), 0x80000006u);
    ESP::setAllocationHookForTest(nullptr);
    g_refuseAbove = 0;
    EXPECT_FALSE(socket.isConnected());
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"connectFailed:1"}));
    // The listening side then reports the close.
    EXPECT_EQ(unit.socketDisconnected(0), 0u);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"connectFailed:1", "disconnected:1"}));
    EXPECT_FALSE(unit.component(0)->isSendable());
}

TEST(Unit, AFlushThatLosesBytesDisconnects) {
    Observer observer;
    ClientUnit unit;
    ASSERT_EQ(unit.initialize(2, 1, 0, 0, 0, observer, 0x1000), 0u);
    ASSERT_EQ(unit.setEventPortName(0, "EVT"), 0u);
    FakeVCom socket;
    ASSERT_EQ(unit.socketAccepted(0, &socket, 1), 0u);
    EXPECT_EQ(unit.sendEvent(0, 0, "KeepAlive", ""), 0u);
    EXPECT_TRUE(socket.isConnected());
    socket.failNextSend(0x80000003u, 10);
    EXPECT_EQ(unit.sendEvent(0, 0, "KeepAlive", ""), 0x80000007u);
    EXPECT_FALSE(socket.isConnected());
    EXPECT_EQ(unit.socketDisconnected(0), 0u);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"connected:2", "disconnected:2"}));
}

TEST(Unit, ServerUnitSetUpAndTransfererNames) {
    Observer observer;
    ServerUnit unit;
    NoWakeup wakeup;
    VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
    ASSERT_EQ(unit.selectDatabse(AbstractUnit::DATABASE_PDB), 0u);
    ASSERT_EQ(unit.initialize(0, 1, 2, 0, 1, local, wakeup, observer, 0x1000), 0u);
    EXPECT_EQ(unit.initialize(0, 1, 2, 0, 1, local, wakeup, observer, 0x1000), 0x80000003u);
    EXPECT_TRUE(unit.isServerUnit());
    EXPECT_FALSE(unit.isConnected());
    EXPECT_EQ(unit.getDirection(true), SYNC_SERVER_TO_CLIENT);
    EXPECT_EQ(unit.setDirectoryPortName(0, "CFG"), 0u);
    EXPECT_STREQ(unit.component(4)->portname(), "u000");
    EXPECT_STREQ(unit.component(5)->portname(), "d000");
}
