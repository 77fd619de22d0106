// Logic nodes: set-up, links at both ends, deliveries, test values and run steps.
#include "logic_TestEnv.h"

#include <random>
#include <set>
#include <tuple>

using namespace LogicCtrl;
using logic_test::Node;
using logic_test::ports;

namespace {

class Nodes : public logic_test::Registry {};

// Breaks are counted by this source name, so only those reported by the node code itself are seen.
const std::string kSource = "lib/LogicCtrl/logic_AbstractLogicComponent";

}  // namespace

TEST_F(Nodes, InitializeOnceAndRangeChecks) {
    Node n;
    // 0xFFFFFFFF is the id a node shows after finalize, so it cannot be given to a live one. The
    // refusal leaves the node free to be initialized on the next line.
    EXPECT_EQ(n.initialize(0xFFFFFFFFu, {}, {}, 0), 0x80100000u);
    ASSERT_EQ(n.initialize(5, ports({1, 8, 9}), ports({2, 3}), 200), 0u);
    // A second initialize is refused with one break and changes nothing: the id stays 5 and the
    // three inputs remain.
    EXPECT_EQ(n.initialize(6, {}, {}, 0), 0x80000001u);
    EXPECT_EQ(logic_test::breaksIn(kSource), 1u);
    EXPECT_EQ(n.uniqID(), 5u);
    EXPECT_EQ(n.logicInputPortNum(), 3u);
    EXPECT_EQ(n.getLogicInValue(2).type(), 0u);  // unknown kind keeps a value of no kind
    EXPECT_EQ(n.getLogicInValue(1).type(), 8u);

    Node other;
    ASSERT_EQ(other.initialize(6, ports({1}), ports({1}), 0), 0u);
    // Out of range: 0x80000001, the port-information operations 0x80000000, empty objects.
    LogicDataType t;
    HVariant lo, hi;
    uint32 res;
    const LogicData data;
    // n has inputs 0 to 2 and outputs 0 to 1, so 3 and 2 are the first numbers past the end, where
    // a check that is off by one would show.
    EXPECT_EQ(n.changeLogicInputPortInfo(3, "", lo, hi, 1), 0x80000000u);
    EXPECT_EQ(n.changeLogicOutputPortInfo(2, "", lo, hi, 1), 0x80000000u);
    EXPECT_EQ(n.getPrevLogicOutputPortInfo(3, t, lo, hi, res), 0x80000000u);
    EXPECT_EQ(n.connectLogicFrom(3, other, 0), 0x80000001u);
    EXPECT_EQ(n.connectLogicTo(2, other, 0), 0x80000001u);
    EXPECT_EQ(n.disconnectLogicFrom(3), 0x80000001u);
    EXPECT_EQ(n.disconnectLogicTo(2), 0x80000001u);
    EXPECT_EQ(n.disconnectLogicTo(2, other, 0), 0x80000001u);
    EXPECT_EQ(n.sendLogicData(3, data), 0x80000001u);
    EXPECT_EQ(n.receiveLogicData(3), 0x80000001u);
    EXPECT_EQ(n.setLogicOutNormValue(2, 1), 0x80000001u);
    // The same setter is tried with an unsigned, a signed and a float argument; each must check
    // the port number.
    EXPECT_EQ(n.setLogicOutValue(2, 1u), 0x80000001u);
    EXPECT_EQ(n.setLogicOutValue(2, 1), 0x80000001u);
    EXPECT_EQ(n.setLogicOutValue(2, 1.0f), 0x80000001u);
    EXPECT_EQ(n.setLogicOutString(2, "x"), 0x80000001u);
    EXPECT_EQ(n.setLogicOutEvent(2), 0x80000001u);
    EXPECT_EQ(n.setLogicInTestValue(3, data), 0x80000001u);
    EXPECT_EQ(n.setLogicOutTestValue(2, data), 0x80000001u);
    EXPECT_FALSE(n.isLogicInTestMode(3));
    EXPECT_FALSE(n.isLogicOutTestMode(2));
    // The empty description has kind 0 and resolution 1.
    EXPECT_EQ(n.logicInputPortInfo(3).type, 0u);
    EXPECT_EQ(n.logicOutputPortInfo(2).resolution, 1u);
    EXPECT_EQ(n.prevLogicComponent(3).component, nullptr);
    EXPECT_TRUE(n.nextLogicComponents(2).empty());
    EXPECT_EQ(n.getLogicOutValue(2).type(), 0u);
    // A link to an input the target does not have is refused at both ends.
    EXPECT_EQ(n.connectLogicTo(0, other, 4), 0x80000001u);
    // Output 0 of n exists and only the target's input is wrong, so this shows that the source
    // keeps no half of a refused link.
    EXPECT_TRUE(n.nextLogicComponents(0).empty());
}

