// The ADM-OSC thread and its binding to the object component: change-source codes, the
// component look-up, values by memory index, and the thread in-process with its ports injected.
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "oak_KRVAdmOscServerThread.h"
#include "oak_OakPDB.h"
#include "oak_TestRecorder.h"
#include "oak_VelumDatabase.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace oak_test;
using BASALT::KRVAdmOscFactorConverter;
using BASALT::KRVAdmOscParameter;
using BASALT::KRVAdmOscServerThread;

TEST(KRVAdmOscFactorConverter, CodesBothWays) {
    const KRVAdmOscFactorConverter c;
    struct Row {
        uint8 in, adm2pdb, pdb2adm;
    };
    const Row rows[] = {
        {0, 144, 159},  {200, 88, 159},  {144, 32, 0},    {158, 46, 14},
        {159, 47, 159}, {111, 255, 159}, {255, 143, 159},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(c.adm2pdb(r.in), r.adm2pdb) << int(r.in);
        EXPECT_EQ(c.pdb2adm(r.in), r.pdb2adm) << int(r.in);
    }
}

TEST(KRVAdmOscParameterAlone, WithoutAComponentDatabaseNothingIsFound) {
    KRVAdmOscFactorConverter converter;
    KRVAdmOscParameter binding(converter);
    uint32 id = 5;
    EXPECT_EQ(binding.getVelumComponentId(id), 0u);
    EXPECT_EQ(id, 0u); // before the first look-up
    EXPECT_EQ(binding.initialize(nullptr), 0u);
    EXPECT_EQ(binding.getVelumComponentId(id), 0u);
    EXPECT_EQ(id, KRVAdmOscParameter::kNoComponent);
    std::vector<HVariant> values;
    EXPECT_EQ(binding.getValue(values, 144, 39, 0, 0), 0x80000000u);
    EXPECT_EQ(binding.setValue(144, 39, 0, 0, {HVariant(0.5f), HVariant(0.5f), HVariant(0.5f)}), 0x80000000u);
    // The stubs answer and change nothing.
    std::string address = "x";
    EXPECT_EQ(binding.getAddress(address, 1), 0u);
    EXPECT_TRUE(address.empty());
    EXPECT_EQ(binding.getAddressNum(), 0u);
    values.emplace_back(1);
    EXPECT_EQ(binding.getText(values, 0, 0, 0, 0), 0u);
    EXPECT_TRUE(values.empty());
}

class KRVAdmOscBinding : public VelumDatabase {};

TEST_F(KRVAdmOscBinding, FindsTheSmallestVelumAndWritesByMemoryIndex) {
    KRVAdmOscFactorConverter converter;
    KRVAdmOscParameter binding(converter);
    ASSERT_EQ(binding.initialize(nullptr), 0u);
    uint32 id = 0;
    EXPECT_EQ(binding.getVelumComponentId(id), 0u);
    EXPECT_EQ(id, kVelum);
    // A second one with a larger id changes nothing; one with a smaller id is taken.
    ASSERT_EQ(db().addComponent(PDB::UniqId(7), "Velum", 1, 128, 64, 0), 0u);
    EXPECT_EQ(binding.onChangeAudioComponentConfig(), 0u);
    EXPECT_EQ(binding.getVelumComponentId(id), 0u);
    EXPECT_EQ(id, kVelum);
    ASSERT_EQ(db().addComponent(PDB::UniqId(2), "Velum", 1, 128, 64, 0), 0u);
    EXPECT_EQ(binding.onChangeAudioComponentConfig(), 0u);
    EXPECT_EQ(binding.getVelumComponentId(id), 0u);
    EXPECT_EQ(id, 2u);
    ASSERT_EQ(db().releaseComponent(PDB::UniqId(2), true), 0u);
    EXPECT_EQ(binding.onChangeAudioComponentConfig(), 0u);
    EXPECT_EQ(binding.getVelumComponentId(id), 0u);
    EXPECT_EQ(id, kVelum);

    // Object 5's logical position, all three elements.
    EXPECT_EQ(binding.setValue(144, 39, 5, 0, {HVariant(0.75f), HVariant(0.25f), HVariant(0.5f)}), 0u);
    std::vector<HVariant> values;
    EXPECT_EQ(binding.getValue(values, 144, 39, 5, 0), 0u);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_FLOAT_EQ(values[0].toFloat(), 0.75f);
    EXPECT_FLOAT_EQ(values[1].toFloat(), 0.25f);
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", 5).toFloat(), 0.75f);
    // A refused write comes back as the top bit only.
    EXPECT_EQ(binding.setValue(144, 39, 500, 0, {HVariant(0.75f), HVariant(0.25f), HVariant(0.5f)}),
              0x80000000u);
}

