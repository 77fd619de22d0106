/*
 * Holds the link table to a readable list of 125 rows, once by its contents and once by its
 * effect. parse() turns a row's text into single links. The first test compares these with the
 * table entry by entry, using kindOf() to name each procedure. The second writes every source
 * once, and compares the components and addresses that were written with what reached() predicts
 * from the same links. For that sweep the right equaliser bank must be active and the new value
 * must differ from the held one, which selectBankFor() and newValue() see to.
 */
#include "pdb_Defs.h"
#include "velum_LinkProc.h"
#include "velum_TestWorld.h"
#include "velum_VelumParameterProc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace velum_test;

namespace {

// The link table as the design lists it: per source address, its procedures, the target offsets
// ("+a to +b" a range) and the target address.
struct DesignRow {
    // The source's address at component U, which also has to exist in the component's descriptor.
    char const* source;
    // Groups are separated by semicolons, each made of a procedure name, its offsets and one
    // quoted address. The order counts, since the n-th link parsed is compared with the n-th entry
    // of the table row.
    char const* links;
};

// Rows stand in the table's own order, as both are walked with one index. A link added to the
// table needs its row at the same place here, and the count of 125 changed in both tests.
DesignRow const kDesign[] = {
    {"AuxOut/Source", "PreRouter +27, +28 \"Patch\""},
    {"AuxOut/Fader/Level", "Default +341 \"Level\""},
    {"AuxOut/Fader/On", "Default +341 \"On\""},
    {"AuxOut/HPF/On", "Default +343 \"On\""},
    {"AuxOut/HPF/Freq", "Default +343 \"Frequency\""},
    {"AuxOut/HPF/Type", "FilterType +343 \"FilterType\""},
    {"AuxOut/LPF/On", "Default +342 \"On\""},
    {"AuxOut/LPF/Freq", "Default +342 \"Frequency\""},
    {"AuxOut/LPF/Type", "FilterType +342 \"FilterType\""},
    {"OBA/Solo/On_Internal", "FacadeX_To_CptId_X +11 \"On\""},
    {"OBA/Object/Fader/Level", "FacadeX_To_CptId_X +19 \"Level\""},
    {"OBA/Object/Fader/On", "FacadeX_To_CptId_X +19 \"On\""},
    {"OBA/Object/AuxSend/On", "FacadeX_To_CptId_X +122 \"On\""},
    {"OBA/Object/AuxSend/Level", "FacadeX_To_CptId_X +122 \"Level\""},
    {"OBA/Object/RevSend/On", "FacadeX_To_CptId_X +61 \"On\""},
    {"OBA/Object/RevSend/Level", "FacadeX_To_CptId_X +61 \"Level\""},
    {"OBA/Object/XYmode", "FacadeX_To_CptId_X +29, +48, +69 \"2DMode\""},
    {"OBA/Object/Zone", "FacadeX_To_CptId_X +29 \"InputLayer\"; Swfr_Zone +48 \"InputLayer\"; "
                        "FacadeX_To_CptId_X +69 \"InputLayer\""},
    {"OBA/Object/DistanceAttenuation", "Decay +29 to +36, +48 to +55 \"Decay\""},
    {"OBA/Object/Precision", "RollOff +29 to +36 \"RollOff\""},
    {"OBA/MainFader/Level", "ToAllX +143 to +146, +290 to +293, +340 \"Level\""},
    {"OBA/MainFader/On", "ToAllX +143 to +146, +290 to +293, +340 \"On\""},
    {"OBA/Speaker/Position@xyz@x", "SwapXY +29 to +36 \"OutputPositionX\"; Default +83 to +87 "
                                   "\"SpeakerPositionX\"; SwapXY +100, +102 to +105 \"SpeakerPositionX\""},
    {"OBA/Speaker/Position@xyz@y", "SwapXY +29 to +36 \"OutputPositionY\"; Default +83 to +87 "
                                   "\"SpeakerPositionY\"; SwapXY +100, +102 to +105 \"SpeakerPositionY\""},
    {"OBA/Speaker/Position@xyz@z", "SwapXY +29 to +36 \"OutputPositionZ\"; Default +83 to +87 "
                                   "\"SpeakerPositionZ\"; SwapXY +100, +102 to +105 \"SpeakerPositionZ\""},
    {"OBA/Speaker/Zone/Layer1", "SwapXY +29 to +36 \"OutputLayer1\"; Default +83 to +87 \"SpeakerLayer1\"; "
                                "SwapXY +100, +102 to +105 \"SpeakerLayer1\""},
    {"OBA/Speaker/Zone/Layer2", "SwapXY +29 to +36 \"OutputLayer2\"; Default +83 to +87 \"SpeakerLayer2\"; "
                                "SwapXY +100, +102 to +105 \"SpeakerLayer2\""},
    {"OBA/Subwoofer/Position@xyz@x",
     "SwapXY +48 to +55 \"OutputPositionX\"; FacadeX_To_CptId_Y_SwapXY +110 \"SpeakerPositionX\""},
    {"OBA/Subwoofer/Position@xyz@y",
     "SwapXY +48 to +55 \"OutputPositionY\"; FacadeX_To_CptId_Y_SwapXY +110 \"SpeakerPositionY\""},
    {"OBA/Subwoofer/Position@xyz@z",
     "SwapXY +48 to +55 \"OutputPositionZ\"; FacadeX_To_CptId_Y_SwapXY +110 \"SpeakerPositionZ\""},
    {"OBA/Object/PhysicalPosition@xyz@x", "FacadeX_To_CptId_X +29, +48, +69 \"InputPositionX\""},
    {"OBA/Object/PhysicalPosition@xyz@y", "FacadeX_To_CptId_X +29, +48, +69 \"InputPositionY\""},
    {"OBA/Object/PhysicalPosition@xyz@z", "FacadeX_To_CptId_X +29, +48, +69 \"InputPositionZ\""},
    {"OBA/Object/SizeH", "FacadeX_To_CptId_X +29, +48 \"SizeH\""},
    {"OBA/Object/SizeV", "FacadeX_To_CptId_X +29, +48 \"SizeV\""},
    {"OBA/Object/SubSend/Level", "FacadeX_To_CptId_X +40 \"Level\""},
    {"OBA/Object/SubSend/On", "FacadeX_To_CptId_X +40 \"On\""},
    {"Oscillator/Level", "Default +139 \"Level\""},
    {"Oscillator/VariFrequency", "Default +139 \"VariFrequency\""},
    {"Oscillator/Waveform", "Default +139 \"Waveform\""},
    {"Oscillator/HPF/Frequency", "Default +139 \"HPF/Frequency\""},
    {"Oscillator/HPF/On", "Default +139 \"HPF/On\""},
    {"Oscillator/LPF/Frequency", "Default +139 \"LPF/Frequency\""},
    {"Oscillator/LPF/On", "Default +139 \"LPF/On\""},
    {"Oscillator/Width", "Default +139 \"Width\""},
    {"Oscillator/Interval", "Default +139 \"Interval\""},
    {"Oscillator/On", "Default +139 \"On\""},
    {"Oscillator/SendAssign/ToSpeaker", "SwapXY +141 \"Patch\""},
    {"Oscillator/SendAssign/ToSubwoofer", "SwapXY +288 \"Patch\""},
    {"Oscillator/SendAssign/ToAuxOut", "Default +338 \"Patch\""},
    {"Oscillator/Reference/On", "Default +345 \"On\""},
    {"SpeakerOut/PEQ/Select", "PEQSelect +155 \"SpeakerOut\""},
    {"SpeakerOut/PEQ1/On", "PEQ1 +155 \"On\""},
    {"SpeakerOut/PEQ1/ATT", "PEQ1 +151 \"Level\""},
    {"SpeakerOut/PEQ1/Type", "PEQ1 +155 \"Type\""},
    {"SpeakerOut/PEQ1/Freq", "PEQ1 +155 \"Frequency\""},
    {"SpeakerOut/PEQ1/Gain", "PEQ1 +155 \"Gain\""},
    {"SpeakerOut/PEQ1/Q", "PEQ1 +155 \"Q\""},
    {"SpeakerOut/PEQ1/Bypass", "PEQ1 +155 \"Bypass\""},
    {"SpeakerOut/PEQ2/On", "PEQ2 +155 \"On\""},
    {"SpeakerOut/PEQ2/ATT", "PEQ2 +151 \"Level\""},
    {"SpeakerOut/PEQ2/Type", "PEQ2 +155 \"Type\""},
    {"SpeakerOut/PEQ2/Freq", "PEQ2 +155 \"Frequency\""},
    {"SpeakerOut/PEQ2/Gain", "PEQ2 +155 \"Gain\""},
    {"SpeakerOut/PEQ2/Q", "PEQ2 +155 \"Q\""},
    {"SpeakerOut/PEQ2/Bypass", "PEQ2 +155 \"Bypass\""},
    {"SpeakerOut/Delay/On", "FacadeX_To_CptId_X +219 \"On\""},
    {"SpeakerOut/Delay/Time", "FacadeX_To_CptId_X +219 \"DelayTime\""},
    {"SpeakerOut/Solo/On_Internal", "FacadeX_To_CptId_X +151 \"On\""},
    {"SpeakerOut/Fader/Level", "FacadeX_To_CptId_X +147 \"Level\""},
    {"SpeakerOut/Fader/On", "FacadeX_To_CptId_X +147 \"On\""},
    {"SubwooferOut/PEQ/Select", "PEQSelect +302 \"SubwooferOut\""},
    {"SubwooferOut/PEQ1/On", "PEQ1 +302 \"On\""},
    {"SubwooferOut/PEQ1/ATT", "PEQ1 +298 \"Level\""},
    {"SubwooferOut/PEQ1/Type", "PEQ1 +302 \"Type\""},
    {"SubwooferOut/PEQ1/Freq", "PEQ1 +302 \"Frequency\""},
    {"SubwooferOut/PEQ1/Gain", "PEQ1 +302 \"Gain\""},
    {"SubwooferOut/PEQ1/Q", "PEQ1 +302 \"Q\""},
    {"SubwooferOut/PEQ1/Bypass", "PEQ1 +302 \"Bypass\""},
    {"SubwooferOut/PEQ2/On", "PEQ2 +302 \"On\""},
    {"SubwooferOut/PEQ2/ATT", "PEQ2 +298 \"Level\""},
    {"SubwooferOut/PEQ2/Type", "PEQ2 +302 \"Type\""},
    {"SubwooferOut/PEQ2/Freq", "PEQ2 +302 \"Frequency\""},
    {"SubwooferOut/PEQ2/Gain", "PEQ2 +302 \"Gain\""},
    {"SubwooferOut/PEQ2/Q", "PEQ2 +302 \"Q\""},
    {"SubwooferOut/PEQ2/Bypass", "PEQ2 +302 \"Bypass\""},
    {"SubwooferOut/Delay/On", "FacadeX_To_CptId_X +318 \"On\""},
    {"SubwooferOut/Delay/Time", "FacadeX_To_CptId_X +318 \"DelayTime\""},
    {"SubwooferOut/Solo/On_Internal", "FacadeX_To_CptId_X +298 \"On\""},
    {"SubwooferOut/Fader/Level", "FacadeX_To_CptId_X +294 \"Level\""},
    {"SubwooferOut/Fader/On", "FacadeX_To_CptId_X +294 \"On\"; SwapXY +48 to +55 \"OutputLayer1\"; "
                              "FacadeX_To_CptId_Y_SwapXY +110 \"SpeakerLayer1\""},
    {"3DRev/Pattern", "3DRevPatternToRoomID +69 to +76, +83 to +87 \"RoomID\"; 3DRevPatternToIRSelectFIR +80 "
                      "\"IRSelect\"; 3DRevPatternToIRSelectSREV +99 \"IRSelect\""},
    {"3DRev/Center@xyz@x", "Default +69 to +76, +83 to +87, +100 \"RoomCenterPositionX\""},
    {"3DRev/Center@xyz@y", "Default +69 to +76, +83 to +87, +100 \"RoomCenterPositionY\""},
    {"3DRev/Center@xyz@z", "Default +69 to +76, +83 to +87, +100 \"RoomCenterPositionZ\""},
    {"3DRev/RoomSize",
     "MultiplyBy10 +69 to +76, +83 to +87 \"RoomSize\"; MultiplyBy10ToAllX +99 \"RoomSize\""},
    {"3DRev/PreDelay", "Default +81, +96 \"DelayTime\""},
    {"3DRev/FadeInTime", "Default +99 \"RampTime\""},
    {"3DRev/Decay", "Default +99 \"ReverbRatio\""},
    {"3DRev/ERGain", "Default +82 \"Level\""},
    {"3DRev/RevGain", "Default +97 \"Level\""},
    {"3DRev/GainWeight", "3DRevGainWeight +102 to +105 \"\""},
    {"3DRev/DelayWeight", "3DRevDelayWeight +102 to +105 \"\""},
    {"3DRev/GainShape", "Default +102 to +105 \"GainShape\""},
    {"3DRev/DelayShape", "Default +102 to +105 \"DelayShape\""},
    {"3DRev/Zone", "3DRevZoneToLayerID +83 to +87, +100, +102 to +105 \"LayerID\""},
    {"3DRev/MainFader/Level", "Default +106 to +109, +118 to +121 \"Level\""},
    {"3DRev/MainFader/On", "Default +106 to +109, +118 to +121 \"On\""},
    {"3DRev/PEQ/Select", "PEQSelect +79, +95 \"3DRev\""},
    {"3DRev/PEQ1/On", "PEQ1 +79, +95 \"On\""},
    {"3DRev/PEQ1/ATT", "PEQ1 +78, +94 \"Level\""},
    {"3DRev/PEQ1/Type", "PEQ1 +79, +95 \"Type\""},
    {"3DRev/PEQ1/Freq", "PEQ1 +79, +95 \"Frequency\""},
    {"3DRev/PEQ1/Gain", "PEQ1 +79, +95 \"Gain\""},
    {"3DRev/PEQ1/Q", "PEQ1 +79, +95 \"Q\""},
    {"3DRev/PEQ1/Bypass", "PEQ1 +79, +95 \"Bypass\""},
    {"3DRev/PEQ2/On", "PEQ2 +79, +95 \"On\""},
    {"3DRev/PEQ2/ATT", "PEQ2 +78, +94 \"Level\""},
    {"3DRev/PEQ2/Type", "PEQ2 +79, +95 \"Type\""},
    {"3DRev/PEQ2/Freq", "PEQ2 +79, +95 \"Frequency\""},
    {"3DRev/PEQ2/Gain", "PEQ2 +79, +95 \"Gain\""},
    {"3DRev/PEQ2/Q", "PEQ2 +79, +95 \"Q\""},
    {"3DRev/PEQ2/Bypass", "PEQ2 +79, +95 \"Bypass\""},
    {"3DRev/SubSend/Level", "Default +114 to +117 \"Level\""},
    {"3DRev/SubSend/On", "Default +114 to +117 \"On\""},
};

// One procedure applied to one target component. A range in the text becomes several of these,
// alike but for the offset.
struct Link {
    std::string kind;
    uint32 offset;
    std::string address;
};

// Expands a row's text in reading order: "Decay +29 to +36, +48 to +55" gives 16 links, 29 to 36
// first and then 48 to 55. It returns a value, so it has to use EXPECT, as GoogleTest's ASSERT
// macros need a void function.
std::vector<Link> parse(std::string const& links) {
    std::vector<Link> out;
    std::stringstream segments(links);
    std::string segment;
    // The backslash before the closing quote is needed: a bracket followed directly by a quote
    // would end the raw string there. The address may be empty, as it is for the two reverb
    // weights.
    std::regex const shape(R"(\s*(\S+) (.*?) "(.*)\"\s*)");
    std::regex const range(R"(\+(\d+) to \+(\d+))");
    std::regex const single(R"(\+(\d+))");
    while (std::getline(segments, segment, ';')) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(segment, m, shape)) << segment;
        std::stringstream offsets(m[2].str());
        std::string part;
        while (std::getline(offsets, part, ',')) {
            // Offsets after a comma start with a space, which the patterns below do not allow.
            // Trimming must come before the match, because the match results point into this
            // string.
            part.erase(0, part.find_first_not_of(' '));
            std::smatch o;
            if (std::regex_match(part, o, range)) {
                // Both ends of a range belong to it, so "+83 to +87" yields five links.
                for (uint32 v = std::stoul(o[1]); v <= std::stoul(o[2]); ++v) {
                    out.push_back({m[1], v, m[3]});
                }
            } else {
                EXPECT_TRUE(std::regex_match(part, o, single)) << part;
                out.push_back({m[1], static_cast<uint32>(std::stoul(o[1])), m[3]});
            }
        }
    }
    return out;
}

