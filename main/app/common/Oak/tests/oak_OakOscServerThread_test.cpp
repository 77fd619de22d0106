// The component's OSC server thread: the listen port taken from the start-up option, the
// start-up when the databases are ready, its messages, and the change scan.
#include "common_KRVBackupFunc.h"
#include "hlib_TestHooks.h"
#include "hsdp_netns_test_util.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "oak_KRVAdmOscServerThread.h"
#include "oak_NTVFacade.h"
#include "oak_OakHOSCTestCase.h"
#include "oak_OakOscMeter.h"
#include "oak_OakOscServerThread.h"
#include "oak_OakPDB.h"
#include "oak_JuniperProjectFile.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_RecordingOscServer.h"
#include "oak_TestRecorder.h"
#include "oswrap.h"
#include "oak_PresetInfoDatabase.h"
#include "oak_VelumDatabase.h"
#include "pdb_BackupFile.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "vsock_wrappedSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <functional>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace oak_test;

// Counts only log lines that begin with this text, since rfind with position 0 is a starts-with
// test. The same words further inside a message do not count.
size_t portErrors() {
    size_t n = 0;
    for (auto const& l : hlib_test::logLines()) {
        if (l.message.rfind("[E] OakOscServerThread::startServer - hosc_port", 0) == 0)
            ++n;
    }
    return n;
}

// Separates an absent option, which quietly gives port 0, from a present but unusable one, which
// also gives 0 but must be logged. "09000" is read as decimal 9000, and signs, blanks, trailing
// letters and hexadecimal are refused.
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
        // Clears the log of the previous case, because the count below must be 0 or 1 for this
        // case alone.
        hlib_test::resetHooks();
        HVariant const option = c.text != nullptr ? HVariant(std::string(c.text)) : HVariant();
        EXPECT_EQ(OAK::getHoscPort(option), c.port) << (c.text ? c.text : "(absent)");
        EXPECT_EQ(portErrors(), c.logged ? 1u : 0u) << (c.text ? c.text : "(absent)");
        // The error has to quote the refused text. No case with a null text is marked as logged,
        // so building the string from it is allowed here.
        if (c.logged) {
            EXPECT_NE(hlib_test::logLines().back().message.find(std::string("\"") + c.text + "\""),
                      std::string::npos);
        }
    }
}

// A number that does not fit a component id is none (it once wrapped: 4294967303 gave 7).
TEST(ComponentIdText, OnlyNumbersThatFitAreComponentIds) {
    // 65535 is the largest id taken, and 65536 already gives 0. Leading digits are enough ("12abc"
    // gives 12), but a leading blank or minus sign gives 0. The value 4294967303 is 2^32 + 7,
    // hence the 7 it would wrap to.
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
    // The pointers in argv borrow the caller's strings, which live until set() has returned. The
    // check is an EXPECT because a fatal gtest assertion cannot be used in a constructor.
    explicit Options(std::vector<std::string> const& args) {
        std::vector<char const*> argv{"virtualVelum"};
        for (auto const& a : args)
            argv.push_back(a.c_str());
        EXPECT_EQ(set(static_cast<int>(argv.size()), argv.data()), 0u);
    }
};

using Change = std::tuple<std::string, uint32, uint32>;
// Message id reserved for jobs of the test. TestThread::onReceiveMessage catches it before the
// base class sees it.
constexpr uint32 kJob = 0x4A0C;

// The thread with its options given, its change reports recorded and a way to run jobs on it.
class TestThread : public OAK::OakOscServerThread {
public:
    explicit TestThread(std::vector<std::string> const& args) : m_options(args) {}
    // Released in this destructor and not left to the base: once it has finished, the members
    // below are gone and virtual calls no longer reach the overrides of this class.
    ~TestThread() override { (void)release(); }

    JUNIPER::JuniperStartupOption const& startupOption() const override { return m_options; }

    // Unless told otherwise the reports are recorded as if a client listened.
    bool changesReachAClient() const override {
        // While the flag is set the base is not asked at all. Tests about clients clear it to get
        // the real answer.
        return recordsAsIfListened || OakOscServerThread::changesReachAClient();
    }
    // Written by the test and read on the OSC thread, hence atomic.
    std::atomic<bool> recordsAsIfListened{true};

    uint32 onFoundChangedParameterForHOSC(PDB::IParameterDB& db, unsigned int c, unsigned int a,
                                          unsigned int x, unsigned int y) override {
        {
            // Held only for the recording. The base is called without the lock, so a call that
            // came back into a recording override could not block on this non-recursive mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            // The address is resolved to its text at once, so tests compare names and positions
            // and do not depend on index numbers.
            m_changes.emplace_back(db.getAddressId(c, a).address(), x, y);
        }
        return OakOscServerThread::onFoundChangedParameterForHOSC(db, c, a, x, y);
    }
    // Records an event with its lines in the order they are sent and still passes them on, so the
    // normal reporting path runs too.
    uint32 notifyLines(std::string const& eventName, std::vector<std::string> const& lines) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notices.emplace_back(eventName, lines);
        }
        return OakOscServerThread::notifyLines(eventName, lines);
    }
    // Hands over the notices since the last call and empties the list. The explicit clear is
    // needed because a moved-from vector has no guaranteed content.
    std::vector<std::pair<std::string, std::vector<std::string>>> takeNotices() {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto out = std::move(m_notices);
        m_notices.clear();
        return out;
    }
    // A job message may be handled before a system-information change that came first: a test
    // waits for the state it published to reach the thread's copy instead.
    uint32 onChangeSystemInfo() override {
        // The base goes first so that the thread's copy is up to date when the state is read from
        // it below.
        uint32 const r = OakOscServerThread::onChangeSystemInfo();
        HVariant state;
        if (!HLIB_FAILED(getSysParam(state, "KESTRELmState", 0)))
            managerStateSeen = state.toUInt32();
        return r;
    }
    // Starts at a value that no test publishes, so a wait for a state cannot succeed before one
    // has arrived.
    std::atomic<uint32> managerStateSeen{0xFFFFFFFFu};

    // Runs a pending job when the job message arrives and gives every other message to the base
    // unchanged.
    uint32 onReceiveMessage(TMS::AbstractMessage const& m) override {
        if (m.messageId() == kJob) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The job is moved out under the lock and run without it. A job may itself cause
                // notices, as a discovery refresh does, and notifyLines takes the same mutex.
                job.swap(m_job);
            }
            if (job)
                job();
            // Set after the job has returned, since run() takes it as the sign that the job is
            // over.
            m_done = true;
            return 0;
        }
        return OakOscServerThread::onReceiveMessage(m);
    }
    // Runs fn on the OSC thread and waits for its end, which is why callers may capture their
    // locals by reference. There is one job slot, so calls must not overlap. Tests also pass an
    // empty job just to wait until the thread has come round.
    void run(std::function<void()> const& fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = fn;
        }
        // Cleared before the message is sent. Clearing it afterwards could wipe out the mark of a
        // job that had already finished, and the wait would time out.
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
    // Guards the job slot and both record lists, which the test and the OSC thread share. It is
    // mutable so that the const changes() can lock it.
    mutable std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
    std::vector<Change> m_changes;
    std::vector<std::pair<std::string, std::vector<std::string>>> m_notices;
};

// Lines of the OSC server saying where it listens.
std::vector<unsigned> listeningPorts() {
    // Gives one entry for each start of listening, in log order, so the size tells how often a
    // server was started and an empty result means none listens.
    std::vector<unsigned> ports;
    for (auto const& l : hlib_test::logLines()) {
        unsigned port = 0;
        if (std::sscanf(l.message.c_str(), "[i] OscServer::updateInterfase - listening on 0.0.0.0 port %u",
                        &port) == 1)
            ports.push_back(port);
    }
    return ports;
}