TEST_F(Nodes, LinksAreKeptAtBothEndsInOrder) {
    Node a, b, c, d;
    ASSERT_EQ(a.initialize(1, {}, ports({1}), 0), 0u);
    ASSERT_EQ(b.initialize(2, ports({1, 1}), {}, 0), 0u);
    ASSERT_EQ(c.initialize(3, ports({1}), {}, 0), 0u);
    ASSERT_EQ(d.initialize(4, ports({1}), {}, 0), 0u);
    EXPECT_EQ(a.connectLogicTo(0, b, 1), 0u);
    // The same link stated from the other end is accepted but not recorded twice, so the size
    // below stays 1.
    EXPECT_EQ(b.connectLogicFrom(1, a, 0), 0u);
    EXPECT_EQ(a.nextLogicComponents(0).size(), 1u);
    EXPECT_EQ(b.prevLogicComponent(1).component, &a);
    EXPECT_EQ(c.connectLogicFrom(0, a, 0), 0u);
    EXPECT_EQ(a.connectLogicTo(0, d, 0), 0u);
    ASSERT_EQ(a.nextLogicComponents(0).size(), 3u);
    // Taking out the middle one of b, c, d must keep the others in the order they were linked, b
    // before d. The call also clears the input of c.
    EXPECT_EQ(a.disconnectLogicTo(0, c, 0), 0u);
    ASSERT_EQ(a.nextLogicComponents(0).size(), 2u);
    EXPECT_EQ(a.nextLogicComponents(0)[0].component, &b);
    EXPECT_EQ(a.nextLogicComponents(0)[1].component, &d);
    EXPECT_EQ(c.prevLogicComponent(0).component, nullptr);
    // Disconnecting at the input end removes the entry in the source as well: from b and d only b
    // is left.
    EXPECT_EQ(d.disconnectLogicFrom(0), 0u);
    EXPECT_EQ(a.nextLogicComponents(0).size(), 1u);
    // Finalizing the source clears the input of b, which would otherwise keep a pointer to a node
    // that is gone.
    EXPECT_EQ(a.finalize(), 0u);
    EXPECT_EQ(b.prevLogicComponent(1).component, nullptr);
    EXPECT_EQ(a.uniqID(), 0xFFFFFFFFu);
    EXPECT_EQ(a.logicOutputPortNum(), 0u);
}