using Pair = std::pair<uint32, std::string>;

// Gives the component that takes an equaliser's attenuation as its Level. It knows the four
// equalisers 79, 95, 155 and 302, and any offset other than the first three yields 298, so it must
// be called with one of these four.
uint32 levelOf(uint32 equaliser) {
    return equaliser == 79 ? 78 : equaliser == 95 ? 94 : equaliser == 155 ? 151 : 298;
}

// What a write at x reaches: most procedures write their own target address; the bank copy
// writes the whole band set and the level, the weights pick their address by x.
std::set<Pair> reached(std::vector<Link> const& links, uint32 x) {
    std::set<Pair> out;
    // Indexed by the source's x, which must therefore be 0 to 2. The sweep passes 0 or 1, so a
    // gain weight written at 1 is expected at "GainWeightRF".
    char const* const rf[3] = {"LR", "RF", "BT"};
    for (Link const& l : links) {
        // The address in such a row, for example "SpeakerOut", names the group whose bank is
        // copied and is not itself written. One link stands for seven addresses, so the reverb's
        // selector with its two equalisers expects 14 pairs.
        if (l.kind == "PEQSelect") {
            for (char const* a : {"On", "Type", "Frequency", "Gain", "Q", "Bypass"}) {
                out.insert({l.offset, a});
            }
            out.insert({levelOf(l.offset), "Level"});
        } else if (l.kind == "3DRevGainWeight") {
            out.insert({l.offset, std::string("GainWeight") + rf[x]});
        } else if (l.kind == "3DRevDelayWeight") {
            out.insert({l.offset, std::string("DelayWeight") + rf[x]});
        } else {
            out.insert({l.offset, l.address});
        }
    }
    return out;
}

