// The collection: registry, links by number and name, running order, runs, test mode, refusals
// while running, and its lock.
#include "logic_LogicComponentCollection.h"
#include "logic_Mutex.h"
#include "logic_TestEnv.h"
#include "oswrap.h"

#include <atomic>
#include <random>
#include <thread>

using namespace LogicCtrl;
using logic_test::Node;
using logic_test::ports;

namespace {

// Breaks and log lines are counted by this source name, so reports from the nodes or the lock do
// not mix in.
const std::string kSource = "lib/LogicCtrl/logic_LogicComponentCollection";

// The collection is a singleton shared by all tests in the binary, so each test here starts with
// initialize and ends with finalize; otherwise registered nodes would carry over into the next
// test.
class Collection : public logic_test::Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        ASSERT_EQ(col().initialize(), 0u);
    }
    void TearDown() override {
        (void)col().finalize();
        // The nodes go after the collection, which was given their addresses.
        for (Node& n : nodes) (void)n.finalize();
    }
    static LogicComponentCollection& col() { return LogicComponentCollection::singleton(); }
    // Registers nodes with these ids, each with one normalised input and output.
    void make(std::initializer_list<uint32> ids) {
        // The vector gets its full size at once, because the collection is given the addresses of
        // its elements and growth would move them.
        nodes = std::vector<Node>(ids.size());
        size_t i = 0;
        for (uint32 id : ids) {
            ASSERT_EQ(nodes[i].initialize(id, ports({1}, "in"), ports({1}, "out"), 0), 0u);
            ASSERT_EQ(col().addComponent(&nodes[i]), 0u);
            ++i;
        }
    }
    // An id that was not made throws, which ends the test instead of handing back a reference to
    // nothing.
    Node& node(uint32 id) {
        for (Node& n : nodes)
            if (n.uniqID() == id) return n;
        throw std::runtime_error("no node");
    }
    std::vector<uint32> order() {
        std::vector<uint32> out;
        for (ILogicComponent* c : col().runningOrder()) out.push_back(c->uniqID());
        return out;
    }
    std::vector<std::string> logs() {
        std::vector<std::string> out;
        for (const auto& l : hlib_test::logLines())
            if (l.file == kSource) out.push_back(l.message);
        return out;
    }

    std::vector<Node> nodes;
};

}  // namespace

TEST_F(Collection, ChainRunsInLinkOrderAndALoopFallsBackToIds) {
    // The links below run 3 to 1 to 2. That differs from ascending ids, so link order and the
    // fallback to ids give results that can be told apart.
    make({3, 1, 2});
    hlib_test::resetHooks();
    ASSERT_EQ(col().connectLogic(3, 0, 1, 0), 0u);
    ASSERT_EQ(col().connectLogicByPortName(1, "out0", 2, "in0"), 0u);
    ASSERT_EQ(col().start(), 0u);
    EXPECT_EQ(order(), (std::vector<uint32>{3, 1, 2}));
    EXPECT_TRUE(logs().empty());
    ASSERT_EQ(col().stop(), 0u);
    ASSERT_EQ(col().connectLogic(2, 0, 3, 0), 0u);
    // No id or port here is 9, so a value left unwritten by the call would show.
    uint32 s = 9, sp = 9, t = 9, tp = 9;
    EXPECT_TRUE(col().existLoopedConnection(s, sp, t, tp));
    // The links now form the ring 3 to 1, 1 to 2, 2 to 3. The answer names one of them: source 3
    // output 0, target 1 input 0.
    EXPECT_EQ(std::vector<uint32>({s, sp, t, tp}), std::vector<uint32>({3, 0, 1, 0}));
    // Reset after the direct call above, so that the single log line expected below comes from
    // start.
    hlib_test::resetHooks();
    ASSERT_EQ(col().start(), 0u);
    EXPECT_EQ(order(), (std::vector<uint32>{1, 2, 3}));
    EXPECT_EQ(logs(), std::vector<std::string>{"[i] LogicComponentCollection::existLoopedConnection - true (3, 0, 1, 0)\n"});
}

