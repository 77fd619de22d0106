// The application thread base: system-parameter hooks, event hooks and component-collection membership.
#include "common_BasaltAppThread.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "oswrap.h"
#include "pdb_Defs.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterDBNULL.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kJobId = 0x4A0B;

bool eventually(const std::function<bool()>& cond, int limitMs = 20000) {
    for (int i = 0; i < limitMs; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// Records every hook as a short text and runs jobs on its own task.
class AppThread : public BASALT::BasaltAppThread {
public:
    AppThread() : BASALT::BasaltAppThread(5) {}
    ~AppThread() override { (void)release(); }

    void runOnThread(const std::function<void()>& fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = fn;
        }
        m_jobDone = false;
        TMS::AbstractMessage m(kJobId);
        ASSERT_EQ(sendMessageWithWaiting(m), 0u);
        ASSERT_TRUE(eventually([this] { return m_jobDone.load(); }));
    }
    std::vector<std::string> hooks() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hooks;
    }
    void clearHooks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hooks.clear();
    }
    int sysInfoPasses() const { return m_sysInfo.load(); }
    // Membership seen by the thread itself right after each status change.
    std::vector<std::pair<TMS::ThreadStatus, bool>> membership() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_membership;
    }

    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageId() == kJobId) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job.swap(m_job);
            }
            if (job) job();
            m_jobDone = true;
            return 0;
        }
        return BasaltAppThread::onReceiveMessage(m);
    }
    uint32 onChangeStatus(TMS::ThreadStatus s, const TMS::DataMap& args) override {
        uint32 r = BasaltAppThread::onChangeStatus(s, args);
        bool member = KESTREL::AudioComponentCollection::singleton().isMember(componentCallback());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_membership.push_back({s, member});
        return r;
    }
    uint32 onChangeSystemInfo() override {
        uint32 r = BasaltAppThread::onChangeSystemInfo();
        ++m_sysInfo;
        return r;
    }
    uint32 onChangeRunMode(BASALT::RUNMODE mode) override { return note("runMode " + std::to_string(mode)); }
    uint32 onChangePDBConfig() override { return note("pdbConfig"); }
    uint32 onChangePDBStatus(BASALT::PDBSTAT s) override { return note("pdbStatus " + std::to_string(s)); }
    uint32 onChangePDBParam() override {
        (void)note("pdbParam");
        return BasaltAppThread::onChangePDBParam();
    }
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x,
                                   unsigned int y, unsigned int id) override {
        return note("found " + db.name() + " " + std::to_string(c) + "," + std::to_string(a) + "," +
                    std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(id));
    }
    uint32 onChangeAudioComponentConfig() override {
        (void)BasaltAppThread::onChangeAudioComponentConfig();
        return note("componentConfig");
    }
    uint32 onRecalled() override { return note("recalled"); }
    uint32 onParamSetListChanged() override { return note("paramSetList"); }
    uint32 onLibraryListChanged() override { return note("libraryList"); }
    uint32 onFileListChanged() override { return note("fileList"); }
    uint32 onProjectChanged() override { return note("project"); }
    uint32 onMemoryInitialized() override { return note("memoryInitialized"); }
    uint32 onIPAddressChanged(const std::string& name) override { return note("ip " + name); }
    uint32 onPDBSynchronized() override { return note("pdbSynchronized"); }
    uint32 onUserLevelChanged() override { return note("userLevel"); }
    uint32 onReceiveLocalEvent(unsigned int e) override { return note("local " + std::to_string(e)); }
    bool wakesForChangesOf(PDB::IParameterDB& db) override { return db.name() != quietDatabase; }
    bool takesAllChangesOf(PDB::IParameterDB&) override { return takes; }
    bool changesCanWait() const override { return canWait; }

    // Set before the subscription: writes to the database of this name do not wake the thread.
    std::string quietDatabase;
    // Whether the pass hands the thread its changes.
    std::atomic<bool> takes{true};
    // Whether changes may wait for the thread's next wake-up.
    std::atomic<bool> canWait{false};

private:
    uint32 note(const std::string& s) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hooks.push_back(s);
        return 0;
    }

    mutable std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_jobDone{false};
    std::atomic<int> m_sysInfo{0};
    std::vector<std::string> m_hooks;
    std::vector<std::pair<TMS::ThreadStatus, bool>> m_membership;
};

class AppThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(oswrap_init(), 0u); }
    static void TearDownTestSuite() { (void)oswrap_exit(); }

    void SetUp() override {
        // An empty component folder: the collection runs without component types.
        char folder[] = "/tmp/appthread_components_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_componentFolder = folder;
        ASSERT_EQ(KESTREL::AudioComponentCollection::singleton().initialize((m_componentFolder + "/").c_str(), 100),
                  0u);
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(root.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
        for (AppThread* t : {&a, &b}) {
            ASSERT_EQ(t->initialize(t == &a ? "A" : "B", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(t->waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(root.addThread(*t), 0u);
        }
        ASSERT_EQ(root.start(none), 0u);
        ASSERT_TRUE(eventually([this] { return a.status() == TMS::RUN && b.status() == TMS::RUN; }));
    }
    void TearDown() override {
        EXPECT_EQ(root.release(), 0u);
        (void)TMS::destroyThreadRepository();
        EXPECT_EQ(KESTREL::AudioComponentCollection::singleton().finalize(), 0u);
        (void)rmdir(m_componentFolder.c_str());
    }

    // Sets one system parameter on thread a and waits until b has handled the change.
    void publish(const char* name, uint32 value) {
        int before = b.sysInfoPasses();
        a.runOnThread([&] {
            EXPECT_EQ(a.setSysParam(name, 0, HVariant(value)), 0u);
            EXPECT_EQ(a.flushSysParam(), 0u);
        });
        ASSERT_TRUE(eventually([&] {
            HVariant v;
            return b.sysInfoPasses() > before && b.getSysParam(v, name, 0) == 0 && v.toUInt32() == value;
        }));
        // The pass that brought the value has ended before a job that follows it.
        b.runOnThread([] {});
    }

    // b subscribes to database 0 with no hooks recorded yet; answers its subscription id.
    uint32 subscribeB() {
        uint32 id = 0;
        b.runOnThread([&] {
            EXPECT_EQ(b.registerSubscribeId(0, PDB::SubscribeAttr(0)), 0u);
            const std::vector<uint32> ids = b.subscribeIds();
            id = ids.empty() ? 0 : ids[0];
        });
        b.clearHooks();
        return id;
    }

    std::string m_componentFolder;
    TMS::SystemThread root{5};
    AppThread a;
    AppThread b;
};

}  // namespace

TEST_F(AppThreadTest, DatabaseStateHookOnlyOnRealChanges) {
    b.clearHooks();
    publish("PDBState", 1);
    publish("PDBState", 1);
    publish("PDBState", 0);
    publish("PDBState", 2);
    EXPECT_EQ(b.hooks(), (std::vector<std::string>{"pdbStatus 1", "pdbStatus 0", "pdbStatus 2"}));
    EXPECT_EQ(b.cachedPDBState(), 2u);
}

TEST_F(AppThreadTest, RunModeHookOnlyWhileTheProductRuns) {
    b.clearHooks();
    publish("RunMode", 2);
    EXPECT_TRUE(b.hooks().empty());
    EXPECT_EQ(b.cachedRunMode(), 2u);
    publish("ProductState", 1);
    publish("RunMode", 3);
    publish("RunMode", 3);
    publish("ProductState", 2);
    publish("RunMode", 1);
    EXPECT_EQ(b.hooks(), (std::vector<std::string>{"runMode 2", "runMode 3"}));
    EXPECT_EQ(a.hooks(), b.hooks());
}

TEST_F(AppThreadTest, EventsReachTheirHooks) {
    hlib_test::resetHooks();
    b.clearHooks();
    const std::string port0 = BASALT::BasaltProductInfo::getInstance().etherPort(BASALT::ETHER_PORT);
    const struct {
        uint32 event;
        std::string hook;  // empty: none
    } cases[] = {
        {0, "pdbParam"},        {1, "recalled"},         {2, "paramSetList"},    {3, "libraryList"},
        {4, "fileList"},        {5, "project"},          {6, "memoryInitialized"}, {7, "ip " + port0},
        {10, "userLevel"},      {11, "pdbConfig"},       {12, "componentConfig"}, {13, ""},
        {14, "pdbSynchronized"}, {16, "local 16"},       {31, "local 31"},
    };
    for (const auto& c : cases) {
        size_t before = b.hooks().size();
        ASSERT_EQ(b.sendEvent(c.event), 0u);
        // A job after the event runs once the event has been served.
        b.runOnThread([] {});
        auto hooks = b.hooks();
        if (c.hook.empty()) {
            EXPECT_EQ(hooks.size(), before) << c.event;
        } else {
            ASSERT_EQ(hooks.size(), before + 1) << c.event;
            EXPECT_EQ(hooks.back(), c.hook);
        }
    }
    // Only what this thread base reports counts here (the product settings are not set up).
    auto ownBreaks = [] {
        std::vector<hlib_test::DebugBreak> own;
        for (const auto& d : hlib_test::debugBreaks())
            if (d.file == "main/app/common/common_BasaltAppThread") own.push_back(d);
        return own;
    };
    EXPECT_TRUE(ownBreaks().empty());

    // Event 15 is nobody's: a log line and a debug break, and the thread goes on.
    ASSERT_EQ(b.sendEvent(15), 0u);
    b.runOnThread([] {});
    bool logged = false;
    for (const auto& l : hlib_test::logLines())
        if (l.message.find("[E] BasalaAppThread::onReceiveEvent - unknown event ID = 15\n") != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
    EXPECT_EQ(ownBreaks().size(), 1u);
}

TEST_F(AppThreadTest, RawCallbacksRaiseTheirEventsAndCoalesce) {
    b.clearHooks();
    // Held inside a job, the thread collects several raises of one event into one pass.
    std::atomic<bool> hold{true};
    std::atomic<bool> held{false};
    std::thread holder([&] {
        b.runOnThread([&] {
            held = true;
            while (hold) std::this_thread::yield();
        });
    });
    ASSERT_TRUE(eventually([&] { return held.load(); }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.rawCallbackSetPDBParameter(), 0u);
        EXPECT_EQ(b.rawCallbackChangePDBConfig(), 0u);
    }
    hold = false;
    holder.join();
    b.runOnThread([] {});
    auto hooks = b.hooks();
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "pdbParam"), 1);
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "pdbConfig"), 1);
}