// Random connects and disconnects keep every link recorded at both ends, as a plain model says,
// and finalizing any node leaves no partner pointing at it.
TEST_F(Nodes, LinkSymmetryUnderRandomChanges) {
    constexpr int kNodes = 6, kPorts = 3;
    std::vector<Node> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
        ASSERT_EQ(nodes[i].initialize(static_cast<uint32>(i), ports({1, 1, 1}), ports({1, 1, 1}), 0), 0u);
    using Link = std::tuple<int, uint32, int, uint32>;  // source, output, target, input
    // The model holds each link once as four numbers and is changed next to every call on the
    // nodes, so it says at each step which links must exist.
    std::set<Link> model;
    std::mt19937 rng(52);
    // The subtraction is valid because every component met here is an element of the one vector,
    // which is not resized.
    auto index = [&](const ILogicComponent* c) { return static_cast<int>(static_cast<const Node*>(c) - nodes.data()); };
    // Walks the links from both ends. Each target of an output must name that output as its
    // source, and each source of an input must list that input among its targets.
    auto check = [&](int step) {
        std::set<Link> seen;
        for (int i = 0; i < kNodes; ++i)
            for (uint32 p = 0; p < kPorts; ++p) {
                for (const Connection& t : nodes[i].nextLogicComponents(p)) {
                    ASSERT_NE(t.component, nullptr);
                    const Connection& back = t.component->prevLogicComponent(t.port);
                    ASSERT_EQ(back.component, &nodes[i]) << step;
                    ASSERT_EQ(back.port, p) << step;
                    seen.emplace(i, p, index(t.component), t.port);
                }
                const Connection& s = nodes[i].prevLogicComponent(p);
                if (s.component == nullptr) continue;
                bool found = false;
                for (const Connection& t : s.component->nextLogicComponents(s.port))
                    found = found || (t.component == &nodes[i] && t.port == p);
                ASSERT_TRUE(found) << step;
            }
        // The checks above only show that both ends agree. Comparing with the model also finds a
        // link that is missing, or left over, at both ends.
        ASSERT_EQ(seen, model) << step;
    };
    for (int step = 0; step < 2000; ++step) {
        // s and t may be equal, so links from a node to itself are covered too.
        const int s = static_cast<int>(rng() % kNodes), t = static_cast<int>(rng() % kNodes);
        const uint32 out = rng() % kPorts, in = rng() % kPorts;
        // Two of the four cases connect, so enough links exist for the disconnecting cases to work
        // on.
        switch (rng() % 4) {
            case 0:
            case 1: {
                // Re-routing an input: its old source is disconnected first.
                const Connection old = nodes[t].prevLogicComponent(in);
                // An input has one source at most, while an output may have many targets. old is a
                // copy, so its values outlast the disconnect. If the old link equals the new one,
                // it is removed and then made again.
                if (old.component != nullptr) {
                    model.erase(Link(index(old.component), old.port, t, in));
                    ASSERT_EQ(nodes[t].disconnectLogicFrom(in), 0u);
                }
                model.emplace(s, out, t, in);
                // The link is made from either end at random; both ways must leave the same
                // records.
                ASSERT_EQ(rng() % 2 ? nodes[s].connectLogicTo(out, nodes[t], in)
                                    : nodes[t].connectLogicFrom(in, nodes[s], out),
                          0u);
                break;
            }
            case 2:
                // The four numbers are random, so often there is no such link. The model then
                // stays as it is, and the node must also answer 0 and change nothing.
                model.erase(Link(s, out, t, in));
                ASSERT_EQ(nodes[s].disconnectLogicTo(out, nodes[t], in), 0u);
                break;
            case 3:
                // erase returns the element after the removed one, so the iterator is moved on
                // only for links that stay.
                for (auto it = model.begin(); it != model.end();)
                    it = std::get<0>(*it) == s && std::get<1>(*it) == out ? model.erase(it) : std::next(it);
                ASSERT_EQ(nodes[s].disconnectLogicTo(out), 0u);
                break;
        }
        check(step);
        // A failed ASSERT inside check leaves only the lambda, so the test has to stop itself
        // here; otherwise every later step would fail as well.
        if (HasFatalFailure()) return;
    }
    const int victim = 2;
    ASSERT_EQ(nodes[victim].finalize(), 0u);
    // Looks at both directions, as the victim may have been a source or a target of any node.
    for (int i = 0; i < kNodes; ++i)
        for (uint32 p = 0; p < kPorts; ++p) {
            EXPECT_NE(nodes[i].prevLogicComponent(p).component, &nodes[victim]);
            for (const Connection& t : nodes[i].nextLogicComponents(p)) EXPECT_NE(t.component, &nodes[victim]);
        }
}

TEST_F(Nodes, PrevOutputInfoBySourceKind) {
    struct Case {
        LogicDataType kind;
        LogicDataType reported;
        std::string min, max;
        uint32 resolution;
    } const cases[] = {
        {1, 1, "0", "1000000", 1000000}, {2, 2, "-1", "7", 5},         {3, 3, "-1", "7", 5},
        {4, 0, "0", "0", 1},             {5, 5, "-1", "7", 5},         {6, 6, "-1", "7", 5},
        {7, 0, "0", "0", 1},             {8, 8, "0", "1000000", 1000000}, {0, 0, "0", "0", 1},
    };
    // The table has three groups. Kinds 1 and 8 report the fixed range 0 to 1000000 and ignore the
    // port's own limits; kinds 2, 3, 5 and 6 report the port's limits and its resolution 5; kinds
    // 4, 7 and 0 report kind 0 with an empty range.
    for (const Case& c : cases) {
        Node src, dst;
        LogicPortInfo p("o", c.kind, nullptr);
        // Kind 2 takes its limits as unsigned values. The answer is signed, so 0xFFFFFFFF comes
        // back as -1, and the table can hold the same "-1" for all four kinds.
        p.min = c.kind == 2 ? HVariant(0xFFFFFFFFu) : HVariant(-1);
        p.max = c.kind == 2 ? HVariant(7u) : HVariant(7);
        p.resolution = 5;
        ASSERT_EQ(src.initialize(1, {}, {p}, 0), 0u);
        ASSERT_EQ(dst.initialize(2, ports({3}), {}, 0), 0u);
        // Start values that no answer here contains, so each output argument is seen to be
        // written.
        LogicDataType kind = 99;
        HVariant lo(5u), hi(5u);
        uint32 res = 0;
        // An input without a source is no error: the answer is 0, with kind 0, limits of 0 and
        // resolution 1.
        EXPECT_EQ(dst.getPrevLogicOutputPortInfo(0, kind, lo, hi, res), 0u);
        EXPECT_EQ(kind, 0u);
        EXPECT_EQ(lo, HVariant(0));
        EXPECT_EQ(res, 1u);
        ASSERT_EQ(src.connectLogicTo(0, dst, 0), 0u);
        EXPECT_EQ(dst.getPrevLogicOutputPortInfo(0, kind, lo, hi, res), 0u);
        EXPECT_EQ(kind, c.reported) << c.kind;
        EXPECT_EQ(lo.getType(), HVariant::SINT) << c.kind;
        EXPECT_EQ(std::to_string(lo.toInt32()), c.min) << c.kind;
        EXPECT_EQ(std::to_string(hi.toInt32()), c.max) << c.kind;
        EXPECT_EQ(res, c.resolution) << c.kind;
    }
}