TEST_F(Collection, UnlinkedRunInIdOrderAndUnregisteredSourcesKeepNodesOut) {
    make({7, 4, 5});
    ASSERT_EQ(col().start(), 0u);
    EXPECT_EQ(order(), (std::vector<uint32>{4, 5, 7}));
    ASSERT_EQ(col().stop(), 0u);
    // 5 is fed only by a node that is not registered: it never runs.
    Node outside;
    ASSERT_EQ(outside.initialize(99, {}, ports({1}), 0), 0u);
    // The link is made on the node itself, since the collection's own connectLogic refuses ids
    // that are not registered.
    ASSERT_EQ(outside.connectLogicTo(0, node(5), 0), 0u);
    ASSERT_EQ(col().start(), 0u);
    EXPECT_EQ(order(), (std::vector<uint32>{4, 7}));
    ASSERT_EQ(col().stop(), 0u);
    (void)outside.finalize();
    // A link from a registered node to one that is not empties the order.
    hlib_test::resetHooks();
    ASSERT_EQ(node(4).connectLogicTo(0, outside, 0), 0x80000001u);  // outside has no input
    Node sink;
    ASSERT_EQ(sink.initialize(98, ports({1}), {}, 0), 0u);
    ASSERT_EQ(node(4).connectLogicTo(0, sink, 0), 0u);
    ASSERT_EQ(col().start(), 0u);
    // 5 and 7 have no link to sink and are missing all the same: one such link costs the whole
    // order, not just node 4.
    EXPECT_TRUE(order().empty());
    (void)col().stop();
    (void)sink.finalize();
}

TEST_F(Collection, RegistryRefusals) {
    make({1, 2});
    Node twin;
    // twin is another object with the id of a registered node, so it tests the duplicate id here
    // and the pointer comparison in removeComponent below.
    ASSERT_EQ(twin.initialize(1, {}, {}, 0), 0u);
    EXPECT_EQ(col().addComponent(&twin), 0x80100000u);
    EXPECT_EQ(col().componentNum(), 2u);
    hlib_test::resetHooks();
    EXPECT_EQ(col().addComponent(nullptr), 0x80000001u);
    EXPECT_EQ(col().removeComponent(nullptr, false), 0x80000001u);
    // Counted at this point, the breaks are those of the two null calls, one each.
    EXPECT_EQ(logic_test::breaksIn(kSource), 2u);
    EXPECT_EQ(col().removeComponent(&twin, false), 0x80000001u);  // not the registered node
    EXPECT_EQ(col().connectLogic(1, 0, 3, 0), 0x80000000u);
    EXPECT_EQ(col().connectLogicByPortName(1, "nope", 2, "in0"), 0x80000000u);
    EXPECT_EQ(col().connectLogicByPortName(1, "out0", 2, ""), 0x80000000u);
    EXPECT_EQ(col().disconnectLogic(1, 0, 3, 0), 0x80000000u);
    EXPECT_EQ(col().disconnectLogicRelatedTo(3), 0x80000000u);
    // Node 1 has only output 0. A node asked directly answers 0x80000001 for a bad port; through
    // the collection the answer is 0x80000000.
    EXPECT_EQ(col().connectLogic(1, 5, 2, 0), 0x80000000u);  // refused by the source
    ASSERT_EQ(col().connectLogic(1, 0, 2, 0), 0u);
    ASSERT_EQ(col().disconnectLogicByPortName(1, "out0", 2, "in0"), 0u);
    EXPECT_EQ(node(2).prevLogicComponent(0).component, nullptr);
    ASSERT_EQ(col().connectLogic(1, 0, 2, 0), 0u);
    ASSERT_EQ(col().disconnectLogicRelatedTo(2), 0u);
    EXPECT_TRUE(node(1).nextLogicComponents(0).empty());
    // For an unknown id the test-mode calls answer 0x80000001, while the link calls above answer
    // 0x80000000.
    EXPECT_EQ(col().setLogicInTestValue(3, 0, LogicData()), 0x80000001u);
    EXPECT_EQ(col().enterLogicTestMode(3), 0x80000001u);
    EXPECT_EQ(col().exitLogicTestMode(3), 0x80000001u);

    // While running: structure changes are refused and reported.
    ASSERT_EQ(col().start(), 0u);
    hlib_test::resetHooks();
    EXPECT_EQ(col().addComponent(&twin), 0x80080000u);
    // The second argument matters: with true the same call succeeds while running, as the forced
    // removal test shows.
    EXPECT_EQ(col().removeComponent(&node(1), false), 0x80080000u);
    EXPECT_EQ(col().connectLogic(1, 0, 2, 0), 0x80080000u);
    EXPECT_EQ(col().connectLogicByPortName(1, "out0", 2, "in0"), 0x80080000u);
    EXPECT_EQ(col().disconnectLogic(1, 0, 2, 0), 0x80080000u);
    EXPECT_EQ(col().disconnectLogicByPortName(1, "out0", 2, "in0"), 0x80080000u);
    EXPECT_EQ(col().disconnectLogicRelatedTo(1), 0x80080000u);
    EXPECT_EQ(col().clear(), 0x80080000u);
    // One break for each of the eight refused calls since the reset. initialize is refused with
    // the same code but stands after the count.
    EXPECT_EQ(logic_test::breaksIn(kSource), 8u);
    EXPECT_EQ(col().initialize(), 0x80080000u);
    // start again changes nothing.
    const size_t runs = node(1).runs.size();
    EXPECT_EQ(col().start(), 0u);
    EXPECT_EQ(node(1).runs.size(), runs);
}

