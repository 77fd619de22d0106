// The whole start-up and shutdown in-process. Every scenario runs in a process of its own (the
// options, the product settings and the main loop are process-wide), in a fresh working folder.
#include "hlib_HHeapManager.h"
#include "hlib_TestFolder.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "ossupport_MainLoop.h"
#include "startup_BasaltClientSystemThread.h"
#include "startup_virtualVelumMain.h"
#include "tms_AbstractMessage.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using BASALT::BasaltClientSystemThread;

namespace {

// Polls about once a millisecond, so the default allows at least 20 seconds; each sleep may
// overrun. The call after the loop tests once more after the last sleep, and with limitMs 0 it is
// the only test. The condition is called many times, so it must not change what it tests.
bool eventually(const std::function<bool()>& cond, int limitMs = 20000) {
    for (int i = 0; i < limitMs; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The running test's folder; the scenarios' folders lie in it.
hlib_test::TestFolder* gFolder = nullptr;

// A fresh folder as the working directory; returns its path.
std::string enterFreshFolder() {
    // The process works inside this folder because the program writes SystemSetting.ini to its
    // working directory. Status 90 lies apart from the check numbers, so a failed setup can be
    // told from a failed check.
    const std::string dir = gFolder != nullptr ? gFolder->fresh() : std::string();
    if (dir.empty() || chdir(dir.c_str()) != 0) _exit(90);
    return dir;
}

// The pointers refer to the strings in args, which outlive the call. The closing null is not
// counted: {"uid=1"} makes three entries, and argc is 2.
int runMain(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>("virtualVelum")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return BASALT::virtualVelumMain((int)argv.size() - 1, argv.data());
}

// The names that the log lines with the given head name, in order.
std::vector<std::string> named(const std::string& head) {
    std::vector<std::string> out;
    for (const auto& l : hlib_test::logLines()) {
        // A message shorter than head compares unequal, so the substr below always starts within
        // the message. With a head ending in "startChildThreads - ", a line that goes on with
        // "Sync" and a newline gives "Sync".
        if (l.message.compare(0, head.size(), head) != 0) continue;
        std::string rest = l.message.substr(head.size());
        if (!rest.empty() && rest.back() == '\n') rest.pop_back();
        out.push_back(rest);
    }
    return out;
}

bool logged(const std::string& part) {
    for (const auto& l : hlib_test::logLines())
        if (l.message.find(part) != std::string::npos) return true;
    return false;
}

// This follows the stages 1, 2, 4, 5 and 9, not the order in which the root adds the threads.
const std::vector<std::string> kStartOrder = {"DebugConsole", "DeviceControl", "VelumOscServer", "Sync",
                                              "AdmOscServer"};
// The exact reverse of the start order: the highest stage is released first.
const std::vector<std::string> kReleaseOrder = {"AdmOscServer", "Sync", "VelumOscServer", "DeviceControl",
                                                "DebugConsole"};

// The states are read one after another, not as one snapshot. The hook may run before every child
// has reached RUN, so callers poll this through eventually.
bool allChildrenRun(BasaltClientSystemThread& s) {
    return s.releaseState() == TMS::SystemThread::STARTED && s.debugConsole().status() == TMS::RUN &&
           s.deviceControl().status() == TMS::RUN && s.velumOscServer().status() == TMS::RUN &&
           s.sync().status() == TMS::RUN && s.admOscServer().status() == TMS::RUN;
}

uint32 sendClose(uint32 id, const char* command) {
    TMS::AbstractMessage m(TMS::MESSAGE_USER, id);
    (void)m.addData("CommandName", command);
    return m.sendWithWaiting("System");
}

// Exit codes of the scenarios: 0 when every check held, else the number of the first that failed.
std::atomic<int> gFailed{0};
// Only the first failure is kept, even with checks on several threads, because the exchange
// succeeds only while gFailed is 0: after codes 3 and 5 it holds 3. A failed check does not stop
// the scenario, so later lines must cope with it. Codes must not be 0, which means success.
void check(bool ok, int code) {
    int none = 0;
    if (!ok) gFailed.compare_exchange_strong(none, code);
}

int finish(int mainResult, int expected) {
    // Since this goes through check, 80 appears only when no earlier check failed.
    check(mainResult == expected, 80);
    return gFailed.load();
}

// A plain thread of the thread system that runs one job on its own task.
class Helper : public TMS::AbstractThread {
public:
    Helper() : TMS::AbstractThread(5) {}
    std::function<void()> job;
    std::atomic<bool> done{false};
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        // Messages with another id skip the job but still set done. The flag is set last, so
        // whoever sees it true also sees what the job wrote.
        if (m.messageId() == 7 && job) job();
        done = true;
        return 0;
    }
    void runJob() {
        // Cleared before the send; otherwise the true left by an earlier run would end the wait
        // below before the new job had run.
        done = false;
        TMS::AbstractMessage m(TMS::MESSAGE_USER, 7);
        check(sendMessageWithWaiting(m) == 0, 60);
        check(eventually([this] { return done.load(); }), 61);
    }
};

class StartupDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the child process starts the test binary anew and runs the test from its
        // beginning, SetUp included, instead of going on from a fork of a process that may have
        // threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_FALSE(m_folder.path().empty());
        gFolder = &m_folder;
    }
    // The folder is destroyed with the fixture, after this call, so the pointer must not outlive
    // it.
    void TearDown() override { gFolder = nullptr; }

private:
    hlib_test::TestFolder m_folder{"/tmp/startup_test_XXXXXX"};
};

}  // namespace