TEST_F(Nodes, RunStepsAndTriggers) {
    Node n;
    ASSERT_EQ(n.initialize(1, {}, {}, 0), 0u);
    EXPECT_EQ(n.runLogic(1000, RUN_PERIODIC), 0u);
    EXPECT_TRUE(n.runs.empty());  // interval 0 never runs periodically
    EXPECT_EQ(n.triggerLogic(), 0u);
    // This run uses up the trigger, so the next one at 1001 does nothing and runs holds a single
    // entry.
    EXPECT_EQ(n.runLogic(1000, RUN_TRIGGERED), 0u);
    EXPECT_EQ(n.runLogic(1001, RUN_TRIGGERED), 0u);
    EXPECT_EQ(n.runs, std::vector<RunState>{RUN_TRIGGERED});
    EXPECT_FALSE(n.isTriggered());
    EXPECT_FALSE(n.shouldProcessLogic(1, 3));

    Node p;
    ASSERT_EQ(p.initialize(2, {}, {}, 200), 0u);
    // A yes from shouldProcessLogic also stores the time as the last run, so these calls build on
    // each other and their order matters.
    EXPECT_TRUE(p.shouldProcessLogic(4294967200u, RUN_INITIAL));
    // 4294967295 - 4294967200 = 95, less than the interval of 200.
    EXPECT_FALSE(p.shouldProcessLogic(4294967295u, RUN_PERIODIC));
    // The unsigned difference is 96 up to the wrap plus 104 after it, which is 200. Being equal to
    // the interval is enough.
    EXPECT_TRUE(p.shouldProcessLogic(104, RUN_PERIODIC));  // across the wrap
    EXPECT_EQ(p.lastRunTime(), 104u);
    // The initial steps: processLogic with 0, then with 2 before the delivery.
    EXPECT_EQ(p.runLogicInitPre(5), 0u);
    EXPECT_EQ(p.runLogicInitPost(6), 0u);
    EXPECT_EQ(p.runs, (std::vector<RunState>{RUN_INITIAL, RUN_PERIODIC}));
}

