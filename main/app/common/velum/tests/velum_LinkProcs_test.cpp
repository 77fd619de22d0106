/*
 * Writes source parameters at component U and checks what arrives in the internal components,
 * which sit at U plus an offset. Before each fixture test the world is rebuilt, update() is run on
 * VelumParameterProc and the record of writes is cleared, so changed() shows the effect of the
 * test's own steps. Order matters, because a source given the value it already holds does not run
 * its links. Later tests call the link procedures directly, to reach inputs they refuse and
 * conversion entries the write tests skip. The last test checks the two text lookups and needs no
 * components.
 */
#include "pdb_Defs.h"
#include "velum_LinkProc.h"
#include "velum_TestWorld.h"
#include "velum_VelumParameterProc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace velum_test;

namespace {

// Direct calls to the procedures are compared with this exact value. Writes through the database
// are checked against 0 or with HLIB_FAILED instead.
constexpr uint32 E_FAIL = 0x80000000u;

// The links of U run through the database's write path.
struct Links : ::testing::Test {
    void SetUp() override {
        // Each test starts from the world as built: a value an earlier test (or repeat) left in a
        // source would not be written again, and its links would not run.
        resetComponents();
        // forget() has to come last: it drops what was recorded while the world was being set up,
        // so that changed() starts out empty.
        applicationType("");
        ASSERT_EQ(0u, KRV::VelumParameterProc::getInstance().update());
        forget();
    }
    // GoogleTest runs this after a failed ASSERT as well, so an aborted test still gets its
    // clear() before the next update().
    void TearDown() override { (void)KRV::VelumParameterProc::getInstance().clear(); }