// A change made after the thread took its event raises the event again: none is lost to the
// coalescing.
TEST_F(AppThreadTest, ARaiseAfterTheEventWasTakenRaisesItAgain) {
    b.clearHooks();
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(b.rawCallbackSetPDBParameter(), 0u);
        ASSERT_TRUE(eventually([&] {
            auto hooks = b.hooks();
            return std::count(hooks.begin(), hooks.end(), "pdbParam") == i;
        })) << i;
    }
}

// Writes inside a batch (nested or not) wake no subscriber; the outermost batch's end raises the
// event once for each thread that was called, and a later write outside raises it as before.
TEST_F(AppThreadTest, ABatchRaisesEachThreadsEventOnceAtItsEnd) {
    a.clearHooks();
    b.clearHooks();
    auto count = [](AppThread& t) {
        auto hooks = t.hooks();
        return std::count(hooks.begin(), hooks.end(), "pdbParam");
    };
    {
        const BASALT::BasaltAppThread::ParamEventBatch batch;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(a.rawCallbackSetPDBParameter(), 0u);
            EXPECT_EQ(b.rawCallbackSetPDBParameter(), 0u);
        }
        {
            const BASALT::BasaltAppThread::ParamEventBatch inner;
            EXPECT_EQ(b.rawCallbackSetPDBParameter(), 0u);
        }
        a.runOnThread([] {});
        b.runOnThread([] {});
        EXPECT_EQ(count(a), 0);
        EXPECT_EQ(count(b), 0);
    }
    ASSERT_TRUE(eventually([&] { return count(a) == 1 && count(b) == 1; }));
    a.runOnThread([] {});
    b.runOnThread([] {});
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ(b.rawCallbackSetPDBParameter(), 0u);
    ASSERT_TRUE(eventually([&] { return count(b) == 2; }));
    EXPECT_EQ(count(a), 1);
}

