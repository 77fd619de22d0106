// The parameter descriptor, every row, against the rows of the component's documentation, and as the
// program's reader takes it.
#include "Velum_1_Module.h"

#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_Defs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>

using velum_test::Module;

namespace {

// Expected content of one descriptor row. Numbers that the JSON writes as strings stay strings
// here, so a change of notation alone, such as "0" turning into "0.0", already fails a comparison.
// Only scaling is an integer in the JSON, and so it is one here.
struct Row {
    // Has to equal the row's position in kRows. EveryCellOfEveryRow stops at the first row where
    // it differs, since the helpers below pick out their special cases by this number.
    int index;
    const char* strAddress;
    const char* type;
    // Element count along X, written as text. Rows 179 to 183 leave both x and y empty, and
    // count() takes an empty text as one element.
    const char* x;
    const char* y;
    // Empty in STRING rows, which have no lower bound. In the other rows it is the text before any
    // scaling is applied; no test divides by scaling.
    const char* min;
    // In a STRING row the reader test also expects this figure as the item size: row 9 has "128",
    // so its itemSize() must be 128.
    const char* max; // STRING: the maximum length
    // Row 75 is kept here without the trailing space that the descriptor has; spaced() adds it at
    // comparison time.
    const char* def;
    // A negative value means that the key must be missing from the JSON, not that it holds -1.
    // ShapeAndKeyOrder names the same rows by type and index, so a change here needs the matching
    // change there.
    int scaling; // -1: no key
    const char* unit;
    // The separating spaces and the order of the letters matter to TableInvariants, which groups
    // rows by the whole text: "S N E" would be counted apart from "N S E". The other tests look at
    // the letters one at a time.
    const char* attr; // letters of the flags that are 1
    const char* commentX;
    const char* commentY;
};

// One line per row, copied from the documented table.
const Row kRows[] = {
    {0, "AuxOut/Source", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {1, "AuxOut/Fader/Level", "SINT16", "1", "1", "-13801", "1000", "0", 100, "dB", "N S E", "", ""},
    {2, "AuxOut/Fader/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {3, "AuxOut/HPF/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {4, "AuxOut/HPF/Freq", "UINT32", "1", "1", "200", "200000", "800", 10, "", "N S E", "", ""},
    {5, "AuxOut/HPF/Type", "UINT8", "1", "1", "0", "14", "1", 1, "", "N S E", "", ""},
    {6, "AuxOut/LPF/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {7, "AuxOut/LPF/Freq", "UINT32", "1", "1", "200", "200000", "5000", 10, "", "N S E", "", ""},
    {8, "AuxOut/LPF/Type", "UINT8", "1", "1", "0", "14", "1", 1, "", "N S E", "", ""},
    {9, "OBA/Label/Name", "STRING", "128", "1", "", "128", "", -1, "", "R N S", "Input", ""},
    {10, "OBA/Label/Color", "STRING", "128", "1", "", "8", "Off", -1, "", "R N S", "Input", ""},
    {11, "OBA/Label/Icon", "STRING", "128", "1", "", "12", "Blank", -1, "", "R N S", "Input", ""},
    {12, "OBA/Label/Type", "STRING", "128", "1", "", "8", "Manual", -1, "", "R N S", "Input", ""},
    {13, "OBA/Object/Pair", "UINT16", "128", "1", "0", "128", "0", 1, "", "N S E", "Input", ""},
    {14, "OBA/Solo/On", "BOOL", "128", "1", "0", "1", "0", 1, "", "S E", "Input", ""},
    {15, "OBA/Solo/On_Internal", "BOOL", "128", "1", "0", "1", "1", 1, "", "S E", "Input", ""},
    {16, "OBA/Object/Fader/Level", "SINT16", "128", "1", "-13801", "1000", "0", 100, "dB", "R N S", "Input", ""},
    {17, "OBA/Object/Fader/On", "BOOL", "128", "1", "0", "1", "0", 1, "", "R N S", "Input", ""},
    {18, "OBA/Object/Visible", "BOOL", "128", "1", "0", "1", "1", 1, "", "R N S", "Input", ""},
    {19, "OBA/Object/AuxSend/On", "BOOL", "128", "1", "0", "1", "1", 1, "", "R N S", "Input", ""},
    {20, "OBA/Object/AuxSend/Level", "SINT16", "128", "1", "-13801", "1000", "-13801", 100, "", "R N S", "Input", ""},
    {21, "OBA/Object/RevSend/On", "BOOL", "128", "1", "0", "1", "1", 1, "", "R N S", "Input", ""},
    {22, "OBA/Object/RevSend/Level", "SINT16", "128", "1", "-13801", "1000", "-13801", 100, "dB", "R N S", "Input", ""},
    {23, "OBA/Object/XYmode", "BOOL", "128", "1", "0", "1", "0", 1, "", "R N S", "Input", ""},
    {24, "OBA/Object/Zone", "UINT8", "128", "1", "0", "32", "1", 1, "", "R N S", "Input", ""},
    {25, "OBA/Object/DistanceAttenuation", "SINT8", "1", "1", "-6", "0", "-6", 1, "dB", "N S E", "", ""},
    {26, "OBA/Object/Precision", "STRING", "1", "1", "", "16", "Moderate", -1, "", "N S E", "", ""},
    {27, "OBA/MainFader/Level", "SINT16", "1", "1", "-13801", "1000", "0", 100, "dB", "R N S", "", ""},
    {28, "OBA/MainFader/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "R N S", "", ""},
    {29, "OBA/Space/Position@xy@x", "SINT32", "32", "16", "-50000", "50000", "0", 1, "cm", "N S E", "Zone", "Position"},
    {30, "OBA/Space/Position@xy@y", "SINT32", "32", "16", "-50000", "50000", "0", 1, "cm", "N S E", "Zone", "Position"},
    {31, "OBA/Space/Center@xy@x", "SINT32", "32", "1", "-50000", "50000", "0", 1, "", "N S E", "Zone", ""},
    {32, "OBA/Space/Center@xy@y", "SINT32", "32", "1", "-50000", "50000", "0", 1, "", "N S E", "Zone", ""},
    {33, "OBA/Space/Height@LMH@L", "SINT32", "32", "1", "-50000", "50000", "0", 1, "cm", "N S E", "Zone", ""},
    {34, "OBA/Space/Height@LMH@M", "SINT32", "32", "1", "-50000", "50000", "150", 1, "cm", "N S E", "Zone", ""},
    {35, "OBA/Space/Height@LMH@H", "SINT32", "32", "1", "-50000", "50000", "400", 1, "cm", "N S E", "Zone", ""},
    {36, "OBA/Zone/Label/Name", "STRING", "32", "1", "", "128", "", -1, "", "N S E", "Zone", ""},
    {37, "OBA/Speaker/Position@xyz@x", "SINT32", "64", "1", "-50000", "50000", "0", 1, "cm", "N S E", "Speaker", ""},
    {38, "OBA/Speaker/Position@xyz@y", "SINT32", "64", "1", "-50000", "50000", "0", 1, "cm", "N S E", "Speaker", ""},
    {39, "OBA/Speaker/Position@xyz@z", "SINT32", "64", "1", "-50000", "50000", "0", 1, "cm", "N S E", "Speaker", ""},
    {40, "OBA/Speaker/Zone", "BOOL", "64", "32", "0", "1", "0", 1, "", "N S E", "Speaker", "Zone"},
    {41, "OBA/Speaker/Zone/Layer1", "UINT16", "64", "1", "0", "65535", "0", 1, "", "S E", "Speaker", ""},
    {42, "OBA/Speaker/Zone/Layer2", "UINT16", "64", "1", "0", "65535", "0", 1, "", "S E", "Speaker", ""},
    {43, "OBA/Subwoofer/Position@xyz@x", "SINT32", "16", "1", "-50000", "50000", "0", 1, "cm", "N S E", "Subwoofer", ""},
    {44, "OBA/Subwoofer/Position@xyz@y", "SINT32", "16", "1", "-50000", "50000", "0", 1, "cm", "N S E", "Subwoofer", ""},
    {45, "OBA/Subwoofer/Position@xyz@z", "SINT32", "16", "1", "-50000", "50000", "0", 1, "cm", "N S E", "Subwoofer", ""},
    {46, "OBA/Object/PhysicalPosition@xyz@x", "SINT32", "128", "1", "-50000", "50000", "0", 1, "", "R N S", "Input", ""},
    {47, "OBA/Object/PhysicalPosition@xyz@y", "SINT32", "128", "1", "-50000", "50000", "0", 1, "", "R N S", "Input", ""},
    {48, "OBA/Object/PhysicalPosition@xyz@z", "SINT32", "128", "1", "-50000", "50000", "0", 1, "", "R N S", "Input", ""},
    {49, "OBA/Object/LogicalPosition@xyz@x", "FLOAT", "128", "1", "0", "1", "0", 1, "", "R N S", "Input", ""},
    {50, "OBA/Object/LogicalPosition@xyz@y", "FLOAT", "128", "1", "0", "1", "0", 1, "", "R N S", "Input", ""},
    {51, "OBA/Object/LogicalPosition@xyz@z", "FLOAT", "128", "1", "0", "1", "0", 1, "", "R N S", "Input", ""},
    {52, "OBA/Object/LogicalPosition_Internal@xyz@x", "FLOAT", "128", "1", "-50000", "50000", "0", 1, "", "S E", "Input", ""},
    {53, "OBA/Object/LogicalPosition_Internal@xyz@y", "FLOAT", "128", "1", "-50000", "50000", "0", 1, "", "S E", "Input", ""},
    {54, "OBA/Object/LogicalPosition_Internal@xyz@z", "FLOAT", "128", "1", "-50000", "50000", "0", 1, "", "S E", "Input", ""},
    {55, "OBA/Object/SizeH", "SINT16", "128", "1", "0", "10000", "0", 1, "cm", "R N S", "Input", ""},
    {56, "OBA/Object/SizeV", "SINT16", "128", "1", "0", "10000", "0", 1, "cm", "R N S", "Input", ""},
    {57, "OBA/Object/SubSend/Level", "SINT16", "128", "1", "-13801", "1000", "-13801", 100, "dB", "R N S", "Input", ""},
    {58, "OBA/Object/SubSend/On", "BOOL", "128", "1", "0", "1", "1", 1, "", "R N S", "Input", ""},
    {59, "OBA/Object/RecallSafe/All", "UINT8", "128", "1", "0", "2", "0", 1, "", "N E", "Input", ""},
    {60, "OBA/Object/RecallSafe/Name", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {61, "OBA/Object/RecallSafe/Type", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {62, "OBA/Object/RecallSafe/Fader/Level", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {63, "OBA/Object/RecallSafe/Fader/On", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {64, "OBA/Object/RecallSafe/Visible", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {65, "OBA/Object/RecallSafe/Zone", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {66, "OBA/Object/RecallSafe/XYmode", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {67, "OBA/Object/RecallSafe/SubSend", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {68, "OBA/Object/RecallSafe/On", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {69, "OBA/Object/RecallSafe/Size", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {70, "OBA/Object/RecallSafe/AuxSend", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {71, "OBA/Object/RecallSafe/RevSend", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {72, "OBA/Object/RecallSafe/Position", "BOOL", "128", "1", "0", "1", "0", 1, "", "N S E", "Input", ""},
    {73, "OBA/Object/RecallSafe/MainFader/Level", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {74, "OBA/Object/RecallSafe/3DRev", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {75, "Oscillator/Level", "SINT16", "1", "1", "-9600", "0", "-4000", 100, "dB", "N S E", "", ""},
    {76, "Oscillator/VariFrequency", "UINT32", "1", "1", "200", "200000", "10000", 10, "Hz", "N S E", "", ""},
    {77, "Oscillator/Waveform", "UINT8", "1", "1", "0", "5", "3", -1, "", "N S E", "", ""},
    {78, "Oscillator/HPF/Frequency", "UINT32", "1", "1", "200", "200000", "800", 10, "Hz", "N S E", "", ""},
    {79, "Oscillator/HPF/On", "BOOL", "1", "1", "0", "1", "0", -1, "", "N S E", "", ""},
    {80, "Oscillator/LPF/Frequency", "UINT32", "1", "1", "200", "200000", "100000", 10, "Hz", "N S E", "", ""},
    {81, "Oscillator/LPF/On", "BOOL", "1", "1", "0", "1", "0", -1, "", "N S E", "", ""},
    {82, "Oscillator/Width", "UINT16", "1", "1", "100", "10000", "100", -1, "", "N S E", "", ""},
    {83, "Oscillator/Interval", "UINT8", "1", "1", "1", "30", "1", -1, "", "N S E", "", ""},
    {84, "Oscillator/On", "BOOL", "1", "1", "0", "1", "0", -1, "", "S E", "", ""},
    {85, "Oscillator/SendAssign/ToSpeaker", "BOOL", "64", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {86, "Oscillator/SendAssign/ToSubwoofer", "BOOL", "16", "1", "0", "1", "0", 1, "", "N S E", "Subwoofer", ""},
    {87, "Oscillator/SendAssign/ToAuxOut", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {88, "Oscillator/Reference/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "S E", "", ""},
    {89, "SpeakerOut/Label/Name", "STRING", "64", "1", "", "128", "", -1, "", "N S E", "Speaker", ""},
    {90, "SpeakerOut/PEQ/Select", "BOOL", "64", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {91, "SpeakerOut/PEQ1/On", "BOOL", "64", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {92, "SpeakerOut/PEQ1/ATT", "SINT16", "64", "1", "-9600", "1000", "0", 100, "dB", "N S E", "Speaker", ""},
    {93, "SpeakerOut/PEQ1/Type", "STRING", "64", "8", "", "16", "PEQ", -1, "", "N S E", "Speaker", "Band"},
    {94, "SpeakerOut/PEQ1/Freq", "UINT32", "64", "8", "200", "200000", "200", 10, "Hz", "N S E", "Speaker", "Band"},
    {95, "SpeakerOut/PEQ1/Gain", "SINT16", "64", "8", "-1800", "1800", "0", 100, "dB", "N S E", "Speaker", "Band"},
    {96, "SpeakerOut/PEQ1/Q", "UINT16", "64", "8", "10", "6300", "140", 100, "", "N S E", "Speaker", "Band"},
    {97, "SpeakerOut/PEQ1/Bypass", "BOOL", "64", "8", "0", "1", "0", 1, "", "N S E", "Speaker", "Band"},
    {98, "SpeakerOut/PEQ2/On", "BOOL", "64", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {99, "SpeakerOut/PEQ2/ATT", "SINT16", "64", "1", "-9600", "1000", "0", 100, "dB", "N S E", "Speaker", ""},
    {100, "SpeakerOut/PEQ2/Type", "STRING", "64", "8", "", "16", "PEQ", -1, "", "N S E", "Speaker", "Band"},
    {101, "SpeakerOut/PEQ2/Freq", "UINT32", "64", "8", "200", "200000", "200", 10, "Hz", "N S E", "Speaker", "Band"},
    {102, "SpeakerOut/PEQ2/Gain", "SINT16", "64", "8", "-1800", "1800", "0", 100, "dB", "N S E", "Speaker", "Band"},
    {103, "SpeakerOut/PEQ2/Q", "UINT16", "64", "8", "10", "6300", "140", 100, "", "N S E", "Speaker", "Band"},
    {104, "SpeakerOut/PEQ2/Bypass", "BOOL", "64", "8", "0", "1", "0", 1, "", "N S E", "Speaker", "Band"},
    {105, "SpeakerOut/Delay/On", "BOOL", "64", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {106, "SpeakerOut/Delay/Time", "UINT32", "64", "1", "0", "250000", "0", 1000, "ms", "N S E", "Speaker", ""},
    {107, "SpeakerOut/Solo/On", "BOOL", "64", "1", "0", "1", "0", 1, "", "S E", "Speaker", ""},
    {108, "SpeakerOut/Solo/On_Internal", "BOOL", "64", "1", "0", "1", "1", 1, "", "S E", "Speaker", ""},
    {109, "SpeakerOut/Channel/Visible", "BOOL", "64", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {110, "SpeakerOut/Fader/Level", "SINT16", "64", "1", "-13801", "1000", "0", 100, "dB", "N S E", "Speaker", ""},
    {111, "SpeakerOut/Fader/On", "BOOL", "64", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {112, "SubwooferOut/Label/Name", "STRING", "16", "1", "", "128", "", -1, "", "N S E", "Speaker", ""},
    {113, "SubwooferOut/PEQ/Select", "BOOL", "16", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {114, "SubwooferOut/PEQ1/On", "BOOL", "16", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {115, "SubwooferOut/PEQ1/ATT", "SINT16", "16", "1", "-9600", "1000", "0", 100, "dB", "N S E", "Speaker", ""},
    {116, "SubwooferOut/PEQ1/Type", "STRING", "16", "8", "", "16", "PEQ", -1, "", "N S E", "Speaker", "Band"},
    {117, "SubwooferOut/PEQ1/Freq", "UINT32", "16", "8", "200", "200000", "200", 10, "Hz", "N S E", "Speaker", "Band"},
    {118, "SubwooferOut/PEQ1/Gain", "SINT16", "16", "8", "-1800", "1800", "0", 100, "dB", "N S E", "Speaker", "Band"},
    {119, "SubwooferOut/PEQ1/Q", "UINT16", "16", "8", "10", "6300", "140", 100, "", "N S E", "Speaker", "Band"},
    {120, "SubwooferOut/PEQ1/Bypass", "BOOL", "16", "8", "0", "1", "0", 1, "", "N S E", "Speaker", "Band"},
    {121, "SubwooferOut/PEQ2/On", "BOOL", "16", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {122, "SubwooferOut/PEQ2/ATT", "SINT16", "16", "1", "-9600", "1000", "0", 100, "dB", "N S E", "Speaker", ""},
    {123, "SubwooferOut/PEQ2/Type", "STRING", "16", "8", "", "16", "PEQ", -1, "", "N S E", "Speaker", "Band"},
    {124, "SubwooferOut/PEQ2/Freq", "UINT32", "16", "8", "200", "200000", "200", 10, "Hz", "N S E", "Speaker", "Band"},
    {125, "SubwooferOut/PEQ2/Gain", "SINT16", "16", "8", "-1800", "1800", "0", 100, "dB", "N S E", "Speaker", "Band"},
    {126, "SubwooferOut/PEQ2/Q", "UINT16", "16", "8", "10", "6300", "140", 100, "", "N S E", "Speaker", "Band"},
    {127, "SubwooferOut/PEQ2/Bypass", "BOOL", "16", "8", "0", "1", "0", 1, "", "N S E", "Speaker", "Band"},
    {128, "SubwooferOut/Delay/On", "BOOL", "16", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {129, "SubwooferOut/Delay/Time", "UINT32", "16", "1", "0", "250000", "0", 1000, "ms", "N S E", "Speaker", ""},
    {130, "SubwooferOut/Solo/On", "BOOL", "16", "1", "0", "1", "0", 1, "", "S E", "Speaker", ""},
    {131, "SubwooferOut/Solo/On_Internal", "BOOL", "16", "1", "0", "1", "1", 1, "", "S E", "Speaker", ""},
    {132, "SubwooferOut/Channel/Visible", "BOOL", "16", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {133, "SubwooferOut/Fader/Level", "SINT16", "16", "1", "-13801", "1000", "0", 100, "dB", "N S E", "Speaker", ""},
    {134, "SubwooferOut/Fader/On", "BOOL", "16", "1", "0", "1", "0", 1, "", "N S E", "Speaker", ""},
    {135, "3DRev/Pattern", "STRING", "1", "1", "", "64", "Recital Hall", -1, "", "R N S", "", ""},
    {136, "3DRev/FIR16x4/IRNo", "UINT16", "7", "1", "0", "162", "0", 1, "", "S E", "", ""},
    {137, "3DRev/SREV/IRNo", "UINT16", "8", "1", "0", "233", "0", 1, "", "S E", "", ""},
    {138, "3DRev/Center@xyz@x", "SINT32", "1", "1", "-50000", "50000", "0", 1, "cm", "R N S", "", ""},
    {139, "3DRev/Center@xyz@y", "SINT32", "1", "1", "-50000", "50000", "0", 1, "cm", "R N S", "", ""},
    {140, "3DRev/Center@xyz@z", "SINT32", "1", "1", "-50000", "50000", "0", 1, "cm", "R N S", "", ""},
    {141, "3DRev/RoomSize", "UINT8", "1", "1", "2", "20", "10", 10, "", "R N S", "", ""},
    {142, "3DRev/PreDelay", "UINT32", "1", "1", "0", "1000000", "0", 1000, "ms", "R N S", "", ""},
    {143, "3DRev/FadeInTime", "UINT32", "1", "1", "0", "500000", "0", 1000, "", "R N S", "", ""},
    {144, "3DRev/FadeInTimeAuto", "BOOL", "1", "1", "0", "1", "0", 1, "", "R N S", "", ""},
    {145, "3DRev/Decay", "UINT8", "1", "1", "10", "100", "100", 100, "", "R N S", "", ""},
    {146, "3DRev/ERGain", "SINT16", "1", "1", "-13801", "1000", "0", 100, "", "R N S", "", ""},
    {147, "3DRev/RevGain", "SINT16", "1", "1", "-13801", "1000", "0", 100, "", "R N S", "", ""},
    {148, "3DRev/GainWeight", "SINT8", "3", "1", "-100", "100", "0", 100, "", "R N S", "", ""},
    {149, "3DRev/DelayWeight", "SINT8", "3", "1", "-100", "100", "0", 100, "", "R N S", "", ""},
    {150, "3DRev/GainShape", "UINT8", "1", "1", "0", "100", "0", 100, "", "R N S", "", ""},
    {151, "3DRev/DelayShape", "UINT8", "1", "1", "0", "100", "0", 100, "", "R N S", "", ""},
    {152, "3DRev/Zone", "UINT8", "1", "1", "1", "32", "1", 1, "", "R N S", "", ""},
    {153, "3DRev/MainFader/Level", "SINT16", "1", "1", "-13801", "1000", "-13801", 100, "dB", "R N S", "", ""},
    {154, "3DRev/MainFader/On", "BOOL", "1", "1", "0", "1", "1", 1, "", "R N S", "", ""},
    {155, "3DRev/PEQ/Select", "BOOL", "1", "1", "0", "1", "0", 1, "", "R N S", "Speaker", ""},
    {156, "3DRev/PEQ1/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "R N S", "Speaker", ""},
    {157, "3DRev/PEQ1/ATT", "SINT16", "1", "1", "-9600", "1000", "0", 100, "dB", "R N S", "Speaker", ""},
    {158, "3DRev/PEQ1/Type", "STRING", "1", "8", "", "16", "PEQ", -1, "", "R N S", "Speaker", "Band"},
    {159, "3DRev/PEQ1/Freq", "UINT32", "1", "8", "200", "200000", "200", 10, "Hz", "R N S", "Speaker", "Band"},
    {160, "3DRev/PEQ1/Gain", "SINT16", "1", "8", "-1800", "1800", "0", 100, "dB", "R N S", "Speaker", "Band"},
    {161, "3DRev/PEQ1/Q", "UINT16", "1", "8", "10", "6300", "140", 100, "", "R N S", "Speaker", "Band"},
    {162, "3DRev/PEQ1/Bypass", "BOOL", "1", "8", "0", "1", "0", 1, "", "R N S", "Speaker", "Band"},
    {163, "3DRev/PEQ2/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "R N S", "Speaker", ""},
    {164, "3DRev/PEQ2/ATT", "SINT16", "1", "1", "-9600", "1000", "0", 100, "dB", "R N S", "Speaker", ""},
    {165, "3DRev/PEQ2/Type", "STRING", "1", "8", "", "16", "PEQ", -1, "", "R N S", "Speaker", "Band"},
    {166, "3DRev/PEQ2/Freq", "UINT32", "1", "8", "200", "200000", "200", 10, "Hz", "R N S", "Speaker", "Band"},
    {167, "3DRev/PEQ2/Gain", "SINT16", "1", "8", "-1800", "1800", "0", 100, "dB", "R N S", "Speaker", "Band"},
    {168, "3DRev/PEQ2/Q", "UINT16", "1", "8", "10", "6300", "140", 100, "", "R N S", "Speaker", "Band"},
    {169, "3DRev/PEQ2/Bypass", "BOOL", "1", "8", "0", "1", "0", 1, "", "R N S", "Speaker", "Band"},
    {170, "3DRev/SubSend/Level", "SINT16", "1", "1", "-13801", "1000", "-13801", 100, "dB", "R N S", "", ""},
    {171, "3DRev/SubSend/On", "BOOL", "1", "1", "0", "1", "1", 1, "", "R N S", "", ""},
    {172, "SceneStatus/Bank/Info/Protect", "BOOL", "1000", "1", "0", "1", "0", 1, "", "S E", "", ""},
    {173, "SceneStatus/Bank/Info/Title", "STRING", "1000", "1", "", "64", "", -1, "", "S E", "", ""},
    {174, "SceneStatus/Bank/Info/Comment", "STRING", "1000", "1", "", "128", "", -1, "", "S E", "", ""},
    {175, "SceneList/Bank/Info/FileName", "STRING", "1000", "1", "", "40", "", -1, "", "N S E", "", ""},
    {176, "SceneList/Bank/Info/SceneNumber", "STRING", "1000", "1", "", "8", "", -1, "", "N S E", "", ""},
    {177, "Scene/Current/EditFlag", "BOOL", "1", "1", "0", "1", "0", 1, "", "N S E", "", ""},
    {178, "Scene/Last/SceneNumber", "STRING", "1", "1", "", "64", "", -1, "", "N S E", "", ""},
    {179, "Network/NIC/Name", "STRING", "", "", "", "256", "", -1, "", "N E", "", ""},
    {180, "Network/NIC/Address", "STRING", "", "", "", "48", "", -1, "", "E", "", ""},
    {181, "Network/ManualIP/Address", "STRING", "", "", "", "48", "", -1, "", "E", "", ""},
    {182, "Network/Security/PIN", "STRING", "", "", "", "32", "", -1, "", "N S E", "", ""},
    {183, "Component/Version", "SINT32", "", "", "0", "2147483647", "0", 1, "", "N E", "", ""},
    {184, "Project/remainingNum", "SINT32", "1", "1", "0", "2147483647", "0", 1, "", "E", "", ""},
    {185, "Scene/Sync/Scene/remainingNum", "SINT32", "1", "1", "0", "2147483647", "0", 1, "", "E", "", ""},
    {186, "Scene/Status/EnableSceneView", "BOOL", "1", "1", "0", "1", "1", 1, "", "E", "", ""},
    {187, "Scene/Status/CanRecall", "BOOL", "1", "1", "0", "1", "0", 1, "", "E", "", ""},
    {188, "Scene/Status/CanUpdate", "BOOL", "1", "1", "0", "1", "0", 1, "", "E", "", ""},
    {189, "Scene/Status/CanDuplicate", "BOOL", "1", "1", "0", "1", "0", 1, "", "E", "", ""},
    {190, "Scene/Status/CanRecallUndo", "BOOL", "1", "1", "0", "1", "0", 1, "", "E", "", ""},
    {191, "Scene/Status/CanUpdateUndo", "BOOL", "1", "1", "0", "1", "0", 1, "", "E", "", ""},
    {192, "Scene/Status/CanFileUndo", "BOOL", "1", "1", "0", "1", "0", 1, "", "E", "", ""},
    {193, "Preset/8BandPEQ/Status/CanPaste", "BOOL", "1", "1", "0", "1", "0", 1, "", "E", "", ""},
    {194, "Discovery/DiscoveredDevices/DeviceName", "STRING", "255", "1", "", "32", "", -1, "", "E", "", ""},
    {195, "Discovery/DiscoveredDevices/IPAddress", "STRING", "255", "1", "", "48", "", -1, "", "E", "", ""},
    {196, "Discovery/DiscoveredDevices/UnitID", "UINT8", "255", "1", "1", "254", "1", 1, "", "E", "", ""},
    {197, "Discovery/DiscoveredDevices/Status", "STRING", "255", "1", "", "7", "", -1, "", "E", "", ""},
    {198, "Discovery/DiscoveredDevices/DeviceNum", "UINT8", "1", "1", "0", "254", "0", 1, "", "E", "", ""},
    {199, "Discovery/SelectedDevice/ComponentName", "STRING", "10", "1", "", "32", "", -1, "", "E", "", ""},
    {200, "Discovery/SelectedDevice/ComponentUserName", "STRING", "10", "1", "", "32", "", -1, "", "E", "", ""},
    {201, "Discovery/SelectedDevice/ComponentID", "UINT32", "10", "1", "0", "131071", "0", 1, "", "E", "", ""},
    {202, "Discovery/SelectedDevice/IsCompatible", "SINT8", "1", "1", "-1", "1", "0", 1, "", "E", "", ""},
    {203, "Discovery/SelectedDevice/DeviceUserName", "STRING", "1", "1", "", "32", "", -1, "", "E", "", ""},
    {204, "Discovery/SelectedDevice/ComponentNum", "UINT8", "1", "1", "0", "10", "0", 1, "", "E", "", ""},
    {205, "Discovery/SelectedDevice/ConnectedEditorNum", "UINT8", "1", "1", "0", "10", "0", 1, "", "E", "", ""},
    {206, "TargetDevice/DeviceName", "STRING", "1", "1", "", "32", "", -1, "", "N E", "", ""},
    {207, "TargetDevice/ComponentName", "STRING", "1", "1", "", "32", "", -1, "", "N E", "", ""},
    {208, "TargetDevice/ComponentUserName", "STRING", "1", "1", "", "32", "", -1, "", "N E", "", ""},
    {209, "TargetDevice/UnitID", "UINT8", "1", "1", "1", "254", "1", 1, "", "N E", "", ""},
    {210, "TargetDevice/ComponentID", "UINT32", "1", "1", "0", "131071", "0", 1, "", "N E", "", ""},
    {211, "TargetDevice/Specs/OBANum", "UINT8", "1", "1", "0", "128", "0", 1, "", "N E", "", ""},
    {212, "TargetDevice/Specs/SpeakerNum", "UINT8", "1", "1", "0", "64", "0", 1, "", "N E", "", ""},
    {213, "TargetDevice/Specs/SubwooferNum", "UINT8", "1", "1", "0", "16", "0", 1, "", "N E", "", ""},
    {214, "TargetDevice/Status/ModelStatus", "STRING", "1", "1", "", "7", "", -1, "", "E", "", ""},
    {215, "Initialization/AvailableComponentName", "STRING", "3", "1", "", "32", "", -1, "", "E", "", ""},
    {216, "Initialization/AvailableComponentDisplayName", "STRING", "3", "1", "", "128", "", -1, "", "E", "", ""},
    {217, "Backend/Version", "STRING", "4", "1", "", "6", "", -1, "", "E", "", ""},
    {218, "Show/On", "BOOL", "1", "1", "0", "1", "0", 1, "", "S E", "", ""},
    {219, "Audio/InPortName", "STRING", "128", "1", "", "48", "", -1, "", "N S P", "Input", ""},
    {220, "Audio/OutPortName", "STRING", "64", "1", "", "48", "", -1, "", "N S P", "Output", ""},
    {221, "Audio/OutPortName/Subwoofer", "STRING", "16", "1", "", "48", "", -1, "", "N S P", "Output", ""},
    {222, "Audio/OutPortName/AUX", "STRING", "1", "1", "", "48", "", -1, "", "N S P", "Output", ""},
    {223, "Audio/OutPortName/OSC", "STRING", "1", "1", "", "48", "", -1, "", "N S P", "Output", ""},
};

// Written out instead of computed, so that adding or dropping a row is a deliberate change. A row
// put in anywhere but at the end also shifts the row numbers fixed in inRanges() calls, in
// expectedStep() and in the tests, such as 75, 77 and 219.
constexpr int kRowCount = 224;
// Stops the build when the table and the count disagree, so the loops up to kRowCount can index
// kRows without a check of their own.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kRowCount);

// Loads the module, asks it for its parameter-information function and returns a copy of the
// descriptor text. An empty string stands for failure at either step, which lets callers decide
// how to report it.
std::string descriptorText() {
    Module module;
    // The handle is tested first because paramInfo() is of use only once the module is loaded.
    if (module.handle() == nullptr)
        return {};
    // This pointer is released by hand below; the early return for null has nothing to release.
    KESTREL::IParamInfoFunction_V1* info = module.paramInfo();
    if (info == nullptr)
        return {};
    // The text is copied into a std::string before release() and before module goes out of scope,
    // so the result does not depend on the lifetime of either.
    std::string text = info->getParamDescripterJSON();
    (void)info->release();
    // The local module is destroyed on return, after the copy is complete. Each call therefore
    // works with a Module object of its own.
    return text;
}

// Parsed descriptor shared by the tests that look at the JSON itself. The first call does the
// loading and parsing, later calls get the same object, and the const reference keeps one test
// from altering what another sees.
nlohmann::ordered_json const& descriptor() {
    // ordered_json keeps keys in the order of the text, which ShapeAndKeyOrder depends on; the
    // plain json type would sort them. If loading failed, the empty text makes parse() throw, the
    // static stays uninitialised, and the next call tries again.
    static const nlohmann::ordered_json json = nlohmann::ordered_json::parse(descriptorText());
    return json;
}

// Both ends of a range belong to it, so {94, 97} covers four rows and {143, 143} just one. The
// ranges may come in any order, because the search simply stops at the first one that fits.
bool inRanges(int i, std::initializer_list<std::pair<int, int>> ranges) {
    for (auto [a, b] : ranges)
        if (a <= i && i <= b)
            return true;
    return false;
}

// Gives the nominal text a row should have, which is not a column of kRows. The cases are tried in
// order: STRING rows, then one address with a value of its own, then the rows with an empty text,
// and "0" for the rest.
std::string expectedNominal(Row const& r) {
    // Comes first, so the ranges below may run across STRING rows without harm.
    if (std::string(r.type) == "STRING")
        return "";
    // Row 75 has its lower bound as nominal, and here without the trailing space that spaced()
    // gives to min, max and def.
    if (std::string(r.strAddress) == "Oscillator/Level")
        return "-9600";
    // Numeric rows whose nominal is empty. Row 94 falls in {94, 97} and gives "", while row 92 is
    // in no range and gives "0". The numbers are positions in kRows and must move with the rows.
    if (inRanges(r.index, {{76, 84}, {94, 97}, {101, 106}, {117, 120}, {124, 129}, {159, 162}, {166, 169},
                           {143, 143}}))
        return "";
    return "0";
}

// Gives the step text a row should have. The trailing space in "10 " and "1 " is part of the
// expected value, since the comparison is exact.
std::string expectedStep(Row const& r) {
    if (std::string(r.type) == "STRING")
        return "";
    // Rows 78 to 83 have the step without a trailing space. Row 77 lies just outside the range and
    // so expects "1 " with the space.
    if (inRanges(r.index, {{78, 83}}))
        return "1";
    // These are the ATT and Gain rows of the PEQ1 and PEQ2 groups under SpeakerOut, SubwooferOut
    // and 3DRev. They are listed by index, so they have to follow when rows are moved.
    static const std::set<int> kTen = {92, 95, 99, 102, 115, 118, 122, 125, 157, 160, 164, 167};
    // Row 92 is in the set and gives "10 "; row 110, also a SINT16 in dB, is not and gives "1 ".
    return kTen.count(r.index) != 0 ? "10 " : "1 ";
}

// "Oscillator/Level" writes its bounds and default with a trailing space.
std::string spaced(Row const& r, const char* text) {
    // Turns "-4000" into "-4000 " for row 75 and returns the text of other rows unchanged. Keeping
    // the space out of kRows leaves the table free of invisible characters.
    return std::string(r.strAddress) == "Oscillator/Level" ? std::string(text) + " " : std::string(text);
}

// Checks the frame of the document: the header values, the exact keys with their order, and the
// layout of the text. The values in the rows are left to EveryCellOfEveryRow.
TEST(Velum1Descriptor, ShapeAndKeyOrder) {
    auto const& doc = descriptor();
    ASSERT_TRUE(doc.is_object());
    // Exactly one top-level key is allowed, so a second one beside "component" fails even if
    // everything under "component" is right.
    ASSERT_EQ(doc.size(), 1u);
    auto const& c = doc.at("component");
    // The keys are gathered into a vector because comparing vectors checks order, missing keys and
    // extra keys in one step.
    std::vector<std::string> keys;
    for (auto it = c.begin(); it != c.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "majorVer", "minorVer", "commentX", "commentY", "minX",
                                              "minY", "maxX", "maxY", "parameters"}));
    EXPECT_EQ(c.at("name"), "Velum");
    // Compared with an integer, so a version written as the string "1" would fail here.
    EXPECT_EQ(c.at("majorVer"), 1);
    EXPECT_EQ(c.at("minorVer"), 0);
    EXPECT_EQ(c.at("commentX"), "Input");
    EXPECT_EQ(c.at("commentY"), "");
    EXPECT_EQ(c.at("minX"), 1);
    EXPECT_EQ(c.at("minY"), 1);
    // The four limits are fixed header values and are not derived from the rows. Row 172, for one,
    // has a patternX of 1000, so maxX must not be taken as the largest pattern in the table.
    EXPECT_EQ(c.at("maxX"), 128);
    EXPECT_EQ(c.at("maxY"), 64);
    auto const& rows = c.at("parameters");
    // Has to end the test on failure, because the loop below indexes rows up to kRowCount, and
    // operator[] on a const JSON array does not check its bounds.
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRowCount));
    // The full key list of a row in document order. The position of "scaling", 11 when counting
    // from zero, is used by the erase below, so a key added before it changes that offset.
    std::vector<std::string> const all = {"strAddress", "type",    "patternX", "patternY", "commentX",
                                          "commentY",   "min",     "max",      "def",      "nominal",
                                          "step",       "scaling", "attr",     "unit",     "kind",
                                          "defUI"};
    // Each row must carry all seven flags, including those that are 0. A flag left out is a
    // failure and is not read as 0.
    std::vector<std::string> const attrKeys = {"recallable", "nonvolatile", "syncable", "noeditflag",
                                               "private",    "readonly",    "fading"};
    for (int i = 0; i < kRowCount; ++i) {
        auto const& row = rows[static_cast<size_t>(i)];
        // States once more, by type and row number, which rows lack the key, without looking at
        // the scaling column. Rows 78 and 80 lie between the listed numbers and do have a scaling
        // of 10.
        bool const noScaling = std::string(kRows[i].type) == "STRING" || i == 77 || i == 79 ||
                               (81 <= i && i <= 84);
        std::vector<std::string> expected = all;
        // Removes only "scaling" from the copy, so the keys before and after it must still be
        // there in the same order.
        if (noScaling)
            expected.erase(expected.begin() + 11);
        std::vector<std::string> got;
        for (auto it = row.begin(); it != row.end(); ++it)
            got.push_back(it.key());
        // EXPECT lets the loop go on, so one run lists each row whose keys differ, with its number
        // in the message.
        EXPECT_EQ(got, expected) << "row " << i;
        std::vector<std::string> gotAttr;
        for (auto it = row.at("attr").begin(); it != row.at("attr").end(); ++it) {
            gotAttr.push_back(it.key());
            // Flags must be the numbers 0 or 1 as integers; true or false in the JSON would fail,
            // even though it means the same to a human reader.
            EXPECT_TRUE(it.value().is_number_integer()) << "row " << i;
        }
        EXPECT_EQ(gotAttr, attrKeys) << "row " << i;
    }
    // Two-space indentation, one key per line.
    std::string const text = descriptorText();
    // Parsing throws white space away, so the layout can be checked only on the raw text. A result
    // of 0 from rfind() with start position 0 means that the text begins with this prefix, and no
    // later position is searched.
    EXPECT_EQ(text.rfind("{\n  \"component\": {\n    \"name\": \"Velum\",\n", 0), 0u);
}

// Compares the value of each key in each row with kRows, or with the helper functions where the
// table has no column for it.
TEST(Velum1Descriptor, EveryCellOfEveryRow) {
    auto const& rows = descriptor().at("component").at("parameters");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRowCount));
    // Links the letters used in the attr column to the JSON keys. "readonly" and "fading" have no
    // letter and are checked separately below.
    static const std::map<char, const char*> kFlag = {
        {'R', "recallable"}, {'N', "nonvolatile"}, {'S', "syncable"}, {'E', "noeditflag"}, {'P', "private"}};
    for (int i = 0; i < kRowCount; ++i) {
        Row const& r = kRows[i];
        // Guards the table itself: a misplaced or wrongly numbered line would otherwise apply the
        // index-based rules to the wrong row. ASSERT ends the test, since later rows would then
        // most likely be off as well.
        ASSERT_EQ(r.index, i);
        auto const& row = rows[static_cast<size_t>(i)];
        // Adds the row number and address to the messages of failures in this pass of the loop, so
        // the single comparisons need no text of their own.
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + r.strAddress);
        EXPECT_EQ(row.at("strAddress"), r.strAddress);
        EXPECT_EQ(row.at("type"), r.type);
        // Patterns are strings in the JSON, and an empty one has to be empty there too; it is not
        // written as "1".
        EXPECT_EQ(row.at("patternX"), r.x);
        EXPECT_EQ(row.at("patternY"), r.y);
        EXPECT_EQ(row.at("commentX"), r.commentX);
        EXPECT_EQ(row.at("commentY"), r.commentY);
        // For row 75 the expected text is "-9600 " with the space, for row 92 it is plain "-9600".
        EXPECT_EQ(row.at("min"), spaced(r, r.min));
        EXPECT_EQ(row.at("max"), spaced(r, r.max));
        EXPECT_EQ(row.at("def"), spaced(r, r.def));
        // Not passed through spaced(): expectedNominal() already returns the final text.
        EXPECT_EQ(row.at("nominal"), expectedNominal(r));
        EXPECT_EQ(row.at("step"), expectedStep(r));
        // The missing key is tested with contains(), because at() would throw on it and end the
        // test instead of recording one failure.
        if (r.scaling < 0) {
            EXPECT_FALSE(row.contains("scaling"));
        } else {
            // An integer comparison, unlike min, max and def, which are compared as strings.
            EXPECT_EQ(row.at("scaling"), r.scaling);
        }
        EXPECT_EQ(row.at("unit"), r.unit);
        EXPECT_EQ(row.at("kind"), "");
        // The five rows from 219 on, the same ones that carry the letter P, expect "any"; the rows
        // before them expect an empty text.
        EXPECT_EQ(row.at("defUI"), i >= 219 ? "any" : "");
        std::string const letters = r.attr;
        // Goes through all five letters, not only those present, so a flag that is set but not
        // listed fails as well. For "N S E" the expected values are 1 for nonvolatile, syncable
        // and noeditflag, and 0 for recallable and private.
        for (auto const& [letter, key] : kFlag)
            EXPECT_EQ(row.at("attr").at(key), letters.find(letter) != std::string::npos ? 1 : 0) << key;
        // These two are 0 in each row; a first row that sets one of them would need a letter in
        // Row and an entry in kFlag.
        EXPECT_EQ(row.at("attr").at("readonly"), 0);
        EXPECT_EQ(row.at("attr").at("fading"), 0);
        // Repeats the rule for STRING rows with literal values. A min entered in kRows by mistake
        // would match a descriptor with the same mistake above, but not here.
        if (std::string(r.type) == "STRING") {
            EXPECT_EQ(row.at("min"), "");
            EXPECT_EQ(row.at("nominal"), "");
            EXPECT_EQ(row.at("step"), "");
        }
    }
    // Row 75 is spelled out in literals, so these checks still hold the exact texts if spaced() or
    // expectedNominal() is changed.
    EXPECT_EQ(rows[75].at("min"), "-9600 ");
    EXPECT_EQ(rows[75].at("max"), "0 ");
    EXPECT_EQ(rows[75].at("def"), "-4000 ");
    // The one text of the four without the trailing space.
    EXPECT_EQ(rows[75].at("nominal"), "-9600");
}

// Number of elements that a pattern text stands for. An empty pattern gives 1, so such a row still
// adds one element to the total. Text that does not start with a number makes std::stoul throw,
// which fails the test.
uint32 count(const char* text) {
    return *text == '\0' ? 1u : static_cast<uint32>(std::stoul(text));
}

// Figures counted from the documented table: a slip in either copy shows here.
TEST(Velum1Descriptor, TableInvariants) {
    // A set drops duplicates, so its size falls below kRowCount as soon as two rows share an
    // address.
    std::set<std::string> addresses;
    // Rows counted per flag text and per type name. operator[] starts a new entry at zero, so an
    // unexpected text or type shows up as an additional key in the comparison below.
    std::map<std::string, int> attrSets, types;
    uint64_t elements = 0;
    // Runs over kRows only and does not load the module, so a failure here points to the table and
    // not to the descriptor.
    for (Row const& r : kRows) {
        addresses.insert(r.strAddress);
        ++attrSets[r.attr];
        ++types[r.type];
        // Widened to 64 bits before the product is taken. Row 29 with 32 by 16 adds 512 elements,
        // and row 179 with two empty patterns adds 1.
        elements += uint64_t{count(r.x)} * count(r.y);
        // Recognises level rows by type and range instead of by name or unit. Row 20 is therefore
        // included, although its unit is empty.
        if (std::string(r.type) == "SINT16" && std::string(r.min) == "-13801" && std::string(r.max) == "1000") {
            EXPECT_EQ(r.scaling, 100) << r.strAddress;
        }
    }
    // Unique addresses are also what lets the reader test expect each address to lead back to its
    // own row number.
    EXPECT_EQ(addresses.size(), static_cast<size_t>(kRowCount));
    // First and last row are pinned by address, which catches rows shifted as a whole even when
    // the count is still right.
    EXPECT_STREQ(kRows[0].strAddress, "AuxOut/Source");
    EXPECT_STREQ(kRows[kRowCount - 1].strAddress, "Audio/OutPortName/OSC");
    // The six counts add up to 224, so each row falls into exactly one group. Changing the flags
    // of one row means lowering one count and raising another.
    EXPECT_EQ(attrSets, (std::map<std::string, int>{
                            {"N S E", 101}, {"R N S", 60}, {"E", 28}, {"S E", 19}, {"N E", 11}, {"N S P", 5}}));
    // These nine counts also add up to 224. The names are the same nine that kType in the reader
    // test knows.
    EXPECT_EQ(types, (std::map<std::string, int>{{"BOOL", 75},
                                                 {"STRING", 42},
                                                 {"SINT16", 27},
                                                 {"SINT32", 22},
                                                 {"UINT8", 19},
                                                 {"UINT32", 17},
                                                 {"UINT16", 12},
                                                 {"FLOAT", 6},
                                                 {"SINT8", 4}}));
    // Sum of the products of both patterns over all rows. It changes when a single pattern is
    // mistyped, which the counts per type and per flag text would not show.
    EXPECT_EQ(elements, 23109u);
}

// Sends the same text through the program's own parser and checks what arrives: positions, types,
// item sizes and flag bits. The JSON tests show that the text is as documented, this one that the
// reader understands it that way.
TEST(Velum1Descriptor, ReadByTheProgramsReader) {
    // Kept in a named variable, so the characters passed to the parser stay valid until the end of
    // the test.
    std::string const text = descriptorText();
    // An empty text is how descriptorText() reports a module that did not load, so the test ends
    // here with a clear cause before the parser runs.
    ASSERT_FALSE(text.empty());
    PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(text.c_str());
    EXPECT_EQ(info.name(), "Velum");
    // The expected value is 1 for a descriptor with majorVer 1 and minorVer 0.
    EXPECT_EQ(info.version(), 1u);
    EXPECT_EQ(info.minX(), 1u);
    EXPECT_EQ(info.maxX(), 128u);
    EXPECT_EQ(info.minY(), 1u);
    EXPECT_EQ(info.maxY(), 64u);
    // ASSERT, because the loop asks the reader for each index below kRowCount.
    ASSERT_EQ(info.addressNum(), static_cast<uint32>(kRowCount));
    // Expected reader constant for each type name. Lookups use at(), so a type name without an
    // entry throws instead of quietly comparing with zero.
    static const std::map<std::string, uint8> kType = {
        {"BOOL", PDB::PDB_TYPE_BOOL},     {"UINT8", PDB::PDB_TYPE_UINT8},   {"UINT16", PDB::PDB_TYPE_UINT16},
        {"UINT32", PDB::PDB_TYPE_UINT32}, {"SINT8", PDB::PDB_TYPE_SINT8},   {"SINT16", PDB::PDB_TYPE_SINT16},
        {"SINT32", PDB::PDB_TYPE_SINT32}, {"FLOAT", PDB::PDB_TYPE_FLOAT},   {"STRING", PDB::PDB_TYPE_STRING}};
    // Item size in bytes for the types of fixed width. STRING is left out on purpose, since its
    // size differs from row to row and comes from max.
    static const std::map<std::string, uint32> kSize = {{"BOOL", 1},   {"UINT8", 1}, {"UINT16", 2},
                                                        {"UINT32", 4}, {"SINT8", 1}, {"SINT16", 2},
                                                        {"SINT32", 4}, {"FLOAT", 4}};
    // Bit value of each letter. They are distinct powers of two, so joining them with OR loses
    // nothing.
    static const std::map<char, uint32> kBit = {{'R', 1}, {'N', 2}, {'S', 4}, {'E', 8}, {'P', 16}};
    for (int i = 0; i < kRowCount; ++i) {
        Row const& r = kRows[i];
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + r.strAddress);
        // The reader must keep the order of the document: looking up an address gives its row
        // number, and the next check goes the other way, from number to name.
        EXPECT_EQ(info.addressIndex(r.strAddress), static_cast<uint32>(i));
        PDB::ParameterInfo const& p = info.paramInfo(static_cast<uint32>(i));
        EXPECT_EQ(p.name(), r.strAddress);
        EXPECT_EQ(p.type(), kType.at(r.type));
        bool const isString = std::string(r.type) == "STRING";
        // Only the chosen side of the conditional is evaluated, so kSize.at() is not called for
        // STRING, where it would throw. Row 5 is UINT8 and expects 1, row 10 is STRING with max
        // "8" and expects 8.
        EXPECT_EQ(p.itemSize(), isString ? static_cast<uint32>(std::stoul(r.max)) : kSize.at(r.type));
        // Builds the expected flag word from the letters: "N S E" gives 2 + 4 + 8 = 14, "R N S"
        // gives 1 + 2 + 4 = 7, and "N S P" gives 2 + 4 + 16 = 22.
        uint32 bits = 0;
        // Spaces have to be skipped, because kBit has no entry for them and at() would throw.
        for (char ch : std::string(r.attr))
            if (ch != ' ')
                bits |= kBit.at(ch);
        // Compares the whole word, so an additional bit set by the reader fails just as a missing
        // one does.
        EXPECT_EQ(p.attr().attrFlags(), bits);
    }
}

} // namespace