// The hook checks the running system, while the release order and the CLOSED lines are read after
// runMain returns, since only then is the shutdown complete. The released names are filtered by
// their first character because the same log head also carries "(stage = n)" lines.
TEST_F(StartupDeathTest, ChildrenStartByStageAndCloseEndsWithZero) {
    EXPECT_EXIT(
        {
            const std::string dir = enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                check(eventually([&] { return allChildrenRun(s); }), 1);
                // Each stage line comes before the threads of that stage. Stage 0 is logged
                // although no child has it, while the unused stages 3, 6, 7 and 8 give no line.
                check(named("[i] SystemThread[System]::startChildThreads - ") ==
                          std::vector<std::string>{"(stage = 0)", "(stage = 1)", "DebugConsole", "(stage = 2)",
                                                   "DeviceControl", "(stage = 4)", "VelumOscServer", "(stage = 5)",
                                                   "Sync", "(stage = 9)", "AdmOscServer"},
                      2);
                // The options uid=1 and work=<dir>/work give the user folder <dir>/work/1, and
                // "/tmp" is added to it. The path comes from getcwd because the hook is a plain
                // function pointer, so its lambda cannot capture dir.
                check(BASALT::BasaltProductInfo::getInstance().temporaryPath() ==
                          std::string(getcwd(nullptr, 0)) + "/work/1/tmp",
                      3);
                // Sent from another thread while main waits or is about to.
                std::thread([] { check(sendClose(0, "Close") == 0, 4); }).detach();
            });
            int r = runMain({"uid=1", "work=" + dir + "/work", "hosc_port=0"});
            std::vector<std::string> released;
            for (const std::string& n : named("[i] SystemThread[System]::releaseChildThreads - "))
                if (n[0] != '(') released.push_back(n);
            check(released == kReleaseOrder, 5);
            for (const std::string& n : kStartOrder)
                check(logged("[i] AbstractThread[" + n + "] - onChangeStatus(CLOSED)"), 6);
            check(exists(dir + "/SystemSetting.ini"), 7);
            _exit(finish(r, 0));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, OtherCloseMessagesDoNothing) {
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                check(eventually([&] { return allChildrenRun(s); }), 1);
                // One near miss for each part of the test in onReceiveMessage: first a wrong id
                // with the right command, then the right id with a wrong case and with a trailing
                // space. The log count below is 2, not 3, because this first message does not have
                // id 0.
                check(sendClose(1, "Close") == 0, 2);
                check(sendClose(0, "close") == 0, 3);
                check(sendClose(0, "Close ") == 0, 4);
                // Served in order: once the third has been logged, all three were handled.
                check(eventually([] { return named("[i] AbstractThread[System] - onReceiveMessage(USER:0)").size() == 2; }),
                      5);
                check(s.releaseState() == TMS::SystemThread::STARTED, 6);
                // Checked apart from the release state because release() also stops the main loop.
                check(!OSSUPPORT::MainLoop::getMain().isStopped(), 7);
                // The exact command is still needed at the end, or main would wait in its loop for
                // ever.
                check(sendClose(0, "Close") == 0, 8);
            });
            _exit(finish(runMain({}), 0));
        },
        ::testing::ExitedWithCode(0), "");
}

