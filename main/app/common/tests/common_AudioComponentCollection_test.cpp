// The component collection used by running application threads: each takes changes into its
// view on event 12 in its own loop, and requesters wait for the others' passes.
#include "common_BasaltAppThread.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_Config.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kJob = 0x4A0C;
constexpr uint32 kFail = 0x80000000u;

KESTREL::AudioComponentCollection& collection() { return KESTREL::AudioComponentCollection::singleton(); }

bool eventually(const std::function<bool()>& cond, int limitMs = 60000) {
    for (int i = 0; i < limitMs; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

size_t countLogged(const std::string& part) {
    size_t n = 0;
    for (const auto& l : hlib_test::logLines()) n += l.message.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// An application thread that runs posted jobs on its own task, can be held inside a job, and
// records the changed parameters it collects.
class Worker : public BASALT::BasaltAppThread {
public:
    Worker() : BASALT::BasaltAppThread(5) {}
    ~Worker() override { (void)release(); }

    // Runs fn on the thread; returns at once, done() tells when it has run.
    void post(std::function<void()> fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(fn));
        }
        ++m_posted;
        TMS::AbstractMessage m(kJob);
        ASSERT_EQ(sendMessageWithWaiting(m), 0u);
    }
    bool done() const { return m_finished.load() == m_posted.load(); }
    void run(std::function<void()> fn) {
        post(std::move(fn));
        ASSERT_TRUE(eventually([this] { return done(); }));
    }
    // The thread stays inside a job, running no pass, until let go.
    void hold() {
        m_hold = true;
        std::atomic<bool>* held = &m_held;
        post([this, held] {
            *held = true;
            while (m_hold.load()) std::this_thread::yield();
            *held = false;
        });
        ASSERT_TRUE(eventually([held] { return held->load(); }));
    }
    void letGo() { m_hold = false; }

    // Read on the thread itself.
    bool sees(uint32 uniqID) {
        bool seen = false;
        run([&] { seen = collection().component(uniqID) != nullptr; });
        return seen;
    }
    size_t viewSize() {
        size_t n = 0;
        run([&] { n = collection().componentList().size(); });
        return n;
    }
    std::vector<std::string> found() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_found;
    }

    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageId() != kJob) return BasaltAppThread::onReceiveMessage(m);
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_jobs.empty()) break;
                job = std::move(m_jobs.front());
                m_jobs.erase(m_jobs.begin());
            }
            job();
            ++m_finished;
        }
        return 0;
    }
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x,
                                   unsigned int y, unsigned int) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_found.push_back(db.name() + " " + std::to_string(c) + "," + std::to_string(a) + "," + std::to_string(x) +
                          "," + std::to_string(y));
        return 0;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_jobs;
    std::atomic<int> m_posted{0};
    std::atomic<int> m_finished{0};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_held{false};
    std::vector<std::string> m_found;
};

class CollectionThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(oswrap_init(), 0u); }
    static void TearDownTestSuite() { (void)oswrap_exit(); }

    // Component folder of the collection; the probe's by default.
    virtual std::string componentFolder() { return std::string(KESTREL_TEST_PLUGIN_DIR) + "/"; }

    void startThreads(size_t n) {
        hlib_test::resetHooks();
        (void)PDB::getComponentInfoRepository().clear();
        ASSERT_EQ(PDB::createPDB(KESTREL::kComponentPDBInstance, "Component", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(KESTREL::kComponentFTPDBInstance, "ComponentFT", &m_lockFT, 0), 0u);
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
        ASSERT_EQ(KESTREL::AudioConfigDB::singleton().initialize(), 0u);
        ASSERT_EQ(collection().initialize(componentFolder().c_str(), 100), 0u);

        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(m_root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(m_root.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(BASALT::registSystemInfo(m_root), 0u);
        // The thread system keeps the name texts.
        static char const* const kNames[] = {"W0", "W1", "W2", "W3", "W4", "W5"};
        ASSERT_LE(n, sizeof kNames / sizeof kNames[0]);
        for (size_t i = 0; i < n; ++i) {
            m_workers.push_back(std::make_unique<Worker>());
            Worker& w = *m_workers.back();
            ASSERT_EQ(w.initialize(kNames[i], 0, 1, 0x8000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(w.waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(m_root.addThread(w), 0u);
        }
        ASSERT_EQ(m_root.start(none), 0u);
        ASSERT_TRUE(eventually([this] {
            for (auto& w : m_workers)
                if (w->status() != TMS::RUN) return false;
            return true;
        }));
        ASSERT_EQ(collection().memberCount(), n);
        m_started = true;
    }

    void TearDown() override {
        if (m_started) {
            for (auto& w : m_workers) w->letGo();
            EXPECT_EQ(m_root.release(), 0u);
            // Every thread has ended its use: the collection can be finalised at once.
            EXPECT_EQ(collection().memberCount(), 0u);
            EXPECT_EQ(collection().finalize(), 0u);
            m_workers.clear();
            (void)TMS::destroyThreadRepository();
        } else {
            (void)collection().finalize();
        }
        // The stored configuration outlives the store's lock: other tests expect a new one.
        (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
        (void)KESTREL::AudioConfigDB::singleton().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        for (uint32 id = 0; id < PDB::gPDBCollection.size(); ++id) {
            if (PDB::gPDBCollection[id].isValid()) {
                EXPECT_EQ(PDB::destroyPDB(id), 0u);
            }
        }
        (void)PDB::gPDBCollection.clear();
    }

    Worker& w(size_t i) { return *m_workers[i]; }
    bool allSee(uint32 uniqID) {
        for (auto& worker : m_workers)
            if (!worker->sees(uniqID)) return false;
        return true;
    }
    uint32 add(size_t worker, uint32 uniqID, uint32 numX = 2, uint32 numY = 2) {
        uint32 r = kFail;
        w(worker).run([&] { r = collection().addComponent("Probe", 1, uniqID, numX, numY); });
        return r;
    }

    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_lockFT;
    TMS::SystemThread m_root{5};
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_started = false;
};

TEST_F(CollectionThreads, EveryRunningThreadTakesAnAddedComponent) {
    startThreads(3);
    ASSERT_EQ(add(0, 1), 0u);
    // The adding thread has it at once; the others after their event-12 pass.
    ASSERT_TRUE(eventually([this] { return allSee(1); }));
    EXPECT_EQ(collection().componentNum(), 1u);
    EXPECT_EQ(add(1, 1), kFail);
}

// The request returns only once the other thread has let go, and the component goes once.
TEST_F(CollectionThreads, ARemovalWaitsForTheOtherThreadsPass) {
    startThreads(2);
    ASSERT_EQ(add(0, 1), 0u);
    ASSERT_TRUE(eventually([this] { return allSee(1); }));
    w(1).hold();
    uint32 r = kFail;
    w(0).post([&] { r = collection().removeComponent(1); });
    ASSERT_TRUE(eventually([] { return countLogged("requested to remove AudioComponent[uid:1]") == 1; }));
    EXPECT_FALSE(w(0).done());
    EXPECT_EQ(countLogged("AudioComponent[uid:1] was removed."), 0u);
    EXPECT_EQ(collection().componentNum(), 1u);
    w(1).letGo();
    ASSERT_TRUE(eventually([this] { return w(0).done(); }));
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(countLogged("AudioComponent[uid:1] was removed."), 1u);
    EXPECT_EQ(collection().componentNum(), 0u);
    EXPECT_EQ(w(1).viewSize(), 0u);
    EXPECT_EQ(PDB::gPDBCollection[KESTREL::kComponentPDBInstance].getComponentIndex(PDB::UniqId(1)), 0xFFFFFFFFu);
}

// A request for a component that not every thread has taken yet: the requester lets it go in
// its own pass, and a thread that had not taken it never will.
TEST_F(CollectionThreads, ARequestRightAfterTheAddition) {
    startThreads(2);
    w(1).hold();
    uint32 r = kFail;
    w(0).run([&] {
        if (collection().addComponent("Probe", 1, 1, 2, 2) == 0) r = collection().removeComponent(1);
    });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(collection().componentNum(), 0u);
    w(1).letGo();
    EXPECT_EQ(w(1).viewSize(), 0u);
    EXPECT_EQ(countLogged("AudioComponent[uid:1] was removed."), 1u);
}

// A removal completed after its requester stopped waiting leaves the completion bit set; a
// later resize must still wait for its own completion.
TEST_F(CollectionThreads, AStaleCompletionDoesNotEndALaterWait) {
    startThreads(3);
    ASSERT_EQ(add(0, 1), 0u);
    ASSERT_TRUE(eventually([this] { return allSee(1); }));
    w(1).hold();
    w(2).hold();
    ASSERT_EQ(add(0, 2), 0u);
    // Removing all returns at the first removal (2, which no held thread took), 1 stays.
    uint32 r = kFail;
    w(0).run([&] { r = collection().removeComponent(); });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(collection().componentNum(), 1u);
    w(1).letGo();
    w(2).letGo();
    // Completed with nobody waiting.
    ASSERT_TRUE(eventually([] { return collection().componentNum() == 0; }));

    ASSERT_EQ(add(0, 3), 0u);
    ASSERT_TRUE(eventually([this] { return allSee(3); }));
    w(1).hold();
    hlib_test::resetHooks();
    w(0).post([&] { r = collection().resizeComponent(3, 3, 2, false); });
    // The request keeps waiting while thread 1 holds the component ...
    ASSERT_TRUE(eventually([this] {
        return w(0).done() || countLogged("_waitToReleaseComponent - Too long waiting...") > 0;
    }));
    EXPECT_FALSE(w(0).done());
    w(1).letGo();
    ASSERT_TRUE(eventually([this] { return w(0).done(); }));
    // ... and returns only once the resize has happened.
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(countLogged("AudioComponent[uid:3] was resized."), 1u);
}

// The pattern the device control relies on when it releases the configuration: remove-all
// returns at the first removal and the collection is empty after the holders' passes.
TEST_F(CollectionThreads, RemovingAllReturnsAtTheFirstRemoval) {
    startThreads(3);
    ASSERT_EQ(add(0, 1), 0u);
    ASSERT_TRUE(eventually([this] { return allSee(1); }));
    w(1).hold();
    ASSERT_EQ(add(0, 2), 0u);
    ASSERT_EQ(add(0, 3), 0u);
    ASSERT_TRUE(eventually([this] { return w(2).sees(2) && w(2).sees(3); }));
    w(2).hold();
    uint32 r = kFail;
    w(0).post([&] { r = collection().removeComponent(); });
    ASSERT_TRUE(eventually([] { return countLogged("requested to remove all AudioComponents.") == 1; }));
    EXPECT_FALSE(w(0).done());
    w(2).letGo();
    ASSERT_TRUE(eventually([this] { return w(0).done(); }));
    EXPECT_EQ(r, 0u);
    // 2 and 3 went with thread 2's pass; thread 1 still holds 1.
    EXPECT_EQ(collection().componentNum(), 1u);
    w(1).letGo();
    ASSERT_TRUE(eventually([] { return collection().componentNum() == 0; }));
    EXPECT_EQ(countLogged("was removed."), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(w(i).viewSize(), 0u);
}

// One thread adds, resizes and removes in a loop while four others take every change on event
// 12; run under ThreadSanitizer too.
TEST_F(CollectionThreads, FiveThreadsUnderLoad) {
    startThreads(5);
    std::atomic<int> failures{0};
    w(0).run([&] {
        for (uint32 i = 0; i < 40; ++i) {
            uint32 const uid = 100 + i % 3;
            if (collection().addComponent("Probe", 1, uid, 2, 2) != 0) ++failures;
            if (collection().resizeComponent(uid, 1 + i % 4, 1 + i % 2, true) != 0) ++failures;
            // The resized component comes back with this thread's next pass, which its event 12
            // would run after this job.
            (void)collection().updateByThread();
            if (collection().removeComponent(uid) != 0) ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(collection().componentNum(), 0u);
    EXPECT_EQ(countLogged("could not be resized"), 0u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(w(i).viewSize(), 0u);
}

// The shipped component library in a component folder of its own, used by running threads.
class VelumInProcess : public CollectionThreads {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("velum_component_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_library = m_folder / "libVelum_1.so";
        std::filesystem::copy_file(VELUM_1_MODULE_PATH, m_library, std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        CollectionThreads::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    std::string componentFolder() override { return m_folder.string() + "/"; }

    std::filesystem::path m_folder;
    std::filesystem::path m_library;
};

TEST_F(VelumInProcess, TheObjectComponentInEveryView) {
    startThreads(5);
    EXPECT_EQ(countLogged("[i] AudioComponentDLLRepository::initialize - KESTREL Component[Velum ver:1] found."), 1u);
    for (size_t i = 1; i < 5; ++i) {
        Worker& worker = w(i);
        worker.run([&worker] { (void)worker.registerSubscribeId(0, PDB::SubscribeAttr(0)); });
    }
    uint32 r = kFail;
    w(0).run([&] { r = collection().addComponent("Velum", 1, 1, 128, 64); });
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(countLogged("requested to add AudioComponent[uid:1]."), 1u);
    ASSERT_TRUE(eventually([this] { return allSee(1); }));
    for (uint32 id : {KESTREL::kComponentPDBInstance, KESTREL::kComponentFTPDBInstance}) {
        PDB::IParameterDB& db = PDB::gPDBCollection[id];
        uint32 const c = db.getComponentIndex(PDB::UniqId(1));
        ASSERT_NE(c, 0xFFFFFFFFu) << db.name();
        EXPECT_EQ(db.addressNum(c), 224u) << db.name();
    }

    // A write reaches the other threads' collection of changed parameters.
    PDB::IParameterDB& db = PDB::gPDBCollection[KESTREL::kComponentPDBInstance];
    uint32 const c = db.getComponentIndex(PDB::UniqId(1));
    uint32 const a = db.getAddressIndex(PDB::UniqId(1), "OBA/Object/Fader/Level");
    ASSERT_NE(a, 0xFFFFFFFFu);
    uint32 written = kFail;
    w(0).run([&] { written = db.setSInt32(c, a, 3, 0, -600, 255); });
    ASSERT_EQ(written, 0u);
    std::string const expected = "Component " + std::to_string(c) + "," + std::to_string(a) + ",3,0";
    for (size_t i = 1; i < 5; ++i) {
        Worker& worker = w(i);
        EXPECT_TRUE(eventually([&] {
            for (const auto& f : worker.found())
                if (f == expected) return true;
            return false;
        })) << i;
    }

    w(0).run([&] { r = collection().removeComponent(1); });
    EXPECT_EQ(r, 0u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(w(i).viewSize(), 0u);
    for (uint32 id : {KESTREL::kComponentPDBInstance, KESTREL::kComponentFTPDBInstance})
        EXPECT_EQ(PDB::gPDBCollection[id].getComponentIndex(PDB::UniqId(1)), 0xFFFFFFFFu);

    for (auto& worker : m_workers) worker->letGo();
    ASSERT_EQ(m_root.release(), 0u);
    m_started = false;
    m_workers.clear();
    (void)TMS::destroyThreadRepository();
    ASSERT_EQ(collection().finalize(), 0u);
    EXPECT_EQ(dlopen(m_library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
