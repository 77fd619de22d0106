// The component's OSC server thread: the listen port taken from the start-up option, the
// start-up when the databases are ready, its messages, and the change scan.
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "oak_NTVFacade.h"
#include "oak_OakOscMeter.h"
#include "oak_OakOscServerThread.h"
#include "oak_OakPDB.h"
#include "oak_TestRecorder.h"
#include "oak_VelumDatabase.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "vsock_wrappedSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace oak_test;

size_t portErrors() {
    size_t n = 0;
    for (auto const& l : hlib_test::logLines()) {
        if (l.message.rfind("[E] OakOscServerThread::startServer - hosc_port", 0) == 0)
            ++n;
    }
    return n;
}

TEST(HoscPort, OnlyWholeDecimalPortsAreTaken) {
    struct Case {
        char const* text; // null: the option is absent
        uint16 port;
        bool logged;
    } const cases[] = {
        {nullptr, 0, false},
        {"9000", 9000, false},
        {"0", 0, false},
        {"65535", 65535, false},
        {"09000", 9000, false},
        {"70000", 0, true},
        {"65536", 0, true},
        {"9000x", 0, true},
        {"", 0, true},
        {"-1", 0, true},
        {"+9000", 0, true},
        {" 9000", 0, true},
        {"12345678901234567890", 0, true},
        {"0x2328", 0, true},
    };
    for (auto const& c : cases) {
        hlib_test::resetHooks();
        HVariant const option = c.text != nullptr ? HVariant(std::string(c.text)) : HVariant();
        EXPECT_EQ(OAK::getHoscPort(option), c.port) << (c.text ? c.text : "(absent)");
        EXPECT_EQ(portErrors(), c.logged ? 1u : 0u) << (c.text ? c.text : "(absent)");
        if (c.logged) {
            EXPECT_NE(hlib_test::logLines().back().message.find(std::string("\"") + c.text + "\""),
                      std::string::npos);
        }
    }
}

// A number that does not fit a component id is none (it once wrapped: 4294967303 gave 7).
TEST(ComponentIdText, OnlyNumbersThatFitAreComponentIds) {
    struct Case {
        char const* text;
        uint32 id;
    } const cases[] = {
        {"7", 7},       {"65535", 65535}, {"65536", 0},    {"4294967303", 0}, {"4294967295", 0},
        {"99999999999999999999", 0},      {"12abc", 12},   {"", 0},           {"abc", 0},
        {"-7", 0},      {" 7", 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(OAK::componentIdOf(c.text), c.id) << c.text;
    }
}

// Start-up options of a test: argv entries as the program would get them.
class Options : public JUNIPER::JuniperStartupOption {
public:
    explicit Options(std::vector<std::string> const& args) {
        std::vector<char const*> argv{"virtualVelum"};
        for (auto const& a : args)
            argv.push_back(a.c_str());
        EXPECT_EQ(set(static_cast<int>(argv.size()), argv.data()), 0u);
    }
};

using Change = std::tuple<std::string, uint32, uint32>;
constexpr uint32 kJob = 0x4A0C;

// The thread with its options given, its change reports recorded and a way to run jobs on it.
class TestThread : public OAK::OakOscServerThread {
public:
    explicit TestThread(std::vector<std::string> const& args) : m_options(args) {}
    ~TestThread() override { (void)release(); }

    JUNIPER::JuniperStartupOption const& startupOption() const override { return m_options; }

    uint32 onFoundChangedParameterForHOSC(PDB::IParameterDB& db, unsigned int c, unsigned int a,
                                          unsigned int x, unsigned int y) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_changes.emplace_back(db.getAddressId(c, a).address(), x, y);
        }
        return OakOscServerThread::onFoundChangedParameterForHOSC(db, c, a, x, y);
    }
    uint32 onReceiveMessage(TMS::AbstractMessage const& m) override {
        if (m.messageId() == kJob) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job.swap(m_job);
            }
            if (job)
                job();
            m_done = true;
            return 0;
        }
        return OakOscServerThread::onReceiveMessage(m);
    }
    void run(std::function<void()> const& fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = fn;
        }
        m_done = false;
        TMS::AbstractMessage m(kJob);
        ASSERT_EQ(sendMessageWithWaiting(m), 0u);
        ASSERT_TRUE(eventually([this] { return m_done.load(); }));
    }
    std::vector<Change> changes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_changes;
    }
    void clearChanges() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changes.clear();
    }

