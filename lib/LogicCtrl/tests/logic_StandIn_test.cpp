// The logic nodes and their registry as far as the audio components use them.
#include "logic_AbstractLogicComponent.h"
#include "logic_LogicComponentCollection.h"

#include <gtest/gtest.h>

using namespace LogicCtrl;

namespace {

std::vector<LogicPortInfo> ports(std::initializer_list<LogicDataType> kinds) {
    std::vector<LogicPortInfo> out;
    // The name uses the size before the element is added, so the ports are p0, p1 and so on,
    // matching their index.
    for (LogicDataType k : kinds) out.emplace_back(("p" + std::to_string(out.size())).c_str(), k, nullptr);
    return out;
}

}  // namespace

TEST(LogicNode, InitializeOnceAndNeverWithTheNoneId) {
    AbstractLogicComponent node;
    // 0xFFFFFFFF is what uniqID reports while a node has no id, so it cannot be given out as one.
    // The refusal leaves the node free to be initialised afterwards.
    EXPECT_EQ(node.initialize(0xFFFFFFFFu, {}, {}, 0), 0x80100000u);
    EXPECT_EQ(node.uniqID(), 0xFFFFFFFFu);
    ASSERT_EQ(node.initialize(5, ports({1, 8}), ports({2, 3, 4, 7, 8}), 200), 0u);
    // A second initialize is refused until finalize has run, and the id from the first one stays.
    EXPECT_EQ(node.initialize(6, {}, {}, 0), 0x80000001u);
    EXPECT_EQ(node.uniqID(), 5u);
    EXPECT_EQ(node.logicInputPortNum(), 2u);
    EXPECT_EQ(node.logicOutputPortNum(), 5u);
    EXPECT_EQ(node.logicOutputPortInfo(1).name, "p1");
    EXPECT_EQ(node.getLogicInValue(1).type(), 8u);
    // Indexes out of range are answered with empty defaults here, kind 0 and resolution 1, instead
    // of an error.
    EXPECT_EQ(node.getLogicOutValue(9).type(), 0u);
    EXPECT_EQ(node.logicInputPortInfo(9).resolution, 1u);
    EXPECT_EQ(node.prevLogicComponent(0).component, nullptr);
    EXPECT_TRUE(node.nextLogicComponents(0).empty());
    EXPECT_EQ(node.finalize(), 0u);
    EXPECT_EQ(node.uniqID(), 0xFFFFFFFFu);
    EXPECT_EQ(node.logicInputPortNum(), 0u);
}

