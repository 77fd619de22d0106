// The "Sync" thread against the fake unit over loopback: the road to online, the commands, the
// relays, the meters and the mended faults. The device's neighbours are recording threads.
#include "velum_BasaltClientSyncThread.h"

#include "common_BasaltEventExecutor.h"
#include "common_BasaltEventMaker.h"
#include "common_BasaltEventText.h"
#include "common_BasaltPDBConfig.h"
#include "common_EventTestSupport.h"
#include "comctrl_AbstractUnit.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollectionFixture.h"
#include "ossupport_DateTime.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "tms_TestThread.h"
#include "velum_FakeUnit.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using BASALT::BasaltClientSyncThread;

// Id under which SetUp() adds "Probe" to the device's own component collection. It differs from
// the unit-side ids of 40000 and above, so local and remote ids that got swapped in a command
// would show in the expected texts.
constexpr uint32 kLocalComponent = 3;
// Appears in described messages as the decimal 2147483648. The more specific refusals expected
// below lie just above it, for example 0x8000000E as 2147483662.
constexpr uint32 kFail = 0x80000000u;

// The unit's clock as the tests drive it.
std::atomic<uint32> g_ticks{0};
// Installed as the units' tick source for the whole suite. Time for the link rules therefore
// stands still unless a test adds to g_ticks, and a 30000 ms silence can be played through in a
// few seconds.
uint32 testTicks() { return g_ticks.load(); }

// The thread under test with one extra message: a job that runs on the thread itself. Tests use it
// to read or change state that belongs to that thread, and as a marker that the messages sent
// before it have been handled. The slot holds a single job, so callers must not overlap.
class SyncUnderTest : public BasaltClientSyncThread {
public:
    // Released while the members below and the onReceiveMessage() override still exist. Left to
    // the base destructor, a message handled late would meet a mutex and a job that are already
    // destroyed.
    ~SyncUnderTest() override { (void)release(); }
    void runOnThread(const std::function<void()>& fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = fn;
        }
        // Cleared before the message goes out. The other way round, a job that finishes at once
        // would have its mark wiped and the wait below would run to its limit.
        m_done = false;
        ASSERT_EQ(sendMessageWithWaiting(TMS::AbstractMessage(tms_test::kJobId)), 0u);
        // Waits for the job's end, since callers pass lambdas that write to their own locals by
        // reference. A failed assertion leaves this helper but not its caller, which goes on with
        // the failure recorded.
        ASSERT_TRUE(tms_test::eventually([this] { return m_done.load(); }));
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageId() == tms_test::kJobId) {
            // The job is swapped out under the lock and run without it, which leaves the slot
            // empty. A job message that finds no job still sets the mark.
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job.swap(m_job);
            }
            if (job) job();
            // Set after the job has returned. The atomic store also makes the job's writes visible
            // to the waiting thread, so results captured by reference can be read there without a
            // lock.
            m_done = true;
            return 0;
        }
        return BasaltClientSyncThread::onReceiveMessage(m);
    }

private:
    std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
};

// A file that is missing or cannot be opened reads as an empty string rather than failing. Polls
// that compare a file's content with an expected text can therefore start before the file exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using common_test::describe;