TEST_F(Collection, RunsTestModeAndChangedParameters) {
    make({1, 2});
    // A run before start answers success but reaches no node, so callers need not check the
    // running state first.
    EXPECT_EQ(col().run(RUN_TRIGGERED), 0u);
    EXPECT_TRUE(node(1).runs.empty());
    ASSERT_EQ(col().start(), 0u);
    // start makes an initial pass, and that pass leaves two entries at each node: first
    // RUN_INITIAL, then RUN_PERIODIC.
    EXPECT_EQ(node(1).runs, (std::vector<RunState>{RUN_INITIAL, RUN_PERIODIC}));
    EXPECT_EQ(col().run(RUN_TRIGGERED), 0u);
    EXPECT_EQ(node(1).runs.size(), 2u);  // not triggered
    // A changed parameter triggers only a node whose logic reads it (none here).
    EXPECT_EQ(col().onFoundChangedParameter(1, 0, 0, 0), 0u);
    EXPECT_FALSE(node(1).isTriggered());
    EXPECT_EQ(col().enterLogicTestMode(), 0u);
    EXPECT_TRUE(node(2).isLogicTestMode());
    EXPECT_EQ(col().exitLogicTestMode(), 0u);
    // Two entries from start and two from the initial run that follows test mode make 4; the
    // triggered run in between added none.
    EXPECT_EQ(node(2).runs.size(), 4u);  // an initial run of every node
    EXPECT_EQ(col().enterLogicTestMode(1), 0u);
    EXPECT_EQ(col().exitLogicTestMode(1), 0u);
    // Test mode of node 1 alone still ends with an initial run of all nodes, so node 2 goes from 4
    // to 6.
    EXPECT_EQ(node(2).runs.size(), 6u);
    LogicData v(LOGIC_DATA_NORMALIZED, HVariant(700000u), "", HVariant(), HVariant(), 1);
    EXPECT_EQ(col().setLogicOutTestValue(1, 0, v), 0u);
    EXPECT_EQ(col().setLogicInTestValue(2, 0, v), 0u);
    EXPECT_EQ(col().run(RUN_TRIGGERED), 0u);
    // Node 1 stood at 6 like node 2, and the triggered run adds one entry: 6 + 1 = 7.
    EXPECT_EQ(node(1).runs.size(), 7u);
    EXPECT_EQ(col().stop(), 0u);
    EXPECT_FALSE(col().isRunning());
    EXPECT_TRUE(order().empty());
}

