// The device control thread at run time: its timers, its reaction to changed parameters, its local
// events and the hooks of the memory events and the run mode, each scenario in a process of its own
// (devicecontrol_TestSystem.h) and driven as the system drives it.
#include "KRVExternalEventTxCollection.h"
#include "common_BasaltExpression.h"
#include "common_BasaltLocalFileLists.h"
#include "common_KRVEditFlagFunc.h"
#include "devicecontrol_TestSystem.h"
#include "kestrel_AudioComponent.h"
#include "linkgroup_LinkGroupAPI.h"
#include "logic_LogicComponentCollection.h"
#include "macbar_Identity.h"
#include "mmsf_FileList.h"
#include "oak_JuniperProjectFile.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "prmset_ParameterSetFacade.h"
#include "updateaccessor_BasaltUpdateAccessor.h"
#include "vsock_wrappedSocket.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <regex>

using namespace dctest;
namespace fs = std::filesystem;

namespace {

// These numbers index PDB::gPDBCollection directly, so they must follow the order of that
// collection. kFadeTime is the copy of the component elements in which fades move, kComponent the
// original that receives the target value at once.
constexpr uint32 kStatus = 1, kSetup = 2, kServerSetup = 3, kLocalSetup = 4, kComponent = 10, kFadeTime = 11;

// The scenarios below call this from jobs run on the control thread, so the facade is not used
// there from the test's own thread at the same time.
PRMSET::ParameterSetFacade& facade() {
    return PRMSET::ParameterSetFacade::getInstance();
}

// The backups' due marks as the thread sees them.
struct Pending {
    // A default-constructed Pending means that no memory is due, which the tests use as an
    // expected value. The order system, setup, current is the one the case tables rely on when
    // they write {false, true, false} for "setup only".
    bool system = false, setup = false, current = false;
    bool operator==(const Pending& o) const {
        return system == o.system && setup == o.setup && current == o.current;
    }
};

// Takes a snapshot of the three marks. Callers run it on the control thread, which also changes
// the marks, so the three values belong to one moment.
Pending pending(const BasaltDeviceControlThread& dc) {
    return Pending{dc.systemBackup().isPending(), dc.setupBackup().isPending(),
                   dc.currentBackup().isPending()};
}

// On the thread: every backup written, so that none is due.
void clearPending(BasaltDeviceControlThread& dc) {
    // The accessors hand out const references while backupForcely changes its object, hence the
    // cast. Every call really writes a backup, so this helper has no place in a scenario that
    // checks whether a backup file exists.
    for (const KRV::KRVBackupFunc* b : {&dc.systemBackup(), &dc.setupBackup(), &dc.currentBackup()})
        (void)const_cast<KRV::KRVBackupFunc*>(b)->backupForcely();
}

// An exported counter or record of a loaded test type.
void* testTypeSymbol(const char* library, const char* symbol) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process. The lookup
    // therefore reaches the counters of the very instance the program works with, and a null
    // result means that the type was not loaded; a plain dlopen would hide that by loading it.
    void* module = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    void* s = module != nullptr ? dlsym(module, symbol) : nullptr;
    // Gives back just the reference taken above. The symbol stays usable after this because the
    // program holds its own reference to the library.
    if (module != nullptr)
        (void)dlclose(module);
    return s;
}

// Builds the file name a test type is loaded under, for example "GPIIn" gives
// "<folder>/libGPIIn_1.so".
std::string typePath(const char* name) {
    return std::string(DEVICECONTROL_TEST_TYPES) + "/lib" + name + "_1.so";
}

// Returns -1 when the library or its counter cannot be found. That value never changes, so a test
// for "does not run" has to check for a non-negative count as well.
int probeLogicRuns() {
    auto f = reinterpret_cast<int (*)()>(testTypeSymbol(PROBE_TEST_TYPE, "testComponentLogicRuns"));
    return f != nullptr ? f() : -1;
}

// The messages a recording logic type received, one "command a b value" line each.
std::string receivedBy(const char* type) {
    // The exported function is called twice: first without a buffer to learn the length of the
    // text, then with a buffer one byte longer, for the terminator.
    auto f = reinterpret_cast<int (*)(char*, int)>(
        testTypeSymbol(typePath(type).c_str(), "testComponentReceivedMessages"));
    // A text that no expected message list equals, so a missing type shows up as a failed
    // comparison and not as an empty list.
    if (f == nullptr)
        return "<not loaded>";
    std::vector<char> text(static_cast<size_t>(f(nullptr, 0)) + 1);
    (void)f(text.data(), static_cast<int>(text.size()));
    return text.data();
}

bool fileExists(const std::string& path) {
    return fs::exists(path);
}

// Asks the product information for the folder at the time of the call, so it is used once the
// scenario has entered its own folder.
std::string backupPath(BASALT::DataDirId folder, const char* file) {
    return BASALT::BasaltProductInfo::getInstance().dataPath(folder) + "/" + file;
}

} // namespace

// ---- periodic work --------------------------------------------------------------------------