// The fake unit as its own process: control lines on its standard input, its lines read back
// from its standard output with a bound.
class SpawnedUnit {
public:
    // An early return leaves m_pid at -1, which running() reports. Tests check that before they
    // talk to the program.
    SpawnedUnit(const std::vector<std::string>& args) {
        int in[2], out[2];
        // Close-on-exec keeps the four pipe ends out of the child, while the two copies made below
        // onto descriptors 0 and 1 survive the exec. A child that inherited in[1] would hold its
        // own standard input open and could not see its end.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> all = {VELUM_FAKEUNIT_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers refer to the strings inside the vector named all, so that vector must not
        // grow or change between this loop and the spawn. posix_spawn() needs the null entry that
        // ends the list.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // With this process's copies of the child's ends closed, it holds no write end of the
        // output pipe. The child's exit then shows as end of file in line() instead of a wait for
        // the whole limit.
        m_in = in[1];
        m_out = out[0];
    }
    // Kills and collects a program that quit() has not already collected, so a failed test leaves
    // neither a running process nor a zombie. After a collected exit the pid may belong to another
    // process, which is why m_reaped is checked before the kill.
    ~SpawnedUnit() {
        if (m_in >= 0) ::close(m_in);
        if (m_pid > 0 && !m_reaped) {
            (void)::kill(m_pid, SIGKILL);
            (void)::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }
    // Tells whether the spawn succeeded. It stays true after the program has ended.
    [[nodiscard]] bool running() const { return m_pid > 0; }

    // The next line, or "" once limitMs pass without one.
    std::string line(int limitMs = 20000) {
        for (;;) {
            // Serves a line from the buffer first, because one read can bring several lines or
            // part of one. With "OK\nEVENT" buffered it returns "OK" and keeps "EVENT" until the
            // rest arrives.
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string l = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return l;
            }
            pollfd p{m_out, POLLIN, 0};
            // The limit applies to one wait for more bytes, so it starts again after each chunk
            // that brings no line end. Time-out, error and end of file return the same empty
            // string, as does an empty line.
            if (::poll(&p, 1, limitMs) <= 0) return {};
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return {};
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // Sends a control line; its answer, with the lines before it (events among them) kept.
    std::string control(const std::string& text) {
        const std::string l = text + "\n";
        if (::write(m_in, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "write failed";
        // Reads on until the answer and stores what comes before it. For "dump" that means the DB
        // lines go to m_lines, together with events printed since the last call, and "OK" is
        // returned. Because an empty string ends the loop, a program that stopped talking yields
        // "no answer".
        for (std::string r = line(); !r.empty(); r = line()) {
            if (r == "OK" || r.rfind("ERR", 0) == 0) return r;
            m_lines.push_back(r);
        }
        return "no answer";
    }
    // Lines other than answers, read so far.
    std::vector<std::string> lines(const std::string& prefix) {
        // Compares from the start of the line. Callers end a database name with a space, as in "DB
        // DLocalSetup ", so that a longer name with the same beginning does not match. Lines pile
        // up over several control() calls until clearLines().
        std::vector<std::string> out;
        for (const std::string& l : m_lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    void clearLines() { m_lines.clear(); }
    // The exit status after "quit", or -1 when it does not end within 60 s (a sanitized program's
    // exit checks take long on a busy machine).
    int quit() {
        (void)control("quit");
        // The answer to "quit" is not looked at, because the exit status is what counts. The child
        // is polled without blocking, so a program that hangs costs the time limit and not the
        // whole test run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                // A program ended by a signal gives -1, the same as one that ran past the limit.
                // Comparing with 0 therefore accepts a normal exit with status 0 and nothing else.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    // Set once waitpid() has collected the child; from then on m_pid must not be signalled.
    bool m_reaped = false;
    int m_in = -1, m_out = -1;
    // Bytes read from the program but not yet handed out as a line.
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

// The text that describe() gives for a progress report, with "u" marking unsigned numbers.
// progress(1, 16) yields CommandName="Re:Synchronize" Progress=u16 Result=u1. In these tests
// result 1 goes with a step on the way and 0 with the final 100.
std::string progress(uint32 result, uint32 progressValue) {
    return "CommandName=\"Re:Synchronize\" Progress=u" + std::to_string(progressValue) + " Result=u" +
           std::to_string(result);
}

// Builds the device side in this process: the component collection, ten databases, a root thread
// with "Sync" below it, and recording threads under the names "Sync" sends to. Tests start the
// unit themselves, play the device control thread by sending commands in its name, and judge by
// editorState(), by the messages recorded and by the unit's events.
class SyncLink : public kestrel_test::CollectionTest {
protected:
    static void SetUpTestSuite() {
        (void)oswrap_init();
        (void)vsock_wrappedSocketInitModule();
        // Set before the first test creates a thread or a unit, and taken back after the last one,
        // so that other suites in the same program run on the real clock.
        ComControl::setUnitTickSourceForTest(&testTicks);
    }
    static void TearDownTestSuite() { ComControl::setUnitTickSourceForTest(nullptr); }

    void SetUp() override {
        kestrel_test::CollectionTest::SetUp();
        // Gives each test the same starting tick, whatever time an earlier test played through.
        g_ticks = 1;
        char folder[] = "/tmp/velum_sync_XXXXXX";
        // mkdtemp() writes the chosen name into the array, which must therefore be writable. A
        // fatal failure here skips the test body, but TearDown() still runs and has to cope with a
        // fixture set up halfway.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        // The two ends get separate folders. A file written below "device" can appear below "unit"
        // only by crossing the link.
        std::filesystem::create_directories(m_folder + "/device");
        std::filesystem::create_directories(m_folder + "/unit");
        BASALT::BasaltProductInfo::getInstance().setUserFolder(m_folder + "/device");

        ASSERT_EQ(collection().beginByThread(&m_cb), 0u);
        ASSERT_EQ(collection().addComponent("Probe", 1, kLocalComponent, 8, 1), 0u);
        for (uint32 n = 0; n < 10; ++n) makeDatabase(n);

        // The repository comes first, as threads are looked up in it by name. Every thread is
        // brought to STOP before it is started or added to its parent.
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(m_root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(m_root.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(BASALT::registSystemInfo(m_root), 0u);
        ASSERT_EQ(m_sync.initialize("Sync", 0, 1, 0x4000, 0x10000, 200, 10, none), 0u);
        ASSERT_EQ(m_sync.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(m_root.addThread(m_sync), 0u);
        // Started ahead of the root, so the neighbours already exist when "Sync" begins to run and
        // post to them. The names must match those the tests pass to thread().
        for (const char* name : {"DeviceControl", "VelumOscServer", "VDProtocol"}) {
            m_threads.push_back(std::make_unique<tms_test::TestThread>(16));
            ASSERT_EQ(m_threads.back()->initialize(name, 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(m_threads.back()->waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(m_threads.back()->start(none), 0u);
        }
        ASSERT_EQ(m_root.start(none), 0u);
        // "Sync" is not started directly: as a child of the root it comes up with it, and the test
        // waits for that before giving it a job.
        ASSERT_TRUE(tms_test::eventually([this] { return m_sync.status() == TMS::RUN; }));
        m_sync.runOnThread([this] {
            EXPECT_EQ(m_sync.setSysParam("PDBState", 0, HVariant(1u)), 0u);
            EXPECT_EQ(m_sync.flushSysParam(), 0u);
        });
        // The parameter is set on the thread itself and then shows up in its cached copy. Waiting
        // for the copy keeps a test body from sending commands while the old state still counts.
        ASSERT_TRUE(tms_test::eventually([this] { return m_sync.cachedPDBState() == 1; }));
        // Comes last, so that log lines and warnings raised during set-up are not counted against
        // the test.
        hlib_test::resetHooks();
    }

    // Takes things down in the order of their use. The unit goes first, then the root with "Sync",
    // then the threads "Sync" posts to, and after them the repository. The folder is removed when
    // nothing works in it any more, and a failure to remove it does not fail the test.
    void TearDown() override {
        if (m_unit) m_unit->stop();
        m_unit.reset();
        EXPECT_EQ(m_root.release(), 0u);
        m_threads.clear();
        (void)TMS::destroyThreadRepository();
        (void)collection().endByThread();
        kestrel_test::CollectionTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    // n selects both the configuration row and the lock, while the row's own index says where the
    // database lands in gPDBCollection. The descriptor must be known to the repository before
    // addComponent() can refer to it by name and version 1. The tests address the component added
    // here as PDB::UniqId(0).
    void makeDatabase(uint32 n) {
        const BASALT::PDBConfigItem* row = BASALT::getPDBConfig(n);
        const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(
            readFile(std::string(VELUM_DESCRIPTOR_SOURCE_DIR) + "/" + row->name + "_1.json").c_str());
        ASSERT_TRUE(info.isValid()) << row->name;
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
        ASSERT_EQ(0u, PDB::createPDB(row->index, row->name, &m_locks[n], 0));
        ASSERT_EQ(0u, PDB::gPDBCollection[row->index].addComponent(PDB::UniqId(0), row->name, 1, 0, 0, 0));
    }

    // Overrides the descriptor folder, the work folder and the component type, and leaves the
    // caller's other options alone. The unit gets the same "Probe" type as the device's component,
    // so meter arrays have the same size at both ends.
    void startUnit(velum_fakeunit::Options options = {}) {
        options.descriptors = VELUM_DESCRIPTOR_SOURCE_DIR;
        options.work = m_folder + "/unit";
        options.componentType = &PDB::getComponentInfoRepository().getComponentInfo("Probe", 1);
        m_unit = std::make_unique<velum_fakeunit::FakeUnit>(options);
        std::string error;
        ASSERT_EQ(m_unit->start(error), 0u) << error;
    }

    // An unknown name records a failure and returns the first thread, so that a caller holding the
    // reference can go on. It relies on SetUp() having created at least one.
    tms_test::TestThread& thread(const char* name) {
        for (auto& t : m_threads)
            if (std::string(t->name()) == name) return *t;
        ADD_FAILURE() << name;
        return *m_threads.front();
    }
    std::vector<std::string> received(const char* name) {
        std::vector<std::string> out;
        for (const TMS::AbstractMessage& m : thread(name).received()) out.push_back(describe(m));
        return out;
    }
    // Looks for an exact line anywhere in what the thread has received since the last clear. A
    // line left over from an earlier step satisfies it at once, so a step that expects the same
    // answer again must call clearReceived() first.
    bool awaitReceived(const char* name, const std::string& line) {
        return tms_test::eventually([&] {
            for (const std::string& r : received(name))
                if (r == line) return true;
            return false;
        });
    }
    // Removes what has arrived, not what is still on its way. A test that clears right after a
    // state change can still receive that state's reports, so it first waits for them.
    void clearReceived() {
        for (auto& t : m_threads) t->clearReceived();
    }
    // Sends from the test's own thread, which is none of the device's neighbours. It serves
    // commands whose reply does not depend on who asked.
    void send(const TMS::AbstractMessage& m) { ASSERT_EQ(m.sendWithWaiting("Sync"), 0u); }
    // Made and sent to "Sync" on the thread named from, which the message then names as its source.
    void send(const std::function<TMS::AbstractMessage()>& make, const char* from) {
        // The result of the send is dropped, so a message that did not get through shows up as a
        // missing answer in the wait that follows.
        thread(from).runOnThread([&] { (void)make().sendWithWaiting("Sync"); });
    }
    static TMS::AbstractMessage command(const char* name) {
        TMS::AbstractMessage m;
        (void)m.initialize(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", name);
        return m;
    }
    // States as the tests meet them: 0 off the link, 3 connected but nothing received yet, 4
    // linked, 5 preparing, 6 directories under way, 7 waiting for "Re:DirectorySynchronized", 8
    // applying the configuration, 10 online. The state is polled, so a wait is dependable for a
    // state that lasts, not for one passed through quickly.
    bool awaitState(uint32 s) {
        return tms_test::eventually([&] { return m_sync.editorState() == s; });
    }
    // Compares the beginning of the line, so "EVENT KeepAlive" matches whatever text follows the
    // name. Events stay listed until clearEvents(), and one from an earlier step counts too.
    bool awaitUnitEvent(const std::string& prefix) {
        return tms_test::eventually([&] {
            for (const std::string& e : m_unit->events())
                if (e.rfind(prefix, 0) == 0) return true;
            return false;
        });
    }
    std::vector<std::string> unitEvents(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& e : m_unit->events())
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    void connect() { connectTo(m_unit->address()); }
    void connectTo(const std::string& address) {
        TMS::AbstractMessage m = command("Connect");
        (void)m.addData("OwnIP", "127.0.0.1");
        (void)m.addData("TargetIP", address.c_str());
        send(m);
        ASSERT_TRUE(awaitState(4)) << m_sync.editorState();
    }
    // The defaults describe a preparation that the unit accepts. The remote id also decides which
    // directory row is started later, and the hash comes back in the reply.
    TMS::AbstractMessage prepareMessage(const char* direction = "ServerToClient", uint32 remote = 40000,
                                        const char* reason = "Sync", const char* input = "") {
        TMS::AbstractMessage m = command("PrepareToSync");
        (void)m.addData("SyncDirection", direction);
        (void)m.addData("Reason", reason);
        (void)m.addData("InputPIN", input);
        (void)m.addData("AdditionalPIN", "5678");
        (void)m.addData("ConfigHash", kHash, sizeof kHash);
        (void)m.addData("localComponentId", kLocalComponent);
        (void)m.addData("remoteComponentId", remote);
        return m;
    }
    // From state 4 to state 5 with the client type accepted by the unit.
    void prepare(uint32 remote = 40000, const char* direction = "ServerToClient") {
        // Sent in the name of the device control thread, because the reply awaited below goes to
        // that thread.
        send([&] { return prepareMessage(direction, remote); }, "DeviceControl");
        ASSERT_TRUE(awaitReceived("DeviceControl", std::string("CommandName=\"Re:PrepareToSync\" ConfigHash=b:") +
                                                       kHashHex + " Reason=\"Sync\" Result=\"OK\" SyncDirection=\"" +
                                                       direction + "\""));
        ASSERT_EQ(m_sync.editorState(), 5u);
    }
    // "StartSync" from the device control thread.
    void startSync(const char* withDirSync) {
        // The flag travels as a text, and its spelling matters: "True" leads through state 8,
        // while "False" and also "true" skip it.
        send(
            [&] {
                TMS::AbstractMessage start = command("StartSync");
                (void)start.addData("WithDirSync", withDirSync);
                return start;
            },
            "DeviceControl");
    }
    void advanceTicks(uint32 ms) {
        // In steps the 50 ms timer sees, so that the keep-alive rule runs between them.
        for (uint32 done = 0; done < ms; done += 500) {
            g_ticks += 500;
            m_sync.runOnThread([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }
    static std::vector<unsigned char> meterBytes(uint32 table, uint32 array, uint32 offset, uint32 count) {
        KESTREL::AudioComponent* c = collection().component(kLocalComponent);
        // Table 1 is the current values, 2 the hold values, and another number the peak values.
        PARRAY::ArrayAccessorForServer& t = table == 1   ? c->meterPool.currentMeterArrays()
                                            : table == 2 ? c->meterPool.holdMeterArrays()
                                                         : c->meterPool.peakMeterArrays();
        void* data = nullptr;
        unsigned size = 0;
        // An unknown array or a range beyond its end gives an empty vector, which cannot equal the
        // eight bytes a test expects. While the link is up, this must run on "Sync", which writes
        // the pool.
        if (t.getArrayPointer(data, size, array) != 0 || offset + count > size) return {};
        const auto* p = static_cast<const unsigned char*>(data) + offset;
        return std::vector<unsigned char>(p, p + count);
    }

    // The same sixteen bytes as in kHashHex below, which is how they appear in a described
    // message. The two must be changed together.
    static constexpr uint8 kHash[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
    static constexpr const char* kHashHex = "A00102030405060708090A0B0C0D0EFF";

    std::string m_folder;
    kestrel_test::CountingCallback m_cb;
    // The databases are created with pointers to these locks, so they belong to the fixture and
    // last longer than TearDown().
    PDB::ReadWriteMutex m_locks[10];
    TMS::SystemThread m_root{5};
    // Declared after the root, its parent, and so destroyed before it.
    SyncUnderTest m_sync;
    std::vector<std::unique_ptr<tms_test::TestThread>> m_threads;
    std::unique_ptr<velum_fakeunit::FakeUnit> m_unit;
};

TEST_F(SyncLink, TheRoadToOnlineAndBack) {
    startUnit();
    // The probe standing for the object component has meter arrays of 8 bytes.
    EXPECT_EQ(m_unit->control("meter 2 0 0 0102030405060708"), "OK");
    connect();
    // State 4 is entered before its reports are posted.
    ASSERT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:Connect\" Result=i0"));
    ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"PDBSynchronizedTemporarily\""));
    // Both reports have arrived by now, so the whole lists can be compared. This also catches a
    // report sent twice or to the wrong thread.
    EXPECT_EQ(received("DeviceControl"), std::vector<std::string>{"CommandName=\"PDBSynchronizedTemporarily\""});
    EXPECT_EQ(received("VDProtocol"), std::vector<std::string>{"CommandName=\"Re:Connect\" Result=i0"});
    EXPECT_TRUE(received("VelumOscServer").empty());
    clearReceived();

    prepare();
    // The announcement exactly as the maker builds it, under the unit's session key.
    std::string name, text;
    // The meter port is picked at run time, so the expected text takes it from the thread instead
    // of a constant. The remaining arguments repeat the fields of prepareMessage().
    ASSERT_EQ(BASALT::BasaltEventMaker::setClientType(name, text, BASALT::BasaltEventMaker::CLIENT_VELUM,
                                                      ComControl::SYNC_SERVER_TO_CLIENT, "Sync", HVariant("", 0),
                                                      HVariant("5678"), HVariant(kHash, sizeof kHash),
                                                      m_sync.meterPort(), 1, kLocalComponent, 40000),
              0u);
    EXPECT_GE(m_sync.meterPort(), BasaltClientSyncThread::kFirstMeterPort);
    EXPECT_EQ(unitEvents("EVENT SetClientType"), std::vector<std::string>{"EVENT " + name + " " + text});

    startSync("False");
    ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"DirectorySynchronized\""));
    // State 7 holds until the device control thread confirms, which makes it safe to check without
    // a wait.
    EXPECT_EQ(m_sync.editorState(), 7u);
    send([] { return command("Re:DirectorySynchronized"); }, "DeviceControl");
    ASSERT_TRUE(awaitState(10));
    EXPECT_TRUE(awaitReceived("VDProtocol", "CommandName=\"notifySynchronize\" Type=\"fromDevice\""));
    EXPECT_TRUE(awaitReceived("DeviceControl", "CommandName=\"PDBSynchronized\""));

    // The progress reports, repeats of a waiting state's poll folded.
    ASSERT_TRUE(awaitReceived("VelumOscServer", progress(0, 100)));
    // Drops a report only when it equals the one before it: 16, 32, 32, 48 becomes 16, 32, 48. A
    // report that came back later or out of order would still stand out.
    std::vector<std::string> reports;
    for (const std::string& r : received("VelumOscServer"))
        if (reports.empty() || reports.back() != r) reports.push_back(r);
    EXPECT_EQ(reports, (std::vector<std::string>{progress(1, 16), progress(1, 32), progress(1, 48), progress(1, 80),
                                                 progress(0, 100)}));

    // Online: meters requested every 5000 ms; the unit's bytes land in the local pool.
    ASSERT_TRUE(awaitUnitEvent("EVENT MeterRequest"));
    EXPECT_EQ(unitEvents("EVENT MeterRequest").front(), "EVENT MeterRequest CYCLE:30 COMPONENT:40000");
    const std::vector<unsigned char> expected = {1, 2, 3, 4, 5, 6, 7, 8};
    // Read on the thread that writes the pool.
    EXPECT_TRUE(tms_test::eventually([&] {
        // Meter data arrives on its own some time after the request, so the pool is polled. The
        // copy is taken on "Sync" and compared here.
        std::vector<unsigned char> got;
        m_sync.runOnThread([&] { got = meterBytes(2, 0, 0, 8); });
        return got == expected;
    }));

    // The unit closes: one "Disconnected", everything cleared, offline.
    clearReceived();
    EXPECT_EQ(m_unit->control("close"), "OK");
    ASSERT_TRUE(awaitState(0));
    EXPECT_TRUE(awaitReceived("VelumOscServer", "CommandName=\"Disconnected\""));
    // Leaves time for a second "Disconnected" to arrive; without the pause the comparison below
    // could pass before it came.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(received("VelumOscServer"), std::vector<std::string>{"CommandName=\"Disconnected\""});
    // The meters must not keep showing the last values of a unit that is gone, so the pool reads
    // as zeros once the link has ended.
    EXPECT_EQ(meterBytes(2, 0, 0, 8), std::vector<unsigned char>(8, 0));
}

TEST_F(SyncLink, RelaysNeedAUnitAndPinRequestsNeedTheLink) {
    // Before any "Connect": relays are dropped, PIN requests refused at once.
    send(command("Identify"));
    TMS::AbstractMessage check = command("CheckAdminPIN");
    (void)check.addData("InputPIN", "4711");
    (void)check.addData("Action", "Synchro");
    send(check);
    send(command("GetSecurity"));
    // Waits for the answer to the last of the three commands. They are handled in order, so by
    // then the relay has been dropped and the first PIN request refused, and the full list can be
    // compared. The result 2147483658 is 0x8000000A.
    ASSERT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:GetSecurity\" Result=u2147483658"));
    EXPECT_EQ(received("VDProtocol"), (std::vector<std::string>{"CommandName=\"Re:CheckAdminPIN\" Result=u2147483658",
                                                               "CommandName=\"Re:GetSecurity\" Result=u2147483658"}));

    startUnit();
    connect();
    // Texts and numbers are kept apart because addData() stores them as different types:
    // "SnapshotNo" is the text "3", "LUXID" the number 7. The event's name can differ from the
    // command's, as "simulation" and "Simulation" show.
    const struct {
        const char* command;
        std::vector<std::pair<const char*, const char*>> texts;
        std::vector<std::pair<const char*, uint32>> numbers;
        const char* event;
    } relays[] = {
        {"Identify", {}, {}, "EVENT Identify"},
        {"LUXIdentify", {}, {{"LUXID", 7}}, "EVENT LUXIdentify"},
        {"simulation", {}, {{"Ch", 2}, {"Value", 1}}, "EVENT Simulation"},
        {"Reboot", {}, {}, "EVENT Reboot"},
        {"SetUnitID", {}, {{"UnitID", 5}}, "EVENT SetUnitID"},
        {"GetClock", {}, {}, "EVENT GetClock"},
        {"ResetPeakHold", {}, {}, "EVENT ResetPeakHold"},
        {"SetSDPlay", {{"Operation", "Stop"}}, {}, "EVENT SetSDPlay"},
        {"RecallSceneNTV", {{"Category", "A"}, {"SnapshotNo", "3"}}, {{"ComponentId", 40000}}, "EVENT RecallSceneNTV"},
    };
    for (const auto& r : relays) {
        m_unit->clearEvents();
        TMS::AbstractMessage m = command(r.command);
        for (const auto& [k, v] : r.texts) (void)m.addData(k, v);
        for (const auto& [k, v] : r.numbers) (void)m.addData(k, v);
        send(m);
        EXPECT_TRUE(awaitUnitEvent(r.event)) << r.command;
    }
    // "Snapshot": only a recall's start and an edit's or store's end reach the unit.
    m_unit->clearEvents();
    // The edit is sent last on purpose. Once its event has arrived, an event for the recall's end
    // would have arrived before it, so its absence can be checked without a further pause.
    for (const auto& [op, status] : std::vector<std::pair<const char*, const char*>>{
             {"Recall", "End"}, {"Edit", "End"}}) {
        TMS::AbstractMessage m = command("Snapshot");
        (void)m.addData("Operation", op);
        (void)m.addData("Status", status);
        (void)m.addData("Handle", "h");
        (void)m.addData("Number", 4u);
        send(m);
    }
    ASSERT_TRUE(awaitUnitEvent("EVENT NotifySnapshot"));
    EXPECT_TRUE(unitEvents("EVENT RecallSnapshot").empty());
}

TEST_F(SyncLink, MeterBlocksMapToThePoolOrAreRefused) {
    velum_fakeunit::Options o;
    // 40001 is 0x9C41 and stands in the headers below as the bytes 0x41, 0x9C. The row for another
    // component holds 0x40, 0x9C, which is 40000. prepare() then ties 40001 to the local
    // component.
    o.componentId = 40001;
    startUnit(o);
    connect();
    prepare(40001);
    // Expected outcome per header: the result, and whether the eight bytes reach the pool. The
    // probe's arrays are 8 bytes long, so offset 0 with 8 bytes just fits, while offset 1 would
    // end at byte 9 and is refused as a whole. Kind 3 returns 0 and still writes nothing.
    struct Case {
        const char* what;
        unsigned char header[8];
        uint32 result;
        bool written;
    } cases[] = {
        {"kind 1, array 0, offset 0", {0x20, 0x41, 0x9C, 0x40, 0x00, 0x00, 0, 8}, 0, true},
        {"kind 3 is ignored", {0x20, 0x41, 0x9C, 0xC0, 0x00, 0x00, 0, 8}, 0, false},
        {"another component", {0x20, 0x40, 0x9C, 0x40, 0x00, 0x00, 0, 8}, kFail, false},
        {"no flag", {0x00, 0x41, 0x9C, 0x40, 0x00, 0x00, 0, 8}, kFail, false},
        {"one byte past the array", {0x20, 0x41, 0x9C, 0x40, 0x00, 0x01, 0, 8}, kFail, false},
        {"far past the array", {0x20, 0x41, 0x9C, 0x40, 0xFF, 0xFC, 0, 8}, kFail, false},
        {"no such array", {0x20, 0x41, 0x9C, 0x4F, 0x00, 0x00, 0, 8}, kFail, false},
    };
    // No byte is zero, so a pool left untouched, which reads as zeros after the clear in each
    // pass, cannot be mistaken for a written one.
    const unsigned char data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    for (const Case& c : cases) {
        (void)collection().component(kLocalComponent)->meterPool.clearAllData();
        HMDP::MeterDataBlockHeaderEx header;
        unsigned used = 0;
        ASSERT_EQ(header.setBinaryEx(c.header, 8, &used), 0u);
        // Starts at a value that is neither 0 nor kFail, so a job that did not run would fail the
        // comparison.
        uint32 r = 1;
        m_sync.runOnThread([&] { r = m_sync.decodeMeterPacket(header, data, sizeof data); });
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(meterBytes(2, 0, 0, 8), c.written ? std::vector<unsigned char>(data, data + 8)
                                                     : std::vector<unsigned char>(8, 0))
            << c.what;
    }
}

TEST_F(SyncLink, KeepAliveAndSilence) {
    startUnit();
    connect();
    m_unit->clearEvents();
    advanceTicks(1500);
    EXPECT_TRUE(awaitUnitEvent("EVENT KeepAlive"));

    // The unit goes silent: dropped once 30000 ms pass without reception.
    EXPECT_EQ(m_unit->control("silent"), "OK");
    // The unit keeps the connection open but no longer sends, so what ends the link is the silence
    // rule and not a closed socket.
    advanceTicks(31000);
    ASSERT_TRUE(awaitState(0));
    EXPECT_TRUE(awaitReceived("VelumOscServer", "CommandName=\"GoOffline\" EventName=\"Sync/GoOffline\""));
}

// A host that accepts and never sends is dropped as one that fell silent (mended).
TEST_F(SyncLink, APeerThatNeverSendsIsDropped) {
    startUnit();
    EXPECT_EQ(m_unit->control("silent"), "OK");
    // Sent by hand rather than through connect(), which waits for state 4; a unit silent from the
    // start leaves the device in state 3.
    TMS::AbstractMessage m = command("Connect");
    (void)m.addData("OwnIP", "127.0.0.1");
    (void)m.addData("TargetIP", m_unit->address().c_str());
    send(m);
    ASSERT_TRUE(awaitState(3));
    // Checks both sides of the 30000 ms limit: after 29000 ms the link still stands, and a further
    // 1500 ms brings the total to 30500 ms and ends it.
    advanceTicks(29000);
    EXPECT_EQ(m_sync.editorState(), 3u);
    advanceTicks(1500);
    ASSERT_TRUE(awaitState(0));
    EXPECT_TRUE(awaitReceived("VelumOscServer", "CommandName=\"GoOffline\" EventName=\"Sync/GoOffline\""));
}

// Every preparation asked by the device control thread is answered once (mended): a refusal
// also answers "NG", after the report to the OSC thread.
TEST_F(SyncLink, EveryRefusedPreparationIsAnsweredOnce) {
    velum_fakeunit::Options o;
    // Two sessions of the type "Velum" make the unit look busy with another device. That alone
    // refuses the client-to-server direction, while the server-to-client cases get as far as the
    // unit's answer.
    o.sessions = {{"Velum", 2}};
    startUnit(o);
    connect();
    const std::string ng = "CommandName=\"Re:PrepareToSync\" Reason=\"Sync\" Result=\"NG\" SyncDirection=\"";
    // The unit's refusals, with and without the configuration hash.
    std::string name, refusedWithHash, refusedWithoutHash;
    // Both texts are built by the same maker the unit's answers use, once with the hash and once
    // without. The device reports them differently: kFail with the hash, 0x8000000B without.
    ASSERT_EQ(BASALT::BasaltEventMaker::onSetClientType(name, refusedWithHash, HVariant("ServerToClient"),
                                                        HVariant("Sync"), HVariant("NG"), HVariant(kHash, sizeof kHash)),
              0u);
    ASSERT_EQ(BASALT::BasaltEventMaker::onSetClientType(name, refusedWithoutHash, HVariant("ServerToClient"),
                                                        HVariant("Sync"), HVariant("NG"), HVariant()),
              0u);
    // Named strings, because the table below keeps pointers into them for the length of the test.
    const std::string withHash = "answer SetClientType " + refusedWithHash;
    const std::string withoutHash = "answer SetClientType " + refusedWithoutHash;
    struct Case {
        const char* what;
        const char* direction;
        const char* control;
        uint32 report;
    } cases[] = {
        {"client to server while the unit syncs another", "ClientToServer", nullptr, 0x8000000Fu},
        {"the unit refuses the client type", "ServerToClient", withHash.c_str(), kFail},
        {"the unit refuses without a hash", "ServerToClient", withoutHash.c_str(), 0x8000000Bu},
        {"the unit answers for another reason", "ServerToClient", "reason EraseConfig", kFail},
    };
    // Every case has to end in state 4 again, since the next preparation starts from there. A
    // scripted answer is used up by the case that set it.
    for (const Case& c : cases) {
        clearReceived();
        if (c.control != nullptr) {
            EXPECT_EQ(m_unit->control(c.control), "OK") << c.what;
        }
        send([&] { return prepareMessage(c.direction); }, "DeviceControl");
        ASSERT_TRUE(awaitReceived("DeviceControl", ng + c.direction + "\""))
            << c.what << "\n" << testing::PrintToString(received("DeviceControl"))
            << testing::PrintToString(received("VelumOscServer"));
        // Gives a second, unwanted answer time to arrive before the answers are counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int answers = 0;
        for (const std::string& r : received("DeviceControl")) answers += r.find("Re:PrepareToSync") != std::string::npos;
        EXPECT_EQ(answers, 1) << c.what;
        bool reported = false;
        for (const std::string& r : received("VelumOscServer"))
            reported = reported || r.find("Result=u" + std::to_string(c.report)) != std::string::npos;
        EXPECT_TRUE(reported) << c.what;
        EXPECT_EQ(m_sync.editorState(), 4u) << c.what;
    }

    // An abort while the unit has not answered yet answers too.
    clearReceived();
    // Silence keeps the request open in state 5, so the refusal expected below can come from the
    // abort alone.
    EXPECT_EQ(m_unit->control("silent"), "OK");
    send([&] { return prepareMessage(); }, "DeviceControl");
    ASSERT_TRUE(awaitState(5));
    send(command("abort"));
    EXPECT_TRUE(awaitReceived("DeviceControl", ng + "ServerToClient\""));
}

// A database the device keeps to itself is not registered with the unit (mended): the unit's
// attempt to associate it changes nothing on the device.
TEST_F(SyncLink, LocalDatabasesStayLocal) {
    startUnit();
    connect();
    // The device's "DLocalSetup". Its complete binary export is compared before and after, so a
    // change to any exported value would show and not just one to the PIN.
    PDB::IParameterDB& local = PDB::gPDBCollection[4];
    std::vector<unsigned char> before(local.exportBinarySize());
    ASSERT_FALSE(HLIB_FAILED(local.exportBinary(before.data(), static_cast<unsigned>(before.size()), 0)));
    (void)m_unit->control("associate DLocalSetup");
    (void)m_unit->control("set DLocalSetup AdminPin 0 0 9999");
    // There is nothing to wait for when no change is expected, so the unit's attempts get a fixed
    // time to take effect. Their answers are ignored, as the device's side is what matters.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<unsigned char> after(local.exportBinarySize());
    ASSERT_FALSE(HLIB_FAILED(local.exportBinary(after.data(), static_cast<unsigned>(after.size()), 0)));
    EXPECT_EQ(after, before);
    EXPECT_EQ(m_sync.editorState(), 4u);
}

TEST_F(SyncLink, ProtocolVersionMismatchIsRefusedWithAWarning) {
    velum_fakeunit::Options o;
    // Differs from the default in the unit's options. The link itself still comes up, and the
    // mismatch is found when a preparation is asked.
    o.protocol = 1;
    startUnit(o);
    connect();
    send([&] { return prepareMessage(); }, "DeviceControl");
    ASSERT_TRUE(awaitReceived("VelumOscServer", progress(kFail, 0)));
    // The warning is raised just after the reply.
    EXPECT_TRUE(tms_test::eventually([] {
        for (const hlib_test::WarningRequest& w : hlib_test::warningRequests())
            if (w.id == "ALRT_NO_DEVNG_COMM_VERSION_MISMATCH" && w.on) return true;
        return false;
    }));
    EXPECT_EQ(m_sync.editorState(), 4u);
}

TEST_F(SyncLink, PrepareWithoutALinkReportsTheUnsignedProgress) {
    send(prepareMessage());
    // 4294967232 is 2^32 - 64, the value -64 read as an unsigned number. The test pins the report
    // down in that form.
    ASSERT_TRUE(awaitReceived("VelumOscServer", progress(kFail, 4294967232u)));
}

// No PIN, nor the digest the unit receives of it, reaches the console or the log store.
TEST_F(SyncLink, SecretsStayOutOfTheLog) {
    // Capturing begins before the unit starts, so the printed output of both ends is covered, from
    // connecting to disconnecting.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    startUnit();
    connect();
    send([&] { return prepareMessage("ServerToClient", 40000, "Sync", "4711"); }, "DeviceControl");
    ASSERT_TRUE(awaitState(5));
    TMS::AbstractMessage check = command("CheckAdminPIN");
    (void)check.addData("InputPIN", "4711");
    (void)check.addData("Action", "Synchro");
    send(check);
    ASSERT_TRUE(awaitUnitEvent("EVENT CheckAdminPIN"));
    send(command("Disconnect"));
    ASSERT_TRUE(awaitState(0));
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    std::vector<std::string> secrets = {"4711", "5678"};
    for (const std::string& e : m_unit->events())
        BASALT::EventText::forEachPair(e.c_str() + e.find(' ', 6) + 1, [&](const BASALT::EventText::Pair& p) {
            if (p.key == "PIN" || p.key == "ADDITIONALPIN") secrets.emplace_back(p.value);
            return true;
        });
    // The two plain PINs plus at least two values seen by the unit. Without this check, events
    // that carried no PIN would let the test pass with nothing but the plain ones examined.
    ASSERT_GE(secrets.size(), 4u);
    for (const std::string& s : secrets) {
        // Very short values would be found by chance, and an empty one is found in every text.
        if (s.size() < 4) continue;
        EXPECT_EQ(out.find(s), std::string::npos) << s;
        for (const hlib_test::LogLine& l : hlib_test::logLines()) EXPECT_EQ(l.message.find(s), std::string::npos) << s;
    }
}

// The program on its own: it prints where it listens, answers PIN requests from its own setup
// through the unit-side handlers, and keeps what a request stored, as its dump shows.
TEST_F(SyncLink, TheProgramAnswersPinRequestsFromItsOwnSetup) {
    // The unit runs as its own process because the PIN handlers read the databases of the process
    // they run in, and those of this process belong to the device.
    SpawnedUnit unit({"--work", m_folder + "/unit"});
    ASSERT_TRUE(unit.running());
    const std::string listen = unit.line();
    ASSERT_EQ(listen.rfind("LISTEN 127.0.0.", 0), 0u) << listen;
    ASSERT_EQ(listen.substr(listen.size() - 6), " 50368");
    connectTo(listen.substr(7, listen.size() - 13));
    // The unit's "Status", fetched on the way to state 4, lists its object component.
    {
        PDB::IParameterDB& status = PDB::gPDBCollection[1];
        HVariant name, id;
        (void)status.getVariant(name, status.getAddressId(PDB::UniqId(0), "ExtComponent/Name"), 0, 0, nullptr, 0);
        (void)status.getVariant(id, status.getAddressId(PDB::UniqId(0), "ExtComponent/ID"), 0, 0, nullptr, 0);
        // The results of the reads are dropped, so the type is checked before the value is used as
        // a text. A failed read then shows as a mismatch on the next line.
        const std::string text = name.getType() == HVariant::STR ? name.toString() : "";
        EXPECT_EQ(text.rfind("Velum:", 0), 0u) << text;
        EXPECT_GE(text.size(), 6u);
        EXPECT_EQ(text.substr(text.size() - 6), ":64x32") << text;
        EXPECT_EQ(id.toUInt32(), 40000u);
    }
    ASSERT_EQ(unit.control("dump"), "OK");
    const std::vector<std::string> before = unit.lines("DB DLocalSetup ");
    ASSERT_EQ(before.size(), 1u);
    clearReceived();

    const std::string ok = "CommandName=\"Re:SetAdminPIN\" Result=u0";
    TMS::AbstractMessage set = command("SetSecurity");
    (void)set.addData("OldAdminPIN", "0000");
    (void)set.addData("NewAdminPIN", "4711");
    (void)set.addData("Security", "PartialProtection");
    send(set);
    ASSERT_TRUE(awaitReceived("VDProtocol", ok)) << testing::PrintToString(received("VDProtocol"));
    // The first dump's lines are still stored. Without this, the count below would be two, and the
    // comparison would include the old line.
    unit.clearLines();
    ASSERT_EQ(unit.control("dump"), "OK");
    ASSERT_EQ(unit.lines("DB DLocalSetup ").size(), 1u);
    EXPECT_NE(unit.lines("DB DLocalSetup "), before);

    // Under partial protection an unlisted action needs the PIN just stored.
    const struct {
        const char* command;
        const char* pin;
        const char* answer;
    } cases[] = {
        {"CheckAdminPIN", "4711", "CommandName=\"Re:CheckAdminPIN\" Result=u0"},
        {"CheckAdminPIN", "1234", "CommandName=\"Re:CheckAdminPIN\" Result=u2147483662"},
        {"GetSecurity", "4711", "CommandName=\"Re:GetAdminPIN\" Result=u0 Security=\"PartialProtection\""},
        {"GetSecurity", "1234", "CommandName=\"Re:GetAdminPIN\" Result=u2147483662 Security=\"\""},
    };
    for (const auto& c : cases) {
        clearReceived();
        TMS::AbstractMessage m = command(c.command);
        (void)m.addData("InputPIN", c.pin);
        (void)m.addData("Action", "Store");
        send(m);
        EXPECT_TRUE(awaitReceived("VDProtocol", c.answer))
            << c.command << " " << c.pin << testing::PrintToString(received("VDProtocol"));
    }
    // Its events are printed ahead of the answer to the next control line.
    ASSERT_EQ(unit.control("dump"), "OK");
    // Counted since clearLines(), which came before the table: two cases for each of the two
    // commands, the refused ones included.
    EXPECT_EQ(unit.lines("EVENT CheckAdminPIN").size(), 2u);
    EXPECT_EQ(unit.lines("EVENT GetAdminPIN").size(), 2u);
    EXPECT_EQ(unit.quit(), 0);
}

// The program's "Component" database holds the object component under its component id, and
// "Status" lists it: two programs that differ only in the id differ only in those databases.
TEST_F(SyncLink, TheProgramHoldsTheObjectComponentUnderItsId) {
    std::vector<std::vector<std::string>> dumps;
    // The programs run one after the other, as each is destroyed at the end of its pass. Separate
    // work folders keep files of the first from influencing the second.
    for (const char* id : {"40000", "40001"}) {
        const std::string work = m_folder + "/unit" + id;
        std::filesystem::create_directories(work);
        SpawnedUnit unit({"--work", work, "--component-id", id});
        ASSERT_TRUE(unit.running());
        ASSERT_EQ(unit.line().rfind("LISTEN ", 0), 0u);
        ASSERT_EQ(unit.control("dump"), "OK");
        dumps.push_back(unit.lines("DB "));
        EXPECT_EQ(unit.quit(), 0);
    }
    ASSERT_EQ(dumps[0].size(), 11u);
    ASSERT_EQ(dumps[1].size(), 11u);
    // Compares line by line, relying on both programs dumping their databases in the same order.
    // "Component" and "Status" must differ, and the rest must be identical.
    for (size_t i = 0; i < 11; ++i) {
        if (dumps[0][i].rfind("DB Component ", 0) == 0 || dumps[0][i].rfind("DB Status ", 0) == 0)
            EXPECT_NE(dumps[0][i], dumps[1][i]);
        else
            EXPECT_EQ(dumps[0][i], dumps[1][i]);
    }
}

// The sequence from state 4 to online and back, by remote component and by directory step: which
// directory row starts, whether state 8 is passed, and who applies the configuration there.
TEST_F(SyncLink, TheSequenceByComponentAndDirection) {
    startUnit();
    connect();
    // The rows follow 6 + (id - 40000) / 1000 in whole numbers: 45999 gives 6 + 5 = 11 and 49999
    // gives 6 + 9 = 15. The ids 39999 and 50000 lie just outside the range and start no row. The
    // last case shows that "true" does not count as "True".
    const struct {
        uint32 remote;
        const char* direction;
        const char* withDirSync;
        int row;  // the one directory row started, -1 for none
    } cases[] = {
        {40000, "ServerToClient", "False", 6},  {45999, "ServerToClient", "False", 11},
        {49999, "ServerToClient", "False", 15}, {39999, "ServerToClient", "False", -1},
        {50000, "ServerToClient", "False", -1}, {40000, "ServerToClient", "True", 6},
        {40000, "ClientToServer", "True", 6},   {40000, "ServerToClient", "true", 6},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.remote) + " " + c.direction + " " + c.withDirSync;
        clearReceived();
        m_unit->clearEvents();
        prepare(c.remote, c.direction);
        startSync(c.withDirSync);
        if (c.row < 0) {
            // No directory: state 7 waits for the unit's next change, here one the unit makes.
            ASSERT_TRUE(awaitState(6)) << what;
            // State 6 is also passed through on the normal way, so the pause shows that the device
            // really stays there until the unit changes something.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(m_sync.editorState(), 6u) << what;
            EXPECT_EQ(m_unit->control("associate Setup"), "OK") << what;
        }
        ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"DirectorySynchronized\"")) << what;
        EXPECT_EQ(m_sync.editorState(), 7u) << what;
        // Looks at every row, not just the expected one, and does so on "Sync", which owns them.
        // With row -1, no row may have been started.
        m_sync.runOnThread([&] {
            for (unsigned n = 0; n < BasaltClientSyncThread::kDirectoryRows; ++n)
                EXPECT_EQ(m_sync.directoryStarted(n), static_cast<int>(n) == c.row) << what << " row " << n;
        });
        send([] { return command("Re:DirectorySynchronized"); }, "DeviceControl");
        if (std::string(c.withDirSync) == "True") {
            ASSERT_TRUE(awaitState(8)) << what;
            // The receiving end applies the configuration. From server to client that is the
            // device, whose control thread the test plays. In the other direction the fake unit
            // answers on its own, so the test sends nothing.
            if (std::string(c.direction) == "ServerToClient") {
                // The device applies the unit's configuration; the unit is not asked.
                ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"ApplyConfig\" UnitId=i0")) << what;
                EXPECT_TRUE(unitEvents("EVENT ApplyConfig").empty()) << what;
                send([] { return command("Re:ApplyConfig"); }, "DeviceControl");
            } else {
                ASSERT_TRUE(awaitUnitEvent("EVENT ApplyConfig")) << what;
            }
        }
        ASSERT_TRUE(awaitState(10)) << what << " at " << m_sync.editorState();
        EXPECT_TRUE(awaitReceived("VelumOscServer", progress(0, 100))) << what;
        if (std::string(c.withDirSync) != "True") {
            for (const std::string& r : received("DeviceControl"))
                EXPECT_EQ(r.find("ApplyConfig"), std::string::npos) << what;
            EXPECT_TRUE(unitEvents("EVENT ApplyConfig").empty()) << what;
        }

        // Returns to state 4, where prepare() of the next case begins.
        send(command("Asynchronous"));
        ASSERT_TRUE(awaitState(4)) << what;
        EXPECT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:Asynchronous\" Progress=i100 Result=i0")) << what;
    }
}

// A row still winding down its last exchange when the next one starts is started once it is idle,
// though the unit reports nothing then.
TEST_F(SyncLink, ARowStillWindingDownIsStartedOnceIdle) {
    startUnit();
    connect();
    prepare();
    startSync("False");
    ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"DirectorySynchronized\""));
    send([] { return command("Re:DirectorySynchronized"); }, "DeviceControl");
    ASSERT_TRUE(awaitState(10));

    // Without the periodic pass the stopped row cannot wind down.
    auto& periodic = m_sync.timers().getTimer(BasaltClientSyncThread::TIMER_PERIODIC);
    // Stopped on "Sync" itself, as the timers belong to that thread. The row started above can
    // then not finish winding down, which holds the situation under test for as long as needed.
    m_sync.runOnThread([&] { EXPECT_EQ(periodic.stop(), 0u); });
    send(command("Asynchronous"));
    ASSERT_TRUE(awaitState(4));
    clearReceived();
    prepare();
    startSync("False");
    ASSERT_TRUE(awaitState(6));
    // Shows that the start is held back while the row is busy, and not just slow to happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_sync.editorState(), 6u);

    // From here the periodic pass alone moves things on: it lets the row wind down and then starts
    // it. The default remote id 40000 stands for row 6, checked below.
    m_sync.runOnThread([&] { EXPECT_EQ(periodic.start(), 0u); });
    ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"DirectorySynchronized\""));
    m_sync.runOnThread([&] { EXPECT_TRUE(m_sync.directoryStarted(6)); });
}

// Steps asked outside their states change nothing; an abort brings state 4 back with its reports.
TEST_F(SyncLink, StepsOutsideTheirStatesChangeNothing) {
    startUnit();
    connect();
    // The link's own reports come after state 4; they must not be taken for the steps' answers.
    ASSERT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:Connect\" Result=i0"));
    ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"PDBSynchronizedTemporarily\""));
    const auto outOfState = [&](uint32 state) {
        clearReceived();
        for (const char* step : {"StartSync", "Re:DirectorySynchronized", "Re:ApplyConfig"}) {
            // In state 5 "StartSync" is the proper next step and would move the sequence on.
            if (state == 5 && std::string(step) == "StartSync") continue;
            send(
                [&] {
                    TMS::AbstractMessage m = command(step);
                    (void)m.addData("WithDirSync", "True");
                    return m;
                },
                "DeviceControl");
        }
        // The empty job queues up behind the three commands, so they have been handled when it
        // returns. The pause after it leaves time for answers to reach the recording threads.
        m_sync.runOnThread([] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(m_sync.editorState(), state);
        EXPECT_TRUE(received("DeviceControl").empty()) << testing::PrintToString(received("DeviceControl"));
        EXPECT_TRUE(received("VDProtocol").empty()) << testing::PrintToString(received("VDProtocol"));
    };
    outOfState(4);
    prepare();
    outOfState(5);

    // Entering state 4 again reports it again.
    clearReceived();
    send(command("abort"));
    ASSERT_TRUE(awaitState(4));
    EXPECT_TRUE(awaitReceived("DeviceControl", "CommandName=\"PDBSynchronizedTemporarily\""));
    EXPECT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:Connect\" Result=i0"));
}

