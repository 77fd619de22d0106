// Two units over loopback TCP, each on its own host thread, in the Sync thread's layout.
#include "comctrl_ClientUnit.h"
#include "comctrl_Defs.h"
#include "comctrl_ESP.h"
#include "comctrl_ServerService.h"
#include "comctrl_ServerUnit.h"
#include "comctrl_TestSupport.h"
#include "comctrl_UnitHostThread.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace ComControl;
using comctrl_test::UnitHostThread;
using Seen = UnitHostThread::Seen;

namespace {

const char* const kPdbPorts[] = {"PRF", "STT", "SET", "SVS", "DLC", "VDL", "PST", "SSI", "PSI", "PJI", "CMP"};
const char* const kDirPorts[] = {"CFG", "EDT", "P_S", "S_S", "L_D", "F_S", "SS0", "SS1",
                                 "SS2", "SS3", "SS4", "SS5", "SS6", "SS7", "SS8", "SS9"};

class Executor : public IEventExecutor {
public:
    uint32 execute(unsigned userId, const char* name, const char* text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::to_string(userId) + " " + (name ? name : "(null)") + " " + (text ? text : "(null)"));
        return 0;
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class ProbeServerUnit : public ServerUnit {
public:
    using AbstractUnit::multiplexer;
};
class ProbeClientUnit : public ClientUnit {
public:
    using AbstractUnit::multiplexer;
};
class ProbeService : public ServerService {
public:
    using ServerService::onAccepted;
};

// Names the unit's ports as the Sync thread does: the twelfth database has no name.
template <class Unit>
void nameLayout(Unit& unit, IEventExecutor& executor) {
    ASSERT_EQ(unit.setEventPortName(0, "EVT"), 0u);
    ASSERT_EQ(unit.registEventExecutor(0, "Event", executor, 16), 0u);
    for (unsigned i = 0; i < 11; ++i) ASSERT_EQ(unit.setPdbPortName(i, kPdbPorts[i]), 0u);
    for (unsigned i = 0; i < 16; ++i) ASSERT_EQ(unit.setDirectoryPortName(i, kDirPorts[i]), 0u);
}

std::vector<std::string> portNames(const AbstractUnit& unit) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < unit.getComponentNum(); ++i) out.push_back(unit.component(i)->portname());
    return out;
}

std::vector<std::string> expectedNames(bool serverUnit) {
    std::vector<std::string> out = {"EEVT"};
    for (const char* p : kPdbPorts) out.push_back(std::string("M") + p);
    out.push_back("");
    for (unsigned k = 0; k < 16; ++k) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X0", k);
        out.push_back(std::string("D") + kDirPorts[k]);
        out.push_back(std::string(serverUnit ? "u" : "d") + hex);
        out.push_back(std::string(serverUnit ? "d" : "u") + hex);
    }
    return out;
}

// A TCP port on 127.0.0.1 that nothing listens on.
unsigned short closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    (void)::bind(s, reinterpret_cast<sockaddr*>(&a), len);
    (void)::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

class UnitLoopback : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        tms_test::ThreadFixture::SetUp();
        init(serverSide, "UnitB");
        init(clientSide, "UnitA");
        serverSide.runOnThread([&] {
            ASSERT_EQ(service.initialize(2, serverSide), 0u);
            for (ProbeClientUnit& u : clients) {
                ASSERT_EQ(u.selectDatabse(AbstractUnit::DATABASE_PDB), 0u);
                ASSERT_EQ(u.initialize(7, 1, 12, 0, 16, serverSide, 0x10000), 0u);
                nameLayout(u, serverExecutor);
            }
            ClientUnit* table[2] = {&clients[0], &clients[1]};
            ASSERT_EQ(service.initialize(table), 0u);
            ASSERT_LE(service.listen("127.0.0.1", 0), 1u);  // 1: listening starts
            ASSERT_EQ(service.getLocalPort(port), 0u);
        });
        serverSide.host([this] { return service.runCallback(); },
                        [this](unsigned ms) { return service.periodicHandle(ms); });
        clientSide.runOnThread([&] {
            VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
            ASSERT_EQ(unit.selectDatabse(AbstractUnit::DATABASE_PDB), 0u);
            ASSERT_EQ(unit.initialize(0, 1, 12, 0, 16, local, clientSide, clientSide, unitBufferSize), 0u);
            nameLayout(unit, clientExecutor);
        });
        clientSide.host([this] { return unit.runCallback(); }, [this](unsigned ms) { return unit.periodicHandle(ms); });
    }
    void TearDown() override {
        clientSide.unhost();
        serverSide.unhost();
        clientSide.runOnThread([&] { (void)unit.disconnect(); });
        serverSide.runOnThread([&] { (void)service.disconnect(); });
        (void)clientSide.release();
        (void)serverSide.release();
        tms_test::ThreadFixture::TearDown();
    }

    uint32 connect(unsigned short to) {
        uint32 r = 0xFFFFFFFFu;
        clientSide.runOnThread([&] { r = unit.connect(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), to); });
        return r;
    }
    bool allBound(const AbstractUnit& u) {
        for (unsigned i = 0; i < u.getComponentNum(); ++i)
            if (!u.component(i)->isSendable()) return false;
        return true;
    }

    UnitHostThread serverSide;
    UnitHostThread clientSide;
    // The units outlive the service, which closes them when it goes.
    ProbeClientUnit clients[2];
    ProbeService service;
    ProbeServerUnit unit;
    Executor serverExecutor;
    Executor clientExecutor;
    unsigned short port = 0;
    unsigned unitBufferSize = 0x10000;
};