// The hook runs on the main thread before waitForReleaseEx, so here the loop can be stopped before
// it is entered. The scenario ends only if run() honours that earlier stop; a lost one would leave
// runMain hanging.
TEST_F(StartupDeathTest, CloseBeforeMainWaitsIsNotLost) {
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                check(eventually([&] { return allChildrenRun(s); }), 1);
                check(sendClose(0, "Close") == 0, 2);
                // Main is held here until the whole release has run on the System thread.
                check(eventually([&] { return s.releaseState() == TMS::SystemThread::RELEASED; }), 3);
            });
            _exit(finish(runMain({"uid=3"}), 0));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, ParameterMemoryHeapIsRegisteredBeforeTheThreadsRun) {
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                HLIB::IHeapManager* heap = HLIB::GetHeapManager(1);
                check(heap != nullptr, 1);
                // Null is tested again because a failed check above does not end the scenario; a
                // missing heap is then reported as 1 instead of crashing here.
                check(heap != nullptr && std::string(heap->getName()) == "MMS", 2);
                check(!HLIB::GetHeapDebugOutputMode(1), 3);
                check(eventually([&] { return allChildrenRun(s); }), 4);
                check(sendClose(0, "Close") == 0, 5);
            });
            _exit(finish(runMain({}), 0));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, ReleaseFromAThreadOfTheSystemReturnsAtOnce) {
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                check(eventually([&] { return allChildrenRun(s); }), 1);
                // Not added to the root, so the root's release does not close it and the hook
                // releases it itself. It is never deleted; the process ends through _exit.
                Helper* helper = new Helper;
                check(helper->initialize("Helper", 0, 0, 0x4000, 0x4000, 20, 100, TMS::AbstractMessage::getNullDataMap()) ==
                          0,
                      2);
                check(helper->start(TMS::AbstractMessage::getNullDataMap()) == 0, 3);
                // Starts at 1 so that a job that never ran cannot pass for a release that returned
                // 0.
                std::atomic<uint32> result{1};
                // The job runs on the helper's own task, which makes this a release from inside
                // the thread system. The call is virtual and reaches the root's override, which
                // stops the main loop, so this scenario needs no "Close". The captured reference
                // to result holds because runJob waits for the job to finish.
                helper->job = [&] { result = TMS::getThreadByName("System").release(); };
                helper->runJob();
                check(result.load() == 0, 4);
                (void)helper->release();
            });
            _exit(finish(runMain({}), 0));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, DatabasesReadyMoveTheProductToRunning) {
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                check(eventually([&] { return allChildrenRun(s); }), 1);
                // A further child that publishes system parameters, as the device control thread does.
                Helper* publisher = new Helper;
                // Stage 10 lies above the highest stage of the built-in children, which is 9.
                check(publisher->initialize("Publisher", 0, 10, 0x4000, 0x4000, 20, 100,
                                            TMS::AbstractMessage::getNullDataMap()) == 0,
                      2);
                check(publisher->waitStatus(TMS::STOP) == 0, 3);
                check(s.addThread(*publisher) == 0, 4);
                check(publisher->start(TMS::AbstractMessage::getNullDataMap()) == 0, 5);
                // The job copies name and value, and runJob waits until it has run. The other
                // threads learn of the new value only later, so each publish below is followed by
                // a poll of their cached copies.
                auto publish = [&](const char* name, uint32 value) {
                    publisher->job = [=] {
                        (void)publisher->setSysParam(name, 0, HVariant(value));
                        (void)publisher->flushSysParam();
                    };
                    publisher->runJob();
                };
                BASALT::BasaltDeviceControlThread& dc = s.deviceControl();
                // The device control thread made the databases ready at its start.
                check(eventually([&] { return dc.cachedPDBState() == 1 && dc.cachedProductState() == 1; }), 6);
                // A second child is checked to show that the value reaches more than one thread.
                check(eventually([&] { return s.admOscServer().cachedProductState() == 1; }), 7);
                // PDBState 2 and RunMode alone never raise ProductState; PDBState 1 does.
                publish("PDBState", 2);
                check(eventually([&] { return dc.cachedPDBState() == 2; }), 8);
                // PDBState has to be 2 by now. Were it still 1, the root would answer this 0 by
                // raising ProductState to 1 again.
                publish("ProductState", 0);
                check(eventually([&] { return dc.cachedProductState() == 0; }), 9);
                publish("RunMode", 3);
                // Seeing RunMode 3 arrive shows that a later change has gone round, so the 0 read
                // next is not merely a value the root had yet to raise.
                check(eventually([&] { return dc.cachedRunMode() == 3; }), 10);
                check(dc.cachedProductState() == 0, 11);
                // Now both conditions of onChangeSystemInfo hold, ProductState 0 and PDBState 1,
                // so the root itself writes the 1 awaited below.
                publish("PDBState", 1);
                check(eventually([&] { return dc.cachedProductState() == 1; }), 13);
                check(eventually([&] { return s.admOscServer().cachedProductState() == 1; }), 14);
                check(sendClose(0, "Close") == 0, 12);
            });
            _exit(finish(runMain({}), 0));
        },
        ::testing::ExitedWithCode(0), "");
}

