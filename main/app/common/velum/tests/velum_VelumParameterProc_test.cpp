/*
 * Exercises the links that carry a write on the object component into its internal components: how
 * the link index is built and cleared, when stored values are reflected again, and what strategy,
 * presets and meter copies go with it. The tests share the databases of the test world, the single
 * parameter procedure and the single facade collection. A test that needs links therefore starts
 * with update(), and the fixture clears the procedure afterwards. The usual course is update,
 * reset the targets, act, then compare what written() reports.
 */
#include "hlib_TestHooks.h"
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_Config.h"
#include "pdb_Defs.h"
#include "pdb_PresetContentsList.h"
#include "preset_PresetFacadeCollection.h"
#include "preset_TestEnv.h"
#include "tms_TestThread.h"
#include "velum_PDBParameterStrategyForVelum.h"
#include "velum_TestWorld.h"
#include "velum_VelumMeter.h"
#include "velum_VelumParameterProc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace velum_test;

namespace {

// An object component too narrow for links: 16 objects.
constexpr uint32 V = 5000;

// Adds V on the first call; 0xFFFFFFFF is the index answered for an unknown component. Nothing
// takes V out again, so it is still there for the tests that follow.
void addNarrowComponent() {
    PDB::IParameterDB& db = component();
    if (db.getComponentIndex(PDB::UniqId(V)) == 0xFFFFFFFFu) {
        ASSERT_EQ(0u, db.addComponent(PDB::UniqId(V), "Velum", 1, 16, 8, 0));
    }
}

// The defaulted comparison lets whole lists of messages be compared, order included.
struct Sent {
    std::string command;
    std::string name;
    uint32 id;
    bool operator==(Sent const&) const = default;
};

// What the thread has received once n messages have come; then forgets them.
std::vector<Sent> sent(tms_test::TestThread& thread, size_t n) {
    // Messages arrive from another thread, hence the wait. It ends at n or more, and every message
    // present is returned, so a surplus one makes the caller's comparison fail.
    EXPECT_TRUE(tms_test::eventually([&] { return thread.received().size() >= n; }));
    std::vector<Sent> out;
    for (TMS::AbstractMessage const& m : thread.received()) {
        EXPECT_EQ(m.messageId(), 0u);
        EXPECT_EQ(m.arguments().size(), 3u);
        out.push_back({m.data("CommandName").toStdString(), m.data("ComponentName").toStdString(),
                       m.data("ComponentId").toUInt32()});
    }
    thread.clearReceived();
    return out;
}

// The procedure is one object for the whole process. Clearing it after each test drops the links,
// the component list and the scene facades, so the next test starts from an empty state.
struct VelumProc : ::testing::Test {
    KRV::VelumParameterProc& proc = KRV::VelumParameterProc::getInstance();
    void SetUp() override { applicationType(""); }
    void TearDown() override {
        (void)proc.clear();
        applicationType("");
    }
};

// Follows the link index, the component list, the facades and the meter messages through two
// updates, two removals and a clear. The thread must be named "DSPMeter" and run before the first
// update, as the messages go to it.
TEST_F(VelumProc, UpdateRebuildsEveryObjectComponent) {
    addNarrowComponent();
    tms_test::TestThread meter{20};
    ASSERT_EQ(0u, meter.initialize("DSPMeter", 0, 0, 0x4000, 0x10000, 20, 0,
                                   TMS::AbstractMessage::getNullDataMap()));
    ASSERT_EQ(0u, meter.waitStatus(TMS::STOP));
    ASSERT_EQ(0u, meter.start(TMS::AbstractMessage::getNullDataMap()));
    KRV::PresetFacadeCollection& facades = KRV::PresetFacadeCollection::getInstance();
    // The collection is shared by the process, so the test checks differences from this count
    // instead of absolute sizes.
    uint32 const facadesBefore = facades.size();

    // Clears the recorded debug breaks, so that the 125 counted below belong to this update.
    hlib_test::resetHooks();
    ASSERT_EQ(0u, proc.update());
    EXPECT_EQ(proc.componentList(), (std::vector<uint32>{U, V}));
    EXPECT_EQ(proc.linkIndexSize(), 125u);            // the narrow component gets no links...
    EXPECT_EQ(hlib_test::debugBreaks().size(), 125u); // ...and a debug break per row
    // ...but its scene presets and its meter copies all the same.
    EXPECT_FALSE(facades.get(U, "Scene").isNull());
    EXPECT_FALSE(facades.get(V, "Scene").isNull());
    EXPECT_EQ(facades.size(), facadesBefore + 2);
    EXPECT_TRUE(std::filesystem::is_directory("UserData/5000/Scene"));
    EXPECT_EQ(facades.get(U, "Scene").contentsList().itemNum(), 59u);
    EXPECT_EQ(sent(meter, 2), (std::vector<Sent>{{"RegisterMeterCopyProc", "Velum", U},
                                                 {"RegisterMeterCopyProc", "Velum", V}}));

    // An update first removes what is registered and then adds it again: two unregister messages
    // come before two register messages, and the sizes stay as they were instead of doubling.
    ASSERT_EQ(0u, proc.update());
    EXPECT_EQ(proc.componentList(), (std::vector<uint32>{U, V}));
    EXPECT_EQ(proc.linkIndexSize(), 125u);
    EXPECT_EQ(facades.size(), facadesBefore + 2);
    EXPECT_EQ(sent(meter, 4), (std::vector<Sent>{{"UnregisterMeterCopyProc", "Velum", U},
                                                 {"UnregisterMeterCopyProc", "Velum", V},
                                                 {"RegisterMeterCopyProc", "Velum", U},
                                                 {"RegisterMeterCopyProc", "Velum", V}}));

    PDB::IParameterDB& db = component();
    // hasLinkParameterProc takes database indices, not unique ids, so both have to be looked up
    // first.
    uint32 const cU = db.getComponentIndex(PDB::UniqId(U));
    uint32 const cV = db.getComponentIndex(PDB::UniqId(V));
    EXPECT_TRUE(proc.hasLinkParameterProc(cU, addressIndex(U, "OBA/Object/Fader/Level")));
    EXPECT_TRUE(proc.hasLinkParameterProc(cU, addressIndex(U, "3DRev/SubSend/On")));
    EXPECT_FALSE(proc.hasLinkParameterProc(cU, addressIndex(U, "OBA/Label/Name")));
    EXPECT_FALSE(proc.hasLinkParameterProc(cV, addressIndex(V, "OBA/Object/Fader/Level")));
    // The index that a failed component lookup answers must give a plain false.
    EXPECT_FALSE(proc.hasLinkParameterProc(0xFFFFFFFFu, 0));

    // The 125 rows all belonged to U, as V got none, so the index is empty while V stays in the
    // component list.
    ASSERT_EQ(0u, proc.remove(U));
    EXPECT_EQ(proc.linkIndexSize(), 0u);
    EXPECT_EQ(proc.componentList(), (std::vector<uint32>{V}));
    EXPECT_TRUE(facades.get(U, "Scene").isNull());
    EXPECT_EQ(facades.size(), facadesBefore + 1);
    // A component without entries: the null facade stays, nothing else changes.
    ASSERT_EQ(0u, proc.remove(U + 1));
    EXPECT_EQ(facades.size(), facadesBefore + 1);
    EXPECT_EQ(0u, proc.clear());
    EXPECT_TRUE(proc.componentList().empty());
    EXPECT_EQ(facades.size(), facadesBefore);
    // One message for each remove call, even for U + 1, which had no entries, and one from clear
    // for V, the last component left.
    EXPECT_EQ(sent(meter, 3), (std::vector<Sent>{{"UnregisterMeterCopyProc", "Velum", U},
                                                 {"UnregisterMeterCopyProc", "Velum", U + 1},
                                                 {"UnregisterMeterCopyProc", "Velum", V}}));
    (void)meter.release();
    (void)meter.waitForRelease();
}

// Adding U twice leaves 125 rows, not 250, but puts U into the component list twice. The facade
// counts differently from the list: the first remove empties the list, and it takes a second one
// to make the facade go.
TEST_F(VelumProc, AddKeepsTheRowAnAddressHasAlready) {
    ASSERT_EQ(0u, proc.add(U, 128));
    ASSERT_EQ(0u, proc.add(U, 64));
    EXPECT_EQ(proc.linkIndexSize(), 125u);
    EXPECT_EQ(proc.componentList(), (std::vector<uint32>{U, U}));
    ASSERT_EQ(0u, proc.remove(U)); // every occurrence, but one facade
    EXPECT_TRUE(proc.componentList().empty());
    EXPECT_FALSE(KRV::PresetFacadeCollection::getInstance().get(U, "Scene").isNull());
    ASSERT_EQ(0u, proc.remove(U));
    EXPECT_TRUE(KRV::PresetFacadeCollection::getInstance().get(U, "Scene").isNull());
}

// The "Level" writes that reach the object faders' components U+19 ... U+22.
uint32 objectFaderWrites(std::vector<Written> const& w) {
    uint32 n = 0;
    for (auto const& [uid, address, x, y] : w) {
        // The whole chain of conditions selects between 1 and 0, so a "Level" outside the four
        // fader components, or another address inside them, adds nothing.
        n += uid >= U + 19 && uid <= U + 22 && address == "Level" ? 1 : 0;
    }
    return n;
}

// Reflection is triggered without any write to the sources, so whatever written() reports comes
// from links run with the values U holds at that moment.
TEST_F(VelumProc, ReflectAllRerunsEveryLinkSource) {
    ASSERT_EQ(0u, proc.update());
    (void)writeText(U, "3DRev/Pattern", 0, 0, "Cathedral"); // a pattern the links know
    // written() reports changed elements, so a target that already held the reflected value would
    // not show. Setting the targets to their default, a value no link writes, makes every
    // reflected write visible.
    std::vector<std::pair<uint32, std::string>> reset = targets(19, 22, "Level");
    for (std::pair<uint32, std::string> const& t :
         std::vector<std::pair<uint32, std::string>>{{341, "On"},
                                                     {27, "Patch"},
                                                     {343, "FilterType"},
                                                     {69, "RoomID"},
                                                     {80, "IRSelect"},
                                                     {83, "LayerID"},
                                                     {102, "GainWeightBT"},
                                                     {102, "DelayWeightLR"},
                                                     {155, "Q"},
                                                     {83, "SpeakerPositionZ"}}) {
        reset.push_back(t);
    }
    resetTargets(reset);
    ASSERT_EQ(0u, proc.reflectParameterAll(U));
    std::vector<Written> const w = written();
    // One write for each of the 128 objects, spread over the four fader components.
    EXPECT_EQ(objectFaderWrites(w), 128u);
    std::set<std::string> addresses;
    for (auto const& [uid, address, x, y] : w) {
        addresses.insert(address);
    }
    // Every internal address a link reaches with the current values; "Patch" of the router too.
    for (char const* a : {"Level", "On", "Patch", "FilterType", "RoomID", "IRSelect", "LayerID",
                          "GainWeightBT", "DelayWeightLR", "Q", "SpeakerPositionZ"}) {
        EXPECT_EQ(addresses.count(a), 1u) << a;
    }
    // A component without links, and one that does not exist.
    EXPECT_EQ(0u, proc.reflectParameterAll(V));
    EXPECT_EQ(0u, proc.reflectParameterAll(777));
    // Both calls answer 0, so the missing writes are the real check that nothing was reflected.
    EXPECT_TRUE(written().empty());
}

// Reflects a list with four entries: a fader address named twice, a label that has no link, and
// the zone, whose link reaches "LayerID".
TEST_F(VelumProc, ReflectListedParametersOnly) {
    ASSERT_EQ(0u, proc.update());
    std::vector<std::pair<uint32, std::string>> reset = targets(19, 22, "Level");
    // The ten components whose "LayerID" depends on the zone; their number is the 10 expected at
    // the end.
    for (uint32 o : {83u, 84u, 85u, 86u, 87u, 100u, 102u, 103u, 104u, 105u}) {
        reset.emplace_back(o, "LayerID");
    }
    resetTargets(reset);
    PDB::PresetContentsList list;
    PDB::IParameterDB& db = component();
    ASSERT_EQ(0u, list.addParameterArray(db, PDB::UniqId(U), "OBA/Object/Fader/Level"));
    ASSERT_EQ(0u, list.addParameterArray(db, PDB::UniqId(U), "OBA/Label/Name"));
    ASSERT_EQ(0u, list.addParameterArray(db, PDB::UniqId(U), "OBA/Object/Fader/Level"));
    ASSERT_EQ(0u, list.addParameterArray(db, PDB::UniqId(U), "3DRev/Zone"));
    ASSERT_EQ(0u, proc.reflectParameter(U, list));
    std::vector<Written> const w = written();
    EXPECT_EQ(objectFaderWrites(w), 128u);
    std::map<std::string, uint32> byAddress;
    for (auto const& [uid, address, x, y] : w) {
        ++byAddress[address];
    }
    // Comparing the whole map also proves what did not happen: the label caused no write, and the
    // repeated fader entry gives the same 128 as a single one.
    EXPECT_EQ(byAddress, (std::map<std::string, uint32>{{"Level", 128}, {"LayerID", 10}}));
}

// The same list is reflected under two application types. Under "EDITOR" the calls answer 0 yet
// write nothing, so the result alone does not tell whether links ran; under "FIRMWARE" the 128
// writes appear, which shows that the targets were ready all along.
TEST_F(VelumProc, NoReflectUnderTheEditor) {
    ASSERT_EQ(0u, proc.update());
    resetTargets(targets(19, 22, "Level"));
    applicationType("EDITOR");
    PDB::PresetContentsList list;
    ASSERT_EQ(0u, list.addParameterArray(component(), PDB::UniqId(U), "OBA/Object/Fader/Level"));
    EXPECT_EQ(0u, proc.reflectParameterAll(U));
    EXPECT_EQ(0u, proc.reflectParameter(U, list));
    EXPECT_TRUE(written().empty());
    applicationType("FIRMWARE");
    EXPECT_EQ(0u, proc.reflectParameter(U, list));
    EXPECT_EQ(objectFaderWrites(written()), 128u);
}

// Needs no fixture, because the strategy is examined through the component's type and no link
// index is required.
TEST(VelumStrategy, ForwardsToTheComponentLibrary) {
    PDB::IParameterDB& db = component();
    uint32 const c = db.getComponentIndex(PDB::UniqId(U));
    PDB::ParameterStrategy const* strategy = db.componentInfo(c).parameterStrategy();
    ASSERT_NE(dynamic_cast<KRV::PDBParameterStrategyForVelum const*>(strategy), nullptr);
    // Defaults come from the library's procedure.
    EXPECT_EQ(read(U, "OBA/Label/Name", 0, 0).toStdString(), "Obj 001");
    EXPECT_EQ(read(U, "OBA/Label/Name", 127, 0).toStdString(), "Obj 128");
    // The library checks nothing: a value inside the range is stored as it is; the range clamps.
    EXPECT_EQ(writeS(U, "OBA/Object/Fader/Level", 100, 0, 2000), PDB::PDB_S_CLAMPED);
    EXPECT_EQ(read(U, "OBA/Object/Fader/Level", 100, 0).toInt32(), 1000);
    uint32 const a = db.getAddressIndex(PDB::UniqId(U), "OBA/Object/Fader/Level");
    PDB::ParameterInfo const& info = db.paramInfo(c, a);
    PDB::ParameterInfo work;
    // Compares addresses: the strategy must hand back the very info it was given and not the work
    // copy.
    EXPECT_EQ(&strategy->getParameterInfoProxyProc(db, c, a, 0, 0, info, work), &info);
    EXPECT_TRUE(strategy->checkSetParameterProc(db, c, a, 0, 0, info, s32(5), s32(0), 255, 255).canSet());

    KRV::PDBParameterStrategyForVelum empty;
    // A strategy without a library function refuses to initialize, and clearing it afterwards
    // still succeeds.
    EXPECT_EQ(empty.initialize(nullptr), 0x80000000u);
    EXPECT_EQ(empty.clear(), 0u);
}

// The loader's factory: the object-audio strategy below the fader and editor types; with the
// editor's generic strategy the same write runs no link.
TEST_F(VelumProc, FactoryByApplicationType) {
    ASSERT_EQ(0u, proc.update());
    PDB::IParameterDB& db = component();
    uint32 const c = db.getComponentIndex(PDB::UniqId(U));
    uint32 const a = db.getAddressIndex(PDB::UniqId(U), "OBA/Object/Fader/Level");
    KESTREL::IParamInfoFunction_V1* const info =
        KESTREL::AudioComponentDLLRepository::singleton().getHandles("Velum_1").paramInfo;
    ASSERT_NE(info, nullptr);
    // An application type and whether the strategy made under it is expected to run links.
    struct Row {
        char const* type;
        bool links;
    } const rows[] = {{"", true}, {"FIRMWARE", true}, {"FADER_IQC", false}, {"EDITOR", false}};
    // Lowered by 10 in each round, so that every write below really changes the fader: -110 in the
    // first round, -120 in the second.
    int32 level = -100;
    for (Row const& r : rows) {
        applicationType(r.type);
        PDB::ParameterStrategy* const s = KESTREL::createPDBParameterStrategy("Velum_1", info);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(dynamic_cast<KRV::PDBParameterStrategyForVelum*>(s) != nullptr, r.links) << r.type;
        resetTargets({{19, "Level"}});
        level -= 10;
        ASSERT_EQ(0u, writeS(U, "OBA/Object/Fader/Level", 2, 0, level)); // the type's own strategy links
        // The write above ran the links of the strategy that belongs to the registered type. Its
        // traces are dropped, so the count below belongs to s alone.
        forget();
        // Calls the new strategy directly with a value one below the stored level, -111 against
        // -110 in the first round, so the target changes again if a link runs.
        EXPECT_EQ(s->linkParameterProc(db, c, a, 2, 0, db.paramInfo(c, a), s32(level - 1), s32(level), 255),
                  0u);
        EXPECT_EQ(objectFaderWrites(written()), r.links ? 1u : 0u) << r.type;
        EXPECT_EQ(0u, KESTREL::destroyPDBParameterStrategy(s));
        // The end of an object-audio strategy clears the links of every object component.
        EXPECT_EQ(proc.linkIndexSize(), r.links ? 0u : 125u) << r.type;
        // The destroyed strategy may have emptied the link index, and the next round needs it
        // filled for its write.
        ASSERT_EQ(0u, proc.update());
    }
}

// The map is keyed by the unique id of the internal component a meter is read from. The 17 entries
// are 8 + 4 + 4 + 1 sources for the destination meters 0 to 3.
TEST(VelumMeterCopies, SeventeenCopiesPerComponent) {
    BASALT::MeterCopyInfoMap map;
    ASSERT_EQ(0u, KRV::VelumMeter::insertMeterCopyInfo(map, U));
    ASSERT_EQ(map.size(), 17u);
    // Within a meter the sources follow one another without gaps in the destination: steps of 64
    // bytes for meters 0 and 1, and of 16 for meter 2.
    struct Want {
        uint32 offset;
        uint32 meter;
        uint32 byteOffset;
    } const want[] = {
        {3, 0, 0},   {4, 0, 64},   {5, 0, 128},  {6, 0, 192},  {7, 0, 256},   {8, 0, 320},
        {9, 0, 384}, {10, 0, 448}, {283, 1, 0},  {284, 1, 64}, {285, 1, 128}, {286, 1, 192},
        {334, 2, 0}, {335, 2, 16}, {336, 2, 32}, {337, 2, 48}, {344, 3, 0},
    };
    for (auto const& w : want) {
        auto const it = map.find(U + w.offset);
        ASSERT_NE(it, map.end()) << w.offset;
        EXPECT_EQ(it->second.srcUniqID, U + w.offset);
        EXPECT_EQ(it->second.srcMeterIndex, 0u);
        EXPECT_EQ(it->second.dstUniqID, U);
        EXPECT_EQ(it->second.dstMeterIndex, w.meter) << w.offset;
        EXPECT_EQ(it->second.dstByteOffset, w.byteOffset) << w.offset;
    }
    // A second component whose internals overlap the first's keeps the existing entries.
    ASSERT_EQ(0u, KRV::VelumMeter::insertMeterCopyInfo(map, U + 1));
    // Shifted by one, the second component's sources are U + 4 to U + 11, U + 284 to U + 287, U +
    // 335 to U + 338, and U + 345. Of these, U + 11, U + 287, U + 338 and U + 345 are new; the
    // other 13 keys are taken already.
    EXPECT_EQ(map.size(), 17u + 4u); // the four keys the first component lacks
    EXPECT_EQ(map.at(U + 4).dstUniqID, U);
    EXPECT_EQ(map.at(U + 11).dstUniqID, U + 1);
    // Removal goes by destination, so the four entries that copy to U + 1 survive although their
    // keys lie among U's internal components.
    ASSERT_EQ(0u, KRV::VelumMeter::removeMeterCopyInfo(map, U));
    for (auto const& [key, info] : map) {
        EXPECT_EQ(info.dstUniqID, U + 1) << key;
    }
    ASSERT_EQ(0u, KRV::VelumMeter::removeMeterCopyInfo(map, U + 1));
    EXPECT_TRUE(map.empty());
}

// Re-configuration on one thread while another writes: the link index never changes under a
// running link.
TEST_F(VelumProc, UpdateWhileAnotherThreadWrites) {
    ASSERT_EQ(0u, proc.update());
    std::atomic<bool> done{false};
    std::atomic<uint32> writes{0};
    // Writes faders without pause while the main thread rebuilds the index; the modulo keeps the
    // object number within 0 to 127.
    std::thread writer([&] {
        int32 level = 0;
        while (!done.load()) {
            level = level == -100 ? -200 : -100;
            (void)writeS(U, "OBA/Object/Fader/Level", writes.load() % 128, 0, level);
            writes.fetch_add(1);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(0u, proc.update());
    }
    // Has to be set before join, as the writer loops until it sees the flag.
    done = true;
    writer.join();
    // Proves that the writer got to run at all; otherwise the test would pass without any overlap.
    EXPECT_GT(writes.load(), 0u);
    EXPECT_EQ(proc.linkIndexSize(), 125u);
    std::vector<uint32> const list = proc.componentList();
    // After 1001 updates U must be listed once. Since add appends U again each time, this holds
    // because update clears the list first.
    EXPECT_EQ(std::count(list.begin(), list.end(), U), 1);
}

} // namespace
