// The database synchronizers of two units over loopback TCP, each unit on its own host thread
// with its own databases.
#include "comctrl_ClientUnit.h"
#include "comctrl_Defs.h"
#include "comctrl_PdbTestSupport.h"
#include "comctrl_ServerService.h"
#include "comctrl_ServerUnit.h"
#include "comctrl_UnitHostThread.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ComControl;
using comctrl_test::kArr;
using comctrl_test::kArrY;
using comctrl_test::TestDatabase;
using comctrl_test::UnitHostThread;

namespace {

// Each side has its own database collection, so number 10 names a different database on each of
// them. In the port name table, index 10 is CMP.
constexpr unsigned kDb = 10;
const char* const kPdbPorts[] = {"PRF", "STT", "SET", "SVS", "DLC", "VDL", "PST", "SSI", "PSI", "PJI", "CMP"};

// A failed ASSERT_EQ returns only from this function, so a caller carries on after a failure here.
// The bound 11 must match the number of entries in kPdbPorts.
template <class Unit>
void nameDatabases(Unit& unit) {
    for (unsigned i = 0; i < 11; ++i) ASSERT_EQ(unit.setPdbPortName(i, kPdbPorts[i]), 0u);
}

// The roles cross over: the ClientUnit peer lives on the server's thread and is handed to the
// service, while the ServerUnit unit lives on the client's thread and is the one that connects.
// Each unit is reached through runOnThread or the hosted callbacks of its own side.
class PdbLoopback : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        tms_test::ThreadFixture::SetUp();
        init(serverSide, "UnitB");
        init(clientSide, "UnitA");
        serverData = std::make_unique<TestDatabase>(serverSide.databases(), kDb, "Component", std::vector<unsigned>{1, 2});
        clientData = std::make_unique<TestDatabase>(clientSide.databases(), kDb, "Component", std::vector<unsigned>{1, 2});
        serverSide.runOnThread([&] {
            ASSERT_EQ(service.initialize(1, serverSide), 0u);
            peer.setPdbDirectory(serverSide.databases());
            ASSERT_EQ(peer.selectDatabse(AbstractUnit::DATABASE_PDB), 0u);
            ASSERT_EQ(peer.initialize(7, 0, 12, 0, 0, serverSide, 0x10000), 0u);
            nameDatabases(peer);
            ASSERT_EQ(peer.registPdb(kDb, TestDatabase::kSubscriber, 1), 0u);
            ClientUnit* table[1] = {&peer};
            ASSERT_EQ(service.initialize(table), 0u);
            // Port 0 lets the system pick a free port, so parallel runs do not collide. The number
            // is read back into port at once because the tests need it for connect. A listen
            // result of 1 is accepted as well as 0.
            ASSERT_LE(service.listen("127.0.0.1", 0), 1u);
            ASSERT_EQ(service.getLocalPort(port), 0u);
        });
        serverSide.host([this] { return service.runCallback(); },
                        [this](unsigned ms) { return service.periodicHandle(ms); });
        clientSide.runOnThread([&] {
            VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
            unit.setPdbDirectory(clientSide.databases());
            ASSERT_EQ(unit.selectDatabse(AbstractUnit::DATABASE_PDB), 0u);
            ASSERT_EQ(unit.initialize(0, 0, 12, 0, 0, local, clientSide, clientSide, 0x10000), 0u);
            nameDatabases(unit);
            ASSERT_EQ(unit.registPdb(kDb, TestDatabase::kSubscriber, 16), 0u);
        });
        clientSide.host([this] { return unit.runCallback(); }, [this](unsigned ms) { return unit.periodicHandle(ms); });
    }
    // The results of the disconnects are ignored because a test may already have dropped the link,
    // as ADisconnectionLeavesBothIdle does.
    void TearDown() override {
        clientSide.unhost();
        serverSide.unhost();
        clientSide.runOnThread([&] { (void)unit.disconnect(); });
        serverSide.runOnThread([&] { (void)service.disconnect(); });
        (void)clientSide.release();
        (void)serverSide.release();
        tms_test::ThreadFixture::TearDown();
    }
    // s is read right after the call, which relies on runOnThread returning only once the lambda
    // has run. The result of pdbSyncStatus is dropped, so a failure that leaves s alone also reads
    // as NONE.
    PDBSyncStatus status(UnitHostThread& host, AbstractUnit& u) {
        PDBSyncStatus s = PDB_SYNC_STATUS_NONE;
        host.runOnThread([&] { (void)u.pdbSyncStatus(kDb, &s); });
        return s;
    }
    // The two states are read one after the other, not as one snapshot, so callers poll this.
    bool bothAssociated() {
        return status(clientSide, unit) == PDB_SYNC_STATUS_ASSOCIATED &&
               status(serverSide, peer) == PDB_SYNC_STATUS_ASSOCIATED;
    }
    std::vector<unsigned char> image(UnitHostThread& host, TestDatabase& d) {
        std::vector<unsigned char> out;
        host.runOnThread([&] { out = d.image(); });
        return out;
    }

    // Members are destroyed in reverse order, so the hosts stand first: the databases are built on
    // the hosts' collections and must go before them.
    UnitHostThread serverSide;
    UnitHostThread clientSide;
    std::unique_ptr<TestDatabase> serverData;
    std::unique_ptr<TestDatabase> clientData;
    ClientUnit peer;
    ServerService service;
    ServerUnit unit;
    unsigned short port = 0;
};

}  // namespace

