// Two directory synchronizers on a unit pair over loopback TCP, each unit on its own host thread
// with the 50 ms tick, registered as the Sync thread registers its shared snapshot folder.
#include "comctrl_ClientUnit.h"
#include "comctrl_DirectorySynchronizer.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTestSupport.h"
#include "comctrl_ServerService.h"
#include "comctrl_ServerUnit.h"
#include "comctrl_UnitHostThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ComControl;
using comctrl_test::listTree;
using comctrl_test::readFile;
using comctrl_test::under;
using comctrl_test::UnitHostThread;
using comctrl_test::writeFile;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds a listening and a connecting unit over two temporary trees and checks that the trees end
// equal, first after the initial exchange and then after interleaved changes on both sides. The
// test body writes files directly on disk, while calls into the units go through runOnThread so
// that they run on the owner's thread. The connect step registers the directory on both units
// before the connection is opened, because the synchronizers are found and started through that
// registration. Progress is seen by polling: settle combines the synchronizers' own idle state
// with a byte comparison of the trees.
constexpr unsigned kMaxFiles = 10000;

// Keeps no state, so the one instance in the fixture can serve both units although they run on
// different threads. Names shorter than four characters pass, and a null name counts as empty.
class BakFilter final : public IDirSyncStrategy {
public:
    bool isSendFiltered(const char* name) override {
        const std::string n = name != nullptr ? name : "";
        return n.size() >= 4 && n.compare(n.size() - 4, 4, ".bak") == 0;
    }
};

// Returns the first component that is a DirectorySynchronizer, or null when the unit has none, so
// callers check the result before using it.
DirectorySynchronizer* directoryOf(AbstractUnit& unit) {
    for (unsigned i = 0; i < unit.getComponentNum(); ++i) {
        if (auto* d = dynamic_cast<DirectorySynchronizer*>(unit.component(i))) return d;
    }
    return nullptr;
}

// Sizes run from 0 to 5999 bytes, so empty files can occur. The bytes depend on how often the
// generator was drawn before, so adding a call changes everything generated after it.
Bytes content(std::mt19937& rng) {
    Bytes b(rng() % 6000);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    return b;
}

// Regular files below root (relative, with their bytes), except filtered ones.
std::vector<std::pair<std::string, Bytes>> snapshot(const std::string& root) {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const std::string& n : listTree(root)) {
        // Filtered files stay on one side by design; if they were listed here, the trees would
        // never compare equal once a skip file exists.
        if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".bak") == 0) continue;
        out.emplace_back(n, readFile(root + "/" + n));
    }
    return out;
}