TEST_F(AppThreadTest, CollectionMembershipFromRunToClosing) {
    auto& collection = KESTREL::AudioComponentCollection::singleton();
    EXPECT_TRUE(collection.isMember(a.componentCallback()));
    EXPECT_TRUE(collection.isMember(b.componentCallback()));
    EXPECT_EQ(collection.memberCount(), 2u);
    EXPECT_EQ(root.release(), 0u);
    EXPECT_EQ(collection.memberCount(), 0u);
    for (AppThread* t : {&a, &b}) {
        // A member exactly from RUN up to CLOSING.
        bool sawRun = false, sawClosing = false;
        for (const auto& m : t->membership()) {
            sawRun = sawRun || m.first == TMS::RUN;
            sawClosing = sawClosing || m.first == TMS::CLOSING;
            EXPECT_EQ(m.second, sawRun && !sawClosing) << t->getStatusString(m.first);
        }
        EXPECT_TRUE(sawRun && sawClosing);
    }
}

namespace {

// A database that reports a scripted series of dirty positions and records what it is asked.
class ScriptedDatabase : public PDB::ParameterDBNULL {
public:
    struct Step {
        uint32 result;
        unsigned int c, a, x, y;
    };
    uint32 captureResult = 0;
    std::vector<Step> steps;
    std::vector<uint32> flagSetsAsked;

    uint32 getDirtyFlagSet(unsigned int subscriberId) const override {
        const_cast<ScriptedDatabase*>(this)->flagSetsAsked.push_back(subscriberId);
        return subscriberId & 0xFFFF;
    }
    uint32 captureDirtyFlag(int) override {
        m_next = 0;
        return captureResult;
    }
    uint32 checkNextDirty(int, unsigned int& c, unsigned int& a, unsigned int& x, unsigned int& y, bool) override {
        if (m_next >= steps.size()) return PDB::PDB_S_NOMORE;
        const Step& s = steps[m_next++];
        c = s.c;
        a = s.a;
        x = s.x;
        y = s.y;
        return s.result;
    }

private:
    size_t m_next = 0;
};

// Records the collection-pass hooks; the subscriber-level "will" can be made to refuse.
class PassThread : public AppThread {
public:
    uint32 refuseSubscriber = 0xFFFFFFFFu;
    std::vector<std::string> pass;
    uint32 collect(PDB::IParameterDB& db) { return collectChangedParameters(db); }

    uint32 willOnFoundChangedParameterForSubscriber(PDB::IParameterDB&, unsigned int id) override {
        pass.push_back("will " + std::to_string(id));
        return id == refuseSubscriber ? 0x80000000u : 0u;
    }
    uint32 onFoundChangedParameter(PDB::IParameterDB&, unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                   unsigned int id) override {
        pass.push_back("found " + std::to_string(c) + "," + std::to_string(a) + "," + std::to_string(x) + "," +
                       std::to_string(y) + " " + std::to_string(id));
        return 0;
    }
    uint32 didOnFoundChangedParameterForSubscriber(PDB::IParameterDB&, unsigned int id) override {
        pass.push_back("did " + std::to_string(id));
        return 0;
    }
};

}  // namespace

TEST_F(AppThreadTest, SubscribeIdsAreRegisteredOncePerThread) {
    std::vector<uint32> ofA, ofB;
    a.runOnThread([&] {
        EXPECT_EQ(a.registerSubscribeId(0, PDB::SubscribeAttr(0)), 0u);
        EXPECT_EQ(a.registerSubscribeId(0, PDB::SubscribeAttr(1)), 0u);
        EXPECT_EQ(a.registerSubscribeId(3, PDB::SubscribeAttr(0)), 0u);
        ofA = a.subscribeIds();
    });
    b.runOnThread([&] {
        EXPECT_EQ(b.registerSubscribeId(0, PDB::SubscribeAttr(0)), 0u);
        ofB = b.subscribeIds();
    });
    ASSERT_EQ(ofA.size(), 2u);
    ASSERT_EQ(ofB.size(), 1u);
    EXPECT_EQ(ofA[0], (uint32)a.taskId() << 16);
    EXPECT_EQ(ofA[1], ((uint32)a.taskId() << 16) | 3u);
    EXPECT_EQ(ofB[0], (uint32)b.taskId() << 16);
    EXPECT_NE(ofA[0], ofB[0]);
}

