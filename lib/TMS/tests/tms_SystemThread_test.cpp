#include "tms_TestThread.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <memory>
#include <string>

using namespace TMS;
using namespace tms_test;

namespace {

const DataMap& none() { return AbstractMessage::getNullDataMap(); }

const SystemInfoNodeStruct kParams[] = {
    {"EditorState", 1, 0, SYSINFO_UNSIGNED, "0", "10", "0"},
    {"Direction", 2, 0, SYSINFO_UNSIGNED, "0", "3", "0"},
};

// A root that initialises and adds its children in its own onInitialize.
class Root : public TestSystemThread {
public:
    Root() : TestSystemThread(1) {}
    std::vector<std::pair<const char*, uint8>> plan;  // child name and stage
    std::vector<std::unique_ptr<TestThread>> kids;
    bool registerParams = false;
    uint32 addTwiceResult = 0;

    uint32 onInitialize(const DataMap& args) override {
        for (auto& p : plan) {
            kids.push_back(std::make_unique<TestThread>());
            TestThread& k = *kids.back();
            // A timer period wakes the child, so bits deferred while it stood in STOP get served.
            EXPECT_EQ(k.initialize(p.first, 0, p.second, 0x4000, 0x1000, 40, 10, none()), 0u);
            EXPECT_EQ(addThread(k), 0u);
        }
        if (!kids.empty()) addTwiceResult = addThread(*kids.front());
        if (registerParams) {
            EXPECT_EQ(addSystemInfo(kParams, 2), 0u);
        }
        return TestSystemThread::onInitialize(args);
    }
};

std::vector<std::string> orderOf(Root& root, ThreadStatus s) {
    std::vector<std::pair<int, std::string>> seen;
    for (size_t i = 0; i < root.kids.size(); ++i) seen.push_back({root.kids[i]->seqOf(s), root.plan[i].first});
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> out;
    for (auto& p : seen) out.push_back(p.second);
    return out;
}

}  // namespace

typedef ThreadFixture SystemThreadTest;

TEST_F(SystemThreadTest, StartsByStageAndReleasesInReverse) {
    Root root;
    root.plan = {{"S5", 5}, {"S1", 1}, {"S9", 9}, {"S2a", 2}, {"S4", 4}, {"S2b", 2}};
    ASSERT_EQ(root.initialize("System", 0, 0, 0x4000, 0x1000, 100, 100, none()), 0u);
    ASSERT_EQ(root.waitStatus(STOP), 0u);
    EXPECT_EQ(root.addTwiceResult, 0x80000003u);
    ASSERT_EQ(root.start(none()), 0u);
    ASSERT_TRUE(eventually([&] { return root.releaseState() == SystemThread::STARTED; }));
    const std::vector<std::string> started = {"S1", "S2a", "S2b", "S4", "S5", "S9"};
    EXPECT_EQ(orderOf(root, RUN), started);
    // A stage starts only when every earlier one runs: S4's start comes after both of stage 2 ran.
    EXPECT_TRUE(root.isAllChildThreadsStarted());

    // Released from a thread that is not one of the system: it waits for the end.
    EXPECT_EQ(root.release(), 0u);
    const std::vector<std::string> released = {"S9", "S5", "S4", "S2b", "S2a", "S1"};
    EXPECT_EQ(orderOf(root, CLOSING), released);
    for (auto& k : root.kids) EXPECT_EQ(k->status(), UNINITIALIZED);
    EXPECT_EQ(root.status(), UNINITIALIZED);
    EXPECT_EQ(root.release(), 0u);  // released already: no effect
}