TEST_F(Nodes, DeliveriesTestValuesAndPortChanges) {
    Node src, dst;
    ASSERT_EQ(src.initialize(1, {}, ports({3}), 0), 0u);
    LogicPortInfo in("in", LOGIC_DATA_SIGNED, nullptr);
    in.min = HVariant(-100);
    in.max = HVariant(100);
    ASSERT_EQ(dst.initialize(2, {in}, {}, 0), 0u);
    // Gives the output the same range as the input, so that values such as 7 and -50 pass both
    // ends unclipped.
    ASSERT_EQ(src.changeLogicOutputPortInfo(0, "", HVariant(-100), HVariant(100), 1), 0u);
    ASSERT_EQ(src.connectLogicTo(0, dst, 0), 0u);

    // A push always leaves the input dirty, so the target is triggered even for an equal value.
    ASSERT_EQ(src.setLogicOutValue(0, 7), 0u);
    // This step delivers the output to the linked inputs and then marks it clean.
    ASSERT_EQ(src.postProcessLogic(0, RUN_TRIGGERED), 0u);
    EXPECT_EQ(dst.getLogicInValue(0).getValue(), HVariant(7));
    EXPECT_TRUE(dst.isTriggered());
    EXPECT_FALSE(src.getLogicOutValue(0).isDirty());
    // The run consumes the input: its dirty mark is gone afterwards, so the same delivery does not
    // count twice.
    ASSERT_EQ(dst.runLogic(0, RUN_TRIGGERED), 0u);
    EXPECT_FALSE(dst.getLogicInValue(0).isDirty());
    (void)dst.runLogic(1, RUN_TRIGGERED);
    EXPECT_FALSE(dst.isTriggered());
    // An event marks the output dirty without touching its value, which is how an equal value
    // still reaches and triggers the target.
    ASSERT_EQ(src.setLogicOutEvent(0), 0u);  // dirty, still 7
    EXPECT_EQ(src.getLogicOutValue(0).getValue(), HVariant(7));
    ASSERT_EQ(src.postProcessLogic(0, RUN_TRIGGERED), 0u);
    EXPECT_TRUE(dst.isTriggered());
    (void)dst.runLogic(2, RUN_TRIGGERED);
    // A pull of an unchanged clean output into a clean input does not trigger.
    EXPECT_EQ(dst.receiveLogicData(0), 0u);
    EXPECT_FALSE(dst.isTriggered());

    // An input holding a test value ignores deliveries until test mode ends.
    LogicData test(LOGIC_DATA_SIGNED, HVariant(-50), "", HVariant(-100), HVariant(100), 1);
    // A test value on one input puts that input in test mode, and with it the node as a whole.
    EXPECT_EQ(dst.setLogicInTestValue(0, test), 0u);
    EXPECT_TRUE(dst.isLogicInTestMode(0));
    EXPECT_TRUE(dst.isLogicTestMode());
    ASSERT_EQ(src.setLogicOutValue(0, 9), 0u);
    (void)src.postProcessLogic(0, RUN_TRIGGERED);
    // The 9 is dropped, not kept for later: after test mode ends, the input changes with the next
    // delivery, which is 11.
    EXPECT_EQ(dst.getLogicInValue(0).getValue(), HVariant(-50));
    EXPECT_EQ(dst.exitLogicTestMode(), 0u);
    EXPECT_FALSE(dst.isLogicTestMode());
    ASSERT_EQ(src.setLogicOutValue(0, 11), 0u);
    (void)src.postProcessLogic(0, RUN_TRIGGERED);
    EXPECT_EQ(dst.getLogicInValue(0).getValue(), HVariant(11));

    // An output test value ignores the node's own settings and is delivered like any other.
    EXPECT_EQ(src.setLogicOutTestValue(0, test), 0u);
    // The setter answers success although the 3 is ignored, so nodes under test need no special
    // handling in their own logic.
    EXPECT_EQ(src.setLogicOutValue(0, 3), 0u);
    EXPECT_EQ(src.getLogicOutValue(0).getValue(), HVariant(-50));
    (void)src.postProcessLogic(0, RUN_TRIGGERED);
    EXPECT_EQ(dst.getLogicInValue(0).getValue(), HVariant(-50));
    EXPECT_EQ(src.enterLogicTestMode(), 0u);
    EXPECT_TRUE(src.isLogicOutTestMode(0));
    (void)src.exitLogicTestMode();

    // Re-stating a port's description changes nothing; a new maximum triggers and clips an output.
    (void)dst.runLogic(3, RUN_TRIGGERED);
    EXPECT_EQ(dst.changeLogicInputPortInfo(0, "", HVariant(-100), HVariant(100), 1), 0u);
    EXPECT_FALSE(dst.isTriggered());
    // Only the maximum differs from the line before, and that is enough to trigger the node.
    EXPECT_EQ(dst.changeLogicInputPortInfo(0, "", HVariant(-100), HVariant(50), 1), 0u);
    EXPECT_TRUE(dst.isTriggered());
    EXPECT_EQ(dst.logicInputPortInfo(0).max, HVariant(50));
    ASSERT_EQ(src.setLogicOutValue(0, 90), 0u);
    // 90 was accepted under the old maximum of 100. Lowering it to 20 clips the stored value at
    // once, without a new set.
    EXPECT_EQ(src.changeLogicOutputPortInfo(0, "", HVariant(-100), HVariant(20), 1), 0u);
    EXPECT_EQ(src.getLogicOutValue(0).getValue(), HVariant(20));

    // Reset empties every value.
    EXPECT_EQ(src.resetPortData(), 0u);
    EXPECT_FALSE(src.getLogicOutValue(0).getValue().isValid());
}