// Finds a procedure's name by comparing function pointers, so that a mismatch prints as words. A
// new procedure must be entered here before the list can use its name.
std::string kindOf(KRV::LinkParameterProcFunc f) {
    struct Named {
        KRV::LinkParameterProcFunc f;
        char const* name;
    } static const kNames[] = {
        {&KRV::linkParameterProc_Default, "Default"},
        {&KRV::linkParameterProc_SwapXY, "SwapXY"},
        {&KRV::linkParameterProc_FilterType, "FilterType"},
        {&KRV::linkParameterProc_FacadeX_To_CptId_X, "FacadeX_To_CptId_X"},
        {&KRV::linkParameterProc_FacadeX_To_CptId_Y_SwapXY, "FacadeX_To_CptId_Y_SwapXY"},
        {&KRV::linkParameterProc_Swfr_Zone, "Swfr_Zone"},
        {&KRV::linkParameterProc_Decay, "Decay"},
        {&KRV::linkParameterProc_RollOff, "RollOff"},
        {&KRV::linkParameterProc_ToAllX, "ToAllX"},
        {&KRV::linkParameterProc_MultiplyBy10, "MultiplyBy10"},
        {&KRV::linkParameterProc_MultiplyBy10ToAllX, "MultiplyBy10ToAllX"},
        {&KRV::linkParameterProc_PreRouter, "PreRouter"},
        {&KRV::linkParameterProc_PEQ1, "PEQ1"},
        {&KRV::linkParameterProc_PEQ2, "PEQ2"},
        {&KRV::linkParameterProc_PEQSelect, "PEQSelect"},
        {&KRV::linkParameterProc_3DRevPatternToRoomID, "3DRevPatternToRoomID"},
        {&KRV::linkParameterProc_3DRevPatternToIRSelectFIR, "3DRevPatternToIRSelectFIR"},
        {&KRV::linkParameterProc_3DRevPatternToIRSelectSREV, "3DRevPatternToIRSelectSREV"},
        {&KRV::linkParameterProc_3DRevGainWeight, "3DRevGainWeight"},
        {&KRV::linkParameterProc_3DRevDelayWeight, "3DRevDelayWeight"},
        {&KRV::linkParameterProc_3DRevZoneToLayerID, "3DRevZoneToLayerID"},
    };
    for (Named const& n : kNames) {
        if (n.f == f) {
            return n.name;
        }
    }
    // No row of the list uses this name, so a procedure that is not entered above makes the
    // comparison fail.
    return "?";
}

