#include "common_BasaltExpression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>

using namespace BASALT;

namespace {

uint32 crcOf(const char* name) {
    return static_cast<uint32>(crc32(0L, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

// Each test starts and ends with the registry empty, as outside the System thread's lifetime.
class ExpressionRegistry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(finalizeExpressionCollection(), 0u); }
    void TearDown() override { EXPECT_EQ(finalizeExpressionCollection(), 0u); }
};

TEST_F(ExpressionRegistry, TableRowsInOrder) {
    const char* const names[EXPRESSION_TABLE_ROWS] = {
        nullptr, "Freq12F24", "Level", "Logic:NormValue", "OnOff", "Q6F12", "String", "Oscil:Waveform",
        "Proc:EQ:Type", "Proc:Filter:Type", "Proc:Delay:Scale", "PShiftFBS:Mode", "GEQ:Limit",
        "SpProc:XOLPFType", "SpProc:XOHPFType", "SpProc:EQType", "SpProc:FIRMode", "SpProc:XOPlrty",
        "SpProc:OutMute", "CtrlButton:Type", "CtrlCompare:Type", "CtrlFader:Type", "CtrlLogic:Type",
        "CtrlNegate:Type", "CtrlRButton:Type", "CtrlDelay:Time", "RoomCombiner:BGM", "AutoMix:ChMode",
        "AutoMix:ChGroup", "DynEQ:AttackRel", "DynEQ:KeyIn", "DynEQ:Mode", "Dyna480:Attack", "Dyna480:Ratio",
        "Dyna480:Release", "Dyn:Ratio", "Dyn:Release", "Dyn:Hold", "Dyn:Range", "Dyn:Knee", "PDucker:Range",
        "AutoMix:Weight", "Limiter:Attack", "AGC:ResponseTime", "Proc:Delay:Time", "Nimb:RevTime",
        "Nimb:InitDelay", "Nimb:LowFreq", "Nimb:HPF", "Nimb:LPF", "Nimb:Type", "DeEsser:Type", "DeEsser:Freq",
        "PngPngDly:Freq", "PngPngDly:HiRto", "ExtEvent:Time",
    };
    EXPECT_EQ(gExpressionTable[0].name, nullptr);
    EXPECT_EQ(gExpressionTable[0].rule, &gDefaultExpression);
    EXPECT_FALSE(gExpressionTable[0].standIn);
    EXPECT_EQ(gDefaultExpression.lowestDegree(), 30u);
    EXPECT_EQ(gDefaultExpression.highestDegree(), 330u);
    std::set<const Expression::IExpression*> objects;
    for (uint32 row = 1; row < EXPRESSION_TABLE_ROWS; ++row) {
        SCOPED_TRACE(row);
        ASSERT_NE(gExpressionTable[row].name, nullptr);
        EXPECT_STREQ(gExpressionTable[row].name, names[row]);
        ASSERT_NE(gExpressionTable[row].rule, nullptr);
        objects.insert(gExpressionTable[row].rule);
    }
    // One object per row, none of them the default rule.
    EXPECT_EQ(objects.size(), EXPRESSION_TABLE_ROWS - 1);
    EXPECT_EQ(objects.count(&gDefaultExpression), 0u);
}

TEST_F(ExpressionRegistry, EveryNameIsRegisteredUnderItsCrc) {
    std::set<uint32> crcs;
    for (uint32 row = 1; row < EXPRESSION_TABLE_ROWS; ++row) crcs.insert(crcOf(gExpressionTable[row].name));
    ASSERT_EQ(crcs.size(), EXPRESSION_TABLE_ROWS - 1);
    ASSERT_EQ(crcs.count(0u), 0u);

    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpressionCollection& c = getExpressionCollection();
    EXPECT_EQ(c.size(), EXPRESSION_TABLE_ROWS);
    EXPECT_EQ(c.get(0), &gDefaultExpression);
    for (uint32 row = 1; row < EXPRESSION_TABLE_ROWS; ++row) {
        const ExpressionTableRow& r = gExpressionTable[row];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(c.getKindValue(r.name), crcOf(r.name));
        EXPECT_EQ(c.get(crcOf(r.name)), r.rule);
        EXPECT_EQ(getExpression(r.name), r.rule);
    }
    EXPECT_EQ(c.getKindValue("Level"), 0x5B2BE317u);
}

TEST_F(ExpressionRegistry, LookUpsFallBackToTheDefaultRule) {
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpression* level = getExpression("Level");
    EXPECT_EQ(level, gExpressionTable[2].rule);
    EXPECT_NE(level, &gDefaultExpression);
    EXPECT_EQ(getExpression("NoSuchKind"), &gDefaultExpression);
    EXPECT_EQ(getExpression("level"), &gDefaultExpression);
    EXPECT_EQ(getExpression(""), &gDefaultExpression);
    EXPECT_EQ(getExpression(nullptr), &gDefaultExpression);
}

TEST_F(ExpressionRegistry, SecondInitialisationChangesNothing) {
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpressionCollection& c = getExpressionCollection();
    const uint32 level = c.getKindValue("Level");
    EXPECT_EQ(initializeExpressionCollection(), 0u);
    EXPECT_EQ(c.size(), EXPRESSION_TABLE_ROWS);
    EXPECT_EQ(c.getKindValue("Level"), level);
    EXPECT_EQ(getExpression("Level"), gExpressionTable[2].rule);
}

TEST_F(ExpressionRegistry, FinalisationEmptiesAndReinitialisationKeepsKinds) {
    EXPECT_EQ(getExpression("OnOff"), &gDefaultExpression);  // before initialisation
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpressionCollection& c = getExpressionCollection();
    uint32 kinds[EXPRESSION_TABLE_ROWS];
    for (uint32 row = 0; row < EXPRESSION_TABLE_ROWS; ++row) kinds[row] = c.getKindValue(gExpressionTable[row].name);
    EXPECT_EQ(getExpression("OnOff"), gExpressionTable[4].rule);

    EXPECT_EQ(finalizeExpressionCollection(), 0u);
    EXPECT_EQ(c.size(), 0u);
    EXPECT_EQ(getExpression("OnOff"), &gDefaultExpression);

    ASSERT_EQ(initializeExpressionCollection(), 0u);
    EXPECT_EQ(c.size(), EXPRESSION_TABLE_ROWS);
    for (uint32 row = 0; row < EXPRESSION_TABLE_ROWS; ++row) {
        EXPECT_EQ(c.getKindValue(gExpressionTable[row].name), kinds[row]);
        EXPECT_EQ(c.get(kinds[row]), gExpressionTable[row].rule);
    }
    EXPECT_EQ(getExpression("OnOff"), gExpressionTable[4].rule);
}

TEST_F(ExpressionRegistry, StandInRowsBehaveAsTheDefaultRule) {
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    for (uint32 row = 1; row < EXPRESSION_TABLE_ROWS; ++row) {
        if (!gExpressionTable[row].standIn) continue;
        SCOPED_TRACE(gExpressionTable[row].name);
        Expression::PrmAttribute a;
        a.min = 0;
        a.max = 10000;
        a.scaling = 100;
        char buffer[16];
        uint32 length = 0;
        EXPECT_EQ(getExpression(gExpressionTable[row].name)->toText(buffer, length, sizeof buffer, HVariant(1250), a, 0),
                  0u);
        EXPECT_STREQ(buffer, "12.50");
    }
}

}  // namespace