// A backup falls due 10 s after the change that asked for it; while a project is saved or loaded it
// waits, and the first tick after the project work writes it.
TEST_F(DeviceControlDeathTest, DueBackupsWaitForTheProjectWork) {
    // EXPECT_EXIT runs this lambda in a child process, and whatever finish() returns becomes the
    // exit status. The numbers given to check() mark the places in the scenario, so each keeps its
    // own.
    auto scenario = [] {
        enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // Set before the start, so that the project work is already under way when the thread
        // reaches its running stage and marks the memories.
        check(JUNIPER::ProjectFileDefine::updateProccesingState(JUNIPER::PROJECT_PROC_PROCESSING) == 0, 1);
        System s;
        s.start();
        // Running, the thread reports a project change: every memory falls due.
        check(s.reaches(kRunning), 2);
        // The reference for the wait below. It is taken as soon as the stage is reached, before
        // the polling for the marks, so the time that polling needs does not lengthen the twelve
        // seconds.
        const auto running = std::chrono::steady_clock::now();
        const std::string files[3] = {backupPath(BASALT::DATA_SYSTEM, "SystemBackupFile.bup"),
                                      backupPath(BASALT::DATA_SETUP, "SetupBackupFile.bup"),
                                      backupPath(BASALT::DATA_CURRENT, "CurrentBackupFile.bup")};
        Pending due;
        // The marks are read through a job on the thread in every round. All three have to be set,
        // because a memory that was never due would make the later check for a missing file pass
        // for nothing.
        check(eventually([&] {
                  (void)s.dc.runOnThread([&] { due = pending(s.dc); });
                  return due == Pending{true, true, true};
              }),
              3);
        // Two seconds past the delay, a written backup would have to be there.
        std::this_thread::sleep_until(running + std::chrono::seconds(12));
        for (const std::string& f : files)
            check(!fileExists(f), 4);
        (void)s.dc.runOnThread([&] { due = pending(s.dc); });
        // A missing file could also mean that the request was dropped. The marks must still be
        // set, which shows that the backups are waiting.
        check(due == (Pending{true, true, true}), 5);
        check(JUNIPER::ProjectFileDefine::updateProccesingState(JUNIPER::PROJECT_PROC_NONE) == 0, 6);
        check(
            eventually([&] { return fileExists(files[0]) && fileExists(files[1]) && fileExists(files[2]); }),
            7);
        (void)s.dc.runOnThread([&] { due = pending(s.dc); });
        // Writing the files must also clear the marks; Pending{} stands for no memory due.
        check(due == Pending{}, 8);
        s.stop();
        // _exit leaves without running destructors or exit handlers, so the system has to be
        // stopped explicitly first: the destructor of s does not run.
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// List changes within one second are told once (memory event 2); a rescanned folder reloads the
// sets and snapshots from their files.
TEST_F(DeviceControlDeathTest, ListChangesAreToldOnceASecond) {
    auto scenario = [] {
        runScenario("EDITOR", kRunning, [&](System& s) {
            PRMSET::ParameterSetHandle set;
            // The set is created in a job on the thread. Its creation can itself be told as a list
            // change, which is why the scenario waits for silence before it counts.
            check(s.dc.runOnThread([&] {
                check(facade().createParameterSet(1, "A", 255) == 0, 2);
                set = facade().find(1);
            }),
                  3);
            // Quiet: no list change for two seconds.
            size_t told = s.sync.eventCount(2);
            // staysFalse succeeds when the count has not moved for 2000 ms, and this ends the
            // loop. Otherwise the count is read again, at most 30 times. Without this quiet start,
            // a late event of the creation above would be taken for one of the cases.
            for (int i = 0; i < 30 && !staysFalse([&] { return s.sync.eventCount(2) != told; }, 2000); ++i)
                told = s.sync.eventCount(2);
            // Writes the comment into the info database in memory and saves nothing, so the set's
            // file keeps its empty comment. That difference is what later tells a reload from no
            // reload. It has to be called from a job on the thread.
            auto editComment = [&] {
                PDB::IParameterDB& info = facade().parameterSetInfo(set);
                return info.setString(info.getAddressId(PDB::UniqId(0), "Info/Comment"), 0, 0, "edited",
                                      255) == 0;
            };
            // Moves onto the thread by itself, unlike editComment, which expects its caller to be
            // there already.
            auto comment = [&] {
                std::string text;
                (void)s.dc.runOnThread([&] {
                    const PDB::IParameterDB& info = facade().parameterSetInfo(set);
                    HVariant v;
                    (void)info.getVariant(v, info.getAddressId(PDB::UniqId(0), "Info/Comment"), 0, 0, nullptr,
                                          0);
                    text = v.toStdString();
                });
                return text;
            };
            struct Case {
                // The last change of a burst of three. The first two are the same in both cases,
                // so the difference in the comment comes from this one alone.
                PRMSET::PRMSET_ACTION third;
                const char* comment;
            };
            // Without a rescan the edit in memory stays; with one the file's text comes back.
            const Case cases[] = {{PRMSET::PARAMETERSET_MODIFIED, "edited"},
                                  {PRMSET::SNAPSHOT_DIR_RESCANNED, ""}};
            // Each case uses the numbers code to code + 4 and then moves on by 10, so a failure
            // names its place: 23 is the second case, where more than one event was told.
            int code = 10;
            for (const Case& c : cases) {
                // The edit and the three notifications run in one job. The thread's periodic work
                // cannot come between them and tell the burst in two parts.
                check(s.dc.runOnThread([&] {
                    check(editComment(), code);
                    (void)s.dc.onSnapshotOperated(set, 1, PRMSET::SNAPSHOT_MODIFIED, 0);
                    (void)s.dc.onParameterSetOperated(set, PRMSET::PARAMETERSET_ADDED_OR_REMOVED, 0);
                    // Actions below SNAPSHOT_MODIFIED go to the callback for sets, the others to
                    // the one for snapshots. This choice depends on the order of the enumerators.
                    if (c.third < PRMSET::SNAPSHOT_MODIFIED)
                        (void)s.dc.onParameterSetOperated(set, c.third, 0);
                    else
                        (void)s.dc.onSnapshotOperated(set, 1, c.third, 0);
                }),
                      code + 1);
                // First the one event has to arrive, then 1500 ms must pass without another. That
                // is longer than the one-second period, so a change told a second time in the next
                // period would be seen.
                check(eventually([&] { return s.sync.eventCount(2) == told + 1; }), code + 2);
                check(staysFalse([&] { return s.sync.eventCount(2) != told + 1; }, 1500), code + 3);
                // The new count is the starting point of the next case, which again expects
                // exactly one more.
                told = s.sync.eventCount(2);
                // Read after the event has been told and the quiet time has passed, so a reload
                // belonging to this burst has had its time.
                check(comment() == c.comment, code + 4);
                code += 10;
            }
        });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// A recalled snapshot with a fade moves the fade copy step by step, one step per 50 ms tick. The
// selector's own level fades in the fade copy: a write there is not handed back to the fades.
TEST_F(DeviceControlDeathTest, FadesAdvanceOnTheirTick) {
    auto scenario = [] {
        enterFreshFolder("EDITOR", dataWithTestTypes());
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // A fade steps by its parameter's value rule, as the program's root makes them.
        check(BASALT::initializeExpressionCollection() == 0, 20);
        System s(SystemOptions().with({"VDProtocol"}));
        s.start();
        check(s.reaches(kRunning), 1);
        check(addTestComponent(s, "SourceSelector", 9, 4, 1), 2);
        const char* const level = "SelectedSourceLevel";
        PRMSET::ParameterSetHandle set;
        check(s.dc.runOnThread([&] {
            // The snapshot must hold -1000, so the level is set before storeSnapshot. After the
            // store it is moved to -9000, which leaves the recall a distance of 8000 to fade over.
            // The parameter joins the set before the store for the same reason.
            check(setElement(kComponent, 9, level, HVariant(-1000)), 3);
            check(facade().createParameterSet(1, "A", 255) == 0, 4);
            set = facade().find(1);
            check(!HLIB_FAILED(facade().addParameter(set, PDB::UniqId(9), level, 0, 0, 255)), 5);
            check(facade().storeSnapshot(set, 1, "one", 255) == 0, 6);
            PDB::IParameterDB& info = facade().snapshotInfo(set, 1);
            (void)info.setUInt32(info.getAddressId(PDB::UniqId(0), "Fading/On"), 0, 0, 1, 255);
            // Tenths of a second.
            (void)info.setUInt32(info.getAddressId(PDB::UniqId(0), "Fading/FadeTime"), 0, 0, 40, 255);
            // FadeTime 40 in tenths of a second is a fade of 4 s. With one step per 50 ms tick
            // that makes about 80 steps, enough for the polling below to catch a value on its way.
            check(facade().updateSnapshotInfo(set, 1, 255) == 0, 7);
            check(setElement(kComponent, 9, level, HVariant(-9000)), 8);
        }),
              9);
        // The fade copy has to have followed the original to -9000 before the recall. Otherwise
        // the fade could start from another value and the range check below would prove little.
        check(eventually([&] { return element(kFadeTime, 9, level) == HVariant(-9000); }), 10);
        // The recall is sent as a command, the set being named by the bytes of its uuid, and is
        // not called directly. It thus takes the path of a request from outside the thread.
        check(command(s, s.sync, "recallSnapshot",
                      {{"Handle", HVariant(set.uuid(), set.uuidSize())},
                       {"Number", HVariant(1u)},
                       {"Factor", HVariant(255u)}}),
              11);
        // The original has the snapshot's value as soon as the recall is done; only the fade copy
        // takes its time.
        check(element(kComponent, 9, level) == HVariant(-1000), 12);
        // The bounds lie 100 inside both end values. Neither the start, -9000, nor the target,
        // -1000, can pass, so the check needs a value in between and fails if the copy jumps.
        check(eventually([&] {
                  const int32 v = element(kFadeTime, 9, level).toInt32();
                  return v > -8900 && v < -1100;
              }),
              13);
        check(eventually([&] { return element(kFadeTime, 9, level) == HVariant(-1000); }), 14);
        // A write of the fade copy is handed back to the original, but not the selector's level.
        check(setElement(kFadeTime, 9, "Gain", HVariant(7)), 15);
        // "Gain" is the counterpart to the level: the same component and the same copy, but here
        // the write of 7 must arrive in the original.
        check(eventually([] { return element(kComponent, 9, "Gain") == HVariant(7); }), 16);
        // The change pass is called directly, in a job after the write. Without it, the unchanged
        // original checked next might only mean that the pass had not come yet.
        check(setElement(kFadeTime, 9, level, HVariant(-300)) &&
                  s.dc.runOnThread([&] { (void)s.dc.onChangePDBParam(); }),
              17);
        check(element(kComponent, 9, level) == HVariant(-1000), 18);
        // The rule is the selector's alone: in one pass with it, other components' elements at
        // the level's own address index ("Direction" of an output type) are handed back.
        check(addTestComponent(s, "GPIOut", 3, 4, 1) && addTestComponent(s, "GPIOut", 12, 4, 1), 19);
        // The two start values differ, so the comparison below fails if the job that looks up the
        // indexes did not run.
        uint32 sameIndex = 0, levelIndex = 1;
        check(s.dc.runOnThread([&] {
            PDB::IParameterDB& fade = PDB::gPDBCollection[kFadeTime];
            levelIndex = fade.getAddressIndex(PDB::UniqId(9), level);
            sameIndex = fade.getAddressIndex(PDB::UniqId(3), "Direction");
        }),
              20);
        // The part that follows depends on this equality. If the indexes differed, it could not
        // tell an exception made for the selector from one made for the address index.
        check(sameIndex == levelIndex, 21);
        // The writes are made in the order of the ids 3, 9 and 12. The exempt level of component 9
        // thus stands between two elements that must be handed back, and leaving it out must not
        // stop the work on the one after it.
        check(setElement(kFadeTime, 3, "Direction", HVariant(1u)) && setElement(kFadeTime, 9, level, HVariant(-200)) &&
                  setElement(kFadeTime, 12, "Direction", HVariant(1u)) &&
                  s.dc.runOnThread([&] { (void)s.dc.onChangePDBParam(); }),
              22);
        check(element(kComponent, 3, "Direction").toUInt32() == 1 && element(kComponent, 12, "Direction").toUInt32() == 1,
              23);
        // The copy now holds -200, while the original still has the value of the recall.
        check(element(kComponent, 9, level) == HVariant(-1000), 24);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

namespace {

// A TCP listener on loopback that keeps what its one client sends and sees the client close.
class TcpPeer {
public:
    TcpPeer() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the kernel picks a free one. getsockname
        // below then tells which, and parallel test runs do not collide on a fixed port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Any failure leaves the constructor with m_port still 0 and no thread started. The user
        // of the class has to check port() before using it.
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 2) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Started last, when the listening descriptor and the port are set. As this happens in the
        // body and not in the initialisation, the members declared after m_thread exist by then
        // too.
        m_thread = std::thread([this] { loop(); });
    }
    ~TcpPeer() {
        // The loop uses both descriptors without a lock, so the thread is stopped and joined
        // before they are closed. It looks at the flag at least about every 25 ms: 20 ms of poll
        // and 5 ms of sleep.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_client >= 0)
            close(m_client);
        if (m_fd >= 0)
            close(m_fd);
    }
    uint16_t port() const { return m_port; }
    // Returns a copy made under the lock, because the loop may be appending at the same moment.
    std::string bytes() const {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_bytes;
    }
    bool closedByClient() const { return m_closed.load(); }

private:
    // Serves one connection in its whole life: it waits for a client, gathers what that client
    // sends, notes the close and then idles until it is stopped.
    void loop() {
        while (!m_stop.load()) {
            // The listener is watched until a client is there, and from then on only the client. A
            // second connection would therefore stay unaccepted in the queue.
            pollfd p{m_client >= 0 ? m_client : m_fd, POLLIN, 0};
            // After the close the socket would count as readable without end, so poll is skipped
            // and the loop just sleeps between looks at m_stop.
            if (m_closed.load() || poll(&p, 1, 20) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (m_client < 0) {
                // If accept fails, m_client is negative as before and the next round waits on the
                // listener again.
                m_client = accept(m_fd, nullptr, nullptr);
                continue;
            }
            char buf[256];
            const ssize_t n = recv(m_client, buf, sizeof buf, 0);
            // 0 is the orderly close by the other side. An error is treated the same way, so
            // closedByClient() also becomes true on a broken connection.
            if (n <= 0) {
                m_closed = true;
                continue;
            }
            // Taken only around the append, not around poll or recv, so bytes() never waits for
            // the network.
            std::lock_guard<std::mutex> l(m_mutex);
            m_bytes.append(buf, static_cast<size_t>(n));
        }
    }

    int m_fd = -1;
    // Belongs to the loop while its thread runs; the destructor touches it after the join. It
    // stays open once the client has closed.
    int m_client = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Set by the loop and read by the test's thread without the mutex, hence atomic.
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_mutex;
    std::string m_bytes;
};

} // namespace

// Logic runs every 200 ms only while logic control is on; a trigger runs it at once; the external
// events' sockets are served on their event and an idle link is closed by the periodic check.
TEST_F(DeviceControlDeathTest, LogicAndExternalEventsRunWhileRunning) {
    auto scenario = [] {
        enterFreshFolder("EDITOR", dataWithTestTypes());
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // The program's socket layer, as its start brings it up.
        check(vsock_wrappedSocketInitModule() == 0, 30);
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        // Two kinds of node: component 3 runs with the periodic logic, while component 4 is the
        // one the trigger below has to reach.
        check(addTestComponent(s, "Probe", 3, 1, 1) && addTestComponent(s, "TriggeredProbe", 4, 1, 1), 2);
        LogicCtrl::LogicComponentCollection& logic = LogicCtrl::LogicComponentCollection::singleton();
        // -1 would mean that the counter is missing. It would also stay constant, so the test for
        // "does not run" asks for a non-negative number first.
        const int before = probeLogicRuns();
        check(before >= 0 && staysFalse([&] { return probeLogicRuns() != before; }), 3);

        check(setValue(kServerSetup, "LogicControl", HVariant(1u)), 4);
        check(eventually([&] { return logic.isRunning(); }), 5);
        // Counted anew after the start. Three more runs, about 0.6 s at 200 ms each, show that the
        // logic repeats and did not run just once on being switched on.
        const int started = probeLogicRuns();
        check(eventually([&] { return probeLogicRuns() >= started + 3; }), 6);

        // A triggered run (local event 17) follows the input; nothing else runs this node.
        LogicCtrl::ILogicComponent* triggered = nullptr;
        // The running order is the collection's own list of nodes, so finding component 4 there
        // also shows that the logic has taken it in.
        for (LogicCtrl::ILogicComponent* c : logic.runningOrder())
            if (c->uniqID() == 4)
                triggered = c;
        check(triggered != nullptr, 7);
        // Guards the use of the pointer; if the node was not found, check 7 above has already
        // noted it.
        if (triggered != nullptr) {
            // The test value is built from the port's own type, expression and range, so that it
            // fits the input. The normalised 250000 set on it must then appear unchanged at output
            // 0.
            const LogicCtrl::LogicPortInfo& port = triggered->logicInputPortInfo(0);
            LogicCtrl::LogicData in(port.type, HVariant(0u), port.expressionName.c_str(), port.min, port.max,
                                    port.resolution);
            (void)in.setNormValue(250000);
            check(logic.setLogicInTestValue(4, 0, in) == 0, 8);
            // Read where the logic runs.
            check(eventually([&] {
                      uint32 out = 0;
                      (void)s.dc.runOnThread([&] { out = triggered->getLogicOutValue(0).getNormValue(); });
                      return out == 250000;
                  }),
                  9);
        }

        // The transmitter of component 0x300 to a listener here, idle links closed after 300 ms.
        const std::string json = readText(EXTEVENT_DESCRIPTOR);
        // The type "ExtEventTx" is described in a JSON file and has to be registered before
        // addComponent below can name it.
        PDB::ComponentInfo type = PDB::parseComponentInfoJSON(json.c_str());
        check(PDB::getComponentInfoRepository().addComponentInfo(type) == 0, 10);
        // Created before the transmitter is set up, because its port number goes into "PortNo".
        TcpPeer peer;
        check(peer.port() != 0, 11);
        check(s.dc.runOnThread([&] {
            PDB::IParameterDB& db = PDB::gPDBCollection[kComponent];
            // The order within this job matters: the component exists first, then gets its
            // settings and command, and joins the transmitter collection last, when its connection
            // data are complete.
            check(db.addComponent(PDB::UniqId(0x300), "ExtEventTx", 1, 1, 1, 0) == 0, 12);
            check(setElement(kComponent, 0x300, "CommType", HVariant("TCP")) &&
                      setElement(kComponent, 0x300, "IPAddress", HVariant("127.0.0.1")) &&
                      setElement(kComponent, 0x300, "PortNo", HVariant(static_cast<uint32>(peer.port()))) &&
                      setElement(kComponent, 0x300, "DisconnectTime", HVariant(300u)),
                  13);
            // The command of port 0 turning on.
            const unsigned char on[2] = {'O', 'N'};
            check(setElement(kComponent, 0x300, "Command", HVariant(on, 2), 0, 1) &&
                      setElement(kComponent, 0x300, "CommandSize", HVariant(2u), 0, 1),
                  14);
            check(KRV::ExternalEventTxCollection::singleton().addComponent(0x300) == 0, 15);
        }),
              16);
        // Sent as a command from another thread, so what reaches the listener has gone through the
        // control thread's own event handling.
        check(command(s, s.sync, "[Debug]ExtEventTestTriger",
                      {{"UniqID", HVariant(0x300u)}, {"PortNo", HVariant(0u)}, {"OnOff", HVariant(1u)}}),
              17);
        // A comparison of the whole text: extra bytes, such as a terminator, would make it fail.
        check(eventually([&] { return peer.bytes() == "ON"; }), 18);
        // Nothing more is sent, so the link is idle after "ON". The close seen here has to come
        // from the transmitter's side, since the listener does not close by itself.
        check(eventually([&] { return peer.closedByClient(); }), 19);
        // The threads that use the sockets are stopped before the socket layer is taken down.
        s.stop();
        (void)vsock_wrappedSocketEndModule();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

namespace {

// No scenario here creates a parameter set with this uuid, so a recall that names it has to fail.
const unsigned char kUuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Logic control on and the framework running, as the DSP side would have it.
void runLogic(System& s) {
    // The editor scenarios set "LogicControl" alone; the FIRMWARE scenarios, which use this
    // helper, publish "KESTRELmState" 5 as well. The numbers from 60 on keep its checks apart from
    // those of its callers.
    check(setValue(kServerSetup, "LogicControl", HVariant(1u)), 60);
    check(s.sync.publish("KESTRELmState", HVariant(5u)), 61);
    check(eventually([] { return LogicCtrl::LogicComponentCollection::singleton().isRunning(); }), 62);
}

// True once the default has been spent, whether or not a recall followed. The local variable
// starts as "still pending", so a job that could not run gives false.
bool armed(BasaltDeviceControlThread& dc) {
    bool pendingRecall = true;
    (void)static_cast<TestDeviceControl&>(dc).runOnThread(
        [&] { pendingRecall = dc.powerOnDefaultPending(); });
    return !pendingRecall;
}

} // namespace

// The power-on default: armed at most once, only with logic running and the profile complete, and
// only off the editor; its recall is a "recallSnapshot" the thread posts to itself.
TEST_F(DeviceControlDeathTest, PowerOnDefaultIsArmedOnceWhenTheProfileIsComplete) {
    auto recallWithOn = [] {
        enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        { std::ofstream(MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO)) << "SN-42"; }
        System s(SystemOptions().with({"VDProtocol"}));
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        Recorder& vdp = s.thread("VDProtocol");
        // In place before the first event, because the default is used up by the first call that
        // meets its conditions; settings made after that would come too late.
        check(setValue(kSetup, "PowerOnDefault/On", HVariant(1u)) &&
                  setValue(kSetup, "PowerOnDefault/ParamSetUuid", HVariant(kUuid, 16)) &&
                  setValue(kSetup, "PowerOnDefault/SnapshotNumber", HVariant(7u)),
              2);
        // The serial number completes the profile; without logic nothing is armed.
        check(raiseEvent(22), 3);
        // The number from the file written before the start has to arrive in database 0. This also
        // shows that the event has been handled before the checks that follow.
        check(eventually([] { return value(0, "Specification/SerialNumber") == HVariant("SN-42"); }), 4);
        // Memory event 31 is the sign that the profile is complete. It must come once here,
        // although the power-on default still waits for the logic.
        check(eventually([&] { return s.sync.eventCount(31) == 1; }), 5);
        check(!armed(s.dc) && staysFalse([&] { return !vdp.received().empty(); }), 6);
        // Asked again (nothing in the system does), the profile's event goes out once more.
        check(s.dc.runOnThread([&] { check(s.dc.checkProfileInitialized() == 0, 15); }) &&
                  eventually([&] { return s.sync.eventCount(31) == 2; }),
              16);
        // Now the logic runs too, so the module's event 23 meets the last open condition. It sends
        // event 31 a third time and starts the recall.
        runLogic(s);
        check(raiseEvent(23), 7);
        check(eventually([&] { return s.sync.eventCount(31) == 3; }), 8);
        check(eventually([&] { return named(vdp, "Re:recallSnapshot").size() == 2; }), 9);
        // A recall reports twice to VDProtocol, at its start and at its end. Both reports must
        // carry the uuid and the number from "PowerOnDefault".
        const std::vector<TMS::AbstractMessage> reports = named(vdp, "Re:recallSnapshot");
        for (const TMS::AbstractMessage& r : reports) {
            check(r.data("Handle") == HVariant(kUuid, 16) && r.data("Number") == HVariant(7u), 10);
            // The power-on recall uses factor 0, where the command in the fade scenario gives 255.
            check(r.data("Factor") == HVariant(0u), 11);
        }
        // The entries are read by position, so this needs both to be there; a wrong number has
        // already been noted by check 9.
        if (reports.size() == 2) {
            check(reports[0].data("Status") == "Start" && reports[1].data("Status") == "End", 12);
            // No such set here: the recall fails in its own way.
            check(HLIB_FAILED(reports[1].data("Result").toUInt32()), 13);
        }
        // The same event once more, with every condition still met: the number of reports must
        // stay at two, since the default has been spent.
        check(raiseEvent(23) && staysFalse([&] { return named(vdp, "Re:recallSnapshot").size() != 2; }), 14);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(recallWithOn(), ::testing::ExitedWithCode(0), "");
}

// The first qualifying call spends the default, "PowerOnDefault/On" or not; the module's event also
// hands a module firmware found on a medium to the updater, unless an update is under way.
TEST_F(DeviceControlDeathTest, PowerOnDefaultIsSpentByTheFirstQualifyingCall) {
    auto spentWithOff = [] {
        enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s(SystemOptions().with({"VDProtocol", "FirmwareUpdate"}));
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        Recorder& vdp = s.thread("VDProtocol");
        Recorder& updater = s.thread("FirmwareUpdate");
        // The folder is made here because the scenario starts in a fresh one. The file's full path
        // is what the request to the updater has to carry.
        const std::string sd = BASALT::BasaltProductInfo::getInstance().sdStoragePath();
        fs::create_directories(sd);
        writeText(sd + "/PEX_firmware_1.bin", "image");
        runLogic(s);
        // The profile is not complete yet: the module's event arms nothing, but finds the firmware.
        check(raiseEvent(23), 2);
        // Waiting for the request also shows that the module's event has been handled. The check
        // after it, that nothing has been armed, is thus not made too early.
        check(eventually([&] { return named(updater, "DanteSingleUpdate").size() == 1; }), 3);
        check(!armed(s.dc), 4);
        const std::vector<TMS::AbstractMessage> requests = named(updater, "DanteSingleUpdate");
        if (!requests.empty())
            check(requests[0].data("FilePath") == HVariant(sd + "/PEX_firmware_1.bin"), 5);
        // The whole line is compared, with the path at its end, so a change to the wording of this
        // log text has to be made here as well.
        check(logged("[i] BasaltDeviceControlThread::onReceiveLocalEvent - request DanteSingleUpdate " + sd +
                     "/PEX_firmware_1.bin\n"),
              6);
        // The first qualifying call spends the default even with "PowerOnDefault/On" off.
        check(raiseEvent(22), 7);
        // The default counts as spent although "On" is still off and no recall takes place.
        check(eventually([&] { return armed(s.dc); }), 8);
        // Switched on only after the default has been spent: the next event must not make up for
        // the recall.
        check(setValue(kSetup, "PowerOnDefault/On", HVariant(1u)), 9);
        check(raiseEvent(23), 10);
        // The second request has two uses. It shows that the firmware is offered again on every
        // such event while no update runs, and that event 23 has been handled before the test for
        // a missing recall begins.
        check(eventually([&] { return named(updater, "DanteSingleUpdate").size() == 2; }), 11);
        check(staysFalse([&] { return !named(vdp, "Re:recallSnapshot").empty(); }), 12);
        // An update under way owns the module.
        check(BASALT::initializeBasaltUpdate() == 0, 13);
        // One target in the state WAIT_READY is enough to count as an update under way. After that
        // the number of requests must stay at two.
        check(BASALT::BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_DANTE)
                      ->setStatus(BASALT::UPDATE_STATUS_WAIT_READY) == 0,
              14);
        check(raiseEvent(23) && staysFalse([&] { return named(updater, "DanteSingleUpdate").size() != 2; }),
              15);
        // The control thread asks the update accessor, so it is stopped before
        // finalizeBasaltUpdate takes the accessor down.
        s.stop();
        (void)BASALT::finalizeBasaltUpdate();
        _exit(finish());
    };
    EXPECT_EXIT(spentWithOff(), ::testing::ExitedWithCode(0), "");
}

// The editor has neither a serial number nor the module: both events only log.
TEST_F(DeviceControlDeathTest, EditorNeverArmsThePowerOnDefault) {
    auto editor = [] {
        enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        { std::ofstream(MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO)) << "SN-42"; }
        System s(SystemOptions().with({"VDProtocol"}));
        s.start();
        check(s.reaches(kRunning), 1);
        // The setting is on, the serial number file exists and the logic runs. What remains to
        // hold the default back is the product type.
        check(setValue(kSetup, "PowerOnDefault/On", HVariant(1u)), 2);
        check(setValue(kServerSetup, "LogicControl", HVariant(1u)), 3);
        check(eventually([] { return LogicCtrl::LogicComponentCollection::singleton().isRunning(); }), 4);
        check(raiseEvent(22) && raiseEvent(23), 5);
        // Both log lines must be there before the checks below, which look for things that do not
        // happen. Without this wait they could pass simply because the events were still in the
        // queue.
        check(eventually([] {
                  return logged("[i] BasaltDeviceControlThread::onReceiveLocalEvent - "
                                "EVENTID_ESERIAL_RECEIVED\n") &&
                         logged("[i] BasaltDeviceControlThread::onReceiveLocalEvent - "
                                "EVENTID_DANTE_INITIALIZED\n");
              }),
              6);
        check(!armed(s.dc) && !s.dc.profileInitialized(), 7);
        // Asked directly, not by an event, the editor must still neither take over the serial
        // number from the file nor send event 31.
        check(s.dc.runOnThread([&] { (void)s.dc.checkProfileInitialized(); }), 10);
        check(value(0, "Specification/SerialNumber") == defaultValue(0, "Specification/SerialNumber"), 8);
        check(staysFalse([&] {
                  return s.sync.eventCount(31) != 0 ||
                         !named(s.thread("VDProtocol"), "Re:recallSnapshot").empty();
              }),
              9);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(editor(), ::testing::ExitedWithCode(0), "");
}

// ---- reaction to parameter changes ----------------------------------------------------------

// Which databases count as an edit and which memory each change makes due.
TEST_F(DeviceControlDeathTest, EveryDatabaseChangeMarksItsBackup) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [&](System& s) {
                // Component 5 has two columns because the cases write its "Level" at index 1.
                check(addTestComponent(s, "Probe", 5, 2, 1), 2);
                struct Case {
                    uint32 db;
                    uint32 uid;
                    const char* address;
                    HVariant value;
                    // edit says whether the change raises the edit flag and due which backups it
                    // marks. The two are separate: databases 6 and 8 count as edited without
                    // making a backup due.
                    bool edit;
                    Pending due;
                };
                // One row per database, 0 to 11. Databases 2 to 5, 7 and 9 mark the setup memory,
                // 10 the current one, and no row marks the system memory. The fade copy, 11, has
                // no effect on either, although it is written at the same address as 10.
                const Case cases[] = {
                    {0, 0, "Specification/SerialNumber", HVariant("x"), false, {}},
                    {1, 0, "DeviceBusyFlag", HVariant(8u), false, {}},
                    {2, 0, "DeviceName", HVariant("dev"), true, {false, true, false}},
                    {3, 0, "DeviceMute", HVariant(1u), true, {false, true, false}},
                    {4, 0, "UnitID", HVariant(9u), true, {false, true, false}},
                    {5, 0, "Specification/SyncVersion", HVariant(2u), true, {false, true, false}},
                    {6, 0, "Info/Title", HVariant("t"), true, {}},
                    {7, 0, "Info/Title", HVariant("t"), true, {false, true, false}},
                    {8, 0, "Info/Title", HVariant("t"), true, {}},
                    {9, 0, "Info/Comment", HVariant("t"), true, {false, true, false}},
                    {10, 5, "Level", HVariant(7u), true, {false, false, true}},
                    {11, 5, "Level", HVariant(7u), false, {}},
                };
                int code = 10;
                for (const Case& c : cases) {
                    // Starts as the opposite of what is expected, so the case fails if the job did
                    // not run.
                    bool edited = !c.edit;
                    Pending due;
                    check(s.dc.runOnThread([&] {
                        (void)s.dc.onChangePDBParam();
                        // The pass before this has used up changes left from earlier, which could
                        // have set marks again. Marks and edit flag are therefore cleared after
                        // it, and what the next pass leaves behind comes from this case's one
                        // write.
                        clearPending(s.dc);
                        (void)KRV::KRVEditFlagFunc::resetEditFlag(0);
                        check(setElement(c.db, c.uid, c.address, c.value, c.uid == 5 ? 1 : 0), code);
                        (void)s.dc.onChangePDBParam();
                        // Read in the same job as the write and the pass, so no periodic work can
                        // clear or add a mark in between.
                        edited = KRV::KRVEditFlagFunc::getEditFlag(0);
                        due = pending(s.dc);
                    }),
                          code + 1);
                    check(edited == c.edit, code + 2);
                    check(due == c.due, code + 3);
                    code += 10;
                }
            },
            SystemOptions(), dataWithTestTypes());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

namespace {

// The trace line of a change with its counter and subscriber masked.
std::string masked(const std::string& line) {
    // The counter is ten characters of digits and blanks between angle brackets: "<      1234> "
    // becomes "<T> ", and "subscribeId=17/0" becomes "subscribeId=S/0". Both vary between runs;
    // the rest of the line is compared as it is.
    static const std::regex counter("<[ 0-9]{10}> ");
    static const std::regex subscriber("subscribeId=[0-9]+/");
    return std::regex_replace(std::regex_replace(line, counter, "<T> "), subscriber, "subscribeId=S/");
}

} // namespace

// The GPI output's settings live in "Setup" and in component 61301: each change is copied to the
// other side once, and the copy's echo stops there. With "DebugState" 1 every change is printed.
TEST_F(DeviceControlDeathTest, GpiOutputMirrorAndTheChangeTrace) {
    auto scenario = [] {
        enterFreshFolder("FIRMWARE", dataWithTestTypes());
        BasaltDeviceControlThread::setPlatform(testPlatform());
        PrintChannel& out = prints();
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        // Component 61301 is the mirror of the output settings. The selector is there for its
        // "Balance", which gives the trace a floating-point value to print.
        check(addTestComponent(s, "GPIOut", 61301, 16, 1) && addTestComponent(s, "SourceSelector", 9, 4, 1),
              2);
        check(s.sync.publish("DebugState", HVariant(1u)), 3);
        // The published state reaches the thread some time later. The first write has to wait for
        // it, or its line would be missing from the trace.
        check(eventually([&] { return s.dc.ask([&] { return s.dc.debugTrace(); }); }), 4);
        const std::string setupLine = "[Setup] (0)Setup/GPIOutput/Direction[3][0]";
        const std::string componentLine = "[Component] (61301)GPIOut/Direction[3][0]";
        (void)out.take();

        // Index 3 is neither the first nor the last output, so a copy that lost the index would be
        // noticed. The same index appears in the trace as [3][0].
        check(setValue(kSetup, "GPIOutput/Direction", HVariant(1u), 3), 5);
        check(eventually([] { return element(kComponent, 61301, "Direction", 3) == HVariant(1u); }), 6);
        check(eventually([&] { return out.linesWith(componentLine).size() == 1; }), 7);
        // The write and its copy are printed once each. If the copy were sent back to its source
        // as a new change, a second "Setup" line would show up within this time.
        check(staysFalse([&] {
                  return out.linesWith(setupLine).size() != 1 || out.linesWith(componentLine).size() != 1;
              }),
              8);
        (void)out.take();
        // The other direction, with another index. The two sides use different names here: "Type"
        // in the component is "GPIOutput/OutputType" in "Setup".
        check(setElement(kComponent, 61301, "Type", HVariant(2u), 5), 9);
        check(eventually([] { return value(kSetup, "GPIOutput/OutputType", 5) == HVariant(2u); }), 10);
        check(eventually(
                  [&] { return out.linesWith("[Setup] (0)Setup/GPIOutput/OutputType[5][0]").size() == 1; }),
              11);
        check(staysFalse([&] {
                  return out.linesWith("[Setup] (0)Setup/GPIOutput/OutputType[5][0]").size() != 1 ||
                         out.linesWith("[Component] (61301)GPIOut/Type[5][0]").size() != 1;
              }),
              12);
        // The trace, whole, for each kind of value; a secret shows as a mask.
        (void)out.take();
        const unsigned char pin[3] = {0x12, 0xAB, 0x00};
        // Just three bytes of the uuid are written, yet the trace shows all 16 of the element, the
        // rest as 00. Text, binary, masked and floating-point values each have their own form in
        // the expected lines.
        check(setValue(kSetup, "DeviceName", HVariant("dev")) &&
                  setValue(kSetup, "PowerOnDefault/ParamSetUuid", HVariant(kUuid, 3)) &&
                  setValue(kLocalSetup, "AdminPin", HVariant(pin, 3)) &&
                  setElement(kComponent, 9, "Balance", HVariant(-0.5f)),
              13);
        // The last line belongs to a change this test does not make itself: the device name copied
        // from "Setup" to "Status", which is traced like any other.
        const std::vector<std::string> expected = {
            "[DevCtrl] <T> DirtyFlag Found!   [Setup] (0)Setup/DeviceName[0][0]=dev, subscribeId=S/0, "
            "factor=0xFF\n",
            "[DevCtrl] <T> DirtyFlag Found!   [Setup] (0)Setup/PowerOnDefault/ParamSetUuid[0][0]=01 02 03 00 "
            "00 00 00 00 00 00 00 "
            "00 00 00 00 00 , subscribeId=S/0, factor=0xFF\n",
            "[DevCtrl] <T> DirtyFlag Found!   [DLocalSetup] (0)DLocalSetup/AdminPin[0][0]=********, "
            "subscribeId=S/0, "
            "factor=0xFF\n",
            "[DevCtrl] <T> DirtyFlag Found!   [Component] (9)SourceSelector/Balance[0][0]=-0.500000, "
            "subscribeId=S/0, factor=0xFF\n",
            "[DevCtrl] <T> DirtyFlag Found!   [Status] (0)Status/DeviceName[0][0]=dev, subscribeId=S/0, "
            "factor=0xFF\n",
        };
        for (const std::string& e : expected) {
            // The expected lines are looked up one at a time among all that was printed, so
            // neither their order nor further lines matter.
            const bool found = eventually([&] {
                for (const std::string& line : out.linesWith("DirtyFlag Found!"))
                    if (masked(line) == e)
                        return true;
                return false;
            });
            if (!found)
                std::fprintf(stderr, "missing: %sprinted:\n%s", e.c_str(), out.text().c_str());
            check(found, 14);
        }
        // Besides the masked line, the first bytes of the pin must not appear anywhere in the
        // output in their printed form.
        check(out.text().find("12 AB") == std::string::npos, 15);
        // The server side copies "Setup"'s names to "Status".
        check(setValue(kSetup, "ExtComponent/Name", HVariant("VelumA"), 2), 16);
        check(eventually([] { return value(kStatus, "ExtComponent/Name", 2) == HVariant("VelumA"); }), 17);
        check(eventually([] { return value(kStatus, "DeviceName") == HVariant("dev"); }), 18);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The editor keeps "Status" as its unit reported it.
TEST_F(DeviceControlDeathTest, EditorDoesNotCopyNamesToStatus) {
    auto scenario = [] {
        runScenario("EDITOR", kRunning, [&](System& s) {
            check(setValue(kSetup, "ExtComponent/Name", HVariant("VelumA"), 2) &&
                      setValue(kSetup, "DeviceName", HVariant("dev")),
                  2);
            // The change pass is run on purpose before the values are read; otherwise an unchanged
            // "Status" might only mean that the pass was still to come.
            check(s.dc.runOnThread([&] { (void)s.dc.onChangePDBParam(); }), 3);
            // "Setup"'s name at index 0 is not written here, so it serves as the value of an
            // untouched name. "VelumA" at index 2 of "Status" would make the two differ.
            check(value(kStatus, "ExtComponent/Name", 2) == value(kSetup, "ExtComponent/Name", 0), 4);
            check(value(kStatus, "DeviceName") == defaultValue(kStatus, "DeviceName"), 5);
        });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Trigger counts reach the GPI-input component as the change since the last count it was told.
TEST_F(DeviceControlDeathTest, GpiTriggerCountsReachTheInputComponent) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [&](System& s) {
                // Every new count is followed by a change pass of its own. Two counts written
                // before one pass would be told as a single difference.
                auto count = [&](uint32 input, uint32 n) {
                    check(setValue(kStatus, "GPI/Input/LogicTriggerCount", HVariant(n), input), 90);
                    check(s.dc.runOnThread([&] { (void)s.dc.onChangePDBParam(); }), 91);
                };
                // Reads the count kept for the input, which is what the next difference is taken
                // from.
                auto reported = [&](uint32 input) {
                    uint32 r = 0;
                    (void)s.dc.runOnThread([&] { r = s.dc.gpiReportedCounts()[input]; });
                    return r;
                };
                // Without the component only the count is kept.
                count(2, 7);
                check(reported(2) == 7, 2);
                check(addTestComponent(s, "GPIIn", 61201, 16, 1), 3);
                // Set before the counts, because the value goes along as the last number of each
                // message; the messages of input 1 therefore end in 500.
                check(setValue(kStatus, "GPI/Input/LogicNormalizedValue", HVariant(500u), 1), 4);
                // From a kept count of 0, the steps give 5 - 0 = 5, then 8 - 5 = 3, then
                // 4294967280 - 8 = 4294967272.
                count(1, 5);
                count(1, 8);
                count(1, 0xFFFFFFF0u);
                count(1, 2);
                // 9 minus the 7 kept while there was no component yet: the message tells 2, not 9.
                // Its value is 0, as none was set for input 2.
                count(2, 9);
                // Across the counter's wrap: 2 + (0xFFFFFFFF - 0xFFFFFFF0) = 0x11.
                check(receivedBy("GPIIn") ==
                          "ExtControl:GPIInput 1 5 500\nExtControl:GPIInput 1 3 500\n"
                          "ExtControl:GPIInput 1 4294967272 500\nExtControl:GPIInput 1 17 500\n"
                          "ExtControl:GPIInput 2 2 0\n",
                      5);
                // The inputs are 0 to 15, so 16 is the first number out of range and must be
                // refused with an error code. r starts at 0, which would fail the check if the job
                // did not run.
                uint32 r = 0;
                check(s.dc.runOnThread([&] { r = s.dc.updateGPIInComponent(16, false); }) && r == 0x80000000u,
                      6);
                // Logic starting tells every input once, a count of 1 where nothing changed.
                check(setValue(kServerSetup, "LogicControl", HVariant(1u)), 7);
                check(eventually([] { return LogicCtrl::LogicComponentCollection::singleton().isRunning(); }),
                      8);
                std::string first;
                // One line per input in rising order. Each tells a count of 1, and only input 1
                // has a value other than 0.
                for (uint32 input = 0; input < 16; ++input)
                    first += "ExtControl:GPIInput " + std::to_string(input) + " 1 " +
                             (input == 1 ? "500" : "0") + "\n";
                // The messages of the earlier steps are still at the front, so just the end of the
                // text is compared. The size test keeps the subtraction from wrapping below zero
                // when the text is shorter than expected.
                const std::string all = receivedBy("GPIIn");
                check(all.size() > first.size() &&
                          all.compare(all.size() - first.size(), first.size(), first) == 0,
                      9);
            },
            SystemOptions(), dataWithTestTypes());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Selector values that point past their component's size are reset when the components change.
TEST_F(DeviceControlDeathTest, SelectorsAreClampedToTheComponentSize) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [&](System& s) {
                struct Case {
                    const char* type;
                    uint32 uid;
                    uint32 numX;
                    const char* address;
                    uint32 x;
                    uint32 stored;
                    uint32 after;
                };
                // Values run up to numX: with size 4, source 4 stays and 5 is reset. The reset
                // value depends on the type: 1 for the source selector, 0 for the router and the
                // key inputs. The compressor allows one more than its size, so 5 stays at size 4
                // and 6 goes to 0.
                const Case cases[] = {
                    {"Router", 20, 8, "Patch", 3, 9, 0},
                    {"ControlRouter", 21, 8, "Patch", 0, 8, 8},
                    {"SourceSelector", 22, 4, "Source", 0, 5, 1},
                    {"SourceSelector", 23, 4, "Source", 0, 4, 4},
                    {"Gate", 24, 1, "KeyIn", 0, 2, 0},
                    {"Gate", 25, 1, "KeyIn", 0, 1, 1},
                    {"Compressor", 26, 4, "KeyIn", 0, 5, 5},
                    {"Compressor", 27, 4, "KeyIn", 0, 6, 0},
                };
                // All components are added before any value is written, since adding one is itself
                // an occasion for the check and could reset the values too early.
                for (const Case& c : cases)
                    check(addTestComponent(s, c.type, c.uid, c.numX, 1), 2);
                for (const Case& c : cases)
                    check(setElement(kComponent, c.uid, c.address, HVariant(c.stored), c.x), 3);
                // A recall is one of the changes after which the values are checked.
                check(s.dc.runOnThread([&] { (void)s.dc.sendMemoryEvent(BASALT::EVENT_RECALLED); }), 4);
                int code = 10;
                // One number per row, from 10 on, so a failure names the row: 12 is the source
                // selector with 5 stored.
                for (const Case& c : cases) {
                    check(element(kComponent, c.uid, c.address, c.x) == HVariant(c.after), code);
                    ++code;
                }
            },
            SystemOptions(), dataWithTestTypes());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- local events ---------------------------------------------------------------------------

namespace {

// Clearing status takes away the state flag that the default information carries. The tests use
// this to get level 3 in place of 2 for a mounted medium.
BASALT::StorageInfo medium(const char* kind, const std::string& path, bool mounted) {
    BASALT::StorageInfo info;
    info.mediumType = kind;
    info.mountPath = path;
    if (!mounted)
        info.status = 0;
    return info;
}

std::string listRoot(bool recPlay, uint32 index) {
    DIVOZAV::ExclusiveFileList* list = recPlay ? BASALT::BasaltRecPlayFileListFacade().fileList(index)
                                               : BASALT::BasaltFileListFacade().fileList(index);
    return list != nullptr ? list->root() : "<none>";
}

} // namespace

// Storage events: queued by the mount checker's thread, drained one per pass; the medium's level
// in "Status", the first sighting of a card, and the file lists' folders.
TEST_F(DeviceControlDeathTest, StorageEventsAreDrainedOnePerPass) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        fs::create_directories(dir + "/sd");
        fs::create_directories(dir + "/usb");
        using E = BASALT::IBasaltStorageMountCallback;
        // Two events from another thread while the thread is busy: the next pass takes one.
        std::atomic<bool> busy{false};
        std::atomic<bool> release{false};
        // This job holds the thread until release is set. In the meantime both events can be
        // queued without the first one being taken at once.
        check(s.dc.post([&] {
            busy = true;
            (void)eventually([&] { return release.load(); });
        }) && eventually([&] { return busy.load(); }),
              2);
        check(s.dc.onStorageStatusChanged(medium("SD", dir + "/sd", false), E::MOUNT_EVENT_MOUNTED) == 0, 3);
        check(s.dc.onStorageStatusChanged(medium("USB", dir + "/usb", true), E::MOUNT_EVENT_MOUNTED) == 0, 4);
        size_t leftAfterOnePass = 0;
        uint32 cardAfterOnePass = 0;
        // Queued behind the blocking job and before it is released, so it looks at the state as it
        // is after a single pass.
        check(s.dc.post([&] {
            leftAfterOnePass = s.dc.storageEventCount();
            cardAfterOnePass = value(kStatus, "Status/SDCard").toUInt32();
        }),
              5);
        // Let go only when both events and the observing job are waiting.
        release = true;
        // The USB event is the last of the two, so its level shows that the queue is empty. The
        // empty job then waits for the thread once more, after which the two variables written
        // there can be read here.
        check(eventually([&] { return value(kStatus, "Status/USB") == HVariant(2u); }) &&
                  s.dc.runOnThread([] {}),
              6);
        // One event is left and the card's level is already set: the events are taken in the order
        // they came.
        check(leftAfterOnePass == 1 && cardAfterOnePass == 3, 7);
        // A card seen for the first time is announced once; mounted without its state flag it is 3.
        check(value(kStatus, "Status/SDCard") == HVariant(3u) &&
                  warnings("ALRT_NO_DEVINFO_SD_COGNITION") == 1,
              8);
        check(listRoot(false, 0) == dir + "/sd" && listRoot(true, 0) == dir + "/sd", 9);
        check(listRoot(false, 1) == dir + "/usb" && listRoot(true, 1) == dir + "/usb", 10);
        // The same card again: it must be handled like before, but without a second announcement.
        check(s.dc.onStorageStatusChanged(medium("SD", dir + "/sd", false), E::MOUNT_EVENT_MOUNTED) == 0, 11);
        // An empty queue means only that the event was taken out. The empty job makes sure that
        // its handling has finished too.
        check(eventually([&] { return s.dc.storageEventCount() == 0; }) && s.dc.runOnThread([] {}), 12);
        check(warnings("ALRT_NO_DEVINFO_SD_COGNITION") == 1, 13);
        // Gone unreadable: no folder for the lists, and the level stays as it was.
        check(s.dc.onStorageStatusChanged(medium("USB", "", true), E::MOUNT_EVENT_UNMOUNTED) == 0, 14);
        check(eventually([&] { return listRoot(false, 1).empty() && listRoot(true, 1).empty(); }), 15);
        check(value(kStatus, "Status/USB") == HVariant(2u), 16);
        // Removed: level 0. A medium of another kind changes nothing.
        check(s.dc.onStorageStatusChanged(medium("CD", dir, true), E::MOUNT_EVENT_MOUNTED) == 0, 17);
        // Queued after the event of the unknown medium. When the card's level has gone to 0, that
        // earlier event has been dealt with as well, so the checks below cover both.
        check(s.dc.onStorageStatusChanged(medium("SD", "", true), E::MOUNT_EVENT_REMOVED) == 0, 18);
        check(eventually([] { return value(kStatus, "Status/SDCard") == HVariant(0u); }) &&
                  s.dc.runOnThread([] {}),
              19);
        check(listRoot(false, 0).empty() && value(kStatus, "Status/USB") == HVariant(2u), 20);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Without its lock (gone at CLOSING) only the thread itself may queue: another thread's event is
// dropped with a line, so the two never race on the queue.
TEST_F(DeviceControlDeathTest, WithoutItsLockTheQueueTakesOnlyTheThreadsOwnEvents) {
    auto scenario = [] {
        enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        // These start values are the opposite of what is expected, so the scenario fails if the
        // hook below is not called.
        size_t ownQueued = 0;
        bool lockAtFinalize = true;
        // The hook runs during the release, on the control thread and at a point where the lock is
        // already gone. The event queued here is the thread's own and must be accepted without it.
        s.dc.beforeFinalize = [&](TestDeviceControl& dc) {
            lockAtFinalize = dc.hasStorageEventLock();
            (void)dc.onStorageStatusChanged(medium("SD", "/x", true),
                                            BASALT::IBasaltStorageMountCallback::MOUNT_EVENT_MOUNTED);
            ownQueued = dc.storageEventCount();
        };
        s.start();
        check(s.reaches(kRunning), 1);
        check(s.dc.release() == 0, 2);
        check(!lockAtFinalize && ownQueued == 1, 3);
        // From here on the test's own thread calls in. The lock is still missing, so the number of
        // waiting events must not change.
        const size_t before = s.dc.storageEventCount();
        // The call returns 0 although the event is dropped; the caller learns of the loss only
        // through the log line.
        check(s.dc.onStorageStatusChanged(medium("USB", "/y", true),
                                          BASALT::IBasaltStorageMountCallback::MOUNT_EVENT_MOUNTED) == 0,
              4);
        check(s.dc.storageEventCount() == before, 5);
        // Counts exact matches, so the line has to appear once and the thread's own event must not
        // have caused one.
        size_t lines = 0;
        for (const std::string& m : messages())
            lines +=
                m ==
                "[E] BasaltDeviceControlThread::onStorageStatusChanged - no lock: storage event 2 dropped.\n";
        check(lines == 1, 6);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- observers, addresses and run mode -------------------------------------------------------

namespace {

struct PortSetting {
    bool dhcp;
    const char* address;
    const char* mask;
};
// Stands for the host's three ports. The test writes a case's setting here and readPorts hands it
// to the program, both under the mutex below, as they may run on different threads.
PortSetting gPorts[3] = {
    {false, "0.0.0.0", "0.0.0.0"}, {false, "0.0.0.0", "0.0.0.0"}, {false, "0.0.0.0", "0.0.0.0"}};
std::mutex gPortsMutex;

uint32 readPorts(const char* name, bool& dhcp, OSSUPPORT::IPv4Address& address, OSSUPPORT::IPv4Address& mask,
                 OSSUPPORT::IPv4Address&, bool) {
    std::lock_guard<std::mutex> lock(gPortsMutex);
    // The port is found by comparing the interface name with the product's names. For a name that
    // fits none, the outputs stay as they were and the result is still 0.
    for (uint32 p = 0; p < 3; ++p)
        if (BASALT::BasaltProductInfo::getInstance().etherPort(static_cast<BASALT::EtherPortId>(p)) == name) {
            dhcp = gPorts[p].dhcp;
            (void)address.set(gPorts[p].address);
            (void)mask.set(gPorts[p].mask);
        }
    return 0;
}

} // namespace

// An interface's new address, reported to the network settings' observer: the address alerts of
// its port and the check that no two ports share a subnet.
TEST_F(DeviceControlDeathTest, AddressChangesRaiseTheirAlerts) {
    auto scenario = [] {
        enterFreshFolder("");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // Installed before the start, so that the first reading of the addresses already uses the
        // table.
        BASALT::BasaltNetworkSettings::setReadIPSettings(readPorts);
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        // requested lists the alerts that this change must raise, in their order. mismatch is the
        // standing state of the subnet alert afterwards, which can be on without being raised
        // anew, as in the first row.
        struct Case {
            uint32 port;
            PortSetting setting;
            std::vector<const char*> requested;
            bool mismatch;
        };
        // All ports start without an address, so in one subnet: the first two cases part them.
        const Case cases[] = {
            {2, {false, "172.16.0.9", "255.255.0.0"}, {"ALRT_NO_DEVINFO_IP_FIXED_DANTE"}, true},
            {0, {true, "10.0.0.5", "255.0.0.0"}, {"ALRT_NO_DEVINFO_IP_FIXED_DHCP"}, false},
            {1, {false, "192.168.1.10", "255.255.255.0"}, {"ALRT_NO_DEVINFO_IP_FIXED_DEV_CTRL"}, false},
            {1, {false, "192.168.2.10", "255.255.255.0"}, {"ALRT_NO_DEVINFO_IP_FIXED_DEV_CTRL"}, false},
            {0,
             {true, "169.254.3.4", "255.255.0.0"},
             {"ALRT_NO_DEVINFO_PORT_REL_DHCP", "ALRT_NO_DEVINFO_IP_AUTO_DHCP"},
             false},
            {0, {true, "10.0.0.7", "255.0.0.0"}, {"ALRT_NO_DEVINFO_IP_FIXED_DHCP"}, false},
            {0, {true, "10.0.0.7", "255.0.0.0"}, {}, false},
            {0, {false, "192.168.0.4", "255.255.255.0"}, {"ALRT_NO_DEVINFO_IP_FIXED"}, false},
            {1, {false, "10.0.0.1", "255.0.0.0"}, {"ALRT_NO_DEVINFO_IP_FIXED_DEV_CTRL"}, false},
            {2,
             {false, "192.168.0.9", "255.255.255.0"},
             {"ALRT_NO_DEVINFO_IP_FIXED_DANTE", "ALRT_NO_DEVNG_IP_ADR_MISMATCH"},
             true},
            {2, {false, "172.16.0.9", "255.255.0.0"}, {"ALRT_NO_DEVINFO_IP_FIXED_DANTE"}, false},
        };
        int code = 10;
        for (const Case& c : cases) {
            {
                std::lock_guard<std::mutex> lock(gPortsMutex);
                // The table is changed before the settings are touched, as a leased address is
                // read from it.
                gPorts[c.port] = c.setting;
            }
            {
                std::lock_guard<std::mutex> lock(gHostMutex);
                // Emptied for every row, so that the list read afterwards holds just the alerts of
                // this one change.
                gWarnings.clear();
            }
            // A static address as the editor configures it; a leased one as the settings read it from
            // the host. Either way the settings tell their observer, on the thread that asked.
            check(s.dc.runOnThread([&] {
                BASALT::BasaltNetworkSettings& port = BASALT::BasaltNetworkSettings::getInstance(c.port);
                const OSSUPPORT::IPv4Address none;
                check((c.setting.dhcp ? port.update()
                                      : port.SetStaticIPConfig(OSSUPPORT::IPv4Address(c.setting.address),
                                                               OSSUPPORT::IPv4Address(c.setting.mask), none,
                                                               none, true)) == 0,
                      code);
            }),
                  code + 1);
            std::vector<std::string> requested;
            {
                std::lock_guard<std::mutex> lock(gHostMutex);
                // Copied under the lock, which is released again before the comparison and the
                // output.
                requested = gWarnings;
            }
            if (requested != std::vector<std::string>(c.requested.begin(), c.requested.end())) {
                std::fprintf(stderr, "port %u %s:", c.port, c.setting.address);
                for (const std::string& r : requested)
                    std::fprintf(stderr, " %s", r.c_str());
                std::fprintf(stderr, "\n");
            }
            check(requested == std::vector<std::string>(c.requested.begin(), c.requested.end()), code + 2);
            // Checked apart from the requests: the state has to be right in the rows that raise no
            // mismatch alert too.
            check(s.dc.alert(BASALT::DEVCTRL_ALERT_DEVNG_IP_ADR_MISMATCH).active == c.mismatch, code + 3);
            check(s.dc.portAddress(c.port).get() == c.setting.address &&
                      s.dc.portMask(c.port).get() == c.setting.mask,
                  code + 4);
            code += 10;
        }
        // A name no port has: nothing, not even the address line.
        const size_t lines = messages().size();
        // An unknown name is not an error: the call returns 0. It logs the name but must not go on
        // to the address line.
        check(s.dc.runOnThread([&] { check(s.dc.onChangeIPAddress("nope0") == 0, 100); }), 101);
        size_t addressLines = 0;
        const std::vector<std::string> all = messages();
        // Only messages from after the call are looked at, because the rows above have logged
        // address lines of their own.
        for (size_t i = lines; i < all.size(); ++i)
            addressLines += all[i].find("onIPAddressChanged()") != std::string::npos;
        check(addressLines == 0 &&
                  logged("[i] BasaltDeviceControlThread::onChangeIPAddress() ifname:[nope0]\n"),
              102);
        uint32 missing = 0;
        // A null name is refused with an error code, unlike an unknown one.
        check(s.dc.runOnThread([&] { missing = s.dc.onChangeIPAddress(nullptr); }) && missing == 0x80000000u,
              103);
        check(BasaltDeviceControlThread::isAutoIPAddress(0xA9FE0304u) &&
                  !BasaltDeviceControlThread::isAutoIPAddress(0xA9FF0304u),
              104);
        check(BasaltDeviceControlThread::isAddressConflict(0xC0A80004u, 0xFFFFFF00u, 0xC0A80009u,
                                                           0xFFFFFF00u) &&
                  !BasaltDeviceControlThread::isAddressConflict(0xC0A80004u, 0xFFFFFF00u, 0xC0A80104u,
                                                                0xFFFFFF00u),
              105);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The memory-event hooks make the memories due that they changed; a project change on the editor
// drops its link group 0.
TEST_F(DeviceControlDeathTest, MemoryEventHooksMakeTheirBackupsDue) {
    for (const char* type : {"EDITOR", ""}) {
        SCOPED_TRACE(*type ? type : "no type");
        auto scenario = [type] {
            std::string data = dataWithTestTypes();
            // The link-group plugin is added to the data folder before the system starts, so that
            // it is found among the components. Check 2 below fails if it was not taken up.
            fs::create_symlink(LINKGROUP_TEST_PLUGIN, data + "/Component/libParameterLinkGroup_1.so");
            enterFreshFolder(type, data);
            BasaltDeviceControlThread::setPlatform(testPlatform());
            const bool editor = *type != '\0';
            // Outside the editor the scenario provides a compile result for the thread to go on to
            // the registering stage. Its sync version is taken from the product itself, so the two
            // agree whatever the product's number is.
            if (!editor) {
                const std::string config =
                    BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CONFIG);
                fs::create_directories(config);
                writeText(config + "/CompileResult.json",
                          "{\"compileResult\": {\"dspSystem\": {\"syncVersion\": " +
                              std::to_string(BASALT::BasaltProductInfo::getInstance().productSyncVersion()) +
                              ", \"compilerVersion\": 1, \"name\": \"Virtual\", \"fsHz\": 48000}, "
                              "\"components\": []}}");
            }
            System s;
            s.start();
            check(s.reaches(editor ? kRunning : kRegistering), 1);
            check(KRV::LinkGroupAPI::getInstance().isValid(), 2);
            struct Case {
                // A pointer to a member function, so one loop can call all three hooks on the
                // thread object.
                uint32 (BasaltDeviceControlThread::*hook)();
                Pending due;
            };
            // The project change has to stay last: the groups are looked at after the loop, and
            // they must show what this hook left behind.
            const Case cases[] = {
                {&BasaltDeviceControlThread::onRecalled, {false, false, true}},
                {&BasaltDeviceControlThread::onMemoryInitialized, {true, true, true}},
                {&BasaltDeviceControlThread::onProjectChanged, {true, true, true}},
            };
            int code = 10;
            for (const Case& c : cases) {
                Pending due;
                check(s.dc.runOnThread([&] {
                    // The group may still be there from the case before, in which case creating it
                    // again need not succeed. What counts is that one exists when the hook runs.
                    check(KRV::LinkGroupAPI::getInstance().createLinkGroup(0) == 0 ||
                              !KRV::LinkGroupAPI::getInstance().groupIndexList().empty(),
                          code);
                    // Done after the group is made and directly before the hook, so the marks read
                    // next are the hook's own.
                    clearPending(s.dc);
                    check((s.dc.*c.hook)() == 0, code + 1);
                    due = pending(s.dc);
                }),
                      code + 2);
                check(due == c.due, code + 3);
                code += 10;
            }
            const std::vector<uint32> groups = KRV::LinkGroupAPI::getInstance().groupIndexList();
            // The group is gone on the editor and still there on the other type; one comparison
            // covers both.
            check(groups.empty() == editor, 50);
            s.stop();
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

// Run mode 0 after the update mode (3) ends the process; after another mode the server side looks
// at the emergency requests again, the editor does not.
TEST_F(DeviceControlDeathTest, RunModeZeroAfterTheUpdateModeEndsTheProcess) {
    auto scenario = [] {
        enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // The thread that takes the rest down is needed here, so the system is given a root named
        // "System".
        System s(SystemOptions().root("System"));
        s.start();
        check(s.reaches(kRunning), 1);
        check(s.sync.publish("ProductState", HVariant(1u)), 2);
        check(s.sync.publish("RunMode", HVariant(3u)), 3);
        // Mode 3 has to be seen by the thread before 0 is published. Otherwise it might find just
        // the 0 and miss the change from one to the other.
        check(eventually([&] { return s.dc.cachedRunMode() == 3; }), 4);
        check(s.sync.publish("RunMode", HVariant(0u)), 5);
        // The root's release takes every thread down; this one last of the test's.
        check(eventually([&] { return s.dc.status() == TMS::UNINITIALIZED; }), 6);
        (void)TMS::destroyThreadRepository();
        // There is no s.stop() here, because the change of mode has already released the thread.
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");

    for (const char* type : {"FIRMWARE", "EDITOR"}) {
        SCOPED_TRACE(type);
        auto reevaluate = [type] {
            enterFreshFolder(type);
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s;
            s.start();
            // The two product types are awaited at different stages, which is why the type is
            // looked at before anything is sent.
            check(s.reaches(std::string(type) == "EDITOR" ? kRunning : kWaitingConfigure), 1);
            // Requested while busy: remembered only.
            check(setValue(kStatus, "DeviceBusyFlag", HVariant(1u)), 2);
            // The request comes while the busy flag is set: it must be kept for later without
            // switching the emergency mode on.
            check(command(s, s.sync, "changeEmergencyMode",
                          {{"Emergency", HVariant(1u)}, {"FromDevice", HVariant("SCP")}}),
                  3);
            check(!s.dc.emergencyMode() && s.dc.scpEmergencyRequest(), 4);
            // The product running (its first mode 0 is seen while still busy), then mode 1.
            check(s.sync.publish("ProductState", HVariant(1u)) && s.sync.publish("RunMode", HVariant(1u)), 6);
            // Mode 1 has to have arrived, so that the 0 published below is a real change. The
            // emergency mode is still off at this point, as the device is busy.
            check(eventually([&] { return s.dc.cachedRunMode() == 1; }) &&
                      !s.dc.ask([&] { return s.dc.emergencyMode(); }),
                  7);
            // The busy flag goes away before the mode changes, so that nothing stands in the way
            // when the kept request is looked at again.
            check(setValue(kStatus, "DeviceBusyFlag", HVariant(0u)), 5);
            check(s.sync.publish("RunMode", HVariant(0u)), 8);
            // The cached mode shows that the change has been noticed. The empty job behind it
            // waits until the thread has finished handling it.
            check(eventually([&] { return s.dc.cachedRunMode() == 0; }) && s.dc.runOnThread([] {}), 9);
            const bool server = std::string(type) != "EDITOR";
            // On the editor the expected value is false, which would hold from the start. The wait
            // above is what gives this check its meaning there, since by then the change of mode
            // has been handled.
            check(eventually([&] { return s.dc.ask([&] { return s.dc.emergencyMode() == server; }); }), 10);
            s.stop();
            _exit(finish());
        };
        EXPECT_EXIT(reevaluate(), ::testing::ExitedWithCode(0), "");
    }
}