class DirSyncLoopback : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        tms_test::ThreadFixture::SetUp();
        ASSERT_FALSE(dir.path().empty());
        // SNAP gets a parent folder per side because the temporary folder _SnapshotNTV is expected
        // next to the root, not inside it.
        for (const char* side : {"listen/SNAP", "connect/SNAP"}) fs::create_directories(under(dir, side));
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(listenFiles[k].initialize(1, listenRoot().c_str(), 256, '/', nullptr), 0u);
            ASSERT_EQ(connectFiles[k].initialize(1, connectRoot().c_str(), 256, '/', nullptr), 0u);
        }
        init(listenSide, "DirB");
        init(connectSide, "DirA");
    }
    void connect() {
        listenSide.runOnThread([&] {
            ASSERT_EQ(service.initialize(1, listenSide), 0u);
            ASSERT_EQ(client.initialize(3, 0, 0, 0, 1, listenSide, 0x10000), 0u);
            ASSERT_EQ(client.setDirectoryPortName(0, "SS0"), 0u);
            IFileAccessor* accessors[2] = {&listenFiles[0], &listenFiles[1]};
            ASSERT_EQ(client.registDirectory(0, "SnapshotNTV", listenRoot().c_str(), kMaxFiles, accessors, 16, &extra),
                      0u);
            ClientUnit* table[1] = {&client};
            ASSERT_EQ(service.initialize(table), 0u);
            // Port 0 lets the system pick a free port, which getLocalPort then stores for the
            // connecting side. The client is put in the service's table first, so it is in place
            // when a connection arrives.
            ASSERT_LE(service.listen("127.0.0.1", 0), 1u);
            ASSERT_EQ(service.getLocalPort(port), 0u);
        });
        listenSide.host([this] { return service.runCallback(); },
                        [this](unsigned ms) { return service.periodicHandle(ms); });
        connectSide.runOnThread([&] {
            VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
            ASSERT_EQ(unit.initialize(0, 0, 0, 0, 1, local, connectSide, connectSide, 0x10000), 0u);
            ASSERT_EQ(unit.setDirectoryPortName(0, "SS0"), 0u);
            IFileAccessor* accessors[2] = {&connectFiles[0], &connectFiles[1]};
            ASSERT_EQ(unit.registDirectory(0, "SnapshotNTV", connectRoot().c_str(), kMaxFiles, accessors, 16, &extra),
                      0u);
        });
        connectSide.host([this] { return unit.runCallback(); }, [this](unsigned ms) { return unit.periodicHandle(ms); });
        // Starts as a failure value, so the assertion below cannot pass unless the connect call
        // really stored its result.
        uint32 r = 1;
        connectSide.runOnThread([&] { r = unit.connect(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), port); });
        ASSERT_EQ(r, 0u);
        ASSERT_TRUE(connectSide.waitSeen(1));
        ASSERT_TRUE(listenSide.waitSeen(1));
    }
    void TearDown() override {
        // Both units are taken off their hosting loops before either is disconnected, and the
        // disconnects still run on the owning threads. The base fixture is torn down last, the
        // reverse of SetUp.
        connectSide.unhost();
        listenSide.unhost();
        connectSide.runOnThread([&] { (void)unit.disconnect(); });
        listenSide.runOnThread([&] { (void)service.disconnect(); });
        (void)connectSide.release();
        (void)listenSide.release();
        tms_test::ThreadFixture::TearDown();
    }
    std::string listenRoot() const { return under(dir, "listen/SNAP"); }
    std::string connectRoot() const { return under(dir, "connect/SNAP"); }

    // Both synchronised with nothing left to send, read on each owner's thread.
    bool quiet() {
        // The lambdas write this local by reference, so runOnThread has to return only after the
        // lambda has run. The sides are read one after the other, not at one instant, which is why
        // settle repeats the check.
        bool idle = true;
        for (auto* side : {&listenSide, &connectSide}) {
            AbstractUnit& u = side == &listenSide ? static_cast<AbstractUnit&>(client) : unit;
            side->runOnThread([&] {
                DirectorySynchronizer* d = directoryOf(u);
                const char* name = nullptr;
                bool receiving = false;
                unsigned done = 0;
                unsigned total = 0;
                // The chain stops at the first false term: a missing synchronizer is not
                // dereferenced, and name is read only after the query returned 0.
                idle = idle && d != nullptr && d->getStatus() == DIR_SYNC_STATUS_SYNCHRONIZED &&
                       d->getRequestedAllFileNum() == 0 &&
                       d->getTransferringFileInfo(&name, &receiving, &done, &total) == 0 && name[0] == '\0';
            });
        }
        return idle;
    }
    // Waits up to limit for both trees to be equal and both sides quiet, twice in a row.
    bool settle(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int stable = 0;
        while (std::chrono::steady_clock::now() < until) {
            // The cheap state check comes first, so the trees are read in full only when both
            // sides claim to be idle.
            if (quiet() && snapshot(listenRoot()) == snapshot(connectRoot())) {
                // Three good passes in a row are needed, 100 ms apart, so agreement must last
                // about 200 ms; a single miss starts the count again.
                if (++stable == 3) return true;
            } else {
                stable = 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Declared before the units, as are the accessors and the filter, so the units that were given
    // pointers to them are destroyed first.
    hlib_test::TestFolder dir{"/tmp/comctrl_dsl_XXXXXX"};
    FileAccessor listenFiles[2];
    FileAccessor connectFiles[2];
    BakFilter filter;
    T_DIRECTORY_INITIALIZE_OPTION extra{true, &filter, nullptr};
    UnitHostThread listenSide;
    UnitHostThread connectSide;
    ClientUnit client;
    ServerService service;
    ServerUnit unit;
    unsigned short port = 0;
};

}  // namespace

TEST_F(DirSyncLoopback, ExchangeThenChangesOnBothSidesEndEqual) {
    std::mt19937 rng(93);
    // The source holds 500 files; the other side 100 of its own, which go, and 50 it shares.
    for (int k = 0; k < 500; ++k) writeFile(connectRoot() + "/s" + std::to_string(k) + ".vlms", content(rng));
    for (int k = 0; k < 100; ++k) writeFile(listenRoot() + "/old" + std::to_string(k), content(rng));
    for (int k = 0; k < 50; ++k) fs::copy_file(connectRoot() + "/s" + std::to_string(k) + ".vlms",
                                               listenRoot() + "/s" + std::to_string(k) + ".vlms");
    writeFile(listenRoot() + "/keep.bak", Bytes(3, 1));
    connect();
    DirectorySynchronizer* source = directoryOf(unit);
    ASSERT_NE(source, nullptr);
    uint32 r = 1;
    connectSide.runOnThread([&] { r = source->start(false); });
    ASSERT_EQ(r, 0u);
    ASSERT_TRUE(settle(std::chrono::seconds(300)));
    EXPECT_FALSE(fs::exists(listenRoot() + "/old0"));
    // The filter works on changes only: the exchange asks about every file, and the source lacks it.
    EXPECT_FALSE(fs::exists(listenRoot() + "/keep.bak"));

    // Received files count as received while their modification second stays; changes start in a
    // later second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Synchronised: each side adds, rewrites and deletes its own share of names, in bursts.
    for (int burst = 0; burst < 10; ++burst) {
        // Ten bursts of 25 give 250 new names per side; burst 3 with k 4 writes a79 and b79.
        for (int k = 0; k < 25; ++k) {
            const int n = burst * 25 + k;
            writeFile(connectRoot() + "/a" + std::to_string(n), content(rng));
            writeFile(listenRoot() + "/b" + std::to_string(n), content(rng));
        }
        for (int k = 0; k < 5; ++k) {
            // A draw of 137 gives s274 for the source and s275 for the other side. Splitting by
            // parity keeps both sides from changing the same file, which would leave no defined
            // winner.
            const int n = static_cast<int>(rng() % 250) * 2;  // even: the source's, odd: the other's
            const std::string even = "/s" + std::to_string(n) + ".vlms";
            const std::string odd = "/s" + std::to_string(n + 1) + ".vlms";
            // A name can be drawn again after an earlier burst deleted it; the check keeps a
            // rewrite from bringing it back.
            if (fs::exists(connectRoot() + even)) {
                if (rng() % 2) writeFile(connectRoot() + even, content(rng));
                else fs::remove(connectRoot() + even);
            }
            if (fs::exists(listenRoot() + odd)) {
                if (rng() % 2) writeFile(listenRoot() + odd, content(rng));
                else fs::remove(listenRoot() + odd);
            }
        }
        writeFile(connectRoot() + "/skip" + std::to_string(burst) + ".bak", Bytes(2, 2));
        // Shorter than the 50 ms tick, so bursts land while earlier changes are still being
        // carried.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_TRUE(settle(std::chrono::seconds(300)));
    EXPECT_FALSE(fs::exists(listenRoot() + "/skip0.bak"));
    for (const std::string& root : {listenRoot(), connectRoot()}) {
        for (const std::string& n : listTree(root)) EXPECT_FALSE(FileTransferer::isTmpFile(n.c_str())) << n;
    }
    EXPECT_TRUE(listTree(under(dir, "listen/_SnapshotNTV")).empty());
    EXPECT_TRUE(listTree(under(dir, "connect/_SnapshotNTV")).empty());
}