TEST(LinkTable, MatchesTheDesignRowByRow) {
    // Both sizes are asserted before the loop, which indexes the list and the table up to 125 and
    // would run past the end of a shorter one.
    ASSERT_EQ(std::size(kDesign), 125u);
    ASSERT_EQ(KRV::kLinkProcTableSize, 125u);
    for (uint32 r = 0; r < 125; ++r) {
        KRV::LinkProc const& row = KRV::gJuniperLinkProcTable[r];
        EXPECT_STREQ(row.source, kDesign[r].source) << r;
        std::vector<Link> const want = parse(kDesign[r].links);
        // The longest rows are those for the speaker's position and zone layers: 8 components from
        // 29 to 36, 5 from 83 to 87, and 100 with 102 to 105, which makes 18.
        EXPECT_LE(want.size(), 18u) << r;
        for (uint32 e = 0; e < KRV::LinkProc::kEntryNum; ++e) {
            KRV::LinkProcEntry const& entry = row.entries[e];
            // Entries after a row's last link must have a null procedure, so a surplus link in the
            // table fails here.
            if (e >= want.size()) {
                EXPECT_EQ(entry.proc, nullptr) << r << " " << e;
                continue;
            }
            ASSERT_NE(entry.proc, nullptr) << r << " " << e;
            EXPECT_EQ(kindOf(entry.proc), want[e].kind) << r << " " << e;
            EXPECT_EQ(entry.offset, want[e].offset) << r << " " << e;
            EXPECT_STREQ(entry.address, want[e].address.c_str()) << r << " " << e;
        }
        // Every source exists in the component library's descriptor.
        EXPECT_NE(addressIndex(U, row.source), 0xFFFFFFFFu) << row.source;
        // The null table is read at the same 125 indices, so it must have at least as many rows as
        // the real one.
        EXPECT_EQ(KRV::gNullTable[r].source, nullptr);
        EXPECT_EQ(KRV::gNullTable[r].entries[0].proc, nullptr);
    }
    EXPECT_EQ(KRV::getLinkProcTable(32), KRV::gJuniperLinkProcTable);
    EXPECT_EQ(KRV::getLinkProcTable(64), KRV::gJuniperLinkProcTable);
    EXPECT_EQ(KRV::getLinkProcTable(128), KRV::gJuniperLinkProcTable);
    // 33 and 127 sit next to accepted numbers and still get the null table, so the number is
    // matched exactly and not rounded to the nearest size.
    for (uint32 n : {0u, 1u, 16u, 33u, 127u, 256u}) {
        EXPECT_EQ(KRV::getLinkProcTable(n), KRV::gNullTable) << n;
    }
}