// Each relay's event exactly as the maker builds it from the command's fields, in their order.
TEST_F(SyncLink, RelaysCarryExactlyTheirFields) {
    startUnit();
    connect();
    using Make = std::function<uint32(std::string&, std::string&)>;
    using Fill = std::function<void(TMS::AbstractMessage&)>;
    OSSUPPORT::DstInfo dst;
    dst.enable = true;
    dst.type = 0x34;  // of 0x1234, its low byte
    // Numbers the texts in the order in which the command's twelve fields are numbered further
    // down, so two fields that changed places would give a different event.
    for (int i = 0; i < OSSUPPORT::DstInfo::kOffsetHour; ++i) dst.texts[i] = std::to_string(i + 1);
    dst.texts[OSSUPPORT::DstInfo::kOffsetHour] = "-2";
    dst.texts[OSSUPPORT::DstInfo::kOffsetMinute] = "30";
    // Each case fills the command and builds the expected event from the same values. The two
    // "SetSDPlay" cases also cover missing fields, which count as 0 and false, and an "IsFource"
    // of 2, which counts as true.
    const struct {
        const char* command;
        Fill fill;
        Make make;
    } cases[] = {
        {"SetNetworkSetting",
         [](TMS::AbstractMessage& m) {
             (void)m.addData("UnitID", 7u);
             (void)m.addData("KRVIPMode", "Static");
             (void)m.addData("KRVStaticIP", "192.168.0.10");
             (void)m.addData("KRVStaticNetmask", "255.255.255.0");
             (void)m.addData("KRVStaticGateway", "192.168.0.1");
         },
         [](std::string& n, std::string& t) {
             return BASALT::BasaltEventMaker::setNetworkSetting(n, t, 7, "Static", "192.168.0.10", "255.255.255.0",
                                                                "192.168.0.1");
         }},
        {"SetIPAddress",
         [](TMS::AbstractMessage& m) {
             // Nearly every text is different, so an address put into the wrong field shows up in
             // the event.
             const char* texts[][2] = {{"KRVIPMode", "DHCP"},          {"KRVStaticIP", "10.0.0.2"},
                                       {"KRVStaticNetmask", "255.0.0.0"}, {"KRVStaticGateway", "10.0.0.1"},
                                       {"KRVDnsServer", "10.0.0.53"},   {"DeviceIPMode", "Static"},
                                       {"DeviceStaticIP", "10.0.1.2"},   {"DeviceStaticNetmask", "255.255.0.0"},
                                       {"DeviceStaticGateway", "10.0.1.1"}, {"DeviceDnsServer", "10.0.1.53"},
                                       {"DanteIPMode", "Auto"},          {"DanteStaticIP", "169.254.0.2"},
                                       {"DanteStaticNetmask", "255.255.0.0"}};
             for (const auto& kv : texts) (void)m.addData(kv[0], kv[1]);
             (void)m.addData("KRVDHCPExist", 1u);
             (void)m.addData("DeviceDHCPExist", 0u);
         },
         [](std::string& n, std::string& t) {
             return BASALT::BasaltEventMaker::setIPSetting(n, t, "DHCP", "10.0.0.2", "255.0.0.0", "10.0.0.1",
                                                           "10.0.0.53", 1, "Static", "10.0.1.2", "255.255.0.0",
                                                           "10.0.1.1", "10.0.1.53", 0, "Auto", "169.254.0.2",
                                                           "255.255.0.0");
         }},
        {"SetClock",
         [](TMS::AbstractMessage& m) {
             (void)m.addData("NtpOn", 1u);
             (void)m.addData("NtpType", 2u);
             (void)m.addData("HostAddress", "ntp.example");
             (void)m.addData("IPAddress", "192.0.2.5");
             (void)m.addData("CityName", "Zurich");
             (void)m.addData("Offset", int32(-60));
         },
         [](std::string& n, std::string& t) {
             return BASALT::BasaltEventMaker::setClockRequest(n, t, 1, 2, "ntp.example", "192.0.2.5", "Zurich", -60);
         }},
        {"SetDST",
         [](TMS::AbstractMessage& m) {
             static const char* const keys[] = {"StartMonth",   "StartDay",   "StartDayOfWeek", "StartWeek",
                                                "StartHour",    "StartMinute", "EndMonth",      "EndDay",
                                                "EndDayOfWeek", "EndWeek",    "EndHour",        "EndMinute"};
             (void)m.addData("Enable", 5u);
             (void)m.addData("Type", 0x1234u);
             for (uint32 i = 0; i < 12; ++i) (void)m.addData(keys[i], i + 1);
             (void)m.addData("OffsetHour", int32(-2));
             (void)m.addData("OffsetMinute", 30u);
         },
         [&dst](std::string& n, std::string& t) { return BASALT::BasaltEventMaker::setDSTRequest(n, t, dst); }},
        {"SetSDPlay", [](TMS::AbstractMessage& m) { (void)m.addData("Operation", "Stop"); },
         [](std::string& n, std::string& t) { return BASALT::BasaltEventMaker::setSDPlayEvent(n, t, "Stop", 0, false); }},
        {"SetSDPlay",
         [](TMS::AbstractMessage& m) {
             (void)m.addData("Operation", "Play");
             (void)m.addData("SongNumber", 3u);
             (void)m.addData("IsFource", 2u);
         },
         [](std::string& n, std::string& t) { return BASALT::BasaltEventMaker::setSDPlayEvent(n, t, "Play", 3, true); }},
        {"Snapshot",
         [](TMS::AbstractMessage& m) {
             (void)m.addData("Operation", "Edit");
             (void)m.addData("Status", "End");
             (void)m.addData("Handle", "h1");
             (void)m.addData("Number", 4u);
         },
         [](std::string& n, std::string& t) {
             return BASALT::BasaltEventMaker::notifySnapshotEvent(n, t, "Edit", "h1", 4);
         }},
    };
    for (const auto& c : cases) {
        m_unit->clearEvents();
        TMS::AbstractMessage m = command(c.command);
        c.fill(m);
        // The expected text is made twice, before the command is sent and after its event has
        // arrived, to enclose the moment at which the device made its own.
        std::string name, before, after;
        ASSERT_EQ(c.make(name, before), 0u) << c.command;
        send(m);
        ASSERT_TRUE(awaitUnitEvent("EVENT " + name)) << c.command;
        ASSERT_EQ(c.make(name, after), 0u) << c.command;
        // The clock's text carries the time of the call: it may have moved on by a second.
        const std::string got = unitEvents("EVENT " + name).front();
        EXPECT_TRUE(got == "EVENT " + name + " " + before || got == "EVENT " + name + " " + after)
            << c.command << "\n" << got << "\n" << before;
    }
}

