/*
 * Holds the links as constant data: each row ties a source address to procedures, the offsets of
 * their target components and the target addresses. Entries left out of a row are zero, which
 * supplies the null procedure that ends it; the longest rows use 18 of the 20. Procedures that
 * spread the X axis need only the first component of a run, while the others need an entry for
 * each component. The equaliser offsets are repeated in selectAddress and levelOffset and must
 * change together with them. getLinkProcTable chooses between this table and the empty one.
 */
#include "velum_LinkProc.h"

namespace KRV {

// Rows with several procedures run them in order; an offset list gives one entry per offset.
LinkProc const gJuniperLinkProcTable[kLinkProcTableSize] = {
    // 0
    {"AuxOut/Source",
     {{&linkParameterProc_PreRouter, 27, "Patch"}, {&linkParameterProc_PreRouter, 28, "Patch"}}},
    // 1
    {"AuxOut/Fader/Level", {{&linkParameterProc_Default, 341, "Level"}}},
    // 2
    {"AuxOut/Fader/On", {{&linkParameterProc_Default, 341, "On"}}},
    // 3
    {"AuxOut/HPF/On", {{&linkParameterProc_Default, 343, "On"}}},
    // 4
    {"AuxOut/HPF/Freq", {{&linkParameterProc_Default, 343, "Frequency"}}},
    // 5
    {"AuxOut/HPF/Type", {{&linkParameterProc_FilterType, 343, "FilterType"}}},
    // 6
    {"AuxOut/LPF/On", {{&linkParameterProc_Default, 342, "On"}}},
    // 7
    {"AuxOut/LPF/Freq", {{&linkParameterProc_Default, 342, "Frequency"}}},
    // 8
    {"AuxOut/LPF/Type", {{&linkParameterProc_FilterType, 342, "FilterType"}}},
    // 9
    {"OBA/Solo/On_Internal", {{&linkParameterProc_FacadeX_To_CptId_X, 11, "On"}}},
    // 10
    {"OBA/Object/Fader/Level", {{&linkParameterProc_FacadeX_To_CptId_X, 19, "Level"}}},
    // 11
    {"OBA/Object/Fader/On", {{&linkParameterProc_FacadeX_To_CptId_X, 19, "On"}}},
    // 12
    {"OBA/Object/AuxSend/On", {{&linkParameterProc_FacadeX_To_CptId_X, 122, "On"}}},
    // 13
    {"OBA/Object/AuxSend/Level", {{&linkParameterProc_FacadeX_To_CptId_X, 122, "Level"}}},
    // 14
    {"OBA/Object/RevSend/On", {{&linkParameterProc_FacadeX_To_CptId_X, 61, "On"}}},
    // 15
    {"OBA/Object/RevSend/Level", {{&linkParameterProc_FacadeX_To_CptId_X, 61, "Level"}}},
    // 16
    {"OBA/Object/XYmode",
     {{&linkParameterProc_FacadeX_To_CptId_X, 29, "2DMode"},
      {&linkParameterProc_FacadeX_To_CptId_X, 48, "2DMode"},
      {&linkParameterProc_FacadeX_To_CptId_X, 69, "2DMode"}}},
    // 17
    {"OBA/Object/Zone",
     {{&linkParameterProc_FacadeX_To_CptId_X, 29, "InputLayer"},
      {&linkParameterProc_Swfr_Zone, 48, "InputLayer"},
      {&linkParameterProc_FacadeX_To_CptId_X, 69, "InputLayer"}}},
    // 18
    {"OBA/Object/DistanceAttenuation",
     {{&linkParameterProc_Decay, 29, "Decay"},
      {&linkParameterProc_Decay, 30, "Decay"},
      {&linkParameterProc_Decay, 31, "Decay"},
      {&linkParameterProc_Decay, 32, "Decay"},
      {&linkParameterProc_Decay, 33, "Decay"},
      {&linkParameterProc_Decay, 34, "Decay"},
      {&linkParameterProc_Decay, 35, "Decay"},
      {&linkParameterProc_Decay, 36, "Decay"},
      {&linkParameterProc_Decay, 48, "Decay"},
      {&linkParameterProc_Decay, 49, "Decay"},
      {&linkParameterProc_Decay, 50, "Decay"},
      {&linkParameterProc_Decay, 51, "Decay"},
      {&linkParameterProc_Decay, 52, "Decay"},
      {&linkParameterProc_Decay, 53, "Decay"},
      {&linkParameterProc_Decay, 54, "Decay"},
      {&linkParameterProc_Decay, 55, "Decay"}}},
    // 19
    {"OBA/Object/Precision",
     {{&linkParameterProc_RollOff, 29, "RollOff"},
      {&linkParameterProc_RollOff, 30, "RollOff"},
      {&linkParameterProc_RollOff, 31, "RollOff"},
      {&linkParameterProc_RollOff, 32, "RollOff"},
      {&linkParameterProc_RollOff, 33, "RollOff"},
      {&linkParameterProc_RollOff, 34, "RollOff"},
      {&linkParameterProc_RollOff, 35, "RollOff"},
      {&linkParameterProc_RollOff, 36, "RollOff"}}},
    // 20
    {"OBA/MainFader/Level",
     {{&linkParameterProc_ToAllX, 143, "Level"},
      {&linkParameterProc_ToAllX, 144, "Level"},
      {&linkParameterProc_ToAllX, 145, "Level"},
      {&linkParameterProc_ToAllX, 146, "Level"},
      {&linkParameterProc_ToAllX, 290, "Level"},
      {&linkParameterProc_ToAllX, 291, "Level"},
      {&linkParameterProc_ToAllX, 292, "Level"},
      {&linkParameterProc_ToAllX, 293, "Level"},
      {&linkParameterProc_ToAllX, 340, "Level"}}},
    // 21
    {"OBA/MainFader/On",
     {{&linkParameterProc_ToAllX, 143, "On"},
      {&linkParameterProc_ToAllX, 144, "On"},
      {&linkParameterProc_ToAllX, 145, "On"},
      {&linkParameterProc_ToAllX, 146, "On"},
      {&linkParameterProc_ToAllX, 290, "On"},
      {&linkParameterProc_ToAllX, 291, "On"},
      {&linkParameterProc_ToAllX, 292, "On"},
      {&linkParameterProc_ToAllX, 293, "On"},
      {&linkParameterProc_ToAllX, 340, "On"}}},
    // 22
    {"OBA/Speaker/Position@xyz@x",
     {{&linkParameterProc_SwapXY, 29, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 30, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 31, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 32, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 33, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 34, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 35, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 36, "OutputPositionX"},
      {&linkParameterProc_Default, 83, "SpeakerPositionX"},
      {&linkParameterProc_Default, 84, "SpeakerPositionX"},
      {&linkParameterProc_Default, 85, "SpeakerPositionX"},
      {&linkParameterProc_Default, 86, "SpeakerPositionX"},
      {&linkParameterProc_Default, 87, "SpeakerPositionX"},
      {&linkParameterProc_SwapXY, 100, "SpeakerPositionX"},
      {&linkParameterProc_SwapXY, 102, "SpeakerPositionX"},
      {&linkParameterProc_SwapXY, 103, "SpeakerPositionX"},
      {&linkParameterProc_SwapXY, 104, "SpeakerPositionX"},
      {&linkParameterProc_SwapXY, 105, "SpeakerPositionX"}}},
    // 23
    {"OBA/Speaker/Position@xyz@y",
     {{&linkParameterProc_SwapXY, 29, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 30, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 31, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 32, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 33, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 34, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 35, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 36, "OutputPositionY"},
      {&linkParameterProc_Default, 83, "SpeakerPositionY"},
      {&linkParameterProc_Default, 84, "SpeakerPositionY"},
      {&linkParameterProc_Default, 85, "SpeakerPositionY"},
      {&linkParameterProc_Default, 86, "SpeakerPositionY"},
      {&linkParameterProc_Default, 87, "SpeakerPositionY"},
      {&linkParameterProc_SwapXY, 100, "SpeakerPositionY"},
      {&linkParameterProc_SwapXY, 102, "SpeakerPositionY"},
      {&linkParameterProc_SwapXY, 103, "SpeakerPositionY"},
      {&linkParameterProc_SwapXY, 104, "SpeakerPositionY"},
      {&linkParameterProc_SwapXY, 105, "SpeakerPositionY"}}},
    // 24
    {"OBA/Speaker/Position@xyz@z",
     {{&linkParameterProc_SwapXY, 29, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 30, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 31, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 32, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 33, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 34, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 35, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 36, "OutputPositionZ"},
      {&linkParameterProc_Default, 83, "SpeakerPositionZ"},
      {&linkParameterProc_Default, 84, "SpeakerPositionZ"},
      {&linkParameterProc_Default, 85, "SpeakerPositionZ"},
      {&linkParameterProc_Default, 86, "SpeakerPositionZ"},
      {&linkParameterProc_Default, 87, "SpeakerPositionZ"},
      {&linkParameterProc_SwapXY, 100, "SpeakerPositionZ"},
      {&linkParameterProc_SwapXY, 102, "SpeakerPositionZ"},
      {&linkParameterProc_SwapXY, 103, "SpeakerPositionZ"},
      {&linkParameterProc_SwapXY, 104, "SpeakerPositionZ"},
      {&linkParameterProc_SwapXY, 105, "SpeakerPositionZ"}}},
    // 25
    {"OBA/Speaker/Zone/Layer1",
     {{&linkParameterProc_SwapXY, 29, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 30, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 31, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 32, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 33, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 34, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 35, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 36, "OutputLayer1"},
      {&linkParameterProc_Default, 83, "SpeakerLayer1"},
      {&linkParameterProc_Default, 84, "SpeakerLayer1"},
      {&linkParameterProc_Default, 85, "SpeakerLayer1"},
      {&linkParameterProc_Default, 86, "SpeakerLayer1"},
      {&linkParameterProc_Default, 87, "SpeakerLayer1"},
      {&linkParameterProc_SwapXY, 100, "SpeakerLayer1"},
      {&linkParameterProc_SwapXY, 102, "SpeakerLayer1"},
      {&linkParameterProc_SwapXY, 103, "SpeakerLayer1"},
      {&linkParameterProc_SwapXY, 104, "SpeakerLayer1"},
      {&linkParameterProc_SwapXY, 105, "SpeakerLayer1"}}},
    // 26
    {"OBA/Speaker/Zone/Layer2",
     {{&linkParameterProc_SwapXY, 29, "OutputLayer2"},
      {&linkParameterProc_SwapXY, 30, "OutputLayer2"},
      {&linkParameterProc_SwapXY, 31, "OutputLayer2"},
      {&linkParameterProc_SwapXY, 32, "OutputLayer2"},
      {&linkParameterProc_SwapXY, 33, "OutputLayer2"},
      {&linkParameterProc_SwapXY, 34, "OutputLayer2"},
      {&linkParameterProc_SwapXY, 35, "OutputLayer2"},
      {&linkParameterProc_SwapXY, 36, "OutputLayer2"},
      {&linkParameterProc_Default, 83, "SpeakerLayer2"},
      {&linkParameterProc_Default, 84, "SpeakerLayer2"},
      {&linkParameterProc_Default, 85, "SpeakerLayer2"},
      {&linkParameterProc_Default, 86, "SpeakerLayer2"},
      {&linkParameterProc_Default, 87, "SpeakerLayer2"},
      {&linkParameterProc_SwapXY, 100, "SpeakerLayer2"},
      {&linkParameterProc_SwapXY, 102, "SpeakerLayer2"},
      {&linkParameterProc_SwapXY, 103, "SpeakerLayer2"},
      {&linkParameterProc_SwapXY, 104, "SpeakerLayer2"},
      {&linkParameterProc_SwapXY, 105, "SpeakerLayer2"}}},
    // 27
    {"OBA/Subwoofer/Position@xyz@x",
     {{&linkParameterProc_SwapXY, 48, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 49, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 50, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 51, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 52, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 53, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 54, "OutputPositionX"},
      {&linkParameterProc_SwapXY, 55, "OutputPositionX"},
      {&linkParameterProc_FacadeX_To_CptId_Y_SwapXY, 110, "SpeakerPositionX"}}},
    // 28
    {"OBA/Subwoofer/Position@xyz@y",
     {{&linkParameterProc_SwapXY, 48, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 49, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 50, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 51, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 52, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 53, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 54, "OutputPositionY"},
      {&linkParameterProc_SwapXY, 55, "OutputPositionY"},
      {&linkParameterProc_FacadeX_To_CptId_Y_SwapXY, 110, "SpeakerPositionY"}}},
    // 29
    {"OBA/Subwoofer/Position@xyz@z",
     {{&linkParameterProc_SwapXY, 48, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 49, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 50, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 51, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 52, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 53, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 54, "OutputPositionZ"},
      {&linkParameterProc_SwapXY, 55, "OutputPositionZ"},
      {&linkParameterProc_FacadeX_To_CptId_Y_SwapXY, 110, "SpeakerPositionZ"}}},
    // 30
    {"OBA/Object/PhysicalPosition@xyz@x",
     {{&linkParameterProc_FacadeX_To_CptId_X, 29, "InputPositionX"},
      {&linkParameterProc_FacadeX_To_CptId_X, 48, "InputPositionX"},
      {&linkParameterProc_FacadeX_To_CptId_X, 69, "InputPositionX"}}},
    // 31
    {"OBA/Object/PhysicalPosition@xyz@y",
     {{&linkParameterProc_FacadeX_To_CptId_X, 29, "InputPositionY"},
      {&linkParameterProc_FacadeX_To_CptId_X, 48, "InputPositionY"},
      {&linkParameterProc_FacadeX_To_CptId_X, 69, "InputPositionY"}}},
    // 32
    {"OBA/Object/PhysicalPosition@xyz@z",
     {{&linkParameterProc_FacadeX_To_CptId_X, 29, "InputPositionZ"},
      {&linkParameterProc_FacadeX_To_CptId_X, 48, "InputPositionZ"},
      {&linkParameterProc_FacadeX_To_CptId_X, 69, "InputPositionZ"}}},
    // 33
    {"OBA/Object/SizeH",
     {{&linkParameterProc_FacadeX_To_CptId_X, 29, "SizeH"},
      {&linkParameterProc_FacadeX_To_CptId_X, 48, "SizeH"}}},
    // 34
    {"OBA/Object/SizeV",
     {{&linkParameterProc_FacadeX_To_CptId_X, 29, "SizeV"},
      {&linkParameterProc_FacadeX_To_CptId_X, 48, "SizeV"}}},
    // 35
    {"OBA/Object/SubSend/Level", {{&linkParameterProc_FacadeX_To_CptId_X, 40, "Level"}}},
    // 36
    {"OBA/Object/SubSend/On", {{&linkParameterProc_FacadeX_To_CptId_X, 40, "On"}}},
    // 37
    {"Oscillator/Level", {{&linkParameterProc_Default, 139, "Level"}}},
    // 38
    {"Oscillator/VariFrequency", {{&linkParameterProc_Default, 139, "VariFrequency"}}},
    // 39
    {"Oscillator/Waveform", {{&linkParameterProc_Default, 139, "Waveform"}}},
    // 40
    {"Oscillator/HPF/Frequency", {{&linkParameterProc_Default, 139, "HPF/Frequency"}}},
    // 41
    {"Oscillator/HPF/On", {{&linkParameterProc_Default, 139, "HPF/On"}}},
    // 42
    {"Oscillator/LPF/Frequency", {{&linkParameterProc_Default, 139, "LPF/Frequency"}}},
    // 43
    {"Oscillator/LPF/On", {{&linkParameterProc_Default, 139, "LPF/On"}}},
    // 44
    {"Oscillator/Width", {{&linkParameterProc_Default, 139, "Width"}}},
    // 45
    {"Oscillator/Interval", {{&linkParameterProc_Default, 139, "Interval"}}},
    // 46
    {"Oscillator/On", {{&linkParameterProc_Default, 139, "On"}}},
    // 47
    {"Oscillator/SendAssign/ToSpeaker", {{&linkParameterProc_SwapXY, 141, "Patch"}}},
    // 48
    {"Oscillator/SendAssign/ToSubwoofer", {{&linkParameterProc_SwapXY, 288, "Patch"}}},
    // 49
    {"Oscillator/SendAssign/ToAuxOut", {{&linkParameterProc_Default, 338, "Patch"}}},
    // 50
    {"Oscillator/Reference/On", {{&linkParameterProc_Default, 345, "On"}}},
    // 51
    {"SpeakerOut/PEQ/Select", {{&linkParameterProc_PEQSelect, 155, "SpeakerOut"}}},
    // 52
    {"SpeakerOut/PEQ1/On", {{&linkParameterProc_PEQ1, 155, "On"}}},
    // 53
    {"SpeakerOut/PEQ1/ATT", {{&linkParameterProc_PEQ1, 151, "Level"}}},
    // 54
    {"SpeakerOut/PEQ1/Type", {{&linkParameterProc_PEQ1, 155, "Type"}}},
    // 55
    {"SpeakerOut/PEQ1/Freq", {{&linkParameterProc_PEQ1, 155, "Frequency"}}},
    // 56
    {"SpeakerOut/PEQ1/Gain", {{&linkParameterProc_PEQ1, 155, "Gain"}}},
    // 57
    {"SpeakerOut/PEQ1/Q", {{&linkParameterProc_PEQ1, 155, "Q"}}},
    // 58
    {"SpeakerOut/PEQ1/Bypass", {{&linkParameterProc_PEQ1, 155, "Bypass"}}},
    // 59
    {"SpeakerOut/PEQ2/On", {{&linkParameterProc_PEQ2, 155, "On"}}},
    // 60
    {"SpeakerOut/PEQ2/ATT", {{&linkParameterProc_PEQ2, 151, "Level"}}},
    // 61
    {"SpeakerOut/PEQ2/Type", {{&linkParameterProc_PEQ2, 155, "Type"}}},
    // 62
    {"SpeakerOut/PEQ2/Freq", {{&linkParameterProc_PEQ2, 155, "Frequency"}}},
    // 63
    {"SpeakerOut/PEQ2/Gain", {{&linkParameterProc_PEQ2, 155, "Gain"}}},
    // 64
    {"SpeakerOut/PEQ2/Q", {{&linkParameterProc_PEQ2, 155, "Q"}}},
    // 65
    {"SpeakerOut/PEQ2/Bypass", {{&linkParameterProc_PEQ2, 155, "Bypass"}}},
    // 66
    {"SpeakerOut/Delay/On", {{&linkParameterProc_FacadeX_To_CptId_X, 219, "On"}}},
    // 67
    {"SpeakerOut/Delay/Time", {{&linkParameterProc_FacadeX_To_CptId_X, 219, "DelayTime"}}},
    // 68
    {"SpeakerOut/Solo/On_Internal", {{&linkParameterProc_FacadeX_To_CptId_X, 151, "On"}}},
    // 69
    {"SpeakerOut/Fader/Level", {{&linkParameterProc_FacadeX_To_CptId_X, 147, "Level"}}},
    // 70
    {"SpeakerOut/Fader/On", {{&linkParameterProc_FacadeX_To_CptId_X, 147, "On"}}},
    // 71
    {"SubwooferOut/PEQ/Select", {{&linkParameterProc_PEQSelect, 302, "SubwooferOut"}}},
    // 72
    {"SubwooferOut/PEQ1/On", {{&linkParameterProc_PEQ1, 302, "On"}}},
    // 73
    {"SubwooferOut/PEQ1/ATT", {{&linkParameterProc_PEQ1, 298, "Level"}}},
    // 74
    {"SubwooferOut/PEQ1/Type", {{&linkParameterProc_PEQ1, 302, "Type"}}},
    // 75
    {"SubwooferOut/PEQ1/Freq", {{&linkParameterProc_PEQ1, 302, "Frequency"}}},
    // 76
    {"SubwooferOut/PEQ1/Gain", {{&linkParameterProc_PEQ1, 302, "Gain"}}},
    // 77
    {"SubwooferOut/PEQ1/Q", {{&linkParameterProc_PEQ1, 302, "Q"}}},
    // 78
    {"SubwooferOut/PEQ1/Bypass", {{&linkParameterProc_PEQ1, 302, "Bypass"}}},
    // 79
    {"SubwooferOut/PEQ2/On", {{&linkParameterProc_PEQ2, 302, "On"}}},
    // 80
    {"SubwooferOut/PEQ2/ATT", {{&linkParameterProc_PEQ2, 298, "Level"}}},
    // 81
    {"SubwooferOut/PEQ2/Type", {{&linkParameterProc_PEQ2, 302, "Type"}}},
    // 82
    {"SubwooferOut/PEQ2/Freq", {{&linkParameterProc_PEQ2, 302, "Frequency"}}},
    // 83
    {"SubwooferOut/PEQ2/Gain", {{&linkParameterProc_PEQ2, 302, "Gain"}}},
    // 84
    {"SubwooferOut/PEQ2/Q", {{&linkParameterProc_PEQ2, 302, "Q"}}},
    // 85
    {"SubwooferOut/PEQ2/Bypass", {{&linkParameterProc_PEQ2, 302, "Bypass"}}},
    // 86
    {"SubwooferOut/Delay/On", {{&linkParameterProc_FacadeX_To_CptId_X, 318, "On"}}},
    // 87
    {"SubwooferOut/Delay/Time", {{&linkParameterProc_FacadeX_To_CptId_X, 318, "DelayTime"}}},
    // 88
    {"SubwooferOut/Solo/On_Internal", {{&linkParameterProc_FacadeX_To_CptId_X, 298, "On"}}},
    // 89
    {"SubwooferOut/Fader/Level", {{&linkParameterProc_FacadeX_To_CptId_X, 294, "Level"}}},
    // 90
    {"SubwooferOut/Fader/On",
     {{&linkParameterProc_FacadeX_To_CptId_X, 294, "On"},
      {&linkParameterProc_SwapXY, 48, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 49, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 50, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 51, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 52, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 53, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 54, "OutputLayer1"},
      {&linkParameterProc_SwapXY, 55, "OutputLayer1"},
      {&linkParameterProc_FacadeX_To_CptId_Y_SwapXY, 110, "SpeakerLayer1"}}},
    // 91
    {"3DRev/Pattern",
     {{&linkParameterProc_3DRevPatternToRoomID, 69, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 70, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 71, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 72, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 73, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 74, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 75, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 76, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 83, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 84, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 85, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 86, "RoomID"},
      {&linkParameterProc_3DRevPatternToRoomID, 87, "RoomID"},
      {&linkParameterProc_3DRevPatternToIRSelectFIR, 80, "IRSelect"},
      {&linkParameterProc_3DRevPatternToIRSelectSREV, 99, "IRSelect"}}},
    // 92
    {"3DRev/Center@xyz@x",
     {{&linkParameterProc_Default, 69, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 70, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 71, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 72, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 73, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 74, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 75, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 76, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 83, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 84, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 85, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 86, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 87, "RoomCenterPositionX"},
      {&linkParameterProc_Default, 100, "RoomCenterPositionX"}}},
    // 93
    {"3DRev/Center@xyz@y",
     {{&linkParameterProc_Default, 69, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 70, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 71, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 72, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 73, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 74, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 75, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 76, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 83, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 84, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 85, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 86, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 87, "RoomCenterPositionY"},
      {&linkParameterProc_Default, 100, "RoomCenterPositionY"}}},
    // 94
    {"3DRev/Center@xyz@z",
     {{&linkParameterProc_Default, 69, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 70, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 71, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 72, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 73, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 74, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 75, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 76, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 83, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 84, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 85, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 86, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 87, "RoomCenterPositionZ"},
      {&linkParameterProc_Default, 100, "RoomCenterPositionZ"}}},
    // 95
    {"3DRev/RoomSize",
     {{&linkParameterProc_MultiplyBy10, 69, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 70, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 71, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 72, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 73, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 74, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 75, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 76, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 83, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 84, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 85, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 86, "RoomSize"},
      {&linkParameterProc_MultiplyBy10, 87, "RoomSize"},
      {&linkParameterProc_MultiplyBy10ToAllX, 99, "RoomSize"}}},
    // 96
    {"3DRev/PreDelay",
     {{&linkParameterProc_Default, 81, "DelayTime"}, {&linkParameterProc_Default, 96, "DelayTime"}}},
    // 97
    {"3DRev/FadeInTime", {{&linkParameterProc_Default, 99, "RampTime"}}},
    // 98
    {"3DRev/Decay", {{&linkParameterProc_Default, 99, "ReverbRatio"}}},
    // 99
    {"3DRev/ERGain", {{&linkParameterProc_Default, 82, "Level"}}},
    // 100
    {"3DRev/RevGain", {{&linkParameterProc_Default, 97, "Level"}}},
    // 101
    {"3DRev/GainWeight",
     {{&linkParameterProc_3DRevGainWeight, 102, ""},
      {&linkParameterProc_3DRevGainWeight, 103, ""},
      {&linkParameterProc_3DRevGainWeight, 104, ""},
      {&linkParameterProc_3DRevGainWeight, 105, ""}}},
    // 102
    {"3DRev/DelayWeight",
     {{&linkParameterProc_3DRevDelayWeight, 102, ""},
      {&linkParameterProc_3DRevDelayWeight, 103, ""},
      {&linkParameterProc_3DRevDelayWeight, 104, ""},
      {&linkParameterProc_3DRevDelayWeight, 105, ""}}},
    // 103
    {"3DRev/GainShape",
     {{&linkParameterProc_Default, 102, "GainShape"},
      {&linkParameterProc_Default, 103, "GainShape"},
      {&linkParameterProc_Default, 104, "GainShape"},
      {&linkParameterProc_Default, 105, "GainShape"}}},
    // 104
    {"3DRev/DelayShape",
     {{&linkParameterProc_Default, 102, "DelayShape"},
      {&linkParameterProc_Default, 103, "DelayShape"},
      {&linkParameterProc_Default, 104, "DelayShape"},
      {&linkParameterProc_Default, 105, "DelayShape"}}},
    // 105
    {"3DRev/Zone",
     {{&linkParameterProc_3DRevZoneToLayerID, 83, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 84, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 85, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 86, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 87, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 100, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 102, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 103, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 104, "LayerID"},
      {&linkParameterProc_3DRevZoneToLayerID, 105, "LayerID"}}},
    // 106
    {"3DRev/MainFader/Level",
     {{&linkParameterProc_Default, 106, "Level"},
      {&linkParameterProc_Default, 107, "Level"},
      {&linkParameterProc_Default, 108, "Level"},
      {&linkParameterProc_Default, 109, "Level"},
      {&linkParameterProc_Default, 118, "Level"},
      {&linkParameterProc_Default, 119, "Level"},
      {&linkParameterProc_Default, 120, "Level"},
      {&linkParameterProc_Default, 121, "Level"}}},
    // 107
    {"3DRev/MainFader/On",
     {{&linkParameterProc_Default, 106, "On"},
      {&linkParameterProc_Default, 107, "On"},
      {&linkParameterProc_Default, 108, "On"},
      {&linkParameterProc_Default, 109, "On"},
      {&linkParameterProc_Default, 118, "On"},
      {&linkParameterProc_Default, 119, "On"},
      {&linkParameterProc_Default, 120, "On"},
      {&linkParameterProc_Default, 121, "On"}}},
    // 108
    {"3DRev/PEQ/Select",
     {{&linkParameterProc_PEQSelect, 79, "3DRev"}, {&linkParameterProc_PEQSelect, 95, "3DRev"}}},
    // 109
    {"3DRev/PEQ1/On", {{&linkParameterProc_PEQ1, 79, "On"}, {&linkParameterProc_PEQ1, 95, "On"}}},
    // 110
    {"3DRev/PEQ1/ATT", {{&linkParameterProc_PEQ1, 78, "Level"}, {&linkParameterProc_PEQ1, 94, "Level"}}},
    // 111
    {"3DRev/PEQ1/Type", {{&linkParameterProc_PEQ1, 79, "Type"}, {&linkParameterProc_PEQ1, 95, "Type"}}},
    // 112
    {"3DRev/PEQ1/Freq",
     {{&linkParameterProc_PEQ1, 79, "Frequency"}, {&linkParameterProc_PEQ1, 95, "Frequency"}}},
    // 113
    {"3DRev/PEQ1/Gain", {{&linkParameterProc_PEQ1, 79, "Gain"}, {&linkParameterProc_PEQ1, 95, "Gain"}}},
    // 114
    {"3DRev/PEQ1/Q", {{&linkParameterProc_PEQ1, 79, "Q"}, {&linkParameterProc_PEQ1, 95, "Q"}}},
    // 115
    {"3DRev/PEQ1/Bypass", {{&linkParameterProc_PEQ1, 79, "Bypass"}, {&linkParameterProc_PEQ1, 95, "Bypass"}}},
    // 116
    {"3DRev/PEQ2/On", {{&linkParameterProc_PEQ2, 79, "On"}, {&linkParameterProc_PEQ2, 95, "On"}}},
    // 117
    {"3DRev/PEQ2/ATT", {{&linkParameterProc_PEQ2, 78, "Level"}, {&linkParameterProc_PEQ2, 94, "Level"}}},
    // 118
    {"3DRev/PEQ2/Type", {{&linkParameterProc_PEQ2, 79, "Type"}, {&linkParameterProc_PEQ2, 95, "Type"}}},
    // 119
    {"3DRev/PEQ2/Freq",
     {{&linkParameterProc_PEQ2, 79, "Frequency"}, {&linkParameterProc_PEQ2, 95, "Frequency"}}},
    // 120
    {"3DRev/PEQ2/Gain", {{&linkParameterProc_PEQ2, 79, "Gain"}, {&linkParameterProc_PEQ2, 95, "Gain"}}},
    // 121
    {"3DRev/PEQ2/Q", {{&linkParameterProc_PEQ2, 79, "Q"}, {&linkParameterProc_PEQ2, 95, "Q"}}},
    // 122
    {"3DRev/PEQ2/Bypass", {{&linkParameterProc_PEQ2, 79, "Bypass"}, {&linkParameterProc_PEQ2, 95, "Bypass"}}},
    // 123
    {"3DRev/SubSend/Level",
     {{&linkParameterProc_Default, 114, "Level"},
      {&linkParameterProc_Default, 115, "Level"},
      {&linkParameterProc_Default, 116, "Level"},
      {&linkParameterProc_Default, 117, "Level"}}},
    // 124
    {"3DRev/SubSend/On",
     {{&linkParameterProc_Default, 114, "On"},
      {&linkParameterProc_Default, 115, "On"},
      {&linkParameterProc_Default, 116, "On"},
      {&linkParameterProc_Default, 117, "On"}}},
};

// The empty initialiser sets every source, procedure and address to null and every offset to 0.
// Having the same size as the real table, it can be walked with the same bound, but a source must
// be tested for null before it is compared as text.
LinkProc const gNullTable[kLinkProcTableSize] = {};

// Returns a pointer to one of two constant tables with static lifetime, so the caller neither owns
// nor frees it. The result is never null, even for a size without links. For 48 objects, for
// example, it is the empty table.
LinkProc const* getLinkProcTable(uint32 numX) {
    // The three sizes share one table because its rows contain no object count. The spreading
    // procedures read the targets' size from the database at the time of the write and derive the
    // component from it. A further size therefore needs the same offsets to hold for its internal
    // components.
    return numX == 32 || numX == 64 || numX == 128 ? gJuniperLinkProcTable : gNullTable;
}

} // namespace KRV