// A value of the source's type that differs from what it holds.
HVariant newValue(char const* source, uint32 x, uint32 y) {
    // Room and roll-off sources get real words, not arbitrary text: an unknown room name makes its
    // links refuse, and then no target would be written.
    std::string const s = source;
    HVariant const current = read(U, source, x, y);
    // Texts: the first of two that the element does not hold already (an earlier test, or an
    // earlier repeat, may have left either).
    auto other = [&](char const* a, char const* b) { return text(current == text(a) ? b : a); };
    if (s == "3DRev/Pattern") {
        return other("Cathedral", "Recital Hall");
    }
    if (s == "OBA/Object/Precision") {
        return other("High", "Moderate");
    }
    // The type check is needed because the address alone does not decide: the equaliser types are
    // texts, while "AuxOut/HPF/Type" is a number and takes its new value from the range below.
    if (s.find("/Type") != std::string::npos && current.getType() == HVariant::STR) {
        return other("HPF", "LPF");
    }
    HVariant min, max;
    PDB::IParameterDB& db = component();
    EXPECT_EQ(0u, db.getRange(min, max, db.getAddressId(PDB::UniqId(U), source), x, y)) << source;
    // Takes the upper end of the range unless it is held already, then the lower end. Comparing as
    // unsigned is enough for negative levels too, since only equality matters.
    return current.toUInt32() != max.toUInt32() ? max : min;
}

