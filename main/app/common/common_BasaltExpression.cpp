#include "common_BasaltExpression.h"

namespace BASALT {

Expression::DefaultExpression gDefaultExpression(30, 330);

namespace {

// One object per row. A row whose rule class does not exist yet holds a default rule of its own,
// so its name already has its final kind value and only the object changes later.
Expression::DefaultExpression gFreq12F24Expression(30, 330);  // stand-in for Expression::Freq12F24Expression
Expression::DefaultExpression gLevelExpression(30, 330);  // stand-in for Expression::LevelExpression
Expression::DefaultExpression gLogicNormValueExpression(30, 330);  // stand-in for Expression::LogicNormValueExpression
Expression::DefaultExpression gOnOffExpression(30, 330);  // stand-in for Expression::OnOffExpression
Expression::DefaultExpression gQ6F12Expression(30, 330);  // stand-in for Expression::Q6F12Expression
Expression::DefaultExpression gStringTableExpression(30, 330);  // stand-in for Expression::StringTableExpression without a table
Expression::DefaultExpression gOscillatorWaveformExpression(30, 330);  // stand-in for Expression::OscillatorWaveformExpression
Expression::DefaultExpression gPEQTypeExpression(30, 330);  // stand-in for Expression::PEQTypeExpression
Expression::DefaultExpression gFilterTypeExpression(30, 330);  // stand-in for Expression::FilterTypeExpression
Expression::DefaultExpression gDelayScaleExpression(30, 330);  // stand-in for Expression::DelayScaleExpression
Expression::DefaultExpression gPitchShiftFBSModeExpression(30, 330);  // stand-in for Expression::PitchShiftFBSModeExpression
Expression::DefaultExpression gGEQLimitExpression(30, 330);  // stand-in for Expression::GEQLimitExpression
Expression::DefaultExpression gSpProcXOverLPFTypeExpression(30, 330);  // stand-in for Expression::SpProcXOverLPFTypeExpression
Expression::DefaultExpression gSpProcXOverHPFTypeExpression(30, 330);  // stand-in for Expression::SpProcXOverHPFTypeExpression
Expression::DefaultExpression gSpProcEQTypeExpression(30, 330);  // stand-in for Expression::SpProcEQTypeExpression
Expression::DefaultExpression gSpProcFIRModeExpression(30, 330);  // stand-in for Expression::SpProcFIRModeExpression
Expression::DefaultExpression gSpProcXOverPolarityExpression(30, 330);  // stand-in for Expression::SpProcXOverPolarityExpression
Expression::DefaultExpression gSpProcOutputMuteExpression(30, 330);  // stand-in for Expression::SpProcOutputMuteExpression
Expression::DefaultExpression gControlButtonTypeExpression(30, 330);  // stand-in for Expression::ControlButtonTypeExpression
Expression::DefaultExpression gControlCompareTypeExpression(30, 330);  // stand-in for Expression::ControlCompareTypeExpression
Expression::DefaultExpression gControlFaderTypeExpression(30, 330);  // stand-in for Expression::ControlFaderTypeExpression
Expression::DefaultExpression gControlLogicTypeExpression(30, 330);  // stand-in for Expression::ControlLogicTypeExpression
Expression::DefaultExpression gControlNegateTypeExpression(30, 330);  // stand-in for Expression::ControlNegateTypeExpression
Expression::DefaultExpression gControlRadioButtonTypeExpression(30, 330);  // stand-in for Expression::ControlRadioButtonTypeExpression
Expression::DefaultExpression gControlDelayTimeExpression(30, 330);  // stand-in for Expression::ControlDelayTimeExpression
Expression::DefaultExpression gRoomCombinerBGMExpression(30, 330);  // stand-in for Expression::RoomCombinerBGMExpression
Expression::DefaultExpression gAutoMixChModeExpression(30, 330);  // stand-in for Expression::AutoMixChModeExpression
Expression::DefaultExpression gAutoMixChGroupExpression(30, 330);  // stand-in for Expression::AutoMixChGroupExpression
Expression::DefaultExpression gDynEQAttackReleaseExpression(30, 330);  // stand-in for Expression::DynEQAttackReleaseExpression
Expression::DefaultExpression gDynEQKeyInExpression(30, 330);  // stand-in for Expression::DynEQKeyInExpression
Expression::DefaultExpression gDynEQModeExpression(30, 330);  // stand-in for Expression::DynEQModeExpression
Expression::DefaultExpression gDyna480AttackExpression(30, 330);  // stand-in for Expression::Dyna480AttackExpression
Expression::DefaultExpression gDyna480RatioExpression(30, 330);  // stand-in for Expression::Dyna480RatioExpression
Expression::DefaultExpression gDyna480ReleaseExpression(30, 330);  // stand-in for Expression::Dyna480ReleaseExpression
Expression::DefaultExpression gDynRatioExpression(30, 330);  // stand-in for Expression::DynRatioExpression
Expression::DefaultExpression gDynReleaseExpression(30, 330);  // stand-in for Expression::DynReleaseExpression
Expression::DefaultExpression gDynHoldExpression(30, 330);  // stand-in for Expression::DynHoldExpression
Expression::DefaultExpression gDynRangeExpression(30, 330);  // stand-in for Expression::DynRangeExpression
Expression::DefaultExpression gDynKneeExpression(30, 330);  // stand-in for Expression::DynKneeExpression
Expression::DefaultExpression gPDuckerRangeExpression(30, 330);  // stand-in for Expression::PDuckerRangeExpression
Expression::DefaultExpression gAutoMixWeightExpression(30, 330);  // stand-in for Expression::AutoMixWeightExpression
Expression::DefaultExpression gLimiterAttackExpression(30, 330);  // stand-in for Expression::LimiterAttackExpression
Expression::DefaultExpression gAGCResponseTimeExpression(30, 330);  // stand-in for Expression::AGCResponseTimeExpression
Expression::DefaultExpression gProcDelayTimeExpression(30, 330);  // stand-in for Expression::ProcDelayTimeExpression
Expression::DefaultExpression gNimbRevTimeExpression(30, 330);  // stand-in for Expression::NimbRevTimeExpression
Expression::DefaultExpression gNimbInitialDelayExpression(30, 330);  // stand-in for Expression::NimbInitialDelayExpression
Expression::DefaultExpression gNimbLowFreqExpression(30, 330);  // stand-in for Expression::NimbLowFreqExpression
Expression::DefaultExpression gNimbHPFExpression(30, 330);  // stand-in for Expression::NimbHPFExpression
Expression::DefaultExpression gNimbLPFExpression(30, 330);  // stand-in for Expression::NimbLPFExpression
Expression::DefaultExpression gNimbTypeExpression(30, 330);  // stand-in for Expression::NimbTypeExpression
Expression::DefaultExpression gDeEsserFilterTypeExpression(30, 330);  // stand-in for Expression::DeEsserFilterTypeExpression
Expression::DefaultExpression gDeEsserFrequencyExpression(30, 330);  // stand-in for Expression::DeEsserFrequencyExpression
Expression::DefaultExpression gPingPongDelayFrequencyExpression(30, 330);  // stand-in for Expression::PingPongDelayFrequencyExpression
Expression::DefaultExpression gPingPongDelayHiRatioExpression(30, 330);  // stand-in for Expression::PingPongDelayHiRatioExpression
Expression::DefaultExpression gExternalEventDCTimeExpression(30, 330);  // stand-in for Expression::ExternalEventDCTimeExpression

Expression::ExpressionCollection gExpressionCollection;
bool gInitialized = false;

}  // namespace

ExpressionTableRow const gExpressionTable[EXPRESSION_TABLE_ROWS] = {
    {nullptr, &gDefaultExpression, false},
    {"Freq12F24", &gFreq12F24Expression, true},
    {"Level", &gLevelExpression, true},
    {"Logic:NormValue", &gLogicNormValueExpression, true},
    {"OnOff", &gOnOffExpression, true},
    {"Q6F12", &gQ6F12Expression, true},
    {"String", &gStringTableExpression, true},
    {"Oscil:Waveform", &gOscillatorWaveformExpression, true},
    {"Proc:EQ:Type", &gPEQTypeExpression, true},
    {"Proc:Filter:Type", &gFilterTypeExpression, true},
    {"Proc:Delay:Scale", &gDelayScaleExpression, true},
    {"PShiftFBS:Mode", &gPitchShiftFBSModeExpression, true},
    {"GEQ:Limit", &gGEQLimitExpression, true},
    {"SpProc:XOLPFType", &gSpProcXOverLPFTypeExpression, true},
    {"SpProc:XOHPFType", &gSpProcXOverHPFTypeExpression, true},
    {"SpProc:EQType", &gSpProcEQTypeExpression, true},
    {"SpProc:FIRMode", &gSpProcFIRModeExpression, true},
    {"SpProc:XOPlrty", &gSpProcXOverPolarityExpression, true},
    {"SpProc:OutMute", &gSpProcOutputMuteExpression, true},
    {"CtrlButton:Type", &gControlButtonTypeExpression, true},
    {"CtrlCompare:Type", &gControlCompareTypeExpression, true},
    {"CtrlFader:Type", &gControlFaderTypeExpression, true},
    {"CtrlLogic:Type", &gControlLogicTypeExpression, true},
    {"CtrlNegate:Type", &gControlNegateTypeExpression, true},
    {"CtrlRButton:Type", &gControlRadioButtonTypeExpression, true},
    {"CtrlDelay:Time", &gControlDelayTimeExpression, true},
    {"RoomCombiner:BGM", &gRoomCombinerBGMExpression, true},
    {"AutoMix:ChMode", &gAutoMixChModeExpression, true},
    {"AutoMix:ChGroup", &gAutoMixChGroupExpression, true},
    {"DynEQ:AttackRel", &gDynEQAttackReleaseExpression, true},
    {"DynEQ:KeyIn", &gDynEQKeyInExpression, true},
    {"DynEQ:Mode", &gDynEQModeExpression, true},
    {"Dyna480:Attack", &gDyna480AttackExpression, true},
    {"Dyna480:Ratio", &gDyna480RatioExpression, true},
    {"Dyna480:Release", &gDyna480ReleaseExpression, true},
    {"Dyn:Ratio", &gDynRatioExpression, true},
    {"Dyn:Release", &gDynReleaseExpression, true},
    {"Dyn:Hold", &gDynHoldExpression, true},
    {"Dyn:Range", &gDynRangeExpression, true},
    {"Dyn:Knee", &gDynKneeExpression, true},
    {"PDucker:Range", &gPDuckerRangeExpression, true},
    {"AutoMix:Weight", &gAutoMixWeightExpression, true},
    {"Limiter:Attack", &gLimiterAttackExpression, true},
    {"AGC:ResponseTime", &gAGCResponseTimeExpression, true},
    {"Proc:Delay:Time", &gProcDelayTimeExpression, true},
    {"Nimb:RevTime", &gNimbRevTimeExpression, true},
    {"Nimb:InitDelay", &gNimbInitialDelayExpression, true},
    {"Nimb:LowFreq", &gNimbLowFreqExpression, true},
    {"Nimb:HPF", &gNimbHPFExpression, true},
    {"Nimb:LPF", &gNimbLPFExpression, true},
    {"Nimb:Type", &gNimbTypeExpression, true},
    {"DeEsser:Type", &gDeEsserFilterTypeExpression, true},
    {"DeEsser:Freq", &gDeEsserFrequencyExpression, true},
    {"PngPngDly:Freq", &gPingPongDelayFrequencyExpression, true},
    {"PngPngDly:HiRto", &gPingPongDelayHiRatioExpression, true},
    {"ExtEvent:Time", &gExternalEventDCTimeExpression, true},
};

uint32 initializeExpressionCollection() {
    if (gInitialized) return 0;
    for (auto const& row : gExpressionTable) {
        // A kind that already holds a rule keeps the earlier row's.
        (void)gExpressionCollection.add(gExpressionCollection.registerName(row.name), *row.rule);
    }
    gInitialized = true;
    return 0;
}

uint32 finalizeExpressionCollection() {
    gExpressionCollection.clear();
    gInitialized = false;
    return 0;
}

Expression::IExpressionCollection& getExpressionCollection() { return gExpressionCollection; }

Expression::IExpression* getExpression(char const* name) {
    Expression::IExpression* rule = gExpressionCollection.get(gExpressionCollection.getKindValue(name));
    return rule != nullptr ? rule : &gDefaultExpression;
}

}  // namespace BASALT