// Looks for the text anywhere in a line, unlike portErrors(), which wants it at the beginning.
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
        // A function-local static is initialised once per process, so the fixtures derived from
        // this one do not start the socket layer a second time.
        static bool const sockets = vsock_wrappedSocketInitModule() == 0;
        ASSERT_TRUE(sockets);
    }

    // Brings the system up in a fixed order: component type, databases, component collection, then
    // the threads under "DeviceControl". On return the thread runs, but "PDBState" has not been
    // published, so the component is not there yet. The fatal assertions leave only this helper,
    // not the calling test.
    void start(std::vector<std::string> const& args, bool withDatabases = true,
               TMS::AbstractThread* alongside = nullptr) {
        // Comes first so that log counts in a test cover this start alone.
        hlib_test::resetHooks();
        if (withDatabases) {
            ASSERT_FALSE(velumDescriptor().empty());
            if (m_withStartSize) {
                // Without its library the type offers no size: this one offers the start-up size.
                (void)PDB::getComponentInfoRepository().clear();
                std::string json = velumDescriptor();
                size_t const at = json.find("\"strAddress\": \"Initialization/AvailableComponentName\"");
                // Searches from the address found above, so the first empty default after it is
                // the one changed. If the address is missing, this search fails as well and the
                // assertion below catches both.
                size_t const def = json.find("\"def\": \"\"", at);
                ASSERT_NE(def, std::string::npos);
                // Nine is the length of the text "def": "" with its quotes, colon and blank, so
                // exactly the empty default is replaced.
                json.replace(def, 9, "\"def\": \"128/64/16\"");
                ASSERT_EQ(PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(json.c_str())),
                          0u);
            } else {
                (void)PDB::getComponentInfoRepository().addComponentInfo(velumType());
            }
            // Database 10 holds the parameter values the tests read and 11 is its companion; the
            // component must later be found in both.
            ASSERT_EQ(PDB::createPDB(10, "Component", &m_lock, 0), 0u);
            ASSERT_EQ(PDB::createPDB(11, "ComponentFT", &m_ftLock, 0), 0u);
            // Noted only after both were created, so that TearDown does not destroy databases
            // which a start without them never made.
            m_databases = true;
        }
        // The component collection over an empty component folder: the type registered above.
        char folder[] = "/tmp/oak_components_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, which is why the path is a
        // writable array.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_componentFolder = folder;
        ASSERT_EQ(KESTREL::AudioComponentCollection::singleton().initialize((m_componentFolder + "/").c_str(), 100),
                  0u);
        thread = std::make_unique<TestThread>(args);
        // The function runs with the system's root thread, and the child threads are added to it
        // there.
        sys.start("DeviceControl", [this, alongside](TMS::SystemThread& root) {
            ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
            TMS::DataMap const& none = TMS::AbstractMessage::getNullDataMap();
            // Each child is initialised, seen in the STOP state and only then added to the root.
            // The same three steps follow for the other threads.
            ASSERT_EQ(thread->initialize("VelumOscServer", 0, 1, 0x8000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(thread->waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(root.addThread(*thread), 0u);
            // A recorder registered under the name "Sync": it catches the connect and disconnect
            // commands that the thread under test posts to that name.
            ASSERT_EQ(syncPeer.initialize("Sync", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(syncPeer.waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(root.addThread(syncPeer), 0u);
            // The caller keeps ownership of this extra thread and must stop the system before
            // destroying it.
            if (alongside != nullptr) {
                ASSERT_EQ(alongside->initialize("AdmOscServer", 2, 1, 0x8000, 0x10000, 50, 10, none), 0u);
                ASSERT_EQ(alongside->waitStatus(TMS::STOP), 0u);
                ASSERT_EQ(root.addThread(*alongside), 0u);
            }
        });
        ASSERT_TRUE(eventually([this] { return thread->status() == TMS::RUN; }));
    }
    // Undoes start() from the top down: the system stops, then the thread object goes, and only
    // then the collection and the databases it used.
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
        // Removes the type with the patched default, because the repository outlives the test and
        // the next one would otherwise find it.
        if (m_withStartSize) {
            (void)PDB::getComponentInfoRepository().clear();
        }
    }

    // Publishes the value on the recorder's own thread and returns once the OSC thread's copy
    // shows it. Going to 1 triggers the component start-up.
    void publishPDBState(uint32 value) {
        sys.recorder.runOnThread([&] {
            ASSERT_EQ(sys.recorder.setSysParam("PDBState", 0, HVariant(value)), 0u);
            ASSERT_EQ(sys.recorder.flushSysParam(), 0u);
        });
        ASSERT_TRUE(eventually([&] { return thread->cachedPDBState() == value; }));
    }

    // Started, databases ready, and recording only what a client would be told; the OSC port.
    uint16 startWithNoClientListening() {
        // The flag is cleared before the databases are reported ready, so the start-up's own
        // writes already follow the real rule. EXPECT is used because a function returning a value
        // cannot use fatal assertions. A result of 0 means that no port was found.
        start({"uid=7", "hosc_port=0"});
        thread->recordsAsIfListened = false;
        (void)sys.posted([&] {
            publishPDBState(1);
            return 0u;
        });
        EXPECT_TRUE(eventually([] { return !listeningPorts().empty(); }));
        return listeningPorts().empty() ? 0 : static_cast<uint16>(listeningPorts()[0]);
    }

    // Records what is posted to "DeviceControl", and its thread is also the one that publishes
    // system parameters.
    RecorderSystem sys;
    Recorder syncPeer;
    std::unique_ptr<TestThread> thread;
    // The databases are given the addresses of these locks, so they must be destroyed in TearDown,
    // while the fixture still exists.
    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_ftLock;
    bool m_databases = false;
    // The component type offers the start-up size "128/64/16", as its library would.
    bool m_withStartSize = false;
    std::string m_componentFolder;
};

// Follows a normal start: one message to DeviceControl, one listening port, and the component
// present in both databases with its id written.
TEST_F(OscServerThreadTest, StartUpAddsTheComponentAndTellsDeviceControl) {
    start({"uid=7", "hosc_port=0"});
    Received const added = sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    // Compares the whole field map, so an additional field would fail too. The id travels as text
    // and not as a number.
    EXPECT_EQ(added.fields, (Fields{{"CommandName", text("AddedVelum")}, {"ComponentId", text("7")}}));
    ASSERT_EQ(listeningPorts().size(), 1u);
    EXPECT_NE(listeningPorts()[0], 0u); // the port the system chose
    EXPECT_EQ(portErrors(), 0u);
    // The thread's own state is read in a job on that thread, so the reads cannot run into its
    // updates.
    thread->run([&] {
        EXPECT_NE(thread->oscServer(), nullptr);
        EXPECT_EQ(thread->currentInfo().componentId, "7");
        EXPECT_EQ(thread->currentInfo().componentName, "Velum");
        // 128 by 64 is expected although the type registered here offers no start-up size.
        EXPECT_EQ(thread->currentInfo().numX, 128u);
        EXPECT_EQ(thread->currentInfo().numY, 64u);
        EXPECT_EQ(thread->getComponentId(), 7u);
    });
    EXPECT_EQ(OAK::pdb_getParam(7, "TargetDevice/ComponentID", 0, 0).toUInt32(), 7u);
    // The companion database must know the component as well; 0xFFFFFFFF is the index returned for
    // an unknown id.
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
        // The two codes tell the failures apart: 0x80000000 when the component was there but its
        // meters could not be copied, 0x80000005 when there is no such component.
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
    // Cutting 70000 to 16 bits would give 70000 - 65536 = 4464.
    EXPECT_NE(listeningPorts()[0], 4464u); // not the number cut to 16 bits
}

// A socket of the test occupies a port before the thread starts. The server must report the
// failure, and the rest of the start-up must still happen.
TEST_F(OscServerThreadTest, ABusyPortIsReportedAndTheDeviceRunsOn) {
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // Reads back which port the system picked, because the start-up option has to name it.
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
    // Kept open until here so that the port stays taken during the whole start-up.
    close(fd);
}

// Repeats the start-up while everything already exists. The server is made anew, but the component
// and its id stay as they were.
TEST_F(OscServerThreadTest, ASecondStartUpReplacesTheServer) {
    start({"uid=7"});
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    // Takes the state back to 0 so that the following 1 is a change again and triggers a second
    // start-up.
    publishPDBState(0);
    Received const again = sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    EXPECT_EQ(again.fields.at("ComponentId"), text("7"));
    // One line from each start-up, so a server was started twice.
    EXPECT_EQ(listeningPorts().size(), 2u);
    // The component add was refused the second time and changed nothing.
    thread->run([&] { EXPECT_EQ(thread->getComponentId(), 7u); });
}

// A configuration rebuild removes every component; once it is configured again ("KESTRELmState"
// 4 on a device that is no editor) the object component comes back with its id and size written,
// its link set bound to it, and DeviceControl told again. Only then: before the start-up add and
// while the component is there, a state change adds nothing.
TEST_F(OscServerThreadTest, TheComponentIsAddedAgainAfterARebuildRemovedIt) {
    // The component added again must have its size written, so the type has to offer a start-up
    // size.
    m_withStartSize = true;
    start({"uid=7", "hosc_port=0"});
    // Waits for the state to reach the thread's own copy. An empty job would not do as a wait
    // here, since it may overtake a system parameter change.
    auto publishManagerState = [&](uint32 state) {
        sys.recorder.runOnThread([&] {
            ASSERT_EQ(sys.recorder.setSysParam("KESTRELmState", 0, HVariant(state)), 0u);
            ASSERT_EQ(sys.recorder.flushSysParam(), 0u);
        });
        ASSERT_TRUE(eventually([&] { return thread->managerStateSeen.load() == state; }));
    };
    KESTREL::AudioComponentCollection& collection = KESTREL::AudioComponentCollection::singleton();
    // State 4 alone must not add the component: the first start-up add has not happened yet.
    publishManagerState(4);
    EXPECT_EQ(sys.recorder.count(), 0u);
    EXPECT_FALSE(collection.hasComponent(7));

    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    OAK::PDBLink* link = nullptr;
    // Fetched to be compared after the rebuild, when the same link object must be bound to the new
    // component.
    thread->run([&] { link = thread->facade()->getLink(7); });
    ASSERT_NE(link, nullptr);
    // Counts are compared from here on, so a message sent for the wrong state shows up as a
    // difference.
    size_t const afterStart = sys.recorder.count();
    publishManagerState(5);
    publishManagerState(4);
    EXPECT_EQ(sys.recorder.count(), afterStart);

    // Plays the rebuild's removal, on the OSC thread and behind the back of its start-up logic.
    thread->run([&] { EXPECT_EQ(collection.removeComponent(7), 0u); });
    ASSERT_FALSE(collection.hasComponent(7));
    // Under no editor, 5 is never reached here; 6, 1 and 2 come before the component types are back.
    for (uint32 state : {6u, 1u, 2u, 5u})
        publishManagerState(state);
    EXPECT_EQ(sys.recorder.count(), afterStart);
    EXPECT_FALSE(collection.hasComponent(7));

    Received const again = sys.posted([&] {
        publishManagerState(4);
        return 0u;
    });
    EXPECT_EQ(again.fields, (Fields{{"CommandName", text("AddedVelum")}, {"ComponentId", text("7")}}));
    EXPECT_TRUE(collection.hasComponent(7));
    EXPECT_EQ(OAK::pdb_getParam(7, "TargetDevice/ComponentID", 0, 0).toUInt32(), 7u);
    EXPECT_EQ(OAK::pdb_getParam(7, "TargetDevice/Specs/OBANum", 0, 0).toUInt32(), 128u);
    thread->run([&] {
        // The pointer is unchanged, so code that kept the link from before the rebuild still holds
        // the right one.
        EXPECT_EQ(thread->facade()->getLink(7), link);
        EXPECT_EQ(thread->getComponentId(), 7u);
        EXPECT_NE(thread->oscServer(), nullptr);
    });
    EXPECT_EQ(listeningPorts().size(), 1u); // the server is kept
    publishManagerState(4);
    // One message more than after the start: the return of the component is told once, and
    // repeating state 4 adds nothing.
    EXPECT_EQ(sys.recorder.count(), afterStart + 1);
}

// Without databases and type the add is refused with a warning. DeviceControl is still told about
// id 9, while the thread's own component id stays 0.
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

// Covers known commands with an unknown operation as well as an unknown command. They are
// accepted, not logged as errors, and nothing is posted to DeviceControl.
TEST_F(OscServerThreadTest, UnknownCommandsAndUnknownOperationsAreLeftAlone) {
    start({"uid=7"});
    for (char const* command : {"VelumScene", "VelumProject", "VelumSP", "VelumInit", "NoSuchCommand"}) {
        TMS::AbstractMessage m;
        (void)m.initialize(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", command);
        (void)m.addData("Operation", "NoSuchOperation");
        (void)m.addData("Status", "Do");
        EXPECT_EQ(thread->sendMessageWithWaiting(m), 0u) << command;
    }
    // An empty job gives the thread time to handle the messages sent above before the log and the
    // recorder are checked.
    thread->run([] {});
    EXPECT_FALSE(logged("not handled"));
    EXPECT_EQ(sys.recorder.count(), 0u);
}

// Writes two values under id 7, moves the component to id 8 and expects the same values at the
// same positions there.
TEST_F(OscServerThreadTest, TestCommandMovesTheComponentToANewIdWithItsValues) {
    // A new component's size must be one its type offers.
    m_withStartSize = true;
    start({"uid=7"});
    PresetInfoDatabase info;
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    PDB::IParameterDB& db = OAK::getOakPDB();
    // Positions 4 and 2 are used rather than 0, so that a copy of the first position alone would
    // be noticed.
    ASSERT_EQ(db.setString(db.getAddressId(PDB::UniqId(7), "OBA/Label/Name"), 4, 0, "carried", 255), 0u);
    ASSERT_EQ(db.setSInt32(db.getAddressId(PDB::UniqId(7), "OBA/Object/Fader/Level"), 2, 0, -500, 255), 0u);

    // Builds the command with the size as signed numbers and the id as text. The size 128 by 64
    // agrees with the start-up size patched into the type.
    auto change = [](char const* id) {
        TMS::AbstractMessage m;
        (void)m.initialize(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", "Test");
        (void)m.addData("ComponentId", id);
        (void)m.addData("ComponentName", "Velum");
        (void)m.addData("NumX", static_cast<int32>(128));
        (void)m.addData("NumY", static_cast<int32>(64));
        return m;
    };
    uint32 r = 1;
    thread->run([&] {
        // The handler is called directly on the thread instead of by a posted message, because the
        // test needs its return value.
        r = thread->onReceiveMessage(change("8"));
        EXPECT_EQ(thread->currentInfo().componentId, "8");
        EXPECT_EQ(thread->currentInfo().componentName, "Velum");
        EXPECT_EQ(thread->getComponentId(), 8u);
    });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(OAK::toStr(OAK::pdb_getParam(8, "OBA/Label/Name", 4, 0)), "carried");
    EXPECT_EQ(OAK::pdb_getParam(8, "OBA/Object/Fader/Level", 2, 0).toInt32(), -500);
    // The old id must have gone from the main and the companion database, not just have been
    // duplicated.
    EXPECT_EQ(db.getComponentIndex(PDB::UniqId(7)), 0xFFFFFFFFu);
    EXPECT_EQ(PDB::gPDBCollection[11].getComponentIndex(PDB::UniqId(7)), 0xFFFFFFFFu);

    // The current id again fails at its first step and changes nothing.
    thread->run([&] {
        r = thread->onReceiveMessage(change("8"));
        EXPECT_EQ(thread->getComponentId(), 8u);
    });
    EXPECT_EQ(r, 0x80000000u);
    EXPECT_NE(db.getComponentIndex(PDB::UniqId(8)), 0xFFFFFFFFu);
}

// Shows how one change scan groups its reports: scalars first, then vectors once per position and
// not once per element.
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
    // All three writes happen in one job, so no scan can run between them and they are found
    // together.
    thread->run([&] {
        std::vector<HVariant> const xyz{HVariant(100), HVariant(200), HVariant(300)};
        // Stored; the type here has no outline for its spaces, so the logical positions cannot
        // follow and the link table reports that.
        EXPECT_EQ(OAK::pdb_setParams(7, "OBA/Object/PhysicalPosition", "xyz", 3, 5, 0, xyz, 0), 0x80000000u);
        // One element of object 1 alone, then a scalar of object 2, all in one scan.
        PDB::AddressId const y =
            OAK::getOakPDB().getAddressId(PDB::UniqId(7), "OBA/Object/PhysicalPosition@xyz@y");
        // Writes only the y element of object 1, and without the link table, so no dependent
        // parameter changes with it.
        EXPECT_EQ(OAK::pdb_setParamWithNoLink(y, 1, 0, HVariant(-50), 0), 0u);
        EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", 2, 0, HVariant(-600), 0), 0u);
    });
    // The vector written whole at position 5 is reported once, under its first element x. At
    // position 1 only y changed, so y stands for the vector. The scalar comes first although it
    // was written last.
    std::vector<Change> const expected{
        {"OBA/Object/Fader/Level", 2, 0},
        {"OBA/Object/PhysicalPosition@xyz@y", 1, 0},
        {"OBA/Object/PhysicalPosition@xyz@x", 5, 0},
    };
    ASSERT_TRUE(eventually([&] { return thread->changes().size() >= expected.size(); }));
    // Lets the thread come round once more, so that a surplus report has a chance to arrive before
    // the exact comparison.
    thread->run([] {});
    EXPECT_EQ(thread->changes(), expected);
}

// Discovery has not been started here, so there is no own address to connect from. A null target
// is refused at once; a real one is remembered with its reason and starts the timer.
TEST_F(OscServerThreadTest, ConnectingWithoutAnOwnAddressSendsNothingWhileItsTimerRuns) {
    start({"uid=7"});
    thread->run([&] {
        EXPECT_EQ(thread->startConnectByIPAddress(nullptr, OAK::OakOscServerThread::ConnectForManualIP),
                  0x80000000u);
        EXPECT_EQ(thread->startConnectByIPAddress("10.0.0.5", OAK::OakOscServerThread::ConnectForManualIP),
                  0u);
        EXPECT_EQ(thread->connectReason(), OAK::OakOscServerThread::ConnectForManualIP);
        EXPECT_EQ(thread->targetIpAddress(), "10.0.0.5");
        // Timer 2 is the one that limits a connection attempt.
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
    // Collects the socket inodes behind this process's descriptors, then looks for a UDP socket
    // with one of them on the wanted port.
    std::set<std::string> inodes;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent const* e = readdir(d)) {
            char target[64] = "";
            std::string const link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t const n = readlink(link.c_str(), target, sizeof target - 1);
            std::string const t(target, n > 0 ? static_cast<size_t>(n) : 0);
            // A socket descriptor links to a text such as "socket:[4711]". Eight characters are
            // cut at the front and the closing bracket at the end, which leaves the inode number.
            if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
        }
        closedir(d);
    }
    // This list covers the whole network namespace, other processes included, which is why the
    // inode comparison below is needed.
    std::ifstream udp("/proc/self/net/udp");
    std::string line;
    // The first line holds the column titles.
    std::getline(udp, line);
    while (std::getline(udp, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
        unsigned localPort = 0;
        // The local address has the form "0100007F:1F90", with the port in hexadecimal after the
        // colon; 1F90 is port 8080.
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
    // This is the check that matters: no socket on the discovery port while there is nothing to
    // announce.
    EXPECT_FALSE(ownUdpSocketOnPort(54330));
    // The probe sees a socket of this process.
    int const probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    socklen_t len = sizeof sa;
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    ASSERT_EQ(0, getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len));
    // Proves that the helper finds a socket when there is one, so the negative result above means
    // something.
    EXPECT_TRUE(ownUdpSocketOnPort(ntohs(sa.sin_port)));
    close(probe);
    // Stops and destroys early to look at the listener afterwards. TearDown repeats both steps,
    // and the reset then finds an empty pointer.
    sys.stop();
    thread.reset();
    EXPECT_TRUE(listener.product().empty());
}

} // namespace

namespace {

using Notice = std::pair<std::string, std::vector<std::string>>;

// Scripted interfaces: eth7 10.7.0.2/24 and eth8 10.8.0.2/16.
uint32 scriptedInterfaces(std::vector<OSSUPPORT::NetworkInterface>& list) {
    list = {{"eth7", "eth7"}, {"eth8", "eth8"}};
    return 0;
}
uint32 scriptedSettings(char const* name, bool& dhcp, OSSUPPORT::IPv4Address& address, OSSUPPORT::IPv4Address& mask,
                        OSSUPPORT::IPv4Address&, bool) {
    dhcp = false;
    // A name other than "eth7" gets the settings of eth8, since just these two are listed.
    bool const seven = std::string(name) == "eth7";
    (void)address.set(seven ? "10.7.0.2" : "10.8.0.2");
    (void)mask.set(seven ? "255.255.255.0" : "255.255.0.0");
    return 0;
}
// The first five bytes are 0, 2, 4, 6, 8 and the sixth is the digit in the name, so eth7 gives 0,
// 2, 4, 6, 8, 7. A test can tell from it which interface was used.
uint32 scriptedMac(char const* name, unsigned char* mac, unsigned int size) {
    for (unsigned int i = 0; i < size; ++i)
        mac[i] = static_cast<unsigned char>(i == 5 ? name[3] - '0' : 2 * i);
    return 0;
}

// The discovery service's side: hosts it reports and the setups the listener made.
struct Discovery {
    std::vector<_HSDP_HOST_INFO> hosts;
    // The two lists grow together, one entry for each setup call, so equal indexes belong to the
    // same call.
    std::vector<std::vector<uint8>> setupMacs;
    std::vector<std::string> setupAddresses;
    // What the next setup call returns. Tests set a failure code here and must put 0 back.
    uint32 setupAnswer = 0;
};
// Global because the fake service consists of plain function pointers that cannot carry an object.
// The mutex below guards it between the test and the calling thread.
Discovery gDiscovery;
std::mutex gDiscoveryMutex;

// Builds a host at 10.1.2.<last> that offers the discovery service. A host name "U00B" goes with
// unit id 11 in the expectations, hexadecimal 0B.
_HSDP_HOST_INFO announcement(char const* product, char const* hostName, uint8 last) {
    _HSDP_HOST_INFO h;
    // Clears the whole record first, since name, address and data below fill only part of their
    // arrays.
    std::memset(&h, 0, sizeof h);
    h.role = 1;
    h.addr.family = NETC_AF_INET;
    uint8 const a[4] = {10, 1, 2, last};
    std::memcpy(h.addr.addr, a, 4);
    std::string const service = "_hpa-scp";
    h.nameLength = static_cast<uint8>(service.size());
    std::memcpy(h.name, service.data(), service.size());
    std::vector<uint8> data;
    // The extra data are three texts in this order: manufacturer, product and host name. The
    // length is taken afterwards from what addExInfo appended.
    for (std::string const t : {"X", product, hostName})
        (void)BASALT::BasaltHSDPAbstract::addExInfo(data, t);
    h.dataLength = static_cast<uint16>(data.size());
    std::memcpy(h.data, data.data(), data.size());
    return h;
}

// The entries are matched to the members of the table by position, so their order must follow the
// declaration of HSDPFunctions. Those that do not look at gDiscovery simply succeed.
BASALT::HSDPFunctions const kDiscoveryFake = {
    [] { return 0u; },
    [] { return 0u; },
    [](HSDP_CALLBACK) { return 0u; },
    [](int* handle, _T_HSDP_NETWORK_SETUP_PROPERTY const* s) {
        std::lock_guard<std::mutex> lock(gDiscoveryMutex);
        // Copies the six address bytes, because the property record belongs to the caller and may
        // be gone after the call.
        gDiscovery.setupMacs.emplace_back(s->mac, s->mac + 6);
        char text[40] = "";
        (void)vsock_ntop(&s->localAddr, text, sizeof text);
        gDiscovery.setupAddresses.push_back(text);
        *handle = 1;
        // The setup is recorded before the scripted answer is returned, so a refused attempt is
        // counted too.
        return gDiscovery.setupAnswer;
    },
    [](int) { return 0u; },
    [](int, uint8) { return 0u; },
    [](uint32* count) {
        std::lock_guard<std::mutex> lock(gDiscoveryMutex);
        *count = static_cast<uint32>(gDiscovery.hosts.size());
        return 0u;
    },
    [](uint32 index, _HSDP_HOST_INFO* info) {
        std::lock_guard<std::mutex> lock(gDiscoveryMutex);
        // Count and record are fetched in separate calls, and the list may shrink in between; an
        // index past the end is therefore refused.
        if (index >= gDiscovery.hosts.size())
            return 0x80000000u;
        *info = gDiscovery.hosts[index];
        return 0u;
    },
};

// Replaces the whole list. The thread sees the change at its next refresh, not at once.
void setHosts(std::vector<_HSDP_HOST_INFO> const& hosts) {
    std::lock_guard<std::mutex> lock(gDiscoveryMutex);
    gDiscovery.hosts = hosts;
}

// The thread started with its component, scripted interfaces and a fake discovery service; the
// unit's "Profile" and "Status" databases as the sync client would hold them.
class OnlineTest : public OscServerThreadTest {
protected:
    // Prepares fakes, unit databases and unit values before the thread starts, then adds the
    // component and sets a PIN. Order matters: the thread joins discovery as soon as it is
    // constructed, so the fake functions have to be in place by then.
    void SetUp() override {
        gDiscovery = Discovery();
        BASALT::BasaltHSDPAbstract::setFunctions(kDiscoveryFake);
        OAK::OakOscServerThread::setNetworkInterfaceFunctions({scriptedInterfaces, scriptedSettings, scriptedMac});
        // The collection grows only while no thread reads it.
        ASSERT_EQ(PDB::createPDB(0, "Profile", &m_profileLock, 0), 0u);
        // Instance 0 is the unit's "Profile" and 1 its "Status"; unitStatus() writes to 1 unless
        // told otherwise.
        ASSERT_EQ(PDB::createPDB(1, "Status", &m_statusLock, 0), 0u);
        addUnitComponent(0, "ProfileT",
                         {"{\"strAddress\": \"Specification/ProductName\", \"type\": \"STRING\", \"max\": \"32\"}",
                          "{\"strAddress\": \"Specification/SyncVersion\", \"type\": \"UINT32\", \"min\": \"0\", "
                          "\"max\": \"100\", \"def\": \"1\"}"});
        addUnitComponent(1, "StatusT",
                         {"{\"strAddress\": \"DeviceName\", \"type\": \"STRING\", \"max\": \"32\"}",
                          "{\"strAddress\": \"UnitID\", \"type\": \"UINT8\", \"min\": \"1\", \"max\": \"254\", "
                          "\"def\": \"1\"}",
                          "{\"strAddress\": \"ExtComponent/Name\", \"type\": \"STRING\", \"patternX\": \"10\", "
                          "\"max\": \"32\"}",
                          "{\"strAddress\": \"ExtComponent/UserLabel\", \"type\": \"STRING\", \"patternX\": \"10\", "
                          "\"max\": \"32\"}",
                          "{\"strAddress\": \"ExtComponent/ID\", \"type\": \"UINT32\", \"patternX\": \"10\", "
                          "\"min\": \"0\", \"max\": \"131071\", \"def\": \"0\"}",
                          "{\"strAddress\": \"CommSession/ClientType\", \"type\": \"STRING\", \"patternX\": \"8\", "
                          "\"max\": \"16\"}",
                          "{\"strAddress\": \"DirSyncTo/Snapshot/InitSyncNum\", \"type\": \"UINT32\", "
                          "\"min\": \"0\", \"max\": \"1000\", \"def\": \"0\"}"});
        unitStatus("Specification/ProductName", HVariant(std::string("KRVa")), 0);
        unitStatus("DeviceName", HVariant(std::string("Stage Unit")));
        unitStatus("UnitID", HVariant(11u));
        // The name carries version and size: version 1, 64 by 32. The tests on version mismatch
        // and target size build on this text.
        unitStatus("ExtComponent/Name", HVariant(std::string("Velum:1:64x32")));
        unitStatus("ExtComponent/UserLabel", HVariant(std::string("Main")));
        // Id 5 in the first slot is the remote component the connection tests ask for. Asking for
        // 9 finds none.
        unitStatus("ExtComponent/ID", HVariant(5u));
        start({"uid=7", "hosc_port=0"});
        (void)sys.posted([&] {
            publishPDBState(1);
            return 0u;
        });
        // The PIN has to reach the synchronisation request but never the log, which a later test
        // checks with this text.
        ASSERT_EQ(OAK::pdb_setParam(7, "Network/Security/PIN", 0, 0, HVariant(std::string("4711")), 0), 0u);
        // Lets the start-up's reports come in, so that the line after it can discard them and a
        // test begins with no notices.
        thread->run([] {});
        (void)thread->takeNotices();
    }
    void TearDown() override {
        // The base goes first because it destroys the thread, which may use the databases and the
        // fake functions until then.
        OscServerThreadTest::TearDown();
        (void)PDB::destroyPDB(1);
        (void)PDB::destroyPDB(0);
        // The function tables are shared by the whole process, so the real ones are put back for
        // the tests that follow.
        OAK::OakOscServerThread::setNetworkInterfaceFunctions(OAK::OakOscServerThread::realNetworkInterfaceFunctions());
        BASALT::BasaltHSDPAbstract::setFunctions(BASALT::BasaltHSDPAbstract::realFunctions());
    }

    // Wraps the given parameter rows into a descriptor of size 1 by 1 and adds it under component
    // id 0, where unitStatus() looks for it.
    void addUnitComponent(uint32 instance, char const* name, std::vector<std::string> const& rows) {
        std::string json = std::string("{\"component\": {\"name\": \"") + name +
                           "\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1, \"maxX\": 1, \"maxY\": 1, "
                           "\"parameters\": [";
        for (size_t i = 0; i < rows.size(); ++i)
            json += (i ? ", " : "") + rows[i];
        json += "]}}";
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(json.c_str());
        // A row the parser did not take would otherwise show up only later, as an address that
        // cannot be found.
        ASSERT_EQ(info.addressNum(), rows.size());
        ASSERT_EQ(PDB::gPDBCollection[instance].addComponent(PDB::UniqId(0), info), 0u);
    }
    // Writes a value as if it had come from the unit. The address is part of the failure text,
    // since a misspelt one is the likely reason for a failure.
    static void unitStatus(char const* address, HVariant const& v, uint32 instance = 1, uint32 x = 0) {
        PDB::IParameterDB& db = PDB::gPDBCollection[instance];
        ASSERT_EQ(db.setVariant(db.getAddressId(PDB::UniqId(0), address), x, 0, v, 1), 0u) << address;
    }
    static HVariant component(char const* address, uint32 x = 0) {
        return OAK::pdb_getParam(7, address, x, 0);
    }
    // Sends a command with message id 0 straight to the handler, in a job on the thread, and
    // returns the handler's result. Text values go as text and all others as unsigned numbers, so
    // a signed field cannot be sent this way.
    uint32 send(std::vector<std::pair<char const*, HVariant>> const& fields) {
        TMS::AbstractMessage m;
        (void)m.initialize(TMS::MESSAGE_USER, 0);
        for (auto const& f : fields) {
            if (f.second.getType() == HVariant::STR)
                (void)m.addData(f.first, f.second.toString());
            else
                (void)m.addData(f.first, f.second.toUInt32());
        }
        uint32 r = 0;
        thread->run([&] { r = thread->onReceiveMessage(m); });
        return r;
    }
    // Starts discovery on eth7 and puts the unit 10.1.2.5 into the discovered list.
    void discoverUnit() {
        // Starts discovery with one host listed and ends with that unit in slot 0, which the
        // connection commands address as device 0.
        setHosts({announcement("KRVa", "U00B", 5)});
        thread->run([&] {
            ASSERT_EQ(thread->startHSDPListener("10.7.0.2"), 0u);
            ASSERT_EQ(thread->refreshDiscoveredDevices(), 0u);
        });
        ASSERT_EQ(component("Discovery/DiscoveredDevices/DeviceNum").toUInt32(), 1u);
    }
    // Lists the command names from position "from" on. A message without one gives "?", so it
    // still counts and makes the comparison fail visibly.
    std::vector<std::string> commands(Recorder const& r, size_t from = 0) const {
        std::vector<std::string> out;
        auto const all = r.all();
        for (size_t i = from; i < all.size(); ++i)
            out.push_back(all[i].fields.count("CommandName") ? all[i].fields.at("CommandName").value : "?");
        return out;
    }

    PDB::ReadWriteMutex m_profileLock;
    PDB::ReadWriteMutex m_statusLock;
};

// Discovery on a real network: the device side (this thread with the real discovery listener) and
// a unit answering for "KRVa" as "U00B", each a copy of this binary inside one of two namespaces.
namespace twons {

char const kService[] = "_hpa-scp";

bool fileExists(std::string const& path) {
    return std::ifstream(path).good();
}

// Where the peer writes its results, and the file the other peer writes.
std::string outOf(char const* role) {
    // Replaces the last path part: with "/tmp/d/device" as the peer's own output, the role
    // "listed" gives "/tmp/d/listed". Both peers thereby find each other's files.
    std::string const out = hsdptest::env("HSDP_PEER_OUT");
    return out.substr(0, out.rfind('/') + 1) + role;
}

// Three conditions together keep a peer off the machine's real network: its namespace is known, it
// differs from the host's, and the local address belongs to the test network.
bool insideTestNamespace() {
    std::string const here = hsdptest::netnsId();
    return !here.empty() && !hsdptest::env("HSDP_PEER_HOST_NS").empty() && here != hsdptest::env("HSDP_PEER_HOST_NS") &&
           hsdptest::env("HSDP_PEER_LOCAL").rfind(hsdptest::kNet, 0) == 0;
}

// Writes beside the target and renames, so the other peer, which polls for the file, never finds
// it half written. The stream is a temporary and is closed before the rename.
void writeResult(std::string const& path, std::string const& text) {
    std::ofstream(path + ".tmp") << text;
    ASSERT_EQ(0, std::rename((path + ".tmp").c_str(), path.c_str()));
}

// The steady clock is the system's monotonic one, the same in both peers' processes.
long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace twons

// The unit: answers the device's announcement until the device has listed it and it has heard the
// device, then goes silent.
TEST(DiscoveryUnitPeer, Run) {
    // The role is set only by the test that starts the peers, so an ordinary run of this binary
    // skips the test.
    if (hsdptest::env("HSDP_PEER_ROLE") != "unit")
        GTEST_SKIP() << "runs only as a peer process of the two-namespace discovery test";
    if (!twons::insideTestNamespace())
        GTEST_SKIP() << "a peer runs only inside a network namespace made by the test";
    (void)oswrap_init(); // the test environment may have started both
    (void)vsock_wrappedSocketInitModule();
    BASALT::BasaltHSDPAbstract& w = BASALT::BasaltHSDPResponder::getInstance();
    ASSERT_EQ(0u, w.initialize("X", "KRVa", nullptr));
    // The leading 2 marks a locally administered address, which cannot clash with that of a real
    // network card.
    unsigned char const mac[6] = {2, 0, 0, 0, 0, 2};
    ASSERT_EQ(0u, w.setMACAddress(mac, 6));
    ASSERT_EQ(0u, w.setIPAddress(hsdptest::env("HSDP_PEER_LOCAL").c_str(), "255.255.255.0"));
    ASSERT_EQ(0u, w.setHostName("U00B"));
    ASSERT_EQ(0u, w.addService(twons::kService, ""));
    // The first start may come too early for the discovery task. The loop then tries for up to 100
    // times 20 ms, about two seconds, before the assertion gives up.
    uint32 started = w.start();
    for (int i = 0; i < 100 && started != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        started = w.start(twons::kService, "");
    }
    ASSERT_EQ(0u, started);
    auto const deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::atoi(hsdptest::env("HSDP_PEER_MS").c_str()));
    std::string heard;
    // The device can list this unit from the unit's own announcement before the device's next one
    // reaches here (a late start under load): stay until both have happened.
    while (std::chrono::steady_clock::now() < deadline &&
           (heard.empty() || !twons::fileExists(twons::outOf("listed")))) {
        uint32 n = 0;
        // Stays set once a host was seen, even if the count drops to 0 again later.
        if (!HLIB_FAILED(hsdp_getNumOfHost(&n)) && n > 0)
            heard = "heard";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    (void)w.stop();
    // The moment the unit fell silent, taken here: the device's own view of it would also count
    // this process's teardown and the device's polling, both slow on a busy machine.
    twons::writeResult(twons::outOf("silent"), std::to_string(twons::steadyNs()) + "\n");
    (void)w.finalize();
    // Written last, after the service has been shut down. The parent compares it with "heard", so
    // a unit that heard nothing leaves an empty line and fails the test.
    twons::writeResult(hsdptest::env("HSDP_PEER_OUT"), heard + "\n");
}

// The device side: the real listener started by setting "Network/NIC/Address".
TEST_F(OnlineTest, DiscoveryDevicePeerRun) {
    // Runs on the normal fixture, whose set-up used the fake service and scripted interfaces. Both
    // are swapped for the real ones before discovery is started again.
    if (hsdptest::env("HSDP_PEER_ROLE") != "device")
        GTEST_SKIP() << "runs only as a peer process of the two-namespace discovery test";
    if (!twons::insideTestNamespace())
        GTEST_SKIP() << "a peer runs only inside a network namespace made by the test";
    (void)oswrap_init(); // the thread system may have started it
    BASALT::BasaltHSDPAbstract::setFunctions(BASALT::BasaltHSDPAbstract::realFunctions());
    OAK::OakOscServerThread::setNetworkInterfaceFunctions(OAK::OakOscServerThread::realNetworkInterfaceFunctions());
    // The thread's listener came up on the fake service: again, on the real one.
    thread->run([&] {
        BASALT::BasaltHSDPListener& l = BASALT::BasaltHSDPListener::getInstance();
        (void)l.finalize();
        EXPECT_EQ(l.initialize("Orvell Corporation",
                               BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT),
                               thread.get()),
                  0u);
    });
    std::string const local = hsdptest::env("HSDP_PEER_LOCAL");
    // Sets the parameter as an editor would, so the path from the address watch to the listener is
    // tested too.
    thread->run([&] { EXPECT_EQ(OAK::pdb_setParam(7, "Network/NIC/Address", 0, 0, HVariant(local), 0), 0u); });
    using Clock = std::chrono::steady_clock;
    // Polls every 50 ms up to the limit. The condition is asked once more at the end, so one that
    // comes true at the last moment still counts.
    auto const until = [](std::function<bool()> const& done, std::chrono::milliseconds limit) {
        auto const end = Clock::now() + limit;
        while (!done() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    // The discovery task may not take a service yet in the first moments of a loaded machine; like
    // the unit, the device tries again.
    std::string started;
    int polls = 0;
    (void)until(
        [&] {
            thread->run([&] {
                // Only every tenth poll without an address retries, that is about twice a second,
                // which leaves the ordinary start by the address watch time to work.
                if (thread->hsdpAddress().empty() && ++polls % 10 == 0)
                    (void)thread->startHSDPListener(local);
                started = thread->hsdpAddress();
            });
            return !started.empty();
        },
        std::chrono::milliseconds(10000));
    EXPECT_EQ(started, local);
    bool const listed = until([&] { return component("Discovery/DiscoveredDevices/DeviceNum").toUInt32() == 1u; },
                              std::chrono::milliseconds(15000));
    // The device's values are put into text now, because the entry is removed again once the unit
    // has gone silent.
    std::ostringstream out;
    out << "num=" << component("Discovery/DiscoveredDevices/DeviceNum").toUInt32()
        << " name=" << component("Discovery/DiscoveredDevices/DeviceName").toStdString()
        << " ip=" << component("Discovery/DiscoveredDevices/IPAddress").toStdString()
        << " unit=" << component("Discovery/DiscoveredDevices/UnitID").toUInt32() << "\n";
    // Written in the failure case too: the unit waits only for the file to exist, and without it
    // would stay until its own deadline.
    twons::writeResult(twons::outOf("listed"), listed ? "1\n" : "0\n");
    // The unit goes silent once it sees "listed" and notes when its last packet was behind it.
    (void)until([] { return twons::fileExists(twons::outOf("silent")); }, std::chrono::milliseconds(30000));
    // Stays 0 if the unit never wrote the file, which makes the elapsed time below -1.
    long long silentNs = 0;
    std::ifstream(twons::outOf("silent")) >> silentNs;
    bool const gone = until([&] { return component("Discovery/DiscoveredDevices/DeviceNum").toUInt32() == 0u; },
                            std::chrono::milliseconds(30000));
    long long const after = silentNs > 0 ? (twons::steadyNs() - silentNs) / 1000000 : -1;
    // Rounded to whole seconds: 5600 ms gives 6. The value -1 gives 499 / 1000 = 0, which the
    // parent refuses because it is below its lower bound.
    out << "gone=" << gone << " after_s=" << (after + 500) / 1000 << "\n";
    twons::writeResult(hsdptest::env("HSDP_PEER_OUT"), out.str());
}

// Starts this binary twice, once in each namespace, and compares what the two peers wrote. It
// skips itself inside a peer, where it would otherwise start further peers.
TEST(DiscoveryTwoNamespaces, TheDeviceListsTheAnsweringUnitAndDropsItWhenSilent) {
    if (!hsdptest::env("HSDP_PEER_ROLE").empty())
        GTEST_SKIP() << "peer process";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to create network namespaces and a veth pair";
    hsdptest::Namespaces ns;
    if (!ns.ok)
        GTEST_SKIP() << "network namespaces or veth pairs cannot be created here";
    char dir[] = "/tmp/oak_discoveryXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Removes the result folder on every way out, including a failed assertion. It is declared
    // after the namespaces and so is destroyed before them.
    struct RemoveDir {
        char const* path;
        ~RemoveDir() { (void)std::system((std::string("rm -rf ") + path).c_str()); }
    } removeDir{dir};
    std::string const outD = std::string(dir) + "/device", outU = std::string(dir) + "/unit";
    pid_t const device = hsdptest::startPeer(ns.a, "device", "10.213.7.1", 40000, outD, "Oak_tests",
                                             "--gtest_filter=OnlineTest.DiscoveryDevicePeerRun");
    pid_t const unit = hsdptest::startPeer(ns.b, "unit", "10.213.7.2", 45000, outU, "Oak_tests",
                                           "--gtest_filter=DiscoveryUnitPeer.Run");
    EXPECT_GT(device, 0);
    EXPECT_GT(unit, 0);
    // Bounds far above a normal run's 20 s: each peer ends as soon as its steps are done.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The unit is awaited first because it ends first; both waits share one deadline. A failing
    // peer's log is shown, since its gtest output does not appear here.
    EXPECT_EQ(hsdptest::reap(unit, deadline), 0) << hsdptest::slurp(outU + ".log");
    int const deviceExit = hsdptest::reap(device, deadline);
    EXPECT_EQ(deviceExit, 0) << hsdptest::slurp(outD + ".log");
    // The unit's namespace received the device's announcement.
    EXPECT_EQ(hsdptest::slurp(outU), "heard\n");
    std::string const d = hsdptest::slurp(outD);
    EXPECT_TRUE(hsdptest::has(d, "num=1 name=KRVa ip=10.213.7.2 unit=11\n")) << d;
    std::smatch m;
    // Requires "gone=1" as well as a number, so a unit that was never dropped stops the test here.
    ASSERT_TRUE(std::regex_search(d, m, std::regex(R"(gone=1 after_s=(\d+))"))) << d;
    int const seconds = std::stoi(m[1].str());
    // Not before the unit's time-out; the upper bound leaves room for an ageing pass that runs late
    // on a loaded machine.
    EXPECT_GE(seconds, 5) << d;
    EXPECT_LE(seconds, 20) << d;
}

Notice notice(std::string const& event, std::vector<std::string> const& lines) {
    return Notice(event, lines);
}

TEST_F(OnlineTest, NicAddressStartsDiscoveryOnThatInterfaceAndRefreshes) {
    // The second host has a product name that is not taken, so only one of the two may appear in
    // the list.
    setHosts({announcement("KRVa", "U00B", 5), announcement("Other", "U001", 6)});
    // The address watch works with no client to tell of changes.
    thread->recordsAsIfListened = false;
    thread->run([] { EXPECT_EQ(OAK::pdb_setParam(7, "Network/NIC/Address", 0, 0, HVariant(std::string("10.7.0.2")), 0), 0u); });
    ASSERT_TRUE(eventually([&] { return component("Discovery/DiscoveredDevices/DeviceNum").toUInt32() == 1u; }));
    EXPECT_EQ(component("Discovery/DiscoveredDevices/IPAddress").toStdString(), "10.1.2.5");
    EXPECT_EQ(component("Discovery/DiscoveredDevices/UnitID").toUInt32(), 11u);
    thread->run([&] {
        EXPECT_EQ(thread->hsdpAddress(), "10.7.0.2");
        auto const& services = BASALT::BasaltHSDPListener::getInstance().services();
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0].name, "_hpa-scp");
        // The service is announced with the interface's name as its data, and the name was found
        // from the address 10.7.0.2.
        EXPECT_EQ(services[0].data, "eth7");
    });
    {
        std::lock_guard<std::mutex> lock(gDiscoveryMutex);
        ASSERT_EQ(gDiscovery.setupMacs.size(), 1u);
        // This is the address scripted for eth7, so the setup used the interface that owns the IP
        // address.
        EXPECT_EQ(gDiscovery.setupMacs[0], (std::vector<uint8>{0, 2, 4, 6, 8, 7}));
        EXPECT_EQ(gDiscovery.setupAddresses[0], "10.7.0.2");
    }

    // No such interface (loopback is not listed): stopped, nothing announced.
    for (char const* address : {"127.0.0.1", "", "10.7.0.3"}) {
        // Discovery is started on the other interface first. Otherwise it would still be stopped
        // from the previous round and the check would prove nothing.
        thread->run([&] { EXPECT_EQ(thread->startHSDPListener("10.8.0.2"), 0u); });
        thread->run([&] { EXPECT_EQ(OAK::pdb_setParam(7, "Network/NIC/Address", 0, 0, HVariant(std::string(address)), 0), 0u); });
        ASSERT_TRUE(eventually([&] {
            bool stopped = false;
            // Asked in a job because the address belongs to the thread; the watch acts on a later
            // pass, so it may take several polls.
            thread->run([&] { stopped = thread->hsdpAddress().empty(); });
            return stopped;
        })) << address;
        thread->run([&] { EXPECT_TRUE(BASALT::BasaltHSDPListener::getInstance().services().empty()) << address; });
    }
    thread->run([&] {
        EXPECT_EQ(thread->startHSDPListener("127.0.0.1"), 0x80000000u);
        // An interface name is not accepted in place of an address, and neither is an address with
        // text after it.
        EXPECT_EQ(thread->startHSDPListener("eth7"), 0x80000000u);
        EXPECT_EQ(thread->startHSDPListener("10.7.0.2x"), 0x80000000u);
        EXPECT_TRUE(thread->hsdpAddress().empty());
        // From here the fake service refuses the setup. The interface is valid, so this tests the
        // failure behind the address check.
        gDiscovery.setupAnswer = 0x80000008u;
        EXPECT_TRUE(HLIB_FAILED(thread->startHSDPListener("10.7.0.2")));
        EXPECT_TRUE(thread->hsdpAddress().empty()) << "a failed start leaves the address";
        gDiscovery.setupAnswer = 0;
    });
}

// Without an address the command fails. With one that no interface has, it fails as well and also
// stops the discovery that was running on 10.8.0.2.
TEST_F(OnlineTest, ChangeNetworkInterfaceCommand) {
    EXPECT_EQ(send({{"CommandName", HVariant(std::string("NetworkInteface"))}}), 0x80000000u);
    EXPECT_EQ(send({{"CommandName", HVariant(std::string("NetworkInteface"))},
                    {"IPAddress", HVariant(std::string("10.8.0.2"))}}),
              0u);
    thread->run([&] { EXPECT_EQ(thread->hsdpAddress(), "10.8.0.2"); });
    EXPECT_EQ(send({{"CommandName", HVariant(std::string("NetworkInteface"))},
                    {"IPAddress", HVariant(std::string("10.9.9.9"))}}),
              0x80000000u);
    thread->run([&] {
        EXPECT_TRUE(thread->hsdpAddress().empty());
        EXPECT_TRUE(BASALT::BasaltHSDPListener::getInstance().services().empty());
    });
}

TEST_F(OnlineTest, ManualAddressProbesEachTimeItIsSet) {
    discoverUnit();
    size_t const before = syncPeer.count();
    // The same address is written twice on purpose: writing it again must probe again, although
    // the stored value does not change.
    for (int i = 0; i < 2; ++i) {
        thread->run([] {
            EXPECT_EQ(OAK::pdb_setParam(7, "Network/ManualIP/Address", 0, 0, HVariant(std::string("192.0.2.9")), 0),
                      0u);
        });
        ASSERT_TRUE(eventually([&] { return syncPeer.count() == before + 1 + i; })) << i;
        thread->run([] {});
    }
    auto const received = syncPeer.all();
    for (auto const& r : std::vector<Received>(received.begin() + before, received.end())) {
        // The own address is that of the interface discovery runs on, not that of the unit or the
        // target.
        EXPECT_EQ(r.fields, (Fields{{"CommandName", text("Connect")}, {"OwnIP", text("10.7.0.2")}, {"TargetIP", text("192.0.2.9")}}));
    }
    thread->run([&] {
        EXPECT_EQ(thread->connectReason(), OAK::OakOscServerThread::ConnectForManualIP);
        EXPECT_TRUE(thread->timers().getTimer(2).isRunning());
    });
    // The unit answers: it takes the manual slot.
    size_t const beforeAnswer = syncPeer.count();
    // Plays the message that tells the thread the unit's databases have arrived.
    EXPECT_EQ(send({{"CommandName", HVariant(std::string("PDBSynchronizedTemporarily"))}}), 0u);
    ASSERT_TRUE(eventually([&] { return syncPeer.count() == beforeAnswer + 1; }));
    // Position 254 is the slot kept for the manual address, apart from the discovered units, which
    // are filled in from 0.
    EXPECT_EQ(component("Discovery/DiscoveredDevices/IPAddress", 254).toStdString(), "192.0.2.9");
    EXPECT_EQ(component("Discovery/DiscoveredDevices/DeviceName", 254).toStdString(), "KRVa");
    EXPECT_EQ(component("Discovery/DiscoveredDevices/UnitID", 254).toUInt32(), 11u);
    // A probe only fetches the unit's data, so the connection is closed as soon as the answer is
    // in.
    EXPECT_EQ(syncPeer.last().fields.at("CommandName"), text("Disconnect"));
    thread->run([&] {
        EXPECT_EQ(thread->connectReason(), OAK::OakOscServerThread::NoConnect);
        EXPECT_TRUE(thread->targetIpAddress().empty());
    });
}

// With no client listening, the address records are read among other changes of the same pass,
// and those other changes are dropped: a client arriving later is not told of them.
TEST_F(OnlineTest, ManualAddressIsWatchedAmongOtherChangesWithNoClientListening) {
    discoverUnit();
    thread->recordsAsIfListened = false;
    size_t const before = syncPeer.count();
    thread->run([] {
        // The address is written between two other changes in a single job, so one pass has to
        // find it among them.
        EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", 2, 0, HVariant(-600), 0), 0u);
        EXPECT_EQ(OAK::pdb_setParam(7, "Network/ManualIP/Address", 0, 0, HVariant(std::string("192.0.2.9")), 0),
                  0u);
        EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", 3, 0, HVariant(-300), 0), 0u);
    });
    ASSERT_TRUE(eventually([&] { return syncPeer.count() == before + 1; }));
    EXPECT_EQ(syncPeer.last().fields,
              (Fields{{"CommandName", text("Connect")}, {"OwnIP", text("10.7.0.2")}, {"TargetIP", text("192.0.2.9")}}));
    thread->run([&] { EXPECT_EQ(thread->connectReason(), OAK::OakOscServerThread::ConnectForManualIP); });

    thread->recordsAsIfListened = true;
    thread->clearChanges();
    // Two passes: marks left behind by the first would surface in the second.
    for (uint32 x : {4u, 5u}) {
        thread->run([x] { EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", x, 0, HVariant(-100), 0), 0u); });
        // x - 3 is the number of reports due: 1 after position 4 and 2 after position 5.
        ASSERT_TRUE(eventually([&] { return thread->changes().size() >= x - 3; }));
        thread->run([] {});
    }
    // Positions 2 and 3, written while no client listened, must not be in the list.
    EXPECT_EQ(thread->changes(),
              (std::vector<Change>{{"OBA/Object/Fader/Level", 4, 0}, {"OBA/Object/Fader/Level", 5, 0}}));
}

TEST_F(OnlineTest, InitSyncNumOfTheUnitSetsTheRemainingScenes) {
    unitStatus("DirSyncTo/Snapshot/InitSyncNum", HVariant(5u));
    PDB::IParameterDB& status = PDB::gPDBCollection[1];
    uint32 const a = status.getAddressIndex(PDB::UniqId(0), "DirSyncTo/Snapshot/InitSyncNum");
    // The change handler is called directly, since these databases are plain ones here without a
    // sync client that would report the change.
    thread->run([&] { EXPECT_EQ(thread->onFoundChangedParameterForStatus(status, 0, a, 0, 0), 0u); });
    EXPECT_EQ(component("Scene/Sync/Scene/remainingNum").toInt32(), 5);
}

TEST_F(OnlineTest, RefreshCancelsAVanishedUnitsFetchOnceAndKeepsGoodUnits) {
    discoverUnit();
    size_t const before = syncPeer.count();
    // Device 0 is the first discovered slot, so the request goes to 10.1.2.5. The event name is
    // kept until an answer or a cancellation uses it.
    EXPECT_EQ(send({{"CommandName", HVariant(std::string("UpdateComponentInfos"))}, {"ComponentId", HVariant(7u)},
                    {"DeviceNo", HVariant(0u)}, {"EventName", HVariant(std::string("Sync/UpdateComponentInfos"))}}),
              0u);
    ASSERT_TRUE(eventually([&] { return syncPeer.count() == before + 1; }));
    EXPECT_EQ(syncPeer.last().fields, (Fields{{"CommandName", text("Connect")}, {"OwnIP", text("10.7.0.2")},
                                              {"TargetIP", text("10.1.2.5")}}));
    thread->run([&] { EXPECT_EQ(thread->pendingEventName(), "Sync/UpdateComponentInfos"); });

    // Still there, under a list whose last record has an unusable host name.
    setHosts({announcement("KRVa", "U00B", 5), announcement("KRVb", "U000", 6)});
    // The unit is still listed, so the running fetch must survive the refresh even though another
    // record is unusable.
    thread->run([&] { EXPECT_EQ(thread->refreshDiscoveredDevices(), 0u); });
    EXPECT_TRUE(thread->takeNotices().empty());

    // The unit being fetched from has vanished and two others are listed, one of them with a host
    // name that gives no unit id.
    setHosts({announcement("KRVb", "U00C", 8), announcement("KRVb", "bad", 9)});
    for (int i = 0; i < 2; ++i)
        thread->run([&] { EXPECT_EQ(thread->refreshDiscoveredDevices(), 0u); });
    // Two refreshes ran without the unit, yet the cancellation is reported once, because the first
    // one ends the pending event.
    EXPECT_EQ(thread->takeNotices(), (std::vector<Notice>{notice("Sync/UpdateComponentInfos",
                                                                 {"executed=NG", "reason=DeviceIsNotDiscovered"})}));
    // The remaining good unit moves up into slot 0, and the one with the bad name is not counted.
    EXPECT_EQ(component("Discovery/DiscoveredDevices/IPAddress").toStdString(), "10.1.2.8");
    EXPECT_EQ(component("Discovery/DiscoveredDevices/DeviceNum").toUInt32(), 1u);

    // A late answer for the cancelled fetch reports under no name: nothing is sent.
    EXPECT_EQ(send({{"CommandName", HVariant(std::string("PDBSynchronizedTemporarily"))}}), 0u);
    EXPECT_TRUE(thread->takeNotices().empty());
}

// One step of a scenario: a message and what it must cause.
struct Step {
    std::vector<std::pair<char const*, HVariant>> message;
    uint32 result;
    std::vector<Notice> notices;
    std::vector<std::string> toSync;
    std::vector<std::string> toDeviceControl;
};

HVariant t(char const* s) {
    return HVariant(std::string(s));
}

// The preparation runs after the unit has been discovered and may be null. The last member is the
// event name still pending after the final step, where an empty text means idle.
struct Scenario {
    char const* name;
    std::function<void(OnlineTest&)> before;
    std::vector<Step> steps;
    char const* pendingAfter;
};

class OnlineScenario : public OnlineTest {
public:
    // Plays the steps one after the other on the same thread, so each starts from the state the
    // last one left.
    void run(Scenario const& s) {
        discoverUnit();
        (void)thread->takeNotices();
        if (s.before)
            s.before(*this);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            Step const& step = s.steps[i];
            // Counts taken before sending let the step compare only the messages it caused itself.
            size_t const sync = syncPeer.count();
            size_t const dc = sys.recorder.count();
            EXPECT_EQ(send(step.message), step.result) << s.name << " step " << i;
            thread->run([] {});
            // Posts reach the recorders on their own tasks.
            (void)eventually([&] { return syncPeer.count() >= sync + step.toSync.size(); });
            (void)eventually([&] { return sys.recorder.count() >= dc + step.toDeviceControl.size(); });
            // The waits above ignore a time-out on purpose: the comparisons here then fail and
            // show what did arrive.
            EXPECT_EQ(thread->takeNotices(), step.notices) << s.name << " step " << i;
            EXPECT_EQ(commands(syncPeer, sync), step.toSync) << s.name << " step " << i;
            EXPECT_EQ(commands(sys.recorder, dc), step.toDeviceControl) << s.name << " step " << i;
        }
        thread->run([&] { EXPECT_EQ(thread->pendingEventName(), s.pendingAfter) << s.name; });
    }
    // Writes all eight session slots, with empty texts for those not given, so nothing is left
    // from an earlier scenario. An empty list clears them all.
    void setEditors(std::vector<char const*> const& sessions) {
        for (uint32 x = 0; x < 8; ++x)
            unitStatus("CommSession/ClientType", t(x < sessions.size() ? sessions[x] : ""), 1, x);
    }
};

// The general failure code, returned where no more specific one is expected.
constexpr uint32 kNG = 0x80000000u;

// The request itself only posts "Connect" and reports nothing. Remote component 5 is the one the
// unit lists.
Step goOnline(char const* direction, uint32 remote = 5) {
    return Step{{{"CommandName", t("GoOnline")},
                 {"To", t("10.1.2.5")},
                 {"Direction", t(direction)},
                 {"RemoteComponentId", HVariant(remote)},
                 {"EventName", t("Sync/GoOnline")}},
                0,
                {},
                {"Connect"},
                {}};
}
// The unit's answer after connecting. What follows depends on the request that is pending: a fetch
// disconnects again, while going online asks DeviceControl to synchronise.
Step synchronized(uint32 result, std::vector<Notice> notices, std::vector<std::string> toSync,
                  std::vector<std::string> toDeviceControl) {
    return Step{{{"CommandName", t("PDBSynchronizedTemporarily")}}, result, notices, toSync, toDeviceControl};
}
// DeviceControl's report. In the scenarios 1 means still running, 0 done, 2 aborted, and codes
// with the top bit set are refusals or failures.
Step reSync(uint32 result, uint32 progress, uint32 answer, std::vector<Notice> notices) {
    return Step{{{"CommandName", t("Re:Synchronize")}, {"Result", HVariant(result)}, {"Progress", HVariant(progress)}},
                answer,
                notices,
                {},
                {}};
}
// Requests the component list of a discovered unit by its slot. Slot 0 is filled by
// discoverUnit(), while slot 1 is empty and makes the request fail.
Step updateInfos(uint32 deviceNo, uint32 answer, std::vector<Notice> notices, std::vector<std::string> toSync) {
    return Step{{{"CommandName", t("UpdateComponentInfos")},
                 {"ComponentId", HVariant(7u)},
                 {"DeviceNo", HVariant(deviceNo)},
                 {"EventName", t("Sync/UpdateComponentInfos")}},
                answer,
                notices,
                toSync,
                {}};
}

TEST_F(OnlineScenario, ConnectionCommands) {
    // Each entry gives name, preparation, steps and the event still pending at the end. Refusals
    // found when the unit answers leave "Sync/GoOnline" pending; a final result from DeviceControl
    // or the time-out message clears it.
    std::vector<Scenario> const scenarios{
        {"fetch, answer, refused while pending",
         nullptr,
         {updateInfos(0, 0, {}, {"Connect"}),
          updateInfos(0, kNG, {notice("Sync/UpdateComponentInfos", {"executed=NG", "reason=GoOfflineFirst"})}, {}),
          synchronized(0, {notice("Sync/UpdateComponentInfos", {"executed=OK"})}, {"Disconnect"}, {})},
         ""},
        {"fetch of an undiscovered device",
         nullptr,
         {updateInfos(1, kNG, {notice("Sync/UpdateComponentInfos", {"executed=NG", "reason=DeviceIsNotDiscovered"})},
                      {})},
         ""},
        {"full going online",
         nullptr,
         {goOnline("ClientToServer"), synchronized(0, {}, {}, {"Synchronize"}),
          reSync(1, 48, 1, {notice("Sync/GoOnline", {"Progress=48"})}),
          reSync(1, 100, 1, {notice("Sync/GoOnline", {"Progress=100", "executed=OK"})}),
          reSync(0, 100, 0, {notice("Sync/GoOnline", {"executed=OK", "Progress=100"})})},
         ""},
        {"server to client refreshes",
         nullptr,
         {goOnline("ServerToClient"), synchronized(0, {}, {}, {"Synchronize"}),
          reSync(0, 100, 0, {notice("Sync/GoOnline", {"executed=OK", "Progress=100"})})},
         ""},
        {"version mismatch starts nothing",
         [](OnlineTest&) { unitStatus("ExtComponent/Name", t("Velum:2:64x32")); },
         {Step{goOnline("ClientToServer").message,
               0,
               {notice("Sync/GoOnline", {"executed=NG", "reason=VersionMismatch"})},
               {},
               {}}},
         ""},
        {"someone already connected",
         [](OnlineTest& o) { static_cast<OnlineScenario&>(o).setEditors({"Velum"}); },
         {goOnline("ClientToServer"),
          synchronized(kNG, {notice("Sync/GoOnline", {"executed=NG", "reason=SomeoneAlreadyConnected"})}, {}, {})},
         "Sync/GoOnline"},
        {"connection limit",
         [](OnlineTest& o) {
             // With all eight session slots taken even the direction from the unit is refused. A
             // single "Velum" session is enough to refuse the other direction, as the scenario
             // before shows.
             static_cast<OnlineScenario&>(o).setEditors(
                 {"Velum", "Velum", "Velum", "Velum", "Velum", "Velum", "Velum", "Velum"});
         },
         {goOnline("ServerToClient"),
          synchronized(kNG, {notice("Sync/GoOnline", {"executed=NG", "reason=ConnectionLimit"})}, {}, {})},
         "Sync/GoOnline"},
        {"no such component on the unit",
         nullptr,
         {goOnline("ServerToClient", 9),
          synchronized(kNG, {notice("Sync/GoOnline", {"executed=NG", "reason=NoNTVComponents"})}, {}, {})},
         "Sync/GoOnline"},
        {"refusals with progress 0",
         nullptr,
         {goOnline("ClientToServer"), synchronized(0, {}, {}, {"Synchronize"}),
          reSync(0x8000000Fu, 0, 0x8000000Fu,
                 {notice("Sync/GoOnline", {"executed=NG", "reason=ConnectionLimit", "Progress=0"})}),
          goOnline("ClientToServer"), synchronized(0, {}, {}, {"Synchronize"}),
          reSync(0x80000003u, 0, 0x80000003u, {notice("Sync/GoOnline", {"executed=NG", "reason=PINRequired", "Progress=0"})})},
         ""},
        {"a refusal mid-way is a failure",
         nullptr,
         {goOnline("ClientToServer"), synchronized(0, {}, {}, {"Synchronize"}),
          reSync(kNG, 32, kNG, {notice("Sync/GoOnline", {"executed=NG", "Progress=32"})})},
         ""},
        {"an abort is reported and frees the event",
         nullptr,
         {goOnline("ClientToServer"), synchronized(0, {}, {}, {"Synchronize"}),
          reSync(2, 64, 2, {notice("Sync/GoOnline", {"executed=NG", "Progress=64"})}),
          updateInfos(0, 0, {}, {"Connect"})},
         "Sync/UpdateComponentInfos"},
        {"time-out message",
         nullptr,
         {goOnline("ClientToServer"),
          Step{{{"CommandName", t("Re:GoOnline")}}, 0, {notice("Sync/GoOnline", {"executed=NG"})}, {}, {}}},
         ""},
        {"going offline",
         nullptr,
         {Step{{{"CommandName", t("GoOffline")}, {"EventName", t("Sync/GoOffline")}}, 0, {}, {"Disconnect"}, {}},
          Step{{{"CommandName", t("Re:Disconnect")}, {"Result", HVariant(0u)}, {"Progress", HVariant(100u)}},
               0,
               {notice("Sync/GoOffline", {"executed=OK", "Reason=Local"})},
               {},
               {}},
          Step{{{"CommandName", t("Re:Disconnect")}, {"Result", HVariant(0u)}}, 0, {}, {}, {}}},
         ""},
        {"the link dropped",
         nullptr,
         {goOnline("ClientToServer"),
          Step{{{"CommandName", t("Disconnected")}}, 0, {notice("Sync/GoOffline", {"Reason=Remote"})}, {}, {}}},
         "Sync/GoOnline"},
    };
    for (auto const& s : scenarios) {
        SCOPED_TRACE(s.name);
        run(s);
        // Each scenario from the idle state.
        thread->run([&] {
            // The message normally sent when the time runs out serves as a reset here: it ends a
            // pending event. Its notice is discarded just below.
            TMS::AbstractMessage idle;
            (void)idle.initialize(TMS::MESSAGE_USER, 0);
            (void)idle.addData("CommandName", "Re:GoOnline");
            (void)thread->onReceiveMessage(idle);
        });
        (void)thread->takeNotices();
        // Sessions and component name are put back because the preparation of some scenarios
        // changes them.
        setEditors({});
        unitStatus("ExtComponent/Name", t("Velum:1:64x32"));
        // A failed scenario may leave the thread in an unknown state, and later ones would then
        // fail for reasons of their own.
        if (HasFailure())
            break;
    }
}

// Checks every field of the request to DeviceControl, then the description of the target device,
// which is copied from the unit's databases.
TEST_F(OnlineScenario, SynchronizeCarriesTheRequestAndThePinStaysOutOfTheLog) {
    Scenario const s{"full", nullptr,
                     {goOnline("ClientToServer"), synchronized(0, {}, {}, {"Synchronize"}),
                      reSync(0, 100, 0, {notice("Sync/GoOnline", {"executed=OK", "Progress=100"})})},
                     ""};
    run(s);
    auto const all = sys.recorder.all();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().fields, (Fields{{"CommandName", text("Synchronize")},
                                         {"SyncDirection", text("ClientToServer")},
                                         {"localComponentId", u32(7)},
                                         {"remoteComponentId", u32(5)},
                                         {"Reason", text("Sync")},
                                         {"InputPIN", text("")},
                                         {"AdditionalPIN", text("4711")}}));
    // The label, name, id and unit number come from the unit values set up by the fixture.
    EXPECT_EQ(component("TargetDevice/DeviceName").toStdString(), "Stage Unit");
    EXPECT_EQ(component("TargetDevice/ComponentName").toStdString(), "Velum:1:64x32");
    EXPECT_EQ(component("TargetDevice/ComponentUserName").toStdString(), "Main");
    EXPECT_EQ(component("TargetDevice/UnitID").toUInt32(), 11u);
    EXPECT_EQ(component("TargetDevice/ComponentID").toUInt32(), 5u);
    // Taken from the name "Velum:1:64x32": 64 objects and 32 speakers.
    EXPECT_EQ(component("TargetDevice/Specs/OBANum").toUInt32(), 64u);
    EXPECT_EQ(component("TargetDevice/Specs/SpeakerNum").toUInt32(), 32u);
    EXPECT_EQ(component("TargetDevice/Specs/SubwooferNum").toUInt32(), 8u);
    EXPECT_EQ(component("TargetDevice/Status/ModelStatus").toStdString(), "Online");
    for (auto const& l : hlib_test::logLines())
        EXPECT_EQ(l.message.find("4711"), std::string::npos) << l.message;
    // A message with an id is the base's alone.
    TMS::AbstractMessage withId;
    (void)withId.initialize(TMS::MESSAGE_USER, 3);
    (void)withId.addData("CommandName", "GoOffline");
    // The message carries id 3 and not 0, so its "GoOffline" must not be taken as a command and no
    // "Disconnect" may be posted.
    size_t const before = syncPeer.count();
    thread->run([&] { (void)thread->onReceiveMessage(withId); });
    EXPECT_EQ(syncPeer.count(), before);
}

// Nobody answers the request here, since the "Sync" peer only records. The waiting limit of 5000
// ms leaves room above the three seconds.
TEST_F(OnlineTest, GoingOnlineTimesOutAfterThreeSeconds) {
    discoverUnit();
    EXPECT_EQ(send({{"CommandName", t("GoOnline")}, {"To", t("192.0.2.1")}, {"Direction", t("ClientToServer")},
                    {"RemoteComponentId", HVariant(5u)}, {"EventName", t("Sync/GoOnline")}}),
              0u);
    std::vector<Notice> notices;
    ASSERT_TRUE(eventually([&] {
        // takeNotices() empties the list, so the notices are collected across the polls and not
        // lost between them.
        auto more = thread->takeNotices();
        notices.insert(notices.end(), more.begin(), more.end());
        return !notices.empty();
    }, 5000));
    EXPECT_EQ(notices, (std::vector<Notice>{notice("Sync/GoOnline", {"executed=NG"})}));
    thread->run([&] {
        EXPECT_TRUE(thread->pendingEventName().empty());
        EXPECT_EQ(thread->connectReason(), OAK::OakOscServerThread::NoConnect);
    });
}

// A UDP socket on 127.0.0.1 sending OSC messages and reading the addresses of what comes back.
class UdpClient {
public:
    // Binds to a port the system chooses. If that fails, port stays 0, which is no usable port
    // number.
    UdpClient() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~UdpClient() { ::close(m_fd); }
    // The whole numbers are written before the floats. oscpack throws when a message does not fit
    // the 512 bytes, so this is meant for short ones.
    void send(uint16 to, std::string const& address, std::vector<int> const& ints, std::vector<float> const& floats) {
        char buffer[512];
        osc::OutboundPacketStream s(buffer, sizeof buffer);
        s << osc::BeginMessage(address.c_str());
        for (int i : ints)
            s << static_cast<osc::int32>(i);
        for (float f : floats)
            s << f;
        s << osc::EndMessage;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        (void)::sendto(m_fd, s.Data(), s.Size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Addresses of the messages received within ms, until one starts with prefix and, when asked,
    // its float arguments satisfy accept.
    std::string waitFor(std::string const& prefix, int ms = 20000,
                        std::function<bool(std::vector<float> const&)> const& accept = nullptr) {
        auto const matches = [&](osc::ReceivedMessage const& m) {
            if (std::string(m.AddressPattern()).rfind(prefix, 0) != 0)
                return false;
            if (!accept)
                return true;
            // Gathers only the float arguments; others are skipped, so accept sees the floats
            // without their original positions.
            std::vector<float> floats;
            for (auto a = m.ArgumentsBegin(); a != m.ArgumentsEnd(); ++a)
                if (a->IsFloat())
                    floats.push_back(a->AsFloat());
            return accept(floats);
        };
        // Timed by the clock: a burst of other messages must not use up the wait.
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            // Waits in slices of 50 ms so that the deadline is looked at regularly even when
            // nothing arrives.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            char buffer[4096];
            ssize_t const n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                continue;
            // oscpack throws on malformed data. Such a packet is dropped and the wait goes on.
            try {
                osc::ReceivedPacket const packet(buffer, static_cast<osc::osc_bundle_element_size_t>(n));
                if (packet.IsMessage()) {
                    osc::ReceivedMessage const m(packet);
                    if (matches(m))
                        return m.AddressPattern();
                } else if (packet.IsBundle()) {
                    // Several pending notifications leave together in one bundle.
                    osc::ReceivedBundle const bundle(packet);
                    // Looks at the messages directly inside the bundle. The first match ends the
                    // search, and the rest of that bundle is not kept for a later call.
                    for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
                        if (e->IsMessage()) {
                            osc::ReceivedMessage const m(*e);
                            if (matches(m))
                                return m.AddressPattern();
                        }
                    }
                }
            } catch (osc::Exception const&) {
            }
        }
        // An empty text means the time ran out. Tests use it both ways: as a failure, and as proof
        // that nothing came.
        return "";
    }
    uint16 port = 0;

private:
    int m_fd = -1;
};

// An ADM-OSC write, taken in by the ADM-OSC thread, reaches the keep-alive clients of the OSC
// control server as a change notification.
TEST_F(OscServerThreadTest, AnAdmOscWriteIsNotifiedToKeepAliveClients) {
    UdpClient admController;
    // Declared as a local, so the system has to be stopped before the end of the test: TearDown
    // comes only after the locals are gone.
    BASALT::KRVAdmOscServerThread adm(admController.port, 0);
    start({"uid=7", "hosc_port=0"}, true, &adm);
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    ASSERT_TRUE(eventually([] { return !listeningPorts().empty(); }));
    // The port is chosen by the system and known only from the log line, which the lambda parses.
    unsigned admPort = 0;
    ASSERT_TRUE(eventually([&] {
        for (auto const& l : hlib_test::logLines())
            if (std::sscanf(l.message.c_str(),
                            "[i] KRVAdmOscServerThread::restartAdmOscServerModule - module 0 listening on "
                            "0.0.0.0 port %u",
                            &admPort) == 1)
                return true;
        return false;
    }));
    // The type here carries no outline for its spaces: space 0 gets a 40 m square through the
    // linked writes, so that a logical position has a physical one.
    thread->run([] {
        // Sixteen points 1000 cm apart, running round the square from (-2000, 2000) and meeting
        // the corners at indexes 0, 4, 8 and 12. Both arrays must be read with the same index.
        static int const kX[16] = {-2000, -1000, 0, 1000, 2000, 2000, 2000, 2000,
                                    2000, 1000, 0, -1000, -2000, -2000, -2000, -2000};
        static int const kY[16] = {2000, 2000, 2000, 2000, 2000, 1000, 0, -1000,
                                   -2000, -2000, -2000, -2000, -2000, -1000, 0, 1000};
        for (uint32 i = 0; i < 16; ++i) {
            // Until the outline is whole the objects' logical positions cannot follow: not asserted.
            (void)OAK::pdb_setParams(7, "OBA/Space/Position", "xy", 2, 0, i, {HVariant(kX[i]), HVariant(kY[i])}, 0);
        }
    });
    UdpClient client;
    client.send(static_cast<uint16>(listeningPorts()[0]), "/hosc:req/keepalive", {60000}, {});
    // The write follows only after this confirmation, since a client is told only of changes made
    // after it was taken on.
    ASSERT_NE(client.waitFor("/hosc:ok/keepalive"), "");
    UdpClient sender;
    // ADM-OSC gives x from -1 to 1 and the logical position runs from 0 to 1, so 0.5 becomes (0.5
    // + 1) / 2 = 0.75.
    sender.send(static_cast<uint16>(admPort), "/adm/obj/3/x", {}, {0.5f});
    // The outline writes above move every object's logical position too; their notifications may
    // still be on their way to the client: the one looked for is the one carrying the new x.
    std::string const notified =
        client.waitFor("/hosc:notify/set/PROC:Component/7/OBA/Object/LogicalPosition/", 20000,
                       [](std::vector<float> const& v) { return !v.empty() && v[0] == 0.75f; });
    // Object 3 of the ADM address appears as 3 in the OSC address but is position 2 in the
    // database, where counting starts at 0.
    EXPECT_EQ(notified, "/hosc:notify/set/PROC:Component/7/OBA/Object/LogicalPosition/3/1");
    EXPECT_FLOAT_EQ(OAK::pdb_getParam(7, "OBA/Object/LogicalPosition@xyz@x", 2, 0).toFloat(), 0.75f);
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    EXPECT_EQ(db.getFactor(db.getAddressId(PDB::UniqId(7), "OBA/Object/LogicalPosition@xyz@x"), 2, 0), 144);
    // Stops the threads while adm still exists; it is released right after.
    sys.stop();
    (void)adm.release();
}

// With no client listening, a change waits for the thread's next wake-up. A client that asks to
// be told of changes is told of those made after it asked, not of one still waiting from before.
TEST_F(OscServerThreadTest, AKeepAliveClientIsToldOfChangesFromItsRequestOn) {
    uint16 const port = startWithNoClientListening();
    ASSERT_NE(port, 0u);
    // The start-up's own changes get a pass of their own before the test writes.
    thread->run([] {});
    std::string const level = "/hosc:notify/set/PROC:Component/7/OBA/Object/Fader/Level/";
    UdpClient client;
    // Written from outside the thread just before the request comes, well within its timer period.
    EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", 2, 0, HVariant(-600), OAK::kInternalFactor), 0u);
    client.send(port, "/hosc:req/keepalive", {60000}, {});
    ASSERT_NE(client.waitFor("/hosc:ok/keepalive"), "");
    // A short wait of 300 ms that is expected to run out: the change made before the request must
    // not be reported.
    EXPECT_EQ(client.waitFor(level, 300), "");
    // A different value, written after the client was taken on. Its arrival also shows that the
    // silence before was not a broken connection.
    EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", 2, 0, HVariant(-300), OAK::kInternalFactor), 0u);
    EXPECT_NE(client.waitFor(level), "");
}

// With no client its timer serves nothing: the thread is ticked every 100 ms, as the other
// threads are. A client makes it tick every 10 ms again from the pass that took it on.
TEST_F(OscServerThreadTest, TheTimerTicksEvery10msOnlyWhileItHasWork) {
    uint16 const port = startWithNoClientListening();
    ASSERT_NE(port, 0u);
    // timerPeriod() is the configured period and stays 10, while timerPeriodNow() is the one in
    // force and is relaxed to 100 without clients.
    EXPECT_EQ(thread->timerPeriod(), 10u);
    ASSERT_TRUE(eventually([&] { return thread->timerPeriodNow() == 100u; }));
    UdpClient client;
    client.send(port, "/hosc:req/keepalive", {60000}, {});
    ASSERT_NE(client.waitFor("/hosc:ok/keepalive"), "");
    EXPECT_TRUE(eventually([&] { return thread->timerPeriodNow() == 10u; }));
    // A change still reaches the client while the thread ticks by its own period.
    EXPECT_EQ(OAK::pdb_setParam(7, "OBA/Object/Fader/Level", 2, 0, HVariant(-300), OAK::kInternalFactor), 0u);
    EXPECT_NE(client.waitFor("/hosc:notify/set/PROC:Component/7/OBA/Object/Fader/Level/"), "");
}

// Replay of the generated test-case files against the running server.
namespace replay {

// One line of a test-case file as an OSC message: integers as "i", numbers with a point (metres)
// as "f", quoted texts and bare words as "s". Empty lines give nothing.
bool encodeLine(std::string const& line, std::vector<char>& buffer, size_t& size) {
    // Without a blank the whole line is the path. An empty line, or one that begins with a blank,
    // gives no path and thus no message.
    size_t const space = line.find(' ');
    std::string const path = line.substr(0, space);
    if (path.empty())
        return false;
    osc::OutboundPacketStream out(buffer.data(), buffer.size());
    out << osc::BeginMessage(path.c_str());
    size_t i = space == std::string::npos ? line.size() : space;
    // A separator with nothing after it is a text written empty.
    if (space != std::string::npos && line.find_first_not_of(' ', space) == std::string::npos) {
        // One empty text argument, which differs from a message without arguments: the first
        // clears a text, the second would carry no value.
        out << "" << osc::EndMessage;
        size = out.Size();
        return true;
    }
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        std::string token;
        if (line[i] == '"') {
            // If the closing quote is missing, the rest of the line is taken as the text. There is
            // no escape character, so a quote cannot be part of a text.
            size_t const end = line.find('"', i + 1);
            token = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
            out << token.c_str();
            continue;
        }
        // The last token has no blank after it; the minimum then turns the "not found" value into
        // the end of the line.
        size_t const end = std::min(line.find(' ', i), line.size());
        token = line.substr(i, end - i);
        i = end;
        // Compiled once and matched against the whole token: "12" goes as an integer, "12.5" as a
        // float, and forms such as "12." or "1e3" as text.
        static std::regex const integer(R"(-?\d+)"), real(R"(-?\d+\.\d+)");
        if (std::regex_match(token, integer))
            out << static_cast<osc::int32>(std::stoll(token));
        else if (std::regex_match(token, real))
            out << std::stof(token);
        else
            out << token.c_str();
    }
    out << osc::EndMessage;
    size = out.Size();
    return true;
}

// Keeps copies of the texts, since the received packet's buffer is reused for the next one.
struct Answer {
    std::string path;
    std::string firstText; // the first text argument, if any
};

// A keep-alive client on loopback: one socket for requests and answers.
class Client {
public:
    explicit Client(unsigned port) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)bind(m_fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
        m_server.sin_family = AF_INET;
        m_server.sin_port = htons(static_cast<uint16_t>(port));
        m_server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Limits a receive to 200 ms, so the default ten tries of next() make up about two
        // seconds.
        timeval tv{0, 200 * 1000};
        (void)setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Client() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // The object owns its socket, and a copy would close the same descriptor twice.
    Client(Client const&) = delete;
    Client& operator=(Client const&) = delete;

    // The server has to be told this port in the keep-alive request, since the system chose it at
    // bind time.
    unsigned port() const {
        sockaddr_in own{};
        socklen_t length = sizeof own;
        (void)getsockname(m_fd, reinterpret_cast<sockaddr*>(&own), &length);
        return ntohs(own.sin_port);
    }
    // False if the line gives no message or the datagram was not sent whole.
    bool send(std::string const& line) {
        std::vector<char> buffer(4096);
        size_t size = 0;
        if (!encodeLine(line, buffer, size))
            return false;
        return sendto(m_fd, buffer.data(), size, 0, reinterpret_cast<sockaddr const*>(&m_server), sizeof m_server) ==
               static_cast<ssize_t>(size);
    }
    // The next answer, or nothing within about the timeout. Change notifications (a linked write
    // changes further parameters) are skipped without counting as a wait; a bundle of queued
    // messages may carry the answer among them.
    std::optional<Answer> next(int tries = 10) {
        // Large enough for the biggest UDP datagram, so a bundle of many notifications is not cut
        // off.
        std::vector<char> buffer(65536);
        for (int t = 0; t < tries;) {
            // Answers left from an earlier bundle come first, before the socket is read again, so
            // they are returned in the order received.
            if (!m_pending.empty()) {
                Answer a = m_pending.front();
                m_pending.pop_front();
                return a;
            }
            ssize_t const n = recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                // Only a receive that brought nothing counts as a try, so a flood of notifications
                // cannot use up the wait.
                ++t;
                continue;
            }
            try {
                take(osc::ReceivedPacket(buffer.data(), static_cast<osc::osc_bundle_element_size_t>(n)));
            } catch (osc::Exception const&) {
                continue;
            }
        }
        return std::nullopt;
    }

private:
    // Calls itself for the elements of a bundle, so nested bundles are handled too. The elements
    // point into the receive buffer, which stays valid during the call.
    void take(osc::ReceivedPacket const& packet) {
        if (packet.IsBundle()) {
            osc::ReceivedBundle const bundle(packet);
            for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
                take(osc::ReceivedPacket(it->Contents(), it->Size()));
            }
            return;
        }
        osc::ReceivedMessage const message(packet);
        std::string const path = message.AddressPattern();
        if (path.rfind("/hosc:ok", 0) != 0 && path.rfind("/hosc:error", 0) != 0)
            return; // not an answer
        Answer a{path, {}};
        for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it) {
            if (it->IsString()) {
                // The first text is the reason in an error answer, such as "ReadOnly"; the
                // remaining arguments are not needed.
                a.firstText = it->AsString();
                break;
            }
        }
        m_pending.push_back(a);
    }

    int m_fd = -1;
    sockaddr_in m_server{};
    std::deque<Answer> m_pending;
};

} // namespace replay

// Sends the generated files line by line and waits for the answer to each request before the next.
// What counts as correct depends on the file's category.
TEST_F(OscServerThreadTest, TheGeneratedTestCasesReplayAgainstTheServer) {
    start({"uid=7", "hosc_port=0"});
    (void)sys.posted([&] {
        publishPDBState(1);
        return 0u;
    });
    ASSERT_EQ(listeningPorts().size(), 1u);
    replay::Client client(listeningPorts()[0]);

    // OnlyReadOnly is stricter than OnlyError: the answer must be an error and also give
    // "ReadOnly" as its reason.
    enum class Expect { NoError, OnlyError, OnlyReadOnly };
    struct FileCase {
        OAK::CategoryOfTestCase category;
        Expect expect;
    } const files[] = {
        {OAK::TestCaseSetOK, Expect::NoError},          {OAK::TestCaseSetOKm, Expect::NoError},
        {OAK::TestCaseSetXYRangeOver, Expect::OnlyError}, {OAK::TestCaseSetForReadOnly, Expect::OnlyReadOnly},
        {OAK::TestCaseGetOK, Expect::NoError},          {OAK::TestCaseGetXYRangeOver, Expect::OnlyError},
        {OAK::TestCaseWithPair, Expect::NoError},       {OAK::TestCaseWithNoPair, Expect::NoError},
    };
    for (auto const& f : files) {
        std::string text;
        // The text is built on the OSC thread, for component 7.
        thread->run([&] { text = OAK::buildTestCase(f.category, 7); });
        std::istringstream in(text);
        size_t requests = 0;
        bool first = true;
        for (std::string line; std::getline(in, line);) {
            if (line.empty())
                continue;
            // The keep-alive's answer port is the file's; this client listens on its own.
            if (first) {
                // Fixed expectation for the first line, because the next statement replaces it
                // with one naming this client's own port.
                ASSERT_EQ(line, "/hosc:req/keepalive 100000 12345");
                line = "/hosc:req/keepalive 100000 " + std::to_string(client.port());
            }
            ASSERT_TRUE(client.send(line)) << line;
            // One request is open at a time, so an answer belongs to the line just sent; the
            // comparison of paths below confirms it.
            std::optional<replay::Answer> const answer = client.next();
            ASSERT_TRUE(answer.has_value()) << OAK::getTestCaseFilename(f.category) << ": no answer to " << line;
            if (first) { // the keep-alive
                first = false;
                continue;
            }
            ++requests;
            // Each answer is the one to this request: the same command and address.
            std::string const asked = line.substr(std::string("/hosc:req").size(), line.find(' ') - 9);
            // For "/hosc:req/get/A 1" the text asked is "/get/A", the part after nine characters
            // up to the blank. The answer "/hosc:ok/get/A" must end with it.
            EXPECT_TRUE(answer->path.size() >= asked.size() &&
                        answer->path.compare(answer->path.size() - asked.size(), asked.size(), asked) == 0)
                << line << " -> " << answer->path;
            bool const isError = answer->path.rfind("/hosc:error", 0) == 0;
            std::string const where = OAK::getTestCaseFilename(f.category) + ": " + line + " -> " + answer->path +
                                      " " + answer->firstText;
            switch (f.expect) {
            case Expect::NoError:
                EXPECT_FALSE(isError) << where;
                break;
            case Expect::OnlyError:
                EXPECT_TRUE(isError) << where;
                break;
            case Expect::OnlyReadOnly:
                EXPECT_TRUE(isError) << where;
                EXPECT_EQ(answer->firstText, "ReadOnly") << where;
                break;
            }
        }
        // Guards against a file that is empty or holds only the keep-alive, which would pass
        // without a single check.
        EXPECT_GT(requests, 2u) << OAK::getTestCaseFilename(f.category);
    }
}


// The editor's operations through the thread: component 7 set up on a fresh user folder, its
// reports caught by a recording OSC server, "DeviceControl" played by the test.
class OperationsTest : public OscServerThreadTest {
protected:
    // Creates the preset and project databases and a temporary user folder before the thread
    // starts. Afterwards it plays DeviceControl's reply and connects the recording OSC server.
    void SetUp() override {
        std::ifstream preset(VELUM_PRESETINFO_DESCRIPTOR);
        std::stringstream presetText;
        presetText << preset.rdbuf();
        PDB::ComponentInfo const presetType = PDB::parseComponentInfoJSON(presetText.str().c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(presetType);
        ASSERT_EQ(0u, PDB::createPDB(8, "PresetInfo", &m_presetLock, 0));
        ASSERT_EQ(0u, OAK::getSnapshotInfoPDB().addComponent(PDB::UniqId(0), presetType));
        std::ifstream project(VELUM_PROJECTINFO_DESCRIPTOR);
        std::stringstream projectText;
        projectText << project.rdbuf();
        (void)PDB::getComponentInfoRepository().addComponentInfo(
            PDB::parseComponentInfoJSON(projectText.str().c_str()));
        ASSERT_EQ(0u, PDB::createPDB(9, "ProjectInfo", &m_projectLock, 0));
        ASSERT_EQ(0u, PDB::gPDBCollection[9].addComponent(PDB::UniqId(0), "ProjectInfo", 1, 0, 0, 0));
        char base[] = "/tmp/oak_operations_XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        m_base = base;
        // The user folder lies one level below the temporary folder, so a path with ".." that got
        // out would still land where the test can look and clean up.
        m_root = m_base + "/work";
        ASSERT_TRUE(std::filesystem::create_directories(m_root + "/Current"));
        // The memories' backup, as DeviceControl keeps it: a project needs one to be loaded.
        PDB::BackupFile backup;
        ASSERT_EQ(0u, backup.initialize(BASALT::BasaltProductInfo::getInstance().productName(), 0, {},
                                        (m_root + "/Current").c_str()));
        ASSERT_EQ(0u, backup.exportToFile(KRV::KRVBackupFunc::kCurrentFileName));
        // The user folder is a setting of the whole process; the old one is remembered and
        // restored in TearDown.
        m_oldRoot = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_ROOT);
        ASSERT_EQ(0u, BASALT::BasaltProductInfo::getInstance().setUserFolder(m_root));

        start({"uid=7"});
        (void)sys.posted([&] {
            publishPDBState(1);
            return 0u;
        });
        // DeviceControl's answer to "AddedVelum", which has to come before the editor's commands
        // below are tried.
        send({{"CommandName", "DidAddedVelum"}, {"ComponentId", "7"}});
        // Lets the facade report to the recorder. The recorder is a fixture member, so it outlives
        // the thread, which the base TearDown destroys first.
        thread->run([&] { ASSERT_EQ(thread->facade()->setOSCServer(&osc), 0u); });
    }
    void TearDown() override {
        OscServerThreadTest::TearDown();
        (void)JUNIPER::ProjectFileDefine::updateProccesingState(0);
        (void)BASALT::BasaltProductInfo::getInstance().setUserFolder(m_oldRoot);
        (void)PDB::destroyPDB(9);
        (void)PDB::destroyPDB(8);
        // The overload with an error code does not throw, so trouble while deleting cannot break
        // off the clean-up.
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }

    // Texts as texts, the fields named in numbers as unsigned numbers.
    void send(std::vector<std::pair<char const*, std::string>> const& fields,
              std::set<std::string> const& numbers = {}) {
        // Posts the message as another thread would and then runs an empty job, so the command has
        // normally been taken in when this returns. Work that runs on the timer may still be going
        // on.
        TMS::AbstractMessage m;
        (void)m.initialize(TMS::MESSAGE_USER, 0);
        for (auto const& [key, value] : fields) {
            if (numbers.count(key) != 0) {
                (void)m.addData(key, static_cast<uint32>(std::stoul(value)));
            } else {
                (void)m.addData(key, value.c_str());
            }
        }
        ASSERT_EQ(thread->sendMessageWithWaiting(m), 0u);
        thread->run([] {});
    }
    // A project command as the editor and DeviceControl send it. Component id and factor go as
    // numbers and the rest as text.
    void project(char const* operation, char const* status, char const* path, char const* eventName) {
        send({{"CommandName", "VelumProject"},
              {"Operation", operation},
              {"Status", status},
              {"ComponentId", "7"},
              {"FilePath", path},
              {"EventName", eventName},
              {"Factor", "1"}},
             {"ComponentId", "Factor"});
    }
    // Plays DeviceControl finishing its part of a load. A non-zero failure code makes the thread
    // take the load back.
    void done(uint32 result) {
        send({{"CommandName", "VelumProject"},
              {"Operation", "Load"},
              {"Status", "Done"},
              {"ComponentId", "7"},
              {"Result", std::to_string(result)}},
             {"ComponentId", "Result"});
    }
    // The end report of the running operation, with its progress reports dropped.
    std::vector<std::string> endOf(std::string const& eventName) {
        // Waits for a report that begins with "executed=" and drops the progress reports before
        // it. Each poll empties the recorder, and a report for another event fails the test.
        std::vector<std::string> end;
        EXPECT_TRUE(eventually([&] {
            for (Event const& e : osc.take()) {
                EXPECT_EQ(e.first, eventName);
                if (e.second.front().rfind("executed=", 0) == 0) {
                    end = e.second;
                }
            }
            return !end.empty();
        })) << eventName;
        return end;
    }
    // Counts over the whole test, not since the last call, so a second load is expected as 2.
    // Messages lacking either field are left out.
    size_t deviceControlMessages(char const* operation, char const* status) {
        size_t n = 0;
        for (Received const& r : sys.recorder.all()) {
            auto const op = r.fields.find("Operation");
            auto const st = r.fields.find("Status");
            n += op != r.fields.end() && st != r.fields.end() && op->second.value == operation &&
                         st->second.value == status
                     ? 1
                     : 0;
        }
        return n;
    }

    PDB::ReadWriteMutex m_presetLock;
    PDB::ReadWriteMutex m_projectLock;
    std::string m_base;
    std::string m_root;
    std::string m_oldRoot;
    RecordingOscServer osc;
};

TEST_F(OperationsTest, ProjectSaveAndLoadRunOnTheTimerAndLoadFailuresReachTheEditor) {
    // A scene file of component 7 inside the user folder; its content shows which state of the
    // folder is in force.
    std::filesystem::path const scene = m_root + "/SnapshotNTV/7/a.vlms";
    {
        std::ofstream(scene) << "saved";
    }
    project("Save", "Prepare", "show", "Project/Save");
    // DeviceControl records the post on its own task.
    ASSERT_TRUE(eventually([&] { return deviceControlMessages("Save", "Prepare") == 1; }));
    // The mark is set from the preparation until the end report, while DeviceControl is still
    // backing up the memories.
    EXPECT_TRUE(JUNIPER::ProjectFileDefine::isProjectProcessing());
    // Plays DeviceControl's go-ahead after its backup, which lets the actual saving start.
    project("Save", "Do", "show", "Project/Save");
    EXPECT_EQ(endOf("Project/Save"), (std::vector<std::string>{"executed=OK", "Progress=100"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_root + "/show.vlmprj"));
    EXPECT_FALSE(JUNIPER::ProjectFileDefine::isProjectProcessing());

    // A load: the files first, then DeviceControl's part, whose result ends it.
    {
        std::ofstream(scene) << "changed";
    }
    project("Load", "Do", "show", "Project/Load");
    // The lambda after the stream operator is called only if the wait failed; it then prints the
    // events and the log.
    ASSERT_TRUE(eventually([&] { return deviceControlMessages("Load", "Do") == 1; })) << [&] {
        std::string all;
        for (Event const& e : osc.take()) {
            all += e.first;
            for (auto const& t : e.second) all += " " + t;
            all += "\n";
        }
        for (auto const& l : hlib_test::logLines()) all += l.message;
        return all;
    }();
    EXPECT_EQ(sys.recorder.last().fields,
              (Fields{{"CommandName", text("VelumProject")},
                      {"Operation", text("Load")},
                      {"Status", text("Do")},
                      {"ComponentId", u32(7)}}));
    // The files are back, but the load is still open until DeviceControl has reported on its part.
    EXPECT_TRUE(JUNIPER::ProjectFileDefine::isProjectProcessing());
    done(0);
    EXPECT_EQ(endOf("Project/Load"), (std::vector<std::string>{"executed=OK", "Progress=100"}));
    std::ifstream back(scene);
    std::string content;
    back >> content;
    // The file was overwritten after the save, so this text can only have come from the project.
    EXPECT_EQ(content, "saved");

    // DeviceControl's restore failed: the folders are as they were before the load.
    {
        std::ofstream(scene) << "edited";
    }
    project("Load", "Do", "show", "Project/Load");
    ASSERT_TRUE(eventually([&] { return deviceControlMessages("Load", "Do") == 2; }));
    done(0x80000000u);
    EXPECT_EQ(endOf("Project/Load"), (std::vector<std::string>{"executed=NG", "Progress=100"}));
    std::ifstream edited(scene);
    edited >> content;
    // The load had already replaced the file with "saved" when DeviceControl failed, so the
    // earlier content must have been put back.
    EXPECT_EQ(content, "edited");

    // DeviceControl could not back the memories up for a save: it ends failed, and no project.
    project("Save", "Prepare", "fresh", "Project/Save");
    // The same go-ahead as for a normal save, but with a failure code as its result.
    send({{"CommandName", "VelumProject"},
          {"Operation", "Save"},
          {"Status", "Do"},
          {"ComponentId", "7"},
          {"FilePath", "fresh"},
          {"EventName", "Project/Save"},
          {"Factor", "1"},
          {"Result", std::to_string(0x80000000u)}},
         {"ComponentId", "Factor", "Result"});
    EXPECT_EQ(endOf("Project/Save"), (std::vector<std::string>{"executed=NG", "Progress=100"}));
    // A failed save must not leave a project file behind, not even an incomplete one.
    EXPECT_FALSE(std::filesystem::exists(m_root + "/fresh.vlmprj"));
    EXPECT_FALSE(JUNIPER::ProjectFileDefine::isProjectProcessing());

    // A corrupt project ends on the timer with its reason; DeviceControl hears nothing of it.
    {
        std::ofstream(m_root + "/bad.vlmprj") << std::string(4096, 'x');
    }
    project("Load", "Do", "bad", "Project/Load");
    // The reason is passed on to the editor only in this case; the other failures here end with a
    // bare "executed=NG".
    EXPECT_EQ(endOf("Project/Load"), (std::vector<std::string>{"executed=NG", "reason=Corrupted", "Progress=100"}));
    thread->run([] {});
    // Still the two loads from before: a project that cannot be read is refused before
    // DeviceControl is asked.
    EXPECT_EQ(deviceControlMessages("Load", "Do"), 2u);
    EXPECT_FALSE(JUNIPER::ProjectFileDefine::isProjectProcessing());

    // A path outside the user folder, and a "Done" nobody waits for.
    project("Load", "Do", "../x", "Project/Load");
    EXPECT_EQ(endOf("Project/Load"), (std::vector<std::string>{"executed=NG", "Progress=100"}));
    done(0);
    thread->run([] {});
    // No load was open, so the late result must not produce a second end report.
    EXPECT_TRUE(osc.events().empty());
}

TEST_F(OperationsTest, SceneAndFileCommandsReachTheFacade) {
    // Adds the fields common to scene commands. "OnOff" is sent as a number if a call gives it.
    auto scene = [&](char const* operation, char const* status, std::vector<std::pair<char const*, std::string>> more) {
        std::vector<std::pair<char const*, std::string>> fields{
            {"CommandName", "VelumScene"}, {"Operation", operation}, {"Status", status}, {"ComponentId", "7"}};
        fields.insert(fields.end(), more.begin(), more.end());
        send(fields, {"ComponentId", "OnOff"});
    };
    scene("Store", "Do", {{"Index", "1.00"}, {"Category", "PROC:Component/7/"}});
    // "Store" with status "Do" stores nothing; the scene appears only with "Start".
    EXPECT_EQ(OAK::getValidSceneNum(7), 0u);
    scene("Store", "Start", {{"Index", "1.00"}, {"Category", "PROC:Component/7/"}, {"Title", "t"}, {"Comment", "c"}});
    EXPECT_EQ(OAK::getValidSceneNum(7), 1u);
    scene("Recall", "Start", {{"Index", "1.00"}, {"Category", "PROC:Component/7/"}});
    // A recall reports twice, first with reason 2 and then with reason 1.
    ASSERT_EQ(osc.snapshots().size(), 2u);
    EXPECT_EQ(osc.snapshots()[0].reason, 2u);
    EXPECT_EQ(osc.snapshots()[1].reason, 1u);
    scene("Duplicate", "Do", {{"Src", "1.00"}, {"Dest", "2.00"}, {"Title", "t"}, {"Comment", "c"}});
    EXPECT_EQ(OAK::getValidSceneNum(7), 2u);
    scene("Delete", "Do", {{"SnapshotNo", "2.00"}});
    EXPECT_EQ(OAK::getValidSceneNum(7), 1u);
    scene("FileUndo", "Do", {});
    // The undo brings back the scene deleted just before, so the count goes from 1 to 2 again.
    EXPECT_EQ(OAK::getValidSceneNum(7), 2u);
    scene("Title", "Do", {{"SnapshotNo", "1.00"}, {"String", "new title"}});
    std::string title, comment;
    // Read back through the scene's number, since the count alone would not show a changed title.
    ASSERT_EQ(OAK::getSnapshotInfo(7, "1.00", title, comment), 0u);
    EXPECT_EQ(title, "new title");

    send({{"CommandName", "VelumSP"},
          {"Operation", "Export"},
          {"Status", "Do"},
          {"ComponentId", "7"},
          {"FilePath", "spk.txt"},
          {"EventName", "SpeakerPosition/Export"}},
         {"ComponentId"});
    send({{"CommandName", "VelumSP"},
          {"Operation", "Export"},
          {"Status", "Do"},
          {"ComponentId", "7"},
          {"FilePath", "../spk.txt"},
          {"EventName", "SpeakerPosition/Export"}},
         {"ComponentId"});
    send({{"CommandName", "VelumPreset"},
          {"Operation", "Save"},
          {"Status", "Do"},
          {"ComponentId", "7"},
          {"Type", "SpeakerOut"},
          {"ChNo", "1"},
          {"FilePath", "peq.txt"},
          {"EventName", "Preset/Save"}},
         {"ComponentId", "ChNo"});
    // One report per command in the order sent. The second export fails because its path leads out
    // of the user folder.
    EXPECT_EQ(osc.take(), (std::vector<Event>{{"SpeakerPosition/Export", {"executed=OK"}},
                                              {"SpeakerPosition/Export", {"executed=NG"}},
                                              {"Preset/Save", {"executed=OK"}}}));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_root + "/spk.txt"));
    // The place where "../spk.txt" would have ended up, one level above the user folder.
    EXPECT_FALSE(std::filesystem::exists(m_base + "/spk.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_root + "/peq.txt"));

    // A size this component does not offer, and an answer to no pending initialisation.
    send({{"CommandName", "VelumInit"},
          {"Operation", "Initialization"},
          {"Status", "Do"},
          {"ComponentId", "7"},
          {"ComponentName", "1/2/3"},
          {"WithInitialization", "withInitialization=No"},
          {"EventName", "Initialization"}},
         {"ComponentId"});
    // No initialisation is waiting for this answer, so it must pass without a report.
    send({{"CommandName", "Re:Initialize"}, {"Reason", "InitAll"}, {"Result", "0"}}, {"Result"});
    // Only the refused size is reported, which also covers that the answer above stayed silent.
    EXPECT_EQ(osc.take(), (std::vector<Event>{{"Initialization", {"executed=NG"}}}));
}

} // namespace