// The replaced registrar fails before any child is initialised, and its code comes back through
// initializeResult into the logged line. The hook must not run, so calling it counts as failure 1.
// Main is expected to return 1, which finish turns into exit code 0.
TEST_F(StartupDeathTest, SystemThreadThatCannotInitialiseEndsWithOne) {
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BasaltClientSystemThread::setSystemInfoRegistrar([](TMS::SystemThread&) { return 0x80000000u; });
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread&) { check(false, 1); });
            int r = runMain({});
            check(logged("[E] virtualVelumMain - the System thread did not start (0x80000000).\n"), 2);
            check(named("[i] SystemThread[System]::startChildThreads - ").size() <= 1, 3);
            _exit(finish(r, 1));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, UidThatLeavesTheWorkFolderIsRefused) {
    // "a/b" and "/" are caught by the slash, ".." and "x..y" by the two dots, which are refused
    // anywhere in the text. The refusal comes before any folder or settings file is made.
    for (const char* uid : {"a/b", "..", "x..y", "/"}) {
        EXPECT_EXIT(
            {
                const std::string dir = enterFreshFolder();
                BASALT::setBeforeWaitHook([](BasaltClientSystemThread&) { check(false, 1); });
                int r = runMain({std::string("uid=") + uid, "work=" + dir + "/work", "hosc_port=0"});
                check(!exists(dir + "/work"), 2);
                check(!exists(dir + "/SystemSetting.ini"), 3);
                check(logged(std::string("[E] virtualVelumMain - option uid=\"") + uid + "\" refused"), 4);
                _exit(finish(r, 1));
            },
            ::testing::ExitedWithCode(0), "")
            << uid;
    }
}

// The uid is the component id of every OSC address: anything but a whole decimal number in
// 1..65535 is refused before anything starts; the limits themselves start.
TEST_F(StartupDeathTest, UidMustBeAComponentId) {
    // The rows sit on both sides of each rule: 65535 starts and 65536 does not, "007" fails on its
    // leading zero, and "+5" and " 5" fail on a character that is no digit. The twenty nines fail
    // on length, before the value is computed, so they cannot overflow it; five digits reach at
    // most 99999.
    const struct {
        const char* uid;
        bool starts;
    } rows[] = {
        {"70000", false}, {"0", false},     {"abc", false}, {"12abc", false}, {"65536", false},
        {"-1", false},    {"+5", false},    {" 5", false},  {"007", false},   {"99999999999999999999", false},
        {"65535", true},  {"1", true},
    };
    for (const auto& row : rows) {
        EXPECT_EXIT(
            {
                const std::string dir = enterFreshFolder();
                BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                    check(eventually([&] { return allChildrenRun(s); }), 5);
                    // Sent for every row that gets this far. If a uid that should be refused
                    // started after all, main would still return and the checks below would fail
                    // instead of hanging.
                    check(sendClose(0, "Close") == 0, 6);
                });
                int r = runMain({std::string("uid=") + row.uid, "work=" + dir + "/work", "hosc_port=0"});
                if (row.starts) {
                    check(exists(dir + "/work/" + row.uid), 2);
                    check(!logged("refused"), 4);
                } else {
                    check(!exists(dir + "/work"), 2);
                    int lines = 0;
                    // Counts the lines that begin with "[E] " and name this uid; rfind with
                    // position 0 is a test of the prefix. The count must be exactly 1, as main
                    // returns straight after a refusal.
                    for (const auto& l : hlib_test::logLines())
                        lines += l.message.rfind("[E] ", 0) == 0 &&
                                 l.message.find(std::string("option uid=\"") + row.uid + "\" refused") !=
                                     std::string::npos;
                    check(lines == 1, 4);
                }
                _exit(finish(r, row.starts ? 0 : 1));
            },
            ::testing::ExitedWithCode(0), "")
            << row.uid;
    }
}