// Only the active bank reaches the internal components: select the bank a row belongs to.
void selectBankFor(std::string const& source, uint32 x) {
    for (char const* group : {"SpeakerOut", "SubwooferOut", "3DRev"}) {
        for (uint32 bank : {1u, 2u}) {
            // The closing slash and the bank number keep the selector itself from matching:
            // "SpeakerOut/PEQ/Select" does not begin with "SpeakerOut/PEQ1/". For
            // "SpeakerOut/PEQ2/Q" the selector is set to 2 - 1 = 1 at the same x.
            std::string const prefix = std::string(group) + "/PEQ" + std::to_string(bank) + "/";
            if (source.rfind(prefix, 0) == 0) {
                (void)writeU(U, (std::string(group) + "/PEQ/Select").c_str(), x, 0, bank - 1);
            }
        }
    }
}

TEST(LinkTable, SweepWritesExactlyTheDesignedTargets) {
    // This test has no fixture, so it sets the application type and pairs update() with clear() by
    // itself. Sources may hold values from other tests, which newValue() allows for.
    applicationType("");
    KRV::VelumParameterProc& proc = KRV::VelumParameterProc::getInstance();
    ASSERT_EQ(0u, proc.update());
    PDB::IParameterDB& db = component();
    for (uint32 r = 0; r < 125; ++r) {
        char const* source = kDesign[r].source;
        PDB::ParameterInfo const& info = db.paramInfo(db.getAddressId(PDB::UniqId(U), source));
        // Index 1 tells x from y where the parameter has both, yet stays in the first component of
        // a block: 1 / 32 = 0, so an object's fader is expected at the listed offset 19 and not at
        // 20.
        uint32 const x = info.xSize() > 1 ? 1 : 0;
        uint32 const y = info.ySize() > 1 ? 1 : 0;
        std::set<Pair> const want = reached(parse(kDesign[r].links), x);

        // Selecting a bank copies it into the targets, so it has to happen before they are set to
        // their defaults and before the record is cleared.
        selectBankFor(source, x);
        for (Pair const& p : want) {
            (void)db.setDefault(db.getComponentIndex(PDB::UniqId(U + p.first)),
                                db.getAddressIndex(PDB::UniqId(U + p.first), p.second.c_str()), 255);
        }
        // Drops the writes made by the bank selection and the defaults, leaving the row's own
        // write to be compared.
        forget();
        uint32 const r1 = write(U, source, x, y, newValue(source, x, y));
        EXPECT_FALSE(HLIB_FAILED(r1)) << source;

        // Element positions are dropped, so a procedure that fills many elements counts once for
        // each component and address. The swapped or straight order of x and y is covered by the
        // procedure names in the test above.
        std::set<Pair> got;
        bool sourceWritten = false;
        for (Written const& w : written()) {
            if (std::get<0>(w) == U) {
                sourceWritten = sourceWritten || std::get<1>(w) == source;
                continue;
            }
            got.insert({std::get<0>(w) - U, std::get<1>(w)});
        }
        // Shows that the new value really was a change. Without it, a row whose source did not
        // move would look like one with broken links.
        EXPECT_TRUE(sourceWritten) << source;
        // Equality of the sets works both ways: a designed target that was missed fails, and so
        // does a write to a component or address the row does not list.
        EXPECT_EQ(got, want) << "row " << r << " " << source;
    }
    ASSERT_EQ(0u, proc.clear());
}

} // namespace