TEST_F(Collection, NothingWorksWithoutInitialize) {
    // Undoes the initialize of SetUp.
    ASSERT_EQ(col().finalize(), 0u);
    Node n;
    ASSERT_EQ(n.initialize(1, {}, {}, 0), 0u);
    EXPECT_EQ(col().addComponent(&n), 0x80000000u);
    EXPECT_EQ(col().start(), 0x80000000u);
    EXPECT_EQ(col().run(RUN_INITIAL), 0x80000000u);
    uint32 a, b, c, d;
    EXPECT_FALSE(col().existLoopedConnection(a, b, c, d));
    EXPECT_EQ(col().finalize(), 0x80000000u);
    // Puts back the state that TearDown expects to finalize.
    ASSERT_EQ(col().initialize(), 0u);
}

// The teardown of a running node: forced removal, then the node's own finalize.
TEST_F(Collection, ForcedRemovalWhileRunning) {
    make({1, 2, 3});
    ASSERT_EQ(col().connectLogic(1, 0, 2, 0), 0u);
    ASSERT_EQ(col().connectLogic(2, 0, 3, 0), 0u);
    ASSERT_EQ(col().start(), 0u);
    ASSERT_EQ(col().removeComponent(&node(2), true), 0u);
    // The order shrinks without a stop and a new start: 2 drops out, and 1 and 3 keep their
    // places.
    EXPECT_EQ(order(), (std::vector<uint32>{1, 3}));
    // The node's own finalize clears its links at both neighbours. After it nothing in 1 or 3
    // points to node 2 any more.
    ASSERT_EQ(node(2).finalize(), 0u);
    EXPECT_TRUE(node(1).nextLogicComponents(0).empty());
    EXPECT_EQ(node(3).prevLogicComponent(0).component, nullptr);
    EXPECT_EQ(col().run(RUN_INITIAL), 0u);
}

TEST_F(Collection, RandomLoopsRunInAscendingIds) {
    // A fixed seed repeats the same ids in every execution, so the round printed on failure can be
    // found again.
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        (void)col().stop();
        (void)col().clear();
        // Finalize the old nodes before the vector is replaced. The stop has to come before the
        // clear, which is refused while running.
        for (Node& n : nodes) (void)n.finalize();
        std::vector<uint32> ids;
        while (ids.size() < 8) {
            const uint32 id = static_cast<uint32>(rng() % 1000);
            // Ids must differ, because addComponent refuses one that is already registered.
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
        nodes = std::vector<Node>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            ASSERT_EQ(nodes[i].initialize(ids[i], ports({1, 1}), ports({1, 1}), 0), 0u);
            ASSERT_EQ(col().addComponent(&nodes[i]), 0u);
        }
        // A ring through every node, plus a few random links.
        for (size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(col().connectLogic(ids[i], 0, ids[(i + 1) % ids.size()], 0), 0u);
        // The extra links use port 1 at both ends, so they cannot displace the ring on port 0. The
        // loop therefore exists in every round, and the results of these calls do not matter.
        for (int k = 0; k < 3; ++k)
            (void)col().connectLogic(ids[rng() % ids.size()], 1, ids[rng() % ids.size()], 1);
        ASSERT_EQ(col().start(), 0u);
        std::vector<uint32> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(order(), sorted) << round;
    }
}

TEST(LogicLock, NestsAndRefusesNonOwners) {
    hlib_test::resetHooks();
    LogicMutex m("TestLk");
    ASSERT_TRUE(m.isValid());
    ASSERT_EQ(m.begin(), 0u);
    ASSERT_EQ(m.begin(), 0u);
    // foreignEnd starts at 0 and a refusal is not 0, so the wait below ends exactly when the other
    // thread has stored its answer.
    std::atomic<bool> acquired{false};
    std::atomic<uint32> foreignEnd{0};
    std::thread other([&] {
        foreignEnd = m.end();
        (void)m.begin();
        acquired = true;
        (void)m.end();
    });
    // The other thread's end is refused at once; its begin waits for the last end here.
    while (foreignEnd == 0) std::this_thread::yield();
    EXPECT_EQ(foreignEnd.load(), 0x80000000u);
    EXPECT_EQ(logic_test::breaksIn("lib/LogicCtrl/logic_Mutex"), 1u);
    // Takes back the second begin only; the lock is still held by this thread.
    EXPECT_EQ(m.end(), 0u);
    // Gives the other thread time to get in if the inner end had released the lock. While the lock
    // holds, acquired stays false whatever the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    EXPECT_EQ(m.end(), 0u);
    // The join makes the next check certain: acquired is set before the thread returns.
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(m.end(), 0x80000000u);  // no longer held
}