TEST_F(StartupDeathTest, MalformedArgumentsAndNoArgumentsStillStart) {
    // The first set mixes a word without "=" among valid options; the second passes the program
    // name alone.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"uid=5", "junk", "hosc_port=9"}, {}}) {
        EXPECT_EXIT(
            {
                enterFreshFolder();
                BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                    check(eventually([&] { return allChildrenRun(s); }), 1);
                    check(sendClose(0, "Close") == 0, 2);
                });
                _exit(finish(runMain(args), 0));
            },
            ::testing::ExitedWithCode(0), "");
    }
    // Unlike the empty set above, this has not even a program name: virtualVelumMain puts one
    // empty string in its place and sets argc to 1.
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                check(eventually([&] { return allChildrenRun(s); }), 1);
                check(sendClose(0, "Close") == 0, 2);
            });
            // No argument vector at all: an empty program path.
            _exit(finish(BASALT::virtualVelumMain(0, nullptr), 0));
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// A child that never finishes closing, so that the release of the System thread hangs.
class Stuck : public TMS::AbstractThread {
public:
    Stuck() : TMS::AbstractThread(5) {}
    std::atomic<bool> closing{false};
    uint32 onChangeStatus(TMS::ThreadStatus s, const TMS::DataMap& args) override {
        // The flag is set before the endless sleep, so the test can tell that the hang has begun.
        // Other statuses go to the base class, so the thread starts and runs as usual.
        if (s == TMS::CLOSING) {
            closing = true;
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return TMS::AbstractThread::onChangeStatus(s, args);
    }
};

}  // namespace

// The first SIGTERM stops the main loop, and the root's destructor then releases the children from
// the highest stage down. The stuck child at stage 10 comes first and holds that up without limit.
// The second SIGTERM reaches onLaterSignal, which ends the process with status 1.
TEST_F(StartupDeathTest, SecondSignalEndsAHungShutdownWithOne) {
    EXPECT_EXIT(
        {
            enterFreshFolder();
            BASALT::setBeforeWaitHook([](BasaltClientSystemThread& s) {
                check(eventually([&] { return allChildrenRun(s); }), 2);
                Stuck* stuck = new Stuck;
                check(stuck->initialize("Stuck", 0, 10, 0x4000, 0x4000, 20, 100,
                                        TMS::AbstractMessage::getNullDataMap()) == 0,
                      3);
                check(stuck->waitStatus(TMS::STOP) == 0, 4);
                check(s.addThread(*stuck) == 0, 5);
                check(stuck->start(TMS::AbstractMessage::getNullDataMap()) == 0, 6);
                check(kill(getpid(), SIGTERM) == 0, 7);
                // The second signal comes once the shutdown hangs on the stuck child.
                std::thread([stuck] {
                    // Waiting for closing makes sure the signal finds the shutdown already
                    // hanging. This runs on a detached thread because the hook must return before
                    // main can wait and be stopped, and stuck is captured by value because the
                    // hook's locals are gone by then.
                    if (eventually([stuck] { return stuck->closing.load(); })) (void)kill(getpid(), SIGTERM);
                }).detach();
            });
            (void)runMain({});
            // Only the watcher's ending gives status 1; a return from main is a failure.
            _exit(50);
        },
        ::testing::ExitedWithCode(1), "");
}