TEST_F(SystemThreadTest, ReleaseEndsWhenTheLastOpenChildClosesWhileTheRootLooks) {
    // The root has just released the child of the higher stage; the last open child ends by
    // itself a moment later, at a different moment in each round, while the root looks at the
    // children to decide whether it is done. Whenever that happens the release must end.
    struct Racing : Root {
        std::atomic<bool> hiGone{false};
        uint32 onDestroyChildThread(AbstractThread& child) override {
            if (!kids.empty() && &child == kids[0].get()) hiGone.store(true);
            return Root::onDestroyChildThread(child);
        }
    };
    constexpr int kRounds = 150;
    int released = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        Racing root;
        root.plan = {{"Hi", 2}, {"Lo", 1}};
        ASSERT_EQ(root.initialize("System", 0, 0, 0x4000, 0x1000, 100, 100, none()), 0u);
        ASSERT_EQ(root.start(none()), 0u);
        ASSERT_TRUE(eventually([&] { return root.releaseState() == SystemThread::STARTED; }));
        TestThread& lo = *root.kids[1];
        // Lo waits on its own task for Hi to be gone, then ends by itself after a delay that
        // differs from round to round.
        ASSERT_EQ(lo.postJob([&] {
            while (!root.hiGone.load()) std::this_thread::yield();
            std::atomic<int> spin{0};
            while (spin.fetch_add(1, std::memory_order_relaxed) < (round % 100) * 20) {
            }
            lo.endLoopFromOwnTask();
        }),
                  0u);
        std::atomic<uint32> result{1};
        std::thread releaser([&] { result = root.release(); });
        if (!eventually([&] { return root.releaseState() == SystemThread::RELEASED; }, 10000)) {
            // The root's task would loop for good: nothing could end this process cleanly.
            fprintf(stderr, "release of round %d never ended (state %d, stage %d)\n", round,
                    (int)root.releaseState(), (int)root.currentStage());
            fflush(stderr);
            std::_Exit(1);
        }
        releaser.join();
        // The waiter may see the loop gone before it sees the release finished.
        EXPECT_EQ(result.load(), 0u) << "round " << round;
        ++released;
    }
    EXPECT_EQ(released, kRounds);
}

TEST_F(SystemThreadTest, AddThreadChecks) {
    TestSystemThread root(1);
    TestThread never;
    EXPECT_EQ(root.addThread(never), 0x80000000u);
    EXPECT_EQ(root.addThread(getThreadByName("none")), 0x80000000u);
    EXPECT_TRUE(root.isAllChildThreadsStarted());  // empty list
    EXPECT_TRUE(root.isAllChildThreadsReleased());
}

TEST_F(SystemThreadTest, ReleaseFromAThreadOfTheSystemReturnsAtOnce) {
    Root root;
    root.plan = {{"Kid", 1}};
    ASSERT_EQ(root.initialize("System", 0, 0, 0x4000, 0x1000, 100, 0, none()), 0u);
    ASSERT_EQ(root.start(none()), 0u);
    ASSERT_TRUE(eventually([&] { return root.releaseState() == SystemThread::STARTED; }));
    uint32 result = 1;
    root.kids[0]->runOnThread([&] { result = root.release(); });
    EXPECT_EQ(result, 0u);
    ASSERT_TRUE(eventually([&] { return root.releaseState() == SystemThread::RELEASED; }));
    EXPECT_EQ(root.waitForRelease(), 0u);
    EXPECT_EQ(root.release(), 0u);
}