// The connecting unit's buffers start below what its event messenger asks for, so binding the
// messenger's port has to grow them.
class UnitLoopbackSmallBuffers : public UnitLoopback {
protected:
    void SetUp() override {
        unitBufferSize = 512;
        UnitLoopback::SetUp();
    }
    void TearDown() override {
        ESP::setAllocationHookForTest(nullptr);
        UnitLoopback::TearDown();
    }
    static bool refuseGrowth(std::size_t bytes) { return bytes <= 1024; }
};

}  // namespace

TEST_F(UnitLoopback, PortNamesInPortOrder) {
    std::vector<std::string> names;
    clientSide.runOnThread([&] { names = portNames(unit); });
    EXPECT_EQ(names, expectedNames(true));
    serverSide.runOnThread([&] { names = portNames(clients[0]); });
    EXPECT_EQ(names, expectedNames(false));
}

TEST_F(UnitLoopback, EventsBothWaysAndAFrameForATransferer) {
    ASSERT_EQ(connect(port), 0u);
    ASSERT_TRUE(clientSide.waitSeen(1));
    ASSERT_TRUE(serverSide.waitSeen(1));
    EXPECT_EQ(clientSide.kinds(), std::vector<Seen>{Seen::Connected});
    EXPECT_EQ(serverSide.seen()[0].unitId, 7);
    uint32 r = 1;
    clientSide.runOnThread([&] {
        EXPECT_TRUE(unit.isConnected());
        EXPECT_TRUE(allBound(unit));
        EXPECT_EQ(unit.receivingElapsedTime(), 0u);
        r = unit.sendEvent(0, 16, "SetClientType", "Type:1");
    });
    EXPECT_EQ(r, 0u);
    ASSERT_TRUE(tms_test::eventually([&] { return serverExecutor.calls().size() == 1; }));
    EXPECT_EQ(serverExecutor.calls()[0], "16 SetClientType Type:1");
    serverSide.runOnThread([&] { r = clients[0].sendEvent(0, 0, "KeepAlive", ""); });
    EXPECT_EQ(r, 0u);
    ASSERT_TRUE(tms_test::eventually([&] { return clientExecutor.calls().size() == 1; }));
    EXPECT_EQ(clientExecutor.calls()[0], "16 KeepAlive ");

    // "u000" of this side is transferer 1 of directory 0 on the peer.
    comctrl_test::Component probe;
    const unsigned transferer1 = 1 + 12 + 2;
    serverSide.runOnThread([&] {
        unsigned index = 0;
        ASSERT_EQ(clients[0].multiplexer()->portNameToPortId("u000", &index), 0u);
        EXPECT_EQ(index, transferer1);
        ASSERT_EQ(clients[0].multiplexer()->registerVPortObserver(index, "u000", &probe), 0u);
    });
    clientSide.runOnThread([&] {
        IWriteBuffer* view = unit.multiplexer()->getTxBuffer();
        ASSERT_NE(view, nullptr);
        unsigned size = 0;
        ASSERT_EQ(comctrl_test::Component::put(*view, &size, comctrl_test::text("chunk")), 0u);
        ASSERT_EQ(unit.multiplexer()->triggerTxBuffer("u000"), 0u);
    });
    std::atomic<size_t> delivered{0};
    ASSERT_TRUE(tms_test::eventually([&] {
        serverSide.runOnThread([&] { delivered = probe.delivered.size(); });
        return delivered.load() == 1;
    }));
    serverSide.runOnThread([&] {
        EXPECT_EQ(probe.delivered[0], comctrl_test::text("chunk"));
        (void)clients[0].multiplexer()->registerVPortObserver(transferer1, "u000", clients[0].component(transferer1));
    });
}