    // What changed in the internal components, as (offset, address, x, y).
    static std::set<std::tuple<uint32, std::string, uint32, uint32>> changed() {
        // Being a set, this counts an element written twice once and loses the order of writes.
        // Values are left out, so tests read them back separately. The source's own write at U is
        // recorded too and has to be skipped.
        std::set<std::tuple<uint32, std::string, uint32, uint32>> out;
        for (Written const& w : written()) {
            if (std::get<0>(w) != U) {
                out.insert({std::get<0>(w) - U, std::get<1>(w), std::get<2>(w), std::get<3>(w)});
            }
        }
        return out;
    }
    static uint32 atU(uint32 offset, char const* address, uint32 x, uint32 y) {
        return read(U + offset, address, x, y).toUInt32();
    }
};

TEST_F(Links, ObjectFaderSpreadsOverInternalComponents) {
    // Object 40 gives 40 / 32 = 1, so component 19 + 1, and 40 mod 32 = 8 as the x there.
    // Comparing the whole set also proves that no other element was touched.
    ASSERT_EQ(0u, writeS(U, "OBA/Object/Fader/Level", 40, 0, -500));
    // U+19 holds objects 0..31, U+20 objects 32..63.
    EXPECT_EQ(changed(), (std::set<std::tuple<uint32, std::string, uint32, uint32>>{{20, "Level", 8, 0}}));
    EXPECT_EQ(read(U + 20, "Level", 8, 0).toInt32(), -500);
}

TEST_F(Links, PreRouterPatchesBySource) {
    // Puts the source at a known 0 so that the write of 1 below is a real change. It may hold 0
    // already, so the result is checked for failure and not for 0.
    ASSERT_FALSE(HLIB_FAILED(writeU(U, "AuxOut/Source", 0, 0, 0)));
    resetTargets({{27, "Patch"}, {28, "Patch"}});
    ASSERT_EQ(0u, writeU(U, "AuxOut/Source", 0, 0, 1));
    for (uint32 k = 0; k < kInternalY; ++k) {
        // Source s gives element k the patch s * kInternalY + 1 + k: source 1 starts at kInternalY
        // + 1, and source 0 further down starts at 1. Patches therefore count from 1 and the two
        // sources' ranges do not overlap.
        EXPECT_EQ(atU(27, "Patch", 0, k), kInternalY + 1 + k) << k;
        EXPECT_EQ(atU(28, "Patch", 0, k), kInternalY + 1 + k) << k;
    }
    ASSERT_EQ(0u, writeU(U, "AuxOut/Source", 0, 0, 0));
    for (uint32 k = 0; k < kInternalY; ++k) {
        EXPECT_EQ(atU(27, "Patch", 0, k), 1 + k) << k;
    }
    // Both source values wrote the same elements, so the set holds kInternalY elements for each of
    // the two components and not twice that.
    EXPECT_EQ(changed().size(), 2 * kInternalY);
}

TEST_F(Links, ConversionsThroughTheWritePath) {
    struct Case {
        char const* name;
        char const* source;
        uint32 x;
        HVariant value;
        uint32 offset;
        char const* target;
        uint32 tx, ty;
        uint32 want;
    };
    // Each row names one target out of those its source feeds. Negative results are given as
    // uint32(-900) and the like because atU() reads unsigned. Where a source appears twice, x or
    // the value differs, so the second write is a change too: the speaker position is written at 5
    // for the swapped target, element (0, 5), and at 6 for the straight one, element (6, 0).
    Case const cases[] = {
        {"filter type 14", "AuxOut/HPF/Type", 0, u32(14), 343, "FilterType", 0, 0, 19},
        {"filter type 2", "AuxOut/LPF/Type", 0, u32(2), 342, "FilterType", 0, 0, 3},
        {"roll-off word", "OBA/Object/Precision", 0, text("SlightlyLow"), 33, "RollOff", 0, 0, uint32(-900)},
        {"decay x 100", "OBA/Object/DistanceAttenuation", 0, s32(-3), 48, "Decay", 0, 0, uint32(-300)},
        {"room size x 10", "3DRev/RoomSize", 0, u32(7), 83, "RoomSize", 0, 0, 70},
        {"zone 32 to layer", "3DRev/Zone", 0, u32(32), 105, "LayerID", 0, 0, 31},
        {"zone 1 to layer 0", "3DRev/Zone", 0, u32(1), 100, "LayerID", 0, 0, 0},
        {"speaker position swaps x and y", "OBA/Speaker/Position@xyz@y", 5, s32(123), 31, "OutputPositionY",
         0, 5, 123},
        {"speaker position straight", "OBA/Speaker/Position@xyz@y", 6, s32(124), 85, "SpeakerPositionY", 6, 0,
         124},
        {"subwoofer by Y", "OBA/Subwoofer/Position@xyz@z", 3, s32(77), 110, "SpeakerPositionZ", 0, 3, 77},
        {"oscillator to speakers", "Oscillator/SendAssign/ToSpeaker", 4, u32(1), 141, "Patch", 0, 4, 1},
        {"band Q x 10", "SpeakerOut/PEQ1/Q", 2, u32(141), 155, "Q", 2, 0, 1410},
    };
    for (auto const& c : cases) {
        // The target is reset first so that the value read back comes from this row's write and
        // not from an earlier one.
        resetTargets({{c.offset, c.target}});
        ASSERT_FALSE(HLIB_FAILED(write(U, c.source, c.x, 0, c.value))) << c.name;
        EXPECT_EQ(atU(c.offset, c.target, c.tx, c.ty), c.want) << c.name;
    }
}

TEST_F(Links, RollOffWordsAreExact) {
    ASSERT_EQ(0u, writeText(U, "OBA/Object/Precision", 0, 0, "SlightlyHigh"));
    for (uint32 o = 29; o <= 36; ++o) {
        EXPECT_EQ(read(U + o, "RollOff", 0, 0).toInt32(), -1100) << o;
    }
    ASSERT_EQ(0u, writeText(U, "OBA/Object/Precision", 0, 0, "Moderate"));
    EXPECT_EQ(read(U + 29, "RollOff", 0, 0).toInt32(), -1000);
    // The match is case-sensitive. A text that matches no word still results in a write, of 0, so
    // -1000 does not stay behind. A value that is no text at all is refused instead, as the direct
    // calls below show.
    ASSERT_EQ(0u, writeText(U, "OBA/Object/Precision", 0, 0, "moderate"));
    EXPECT_EQ(read(U + 36, "RollOff", 0, 0).toInt32(), 0);
}

TEST_F(Links, ObjectZoneToSubwoofersIsZeroOrOne) {
    struct Case {
        uint32 zone;
        uint32 subwoofer;
    } const cases[] = {{5, 1}, {0, 0}, {1, 1}, {32, 1}};
    // Components 29 and 69 receive the zone number unchanged, while 48 receives 0 for zone 0 and 1
    // for the others: zone 5 arrives as 5, 5 and 1. Object 3 stays in the first component of each
    // block, since 3 / 32 = 0.
    for (auto const& c : cases) {
        ASSERT_FALSE(HLIB_FAILED(writeU(U, "OBA/Object/Zone", 3, 0, c.zone))) << c.zone;
        EXPECT_EQ(atU(29, "InputLayer", 3, 0), c.zone) << c.zone;
        EXPECT_EQ(atU(69, "InputLayer", 3, 0), c.zone) << c.zone;
        EXPECT_EQ(atU(48, "InputLayer", 3, 0), c.subwoofer) << c.zone;
    }
}

TEST_F(Links, MainFaderReachesEveryX) {
    ASSERT_EQ(0u, writeS(U, "OBA/MainFader/Level", 0, 0, -700));
    std::set<uint32> offsets;
    uint32 count = 0;
    for (auto const& [offset, address, x, y] : changed()) {
        EXPECT_EQ(address, "Level");
        EXPECT_EQ(y, 0u);
        offsets.insert(offset);
        ++count;
    }
    // Four components, four more and one make nine. With y fixed at 0 and duplicates removed by
    // the set, a count of 9 * kInternalX means that every x of every one of them was written.
    EXPECT_EQ(offsets, (std::set<uint32>{143, 144, 145, 146, 290, 291, 292, 293, 340}));
    EXPECT_EQ(count, 9 * kInternalX);
}

TEST_F(Links, EqualiserBankCopiesAndInactiveBank) {
    // Bank 2 of channel 3 holds its own values; selecting it copies the whole bank.
    ASSERT_EQ(0u, writeU(U, "SpeakerOut/PEQ2/On", 3, 0, 1));
    // The attenuation belongs to the bank but ends up in another component: it is read back as
    // Level at 151, while the band values go to 155.
    ASSERT_EQ(0u, writeS(U, "SpeakerOut/PEQ2/ATT", 3, 0, -600));
    for (uint32 b = 0; b < 8; ++b) {
        ASSERT_FALSE(
            HLIB_FAILED(writeText(U, "SpeakerOut/PEQ2/Type", 3, b, b == 2 ? "H.SHELF 12dB/Oct" : "LPF")));
        ASSERT_FALSE(HLIB_FAILED(writeU(U, "SpeakerOut/PEQ2/Freq", 3, b, 1000 + b)));
        ASSERT_FALSE(HLIB_FAILED(writeS(U, "SpeakerOut/PEQ2/Gain", 3, b, -100 - int32(b))));
        ASSERT_FALSE(HLIB_FAILED(writeU(U, "SpeakerOut/PEQ2/Q", 3, b, 100 + b)));
        ASSERT_FALSE(HLIB_FAILED(writeU(U, "SpeakerOut/PEQ2/Bypass", 3, b, b % 2)));
    }
    EXPECT_TRUE(changed().empty()); // bank 1 is active: nothing reached the internals

    // The selector counts from 0, so 1 means bank 2. This single write has to bring over
    // everything stored above, as none of it was passed on at the time.
    ASSERT_EQ(0u, writeU(U, "SpeakerOut/PEQ/Select", 3, 0, 1));
    EXPECT_EQ(atU(155, "On", 3, 0), 1u);
    EXPECT_EQ(read(U + 151, "Level", 3, 0).toInt32(), -600);
    for (uint32 b = 0; b < 8; ++b) {
        // The copy converts just as single writes do: "H.SHELF 12dB/Oct" becomes 4, "LPF" becomes
        // 6, and Q is multiplied by 10, so band 2 goes from 102 to 1020.
        EXPECT_EQ(atU(155, "Type", 3, b), b == 2 ? 4u : 6u) << b;
        EXPECT_EQ(atU(155, "Frequency", 3, b), 1000 + b) << b;
        EXPECT_EQ(read(U + 155, "Gain", 3, b).toInt32(), -100 - int32(b)) << b;
        EXPECT_EQ(atU(155, "Q", 3, b), (100 + b) * 10) << b;
        EXPECT_EQ(atU(155, "Bypass", 3, b), b % 2) << b;
    }
    // Selecting a bank for channel 3 must leave the other channels alone, as each channel has its
    // own selector at its x.
    for (auto const& [offset, address, x, y] : changed()) {
        EXPECT_TRUE(offset == 155 || offset == 151) << offset;
        EXPECT_EQ(x, 3u);
    }

    // Bank 1 is now inactive.
    forget();
    ASSERT_EQ(0u, writeS(U, "SpeakerOut/PEQ1/Gain", 3, 5, 600));
    EXPECT_TRUE(changed().empty());
    // Back to bank 1: copied in full, the new gain with it; an unknown type text is type 7.
    ASSERT_EQ(0u, writeText(U, "SpeakerOut/PEQ1/Type", 3, 1, "Notch"));
    ASSERT_EQ(0u, writeU(U, "SpeakerOut/PEQ/Select", 3, 0, 0));
    EXPECT_EQ(read(U + 155, "Gain", 3, 5).toInt32(), 600);
    EXPECT_EQ(atU(155, "Type", 3, 1), 7u);
    EXPECT_EQ(atU(155, "Type", 3, 0), 0u); // "PEQ"
    EXPECT_EQ(atU(155, "Q", 3, 0), 1400u); // the default 140
    // The active bank's single writes now go through.
    ASSERT_EQ(0u, writeU(U, "SpeakerOut/PEQ1/Q", 3, 0, 63));
    EXPECT_EQ(atU(155, "Q", 3, 0), 630u);
    ASSERT_EQ(0u, writeText(U, "SpeakerOut/PEQ1/Type", 3, 0, "H.SHELF 12dB/Oct"));
    EXPECT_EQ(atU(155, "Type", 3, 0), 4u);
}

TEST_F(Links, ReverbPatternRoomsAndImpulseResponses) {
    // Moves the pattern off "Cathedral" in case it is held already, so that the next write is a
    // change and runs the links.
    ASSERT_FALSE(HLIB_FAILED(writeText(U, "3DRev/Pattern", 0, 0, "Small Concert Hall")));
    ASSERT_EQ(0u, writeText(U, "3DRev/Pattern", 0, 0, "Cathedral"));
    for (uint32 o : {69u, 76u, 83u, 87u}) {
        EXPECT_EQ(atU(o, "RoomID", 0, 0), 5u) << o;
    }
    for (uint32 k = 0; k < 5; ++k) {
        // The numbers tested fit blocks laid out by room: 121 + 5 * room + k at component 80 and
        // 186 + 8 * room + k at 99. For Cathedral, room 5, these start at 146 and 226; for Recital
        // Hall, room 0, at 121 and at 186, whose last entry is 193.
        EXPECT_EQ(atU(80, "IRSelect", k, 0), 146 + k) << k;
    }
    for (uint32 k = 0; k < 8; ++k) {
        EXPECT_EQ(atU(99, "IRSelect", k, 0), 226 + k) << k;
    }
    ASSERT_EQ(0u, writeText(U, "3DRev/Pattern", 0, 0, "Recital Hall"));
    EXPECT_EQ(atU(80, "IRSelect", 0, 0), 121u);
    EXPECT_EQ(atU(99, "IRSelect", 7, 0), 193u);
    forget();
    // The source accepts the text and the write returns 0 although the links refuse it. A link's
    // failure does not show in the result of the write, so the empty set is the evidence here.
    ASSERT_EQ(0u, writeText(U, "3DRev/Pattern", 0, 0, "cathedral"));
    EXPECT_TRUE(changed().empty());
}

TEST_F(Links, ReverbWeightsByX) {
    ASSERT_EQ(0u, writeS(U, "3DRev/GainWeight", 1, 0, 42));
    ASSERT_EQ(0u, writeS(U, "3DRev/DelayWeight", 2, 0, -42));
    std::set<std::tuple<uint32, std::string, uint32, uint32>> want;
    // The source's x picks the target address and not the element: 1 stands for the RF weight and
    // 2 for the BT weight, and both land at (0, 0) of the four components.
    for (uint32 o = 102; o <= 105; ++o) {
        want.insert({o, "GainWeightRF", 0, 0});
        want.insert({o, "DelayWeightBT", 0, 0});
    }
    EXPECT_EQ(changed(), want);
    EXPECT_EQ(read(U + 104, "GainWeightRF", 0, 0).toInt32(), 42);
    EXPECT_EQ(read(U + 104, "DelayWeightBT", 0, 0).toInt32(), -42);
}

TEST_F(Links, TheFadeTimeShadowRunsNoLink) {
    PDB::IParameterDB& ft = componentFT();
    ASSERT_EQ(0u, ft.setSInt32(ft.getAddressId(PDB::UniqId(U), "OBA/Object/Fader/Level"), 1, 0, -900, 255));
    EXPECT_TRUE(changed().empty());
    PDB::ParameterStrategy const* strategy =
        ft.componentInfo(ft.getComponentIndex(PDB::UniqId(U))).parameterStrategy();
    ASSERT_NE(strategy, nullptr);
    uint32 const c = ft.getComponentIndex(PDB::UniqId(U));
    uint32 const a = ft.getAddressIndex(PDB::UniqId(U), "OBA/Object/Fader/Level");
    // Calls the strategy by hand with the database from componentFT(), so the check does not
    // depend on whether that database's writes get as far as the strategy. It has to report
    // success and still write nothing.
    EXPECT_EQ(strategy->linkParameterProc(ft, c, a, 1, 0, ft.paramInfo(c, a), s32(-800), s32(-900), 255), 0u);
    EXPECT_TRUE(changed().empty());
}

// The procedures called directly, with values the write path never hands them.
TEST_F(Links, ProceduresRefuseWhatTheyCannotConvert) {
    PDB::IParameterDB& db = component();
    PDB::UniqId const missing(U + 999);
    struct Case {
        char const* name;
        KRV::LinkParameterProcFunc proc;
        uint32 offset;
        char const* address;
        HVariant value;
    };
    // The reasons for refusal differ: a number past the filter map's last entry 14, a value
    // without text, a room name in the wrong case, and a target offset that belongs to no
    // equaliser.
    Case const cases[] = {
        {"filter type 15", &KRV::linkParameterProc_FilterType, 343, "FilterType", u32(15)},
        {"roll-off without text", &KRV::linkParameterProc_RollOff, 29, "RollOff", u32(1)},
        {"pattern in lower case (room)", &KRV::linkParameterProc_3DRevPatternToRoomID, 69, "RoomID",
         text("cathedral")},
        {"pattern in lower case (FIR)", &KRV::linkParameterProc_3DRevPatternToIRSelectFIR, 80, "IRSelect",
         text("cathedral")},
        {"pattern in lower case (SREV)", &KRV::linkParameterProc_3DRevPatternToIRSelectSREV, 99, "IRSelect",
         text("cathedral")},
        {"pattern without text", &KRV::linkParameterProc_3DRevPatternToRoomID, 69, "RoomID", u32(5)},
        {"equaliser of no group", &KRV::linkParameterProc_PEQ1, 19, "Gain", s32(1)},
        {"a weight past the third", &KRV::linkParameterProc_3DRevGainWeight, 102, "", s32(1)},
    };
    for (auto const& c : cases) {
        // There are three weights, x 0 to 2, so 3 is the first x out of range. The other rows fail
        // at x 0 already.
        uint32 const x = std::string(c.name) == "a weight past the third" ? 3 : 0;
        EXPECT_EQ(c.proc(U, db, PDB::UniqId(U + c.offset), c.address, x, 0, c.value, 255), E_FAIL) << c.name;
    }
    // Target components without a valid description.
    for (KRV::LinkParameterProcFunc f :
         {&KRV::linkParameterProc_FacadeX_To_CptId_X, &KRV::linkParameterProc_FacadeX_To_CptId_Y_SwapXY,
          &KRV::linkParameterProc_Swfr_Zone, &KRV::linkParameterProc_PreRouter}) {
        EXPECT_EQ(f(U, db, missing, "Level", 0, 0, u32(1), 255), E_FAIL);
    }
    EXPECT_TRUE(changed().empty());
    // A write the target lacks fails inside the database; a parameter of size 0 gets no write.
    EXPECT_TRUE(HLIB_FAILED(
        KRV::linkParameterProc_Default(U, db, PDB::UniqId(U + 19), "Nothing", 0, 0, u32(1), 255)));
    // With no valid target the loop over x has nothing to visit, so these two report success,
    // unlike the four procedures above, which return E_FAIL for the same missing component.
    EXPECT_EQ(KRV::linkParameterProc_ToAllX(U, db, missing, "Level", 0, 0, u32(1), 255), 0u);
    EXPECT_EQ(KRV::linkParameterProc_MultiplyBy10ToAllX(U, db, missing, "Level", 0, 0, u32(1), 255), 0u);
}

TEST_F(Links, ProceduresDirectly) {
    PDB::IParameterDB& db = component();
    PDB::UniqId const t(U + 30);
    // The filter-type map, every entry.
    uint32 const map[15] = {0, 1, 3, 7, 10, 14, 17, 4, 8, 11, 15, 18, 5, 12, 19};
    for (uint32 n = 0; n < 15; ++n) {
        EXPECT_EQ(KRV::linkParameterProc_FilterType(U, db, t, "FilterType", 1, 2, u32(n), 255), 0u) << n;
        EXPECT_EQ(read(U + 30, "FilterType", 1, 2).toUInt32(), map[n]) << n;
    }
    EXPECT_EQ(KRV::linkParameterProc_Decay(U, db, t, "Decay", 1, 2, s32(-6), 255), 0u);
    EXPECT_EQ(read(U + 30, "Decay", 1, 2).toInt32(), -600);
    EXPECT_EQ(KRV::linkParameterProc_MultiplyBy10(U, db, t, "RoomSize", 1, 2, u32(20), 255), 0u);
    EXPECT_EQ(read(U + 30, "RoomSize", 1, 2).toInt32(), 200);
    // The x passed in does not limit the write: every x of row 4 receives -3 * 10 = -30, and y is
    // kept.
    EXPECT_EQ(KRV::linkParameterProc_MultiplyBy10ToAllX(U, db, t, "RampTime", 0, 4, s32(-3), 255), 0u);
    for (uint32 x = 0; x < kInternalX; ++x) {
        EXPECT_EQ(read(U + 30, "RampTime", x, 4).toInt32(), -30) << x;
    }
    EXPECT_EQ(KRV::linkParameterProc_SwapXY(U, db, t, "Width", 2, 9, u32(5), 255), 0u);
    EXPECT_EQ(read(U + 30, "Width", 9, 2).toUInt32(), 5u);
    // x 37 of a source spread by the targets' Y size (16): component T + 2, at (y, 37 mod 16).
    EXPECT_EQ(KRV::linkParameterProc_FacadeX_To_CptId_Y_SwapXY(U, db, t, "Width", 37, 1, u32(6), 255), 0u);
    EXPECT_EQ(read(U + 32, "Width", 1, 5).toUInt32(), 6u);
    // A float has no integer value: multiplied, it is 0.
    HVariant f;
    (void)f.setFloat(2.5f);
    // The element still holds -600 from the earlier call, so reading 0 shows that the float led to
    // a write and was not refused.
    EXPECT_EQ(KRV::linkParameterProc_Decay(U, db, t, "Decay", 1, 2, f, 255), 0u);
    EXPECT_EQ(read(U + 30, "Decay", 1, 2).toInt32(), 0);
}

TEST(LinkNames, BandTypesAndRoomPatterns) {
    struct Band {
        char const* text;
        uint32 index;
    } const bands[] = {
        {"PEQ", 0},
        {"L.SHELF 6dB/Oct", 1},
        {"L.SHELF 12dB/Oct", 2},
        {"H.SHELF 6dB/Oct", 3},
        {"H.SHELF 12dB/Oct", 4},
        {"HPF", 5},
        {"LPF", 6},
        {"peq", 7},
        {"", 7},
        {nullptr, 7},
    };
    // Index 7 is the answer to a null, empty or unknown text. The lookup has no failure result, so
    // callers cannot tell these cases apart.
    for (auto const& b : bands) {
        EXPECT_EQ(KRV::bandTypeToIndex(b.text), b.index) << (b.text ? b.text : "(null)");
    }
    struct Room {
        char const* text;
        uint32 result;
        unsigned int room;
    } const rooms[] = {
        {"Recital Hall", 0, 0},        {"Small Concert Hall", 0, 1},
        {"Small Symphony Hall", 0, 2}, {"Large Concert Hall", 0, 3},
        {"Large Symphony Hall", 0, 4}, {"Cathedral", 0, 5},
        {"Cathedral ", E_FAIL, 0},     {"", E_FAIL, 0},
    };
    for (auto const& r : rooms) {
        // 99 is no room number, so a 0 after a failed lookup shows that the function itself
        // cleared the output. "Cathedral " with its trailing space is such a case: the match must
        // be exact.
        unsigned int room = 99;
        EXPECT_EQ(KRV::patternToRoomID(r.text, &room), r.result) << r.text;
        EXPECT_EQ(room, r.room) << r.text;
    }
    unsigned int room = 99;
    EXPECT_EQ(KRV::patternToRoomID(nullptr, &room), E_FAIL);
    // A null text differs from an unknown one: it is refused before the output is touched, so 99
    // remains.
    EXPECT_EQ(room, 99u);
    EXPECT_EQ(KRV::patternToRoomID("Cathedral", nullptr), E_FAIL);
}

} // namespace