// The unit's PIN answers travel as the digest of the result word; a number never counts.
TEST_F(SyncLink, PinAnswersAreJudgedByTheirDigest) {
    startUnit();
    connect();
    // Builds the answer a unit would give for a word: the maker receives the word's digest, not
    // the word.
    const auto answerOf = [](const char* word) {
        std::string name, text;
        EXPECT_EQ(BASALT::BasaltEventMaker::reSetAdminPIN(name, text,
                                                          BASALT::BasaltEventExecutor::scrambledHash(HVariant(word))),
                  0u);
        return text;
    };
    // The last case is a well-formed answer whose result is not the digest of "OK". It is judged
    // like a refusal.
    const struct {
        std::string answer;
        uint32 result;
    } cases[] = {{answerOf("OK"), 0}, {answerOf("NG"), 0x8000000Eu}, {"RESULT:0102", 0x8000000Eu}};
    for (const auto& c : cases) {
        clearReceived();
        // Set anew in each pass, because a scripted answer is taken once.
        ASSERT_EQ(m_unit->control("answer SetAdminPIN " + c.answer), "OK");
        TMS::AbstractMessage set = command("SetSecurity");
        (void)set.addData("OldAdminPIN", "0000");
        (void)set.addData("NewAdminPIN", "4711");
        (void)set.addData("Security", "FullProtection");
        send(set);
        EXPECT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:SetAdminPIN\" Result=u" + std::to_string(c.result)))
            << c.answer << testing::PrintToString(received("VDProtocol"));
    }
    // An answer whose result is not a text at all.
    clearReceived();
    // The number 0 would mean success elsewhere. As it is not a text it gives 0x80000000, which
    // also differs from the 0x8000000E of a refused PIN.
    TMS::AbstractMessage numeric = command("Re:SetAdminPIN");
    (void)numeric.addData("Result", 0u);
    send(numeric);
    EXPECT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:SetAdminPIN\" Result=u2147483648"));
}