TEST_F(UnitLoopback, ConnectDisconnectConnectAndThePeerClosing) {
    ASSERT_EQ(connect(port), 0u);
    ASSERT_TRUE(clientSide.waitSeen(1));
    clientSide.runOnThread([&] { EXPECT_EQ(unit.disconnect(), 0u); });
    ASSERT_TRUE(clientSide.waitSeen(2));
    ASSERT_TRUE(serverSide.waitSeen(2));
    EXPECT_EQ(serverSide.kinds(), (std::vector<Seen>{Seen::Connected, Seen::Disconnected}));
    clientSide.runOnThread([&] { EXPECT_FALSE(allBound(unit)); });

    ASSERT_EQ(connect(port), 0u);
    ASSERT_TRUE(clientSide.waitSeen(3));
    ASSERT_TRUE(serverSide.waitSeen(3));
    clientSide.runOnThread([&] { EXPECT_TRUE(allBound(unit)); });
    // The peer closes: only "disconnected".
    // 1: the unit that held no connection had nothing to close.
    serverSide.runOnThread([&] { EXPECT_EQ(service.disconnect(), 1u); });
    ASSERT_TRUE(clientSide.waitSeen(4));
    EXPECT_EQ(clientSide.kinds(),
              (std::vector<Seen>{Seen::Connected, Seen::Disconnected, Seen::Connected, Seen::Disconnected}));
}

TEST_F(UnitLoopback, NothingListeningGivesConnectFailedThenDisconnected) {
    ASSERT_EQ(connect(closedPort()), 0u);
    ASSERT_TRUE(clientSide.waitSeen(2));
    EXPECT_EQ(clientSide.kinds(), (std::vector<Seen>{Seen::ConnectFailed, Seen::Disconnected}));
    for (const UnitHostThread::Record& r : clientSide.seen()) EXPECT_EQ(r.unitId, 0);
}

TEST_F(UnitLoopback, TwoClientUnitsRefuseAThird) {
    ASSERT_EQ(connect(port), 0u);
    ASSERT_TRUE(serverSide.waitSeen(1));
    // A second connection from a plain socket takes the other unit.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_TRUE(serverSide.waitSeen(2));
    uint32 r = 0;
    serverSide.runOnThread([&] {
        EXPECT_GE(clients[0].sessionId(), 0);
        EXPECT_GE(clients[1].sessionId(), 0);
        r = service.onAccepted(0, 0, 3);
    });
    // Busy (0x8000000A) as the component table maps it.
    EXPECT_EQ(r, AbstractUnit::fromUnitComponentErr(0x8000000Au));
    EXPECT_EQ(r, 0x80000009u);
    ::close(s);
}

TEST_F(UnitLoopbackSmallBuffers, PortsThatCannotBeBoundCloseTheLink) {
    ESP::setAllocationHookForTest(refuseGrowth);
    ASSERT_EQ(connect(port), 0u);
    ASSERT_TRUE(clientSide.waitSeen(2));
    EXPECT_EQ(clientSide.kinds(), (std::vector<Seen>{Seen::ConnectFailed, Seen::Disconnected}));
    // The listening side sees the link close too.
    ASSERT_TRUE(serverSide.waitSeen(2));
    EXPECT_EQ(serverSide.kinds(), (std::vector<Seen>{Seen::Connected, Seen::Disconnected}));
    clientSide.runOnThread([&] {
        EXPECT_FALSE(unit.isConnected());
        EXPECT_FALSE(allBound(unit));
    });
    // With room to grow, the same unit connects.
    ESP::setAllocationHookForTest(nullptr);
    clientSide.clearSeen();
    ASSERT_EQ(connect(port), 0u);
    ASSERT_TRUE(clientSide.waitSeen(1));
    EXPECT_EQ(clientSide.kinds(), std::vector<Seen>{Seen::Connected});
    clientSide.runOnThread([&] { EXPECT_TRUE(allBound(unit)); });
}