TEST(LogicLock, WithoutASemaphoreEverythingFails) {
    // Take every free semaphore so that the next one cannot be made.
    std::vector<uint16> taken;
    // The loop stops at the first refusal, so it uses up the semaphores however many were already
    // in use.
    for (int i = 0; i < OSWRAP_MAX_SEM; ++i) {
        T_OSW_CSEM c{};
        c.isemcnt = 1;
        c.name = "Fill";
        uint16 id = 0;
        if (HLIB_FAILED(oswrap_AcreSem(&id, &c))) break;
        taken.push_back(id);
    }
    hlib_test::resetHooks();
    {
        LogicMutex m(nullptr);
        EXPECT_FALSE(m.isValid());
        EXPECT_EQ(m.begin(), 0x80000000u);
        EXPECT_EQ(m.end(), 0x80000000u);
        // The break comes from the constructor. begin and end return on an invalid lock before
        // they reach any report.
        EXPECT_EQ(logic_test::breaksIn("lib/LogicCtrl/logic_Mutex"), 1u);
        // The collection keeps its invalid lock: everything fails until finalize drops it.
        LogicComponentCollection& col = LogicComponentCollection::singleton();
        EXPECT_EQ(col.initialize(), 0x80000000u);
        Node n;
        ASSERT_EQ(n.initialize(1, {}, {}, 0), 0u);
        EXPECT_EQ(col.addComponent(&n), 0x80000000u);
        EXPECT_EQ(col.start(), 0x80000000u);
        EXPECT_EQ(col.finalize(), 0x80000000u);
    }
    // Give the semaphores back, or later tests could not make their locks.
    for (uint16 id : taken) (void)oswrap_DelSem(id);
}

// One thread changes the registry while another runs the logic.
TEST_F(Collection, ConcurrentChangesAndRuns) {
    make({1, 2});
    ASSERT_EQ(col().connectLogic(1, 0, 2, 0), 0u);
    ASSERT_EQ(col().start(), 0u);
    std::atomic<bool> done{false};
    std::thread runner([&] {
        // Between stop and start these runs find the collection not running, so the runner passes
        // through both states many times.
        while (!done.load()) {
            (void)col().run(RUN_TRIGGERED);
            (void)col().run(RUN_PERIODIC);
        }
    });
    Node extra;
    ASSERT_EQ(extra.initialize(3, ports({1}), ports({1}), 0), 0u);
    for (int i = 0; i < 300; ++i) {
        (void)col().stop();
        // addComponent is refused while running. The runner never calls start, so the stop just
        // above holds until the start below.
        EXPECT_EQ(col().addComponent(&extra), 0u);
        EXPECT_EQ(col().start(), 0u);
        EXPECT_EQ(col().onFoundChangedParameter(1, 0, 0, 0), 0u);
        // The forced form is needed here, as the collection is running and the runner may be in
        // the middle of a pass.
        EXPECT_EQ(col().removeComponent(&extra, true), 0u);
    }
    done = true;
    // The runner must have ended before the test returns, as it uses done by reference.
    runner.join();
    EXPECT_EQ(order(), (std::vector<uint32>{1, 2}));
}

namespace {

// The kernel-object layer, once for the whole binary: locks and threads need it.
class Kernel : public ::testing::Environment {
public:
    // GoogleTest calls this before the first test and owns the registered object, so nothing here
    // deletes it.
    void SetUp() override { (void)oswrap_init(); }
};

::testing::Environment* const kKernel = ::testing::AddGlobalTestEnvironment(new Kernel);

}  // namespace