TEST(AppThreadPass, OneDatabaseForEverySubscription) {
    ASSERT_EQ(oswrap_init(), 0u);
    const uint32 more = 1;  // a non-negative result other than 0: ask again without a call
    const struct {
        const char* name;
        uint32 capture;
        std::vector<ScriptedDatabase::Step> steps;
        uint32 refuse;
        std::vector<std::string> expected;
    } cases[] = {
        {"two positions then no more",
         0,
         {{0, 1, 2, 3, 4}, {0, 5, 6, 0, 0}},
         0xFFFFFFFFu,
         {"will 7", "found 1,2,3,4 7", "found 5,6,0,0 7", "did 7", "will 8", "found 1,2,3,4 8",
          "found 5,6,0,0 8", "did 8"}},
        {"other outcomes are skipped", 0, {{more, 9, 9, 9, 9}, {0, 1, 1, 1, 1}}, 0xFFFFFFFFu,
         {"will 7", "found 1,1,1,1 7", "did 7", "will 8", "found 1,1,1,1 8", "did 8"}},
        {"a failure ends the walk", 0, {{0, 1, 1, 1, 1}, {0x80000000u, 2, 2, 2, 2}, {0, 3, 3, 3, 3}}, 0xFFFFFFFFu,
         {"will 7", "found 1,1,1,1 7", "did 7", "will 8", "found 1,1,1,1 8", "did 8"}},
        {"a failed capture still gets its did", 0x80000000u, {{0, 1, 1, 1, 1}}, 0xFFFFFFFFu,
         {"will 7", "did 7", "will 8", "did 8"}},
        {"a refused subscriber gets no did", 0, {{0, 1, 1, 1, 1}}, 7,
         {"will 7", "will 8", "found 1,1,1,1 8", "did 8"}},
    };
    for (const auto& c : cases) {
        ScriptedDatabase db;
        db.captureResult = c.capture;
        db.steps = c.steps;
        PassThread t;
        ASSERT_EQ(t.registerSubscribeId(7, PDB::SubscribeAttr(0)), 0u);
        ASSERT_EQ(t.registerSubscribeId(8, PDB::SubscribeAttr(0)), 0u);
        ASSERT_EQ(t.subscribeIds().size(), 2u);
        const uint32 task = t.subscribeIds()[0] & 0xFFFF0000u;
        t.refuseSubscriber = c.refuse == 0xFFFFFFFFu ? c.refuse : task | c.refuse;
        EXPECT_EQ(t.collect(db), 0u);
        // The table names the subscriptions by their local ids.
        std::vector<std::string> expected;
        for (std::string s : c.expected) {
            size_t at = s.rfind(' ');
            expected.push_back(s.substr(0, at + 1) + std::to_string(task | (uint32)std::stoul(s.substr(at + 1))));
        }
        EXPECT_EQ(t.pass, expected) << c.name;
        std::vector<uint32> asked = {task | 8};
        if (c.refuse != 7) asked.insert(asked.begin(), task | 7);
        EXPECT_EQ(db.flagSetsAsked, asked) << c.name;
    }
    oswrap_exit();
}