TEST(LogicNode, OutputSettersStoreIntoTheOutputs) {
    AbstractLogicComponent node;
    // Output index and kind differ: outputs 0 to 5 have the kinds 1, 2, 3, 4, 7 and 8, so index 6
    // is the first one out of range.
    ASSERT_EQ(node.initialize(1, ports({3}), ports({1, 2, 3, 4, 7, 8}), 0), 0u);
    EXPECT_EQ(node.setLogicOutNormValue(0, 2000000), 0u);
    EXPECT_EQ(node.getLogicOutValue(0).getNormValue(), 1000000u);
    EXPECT_EQ(node.getLogicOutValue(0).getValue().toUInt32(), 1000000u);
    // The type of the literal picks the setter: 7u is unsigned, -4 signed and 0.5f float.
    EXPECT_EQ(node.setLogicOutValue(1, 7u), 0u);
    EXPECT_EQ(node.getLogicOutValue(1).getValue(), HVariant(7u));
    EXPECT_EQ(node.setLogicOutValue(2, -4), 0u);
    EXPECT_EQ(node.getLogicOutValue(2).getValue(), HVariant(-4));
    EXPECT_EQ(node.setLogicOutValue(3, 0.5f), 0u);
    EXPECT_EQ(node.getLogicOutValue(3).getValue(), HVariant(0.5f));
    EXPECT_TRUE(node.getLogicOutValue(3).isDirty());
    EXPECT_EQ(node.setLogicOutString(4, "abc"), 0u);
    EXPECT_EQ(node.getLogicOutValue(4).getValue().toStdString(), "abc");
    EXPECT_EQ(node.setLogicOutValue(4, 1u), 0x80080000u);
    EXPECT_EQ(node.setLogicOutEvent(5), 0u);
    EXPECT_EQ(node.setLogicOutEvent(5), 0u);
    EXPECT_EQ(node.getLogicOutValue(5).getEventCount(), 2u);
    EXPECT_EQ(node.setLogicOutEvent(6), 0x80000001u);
    EXPECT_EQ(node.receiveLogicData(0), 0u);
    EXPECT_EQ(node.receiveLogicData(1), 0x80000001u);

    // Type, minimum and resolution start with values that differ from the expected answers, so the
    // checks prove that the call overwrote them. An unconnected input answers kind 0, range 0 to 0
    // and resolution 1.
    LogicDataType type = 9;
    HVariant min(5u), max;
    uint32 resolution = 0;
    EXPECT_EQ(node.getPrevLogicOutputPortInfo(0, type, min, max, resolution), 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(min, HVariant(0));
    EXPECT_EQ(max, HVariant(0));
    EXPECT_EQ(resolution, 1u);
    EXPECT_EQ(node.getPrevLogicOutputPortInfo(1, type, min, max, resolution), 0x80000000u);
    EXPECT_EQ(node.changeLogicInputPortInfo(0, "Level", HVariant(-10), HVariant(10), 10), 0u);
    EXPECT_EQ(node.logicInputPortInfo(0).expressionName, "Level");
    EXPECT_EQ(node.logicInputPortInfo(0).resolution, 10u);
    EXPECT_EQ(node.changeLogicOutputPortInfo(6, "", HVariant(), HVariant(), 1), 0x80000000u);
}

TEST(LogicCollection, RegistersByIdOnlyWhileInitialized) {
    // One registry object is shared by the process, so the test finalises it before it ends.
    LogicComponentCollection& c = LogicComponentCollection::singleton();
    AbstractLogicComponent a, b, other;
    // a and b share id 3, which shows that removal looks at the node itself and not just at its
    // id.
    ASSERT_EQ(a.initialize(3, {}, {}, 0), 0u);
    ASSERT_EQ(b.initialize(3, {}, {}, 0), 0u);
    ASSERT_EQ(other.initialize(4, {}, {}, 0), 0u);
    // Checks the failure bit alone and leaves the exact code open.
    EXPECT_TRUE(c.addComponent(&a) & 0x80000000u);
    ASSERT_EQ(c.initialize(), 0u);
    EXPECT_EQ(c.initialize(), 0x80080000u);
    EXPECT_EQ(c.addComponent(&a), 0u);
    EXPECT_EQ(c.addComponent(&b), 0x80100000u);
    EXPECT_EQ(c.addComponent(nullptr), 0x80000001u);
    // b never got in, so it cannot take a's entry out.
    EXPECT_EQ(c.removeComponent(&b, true), 0x80000001u);
    EXPECT_EQ(c.removeComponent(&other, true), 0x80000001u);
    EXPECT_EQ(c.connectLogic(3, 0, 4, 0), 0x80000000u);
    EXPECT_EQ(c.disconnectLogicRelatedTo(3), 0x80000000u);
    EXPECT_EQ(c.run(RUN_PERIODIC), 0u);
    EXPECT_EQ(c.removeComponent(&a, true), 0u);
    // Once a is out, id 3 is free again and b gets in. finalize then runs with b still registered,
    // and adding or removing fails after it.
    EXPECT_EQ(c.addComponent(&b), 0u);
    EXPECT_EQ(c.finalize(), 0u);
    EXPECT_TRUE(c.addComponent(&a) & 0x80000000u);
    EXPECT_TRUE(c.removeComponent(&b, true) & 0x80000000u);
}
