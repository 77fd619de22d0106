/*
 * Looks up the expression rule for a kind name. The rule objects are statics that live as long as
 * the program, and a constant table pairs each with its name. initializeExpressionCollection walks
 * the table once and files the rules in a single collection; getExpression then goes from name to
 * kind value to rule and falls back to the default rule. The collection and its flag carry no
 * lock, so filling and clearing must not overlap with lookups.
 */
#include "common_BasaltExpression.h"

#include "expr_DynamicsExpression.h"
#include "expr_IndexTableExpression.h"
#include "expr_LevelFrequencyExpression.h"
#include "expr_StringTableExpression.h"
#include "expr_TimeRangeExpression.h"

namespace BASALT {

// Serves twice: as the rule of the first table row and as the fallback of getExpression. The
// fallback uses the object directly, so it does not depend on what the collection holds. Unlike
// the other rules it has external linkage, because the header declares it for other users.
Expression::DefaultExpression gDefaultExpression(30, 330);

namespace {

// One rule object per row.
Expression::Freq12F24Expression gFreq12F24Expression;
// These objects have internal linkage and are reached from outside through the table, the
// collection or getExpression. Callers get plain pointers to them and must never delete one.
Expression::LevelExpression gLevelExpression;
Expression::LogicNormValueExpression gLogicNormValueExpression;
Expression::OnOffExpression gOnOffExpression;
Expression::Q6F12Expression gQ6F12Expression;
// Constructed with a null table of 0 entries and the same two numbers as the default rule.
Expression::StringTableExpression gStringTableExpression(nullptr, 0, 30, 330);  // "String": no table
Expression::OscillatorWaveformExpression gOscillatorWaveformExpression;
Expression::PEQTypeExpression gPEQTypeExpression;
Expression::FilterTypeExpression gFilterTypeExpression;
Expression::DelayScaleExpression gDelayScaleExpression;
Expression::PitchShiftFBSModeExpression gPitchShiftFBSModeExpression;
Expression::GEQLimitExpression gGEQLimitExpression;
Expression::SpProcXOverLPFTypeExpression gSpProcXOverLPFTypeExpression;
Expression::SpProcXOverHPFTypeExpression gSpProcXOverHPFTypeExpression;
Expression::SpProcEQTypeExpression gSpProcEQTypeExpression;
Expression::SpProcFIRModeExpression gSpProcFIRModeExpression;
Expression::SpProcXOverPolarityExpression gSpProcXOverPolarityExpression;
Expression::SpProcOutputMuteExpression gSpProcOutputMuteExpression;
Expression::ControlButtonTypeExpression gControlButtonTypeExpression;
Expression::ControlCompareTypeExpression gControlCompareTypeExpression;
Expression::ControlFaderTypeExpression gControlFaderTypeExpression;
Expression::ControlLogicTypeExpression gControlLogicTypeExpression;
Expression::ControlNegateTypeExpression gControlNegateTypeExpression;
Expression::ControlRadioButtonTypeExpression gControlRadioButtonTypeExpression;
Expression::ControlDelayTimeExpression gControlDelayTimeExpression;
Expression::RoomCombinerBGMExpression gRoomCombinerBGMExpression;
Expression::AutoMixChModeExpression gAutoMixChModeExpression;
Expression::AutoMixChGroupExpression gAutoMixChGroupExpression;
Expression::DynEQAttackReleaseExpression gDynEQAttackReleaseExpression;
Expression::DynEQKeyInExpression gDynEQKeyInExpression;
Expression::DynEQModeExpression gDynEQModeExpression;
Expression::Dyna480AttackExpression gDyna480AttackExpression;
Expression::Dyna480RatioExpression gDyna480RatioExpression;
Expression::Dyna480ReleaseExpression gDyna480ReleaseExpression;
Expression::DynRatioExpression gDynRatioExpression;
Expression::DynReleaseExpression gDynReleaseExpression;
Expression::DynHoldExpression gDynHoldExpression;
Expression::DynRangeExpression gDynRangeExpression;
Expression::DynKneeExpression gDynKneeExpression;
Expression::PDuckerRangeExpression gPDuckerRangeExpression;
Expression::AutoMixWeightExpression gAutoMixWeightExpression;
Expression::LimiterAttackExpression gLimiterAttackExpression;
Expression::AGCResponseTimeExpression gAGCResponseTimeExpression;
Expression::ProcDelayTimeExpression gProcDelayTimeExpression;
Expression::NimbRevTimeExpression gNimbRevTimeExpression;
Expression::NimbInitialDelayExpression gNimbInitialDelayExpression;
Expression::NimbLowFreqExpression gNimbLowFreqExpression;
Expression::NimbHPFExpression gNimbHPFExpression;
Expression::NimbLPFExpression gNimbLPFExpression;
Expression::NimbTypeExpression gNimbTypeExpression;
Expression::DeEsserFilterTypeExpression gDeEsserFilterTypeExpression;
Expression::DeEsserFrequencyExpression gDeEsserFrequencyExpression;
Expression::PingPongDelayFrequencyExpression gPingPongDelayFrequencyExpression;
Expression::PingPongDelayHiRatioExpression gPingPongDelayHiRatioExpression;
Expression::ExternalEventDCTimeExpression gExternalEventDCTimeExpression;

// The one collection behind both getExpressionCollection and getExpression. It holds no rules
// until initializeExpressionCollection has run.
Expression::ExpressionCollection gExpressionCollection;
// True between a registration and the next finalisation; it turns a repeated initialisation into a
// no-op.
bool gInitialized = false;

}  // namespace

// The 56 rows are the default rule plus 55 named ones, and the array bound must follow when a row
// is added or removed. With too few rows the rest would be zero-filled, and registration would
// dereference their null rule; too many do not compile. The strings are the lookup keys, so
// changing one sends callers that still use the old spelling to the default rule.
ExpressionTableRow const gExpressionTable[EXPRESSION_TABLE_ROWS] = {
    {nullptr, &gDefaultExpression},
    {"Freq12F24", &gFreq12F24Expression},
    {"Level", &gLevelExpression},
    {"Logic:NormValue", &gLogicNormValueExpression},
    {"OnOff", &gOnOffExpression},
    {"Q6F12", &gQ6F12Expression},
    {"String", &gStringTableExpression},
    {"Oscil:Waveform", &gOscillatorWaveformExpression},
    {"Proc:EQ:Type", &gPEQTypeExpression},
    {"Proc:Filter:Type", &gFilterTypeExpression},
    {"Proc:Delay:Scale", &gDelayScaleExpression},
    {"PShiftFBS:Mode", &gPitchShiftFBSModeExpression},
    {"GEQ:Limit", &gGEQLimitExpression},
    {"SpProc:XOLPFType", &gSpProcXOverLPFTypeExpression},
    {"SpProc:XOHPFType", &gSpProcXOverHPFTypeExpression},
    {"SpProc:EQType", &gSpProcEQTypeExpression},
    {"SpProc:FIRMode", &gSpProcFIRModeExpression},
    {"SpProc:XOPlrty", &gSpProcXOverPolarityExpression},
    {"SpProc:OutMute", &gSpProcOutputMuteExpression},
    {"CtrlButton:Type", &gControlButtonTypeExpression},
    {"CtrlCompare:Type", &gControlCompareTypeExpression},
    {"CtrlFader:Type", &gControlFaderTypeExpression},
    {"CtrlLogic:Type", &gControlLogicTypeExpression},
    {"CtrlNegate:Type", &gControlNegateTypeExpression},
    {"CtrlRButton:Type", &gControlRadioButtonTypeExpression},
    {"CtrlDelay:Time", &gControlDelayTimeExpression},
    {"RoomCombiner:BGM", &gRoomCombinerBGMExpression},
    {"AutoMix:ChMode", &gAutoMixChModeExpression},
    {"AutoMix:ChGroup", &gAutoMixChGroupExpression},
    {"DynEQ:AttackRel", &gDynEQAttackReleaseExpression},
    {"DynEQ:KeyIn", &gDynEQKeyInExpression},
    {"DynEQ:Mode", &gDynEQModeExpression},
    {"Dyna480:Attack", &gDyna480AttackExpression},
    {"Dyna480:Ratio", &gDyna480RatioExpression},
    {"Dyna480:Release", &gDyna480ReleaseExpression},
    {"Dyn:Ratio", &gDynRatioExpression},
    {"Dyn:Release", &gDynReleaseExpression},
    {"Dyn:Hold", &gDynHoldExpression},
    {"Dyn:Range", &gDynRangeExpression},
    {"Dyn:Knee", &gDynKneeExpression},
    {"PDucker:Range", &gPDuckerRangeExpression},
    {"AutoMix:Weight", &gAutoMixWeightExpression},
    {"Limiter:Attack", &gLimiterAttackExpression},
    {"AGC:ResponseTime", &gAGCResponseTimeExpression},
    {"Proc:Delay:Time", &gProcDelayTimeExpression},
    {"Nimb:RevTime", &gNimbRevTimeExpression},
    {"Nimb:InitDelay", &gNimbInitialDelayExpression},
    {"Nimb:LowFreq", &gNimbLowFreqExpression},
    {"Nimb:HPF", &gNimbHPFExpression},
    {"Nimb:LPF", &gNimbLPFExpression},
    {"Nimb:Type", &gNimbTypeExpression},
    {"DeEsser:Type", &gDeEsserFilterTypeExpression},
    {"DeEsser:Freq", &gDeEsserFrequencyExpression},
    {"PngPngDly:Freq", &gPingPongDelayFrequencyExpression},
    {"PngPngDly:HiRto", &gPingPongDelayHiRatioExpression},
    {"ExtEvent:Time", &gExternalEventDCTimeExpression},
};

// Calling it again while registered returns 0 at once and leaves the collection as it is. Results
// of single add calls are dropped, so the return value does not tell whether each row found its
// place.
uint32 initializeExpressionCollection() {
    if (gInitialized) return 0;
    // The null name comes first and takes kind 0 for the default rule before any named row is
    // added.
    for (auto const& row : gExpressionTable) {
        // A kind that already holds a rule keeps the earlier row's.
        (void)gExpressionCollection.add(gExpressionCollection.registerName(row.name), *row.rule);
    }
    // Set only after the whole table has been walked.
    gInitialized = true;
    return 0;
}

// Clearing the flag together with the rules lets a later initialisation walk the table again. In
// between, getExpression answers with the default rule for every name.
uint32 finalizeExpressionCollection() {
    gExpressionCollection.clear();
    gInitialized = false;
    return 0;
}

// Gives direct access to the shared collection; a caller using its get must handle null itself,
// which getExpression does for its own callers.
Expression::IExpressionCollection& getExpressionCollection() { return gExpressionCollection; }

// "Dyn:Knee" leads through its kind value to gDynKneeExpression, while a name no row carries ends
// at gDefaultExpression. The rule remains owned here.
Expression::IExpression* getExpression(char const* name) {
    Expression::IExpression* rule = gExpressionCollection.get(gExpressionCollection.getKindValue(name));
    return rule != nullptr ? rule : &gDefaultExpression;
}

}  // namespace BASALT
