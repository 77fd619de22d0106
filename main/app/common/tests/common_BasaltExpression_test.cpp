/*
 * Checks the registry that maps expression names to rule objects. The static table
 * gExpressionTable supplies the rows, initializeExpressionCollection enters each named row under
 * the CRC-32 of its name, and getExpression turns a name into its rule or into the default rule.
 * The registry is shared by the whole process, so the fixture finalizes it around each test and a
 * test that wants entries initializes it itself. Further tests pin the row order, repeated
 * initialization, finalization, and the exact class behind each name.
 */
#include "common_BasaltExpression.h"

#include "expr_DynamicsExpression.h"
#include "expr_IndexTableExpression.h"
#include "expr_LevelFrequencyExpression.h"
#include "expr_StringTableExpression.h"
#include "expr_TimeRangeExpression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <typeinfo>
#include <set>
#include <string>

using namespace BASALT;

namespace {

// Computes the expected key independently with zlib over the characters of the name, without the
// terminator. The name must not be null, so callers start at row 1.
uint32 crcOf(const char* name) {
    return static_cast<uint32>(crc32(0L, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

// Each test starts and ends with the registry empty, as outside the System thread's lifetime.
class ExpressionRegistry : public ::testing::Test {
protected:
    // The previous test's TearDown has already finalized, so this also relies on finalizing an
    // empty registry answering 0. ASSERT keeps the test body from running on leftover entries.
    void SetUp() override { ASSERT_EQ(finalizeExpressionCollection(), 0u); }
    void TearDown() override { EXPECT_EQ(finalizeExpressionCollection(), 0u); }
};

TEST_F(ExpressionRegistry, TableRowsInOrder) {
    // Sized by the table's own constant: a surplus name would not compile, and a missing one would
    // leave a null at the end that fails the comparison below.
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
    // Row 0 is the default rule and has no name, which is why the loops over names start at row 1.
    EXPECT_EQ(gExpressionTable[0].name, nullptr);
    EXPECT_EQ(gExpressionTable[0].rule, &gDefaultExpression);
    EXPECT_EQ(gDefaultExpression.lowestDegree(), 30u);
    EXPECT_EQ(gDefaultExpression.highestDegree(), 330u);
    // A set keeps each pointer once, so two rows sharing one rule object would make it smaller
    // than the number of named rows.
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
    // A set again drops duplicates: if two names had the same CRC, its size would fall below the
    // number of named rows and one rule would hide the other in the registry.
    std::set<uint32> crcs;
    for (uint32 row = 1; row < EXPRESSION_TABLE_ROWS; ++row) crcs.insert(crcOf(gExpressionTable[row].name));
    ASSERT_EQ(crcs.size(), EXPRESSION_TABLE_ROWS - 1);
    // Key 0 belongs to the default rule, as get(0) shows below, so no name may hash to 0.
    ASSERT_EQ(crcs.count(0u), 0u);

    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpressionCollection& c = getExpressionCollection();
    // The named rows plus the default rule under key 0 add up to the full row count.
    EXPECT_EQ(c.size(), EXPRESSION_TABLE_ROWS);
    EXPECT_EQ(c.get(0), &gDefaultExpression);
    for (uint32 row = 1; row < EXPRESSION_TABLE_ROWS; ++row) {
        const ExpressionTableRow& r = gExpressionTable[row];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(c.getKindValue(r.name), crcOf(r.name));
        EXPECT_EQ(c.get(crcOf(r.name)), r.rule);
        EXPECT_EQ(getExpression(r.name), r.rule);
    }
    // The loop only compares with zlib at run time; this fixed number pins the key of "Level"
    // itself.
    EXPECT_EQ(c.getKindValue("Level"), 0x5B2BE317u);
}

TEST_F(ExpressionRegistry, LookUpsFallBackToTheDefaultRule) {
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpression* level = getExpression("Level");
    EXPECT_EQ(level, gExpressionTable[2].rule);
    EXPECT_NE(level, &gDefaultExpression);
    EXPECT_EQ(getExpression("NoSuchKind"), &gDefaultExpression);
    // Names are matched by case: "level" has another CRC than "Level" and so ends at the default
    // rule.
    EXPECT_EQ(getExpression("level"), &gDefaultExpression);
    EXPECT_EQ(getExpression(""), &gDefaultExpression);
    // A null name is a permitted argument and gives the default rule, so callers get a usable
    // pointer without checking first.
    EXPECT_EQ(getExpression(nullptr), &gDefaultExpression);
}

TEST_F(ExpressionRegistry, SecondInitialisationChangesNothing) {
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpressionCollection& c = getExpressionCollection();
    // Taken before the second initialization, so the later comparison shows that the key of an
    // existing entry did not move.
    const uint32 level = c.getKindValue("Level");
    EXPECT_EQ(initializeExpressionCollection(), 0u);
    EXPECT_EQ(c.size(), EXPRESSION_TABLE_ROWS);
    EXPECT_EQ(c.getKindValue("Level"), level);
    EXPECT_EQ(getExpression("Level"), gExpressionTable[2].rule);
}

TEST_F(ExpressionRegistry, FinalisationEmptiesAndReinitialisationKeepsKinds) {
    // Looking up before initialization is allowed; the empty registry answers with the default
    // rule rather than null.
    EXPECT_EQ(getExpression("OnOff"), &gDefaultExpression);  // before initialisation
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    // The same reference is used before finalization, after it and after the second
    // initialization: the collection object stays, only its entries go and come back.
    Expression::IExpressionCollection& c = getExpressionCollection();
    uint32 kinds[EXPRESSION_TABLE_ROWS];
    // Row 0 is included here, so a null name is passed to getKindValue as well; the value it gives
    // must lead back to the default rule in the last loop.
    for (uint32 row = 0; row < EXPRESSION_TABLE_ROWS; ++row) kinds[row] = c.getKindValue(gExpressionTable[row].name);
    EXPECT_EQ(getExpression("OnOff"), gExpressionTable[4].rule);

    EXPECT_EQ(finalizeExpressionCollection(), 0u);
    EXPECT_EQ(c.size(), 0u);
    EXPECT_EQ(getExpression("OnOff"), &gDefaultExpression);

    ASSERT_EQ(initializeExpressionCollection(), 0u);
    EXPECT_EQ(c.size(), EXPRESSION_TABLE_ROWS);
    // Keys derive from the names alone, so a kind obtained before finalization must still find the
    // same rule afterwards.
    for (uint32 row = 0; row < EXPRESSION_TABLE_ROWS; ++row) {
        EXPECT_EQ(c.getKindValue(gExpressionTable[row].name), kinds[row]);
        EXPECT_EQ(c.get(kinds[row]), gExpressionTable[row].rule);
    }
    EXPECT_EQ(getExpression("OnOff"), gExpressionTable[4].rule);
}

// True only when the object's class is Rule itself. The cast alone would also accept a class
// derived from Rule, so typeid compares the dynamic type too; the null check comes first because
// typeid on a dereferenced null pointer throws.
template <typename Rule>
bool isExactly(const Expression::IExpression* rule) {
    return rule != nullptr && dynamic_cast<const Rule*>(rule) != nullptr && typeid(*rule) == typeid(Rule);
}

// Pairs a name with one instance of isExactly. All instances have the same signature, so checks
// for different classes fit in one array.
struct RowClass {
    const char* name;
    bool (*check)(const Expression::IExpression*);
};

TEST_F(ExpressionRegistry, EveryNameResolvesToItsOwnRuleClass) {
    using namespace Expression;
    // Lists the expected class for each named row. The lookup goes by name, so the order here does
    // not affect the result.
    const RowClass rows[] = {
        {"Freq12F24", isExactly<Freq12F24Expression>},
        {"Level", isExactly<LevelExpression>},
        {"Logic:NormValue", isExactly<LogicNormValueExpression>},
        {"OnOff", isExactly<OnOffExpression>},
        {"Q6F12", isExactly<Q6F12Expression>},
        {"String", isExactly<StringTableExpression>},
        {"Oscil:Waveform", isExactly<OscillatorWaveformExpression>},
        {"Proc:EQ:Type", isExactly<PEQTypeExpression>},
        {"Proc:Filter:Type", isExactly<FilterTypeExpression>},
        {"Proc:Delay:Scale", isExactly<DelayScaleExpression>},
        {"PShiftFBS:Mode", isExactly<PitchShiftFBSModeExpression>},
        {"GEQ:Limit", isExactly<GEQLimitExpression>},
        {"SpProc:XOLPFType", isExactly<SpProcXOverLPFTypeExpression>},
        {"SpProc:XOHPFType", isExactly<SpProcXOverHPFTypeExpression>},
        {"SpProc:EQType", isExactly<SpProcEQTypeExpression>},
        {"SpProc:FIRMode", isExactly<SpProcFIRModeExpression>},
        {"SpProc:XOPlrty", isExactly<SpProcXOverPolarityExpression>},
        {"SpProc:OutMute", isExactly<SpProcOutputMuteExpression>},
        {"CtrlButton:Type", isExactly<ControlButtonTypeExpression>},
        {"CtrlCompare:Type", isExactly<ControlCompareTypeExpression>},
        {"CtrlFader:Type", isExactly<ControlFaderTypeExpression>},
        {"CtrlLogic:Type", isExactly<ControlLogicTypeExpression>},
        {"CtrlNegate:Type", isExactly<ControlNegateTypeExpression>},
        {"CtrlRButton:Type", isExactly<ControlRadioButtonTypeExpression>},
        {"CtrlDelay:Time", isExactly<ControlDelayTimeExpression>},
        {"RoomCombiner:BGM", isExactly<RoomCombinerBGMExpression>},
        {"AutoMix:ChMode", isExactly<AutoMixChModeExpression>},
        {"AutoMix:ChGroup", isExactly<AutoMixChGroupExpression>},
        {"DynEQ:AttackRel", isExactly<DynEQAttackReleaseExpression>},
        {"DynEQ:KeyIn", isExactly<DynEQKeyInExpression>},
        {"DynEQ:Mode", isExactly<DynEQModeExpression>},
        {"Dyna480:Attack", isExactly<Dyna480AttackExpression>},
        {"Dyna480:Ratio", isExactly<Dyna480RatioExpression>},
        {"Dyna480:Release", isExactly<Dyna480ReleaseExpression>},
        {"Dyn:Ratio", isExactly<DynRatioExpression>},
        {"Dyn:Release", isExactly<DynReleaseExpression>},
        {"Dyn:Hold", isExactly<DynHoldExpression>},
        {"Dyn:Range", isExactly<DynRangeExpression>},
        {"Dyn:Knee", isExactly<DynKneeExpression>},
        {"PDucker:Range", isExactly<PDuckerRangeExpression>},
        {"AutoMix:Weight", isExactly<AutoMixWeightExpression>},
        {"Limiter:Attack", isExactly<LimiterAttackExpression>},
        {"AGC:ResponseTime", isExactly<AGCResponseTimeExpression>},
        {"Proc:Delay:Time", isExactly<ProcDelayTimeExpression>},
        {"Nimb:RevTime", isExactly<NimbRevTimeExpression>},
        {"Nimb:InitDelay", isExactly<NimbInitialDelayExpression>},
        {"Nimb:LowFreq", isExactly<NimbLowFreqExpression>},
        {"Nimb:HPF", isExactly<NimbHPFExpression>},
        {"Nimb:LPF", isExactly<NimbLPFExpression>},
        {"Nimb:Type", isExactly<NimbTypeExpression>},
        {"DeEsser:Type", isExactly<DeEsserFilterTypeExpression>},
        {"DeEsser:Freq", isExactly<DeEsserFrequencyExpression>},
        {"PngPngDly:Freq", isExactly<PingPongDelayFrequencyExpression>},
        {"PngPngDly:HiRto", isExactly<PingPongDelayHiRatioExpression>},
        {"ExtEvent:Time", isExactly<ExternalEventDCTimeExpression>},
    };
    // A row added to the table without an entry here stops the test, so no named row can go
    // without a class check.
    ASSERT_EQ(std::size(rows), EXPRESSION_TABLE_ROWS - 1);
    ASSERT_EQ(initializeExpressionCollection(), 0u);
    Expression::IExpressionCollection& c = getExpressionCollection();
    for (const RowClass& row : rows) {
        SCOPED_TRACE(row.name);
        Expression::IExpression* rule = getExpression(row.name);
        EXPECT_TRUE(row.check(rule));
        EXPECT_EQ(c.getKindValue(row.name), crcOf(row.name));  // the kind each row always had
    }
    // The table-less "String" rule refuses every number it is asked to show.
    Expression::PrmAttribute a;
    char buffer[16];
    uint32 length = 0;
    EXPECT_EQ(getExpression("String")->toText(buffer, length, sizeof buffer, HVariant(0), a, 1),
              Expression::EXPR_E_RANGE);
    // Built but never registered; unknown names keep the default rule.
    EXPECT_EQ(getExpression("DynKeyIn"), &gDefaultExpression);
    // Begins with the registered name "Level", but the whole name is matched, so no prefix is
    // accepted.
    EXPECT_EQ(getExpression("Level:Unknown"), &gDefaultExpression);
}

}  // namespace