namespace {

// Two live databases with one component of four UINT32 elements each, and a gap between them.
class LiveDatabases {
public:
    LiveDatabases() {
        PDB::ComponentInfo t;
        EXPECT_EQ(t.initialize("AppLevels", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(t.addAddressUINT32("Level", 4, 1, nullptr, nullptr, 0, 1000, 5, 5, 1, 1,
                                     PDB::ParamAttr(PDB::ParamAttr::RECALLABLE, 0), nullptr, nullptr, nullptr),
                  0u);
        (void)PDB::getComponentInfoRepository().addComponentInfo(t);
        for (uint32 id : {0u, 1u, 2u}) {
            EXPECT_EQ(PDB::createPDB(id, id == 0 ? "First" : id == 1 ? "Gap" : "Third", &m_lock, 0), 0u);
            EXPECT_EQ(PDB::gPDBCollection[id].addComponent(PDB::UniqId(1), "AppLevels", 1, 0, 0, 0), 0u);
        }
        // A database destroyed in between leaves an empty slot.
        EXPECT_EQ(PDB::destroyPDB(1), 0u);
    }
    ~LiveDatabases() {
        for (uint32 id : {0u, 2u}) EXPECT_EQ(PDB::destroyPDB(id), 0u);
        (void)PDB::gPDBCollection.clear();
    }

    PDB::ReadWriteMutex& lock() { return m_lock; }

private:
    PDB::ReadWriteMutex m_lock;
};

}  // namespace

TEST_F(AppThreadTest, WritesReachTheSubscriberOnItsOwnThreadInOnePass) {
    LiveDatabases dbs;
    const uint32 idB = subscribeB();
    // Held inside a job, b collects the three writes in one pass afterwards.
    std::atomic<bool> hold{true};
    std::atomic<bool> held{false};
    std::thread holder([&] {
        b.runOnThread([&] {
            held = true;
            while (hold) std::this_thread::yield();
        });
    });
    ASSERT_TRUE(eventually([&] { return held.load(); }));
    a.runOnThread([&] {
        EXPECT_EQ(PDB::gPDBCollection[0].setUInt32(0, 0, 2, 0, 7, 0), 0u);
        EXPECT_EQ(PDB::gPDBCollection[2].setUInt32(0, 0, 1, 0, 8, 0), 0u);
        EXPECT_EQ(PDB::gPDBCollection[2].setUInt32(0, 0, 3, 0, 9, 0), 0u);
    });
    hold = false;
    holder.join();
    b.runOnThread([] {});
    const std::string id = std::to_string(idB);
    EXPECT_EQ(b.hooks(), (std::vector<std::string>{"pdbParam", "found First 0,0,2,0 " + id,
                                                   "found Third 0,0,1,0 " + id, "found Third 0,0,3,0 " + id}));
    // a never subscribed: its writes reach it through nothing.
    for (const std::string& h : a.hooks()) EXPECT_NE(h, "pdbParam");
}

// A write made under the write lock tells the subscriber at once, but wakes it only once the
// lock is free: woken earlier, it would only wait for the lock.
TEST_F(AppThreadTest, TheSubscriberIsWokenOnceTheWriteLockIsFree) {
    LiveDatabases dbs;
    const uint32 idB = subscribeB();
    std::atomic<bool> written{false};
    std::atomic<bool> release{false};
    std::thread writer([&] {
        PDB::IParameterDB& db = PDB::gPDBCollection[0];
        ASSERT_EQ(db.writeLock(), 0u);
        EXPECT_EQ(db.setUInt32(0, 0, 2, 0, 7, 0), 0u);
        written = true;
        while (!release) std::this_thread::yield();
        EXPECT_EQ(db.writeUnlock(), 0u);
    });
    ASSERT_TRUE(eventually([&] { return written.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dbs.lock().waitingReaderCount(), 0);
    EXPECT_TRUE(b.hooks().empty());
    release = true;
    writer.join();
    const std::vector<std::string> expected = {"pdbParam", "found First 0,0,2,0 " + std::to_string(idB)};
    EXPECT_TRUE(eventually([&] { return b.hooks().size() >= expected.size(); }));
    b.runOnThread([] {});  // the pass has ended before the databases go
    EXPECT_EQ(b.hooks(), expected);
}

// A database whose changes do not wake the thread still has them collected, in order, by the pass
// that a change of another database brings; its configuration changes still reach the thread.
TEST_F(AppThreadTest, ADatabaseThatDoesNotWakeTheThreadIsCollectedInTheNextPass) {
    LiveDatabases dbs;
    b.quietDatabase = "Third";
    const uint32 idB = subscribeB();
    a.runOnThread([&] { EXPECT_EQ(PDB::gPDBCollection[2].setUInt32(0, 0, 1, 0, 8, 0), 0u); });
    // A pass would come at once: any that comes later is as wrong.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    b.runOnThread([] {});
    EXPECT_TRUE(b.hooks().empty());
    a.runOnThread([&] { EXPECT_EQ(PDB::gPDBCollection[0].setUInt32(0, 0, 2, 0, 7, 0), 0u); });
    const std::string id = std::to_string(idB);
    const std::vector<std::string> expected = {"pdbParam", "found First 0,0,2,0 " + id, "found Third 0,0,1,0 " + id};
    EXPECT_TRUE(eventually([&] { return b.hooks().size() >= expected.size(); }));
    b.runOnThread([] {});
    EXPECT_EQ(b.hooks(), expected);
    b.clearHooks();
    a.runOnThread([&] { EXPECT_EQ(PDB::gPDBCollection[2].addComponent(PDB::UniqId(2), "AppLevels", 1, 0, 0, 0), 0u); });
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> h = b.hooks();
        return std::find(h.begin(), h.end(), "pdbConfig") != h.end();
    }));
    b.runOnThread([] {});  // the pass has ended before the databases go
}

// A thread that takes no found changes still has its pass, and the pass drops its marks: none of
// them is handed over later, when the thread takes changes again.
TEST_F(AppThreadTest, APassThatTakesNoChangesDropsTheMarks) {
    LiveDatabases dbs;
    b.takes = false;
    const uint32 idB = subscribeB();
    a.runOnThread([&] { EXPECT_EQ(PDB::gPDBCollection[0].setUInt32(0, 0, 1, 0, 8, 0), 0u); });
    EXPECT_TRUE(eventually([&] { return !b.hooks().empty(); }));
    b.runOnThread([] {});
    EXPECT_EQ(b.hooks(), std::vector<std::string>{"pdbParam"});
    b.clearHooks();
    b.takes = true;
    // Marks left standing would surface in one of the next two passes (captures alternate sides).
    for (unsigned int x : {2u, 3u}) {
        a.runOnThread([&] { EXPECT_EQ(PDB::gPDBCollection[0].setUInt32(0, 0, x, 0, 7, 0), 0u); });
        const std::vector<std::string> expected = {
            "pdbParam", "found First 0,0," + std::to_string(x) + ",0 " + std::to_string(idB)};
        EXPECT_TRUE(eventually([&] { return b.hooks().size() >= expected.size(); }));
        b.runOnThread([] {});
        EXPECT_EQ(b.hooks(), expected);
        b.clearHooks();
    }
}

// While its changes may wait, a write leaves the thread asleep; its pass runs, whole and in
// order, when the thread next wakes for anything. Once they may no longer wait, a write wakes it
// at once again.
TEST_F(AppThreadTest, ChangesThatMayWaitAreTakenWhenTheThreadNextWakes) {
    LiveDatabases dbs;
    // No tick: nothing but a write or a job wakes it.
    AppThread w;
    const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
    ASSERT_EQ(w.initialize("W", 0, 1, 0x4000, 0x10000, 50, 0, none), 0u);
    ASSERT_EQ(w.waitStatus(TMS::STOP), 0u);
    ASSERT_EQ(w.start(none), 0u);
    ASSERT_TRUE(eventually([&] { return w.status() == TMS::RUN; }));
    w.canWait = true;
    uint32 id = 0;
    w.runOnThread([&] {
        EXPECT_EQ(w.registerSubscribeId(0, PDB::SubscribeAttr(0)), 0u);
        id = w.subscribeIds().empty() ? 0 : w.subscribeIds()[0];
    });
    w.clearHooks();
    const uint32 passes = w.passCounter();
    a.runOnThread([&] {
        EXPECT_EQ(PDB::gPDBCollection[0].setUInt32(0, 0, 2, 0, 7, 0), 0u);
        EXPECT_EQ(PDB::gPDBCollection[2].setUInt32(0, 0, 1, 0, 8, 0), 0u);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(w.passCounter(), passes);
    EXPECT_TRUE(w.hooks().empty());
    w.runOnThread([] {});
    const std::string sid = std::to_string(id);
    EXPECT_TRUE(eventually([&] { return w.hooks().size() >= 3; }));
    EXPECT_EQ(w.hooks(), (std::vector<std::string>{"pdbParam", "found First 0,0,2,0 " + sid,
                                                   "found Third 0,0,1,0 " + sid}));
    w.clearHooks();

    // A write owed while the thread stops waiting is not lost: it is taken at once.
    a.runOnThread([&] { EXPECT_EQ(PDB::gPDBCollection[0].setUInt32(0, 0, 3, 0, 9, 0), 0u); });
    w.canWait = false;
    w.runOnThread([] {});
    EXPECT_TRUE(eventually([&] { return w.hooks().size() >= 2; }));
    a.runOnThread([&] { EXPECT_EQ(PDB::gPDBCollection[0].setUInt32(0, 0, 1, 0, 6, 0), 0u); });
    EXPECT_TRUE(eventually([&] { return w.hooks().size() >= 4; }));
    w.runOnThread([] {});  // the pass has ended before the databases go
    EXPECT_EQ(w.hooks(), (std::vector<std::string>{"pdbParam", "found First 0,0,3,0 " + sid, "pdbParam",
                                                   "found First 0,0,1,0 " + sid}));
    EXPECT_EQ(w.release(), 0u);
}