TEST_F(SystemThreadTest, ReleaseReachesAChildAddedAfterItBegan) {
    // A child of a higher stage joins while the root is already releasing (a stop that comes
    // during the start): the stage walk wraps round to it although no release raised a change.
    struct Held : Root {
        std::atomic<bool> hold{false}, held{false};
        uint32 onChangeChildStatus() override {
            while (hold.load()) {
                held.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return Root::onChangeChildStatus();
        }
    };
    Held root;
    root.plan = {{"Early", 1}};
    ASSERT_EQ(root.initialize("System", 0, 0, 0x4000, 0x1000, 100, 0, none()), 0u);
    ASSERT_EQ(root.start(none()), 0u);
    ASSERT_TRUE(eventually([&] { return root.releaseState() == SystemThread::STARTED; }));
    root.hold.store(true);
    std::atomic<uint32> result{1};
    std::thread releaser([&] { result = root.release(); });
    ASSERT_TRUE(eventually([&] { return root.held.load(); }));
    TestThread late;
    init(late, "Late", 9);
    EXPECT_EQ(root.addThread(late), 0u);
    root.hold.store(false);
    const bool released = eventually([&] { return root.releaseState() == SystemThread::RELEASED; }, 10000);
    if (!released) {
        // The root would wait for good: nothing could end this process cleanly.
        fprintf(stderr, "release never reached the late child\n");
        fflush(stderr);
        std::_Exit(1);
    }
    releaser.join();
    EXPECT_EQ(result.load(), 0u);
}

TEST_F(SystemThreadTest, ReleaseOfARootWhoseLoopNeverRanDoesNotHang) {
    SystemThread root(1);
    EXPECT_TRUE(HLIB_FAILED(root.release()));
}

TEST_F(SystemThreadTest, SystemInformationSpreadsToEveryThread) {
    hlib_test::resetHooks();
    Root root;
    root.plan = {{"A", 1}, {"B", 1}};
    root.registerParams = true;
    ASSERT_EQ(root.initialize("System", 0, 0, 0x4000, 0x1000, 100, 0, none()), 0u);
    ASSERT_EQ(root.start(none()), 0u);
    TestThread& a = *root.kids[0];
    TestThread& b = *root.kids[1];
    HVariant v;
    ASSERT_TRUE(eventually([&] { return b.getSysParam(v, "Direction", 1) == 0u; }));

    EXPECT_TRUE(b.isSysParamChanged("Direction", 0, false));  // everything arrives marked
    EXPECT_EQ(b.clearSysParamDirty(), 0u);
    int aBefore = a.sysInfoChanges(), bBefore = b.sysInfoChanges();
    a.runOnThread([&] {
        EXPECT_EQ(a.setSysParam("Direction", 1, HVariant(2u)), 0u);
        EXPECT_EQ(a.flushSysParam(), 0u);
        EXPECT_NE(a.getSysParam(v, "Direction", 1), 0x80000009u);
        EXPECT_EQ(v.toUInt32(), 0u);  // the own change comes back only through the root
    });
    ASSERT_TRUE(eventually([&] {
        return a.sysInfoChanges() > aBefore && b.sysInfoChanges() > bBefore && b.getSysParam(v, "Direction", 1) == 0u &&
               v.toUInt32() == 2u;
    }));
    EXPECT_TRUE(b.isSysParamChanged("Direction", 1, true));
    EXPECT_FALSE(b.isSysParamChanged("Direction", 0, false));
    ASSERT_TRUE(eventually([&] { return a.getSysParam(v, "Direction", 1) == 0u && v.toUInt32() == 2u; }));
    // The root wrote the changed parameter to its own log, the changed index marked.
    bool logged = false;
    for (const auto& l : hlib_test::logLines())
        if (l.message == "    [Direction] = 0 2*\n") logged = true;
    EXPECT_TRUE(logged);

    // A change equal to the root's value marks nothing anywhere.
    b.isSysParamChanged("Direction", 1, true);
    int bNow = b.sysInfoChanges();
    a.runOnThread([&] {
        EXPECT_EQ(a.setSysParam("Direction", 1, HVariant(2u)), 0u);
        EXPECT_EQ(a.flushSysParam(), 0u);
    });
    ASSERT_TRUE(eventually([&] { return b.sysInfoChanges() > bNow; }));
    EXPECT_FALSE(b.isSysParamChanged("Direction", 1, false));

    // A name the root does not know is dropped and reported to the flushing thread.
    a.runOnThread([&] {
        EXPECT_EQ(a.setSysParam("Unknown", 0, HVariant(1u)), 0u);
        EXPECT_EQ(a.flushSysParam(), 0x80000000u);
    });
    EXPECT_EQ(root.release(), 0u);
}

TEST_F(SystemThreadTest, OutputWrapsLongParameters) {
    static const SystemInfoNodeStruct wide[] = {
        {"Wide", 14, 0, SYSINFO_UNSIGNED, "0", "4000000000", "1000000000"},
        {"Name", 1, 0, SYSINFO_TEXT, "", "16", "abc"},
    };
    TestThread t;
    ThreadFixture::init(t, "Out", 0, 0);
    TMSMutex mutex("out");
    SystemInfo info;
    info.initialize(mutex);
    ASSERT_EQ(info.addParams(wide, 2), 0u);
    ASSERT_EQ(info.setParam("Name", 0, "xyz"), 0u);
    hlib_test::resetHooks();
    t.runOnThread([&] { EXPECT_EQ(info.output(false), 0u); });
    std::vector<std::string> lines;
    for (const auto& l : hlib_test::logLines()) lines.push_back(l.message);
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += " 1000000000";
    const std::vector<std::string> expected = {
        "    [Name] = \"xyz\"*\n",
        "    [Wide] =" + seven + "\n",
        std::string(12, ' ') + seven + "\n",  // the last value was just flushed: no empty line
    };
    EXPECT_EQ(lines, expected);
}
