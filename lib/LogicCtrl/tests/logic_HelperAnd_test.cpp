// The wake-up of the logic thread, rule look-up, and the And node in a running graph.
#include "logic_AndComponent.h"
#include "logic_Helper.h"
#include "logic_LogicComponentCollection.h"
#include "logic_TestEnv.h"
#include "tms_TestThread.h"

#include <algorithm>
#include <atomic>

using namespace LogicCtrl;
using logic_test::Node;
using logic_test::ports;

namespace {

class Trigger : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        ASSERT_EQ(BASALT::initializeExpressionCollection(), 0u);
    }
};

// 17 is the event that a trigger leaves at the thread; others the thread receives are not counted.
size_t count17(const std::vector<uint32>& events) { return std::count(events.begin(), events.end(), 17u); }

}  // namespace

TEST_F(Trigger, CallsBeforeTheThreadRunsMergeIntoOneEvent) {
    tms_test::TestThread deviceControl(10);
    // The trigger finds its thread by this name. The next test starts one called "Other", and
    // there no event arrives.
    init(deviceControl, "DeviceControl");
    ASSERT_EQ(deviceControl.start(TMS::AbstractMessage::getNullDataMap()), 0u);
    Node n;
    ASSERT_EQ(n.initialize(1, {}, {}, 0), 0u);
    // Hold the thread inside a job while the triggers arrive.
    std::atomic<bool> release{false}, inside{false};
    ASSERT_EQ(deviceControl.postJob([&] {
        inside = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }),
              0u);
    // Wait until the job has begun. Triggers sent earlier could be handled one by one and would
    // not merge.
    ASSERT_TRUE(tms_test::eventually([&] { return inside.load(); }));
    // Each call answers success, including those that add no event because one is already waiting.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(logic_Trigger(n), 0u);
    release = true;
    ASSERT_TRUE(tms_test::eventually([&] { return count17(deviceControl.events()) >= 1; }));
    // Everything sent before is handled by now: a job queued behind it has run.
    deviceControl.runOnThread([] {});
    EXPECT_EQ(count17(deviceControl.events()), 1u);
    (void)deviceControl.release();
}

TEST_F(Trigger, WithoutTheThreadNothingHappens) {
    tms_test::TestThread other(10);
    init(other, "Other");
    ASSERT_EQ(other.start(TMS::AbstractMessage::getNullDataMap()), 0u);
    Node n;
    ASSERT_EQ(n.initialize(1, {}, {}, 0), 0u);
    // A missing thread is no error for the caller: the answer is still 0.
    EXPECT_EQ(n.triggerLogic(), 0u);
    // The job works as a fence: an event sent by the trigger would have been handled before it.
    other.runOnThread([] {});
    EXPECT_EQ(count17(other.events()), 0u);
    (void)other.release();
}

TEST_F(Trigger, UnknownRuleNamesGiveTheDefaultRule) {
    // An unknown name and a null name both lead to the address of the default rule, not to null.
    EXPECT_EQ(logic_GetExpression("NoSuchRule"), &BASALT::gDefaultExpression);
    EXPECT_EQ(logic_GetExpression(nullptr), &BASALT::gDefaultExpression);
    EXPECT_NE(logic_GetExpression("Level"), nullptr);
    EXPECT_NE(logic_GetExpression("Level"), logic_GetExpression(""));
}

class And : public logic_test::Registry {};