TEST_F(PdbLoopback, AssociateThenChangesFlowBothWays) {
    // This change is made before the association, so the two images differ at the start and the
    // comparison further down proves a real transfer.
    serverSide.runOnThread([&] { ASSERT_EQ(serverData->set(2, kArr, 0, 7, HVariant(77u)), 0u); });
    clientSide.runOnThread([&] {
        ASSERT_EQ(unit.connect(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), port), 0u);
    });
    ASSERT_TRUE(clientSide.waitSeen(1));
    // r starts at 1 so that a lambda that did not run cannot pass as success.
    uint32 r = 1;
    clientSide.runOnThread([&] { r = unit.synchronizePdb(kDb, SYNC_SERVER_TO_CLIENT); });
    ASSERT_EQ(r, 0u);
    ASSERT_TRUE(tms_test::eventually([&] { return bothAssociated(); }));
    EXPECT_EQ(image(clientSide, *clientData), image(serverSide, *serverData));

    // 300 elements from the client, a text from the server.
    clientSide.runOnThread([&] {
        // Element y gets y * 3, so element 299 becomes 897. These go to component 1, the server's
        // text to component 2, so neither side overwrites the other's change.
        for (unsigned y = 0; y < kArrY; ++y) ASSERT_EQ(clientData->set(1, kArr, 0, y, HVariant(y * 3)), 0u);
        (void)unit.notifyPrmChanged();
    });
    serverSide.runOnThread([&] {
        ASSERT_EQ(serverData->set(2, comctrl_test::kText, 0, 0, HVariant("far", 3)), 0u);
        (void)peer.notifyPrmChanged();
    });
    // The images can match only when both changes have crossed, since each side lacks what the
    // other one wrote.
    ASSERT_TRUE(tms_test::eventually([&] { return image(clientSide, *clientData) == image(serverSide, *serverData); }));

    // Ending: both go idle; the link stays.
    clientSide.runOnThread([&] { r = unit.asynchronizePdb(kDb); });
    EXPECT_EQ(r, 0u);
    ASSERT_TRUE(tms_test::eventually([&] {
        return status(clientSide, unit) == PDB_SYNC_STATUS_NONE && status(serverSide, peer) == PDB_SYNC_STATUS_NONE;
    }));
}

TEST_F(PdbLoopback, ADisconnectionLeavesBothIdle) {
    clientSide.runOnThread([&] {
        ASSERT_EQ(unit.connect(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), port), 0u);
    });
    ASSERT_TRUE(clientSide.waitSeen(1));
    uint32 r = 1;
    // Here the server side starts the association and the data runs the other way, unlike in the
    // first test.
    serverSide.runOnThread([&] { r = peer.synchronizePdb(kDb, SYNC_CLIENT_TO_SERVER); });
    ASSERT_EQ(r, 0u);
    ASSERT_TRUE(tms_test::eventually([&] { return bothAssociated(); }));
    clientSide.runOnThread([&] { (void)unit.disconnect(); });
    // The server side is told nothing by the test and has to notice the lost link by itself, hence
    // the polling.
    ASSERT_TRUE(tms_test::eventually([&] {
        return status(clientSide, unit) == PDB_SYNC_STATUS_NONE && status(serverSide, peer) == PDB_SYNC_STATUS_NONE;
    }));
}
