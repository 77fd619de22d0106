/*
 * Turns one static table of parameter rows into the component's JSON descriptor and computes the
 * defaults that a single text column cannot express. The descriptor is built on the first request
 * and kept, so later requests return the same pointer. A row's position is its parameter index:
 * the JSON lists the rows in that order, while the switch in getDefaultValueProc and the defUI
 * test use positions as bare numbers. Inserting, removing or moving a row therefore means
 * renumbering both. Defaults that vary by channel, outline point or band come from the small
 * tables and name helpers below the rows.
 */
#include "kestrel_ParamInfoFunction.h"

#include <new>
#include <string>

namespace KESTREL {
namespace Velum_1 {

namespace {

// Each constant is one bit; a row combines them with the or operator and buildDescriptor writes
// bit b under kAttrKeys[b]. This one becomes recallable. For example kR|kN|kS is 7, which gives 1
// for the first three keys and 0 for the other four.
constexpr uint32 kR = 1;
constexpr uint32 kN = 2;
constexpr uint32 kS = 4;
// Written as noeditflag. No row sets it together with kR.
constexpr uint32 kE = 8;
// Written as private and set just on the last five rows, the port names. Bits 5 and 6, readonly
// and fading, have no constant here, so those two keys come out as 0 for every row.
constexpr uint32 kP = 16;

} // namespace

// Rows in parameter-index order: the index is what the default procedure and the database use.
const ParamRow g_ParamRows[kParamRowCount] = {
    {"AuxOut/Source", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"AuxOut/Fader/Level", "SINT16", "1", "1", "", "", "-13801", "1000", "0", "0", "1 ", 100, kN|kS|kE, "dB"},
    {"AuxOut/Fader/On", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"AuxOut/HPF/On", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"AuxOut/HPF/Freq", "UINT32", "1", "1", "", "", "200", "200000", "800", "0", "1 ", 10, kN|kS|kE, ""},
    {"AuxOut/HPF/Type", "UINT8", "1", "1", "", "", "0", "14", "1", "0", "1 ", 1, kN|kS|kE, ""},
    {"AuxOut/LPF/On", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"AuxOut/LPF/Freq", "UINT32", "1", "1", "", "", "200", "200000", "5000", "0", "1 ", 10, kN|kS|kE, ""},
    {"AuxOut/LPF/Type", "UINT8", "1", "1", "", "", "0", "14", "1", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Label/Name", "STRING", "128", "1", "Input", "", "", "128", "", "", "", -1, kR|kN|kS, ""},
    {"OBA/Label/Color", "STRING", "128", "1", "Input", "", "", "8", "Off", "", "", -1, kR|kN|kS, ""},
    {"OBA/Label/Icon", "STRING", "128", "1", "Input", "", "", "12", "Blank", "", "", -1, kR|kN|kS, ""},
    {"OBA/Label/Type", "STRING", "128", "1", "Input", "", "", "8", "Manual", "", "", -1, kR|kN|kS, ""},
    {"OBA/Object/Pair", "UINT16", "128", "1", "Input", "", "0", "128", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Solo/On", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kS|kE, ""},
    {"OBA/Solo/On_Internal", "BOOL", "128", "1", "Input", "", "0", "1", "1", "0", "1 ", 1, kS|kE, ""},
    {"OBA/Object/Fader/Level", "SINT16", "128", "1", "Input", "", "-13801", "1000", "0", "0", "1 ", 100, kR|kN|kS, "dB"},
    {"OBA/Object/Fader/On", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/Visible", "BOOL", "128", "1", "Input", "", "0", "1", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/AuxSend/On", "BOOL", "128", "1", "Input", "", "0", "1", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/AuxSend/Level", "SINT16", "128", "1", "Input", "", "-13801", "1000", "-13801", "0", "1 ", 100, kR|kN|kS, ""},
    {"OBA/Object/RevSend/On", "BOOL", "128", "1", "Input", "", "0", "1", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/RevSend/Level", "SINT16", "128", "1", "Input", "", "-13801", "1000", "-13801", "0", "1 ", 100, kR|kN|kS, "dB"},
    {"OBA/Object/XYmode", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/Zone", "UINT8", "128", "1", "Input", "", "0", "32", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/DistanceAttenuation", "SINT8", "1", "1", "", "", "-6", "0", "-6", "0", "1 ", 1, kN|kS|kE, "dB"},
    {"OBA/Object/Precision", "STRING", "1", "1", "", "", "", "16", "Moderate", "", "", -1, kN|kS|kE, ""},
    {"OBA/MainFader/Level", "SINT16", "1", "1", "", "", "-13801", "1000", "0", "0", "1 ", 100, kR|kN|kS, "dB"},
    {"OBA/MainFader/On", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Space/Position@xy@x", "SINT32", "32", "16", "Zone", "Position", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Space/Position@xy@y", "SINT32", "32", "16", "Zone", "Position", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Space/Center@xy@x", "SINT32", "32", "1", "Zone", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Space/Center@xy@y", "SINT32", "32", "1", "Zone", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Space/Height@LMH@L", "SINT32", "32", "1", "Zone", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Space/Height@LMH@M", "SINT32", "32", "1", "Zone", "", "-50000", "50000", "150", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Space/Height@LMH@H", "SINT32", "32", "1", "Zone", "", "-50000", "50000", "400", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Zone/Label/Name", "STRING", "32", "1", "Zone", "", "", "128", "", "", "", -1, kN|kS|kE, ""},
    {"OBA/Speaker/Position@xyz@x", "SINT32", "64", "1", "Speaker", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Speaker/Position@xyz@y", "SINT32", "64", "1", "Speaker", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Speaker/Position@xyz@z", "SINT32", "64", "1", "Speaker", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Speaker/Zone", "BOOL", "64", "32", "Speaker", "Zone", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Speaker/Zone/Layer1", "UINT16", "64", "1", "Speaker", "", "0", "65535", "0", "0", "1 ", 1, kS|kE, ""},
    {"OBA/Speaker/Zone/Layer2", "UINT16", "64", "1", "Speaker", "", "0", "65535", "0", "0", "1 ", 1, kS|kE, ""},
    {"OBA/Subwoofer/Position@xyz@x", "SINT32", "16", "1", "Subwoofer", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Subwoofer/Position@xyz@y", "SINT32", "16", "1", "Subwoofer", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Subwoofer/Position@xyz@z", "SINT32", "16", "1", "Subwoofer", "", "-50000", "50000", "0", "0", "1 ", 1, kN|kS|kE, "cm"},
    {"OBA/Object/PhysicalPosition@xyz@x", "SINT32", "128", "1", "Input", "", "-50000", "50000", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/PhysicalPosition@xyz@y", "SINT32", "128", "1", "Input", "", "-50000", "50000", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/PhysicalPosition@xyz@z", "SINT32", "128", "1", "Input", "", "-50000", "50000", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/LogicalPosition@xyz@x", "FLOAT", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/LogicalPosition@xyz@y", "FLOAT", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/LogicalPosition@xyz@z", "FLOAT", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/LogicalPosition_Internal@xyz@x", "FLOAT", "128", "1", "Input", "", "-50000", "50000", "0", "0", "1 ", 1, kS|kE, ""},
    {"OBA/Object/LogicalPosition_Internal@xyz@y", "FLOAT", "128", "1", "Input", "", "-50000", "50000", "0", "0", "1 ", 1, kS|kE, ""},
    {"OBA/Object/LogicalPosition_Internal@xyz@z", "FLOAT", "128", "1", "Input", "", "-50000", "50000", "0", "0", "1 ", 1, kS|kE, ""},
    {"OBA/Object/SizeH", "SINT16", "128", "1", "Input", "", "0", "10000", "0", "0", "1 ", 1, kR|kN|kS, "cm"},
    {"OBA/Object/SizeV", "SINT16", "128", "1", "Input", "", "0", "10000", "0", "0", "1 ", 1, kR|kN|kS, "cm"},
    {"OBA/Object/SubSend/Level", "SINT16", "128", "1", "Input", "", "-13801", "1000", "-13801", "0", "1 ", 100, kR|kN|kS, "dB"},
    {"OBA/Object/SubSend/On", "BOOL", "128", "1", "Input", "", "0", "1", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"OBA/Object/RecallSafe/All", "UINT8", "128", "1", "Input", "", "0", "2", "0", "0", "1 ", 1, kN|kE, ""},
    {"OBA/Object/RecallSafe/Name", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/Type", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/Fader/Level", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/Fader/On", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/Visible", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/Zone", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/XYmode", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/SubSend", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/On", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/Size", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/AuxSend", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/RevSend", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/Position", "BOOL", "128", "1", "Input", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/MainFader/Level", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"OBA/Object/RecallSafe/3DRev", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"Oscillator/Level", "SINT16", "1", "1", "", "", "-9600 ", "0 ", "-4000 ", "-9600", "1 ", 100, kN|kS|kE, "dB"},
    {"Oscillator/VariFrequency", "UINT32", "1", "1", "", "", "200", "200000", "10000", "", "1 ", 10, kN|kS|kE, "Hz"},
    {"Oscillator/Waveform", "UINT8", "1", "1", "", "", "0", "5", "3", "", "1 ", -1, kN|kS|kE, ""},
    {"Oscillator/HPF/Frequency", "UINT32", "1", "1", "", "", "200", "200000", "800", "", "1", 10, kN|kS|kE, "Hz"},
    {"Oscillator/HPF/On", "BOOL", "1", "1", "", "", "0", "1", "0", "", "1", -1, kN|kS|kE, ""},
    {"Oscillator/LPF/Frequency", "UINT32", "1", "1", "", "", "200", "200000", "100000", "", "1", 10, kN|kS|kE, "Hz"},
    {"Oscillator/LPF/On", "BOOL", "1", "1", "", "", "0", "1", "0", "", "1", -1, kN|kS|kE, ""},
    {"Oscillator/Width", "UINT16", "1", "1", "", "", "100", "10000", "100", "", "1", -1, kN|kS|kE, ""},
    {"Oscillator/Interval", "UINT8", "1", "1", "", "", "1", "30", "1", "", "1", -1, kN|kS|kE, ""},
    {"Oscillator/On", "BOOL", "1", "1", "", "", "0", "1", "0", "", "1 ", -1, kS|kE, ""},
    {"Oscillator/SendAssign/ToSpeaker", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"Oscillator/SendAssign/ToSubwoofer", "BOOL", "16", "1", "Subwoofer", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"Oscillator/SendAssign/ToAuxOut", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"Oscillator/Reference/On", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kS|kE, ""},
    {"SpeakerOut/Label/Name", "STRING", "64", "1", "Speaker", "", "", "128", "", "", "", -1, kN|kS|kE, ""},
    {"SpeakerOut/PEQ/Select", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SpeakerOut/PEQ1/On", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SpeakerOut/PEQ1/ATT", "SINT16", "64", "1", "Speaker", "", "-9600", "1000", "0", "0", "10 ", 100, kN|kS|kE, "dB"},
    {"SpeakerOut/PEQ1/Type", "STRING", "64", "8", "Speaker", "Band", "", "16", "PEQ", "", "", -1, kN|kS|kE, ""},
    {"SpeakerOut/PEQ1/Freq", "UINT32", "64", "8", "Speaker", "Band", "200", "200000", "200", "", "1 ", 10, kN|kS|kE, "Hz"},
    {"SpeakerOut/PEQ1/Gain", "SINT16", "64", "8", "Speaker", "Band", "-1800", "1800", "0", "", "10 ", 100, kN|kS|kE, "dB"},
    {"SpeakerOut/PEQ1/Q", "UINT16", "64", "8", "Speaker", "Band", "10", "6300", "140", "", "1 ", 100, kN|kS|kE, ""},
    {"SpeakerOut/PEQ1/Bypass", "BOOL", "64", "8", "Speaker", "Band", "0", "1", "0", "", "1 ", 1, kN|kS|kE, ""},
    {"SpeakerOut/PEQ2/On", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SpeakerOut/PEQ2/ATT", "SINT16", "64", "1", "Speaker", "", "-9600", "1000", "0", "0", "10 ", 100, kN|kS|kE, "dB"},
    {"SpeakerOut/PEQ2/Type", "STRING", "64", "8", "Speaker", "Band", "", "16", "PEQ", "", "", -1, kN|kS|kE, ""},
    {"SpeakerOut/PEQ2/Freq", "UINT32", "64", "8", "Speaker", "Band", "200", "200000", "200", "", "1 ", 10, kN|kS|kE, "Hz"},
    {"SpeakerOut/PEQ2/Gain", "SINT16", "64", "8", "Speaker", "Band", "-1800", "1800", "0", "", "10 ", 100, kN|kS|kE, "dB"},
    {"SpeakerOut/PEQ2/Q", "UINT16", "64", "8", "Speaker", "Band", "10", "6300", "140", "", "1 ", 100, kN|kS|kE, ""},
    {"SpeakerOut/PEQ2/Bypass", "BOOL", "64", "8", "Speaker", "Band", "0", "1", "0", "", "1 ", 1, kN|kS|kE, ""},
    {"SpeakerOut/Delay/On", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "", "1 ", 1, kN|kS|kE, ""},
    {"SpeakerOut/Delay/Time", "UINT32", "64", "1", "Speaker", "", "0", "250000", "0", "", "1 ", 1000, kN|kS|kE, "ms"},
    {"SpeakerOut/Solo/On", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kS|kE, ""},
    {"SpeakerOut/Solo/On_Internal", "BOOL", "64", "1", "Speaker", "", "0", "1", "1", "0", "1 ", 1, kS|kE, ""},
    {"SpeakerOut/Channel/Visible", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SpeakerOut/Fader/Level", "SINT16", "64", "1", "Speaker", "", "-13801", "1000", "0", "0", "1 ", 100, kN|kS|kE, "dB"},
    {"SpeakerOut/Fader/On", "BOOL", "64", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/Label/Name", "STRING", "16", "1", "Speaker", "", "", "128", "", "", "", -1, kN|kS|kE, ""},
    {"SubwooferOut/PEQ/Select", "BOOL", "16", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/PEQ1/On", "BOOL", "16", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/PEQ1/ATT", "SINT16", "16", "1", "Speaker", "", "-9600", "1000", "0", "0", "10 ", 100, kN|kS|kE, "dB"},
    {"SubwooferOut/PEQ1/Type", "STRING", "16", "8", "Speaker", "Band", "", "16", "PEQ", "", "", -1, kN|kS|kE, ""},
    {"SubwooferOut/PEQ1/Freq", "UINT32", "16", "8", "Speaker", "Band", "200", "200000", "200", "", "1 ", 10, kN|kS|kE, "Hz"},
    {"SubwooferOut/PEQ1/Gain", "SINT16", "16", "8", "Speaker", "Band", "-1800", "1800", "0", "", "10 ", 100, kN|kS|kE, "dB"},
    {"SubwooferOut/PEQ1/Q", "UINT16", "16", "8", "Speaker", "Band", "10", "6300", "140", "", "1 ", 100, kN|kS|kE, ""},
    {"SubwooferOut/PEQ1/Bypass", "BOOL", "16", "8", "Speaker", "Band", "0", "1", "0", "", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/PEQ2/On", "BOOL", "16", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/PEQ2/ATT", "SINT16", "16", "1", "Speaker", "", "-9600", "1000", "0", "0", "10 ", 100, kN|kS|kE, "dB"},
    {"SubwooferOut/PEQ2/Type", "STRING", "16", "8", "Speaker", "Band", "", "16", "PEQ", "", "", -1, kN|kS|kE, ""},
    {"SubwooferOut/PEQ2/Freq", "UINT32", "16", "8", "Speaker", "Band", "200", "200000", "200", "", "1 ", 10, kN|kS|kE, "Hz"},
    {"SubwooferOut/PEQ2/Gain", "SINT16", "16", "8", "Speaker", "Band", "-1800", "1800", "0", "", "10 ", 100, kN|kS|kE, "dB"},
    {"SubwooferOut/PEQ2/Q", "UINT16", "16", "8", "Speaker", "Band", "10", "6300", "140", "", "1 ", 100, kN|kS|kE, ""},
    {"SubwooferOut/PEQ2/Bypass", "BOOL", "16", "8", "Speaker", "Band", "0", "1", "0", "", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/Delay/On", "BOOL", "16", "1", "Speaker", "", "0", "1", "0", "", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/Delay/Time", "UINT32", "16", "1", "Speaker", "", "0", "250000", "0", "", "1 ", 1000, kN|kS|kE, "ms"},
    {"SubwooferOut/Solo/On", "BOOL", "16", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kS|kE, ""},
    {"SubwooferOut/Solo/On_Internal", "BOOL", "16", "1", "Speaker", "", "0", "1", "1", "0", "1 ", 1, kS|kE, ""},
    {"SubwooferOut/Channel/Visible", "BOOL", "16", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"SubwooferOut/Fader/Level", "SINT16", "16", "1", "Speaker", "", "-13801", "1000", "0", "0", "1 ", 100, kN|kS|kE, "dB"},
    {"SubwooferOut/Fader/On", "BOOL", "16", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"3DRev/Pattern", "STRING", "1", "1", "", "", "", "64", "Recital Hall", "", "", -1, kR|kN|kS, ""},
    {"3DRev/FIR16x4/IRNo", "UINT16", "7", "1", "", "", "0", "162", "0", "0", "1 ", 1, kS|kE, ""},
    {"3DRev/SREV/IRNo", "UINT16", "8", "1", "", "", "0", "233", "0", "0", "1 ", 1, kS|kE, ""},
    {"3DRev/Center@xyz@x", "SINT32", "1", "1", "", "", "-50000", "50000", "0", "0", "1 ", 1, kR|kN|kS, "cm"},
    {"3DRev/Center@xyz@y", "SINT32", "1", "1", "", "", "-50000", "50000", "0", "0", "1 ", 1, kR|kN|kS, "cm"},
    {"3DRev/Center@xyz@z", "SINT32", "1", "1", "", "", "-50000", "50000", "0", "0", "1 ", 1, kR|kN|kS, "cm"},
    {"3DRev/RoomSize", "UINT8", "1", "1", "", "", "2", "20", "10", "0", "1 ", 10, kR|kN|kS, ""},
    {"3DRev/PreDelay", "UINT32", "1", "1", "", "", "0", "1000000", "0", "0", "1 ", 1000, kR|kN|kS, "ms"},
    {"3DRev/FadeInTime", "UINT32", "1", "1", "", "", "0", "500000", "0", "", "1 ", 1000, kR|kN|kS, ""},
    {"3DRev/FadeInTimeAuto", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/Decay", "UINT8", "1", "1", "", "", "10", "100", "100", "0", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/ERGain", "SINT16", "1", "1", "", "", "-13801", "1000", "0", "0", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/RevGain", "SINT16", "1", "1", "", "", "-13801", "1000", "0", "0", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/GainWeight", "SINT8", "3", "1", "", "", "-100", "100", "0", "0", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/DelayWeight", "SINT8", "3", "1", "", "", "-100", "100", "0", "0", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/GainShape", "UINT8", "1", "1", "", "", "0", "100", "0", "0", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/DelayShape", "UINT8", "1", "1", "", "", "0", "100", "0", "0", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/Zone", "UINT8", "1", "1", "", "", "1", "32", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/MainFader/Level", "SINT16", "1", "1", "", "", "-13801", "1000", "-13801", "0", "1 ", 100, kR|kN|kS, "dB"},
    {"3DRev/MainFader/On", "BOOL", "1", "1", "", "", "0", "1", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/PEQ/Select", "BOOL", "1", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/PEQ1/On", "BOOL", "1", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/PEQ1/ATT", "SINT16", "1", "1", "Speaker", "", "-9600", "1000", "0", "0", "10 ", 100, kR|kN|kS, "dB"},
    {"3DRev/PEQ1/Type", "STRING", "1", "8", "Speaker", "Band", "", "16", "PEQ", "", "", -1, kR|kN|kS, ""},
    {"3DRev/PEQ1/Freq", "UINT32", "1", "8", "Speaker", "Band", "200", "200000", "200", "", "1 ", 10, kR|kN|kS, "Hz"},
    {"3DRev/PEQ1/Gain", "SINT16", "1", "8", "Speaker", "Band", "-1800", "1800", "0", "", "10 ", 100, kR|kN|kS, "dB"},
    {"3DRev/PEQ1/Q", "UINT16", "1", "8", "Speaker", "Band", "10", "6300", "140", "", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/PEQ1/Bypass", "BOOL", "1", "8", "Speaker", "Band", "0", "1", "0", "", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/PEQ2/On", "BOOL", "1", "1", "Speaker", "", "0", "1", "0", "0", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/PEQ2/ATT", "SINT16", "1", "1", "Speaker", "", "-9600", "1000", "0", "0", "10 ", 100, kR|kN|kS, "dB"},
    {"3DRev/PEQ2/Type", "STRING", "1", "8", "Speaker", "Band", "", "16", "PEQ", "", "", -1, kR|kN|kS, ""},
    {"3DRev/PEQ2/Freq", "UINT32", "1", "8", "Speaker", "Band", "200", "200000", "200", "", "1 ", 10, kR|kN|kS, "Hz"},
    {"3DRev/PEQ2/Gain", "SINT16", "1", "8", "Speaker", "Band", "-1800", "1800", "0", "", "10 ", 100, kR|kN|kS, "dB"},
    {"3DRev/PEQ2/Q", "UINT16", "1", "8", "Speaker", "Band", "10", "6300", "140", "", "1 ", 100, kR|kN|kS, ""},
    {"3DRev/PEQ2/Bypass", "BOOL", "1", "8", "Speaker", "Band", "0", "1", "0", "", "1 ", 1, kR|kN|kS, ""},
    {"3DRev/SubSend/Level", "SINT16", "1", "1", "", "", "-13801", "1000", "-13801", "0", "1 ", 100, kR|kN|kS, "dB"},
    {"3DRev/SubSend/On", "BOOL", "1", "1", "", "", "0", "1", "1", "0", "1 ", 1, kR|kN|kS, ""},
    {"SceneStatus/Bank/Info/Protect", "BOOL", "1000", "1", "", "", "0", "1", "0", "0", "1 ", 1, kS|kE, ""},
    {"SceneStatus/Bank/Info/Title", "STRING", "1000", "1", "", "", "", "64", "", "", "", -1, kS|kE, ""},
    {"SceneStatus/Bank/Info/Comment", "STRING", "1000", "1", "", "", "", "128", "", "", "", -1, kS|kE, ""},
    {"SceneList/Bank/Info/FileName", "STRING", "1000", "1", "", "", "", "40", "", "", "", -1, kN|kS|kE, ""},
    {"SceneList/Bank/Info/SceneNumber", "STRING", "1000", "1", "", "", "", "8", "", "", "", -1, kN|kS|kE, ""},
    {"Scene/Current/EditFlag", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kN|kS|kE, ""},
    {"Scene/Last/SceneNumber", "STRING", "1", "1", "", "", "", "64", "", "", "", -1, kN|kS|kE, ""},
    {"Network/NIC/Name", "STRING", "", "", "", "", "", "256", "", "", "", -1, kN|kE, ""},
    {"Network/NIC/Address", "STRING", "", "", "", "", "", "48", "", "", "", -1, kE, ""},
    {"Network/ManualIP/Address", "STRING", "", "", "", "", "", "48", "", "", "", -1, kE, ""},
    {"Network/Security/PIN", "STRING", "", "", "", "", "", "32", "", "", "", -1, kN|kS|kE, ""},
    {"Component/Version", "SINT32", "", "", "", "", "0", "2147483647", "0", "0", "1 ", 1, kN|kE, ""},
    {"Project/remainingNum", "SINT32", "1", "1", "", "", "0", "2147483647", "0", "0", "1 ", 1, kE, ""},
    {"Scene/Sync/Scene/remainingNum", "SINT32", "1", "1", "", "", "0", "2147483647", "0", "0", "1 ", 1, kE, ""},
    {"Scene/Status/EnableSceneView", "BOOL", "1", "1", "", "", "0", "1", "1", "0", "1 ", 1, kE, ""},
    {"Scene/Status/CanRecall", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kE, ""},
    {"Scene/Status/CanUpdate", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kE, ""},
    {"Scene/Status/CanDuplicate", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kE, ""},
    {"Scene/Status/CanRecallUndo", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kE, ""},
    {"Scene/Status/CanUpdateUndo", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kE, ""},
    {"Scene/Status/CanFileUndo", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kE, ""},
    {"Preset/8BandPEQ/Status/CanPaste", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kE, ""},
    {"Discovery/DiscoveredDevices/DeviceName", "STRING", "255", "1", "", "", "", "32", "", "", "", -1, kE, ""},
    {"Discovery/DiscoveredDevices/IPAddress", "STRING", "255", "1", "", "", "", "48", "", "", "", -1, kE, ""},
    {"Discovery/DiscoveredDevices/UnitID", "UINT8", "255", "1", "", "", "1", "254", "1", "0", "1 ", 1, kE, ""},
    {"Discovery/DiscoveredDevices/Status", "STRING", "255", "1", "", "", "", "7", "", "", "", -1, kE, ""},
    {"Discovery/DiscoveredDevices/DeviceNum", "UINT8", "1", "1", "", "", "0", "254", "0", "0", "1 ", 1, kE, ""},
    {"Discovery/SelectedDevice/ComponentName", "STRING", "10", "1", "", "", "", "32", "", "", "", -1, kE, ""},
    {"Discovery/SelectedDevice/ComponentUserName", "STRING", "10", "1", "", "", "", "32", "", "", "", -1, kE, ""},
    {"Discovery/SelectedDevice/ComponentID", "UINT32", "10", "1", "", "", "0", "131071", "0", "0", "1 ", 1, kE, ""},
    {"Discovery/SelectedDevice/IsCompatible", "SINT8", "1", "1", "", "", "-1", "1", "0", "0", "1 ", 1, kE, ""},
    {"Discovery/SelectedDevice/DeviceUserName", "STRING", "1", "1", "", "", "", "32", "", "", "", -1, kE, ""},
    {"Discovery/SelectedDevice/ComponentNum", "UINT8", "1", "1", "", "", "0", "10", "0", "0", "1 ", 1, kE, ""},
    {"Discovery/SelectedDevice/ConnectedEditorNum", "UINT8", "1", "1", "", "", "0", "10", "0", "0", "1 ", 1, kE, ""},
    {"TargetDevice/DeviceName", "STRING", "1", "1", "", "", "", "32", "", "", "", -1, kN|kE, ""},
    {"TargetDevice/ComponentName", "STRING", "1", "1", "", "", "", "32", "", "", "", -1, kN|kE, ""},
    {"TargetDevice/ComponentUserName", "STRING", "1", "1", "", "", "", "32", "", "", "", -1, kN|kE, ""},
    {"TargetDevice/UnitID", "UINT8", "1", "1", "", "", "1", "254", "1", "0", "1 ", 1, kN|kE, ""},
    {"TargetDevice/ComponentID", "UINT32", "1", "1", "", "", "0", "131071", "0", "0", "1 ", 1, kN|kE, ""},
    {"TargetDevice/Specs/OBANum", "UINT8", "1", "1", "", "", "0", "128", "0", "0", "1 ", 1, kN|kE, ""},
    {"TargetDevice/Specs/SpeakerNum", "UINT8", "1", "1", "", "", "0", "64", "0", "0", "1 ", 1, kN|kE, ""},
    {"TargetDevice/Specs/SubwooferNum", "UINT8", "1", "1", "", "", "0", "16", "0", "0", "1 ", 1, kN|kE, ""},
    {"TargetDevice/Status/ModelStatus", "STRING", "1", "1", "", "", "", "7", "", "", "", -1, kE, ""},
    {"Initialization/AvailableComponentName", "STRING", "3", "1", "", "", "", "32", "", "", "", -1, kE, ""},
    {"Initialization/AvailableComponentDisplayName", "STRING", "3", "1", "", "", "", "128", "", "", "", -1, kE, ""},
    {"Backend/Version", "STRING", "4", "1", "", "", "", "6", "", "", "", -1, kE, ""},
    {"Show/On", "BOOL", "1", "1", "", "", "0", "1", "0", "0", "1 ", 1, kS|kE, ""},
    {"Audio/InPortName", "STRING", "128", "1", "Input", "", "", "48", "", "", "", -1, kN|kS|kP, ""},
    {"Audio/OutPortName", "STRING", "64", "1", "Output", "", "", "48", "", "", "", -1, kN|kS|kP, ""},
    {"Audio/OutPortName/Subwoofer", "STRING", "16", "1", "Output", "", "", "48", "", "", "", -1, kN|kS|kP, ""},
    {"Audio/OutPortName/AUX", "STRING", "1", "1", "Output", "", "", "48", "", "", "", -1, kN|kS|kP, ""},
    {"Audio/OutPortName/OSC", "STRING", "1", "1", "Output", "", "", "48", "", "", "", -1, kN|kS|kP, ""},
};

namespace {

// Writes text as a JSON string, outer quotes included. It runs to the terminating zero, so text
// must not be null; an empty text gives a bare pair of quotes. Control characters pass through
// unchanged, so table texts have to be free of them for the JSON to stay valid.
void appendQuoted(std::string& out, const char* text) {
    out += '"';
    for (const char* p = text; *p != '\0'; ++p) {
        // The backslash has to go out ahead of the character it protects: a"b becomes a\"b.
        // Without it a quote inside a text would end the JSON string early.
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    out += '"';
}

// Starts a member line with indent, quoted key and colon. The object is incomplete until a value
// follows, which appendText and appendNumber add straight away.
void appendKey(std::string& out, const char* indent, const char* key) {
    out += indent;
    appendQuoted(out, key);
    out += ": ";
}

// Writes one whole member line with a string value. Columns such as min and max go through here
// too, so -13801 appears in the JSON as a quoted string, and an empty column as an empty string,
// not as a missing key.
void appendText(std::string& out, const char* indent, const char* key, const char* value, bool last = false) {
    appendKey(out, indent, key);
    appendQuoted(out, value);
    // JSON allows no comma after the final member, so the caller has to set last on exactly the
    // closing member of an object.
    out += last ? "\n" : ",\n";
}

// Counterpart of appendText for integers: the value goes out bare, without quotes, so a JSON
// reader sees a number. The same comma rule applies.
void appendNumber(std::string& out, const char* indent, const char* key, long value, bool last = false) {
    appendKey(out, indent, key);
    out += std::to_string(value);
    out += last ? "\n" : ",\n";
}

// Assembles the descriptor by appending in document order, with braces and brackets written by
// hand. A member added or moved here must keep both the nesting and the commas right. The input is
// constant, so each call gives the same text.
std::string buildDescriptor() {
    std::string out;
    // Room for 163840 characters up front spares repeated copying while the rows are appended. It
    // is not a limit: the string still grows if the text gets longer.
    out.reserve(160 * 1024);
    out += "{\n  \"component\": {\n";
    const char* c = "    ";
    appendText(out, c, "name", "Velum");
    // Version and size limits are literals here, not read from ComponentInfo, so a new version
    // number has to be entered in both places.
    appendNumber(out, c, "majorVer", 1);
    appendNumber(out, c, "minorVer", 0);
    appendText(out, c, "commentX", "Input");
    appendText(out, c, "commentY", "");
    appendNumber(out, c, "minX", 1);
    appendNumber(out, c, "minY", 1);
    appendNumber(out, c, "maxX", 128);
    appendNumber(out, c, "maxY", 64);
    // The array is the last member of the component object, which is why maxY before it still ends
    // with a comma.
    out += "    \"parameters\": [\n";
    // The order is the bit order of attr: a name's position is the shift count in the loop below.
    // Swapping two names would relabel the flags of every row.
    static constexpr const char* kAttrKeys[7] = {"recallable", "nonvolatile", "syncable", "noeditflag",
                                                 "private",    "readonly",    "fading"};
    // The parameter index is not written out as a key; a reader gets it only from the object's
    // position in the array.
    for (uint32 i = 0; i < kParamRowCount; ++i) {
        ParamRow const& r = g_ParamRows[i];
        const char* k = "        ";
        out += "      {\n";
        appendText(out, k, "strAddress", r.strAddress);
        appendText(out, k, "type", r.type);
        appendText(out, k, "patternX", r.patternX);
        appendText(out, k, "patternY", r.patternY);
        appendText(out, k, "commentX", r.commentX);
        appendText(out, k, "commentY", r.commentY);
        appendText(out, k, "min", r.min);
        appendText(out, k, "max", r.max);
        appendText(out, k, "def", r.def);
        appendText(out, k, "nominal", r.nominal);
        appendText(out, k, "step", r.step);
        // A negative scaling, -1 in the table, marks rows without one, and their object then has
        // no such key. The step line already ends in a comma and attr always follows, so the
        // omission keeps the JSON valid. With scaling 10 the frequency rows hold tenths of a
        // hertz: 200 stands for 20 Hz.
        if (r.scaling >= 0)
            appendNumber(out, k, "scaling", r.scaling);
        out += "        \"attr\": {\n";
        // Unpacks the flags into seven members of 0 or 1. Row 0 has kN|kS|kE, which is 14: bits 1,
        // 2 and 3 make nonvolatile, syncable and noeditflag 1 and the rest 0. The test b == 6
        // closes the object without a comma and so depends on the seven names.
        for (uint32 b = 0; b < 7; ++b)
            appendNumber(out, "          ", kAttrKeys[b], (r.attr >> b) & 1u, b == 6);
        out += "        },\n";
        appendText(out, k, "unit", r.unit);
        appendText(out, k, "kind", "");
        // Index 219 is Audio/InPortName, and from there to the end of the table stand the five
        // port-name rows. The number is a table position, so it has to move along when rows are
        // inserted before them.
        appendText(out, k, "defUI", i >= 219 ? "any" : "", true);
        // The comma separates array elements, so the final row closes without one.
        out += i + 1 < kParamRowCount ? "      },\n" : "      }\n";
    }
    out += "    ]\n  }\n}\n";
    return out;
}

// Label prefixes of the numbered default names.
const std::string OBALabelName = "Obj ";
// The prefixes end in a space because makeChName puts the number straight behind them.
const std::string OBAZoneLabelName = "Zone ";
const std::string SpeakerOutLabelName = "SP ";
const std::string SubwooferOutLabelName = "Sub Sp ";

// Zone outline: one point every 10 m round a 40 m square, clockwise from (-20 m, +20 m); in cm.
constexpr int32 gl_defaultOBASpacePositionX[16] = {-2000, -1000, 0,    1000,  2000,  2000,  2000,  2000,
                                                   2000,  1000,  0,    -1000, -2000, -2000, -2000, -2000};
// Pairs with the X table by position, so both have to be edited together. The corners are points
// 0, 4, 8 and 12. Point 15 at (-2000, 1000) lies one step short of point 0 at (-2000, 2000): the
// start point is not repeated at the end.
constexpr int32 gl_defaultOBASpacePositionY[16] = {2000,  2000,  2000,  2000,  2000, 1000, 0,    -1000,
                                                   -2000, -2000, -2000, -2000, -2000, -1000, 0, 1000};
// Equaliser bands 1 to 8, in 0.1 Hz.
constexpr uint32 gl_defaultFreq[8] = {500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

// Result of getDefaultValueProc when x or y lies beyond the default table about to be read; value
// is left untouched in that case.
constexpr uint32 kOutside = 0x80000000u;

} // namespace

// The text belongs to the static inside, so the pointer stays valid until the program's statics
// are destroyed, and the caller must not free it.
const char* paramDescriptorJSON() {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait for the first. If building throws, for instance for lack of memory, the next
    // call tries again.
    static const std::string text = buildDescriptor();
    return text.c_str();
}

// Renders number in decimal with exactly the given count of digits. 7 with 3 digits gives 007.
// Digits that do not fit are dropped from the front: 1234 with 3 digits gives 234.
std::string toStrWithZero(uint32 number, uint32 digits) {
    // Starting from all zeros, the loop only has to overwrite the significant digits, and what it
    // leaves is the padding. With digits 0 the result is empty.
    std::string out(digits, '0');
    // Fills from the right, since number % 10 yields the last digit first. The test i > 0 keeps i
    // - 1 from wrapping in unsigned arithmetic. For 42 and 3 digits, out[2] becomes 2 and out[1]
    // becomes 4; number is then 0 and out[0] keeps its zero.
    for (uint32 i = digits; i > 0 && number != 0; --i) {
        out[i - 1] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    return out;
}

// Builds a numbered default name from a zero-based position: x 0 with 3 digits gives Obj 001, x
// 127 gives Obj 128. The range of x is not checked here; the widths that the callers pass, 3 for
// 128 inputs and 2 for 32, 64 or 16 items, fit the counts in the rows.
uint32 makeChName(const char* prefix, uint32 x, uint32 digits, VariantType& value) {
    // Constructing a std::string from a null pointer is not allowed, so a missing prefix becomes
    // an empty text and the name is just the number.
    std::string text = prefix != nullptr ? prefix : "";
    text += toStrWithZero(x + 1, digits);
    (void)value.setString(text.c_str()); // a cut text is reported by the variant itself
    return HLIB_OK;
}

// Supplies the default of one cell for the parameters whose default differs from cell to cell.
// Each case number has to equal the row's position in g_ParamRows. The accessor is unnamed because
// no default depends on stored values. Cases that read a table test the position first and return
// kOutside beyond its end; the name cases compute their text and need no such bound.
uint32 ParamInfoFunction::getDefaultValueProc(IDataBaseAccessor_V1&, uint32 index, uint32 x, uint32 y,
                                              VariantType& value) const {
    switch (index) {
    // OBA/Label/Name, with three digits because the row covers 128 inputs.
    case 9:
        return makeChName(OBALabelName.c_str(), x, 3, value);
    // OBA/Space/Position@xy@x: y is the outline point and x the zone, which plays no part, so all
    // 32 zones start with the same square. The bound is the last index of the 16-entry table.
    case 29:
        if (y > 15)
            return kOutside;
        (void)value.setInt32(gl_defaultOBASpacePositionX[y]);
        return HLIB_OK;
    // The second coordinate of the same point, so its bound has to stay equal to that of case 29.
    // For y 5 the two cases give 2000 and 1000.
    case 30:
        if (y > 15)
            return kOutside;
        (void)value.setInt32(gl_defaultOBASpacePositionY[y]);
        return HLIB_OK;
    // OBA/Zone/Label/Name: x 0 to 31 become Zone 01 to Zone 32.
    case 36:
        return makeChName(OBAZoneLabelName.c_str(), x, 2, value);
    // SpeakerOut/Label/Name: x 63 gives SP 64.
    case 89:
        return makeChName(SpeakerOutLabelName.c_str(), x, 2, value);
    // SubwooferOut/Label/Name: x 15 gives Sub Sp 16.
    case 112:
        return makeChName(SubwooferOutLabelName.c_str(), x, 2, value);
    // The six PEQ Freq rows share one set of defaults: 94 and 101 are PEQ1 and PEQ2 of SpeakerOut,
    // 117 and 124 those of SubwooferOut, 159 and 166 those of 3DRev. y is the band, 0 to 7, and x
    // plays no part. Band 0 gets 500, which is 50 Hz, and band 7 gets 100000, which is 10 kHz,
    // whereas the def column of these rows holds the same 200 for all bands.
    case 94:
    case 101:
    case 117:
    case 124:
    case 159:
    case 166:
        if (y > 7)
            return kOutside;
        (void)value.setUInt32(gl_defaultFreq[y]);
        return HLIB_OK;
    // Initialization/AvailableComponentName: x picks one of three configurations, so x 1 gives
    // 64/32/8. A fourth one would mean changing both name arrays, the patternX of both rows and
    // the bounds here and in case 216.
    case 215:
        if (x > 2)
            return kOutside;
        (void)value.setString(AvailableComponentName[x]);
        return HLIB_OK;
    // Initialization/AvailableComponentDisplayName: entry x has to describe the same configuration
    // as entry x of case 215, so the two arrays must keep the same order.
    case 216:
        if (x > 2)
            return kOutside;
        (void)value.setString(AvailableComponentDisplayName[x]);
        return HLIB_OK;
    // Backend/Version: one text part per x, from 1 at x 0 to 19 at x 3. The bound is 3 because
    // this array has four entries.
    case 217:
        if (x > 3)
            return kOutside;
        (void)value.setString(BackendVersion[x]);
        return HLIB_OK;
    // Other indexes, even ones past the table, leave value as it was passed in and still report
    // HLIB_OK. The result alone does not tell whether a default was computed, so a caller that
    // needs a defined value has to fill it beforehand.
    default:
        return HLIB_OK;
    }
}

// Each call makes a separate object and hands out a raw pointer to it. With the nothrow form a
// failed allocation yields null instead of an exception, so the result has to be tested before
// use. The exported function of the same name passes it on unchanged.
IParamInfoFunction_V1* createParamInfoFunction() {
    return new (std::nothrow) ParamInfoFunction();
}

} // namespace Velum_1
} // namespace KESTREL