private:
    Options m_options;
    mutable std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
    std::vector<Change> m_changes;
};

// Lines of the OSC server saying where it listens.
std::vector<unsigned> listeningPorts() {
    std::vector<unsigned> ports;
    for (auto const& l : hlib_test::logLines()) {
        unsigned port = 0;
        if (std::sscanf(l.message.c_str(), "[i] OscServer::updateInterfase - listening on 0.0.0.0 port %u",
                        &port) == 1)
            ports.push_back(port);
    }
    return ports;
}

bool logged(std::string const& part) {
    for (auto const& l : hlib_test::logLines()) {
        if (l.message.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// "DeviceControl" records; "VelumOscServer" is the thread under test; the component databases
// exist, with the object component's type known, when withDatabases.
class OscServerThreadTest : public ::testing::Test {
protected:
    // The socket layer runs for the rest of the process once started.
    static void SetUpTestSuite() {
        static bool const sockets = vsock_wrappedSocketInitModule() == 0;
        ASSERT_TRUE(sockets);
    }

    void start(std::vector<std::string> const& args, bool withDatabases = true) {
        hlib_test::resetHooks();
        if (withDatabases) {
            ASSERT_FALSE(velumDescriptor().empty());
            (void)PDB::getComponentInfoRepository().addComponentInfo(velumType());
            ASSERT_EQ(PDB::createPDB(10, "Component", &m_lock, 0), 0u);
            ASSERT_EQ(PDB::createPDB(11, "ComponentFT", &m_ftLock, 0), 0u);
            m_databases = true;
        }
        // The component collection over an empty component folder: the type registered above.
        char folder[] = "/tmp/oak_components_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_componentFolder = folder;
        ASSERT_EQ(KESTREL::AudioComponentCollection::singleton().initialize((m_componentFolder + "/").c_str(), 100),
                  0u);
        thread = std::make_unique<TestThread>(args);
        sys.start("DeviceControl", [this](TMS::SystemThread& root) {
            ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
            TMS::DataMap const& none = TMS::AbstractMessage::getNullDataMap();
            ASSERT_EQ(thread->initialize("VelumOscServer", 0, 1, 0x8000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(thread->waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(root.addThread(*thread), 0u);
        });
        ASSERT_TRUE(eventually([this] { return thread->status() == TMS::RUN; }));
    }
    void TearDown() override {
        sys.stop();
        thread.reset();
        (void)KESTREL::AudioComponentCollection::singleton().finalize();
        (void)rmdir(m_componentFolder.c_str());
        if (m_databases) {
            (void)PDB::destroyPDB(11);
            (void)PDB::destroyPDB(10);
        }
        (void)OAK::pdb_setLink(nullptr);
    }

    void publishPDBState(uint32 value) {
        sys.recorder.runOnThread([&] {
            ASSERT_EQ(sys.recorder.setSysParam("PDBState", 0, HVariant(value)), 0u);
            ASSERT_EQ(sys.recorder.flushSysParam(), 0u);
        });
        ASSERT_TRUE(eventually([&] { return thread->cachedPDBState() == value; }));
    }

    RecorderSystem sys;
    std::unique_ptr<TestThread> thread;
    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_ftLock;
    bool m_databases = false;
    std::string m_componentFolder;
};

TEST_F(OscServerThreadTest, StartUpAddsTheComponentAndTellsDeviceControl) {
    start({"uid=7", "hosc_port=0"});
    Received const added = sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    EXPECT_EQ(added.fields, (Fields{{"CommandName", text("AddedVelum")}, {"ComponentId", text("7")}}));
    ASSERT_EQ(listeningPorts().size(), 1u);
    EXPECT_NE(listeningPorts()[0], 0u); // the port the system chose
    EXPECT_EQ(portErrors(), 0u);
    thread->run([&] {
        EXPECT_NE(thread->oscServer(), nullptr);
        EXPECT_EQ(thread->currentInfo().componentId, "7");
        EXPECT_EQ(thread->currentInfo().componentName, "Velum");
        EXPECT_EQ(thread->currentInfo().numX, 128u);
        EXPECT_EQ(thread->currentInfo().numY, 64u);
        EXPECT_EQ(thread->getComponentId(), 7u);
    });
    EXPECT_EQ(OAK::pdb_getParam(7, "TargetDevice/ComponentID", 0, 0).toUInt32(), 7u);
    EXPECT_NE(PDB::gPDBCollection[11].getComponentIndex(PDB::UniqId(7)), 0xFFFFFFFFu);
}

// Once the component is in the collection, the meter model finds it there (in the OSC thread's
// view). Its type here comes without its library and so declares no meter arrays: the copy
// fails after the component was found. The running program's meters are shown end to end.
TEST_F(OscServerThreadTest, TheMeterModelFindsTheAddedComponent) {
    start({"uid=7", "hosc_port=0"});
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    thread->run([&] {
        OAK::OakOscMeter meter;
        ASSERT_EQ(meter.initialize(), 0u);
        uint32 index = 0;
        ASSERT_EQ(meter.getIndexFromAddress(index, "PROC:Component/7/Current/OBA/InputLevel"), 0u);
        uint8 const* data = nullptr;
        uint32 length = 0;
        EXPECT_EQ(meter.getMeters(data, length, index), 0x80000000u);
        // Another component id has no audio component.
        EXPECT_EQ(meter.getMeters(data, length, 0x00080001u), 0x80000005u);
        EXPECT_EQ(length, 0u);
    });
}

TEST_F(OscServerThreadTest, AnInvalidPortOptionListensOnAPortTheSystemChooses) {
    start({"uid=7", "hosc_port=70000"});
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    EXPECT_EQ(portErrors(), 1u);
    ASSERT_EQ(listeningPorts().size(), 1u);
    EXPECT_NE(listeningPorts()[0], 4464u); // not the number cut to 16 bits
}

TEST_F(OscServerThreadTest, ABusyPortIsReportedAndTheDeviceRunsOn) {
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    unsigned const busy = ntohs(a.sin_port);

    start({"uid=7", "hosc_port=" + std::to_string(busy)});
    Received const added = sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    EXPECT_EQ(added.fields.at("CommandName"), text("AddedVelum"));
    EXPECT_TRUE(
        logged("[E] OakOscServerThread::startServer - the OSC control server cannot listen on UDP port " +
               std::to_string(busy) + ": Address already in use"));
    EXPECT_TRUE(listeningPorts().empty());
    EXPECT_EQ(thread->status(), TMS::RUN);
    thread->run([&] { EXPECT_EQ(thread->getComponentId(), 7u); });
    close(fd);
}

TEST_F(OscServerThreadTest, ASecondStartUpReplacesTheServer) {
    start({"uid=7"});
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    publishPDBState(0);
    Received const again = sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    EXPECT_EQ(again.fields.at("ComponentId"), text("7"));
    EXPECT_EQ(listeningPorts().size(), 2u);
    // The component add was refused the second time and changed nothing.
    thread->run([&] { EXPECT_EQ(thread->getComponentId(), 7u); });
}

TEST_F(OscServerThreadTest, WithoutTheComponentsTypeTheStartUpGoesOn) {
    start({"uid=9"}, false);
    Received const added = sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    EXPECT_EQ(added.fields.at("ComponentId"), text("9"));
    thread->run([&] { EXPECT_EQ(thread->getComponentId(), 0u); });
    EXPECT_TRUE(logged("[W] NTVComponent::addComponent - Velum 1 with id 9 is not added"));
}

TEST_F(OscServerThreadTest, OnlyShutdownAndTheComponentsAnswerAreHandledYet) {
    start({"uid=7"});
    TMS::AbstractMessage m;
    (void)m.initialize(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", "DidAddedVelum");
    (void)m.addData("ComponentId", "7");
    EXPECT_EQ(thread->sendMessageWithWaiting(m), 0u);
    TMS::AbstractMessage scene;
    (void)scene.initialize(TMS::MESSAGE_USER, 0);
    (void)scene.addData("CommandName", "VelumScene");
    EXPECT_EQ(thread->sendMessageWithWaiting(scene), 0u);
    thread->run([] {});
    EXPECT_TRUE(logged("[W] OakOscServerThread::onReceiveMessage - not handled yet: VelumScene\n"));
    EXPECT_FALSE(logged("not handled yet: DidAddedVelum"));
}

TEST_F(OscServerThreadTest, AVectorWrittenWholeIsPassedOnOncePerPositionAfterTheScalars) {
    start({"uid=7"});
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    // The start-up's own write has been passed on.
    ASSERT_TRUE(eventually([&] {
        for (auto const& c : thread->changes())
            if (std::get<0>(c) == "TargetDevice/ComponentID")
                return true;
        return false;
    }));
    thread->clearChanges();
    thread->run([&] {
        std::vector<HVariant> const xyz{HVariant(100), HVariant(200), HVariant(300)};
        EXPECT_EQ(OAK::pdb_setParams(7, "OBA/Object/PhysicalPosition", "xyz", 3, 5, 0, xyz, 0), 0u);
        // One element of object 1 alone, then a scalar of object 2, all in one scan.
        PDB::AddressId const y =
            OAK::getOakPDB().getAddressId(PDB::UniqId(7), "OBA/Object/PhysicalPosition@xyz@y");
        EXPECT_EQ(OAK::pdb_setParamWithNoLink(y, 1, 0, HVariant(-50), 0), 0u);
        EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", 2, 0, HVariant(-600), 0), 0u);
    });
    std::vector<Change> const expected{
        {"OBA/Object/Fader/Level", 2, 0},
        {"OBA/Object/PhysicalPosition@xyz@y", 1, 0},
        {"OBA/Object/PhysicalPosition@xyz@x", 5, 0},
    };
    ASSERT_TRUE(eventually([&] { return thread->changes().size() >= expected.size(); }));
    thread->run([] {});
    EXPECT_EQ(thread->changes(), expected);
}

TEST_F(OscServerThreadTest, ConnectingWithoutAnOwnAddressSendsNothingWhileItsTimerRuns) {
    start({"uid=7"});
    thread->run([&] {
        EXPECT_EQ(thread->startConnectByIPAddress(nullptr, OAK::OakOscServerThread::ConnectForManualIP),
                  0x80000000u);
        EXPECT_EQ(thread->startConnectByIPAddress("10.0.0.5", OAK::OakOscServerThread::ConnectForManualIP),
                  0u);
        EXPECT_EQ(thread->connectReason(), OAK::OakOscServerThread::ConnectForManualIP);
        EXPECT_EQ(thread->targetIpAddress(), "10.0.0.5");
        EXPECT_TRUE(thread->timers().getTimer(2).isRunning());
        // The same address again starts the timer from zero.
        EXPECT_EQ(
            thread->startConnectByIPAddress("10.0.0.5", OAK::OakOscServerThread::ConnectForComponentInfos),
            0u);
        EXPECT_TRUE(thread->timers().getTimer(2).isRunning());
        EXPECT_EQ(thread->setTargetDeviceIPAddress("", "10.0.0.5"), 0u);
    });
}

// UDP sockets of this process bound to a local port (the process's own descriptors only).
bool ownUdpSocketOnPort(unsigned port) {
    std::set<std::string> inodes;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent const* e = readdir(d)) {
            char target[64] = "";
            std::string const link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t const n = readlink(link.c_str(), target, sizeof target - 1);
            std::string const t(target, n > 0 ? static_cast<size_t>(n) : 0);
            if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
        }
        closedir(d);
    }
    std::ifstream udp("/proc/self/net/udp");
    std::string line;
    std::getline(udp, line);
    while (std::getline(udp, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
        unsigned localPort = 0;
        if (std::sscanf(local.c_str() + local.find(':') + 1, "%x", &localPort) == 1 && localPort == port &&
            inodes.count(inode) != 0)
            return true;
    }
    return false;
}

// The thread joins discovery when it is made and leaves it when it ends; with nothing announced
// the discovery service binds no socket.
TEST_F(OscServerThreadTest, DiscoveryRunsFromConstructionAndBindsNothing) {
    start({"uid=7", "hosc_port=0"});
    BASALT::BasaltHSDPListener& listener = BASALT::BasaltHSDPListener::getInstance();
    EXPECT_EQ(listener.product(), BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT));
    EXPECT_FALSE(listener.manufacturer().empty());
    EXPECT_FALSE(ownUdpSocketOnPort(54330));
    // The probe sees a socket of this process.
    int const probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    socklen_t len = sizeof sa;
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    ASSERT_EQ(0, getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len));
    EXPECT_TRUE(ownUdpSocketOnPort(ntohs(sa.sin_port)));
    close(probe);
    sys.stop();
    thread.reset();
    EXPECT_TRUE(listener.product().empty());
}

} // namespace
