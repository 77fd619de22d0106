#include "oak_OakOscParameter.h"

#include "common_KRVAdminPin.h"
#include "oak_OakOscAddress.h"
#include "oak_OakSendMessageFunc.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakXwPresetPEQ.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_OakXwSceneRecallSafe.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unordered_map>

namespace OAK {

// One row per line, in row order.
// clang-format off
constexpr ParameterItem sParameterItemTable[kMemoryIndexCount] = {
    {"AuxOut/Source", MemoryIndex(0), nullptr, 1},
    {"AuxOut/Fader/Level", MemoryIndex(1), &xwExpression_Level, 1},
    {"AuxOut/Fader/On", MemoryIndex(2), &xwExpression_OnOff, 1},
    {"AuxOut/HPF/On", MemoryIndex(3), &xwExpression_OnOff, 1},
    {"AuxOut/HPF/Freq", MemoryIndex(4), nullptr, 1},
    {"AuxOut/HPF/Type", MemoryIndex(5), nullptr, 1},
    {"AuxOut/LPF/On", MemoryIndex(6), &xwExpression_OnOff, 1},
    {"AuxOut/LPF/Freq", MemoryIndex(7), nullptr, 1},
    {"AuxOut/LPF/Type", MemoryIndex(8), nullptr, 1},
    {"OBA/Label/Name", MemoryIndex(9), nullptr, 1},
    {"OBA/Label/Color", MemoryIndex(10), nullptr, 1},
    {"OBA/Label/Icon", MemoryIndex(11), nullptr, 1},
    {"OBA/Label/Type", MemoryIndex(12), nullptr, 1},
    {"OBA/Object/Pair", MemoryIndex(13), nullptr, 1},
    {"OBA/Solo/On", MemoryIndex(14), &xwExpression_OnOff, 1},
    {"OBA/Solo/On_Internal", MemoryIndex(15), &xwExpression_OnOff, 0},
    {"OBA/Object/Fader/Level", MemoryIndex(16), &xwExpression_Level, 1},
    {"OBA/Object/Fader/On", MemoryIndex(17), &xwExpression_OnOff, 1},
    {"OBA/Object/Visible", MemoryIndex(18), &xwExpression_OnOff, 1},
    {"OBA/Object/AuxSend/On", MemoryIndex(19), &xwExpression_OnOff, 1},
    {"OBA/Object/AuxSend/Level", MemoryIndex(20), &xwExpression_Level, 1},
    {"OBA/Object/RevSend/On", MemoryIndex(21), &xwExpression_OnOff, 1},
    {"OBA/Object/RevSend/Level", MemoryIndex(22), &xwExpression_Level, 1},
    {"OBA/Object/XYmode", MemoryIndex(23), nullptr, 1},
    {"OBA/Object/Zone", MemoryIndex(24), nullptr, 1},
    {"OBA/Object/DistanceAttenuation", MemoryIndex(25), nullptr, 1},
    {"OBA/Object/Precision", MemoryIndex(26), nullptr, 1},
    {"OBA/MainFader/Level", MemoryIndex(27), &xwExpression_Level, 1},
    {"OBA/MainFader/On", MemoryIndex(28), &xwExpression_OnOff, 1},
    {"OBA/Space/Position", MemoryIndex(29), nullptr, 1},
    {"OBA/Space/Center", MemoryIndex(30), nullptr, 1},
    {"OBA/Space/Height", MemoryIndex(31), nullptr, 1},
    {"OBA/Zone/Label/Name", MemoryIndex(32), nullptr, 1},
    {"OBA/Speaker/Position", MemoryIndex(33), nullptr, 1},
    {"OBA/Speaker/Zone", MemoryIndex(34), nullptr, 1},
    {"OBA/Speaker/Zone/Layer1", MemoryIndex(35), nullptr, 0},
    {"OBA/Speaker/Zone/Layer2", MemoryIndex(36), nullptr, 0},
    {"OBA/Subwoofer/Position", MemoryIndex(37), nullptr, 1},
    {"OBA/Object/PhysicalPosition", MemoryIndex(38), &xwExpression_MtoCm, 1},
    {"OBA/Object/LogicalPosition", MemoryIndex(39), nullptr, 1},
    {"OBA/Object/LogicalPosition_Internal", MemoryIndex(40), nullptr, 0},
    {"OBA/Object/SizeH", MemoryIndex(41), nullptr, 1},
    {"OBA/Object/SizeV", MemoryIndex(42), nullptr, 1},
    {"OBA/Object/SubSend/Level", MemoryIndex(43), &xwExpression_Level, 1},
    {"OBA/Object/SubSend/On", MemoryIndex(44), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/All", MemoryIndex(45), &xwExpression_RecallSafeAll, 1},
    {"OBA/Object/RecallSafe/Name", MemoryIndex(46), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/Type", MemoryIndex(47), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/Fader/Level", MemoryIndex(48), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/Fader/On", MemoryIndex(49), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/Visible", MemoryIndex(50), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/Zone", MemoryIndex(51), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/XYmode", MemoryIndex(52), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/SubSend", MemoryIndex(53), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/On", MemoryIndex(54), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/Size", MemoryIndex(55), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/AuxSend", MemoryIndex(56), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/RevSend", MemoryIndex(57), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/Position", MemoryIndex(58), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/MainFader/Level", MemoryIndex(59), &xwExpression_OnOff, 1},
    {"OBA/Object/RecallSafe/3DRev", MemoryIndex(60), &xwExpression_OnOff, 1},
    {"Oscillator/Level", MemoryIndex(61), &xwExpression_Level, 1},
    {"Oscillator/VariFrequency", MemoryIndex(62), nullptr, 1},
    {"Oscillator/Waveform", MemoryIndex(63), nullptr, 1},
    {"Oscillator/HPF/Frequency", MemoryIndex(64), nullptr, 1},
    {"Oscillator/HPF/On", MemoryIndex(65), &xwExpression_OnOff, 1},
    {"Oscillator/LPF/Frequency", MemoryIndex(66), nullptr, 1},
    {"Oscillator/LPF/On", MemoryIndex(67), &xwExpression_OnOff, 1},
    {"Oscillator/Width", MemoryIndex(68), nullptr, 1},
    {"Oscillator/Interval", MemoryIndex(69), nullptr, 1},
    {"Oscillator/On", MemoryIndex(70), &xwExpression_OnOff, 1},
    {"Oscillator/SendAssign/ToSpeaker", MemoryIndex(71), &xwExpression_OnOff, 1},
    {"Oscillator/SendAssign/ToSubwoofer", MemoryIndex(72), &xwExpression_OnOff, 1},
    {"Oscillator/SendAssign/ToAuxOut", MemoryIndex(73), &xwExpression_OnOff, 1},
    {"Oscillator/Reference/On", MemoryIndex(74), &xwExpression_OnOff, 1},
    {"SpeakerOut/Label/Name", MemoryIndex(75), nullptr, 1},
    {"SpeakerOut/PEQ/Select", MemoryIndex(76), nullptr, 1},
    {"SpeakerOut/PEQ1/On", MemoryIndex(77), &xwExpression_OnOff, 1},
    {"SpeakerOut/PEQ1/ATT", MemoryIndex(78), &xwExpression_Level, 1},
    {"SpeakerOut/PEQ1/Type", MemoryIndex(79), nullptr, 1},
    {"SpeakerOut/PEQ1/Freq", MemoryIndex(80), nullptr, 1},
    {"SpeakerOut/PEQ1/Gain", MemoryIndex(81), &xwExpression_Level, 1},
    {"SpeakerOut/PEQ1/Q", MemoryIndex(82), nullptr, 1},
    {"SpeakerOut/PEQ1/Bypass", MemoryIndex(83), &xwExpression_OnOff, 1},
    {"SpeakerOut/PEQ2/On", MemoryIndex(84), &xwExpression_OnOff, 1},
    {"SpeakerOut/PEQ2/ATT", MemoryIndex(85), &xwExpression_Level, 1},
    {"SpeakerOut/PEQ2/Type", MemoryIndex(86), nullptr, 1},
    {"SpeakerOut/PEQ2/Freq", MemoryIndex(87), nullptr, 1},
    {"SpeakerOut/PEQ2/Gain", MemoryIndex(88), &xwExpression_Level, 1},
    {"SpeakerOut/PEQ2/Q", MemoryIndex(89), nullptr, 1},
    {"SpeakerOut/PEQ2/Bypass", MemoryIndex(90), &xwExpression_OnOff, 1},
    {"SpeakerOut/Delay/On", MemoryIndex(91), &xwExpression_OnOff, 1},
    {"SpeakerOut/Delay/Time", MemoryIndex(92), &xwExpression_DelayTime, 1},
    {"SpeakerOut/Solo/On", MemoryIndex(93), &xwExpression_OnOff, 1},
    {"SpeakerOut/Solo/On_Internal", MemoryIndex(94), &xwExpression_OnOff, 0},
    {"SpeakerOut/Channel/Visible", MemoryIndex(95), &xwExpression_OnOff, 1},
    {"SpeakerOut/Fader/Level", MemoryIndex(96), &xwExpression_Level, 1},
    {"SpeakerOut/Fader/On", MemoryIndex(97), &xwExpression_OnOff, 1},
    {"SubwooferOut/Label/Name", MemoryIndex(98), nullptr, 1},
    {"SubwooferOut/PEQ/Select", MemoryIndex(99), nullptr, 1},
    {"SubwooferOut/PEQ1/On", MemoryIndex(100), &xwExpression_OnOff, 1},
    {"SubwooferOut/PEQ1/ATT", MemoryIndex(101), &xwExpression_Level, 1},
    {"SubwooferOut/PEQ1/Type", MemoryIndex(102), nullptr, 1},
    {"SubwooferOut/PEQ1/Freq", MemoryIndex(103), nullptr, 1},
    {"SubwooferOut/PEQ1/Gain", MemoryIndex(104), &xwExpression_Level, 1},
    {"SubwooferOut/PEQ1/Q", MemoryIndex(105), nullptr, 1},
    {"SubwooferOut/PEQ1/Bypass", MemoryIndex(106), &xwExpression_OnOff, 1},
    {"SubwooferOut/PEQ2/On", MemoryIndex(107), &xwExpression_OnOff, 1},
    {"SubwooferOut/PEQ2/ATT", MemoryIndex(108), &xwExpression_Level, 1},
    {"SubwooferOut/PEQ2/Type", MemoryIndex(109), nullptr, 1},
    {"SubwooferOut/PEQ2/Freq", MemoryIndex(110), nullptr, 1},
    {"SubwooferOut/PEQ2/Gain", MemoryIndex(111), &xwExpression_Level, 1},
    {"SubwooferOut/PEQ2/Q", MemoryIndex(112), nullptr, 1},
    {"SubwooferOut/PEQ2/Bypass", MemoryIndex(113), &xwExpression_OnOff, 1},
    {"SubwooferOut/Delay/On", MemoryIndex(114), &xwExpression_OnOff, 1},
    {"SubwooferOut/Delay/Time", MemoryIndex(115), &xwExpression_DelayTime, 1},
    {"SubwooferOut/Solo/On", MemoryIndex(116), &xwExpression_OnOff, 1},
    {"SubwooferOut/Solo/On_Internal", MemoryIndex(117), &xwExpression_OnOff, 0},
    {"SubwooferOut/Channel/Visible", MemoryIndex(118), &xwExpression_OnOff, 1},
    {"SubwooferOut/Fader/Level", MemoryIndex(119), &xwExpression_Level, 1},
    {"SubwooferOut/Fader/On", MemoryIndex(120), &xwExpression_OnOff, 1},
    {"3DRev/Pattern", MemoryIndex(121), nullptr, 1},
    {"3DRev/FIR16x4/IRNo", MemoryIndex(122), nullptr, 0},
    {"3DRev/SREV/IRNo", MemoryIndex(123), nullptr, 0},
    {"3DRev/Center", MemoryIndex(124), nullptr, 1},
    {"3DRev/RoomSize", MemoryIndex(125), nullptr, 1},
    {"3DRev/PreDelay", MemoryIndex(126), nullptr, 1},
    {"3DRev/FadeInTime", MemoryIndex(127), nullptr, 1},
    {"3DRev/FadeInTimeAuto", MemoryIndex(128), &xwExpression_OnOff, 1},
    {"3DRev/Decay", MemoryIndex(129), nullptr, 1},
    {"3DRev/ERGain", MemoryIndex(130), nullptr, 1},
    {"3DRev/RevGain", MemoryIndex(131), nullptr, 1},
    {"3DRev/GainWeight", MemoryIndex(132), nullptr, 1},
    {"3DRev/DelayWeight", MemoryIndex(133), nullptr, 1},
    {"3DRev/GainShape", MemoryIndex(134), nullptr, 1},
    {"3DRev/DelayShape", MemoryIndex(135), nullptr, 1},
    {"3DRev/Zone", MemoryIndex(136), nullptr, 1},
    {"3DRev/MainFader/Level", MemoryIndex(137), &xwExpression_Level, 1},
    {"3DRev/MainFader/On", MemoryIndex(138), &xwExpression_OnOff, 1},
    {"3DRev/PEQ/Select", MemoryIndex(139), nullptr, 1},
    {"3DRev/PEQ1/On", MemoryIndex(140), &xwExpression_OnOff, 1},
    {"3DRev/PEQ1/ATT", MemoryIndex(141), &xwExpression_Level, 1},
    {"3DRev/PEQ1/Type", MemoryIndex(142), nullptr, 1},
    {"3DRev/PEQ1/Freq", MemoryIndex(143), nullptr, 1},
    {"3DRev/PEQ1/Gain", MemoryIndex(144), &xwExpression_Level, 1},
    {"3DRev/PEQ1/Q", MemoryIndex(145), nullptr, 1},
    {"3DRev/PEQ1/Bypass", MemoryIndex(146), &xwExpression_OnOff, 1},
    {"3DRev/PEQ2/On", MemoryIndex(147), &xwExpression_OnOff, 1},
    {"3DRev/PEQ2/ATT", MemoryIndex(148), &xwExpression_Level, 1},
    {"3DRev/PEQ2/Type", MemoryIndex(149), nullptr, 1},
    {"3DRev/PEQ2/Freq", MemoryIndex(150), nullptr, 1},
    {"3DRev/PEQ2/Gain", MemoryIndex(151), &xwExpression_Level, 1},
    {"3DRev/PEQ2/Q", MemoryIndex(152), nullptr, 1},
    {"3DRev/PEQ2/Bypass", MemoryIndex(153), &xwExpression_OnOff, 1},
    {"3DRev/SubSend/Level", MemoryIndex(154), &xwExpression_Level, 1},
    {"3DRev/SubSend/On", MemoryIndex(155), &xwExpression_OnOff, 1},
    {"SceneStatus/Bank/Info/Protect", MemoryIndex(156), nullptr, 1},
    {"SceneStatus/Bank/Info/Title", MemoryIndex(157), nullptr, 1},
    {"SceneStatus/Bank/Info/Comment", MemoryIndex(158), nullptr, 1},
    {"SceneList/Bank/Info/FileName", MemoryIndex(159), nullptr, 0},
    {"SceneList/Bank/Info/SceneNumber", MemoryIndex(160), nullptr, 1},
    {"Scene/Current/EditFlag", MemoryIndex(161), nullptr, 1},
    {"Scene/Last/SceneNumber", MemoryIndex(162), nullptr, 1},
    {"Network/NIC/Name", MemoryIndex(163), nullptr, 1},
    {"Network/NIC/Address", MemoryIndex(164), nullptr, 1},
    {"Network/ManualIP/Address", MemoryIndex(165), nullptr, 1},
    {"Network/Security/PIN", MemoryIndex(166), nullptr, 1},
    {"Component/Version", MemoryIndex(167), nullptr, 1},
    {"Project/remainingNum", MemoryIndex(168), nullptr, 1},
    {"Scene/Sync/Scene/remainingNum", MemoryIndex(169), nullptr, 1},
    {"Scene/Status/EnableSceneView", MemoryIndex(170), nullptr, 1},
    {"Scene/Status/CanRecall", MemoryIndex(171), nullptr, 1},
    {"Scene/Status/CanUpdate", MemoryIndex(172), nullptr, 1},
    {"Scene/Status/CanDuplicate", MemoryIndex(173), nullptr, 1},
    {"Scene/Status/CanRecallUndo", MemoryIndex(174), nullptr, 1},
    {"Scene/Status/CanUpdateUndo", MemoryIndex(175), nullptr, 1},
    {"Scene/Status/CanFileUndo", MemoryIndex(176), nullptr, 1},
    {"Preset/8BandPEQ/Status/CanPaste", MemoryIndex(177), nullptr, 1},
    {"Discovery/DiscoveredDevices/DeviceName", MemoryIndex(178), nullptr, 1},
    {"Discovery/DiscoveredDevices/IPAddress", MemoryIndex(179), nullptr, 1},
    {"Discovery/DiscoveredDevices/UnitID", MemoryIndex(180), nullptr, 1},
    {"Discovery/DiscoveredDevices/Status", MemoryIndex(181), nullptr, 1},
    {"Discovery/DiscoveredDevices/DeviceNum", MemoryIndex(182), nullptr, 1},
    {"Discovery/SelectedDevice/ComponentName", MemoryIndex(183), nullptr, 1},
    {"Discovery/SelectedDevice/ComponentUserName", MemoryIndex(184), nullptr, 1},
    {"Discovery/SelectedDevice/ComponentID", MemoryIndex(185), nullptr, 1},
    {"Discovery/SelectedDevice/IsCompatible", MemoryIndex(186), nullptr, 1},
    {"Discovery/SelectedDevice/DeviceUserName", MemoryIndex(187), nullptr, 1},
    {"Discovery/SelectedDevice/ComponentNum", MemoryIndex(188), nullptr, 1},
    {"Discovery/SelectedDevice/ConnectedEditorNum", MemoryIndex(189), nullptr, 1},
    // Kept empty so that row numbers and memory indexes stay equal; no name resolves to it.
    {"", MemoryIndex(190), nullptr, 1},
    {"TargetDevice/DeviceName", MemoryIndex(191), nullptr, 1},
    {"TargetDevice/ComponentName", MemoryIndex(192), nullptr, 1},
    {"TargetDevice/ComponentUserName", MemoryIndex(193), nullptr, 1},
    {"TargetDevice/UnitID", MemoryIndex(194), nullptr, 1},
    {"TargetDevice/ComponentID", MemoryIndex(195), nullptr, 1},
    {"TargetDevice/Specs/OBANum", MemoryIndex(196), nullptr, 1},
    {"TargetDevice/Specs/SpeakerNum", MemoryIndex(197), nullptr, 1},
    {"TargetDevice/Specs/SubwooferNum", MemoryIndex(198), nullptr, 1},
    {"TargetDevice/Status/ModelStatus", MemoryIndex(199), nullptr, 1},
    {"Initialization/AvailableComponentName", MemoryIndex(200), nullptr, 1},
    {"Initialization/AvailableComponentDisplayName", MemoryIndex(201), nullptr, 1},
    {"Backend/Version", MemoryIndex(202), nullptr, 1},
    {"Show/On", MemoryIndex(203), nullptr, 1},
    {"Audio/InPortName", MemoryIndex(204), nullptr, 0},
    {"Audio/OutPortName", MemoryIndex(205), nullptr, 0},
    {"Audio/OutPortName/Subwoofer", MemoryIndex(206), nullptr, 0},
    {"Audio/OutPortName/AUX", MemoryIndex(207), nullptr, 0},
    {"Audio/OutPortName/OSC", MemoryIndex(208), nullptr, 0},
};

constexpr MemoryItem sMemoryItemTable[kMemoryIndexCount + 1] = {
    {0, 1, 0, "", 0, 1},
    {1, 1, 0, "", 0, 1},
    {2, 1, 0, "", 0, 1},
    {3, 1, 0, "", 0, 1},
    {4, 1, 0, "", 0, 1},
    {5, 1, 0, "", 0, 1},
    {6, 1, 0, "", 0, 1},
    {7, 1, 0, "", 0, 1},
    {8, 1, 0, "", 0, 1},
    {9, 1, 0, "", 0, 1},
    {10, 1, 0, "", 0, 1},
    {11, 1, 0, "", 0, 1},
    {12, 1, 1, "", 0, 1},
    {13, 1, 0, "", 0, 1},
    {14, 1, 1, "", 0, 1},
    {15, 1, 1, "", 0, 1},
    {16, 1, 1, "", 0, 1},
    {17, 1, 1, "", 0, 1},
    {18, 1, 1, "", 0, 1},
    {19, 1, 1, "", 0, 1},
    {20, 1, 1, "", 0, 1},
    {21, 1, 1, "", 0, 1},
    {22, 1, 1, "", 0, 1},
    {23, 1, 1, "", 0, 1},
    {24, 1, 1, "", 0, 1},
    {25, 1, 0, "", 0, 1},
    {26, 1, 0, "", 0, 1},
    {27, 1, 0, "", 0, 1},
    {28, 1, 0, "", 0, 1},
    {29, 2, 0, "xy", 0, 1},
    {30, 2, 0, "xy", 0, 1},
    {31, 3, 0, "LMH", 0, 1},
    {32, 1, 0, "", 0, 1},
    {33, 3, 0, "xyz", 0, 1},
    {34, 1, 0, "", 0, 1},
    {35, 1, 0, "", 0, 1},
    {36, 1, 0, "", 0, 1},
    {37, 3, 0, "xyz", 0, 1},
    {38, 3, 1, "xyz", 0, 1},
    {39, 3, 1, "xyz", 0, 1},
    {40, 3, 1, "xyz", 0, 1},
    {41, 1, 1, "", 0, 1},
    {42, 1, 1, "", 0, 1},
    {43, 1, 1, "", 0, 1},
    {44, 1, 1, "", 0, 1},
    {45, 1, 0, "", 0, 1},
    {46, 1, 0, "", 0, 1},
    {47, 1, 1, "", 0, 1},
    {48, 1, 1, "", 0, 1},
    {49, 1, 1, "", 0, 1},
    {50, 1, 1, "", 0, 1},
    {51, 1, 1, "", 0, 1},
    {52, 1, 1, "", 0, 1},
    {53, 1, 1, "", 0, 1},
    {54, 1, 1, "", 0, 1},
    {55, 1, 1, "", 0, 1},
    {56, 1, 1, "", 0, 1},
    {57, 1, 1, "", 0, 1},
    {58, 1, 1, "", 0, 1},
    {59, 1, 0, "", 0, 1},
    {60, 1, 0, "", 0, 1},
    {61, 1, 0, "", 0, 1},
    {62, 1, 0, "", 0, 1},
    {63, 1, 0, "", 0, 1},
    {64, 1, 0, "", 0, 1},
    {65, 1, 0, "", 0, 1},
    {66, 1, 0, "", 0, 1},
    {67, 1, 0, "", 0, 1},
    {68, 1, 0, "", 0, 1},
    {69, 1, 0, "", 0, 1},
    {70, 1, 0, "", 0, 1},
    {71, 1, 0, "", 0, 1},
    {72, 1, 0, "", 0, 1},
    {73, 1, 0, "", 0, 1},
    {74, 1, 0, "", 0, 1},
    {75, 1, 0, "", 0, 1},
    {76, 1, 0, "", 0, 1},
    {77, 1, 0, "", 0, 1},
    {78, 1, 0, "", 0, 1},
    {79, 1, 0, "", 0, 1},
    {80, 1, 0, "", 0, 1},
    {81, 1, 0, "", 0, 1},
    {82, 1, 0, "", 0, 1},
    {83, 1, 0, "", 0, 1},
    {84, 1, 0, "", 0, 1},
    {85, 1, 0, "", 0, 1},
    {86, 1, 0, "", 0, 1},
    {87, 1, 0, "", 0, 1},
    {88, 1, 0, "", 0, 1},
    {89, 1, 0, "", 0, 1},
    {90, 1, 0, "", 0, 1},
    {91, 1, 0, "", 0, 1},
    {92, 1, 0, "", 0, 1},
    {93, 1, 0, "", 0, 1},
    {94, 1, 0, "", 0, 1},
    {95, 1, 0, "", 0, 1},
    {96, 1, 0, "", 0, 1},
    {97, 1, 0, "", 0, 1},
    {98, 1, 0, "", 0, 1},
    {99, 1, 0, "", 0, 1},
    {100, 1, 0, "", 0, 1},
    {101, 1, 0, "", 0, 1},
    {102, 1, 0, "", 0, 1},
    {103, 1, 0, "", 0, 1},
    {104, 1, 0, "", 0, 1},
    {105, 1, 0, "", 0, 1},
    {106, 1, 0, "", 0, 1},
    {107, 1, 0, "", 0, 1},
    {108, 1, 0, "", 0, 1},
    {109, 1, 0, "", 0, 1},
    {110, 1, 0, "", 0, 1},
    {111, 1, 0, "", 0, 1},
    {112, 1, 0, "", 0, 1},
    {113, 1, 0, "", 0, 1},
    {114, 1, 0, "", 0, 1},
    {115, 1, 0, "", 0, 1},
    {116, 1, 0, "", 0, 1},
    {117, 1, 0, "", 0, 1},
    {118, 1, 0, "", 0, 1},
    {119, 1, 0, "", 0, 1},
    {120, 1, 0, "", 0, 1},
    {121, 1, 0, "", 0, 1},
    {122, 1, 0, "", 0, 1},
    {123, 1, 0, "", 0, 1},
    {124, 3, 0, "xyz", 0, 1},
    {125, 1, 0, "", 0, 1},
    {126, 1, 0, "", 0, 1},
    {127, 1, 0, "", 0, 1},
    {128, 1, 0, "", 0, 1},
    {129, 1, 0, "", 0, 1},
    {130, 1, 0, "", 0, 1},
    {131, 1, 0, "", 0, 1},
    {132, 1, 0, "", 0, 1},
    {133, 1, 0, "", 0, 1},
    {134, 1, 0, "", 0, 1},
    {135, 1, 0, "", 0, 1},
    {136, 1, 0, "", 0, 1},
    {137, 1, 0, "", 0, 1},
    {138, 1, 0, "", 0, 1},
    {139, 1, 0, "", 0, 1},
    {140, 1, 0, "", 0, 1},
    {141, 1, 0, "", 0, 1},
    {142, 1, 0, "", 0, 1},
    {143, 1, 0, "", 0, 1},
    {144, 1, 0, "", 0, 1},
    {145, 1, 0, "", 0, 1},
    {146, 1, 0, "", 0, 1},
    {147, 1, 0, "", 0, 1},
    {148, 1, 0, "", 0, 1},
    {149, 1, 0, "", 0, 1},
    {150, 1, 0, "", 0, 1},
    {151, 1, 0, "", 0, 1},
    {152, 1, 0, "", 0, 1},
    {153, 1, 0, "", 0, 1},
    {154, 1, 0, "", 0, 1},
    {155, 1, 0, "", 0, 1},
    {156, 1, 0, "", 1, 1},
    {157, 1, 0, "", 1, 1},
    {158, 1, 0, "", 1, 1},
    {159, 1, 0, "", 0, 1},
    {160, 1, 0, "", 1, 1},
    {161, 1, 0, "", 1, 1},
    {162, 1, 0, "", 1, 1},
    {163, 1, 0, "", 0, 0},
    {164, 1, 0, "", 0, 0},
    {165, 1, 0, "", 0, 0},
    {166, 1, 0, "", 0, 1},
    {167, 1, 0, "", 1, 1},
    {168, 1, 0, "", 1, 1},
    {169, 1, 0, "", 1, 1},
    {170, 1, 0, "", 1, 1},
    {171, 1, 0, "", 1, 1},
    {172, 1, 0, "", 1, 1},
    {173, 1, 0, "", 1, 1},
    {174, 1, 0, "", 1, 1},
    {175, 1, 0, "", 1, 1},
    {176, 1, 0, "", 1, 1},
    {177, 1, 0, "", 1, 1},
    {178, 1, 0, "", 1, 1},
    {179, 1, 0, "", 1, 1},
    {180, 1, 0, "", 1, 1},
    {181, 1, 0, "", 1, 1},
    {182, 1, 0, "", 1, 1},
    {183, 1, 0, "", 1, 1},
    {184, 1, 0, "", 1, 1},
    {185, 1, 0, "", 1, 1},
    {186, 1, 0, "", 1, 1},
    {187, 1, 0, "", 1, 1},
    {188, 1, 0, "", 1, 1},
    {189, 1, 0, "", 1, 1},
    {190, 1, 0, "", 1, 1},
    {191, 1, 0, "", 1, 1},
    {192, 1, 0, "", 1, 1},
    {193, 1, 0, "", 1, 1},
    {194, 1, 0, "", 1, 1},
    {195, 1, 0, "", 1, 1},
    {196, 1, 0, "", 1, 1},
    {197, 1, 0, "", 1, 1},
    {198, 1, 0, "", 1, 1},
    {199, 1, 0, "", 1, 1},
    {200, 1, 0, "", 1, 1},
    {201, 1, 0, "", 1, 1},
    {202, 1, 0, "", 1, 1},
    {203, 1, 0, "", 0, 1},
    {204, 1, 0, "", 0, 1},
    {205, 1, 0, "", 0, 1},
    {206, 1, 0, "", 0, 1},
    {207, 1, 0, "", 0, 1},
    {208, 1, 0, "", 0, 1},
    {0, 0, 0, "", 0, 0},
};
// clang-format on

std::string getParameterName(MemoryIndex i) {
    return i < kMemoryIndexCount ? std::string(sParameterItemTable[i].name) : std::string();
}

std::string getParameterNameByMemoryIndex(MemoryIndex i) {
    for (ParameterItem const& row : sParameterItemTable) {
        if (row.index == i) {
            return row.name;
        }
    }
    return std::string();
}

IExpression const* getExpression(MemoryIndex i) {
    return i < kMemoryIndexCount ? sParameterItemTable[i].expression : nullptr;
}

std::string getPdbAddressFromMemoryIndex(MemoryIndex i) {
    return getParameterName(i);
}

bool findMemoryIndexByName(std::string_view name, MemoryIndex& out) {
    // Names are unique, so the first row with a name is its only one.
    static std::unordered_map<std::string_view, MemoryIndex> const byName = [] {
        std::unordered_map<std::string_view, MemoryIndex> map;
        for (ParameterItem const& row : sParameterItemTable) {
            if (row.name[0] != '\0') {
                (void)map.emplace(row.name, row.index);
            }
        }
        return map;
    }();
    if (name.empty()) {
        return false;
    }
    auto const it = byName.find(name);
    if (it == byName.end()) {
        return false;
    }
    out = it->second;
    return true;
}

// ---- the parameter model of the OSC face

namespace {

constexpr uint32 kLastRow = kMemoryIndexCount - 1;
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kUnsupported = 0x80000002u;
constexpr uint32 kWrongFormat = 0x80000003u;
constexpr uint32 kInvalidArgument = 0x80000004u;
constexpr uint32 kUnknownAddress = 0x80000005u;
constexpr uint32 kTextBytes = 33;

// The OSC code of a memory-service result.
uint32 toOsc(uint32 r) {
    if (HLIB_FAILED(r)) {
        return herrToOsc(r);
    }
    return r <= 1 ? r : kFail;
}

uint32 rowOf(uint32 index) {
    return getAddressIndex(index);
}

MemoryIndex memoryIndexOf(uint32 row) {
    return sParameterItemTable[row].index;
}

// A secret (the security PIN) can be set over OSC but is never shown there.
bool isWriteOnly(uint32 row) {
    return KRV::KRVAdminPin::isSecretParameter("Component", sParameterItemTable[row].name);
}

// Replaces what a read appended from position from on with the one empty text.
void maskFrom(std::vector<HVariant>& values, size_t from) {
    values.resize(from);
    values.emplace_back(std::string());
}

int32 clampToInt32(double v) {
    if (!(v >= -2147483648.0)) {
        return INT32_MIN;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    return static_cast<int32>(v);
}

MemoryAttribute attributeOf(uint32 componentId, uint32 row) {
    return OakXwProtoMemory::getInstance()->getMemoryAttribute(memoryIndexOf(row), componentId, 0);
}

// Component known, row in the table, (x, y) inside the parameter. The attributes of element 0,
// which the check reads, are handed to the caller when it asks: they cost a database look-up.
uint32 checkAddress(uint32 componentId, uint32 row, uint32 x, uint32 y, MemoryAttribute* attribute = nullptr) {
    if (HLIB_FAILED(OakXwProtoMemory::getInstance()->isValidComponentID(componentId)) || row > kLastRow) {
        return kUnknownAddress;
    }
    MemoryAttribute const a = attributeOf(componentId, row);
    if (x >= a.numX || y >= a.numY) {
        return kUnknownAddress;
    }
    if (attribute != nullptr) {
        *attribute = a;
    }
    return 0;
}

// The row whose memory index is m; false when none is.
bool rowOfMemoryIndex(uint32 m, uint32& row) {
    // Rows mostly stand at their own index.
    if (m <= kLastRow && static_cast<uint32>(sParameterItemTable[m].index) == m) {
        row = m;
        return true;
    }
    for (uint32 r = 0; r <= kLastRow; ++r) {
        if (static_cast<uint32>(sParameterItemTable[r].index) == m) {
            row = r;
            return true;
        }
    }
    return false;
}

// Whether one value can be stored as it is in an element of the given kind: the database would
// turn any other kind into 0 (or refuse it and leave the old value), and a NaN matches nothing.
bool takesAsItIs(uint32 kind, HVariant const& v) {
    switch (kind) {
    case kValueInteger:
        return v.getType() == HVariant::SINT || v.getType() == HVariant::UINT;
    case kValueFloat:
        return v.getType() == HVariant::SINT || v.getType() == HVariant::UINT ||
               (v.getType() == HVariant::FLT && !std::isnan(v.toFloat()));
    case kValueText:
        return v.getType() == HVariant::STR;
    default:
        return v.isValid();
    }
}

// Values the memory service cannot take as they are: a value of another kind than the
// parameter's (a value a text rule refused is invalid), and anything but floats for a parameter
// exchanged in metres. A pair flag after the elements is read by its own rule. A whole number for
// a float parameter is handed on as that float, so that the read-back compares like with like.
// The elements of one parameter share its kind.
bool writable(uint32 row, uint32 kind, std::vector<HVariant>& values) {
    IExpression const* expression = sParameterItemTable[row].expression;
    bool const needsFloats = expression != nullptr && expression->getScaling() != 1;
    size_t const elements = sMemoryItemTable[row].elements;
    for (size_t i = 0; i < values.size(); ++i) {
        HVariant const& v = values[i];
        if (!v.isValid()) {
            return false;
        }
        if (i >= elements) {
            continue;
        }
        if (needsFloats) {
            if (v.getType() != HVariant::FLT || std::isnan(v.toFloat())) {
                return false;
            }
            continue;
        }
        if (!takesAsItIs(kind, v)) {
            return false;
        }
        if (kind == kValueFloat && v.getType() == HVariant::SINT) {
            values[i] = HVariant(static_cast<float>(v.toInt32()));
        } else if (kind == kValueFloat && v.getType() == HVariant::UINT) {
            values[i] = HVariant(static_cast<float>(v.toUInt32()));
        }
    }
    return true;
}

bool isInteger(HVariant const& v) {
    return v.getType() == HVariant::SINT || v.getType() == HVariant::UINT;
}

constexpr char const* kLogicalPositionControl[] = {
    "OBA/Object/AuxSend/On",
    "OBA/Object/AuxSend/Level",
    "OBA/Object/RevSend/On",
    "OBA/Object/RevSend/Level",
    "OBA/Object/SubSend/On",
    "OBA/Object/SubSend/Level",
    "OBA/Object/Zone",
    "OBA/Label/Name",
    "OBA/Label/Color",
    "OBA/Label/Icon",
    "OBA/Label/Type",
    "OBA/Object/Pair",
    "OBA/Solo/On",
    "OBA/MainFader/Level",
    "OBA/Object/LogicalPosition",
    "OBA/Object/SizeH",
    "OBA/Object/SizeV",
};

// A scene's answer: user when its query r succeeded, else empty.
void fillSnapshotAttrib(HOSC::OscSnapshotAttrib& attrib, uint32 r, std::string const& number,
                        std::string const& title, std::string const& comment) {
    (void)attrib.clear();
    if (HLIB_FAILED(r)) {
        attrib.attrib = HOSC::OscSnapshotAttrib::ATTRIB_EMPTY;
        return;
    }
    attrib.numText = number;
    attrib.title = title;
    attrib.comment = comment;
    attrib.attrib = HOSC::OscSnapshotAttrib::ATTRIB_USER;
}

} // namespace

uint32 OakOscParameter::getIndexFromAddress(uint32& index, std::string const& address) const {
    index = 0;
    MemoryIndex row{};
    if (!findMemoryIndexByName(getAddressWithoutPrefix(address), row)) {
        return kUnknownAddress;
    }
    index = toAddressIndexWithComponentId(static_cast<uint32>(row), getComponentId(address));
    return 0;
}

uint32 OakOscParameter::getIndexListFromAddress(std::vector<uint32>& indices,
                                                std::string const& address) const {
    if (getAddressWithoutPrefix(address) != "@LogicalPositionControl") {
        return kUnknownAddress;
    }
    uint32 const componentId = getComponentId(address);
    for (char const* name : kLogicalPositionControl) {
        uint32 index = 0;
        if (HLIB_SUCCEEDED(getIndexFromAddress(index, pdbToOsc(name, componentId)))) {
            indices.push_back(index);
        }
    }
    return 0;
}

uint32 OakOscParameter::getAddress(std::string& address, uint32 index) const {
    uint32 const row = rowOf(index);
    if (row > kLastRow) {
        return kUnknownAddress;
    }
    address = pdbToOsc(sParameterItemTable[row].name, getComponentId(index));
    return 0;
}

uint32 OakOscParameter::getAddressNum() const {
    return kMemoryIndexCount;
}

uint32 OakOscParameter::write(uint8 factor, uint32 componentId, uint32 row, uint32 x, uint32 y,
                              std::vector<HVariant> const& values, uint32 kind) {
    ParameterItem const& item = sParameterItemTable[row];
    std::vector<HVariant> taken = values;
    if (!writable(row, kind, taken)) {
        return kWrongFormat;
    }
    uint32 const r = OakXwProtoMemory::getInstance()->setValues(factor, item.index, componentId, item.name, x,
                                                                y, taken, item.expression);
    if (HLIB_FAILED(r)) {
        return toOsc(r);
    }
    if (HOSC::IOscParameterCallback* cb = callback()) {
        (void)cb->onParameterChanged(factor, row, x, y);
    }
    return toOsc(r);
}

uint32 OakOscParameter::read(std::vector<HVariant>& values, uint8 factor, uint32 componentId, uint32 row,
                             uint32 x, uint32 y) const {
    ParameterItem const& item = sParameterItemTable[row];
    return OakXwProtoMemory::getInstance()->getValues(values, factor, item.index, componentId, item.name, x,
                                                      y);
}

uint32 OakOscParameter::setValue(uint8 factor, uint32 index, uint32 x, uint32 y,
                                 std::vector<HVariant> const& values) {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    MemoryAttribute a;
    uint32 const r = checkAddress(componentId, row, x, y, &a);
    return HLIB_FAILED(r) ? r : write(factor, componentId, row, x, y, values, a.valueType);
}

uint32 OakOscParameter::setValueByMemoryIndex(uint8 factor, uint32 memoryIndex, uint32 x, uint32 y,
                                              std::vector<HVariant> const& values) {
    uint32 const m = getMemoryIndex(memoryIndex);
    uint32 row = 0;
    if (m > kLastRow || !rowOfMemoryIndex(m, row)) {
        return kUnknownAddress;
    }
    uint32 const componentId = getComponentIdFromMemoryIndexWithComponentId(memoryIndex);
    MemoryAttribute a;
    uint32 const r = checkAddress(componentId, row, x, y, &a);
    return HLIB_FAILED(r) ? r : write(factor, componentId, row, x, y, values, a.valueType);
}

uint32 OakOscParameter::setRatio(uint8 factor, uint32 index, uint32 x, uint32 y,
                                 std::vector<HVariant> const& ratios, uint32 resolution) {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    MemoryAttribute a;
    uint32 const r = checkAddress(componentId, row, x, y, &a);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::vector<HVariant> values;
    values.reserve(ratios.size());
    for (HVariant const& ratio : ratios) {
        uint32 const n = ratio.toUInt32();
        if (a.valueType == kValueFloat) {
            // Read as an integer a float range is 0..0: scaled in floating point, it spans the range.
            double v = 0;
            if (resolution >= 2) {
                v = n < resolution - 1 ? a.minValue + (a.maxValue - a.minValue) * n / (resolution - 1) : a.maxValue;
            }
            values.emplace_back(static_cast<float>(v));
            continue;
        }
        int32 v = 0;
        if (resolution >= 2) {
            if (n < resolution - 1) {
                double const range = static_cast<uint32>(a.max) - static_cast<uint32>(a.min);
                double const sum = a.min + range * n / (resolution - 1);
                v = clampToInt32(sum < 0 ? sum - 0.5 : sum + 0.5);
            } else {
                v = a.max;
            }
        }
        values.emplace_back(v);
    }
    return write(factor, componentId, row, x, y, values, a.valueType);
}

uint32 OakOscParameter::incDec(uint8 factor, uint32 index, uint32 x, uint32 y,
                               std::vector<HVariant> const& steps, uint32, uint32) {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    MemoryAttribute a;
    uint32 r = checkAddress(componentId, row, x, y, &a);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (a.valueType == kValueText) {
        return kUnsupported;
    }
    std::vector<HVariant> values;
    r = read(values, factor, componentId, row, x, y);
    if (HLIB_FAILED(r)) {
        return toOsc(r);
    }
    if (steps.size() < values.size()) {
        return kInvalidArgument;
    }
    // A step is a whole number of hundredths of the range: anything else would be taken as 0.
    for (size_t i = 0; i < values.size(); ++i) {
        if (!isInteger(steps[i])) {
            return kWrongFormat;
        }
    }
    // A step is a hundredth of the range, signed; the database clamps the result to the range.
    if (a.valueType == kValueFloat) {
        double const range = a.maxValue - a.minValue;
        for (size_t i = 0; i < values.size(); ++i) {
            double const next = values[i].toDouble() + range * steps[i].toInt32() * 0.01;
            values[i] = HVariant(static_cast<float>(next));
        }
        return write(factor, componentId, row, x, y, values, a.valueType);
    }
    double const range = static_cast<double>(static_cast<int64_t>(a.max) - static_cast<int64_t>(a.min));
    for (size_t i = 0; i < values.size(); ++i) {
        double const next = values[i].toInt32() + range * steps[i].toInt32() * 0.01;
        values[i] = HVariant(clampToInt32(std::trunc(next)));
    }
    return write(factor, componentId, row, x, y, values, a.valueType);
}

uint32 OakOscParameter::setText(uint8 factor, uint32 index, uint32 x, uint32 y,
                                std::vector<HVariant> const& texts) {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    uint32 const r = checkAddress(componentId, row, x, y);
    if (HLIB_FAILED(r)) {
        return r;
    }
    IExpression const* expression = sParameterItemTable[row].expression;
    if (expression == nullptr) {
        return setValue(factor, index, x, y, texts);
    }
    std::vector<HVariant> values;
    values.reserve(texts.size());
    for (HVariant const& text : texts) {
        HVariant value;
        // A refused text leaves the value invalid; the memory service then fails the write.
        (void)expression->fromText(&value, text.toString());
        values.push_back(value);
    }
    return setValue(factor, index, x, y, values);
}

uint32 OakOscParameter::setAttrib(std::vector<HOSC::OscAddressAttrib>&, uint32) {
    return kUnsupported;
}

uint32 OakOscParameter::getValue(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                                 uint32 y) const {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    uint32 r = checkAddress(componentId, row, x, y);
    if (HLIB_FAILED(r)) {
        return r;
    }
    size_t const from = values.size();
    r = read(values, factor, componentId, row, x, y);
    if (HLIB_FAILED(r)) {
        return toOsc(r);
    }
    if (IExpression const* expression = sParameterItemTable[row].expression) {
        if (HLIB_FAILED(expression->toFloat(values))) {
            return kWrongFormat;
        }
    }
    if (isWriteOnly(row)) {
        maskFrom(values, from);
    }
    return toOsc(r);
}

uint32 OakOscParameter::getValueByMemoryIndex(std::vector<HVariant>& values, uint8 factor, uint32 memoryIndex,
                                              uint32 x, uint32 y) const {
    uint32 const m = getMemoryIndex(memoryIndex);
    uint32 row = 0;
    if (m > kLastRow || !rowOfMemoryIndex(m, row)) {
        return kUnknownAddress;
    }
    uint32 const componentId = getComponentIdFromMemoryIndexWithComponentId(memoryIndex);
    return getValue(values, factor, toAddressIndexWithComponentId(row, componentId), x, y);
}

uint32 OakOscParameter::getValueForWriteByMemoryIndex(std::vector<HVariant>& values, uint8 factor,
                                                      uint32 memoryIndex, uint32 x, uint32 y, uint32 first,
                                                      uint32 count) const {
    // Which rows are secrets, and each row's name as a measured text, are fixed: found once.
    struct Row {
        bool secret;
        std::string_view name;
    };
    static std::array<Row, kLastRow + 1> const rows = [] {
        std::array<Row, kLastRow + 1> out{};
        for (uint32 r = 0; r <= kLastRow; ++r) {
            out[r] = Row{isWriteOnly(r), sParameterItemTable[r].name};
        }
        return out;
    }();
    uint32 const m = getMemoryIndex(memoryIndex);
    uint32 row = 0;
    if (m <= kLastRow && rowOfMemoryIndex(m, row) && !rows[row].secret) {
        // The steps of getValue: the fast read checks the component and the position itself and
        // leaves anything else to the whole read below.
        uint32 const componentId = getComponentIdFromMemoryIndexWithComponentId(memoryIndex);
        ParameterItem const& item = sParameterItemTable[row];
        if (OakXwProtoMemory::getInstance()->getValuesForWrite(values, item.index, componentId, rows[row].name, x,
                                                               y, first, count)) {
            if (item.expression != nullptr && HLIB_FAILED(item.expression->toFloat(values))) {
                return kWrongFormat;
            }
            return 0;
        }
    }
    return getValueByMemoryIndex(values, factor, memoryIndex, x, y);
}

uint32 OakOscParameter::setValueFilledByMemoryIndex(std::vector<HVariant>& values, uint8 factor,
                                                    uint32 memoryIndex, uint32 x, uint32 y, uint32 first,
                                                    uint32 count, ValueFill const& fill) {
    uint32 const m = getMemoryIndex(memoryIndex);
    uint32 row = 0;
    if (m <= kLastRow && rowOfMemoryIndex(m, row) && !isWriteOnly(row)) {
        // The read's conversion, the fill, then the write's own check of the values, as the
        // separate steps below take them.
        struct Steps {
            ValueFill const* fill;
            uint32 row;
        } steps{&fill, row};
        OakXwProtoMemory::ElementFill const held{
            [](void* context, std::vector<HVariant>& list, uint32 kind) -> uint32 {
                auto const& s = *static_cast<Steps const*>(context);
                if (IExpression const* expression = sParameterItemTable[s.row].expression) {
                    if (HLIB_FAILED(expression->toFloat(list))) {
                        return kWrongFormat;
                    }
                }
                uint32 const f = s.fill->call(s.fill->context, list);
                if (f != 0) {
                    return f;
                }
                return writable(s.row, kind, list) ? 0 : kWrongFormat;
            },
            &steps};
        uint32 const componentId = getComponentIdFromMemoryIndexWithComponentId(memoryIndex);
        ParameterItem const& item = sParameterItemTable[row];
        uint32 result = 0;
        bool refused = false;
        if (OakXwProtoMemory::getInstance()->setValuesFilled(result, refused, values, factor, item.index, componentId,
                                                             item.name, x, y, first, count, item.expression,
                                                             held)) {
            if (refused || HLIB_FAILED(result)) {
                return refused ? result : toOsc(result);
            }
            if (HOSC::IOscParameterCallback* cb = callback()) {
                (void)cb->onParameterChanged(factor, row, x, y);
            }
            return toOsc(result);
        }
    }
    uint32 const r = getValueForWriteByMemoryIndex(values, factor, memoryIndex, x, y, first, count);
    if (HLIB_FAILED(r)) {
        return r;
    }
    uint32 const f = fill.call(fill.context, values);
    if (f != 0) {
        return f;
    }
    return setValueByMemoryIndex(factor, memoryIndex, x, y, values);
}

uint32 OakOscParameter::getRatio(std::vector<HVariant>& values, uint32 resolution, uint8 factor, uint32 index,
                                 uint32 x, uint32 y) const {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    MemoryAttribute a;
    uint32 r = checkAddress(componentId, row, x, y, &a);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (a.valueType == kValueText) {
        return kUnsupported;
    }
    std::vector<HVariant> stored;
    r = read(stored, factor, componentId, row, x, y);
    if (HLIB_FAILED(r)) {
        return toOsc(r);
    }
    for (HVariant const& v : stored) {
        int32 ratio = 0;
        if (a.valueType == kValueFloat) {
            if (a.maxValue != a.minValue && resolution != 0) {
                double const r = (v.toDouble() - a.minValue) * (resolution - 1) / (a.maxValue - a.minValue);
                ratio = clampToInt32(std::trunc(r + 0.5));
            }
        } else if (a.max != a.min && resolution != 0) {
            auto const offset =
                static_cast<int32>(static_cast<uint32>(v.toInt32()) - static_cast<uint32>(a.min));
            double const range = static_cast<uint32>(a.max) - static_cast<uint32>(a.min);
            ratio = clampToInt32(std::trunc(static_cast<double>(offset) * (resolution - 1) / range + 0.5));
        }
        values.emplace_back(ratio);
    }
    return toOsc(r);
}

uint32 OakOscParameter::getText(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                                uint32 y) const {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    MemoryAttribute a;
    uint32 r = checkAddress(componentId, row, x, y, &a);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::vector<HVariant> stored;
    r = read(stored, factor, componentId, row, x, y);
    if (HLIB_FAILED(r)) {
        return toOsc(r);
    }
    if (isWriteOnly(row)) {
        maskFrom(values, values.size());
        return toOsc(r);
    }
    IExpression const* expression = sParameterItemTable[row].expression;
    for (HVariant const& v : stored) {
        char text[kTextBytes] = {};
        if (expression != nullptr) {
            (void)expression->toText(text, kTextBytes, v);
        } else if (a.valueType == kValueInteger) {
            (void)std::snprintf(text, sizeof text, "%d", v.toInt32());
        } else if (a.valueType == kValueFloat) {
            (void)std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v.toFloat()));
        } else {
            char const* s = v.toString();
            (void)std::snprintf(text, sizeof text, "%s", s != nullptr ? s : "");
        }
        // Cut at a character boundary: the buffer may have ended inside one.
        values.emplace_back(truncateUTF8(std::string(text), kTextBytes - 1));
    }
    return toOsc(r);
}

uint32 OakOscParameter::getAttrib(std::vector<HOSC::OscAddressAttrib>& attribs, uint32 index) const {
    uint32 const componentId = getComponentId(index);
    uint32 const row = rowOf(index);
    if (HLIB_FAILED(OakXwProtoMemory::getInstance()->isValidComponentID(componentId)) || row > kLastRow) {
        return kUnknownAddress;
    }
    MemoryAttribute const a = attributeOf(componentId, row);
    for (uint32 e = 0; e < a.elements; ++e) {
        HOSC::OscAddressAttrib attrib;
        attrib.name = sParameterItemTable[row].name;
        attrib.xNum = a.numX;
        attrib.yNum = a.numY;
        attrib.min = a.min;
        attrib.max = a.max;
        attrib.defaultValue = HVariant(0);
        attrib.unit = "";
        attrib.type = a.valueType == kValueText    ? HOSC::OscAddressAttrib::TYPE_STRING
                      : a.valueType == kValueFloat ? HOSC::OscAddressAttrib::TYPE_ANY
                                                   : HOSC::OscAddressAttrib::TYPE_INTEGER;
        attrib.uiType = HOSC::OscAddressAttrib::UI_ANY;
        attrib.access =
            a.oscReadOnly != 0 ? HOSC::OscAddressAttrib::ACCESS_R : HOSC::OscAddressAttrib::ACCESS_RW;
        attrib.scaling = static_cast<int32>(a.scaling);
        attribs.push_back(attrib);
    }
    return 0;
}

uint32 OakOscParameter::getSnapshotNum(std::string const& category) const {
    uint32 const componentId = getComponentId(category);
    return componentId == 0 ? 0 : getValidSceneNum(componentId);
}

uint32 OakOscParameter::getSnapshotAttrib(HOSC::OscSnapshotAttrib& attrib, std::string const& category,
                                          uint32 index) const {
    uint32 const componentId = getComponentId(category);
    if (componentId == 0) {
        return kInvalidArgument;
    }
    std::string name;
    std::string title;
    std::string comment;
    uint32 const r = getSnapshotEntry(componentId, index, name, title, comment);
    fillSnapshotAttrib(attrib, r, name, title, comment);
    return 0;
}

uint32 OakOscParameter::getSnapshotAttrib(HOSC::OscSnapshotAttrib& attrib, std::string const& category,
                                          std::string const& name) const {
    uint32 const componentId = getComponentId(category);
    if (componentId == 0) {
        return kInvalidArgument;
    }
    std::string title;
    std::string comment;
    uint32 const r = getSnapshotInfo(componentId, name.c_str(), title, comment);
    fillSnapshotAttrib(attrib, r, name, title, comment);
    return 0;
}

uint32 OakOscParameter::getCurrentSnapshot(std::string& name, bool& modified,
                                           std::string const& category) const {
    uint32 const componentId = getComponentId(category);
    if (componentId == 0) {
        return kInvalidArgument;
    }
    if (HLIB_FAILED(OAK::getCurrentSnapshot(componentId, name, modified))) {
        name.clear();
        modified = false;
    }
    return 0;
}

uint32 OakOscParameter::recallSnapshot(uint8 factor, std::string const& category, std::string const& name) {
    uint32 const componentId = getComponentId(category);
    if (componentId == 0) {
        return kInvalidArgument;
    }
    return HLIB_FAILED(sendMessageRecall(componentId, name.c_str(), factor)) ? kFail : 0;
}

uint32 OakOscParameter::updateSnapshot(uint8 factor, std::string const& category, std::string const& name) {
    uint32 const componentId = getComponentId(category);
    if (componentId == 0) {
        return kInvalidArgument;
    }
    return HLIB_FAILED(sendMessageStore(componentId, name.c_str(), "", "", factor)) ? kFail : 0;
}

uint32 OakOscParameter::parameterChanged(uint32 componentId, std::string const& address, uint32 x, uint32 y,
                                         uint8 factor) {
    uint32 index = 0;
    uint32 const r = getIndexFromAddress(index, pdbToOsc(address, componentId));
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (sParameterItemTable[rowOf(index)].visible == 0 &&
        !OakThreadCommon::getInstance()->emitAllHOSCNotify()) {
        return 0;
    }
    if (HOSC::IOscParameterCallback* cb = callback()) {
        (void)cb->onFoundDirty(factor, index, x, y);
    }
    return 0;
}

} // namespace OAK