// A run of sets holds the component database from its beginning to its end: the sets inside
// write through the hold, and another thread's read waits for the end.
TEST_F(KRVAdmOscBinding, ARunOfSetsHoldsTheDatabaseUntilItEnds) {
    KRVAdmOscFactorConverter converter;
    KRVAdmOscParameter binding(converter);
    ASSERT_EQ(binding.initialize(nullptr), 0u);
    binding.beginSets();
    EXPECT_EQ(binding.setValue(144, 39, 5, 0, {HVariant(0.75f), HVariant(0.25f), HVariant(0.5f)}), 0u);
    std::atomic<bool> read{false};
    std::thread reader([&] {
        if (HLIB_SUCCEEDED(db().readLock())) {
            read = true;
            (void)db().readUnlock();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(read.load()) << "read inside the run";
    EXPECT_EQ(binding.setValue(144, 39, 6, 0, {HVariant(0.5f), HVariant(0.5f), HVariant(0.5f)}), 0u);
    binding.endSets();
    reader.join();
    EXPECT_TRUE(read.load());
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", 5).toFloat(), 0.75f);
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", 6).toFloat(), 0.5f);
    // Ended, nothing stays held: another thread writes at once.
    std::thread([&] {
        ASSERT_EQ(db().writeLock(), 0u);
        EXPECT_EQ(db().writeUnlock(), 0u);
    }).join();
}

// A UDP peer on 127.0.0.1 whose own port receives the replies.
class Peer {
public:
    Peer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    ~Peer() { ::close(m_fd); }
    void send(uint16 to, const std::string& address, const std::vector<float>& args = {}) const {
        char buffer[512];
        osc::OutboundPacketStream s(buffer, sizeof buffer);
        s << osc::BeginMessage(address.c_str());
        for (float f : args)
            s << f;
        s << osc::EndMessage;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        (void)::sendto(m_fd, s.Data(), s.Size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The first message of the next datagram, "address f..." ; empty when none came.
    std::string next(int ms = 20000) const {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return "";
        char buffer[2048];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return "";
        try {
            const osc::ReceivedPacket packet(buffer, static_cast<osc::osc_bundle_element_size_t>(n));
            osc::ReceivedMessage m(packet);
            std::string out = m.AddressPattern();
            char v[32];
            for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) {
                if (it->IsFloat()) {
                    std::snprintf(v, sizeof v, " f%g", it->AsFloatUnchecked());
                    out += v;
                }
            }
            return out;
        } catch (const osc::Exception&) {
            return "<malformed>";
        }
    }
    uint16 port = 0;

private:
    int m_fd = -1;
};

uint16 freePort() {
    Peer p;
    return p.port;
}

std::vector<std::string> admLines() {
    std::vector<std::string> out;
    for (const hlib_test::LogLine& l : hlib_test::logLines()) {
        if (l.message.find("KRVAdmOscServerThread::restartAdmOscServerModule") != std::string::npos) {
            out.push_back(l.message);
        }
    }
    return out;
}

// The first port the thread logs as listening on for module 0.
uint16 module0Port() {
    unsigned port = 0;
    for (const std::string& l : admLines()) {
        if (std::sscanf(l.c_str(),
                        "[i] KRVAdmOscServerThread::restartAdmOscServerModule - module 0 listening on 0.0.0.0 port %u",
                        &port) == 1)
            return static_cast<uint16>(port);
    }
    return 0;
}

// The thread with a way to run jobs on its own task.
class TestAdmThread : public KRVAdmOscServerThread {
public:
    TestAdmThread(uint16 sendPort, uint16 listenPort) : KRVAdmOscServerThread(sendPort, listenPort) {}
    ~TestAdmThread() override { (void)release(); }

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
        return KRVAdmOscServerThread::onReceiveMessage(m);
    }
    uint32 onReceiveLocalEvent(unsigned int event) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        return KRVAdmOscServerThread::onReceiveLocalEvent(event);
    }
    // This thread subscribes to the databases too: its own writes reach it as change events.
    uint32 onChangePDBParam() override {
        ++paramEvents;
        return KRVAdmOscServerThread::onChangePDBParam();
    }
    std::atomic<int> paramEvents{0};

    std::vector<unsigned> takeEvents() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<unsigned> out;
        out.swap(m_events);
        return out;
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

private:
    static constexpr uint32 kJob = 0xAD05;
    std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
    std::vector<unsigned> m_events;
};

// A socket that only has a user id: enough for the wake-up path.
class IdOnlySocket : public VCOM::IVCom {
public:
    explicit IdOnlySocket(unsigned int id) : m_id(id) {}
    uint32 start(unsigned int, VCOM::IVComWakeupFunction&) override { return 0; }
    uint32 stop() override { return 0; }
    unsigned int getUserId() const override { return m_id; }
    unsigned int numOfConnection() const override { return 0; }
    unsigned int capacityOfConnection() const override { return 0; }
    VCOM::IVCom* getSession(signed char) override { return nullptr; }
    unsigned int getRemainSendBuff() const override { return 0; }
    bool isConnected() const override { return false; }
    uint32 receive(unsigned char*, unsigned int, unsigned int& got) override {
        got = 0;
        return 0;
    }
    uint32 send(unsigned char const*, unsigned int, unsigned int& sent) override {
        sent = 0;
        return 0;
    }
    uint32 disconnect() override { return 0; }
    uint32 runCallback(VCOM::IVComCallback&) override { return 0; }

private:
    unsigned int m_id;
};

class KRVAdmOscThreadTest : public VelumDatabase {
protected:
    static void SetUpTestSuite() {
        static bool const sockets = vsock_wrappedSocketInitModule() == 0;
        ASSERT_TRUE(sockets);
    }

    void start(uint16 sendPort, uint16 listenPort) {
        hlib_test::resetHooks();
        thread = std::make_unique<TestAdmThread>(sendPort, listenPort);
        sys.start("DeviceControl", [this](TMS::SystemThread& root) {
            ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
            TMS::DataMap const& none = TMS::AbstractMessage::getNullDataMap();
            ASSERT_EQ(thread->initialize("AdmOscServer", 2, 1, 0x8000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(thread->waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(root.addThread(*thread), 0u);
        });
        ASSERT_TRUE(eventually([this] { return thread->status() == TMS::RUN; }));
    }
    // Starts the thread with both modules listening; module 0's port, 0 when they did not open.
    uint16 startListening(uint16 sendPort) {
        start(sendPort, 0);
        publishPDBState(1);
        if (!eventually([] { return admLines().size() == 2; })) {
            ADD_FAILURE() << "the modules did not open";
            return 0;
        }
        return module0Port();
    }
    void TearDown() override {
        sys.stop();
        thread.reset();
        VelumDatabase::TearDown();
    }
    void publishPDBState(uint32 value) {
        sys.recorder.runOnThread([&] {
            ASSERT_EQ(sys.recorder.setSysParam("PDBState", 0, HVariant(value)), 0u);
            ASSERT_EQ(sys.recorder.flushSysParam(), 0u);
        });
        ASSERT_TRUE(eventually([&] { return thread->cachedPDBState() == value; }));
    }

    RecorderSystem sys;
    std::unique_ptr<TestAdmThread> thread;
};

TEST_F(KRVAdmOscThreadTest, ModulesOpenOnceTheDatabasesAreReady) {
    Peer controller;
    const uint16 port = freePort();
    start(controller.port, port);
    thread->run([&] {
        EXPECT_NE(thread->admOscServer(), nullptr);
        EXPECT_EQ(thread->interfaceAddress(KRVAdmOscServerThread::SERVER_KIND_0).get(), "255.255.255.255");
        // Not ready yet: nothing opens, and the databases (made meanwhile at start-up) are not
        // looked into, not even on a configuration change.
        EXPECT_EQ(thread->restartAdmOscServerModule(KRVAdmOscServerThread::SERVER_KIND_0), 0u);
        EXPECT_EQ(thread->restartAdmOscServerModule(KRVAdmOscServerThread::ServerKind(2)), 0x80000000u);
        EXPECT_EQ(thread->onChangeAudioComponentConfig(), 0u);
        uint32 id = 5;
        EXPECT_EQ(thread->admOscParameter()->getVelumComponentId(id), 0u);
        EXPECT_EQ(id, 0u);
    });
    EXPECT_TRUE(admLines().empty());
    publishPDBState(1);
    // Module 0 takes the port; module 1 cannot bind the same one and says so.
    ASSERT_TRUE(eventually([] { return admLines().size() == 2; }));
    const std::vector<std::string> lines = admLines();
    EXPECT_EQ(lines[0],
              "[i] KRVAdmOscServerThread::restartAdmOscServerModule - module 0 listening on 0.0.0.0 port " +
                  std::to_string(port) + "\n");
    EXPECT_EQ(lines[1],
              "[W] KRVAdmOscServerThread::restartAdmOscServerModule - module 1 not opened on port " +
                  std::to_string(port) + " (80000000)\n");
    thread->run([&] {
        EXPECT_TRUE(thread->pdbReady());
        uint32 id = 0;
        EXPECT_EQ(thread->admOscParameter()->getVelumComponentId(id), 0u);
        EXPECT_EQ(id, kVelum);
        EXPECT_EQ(thread->interfaceAddress(KRVAdmOscServerThread::SERVER_KIND_0).get(), "0.0.0.0");
        EXPECT_EQ(thread->interfaceAddress(KRVAdmOscServerThread::SERVER_KIND_1).get(), "255.255.255.255");
        // Once open, a module is left alone; the other is tried again.
        EXPECT_EQ(thread->restartAdmOscServerModule(KRVAdmOscServerThread::SERVER_KIND_0), 0u);
        EXPECT_EQ(thread->restartAdmOscServerModule(KRVAdmOscServerThread::SERVER_KIND_1), 0x80000000u);
        EXPECT_EQ(thread->onIPAddressChanged("no-such-port"), 0x80000000u);
        EXPECT_EQ(thread->registerSubscribeId(0, PDB::SubscribeAttr(0)), 0u);
    });
    EXPECT_EQ(admLines().size(), 3u);

    // Module 0 serves: a set moves object 5, a query is answered to the controller's port.
    Peer sender;
    sender.send(port, "/adm/obj/5/xyz", {0.5f, -0.5f, 0.0f});
    sender.send(port, "/adm/obj/5/x");
    EXPECT_EQ(controller.next(), "/adm/obj/5/x f0.5");
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", 4).toFloat(), 0.75f);
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@y", 4).toFloat(), 0.25f);
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@z", 4).toFloat(), 0.5f);

    // Released databases keep the open module; ready again, nothing more is opened.
    publishPDBState(2);
    thread->run([&] { EXPECT_FALSE(thread->pdbReady()); });
    publishPDBState(1);
    thread->run([&] { EXPECT_TRUE(thread->pdbReady()); });
    sender.send(port, "/adm/obj/5/y");
    EXPECT_EQ(controller.next(), "/adm/obj/5/y f-0.5");
}

TEST_F(KRVAdmOscThreadTest, TheComponentIsFoundAgainAfterAConfigurationChange) {
    Peer controller;
    start(controller.port, 0);
    publishPDBState(1);
    ASSERT_TRUE(eventually([] { return admLines().size() == 2; }));
    // With the listen port 0 both modules open, each on its own port.
    unsigned port = 0;
    ASSERT_EQ(
        std::sscanf(
            admLines()[0].c_str(),
            "[i] KRVAdmOscServerThread::restartAdmOscServerModule - module 0 listening on 0.0.0.0 port %u",
            &port),
        1);
    ASSERT_EQ(db().addComponent(PDB::UniqId(2), "Velum", 1, 128, 64, 0), 0u);
    thread->run([&] {
        EXPECT_EQ(thread->onChangeAudioComponentConfig(), 0u);
        uint32 id = 0;
        EXPECT_EQ(thread->admOscParameter()->getVelumComponentId(id), 0u);
        EXPECT_EQ(id, 2u);
    });
    Peer sender;
    sender.send(static_cast<uint16>(port), "/adm/obj/1/gain", {0.5f});
    sender.send(static_cast<uint16>(port), "/adm/obj/1/gain");
    EXPECT_EQ(controller.next(), "/adm/obj/1/gain f0.500035");
    EXPECT_EQ(OAK::pdb_getParam(2, "OBA/Object/Fader/Level", 0, 0).toInt32(), -602);
    EXPECT_EQ(OAK::pdb_getParam(kVelum, "OBA/Object/Fader/Level", 0, 0).toInt32(), 0);
}

TEST_F(KRVAdmOscThreadTest, AnXWriteMovesTheObjectWithTheSendersSetSource) {
    Peer controller;
    const uint16 port = startListening(controller.port);
    ASSERT_NE(port, 0);
    // The sender takes the first client slot (one per peer address: every loopback socket shares
    // it), so its writes carry 144 + 0 as their source.
    struct Row {
        int object;
        float x;
        float stored;
    };
    const Row rows[] = {{3, 0.5f, 0.75f}, {7, -0.5f, 0.25f}, {64, 1.0f, 1.0f}};
    Peer sender;
    const size_t slot = 0;
    for (const Row& r : rows) {
        const std::string address = "/adm/obj/" + std::to_string(r.object) + "/x";
        sender.send(port, address, {r.x});
        sender.send(port, address);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%s f%g", address.c_str(), r.x);
        EXPECT_EQ(controller.next(), expected);
        const PDB::AddressId id = db().getAddressId(PDB::UniqId(kVelum), "OBA/Object/LogicalPosition@xyz@x");
        EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", r.object - 1).toFloat(), r.stored);
        EXPECT_EQ(db().getFactor(id, r.object - 1, 0), 144 + slot) << r.object;
    }
}

// Datagrams that arrive back to back are all applied, in the order sent; a query among them is
// answered; the subscribers are told of the writes, and the thread stops waiting for more once
// the input has gone quiet.
TEST_F(KRVAdmOscThreadTest, BackToBackDatagramsAreAllAppliedInOrder) {
    Peer controller;
    const uint16 port = startListening(controller.port);
    ASSERT_NE(port, 0);
    const int told = thread->paramEvents.load();
    constexpr int kObjects = 20;
    Peer sender;
    for (float x : {-0.5f, 0.5f}) {
        for (int n = 1; n <= kObjects; ++n)
            sender.send(port, "/adm/obj/" + std::to_string(n) + "/x", {x});
    }
    sender.send(port, "/adm/obj/" + std::to_string(kObjects) + "/x");
    EXPECT_EQ(controller.next(), "/adm/obj/20/x f0.5");
    for (int n = 0; n < kObjects; ++n)
        EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", n).toFloat(), 0.75f) << n;
    ASSERT_TRUE(eventually([&] { return thread->paramEvents.load() > told; }));
    ASSERT_TRUE(eventually([&] {
        bool quiet = false;
        thread->run([&] { quiet = thread->idleWaitMs() == OSWRAP_TMO_FEVR; });
        return quiet;
    }));
}

TEST_F(KRVAdmOscThreadTest, WakeUpsPostTheModulesEventAndEventsWithoutAServerAreIgnored) {
    Peer controller;
    const uint16 port = startListening(controller.port);
    ASSERT_NE(port, 0);
    (void)thread->takeEvents();

    // User ids 0 and 1 are the modules' sockets; a client's reply socket (2 + slot + 8 x module)
    // only while a peer holds that slot, and none does here; anything else is unknown.
    struct Row {
        unsigned userId;
        std::vector<unsigned> events;
    };
    const Row rows[] = {{0, {16}}, {1, {17}}, {2, {}}, {10, {}}, {18, {}}, {999, {}}};
    for (const Row& r : rows) {
        IdOnlySocket socket(r.userId);
        EXPECT_EQ(thread->wakeup(thread->taskId(), socket), 0u);
        thread->run([] {});
        std::vector<unsigned> events = thread->takeEvents();
        events.erase(std::remove_if(events.begin(), events.end(), [](unsigned e) { return e != 16 && e != 17; }),
                     events.end());
        EXPECT_EQ(events, r.events) << r.userId;
    }

    // With the server gone, wake-ups post nothing and module events are dropped.
    thread->run([&] { EXPECT_EQ(thread->destructServices(), 0u); });
    IdOnlySocket module0(0);
    EXPECT_EQ(thread->wakeup(thread->taskId(), module0), 0u);
    thread->run([&] {
        EXPECT_EQ(thread->admOscServer(), nullptr);
        EXPECT_EQ(thread->onReceiveLocalEvent(KRVAdmOscServerThread::kEventModule0), 0u);
        EXPECT_EQ(thread->onReceiveLocalEvent(KRVAdmOscServerThread::kEventModule1), 0u);
    });
    thread->run([] {});
    const std::vector<unsigned> events = thread->takeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), 16u), 1) << "only the direct call";
    const float before = stored("OBA/Object/LogicalPosition@xyz@x", 1).toFloat();
    Peer sender;
    sender.send(port, "/adm/obj/2/x", {0.5f});
    sender.send(port, "/adm/obj/2/x");
    EXPECT_EQ(controller.next(300), "");
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", 1).toFloat(), before);
    EXPECT_NE(before, 0.75f);

    // A new server serves again once its modules are opened.
    thread->run([&] { EXPECT_EQ(thread->constructServices(), 0u); });
    thread->run([&] { EXPECT_NE(thread->admOscServer(), nullptr); });
}

} // namespace