TEST_F(And, Table) {
    // An input counts as on from 500000 upwards, so 499999 alone turns the result off. The output
    // is 0 or 1000000 and does not follow the smallest input: three times 500000 gives 1000000.
    struct Case {
        std::vector<uint32> inputs;
        uint32 out;
    } const cases[] = {
        {{500000, 1000000, 700000}, 1000000}, {{499999, 1000000, 1000000}, 0}, {{500000, 500000, 500000}, 1000000},
        {{0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        AndComponent a;
        ASSERT_EQ(a.initialize(1, 0, 0), 0u);
        // Names count from 1 and port numbers from 0, so input 2 is "in3".
        EXPECT_EQ(a.logicInputPortInfo(2).name, "in3");
        EXPECT_EQ(a.logicOutputPortInfo(0).name, "out");
        EXPECT_EQ(a.runInterval(), 0u);
        for (uint32 i = 0; i < 3; ++i) {
            LogicData v(LOGIC_DATA_NORMALIZED, HVariant(c.inputs[i]), "", HVariant(), HVariant(), 1);
            ASSERT_EQ(a.sendLogicData(i, v), 0u);
        }
        EXPECT_EQ(a.processLogic(0, RUN_TRIGGERED), 0u);
        EXPECT_EQ(a.getLogicOutValue(0).getNormValue(), c.out);
    }
    // A node of the same kind without inputs is always on.
    class Bare : public AndComponent {
    public:
        // Calls the base class directly to get round the And node's own set-up with three inputs.
        uint32 setUp() { return AbstractLogicComponent::initialize(2, {}, ports({1}), 0); }
    } bare;
    ASSERT_EQ(bare.setUp(), 0u);
    EXPECT_EQ(bare.processLogic(0, RUN_INITIAL), 0u);
    EXPECT_EQ(bare.getLogicOutValue(0).getNormValue(), 1000000u);
}

TEST_F(And, FollowsItsSourcesInARunningGraph) {
    LogicComponentCollection& col = LogicComponentCollection::singleton();
    ASSERT_EQ(col.initialize(), 0u);
    // Built at full size, because the collection is given the addresses of the elements.
    std::vector<Node> sources(3);
    std::vector<uint32> levels = {0, 0, 0};
    for (uint32 i = 0; i < 3; ++i) {
        ASSERT_EQ(sources[i].initialize(10 + i, {}, ports({1}), 0), 0u);
        // levels is held by reference, so a later change is seen by the next run of each source; i
        // is copied, as the loop variable is gone by then.
        sources[i].compute = [&levels, i](Node& n) { (void)n.setLogicOutNormValue(0, levels[i]); };
        ASSERT_EQ(col.addComponent(&sources[i]), 0u);
    }
    AndComponent a;
    // Ids fall along the data path: sources 10 to 12, this node 5, the sink 1. Running by
    // ascending id would serve the sink first, so one pass is enough only if links decide the
    // order.
    ASSERT_EQ(a.initialize(5, 0, 0), 0u);
    ASSERT_EQ(col.addComponent(&a), 0u);
    Node sink;
    ASSERT_EQ(sink.initialize(1, ports({1}), {}, 0), 0u);
    ASSERT_EQ(col.addComponent(&sink), 0u);
    for (uint32 i = 0; i < 3; ++i)
        ASSERT_EQ(col.connectLogicByPortName(10 + i, "p0", 5, "in" + std::to_string(i + 1)), 0u);
    ASSERT_EQ(col.connectLogicByPortName(5, "out", 1, "p0"), 0u);
    ASSERT_EQ(col.start(), 0u);
    EXPECT_EQ(sink.getLogicInValue(0).getNormValue(), 0u);

    levels = {600000, 900000, 500000};
    // A changed level is not noticed by itself; the sources have to be triggered to compute again.
    // All three are then at 500000 or more, and a single run carries the result to the sink.
    for (Node& s : sources) (void)s.triggerLogic();
    ASSERT_EQ(col.run(RUN_TRIGGERED), 0u);
    EXPECT_EQ(a.getLogicOutValue(0).getNormValue(), 1000000u);
    EXPECT_FALSE(a.getLogicOutValue(0).isDirty());  // delivered and consumed
    EXPECT_EQ(sink.getLogicInValue(0).getNormValue(), 1000000u);
    const size_t sinkRuns = sink.runs.size();

    // Unchanged inputs and a triggered run change nothing.
    for (Node& s : sources) (void)s.triggerLogic();
    // The sources run again but set the values they already had, so their outputs stay clean and
    // neither the And node nor the sink is triggered.
    ASSERT_EQ(col.run(RUN_TRIGGERED), 0u);
    ASSERT_EQ(col.run(RUN_PERIODIC), 0u);
    EXPECT_EQ(sink.getLogicInValue(0).getNormValue(), 1000000u);
    EXPECT_EQ(sink.runs.size(), sinkRuns);

    // One input below 500000 is enough to turn the output off, though the other two are unchanged.
    levels[1] = 100000;
    (void)sources[1].triggerLogic();
    ASSERT_EQ(col.run(RUN_TRIGGERED), 0u);
    EXPECT_EQ(sink.getLogicInValue(0).getNormValue(), 0u);
    (void)col.finalize();
    // Nodes are finalized after the collection, which still had their addresses until then.
    for (Node& s : sources) (void)s.finalize();
    (void)a.finalize();
    (void)sink.finalize();
}