// The three ways out of a sequence: back to state 4, off the link, and the unit's abort.
TEST_F(SyncLink, AsynchronousDisconnectAndTheUnitsAbort) {
    startUnit();
    connect();
    prepare();
    clearReceived();
    send(command("abort"));
    ASSERT_TRUE(awaitUnitEvent("EVENT AbortSynchronize"));
    bool reported = false;
    EXPECT_TRUE(tms_test::eventually([&] {
        // Accepts a result that starts with 2 but not with 2147, which tells the abort's small
        // number from the failure codes around 2147483648. The flag keeps its value over the
        // polls.
        for (const std::string& r : received("VelumOscServer"))
            reported = reported || (r.find("Re:Synchronize") != std::string::npos && r.find("Result=u2") != std::string::npos &&
                                    r.find("Result=u2147") == std::string::npos);
        return reported;
    })) << testing::PrintToString(received("VelumOscServer"));
    ASSERT_TRUE(awaitState(4));

    // Going back to state 4 that way is for an online device only; the reply comes anyway.
    prepare();
    clearReceived();
    m_unit->clearEvents();
    send(command("Asynchronous"));
    EXPECT_TRUE(awaitReceived("VDProtocol", "CommandName=\"Re:Asynchronous\" Progress=i100 Result=i0"));
    // The reply comes although nothing was undone: the preparation stands, and the unit is not
    // told to clear the client type.
    EXPECT_EQ(m_sync.editorState(), 5u);
    EXPECT_TRUE(unitEvents("EVENT ClearClientType").empty());

    clearReceived();
    send(command("Disconnect"));
    ASSERT_TRUE(awaitState(0));
    EXPECT_TRUE(awaitReceived("VelumOscServer", "CommandName=\"Re:Disconnect\" Progress=i100 Result=u0"));
    // Off the link the relays are dropped.
    m_unit->clearEvents();
    send(command("Identify"));
    // Returns once "Identify" has been handled, so the pause after it only has to cover an event
    // on its way to the unit.
    m_sync.runOnThread([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(unitEvents("EVENT Identify").empty());
}

// The directory status travels only when it changes; a link drop zeroes both directions' records
// and remembers the zero, so an idle reconnection sends nothing.
TEST_F(SyncLink, TheDirectoryStatusTravelsOnlyWhenItChanges) {
    PDB::IParameterDB& status = PDB::gPDBCollection[1];
    const auto read = [&](const std::string& address) {
        HVariant v;
        (void)status.getVariant(v, status.getAddressId(PDB::UniqId(0), address.c_str()), 0, 0, nullptr, 0);
        return v.toUInt32();
    };
    const auto write = [&](const std::string& address, uint32 value) {
        ASSERT_EQ(status.setVariant(status.getAddressId(PDB::UniqId(0), address.c_str()), 0, 0, HVariant(value), 255),
                  0u)
            << address;
    };
    startUnit();
    connect();
    // Two steps of the clock, each with time for the 50 ms timer, so the periodic pass has had the
    // chance to send a status if it wanted to.
    advanceTicks(1000);
    EXPECT_TRUE(unitEvents("EVENT NotifyDirSyncStatus").empty());

    const char* const counts[] = {"ParameterSet/InitSyncNum", "Snapshot/RequestedNum", "Library/RequestedNum"};
    for (const char* c : counts) {
        // Different values for the two directions, both not zero, so the zeros read after the drop
        // must come from the clearing.
        write(std::string("DirSyncTo/") + c, 3);
        write(std::string("DirSyncFrom/") + c, 1);
    }
    EXPECT_EQ(m_unit->control("close"), "OK");
    ASSERT_TRUE(awaitState(0));
    for (const char* c : counts) {
        EXPECT_EQ(read(std::string("DirSyncTo/") + c), 0u) << c;
        EXPECT_EQ(read(std::string("DirSyncFrom/") + c), 0u) << c;
    }

    // Leaves out whatever was sent for the counts written above. What remains to be checked is the
    // new connection, which starts from the remembered zeros.
    m_unit->clearEvents();
    connect();
    advanceTicks(1000);
    EXPECT_TRUE(unitEvents("EVENT NotifyDirSyncStatus").empty());
}

// The ten scene rows share one folder and one listing of it: a file there is listed once by each
// row, goes from each when removed, and reaches the unit through a scene row as it is.
TEST_F(SyncLink, TheSceneRowsShareOneListingOfTheSceneFolder) {
    startUnit();
    connect();
    const std::string folder = BASALT::getRealDirPath(6);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    // Per scene row: its listing's name, its folder and how often it lists name.
    const auto rows = [&](const char* name) {
        std::vector<std::string> out;
        m_sync.runOnThread([&] {
            // Rows 6 to the last are the ten scene rows. The listings are read on "Sync", which
            // keeps them up to date.
            for (unsigned n = 6; n < BasaltClientSyncThread::kDirectoryRows; ++n) {
                const FILECACHE::VDir* dir = m_sync.directoryListing(n);
                if (dir == nullptr) {
                    out.emplace_back("none");
                    continue;
                }
                int count = 0;
                for (auto it = dir->find(FILECACHE::VDir::FIND_FILES, "*"); it != dir->end();
                     it = dir->findNext(FILECACHE::VDir::FIND_FILES, "*", it))
                    count += std::string((*it)->name()) == name ? 1 : 0;
                // One line per row, such as "SnapshotNTV", the folder and 1. The path is brought
                // to canonical form here and in the expected lines, so a symbolic link in the
                // temporary path makes no difference.
                out.push_back(dir->name() + " " + std::filesystem::weakly_canonical(dir->currentDir()).string() + " " +
                              std::to_string(count));
            }
        });
        return out;
    };
    const auto expected = [&](int count) {
        return std::vector<std::string>(
            10, "SnapshotNTV " + std::filesystem::weakly_canonical(folder).string() + " " + std::to_string(count));
    };
    // Contains bytes that are not plain text, so a conversion on the way to the unit would be
    // noticed.
    const std::string content = "scene bytes \x01\x02\xFF";
    {
        // The inner block closes the file, and so writes it out completely, before the listings
        // are polled.
        std::ofstream out(folder + "/Hall.vlms", std::ios::binary);
        out << content;
    }
    EXPECT_TRUE(tms_test::eventually([&] { return rows("Hall.vlms") == expected(1); }));
    // Repeats the comparison after the poll, because a failure here prints the rows as they are,
    // which the poll does not.
    EXPECT_EQ(rows("Hall.vlms"), expected(1)) << "listing of " << folder;
    // The rows' own listings are untouched: row 5 still lists its own folder.
    m_sync.runOnThread([&] {
        const FILECACHE::VDir* other = m_sync.directoryListing(5);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->name(), "FileStorage");
    });

    // Through scene row 11 (component 45000) to the unit, byte for byte.
    prepare(45000, "ClientToServer");
    startSync("False");
    ASSERT_TRUE(awaitReceived("DeviceControl", "CommandName=\"DirectorySynchronized\""));
    // The unit may still be writing when the device reports its directories done, so the file is
    // polled. It reads as empty until it exists.
    EXPECT_TRUE(tms_test::eventually([&] { return readFile(m_folder + "/unit/SnapshotNTV/Hall.vlms") == content; }));
    send([] { return command("Re:DirectorySynchronized"); }, "DeviceControl");
    ASSERT_TRUE(awaitState(10));
    // Ends the exchange first, so the removal below tests the listings alone and not a running
    // transfer.
    send(command("Asynchronous"));
    ASSERT_TRUE(awaitState(4));

    std::filesystem::remove(folder + "/Hall.vlms");
    EXPECT_TRUE(tms_test::eventually([&] { return rows("Hall.vlms") == expected(0); }));
    EXPECT_EQ(rows("Hall.vlms"), expected(0));
}

}  // namespace
