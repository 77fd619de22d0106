// Setting the real object component up for a size: the size check, the immediate finish, the
// request to a recording "DeviceControl" and the finish once it has answered.
#include "oak_OakSystemInitialization.h"

#include "oak_OakValueHelpers.h"
#include "oak_OakXwPresetPEQ.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_PDBLink.h"
#include "oak_SceneInfoDatabase.h"
#include "oak_TestRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace oak_test;
constexpr uint32 kFail = 0x80000000u;
// Yes asks DeviceControl first and leaves the finish pending; No finishes within the call.
constexpr char kYes[] = "withInitialization=Yes";
constexpr char kNo[] = "withInitialization=No";

// Gives the object under test a real link set, scene list and equaliser clipboard. A finish leaves
// a trace in each: an entry in m_updates, CanPaste at 0 and CanRecall at 0, so a test can tell
// whether and how often it ran.
class SystemInitializationTest : public SceneInfoDatabase {
protected:
    void SetUp() override {
        SceneInfoDatabase::SetUp();
        // mkdtemp replaces the six X in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char root[] = "/tmp/oak_init_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(root));
        m_root = root;
        // Both directories exist before the scene list is given their paths, and they stay empty,
        // so the list holds no scenes.
        fs::create_directories(m_root + "/SnapshotNTV/3");
        fs::create_directories(m_root + "/Backup/3");
        ASSERT_EQ(0u, m_list.initialize(kVelum, (m_root + "/SnapshotNTV/3").c_str(), (m_root + "/Backup/3").c_str()));
        m_lists[kVelum] = &m_list;

        // One entry whose update pass is counted.
        OAK::T_LINK_PRM e;
        e.name = "OBA/Label/Name";
        // The handler captures the fixture and notes the factor of each pass. It returns 0 so that
        // the pass counts as a success.
        e.updateHandler = [this](auto const&, auto const&, PDB::AddressId const&,
                                 OAK::CATEGORY_OF_LinkUpdateFactor factor) {
            m_updates.push_back(factor);
            return 0u;
        };
        OAK::LinkPrmMap map;
        map[OAK::CATEGORY_OF_LinkPrm(0)] = e;
        // The entries are set before the link set is initialised for the component.
        ASSERT_EQ(0u, m_link.setLinks(map));
        ASSERT_EQ(0u, m_link.initialize(kVelum));
    }
    void TearDown() override {
        // The recorder is stopped first, before the directory and the database go away. Tests that
        // did not start it come through here as well.
        sys.stop();
        // With an error code, remove_all reports a failure there and does not throw out of the
        // tear-down.
        std::error_code ec;
        fs::remove_all(m_root, ec);
        SceneInfoDatabase::TearDown();
    }

    static uint32 u(char const* address) {
        bool ok = false;
        return stored(address).toUInt32(&ok);
    }
    static HVariant stored(char const* address) {
        HVariant v;
        (void)db().getVariant(v, db().getAddressId(PDB::UniqId(kVelum), address), 0, 0, nullptr, 0);
        return v;
    }
    // These are the sizes stored in the database. The object has its own counts behind getObaNum
    // and the like, and after a refused flag the two differ.
    static std::vector<uint32> specs() {
        return {u("TargetDevice/Specs/OBANum"), u("TargetDevice/Specs/SpeakerNum"),
                u("TargetDevice/Specs/SubwooferNum")};
    }
    static void put(char const* address, uint32 value) {
        ASSERT_FALSE(HLIB_FAILED(
            db().setVariant(db().getAddressId(PDB::UniqId(kVelum), address), 0, 0, HVariant(value), 1)))
            << address;
    }
    // Marks what a finish resets: a clipboard to clear and a scene flag that an empty list clears.
    void dirty() {
        put("Preset/8BandPEQ/Status/CanPaste", 1);
        put("Scene/Status/CanRecall", 1);
        // Passes from set-up or an earlier finish are forgotten, so the list then holds those of
        // the step under test.
        m_updates.clear();
    }
    // Hands over pointers that are used as late as didInitialization, so the three targets must
    // live until the finish is done.
    uint32 prepare() { return m_init.willInitialization(&m_link, &m_lists, &m_peq); }

    RecorderSystem sys;
    std::string m_root;
    OAK::SceneList m_list;
    OAK::SceneListMap m_lists;
    OAK::PDBLink m_link;
    OAK::PresetPEQ m_peq;
    std::vector<OAK::CATEGORY_OF_LinkUpdateFactor> m_updates;
    OAK::SystemInitialization m_init;
};

TEST_F(SystemInitializationTest, TheComponentOffersThreeSizes) {
    for (char const* name : {"32/16/4", "64/32/8", "128/64/16"}) {
        EXPECT_EQ(0u, OAK::isValidComponentName(kVelum, name)) << name;
    }
    uint32 x = 1, y = 2, z = 3;
    EXPECT_EQ(0u, OAK::getChNum(kVelum, "128/64/16", x, y, z));
    EXPECT_EQ((std::vector<uint32>{128, 64, 16}), (std::vector<uint32>{x, y, z}));

    // Rows that must be refused: numbers that are not an offered size, a missing third number, a
    // slash too many, a leading space, an empty name, and a good name for a component that does
    // not exist.
    struct Row {
        char const* name;
        uint32 component;
    };
    for (Row const& r : {Row{"1/2/3", kVelum}, Row{"64/32", kVelum}, Row{"64/32/8/", kVelum},
                         Row{" 64/32/8", kVelum}, Row{"", kVelum}, Row{"64/32/8", 99}}) {
        // A marker value: if x still holds 7 after the refusal, the output was not touched.
        x = 7;
        EXPECT_EQ(kFail, OAK::getChNum(r.component, r.name, x, y, z)) << r.name;
        EXPECT_EQ(7u, x) << r.name;
    }
    EXPECT_EQ(kFail, OAK::isValidComponentName(kVelum, nullptr));
    EXPECT_EQ(kFail, OAK::getChNum(kVelum, nullptr, x, y, z));
}

TEST_F(SystemInitializationTest, OnlyTheTwoExactFlagsAreTaken) {
    bool need = true;
    EXPECT_EQ(0u, OAK::isNeedInitialization(kNo, need));
    EXPECT_FALSE(need);
    EXPECT_EQ(0u, OAK::isNeedInitialization(kYes, need));
    EXPECT_TRUE(need);
    for (char const* flag : {"withInitialization=yes", "withInitialization=NO", "withInitialization=", "Yes", ""}) {
        // Set again for each flag, so that a refusal which cleared it would show.
        need = true;
        EXPECT_EQ(kFail, OAK::isNeedInitialization(flag, need)) << flag;
        EXPECT_TRUE(need) << flag;
    }
    EXPECT_EQ(kFail, OAK::isNeedInitialization(nullptr, need));
}

// An object that was not prepared counts as finished. A call with a null target fails and leaves
// it so; a finish becomes pending only when all three are given.
TEST_F(SystemInitializationTest, PreparingNeedsAllThreeTargets) {
    EXPECT_TRUE(m_init.isFinished());
    EXPECT_EQ(kFail, m_init.willInitialization(nullptr, &m_lists, &m_peq));
    EXPECT_EQ(kFail, m_init.willInitialization(&m_link, nullptr, &m_peq));
    EXPECT_EQ(kFail, m_init.willInitialization(&m_link, &m_lists, nullptr));
    EXPECT_TRUE(m_init.isFinished());
    EXPECT_EQ(0u, prepare());
    EXPECT_FALSE(m_init.isFinished());
}

TEST_F(SystemInitializationTest, WithoutMemoryInitialisationItFinishesAtOnceAndPostsNothing) {
    // The recorder runs under the name a request would go to, so a count of 0 at the end means
    // nothing was posted and not that nobody listened.
    sys.start("DeviceControl");
    dirty();
    ASSERT_EQ(0u, prepare());
    EXPECT_EQ(0u, m_init.initialization(kVelum, "64/32/8", kNo));
    EXPECT_TRUE(m_init.isFinished());
    EXPECT_EQ((std::vector<uint32>{64, 32, 8}), specs());
    EXPECT_EQ((std::vector<OAK::CATEGORY_OF_LinkUpdateFactor>{OAK::Refresh}), m_updates);
    EXPECT_EQ(0u, u("Preset/8BandPEQ/Status/CanPaste"));
    EXPECT_EQ(0u, u("Scene/Status/CanRecall"));
    EXPECT_EQ(0u, sys.recorder.count());
}

// With nothing prepared there are no links, scenes or clipboard to reset, but the sizes are still
// written.
TEST_F(SystemInitializationTest, AddingAComponentNeedsNoPreparation) {
    EXPECT_EQ(0u, m_init.initialization(kVelum, "32/16/4", kNo));
    EXPECT_TRUE(m_init.isFinished());
    EXPECT_EQ((std::vector<uint32>{32, 16, 4}), specs());
}

TEST_F(SystemInitializationTest, WithMemoryInitialisationItAsksDeviceControlAndWaits) {
    sys.start("DeviceControl");
    // Starts from another size, so that the checks before the answer can tell the old sizes from
    // the requested ones.
    ASSERT_EQ(0u, m_init.initialization(kVelum, "128/64/16", kNo));
    dirty();
    ASSERT_EQ(0u, prepare());
    // posted runs the call and gives back the message that arrived at the recorder.
    Received const r = sys.posted([&] { return m_init.initialization(kVelum, "64/32/8", kYes); });
    EXPECT_EQ(TMS::MESSAGE_USER, r.type);
    EXPECT_EQ(0u, r.id);
    EXPECT_EQ((Fields{{"CommandName", text("Initialize")}, {"Reason", text("InitAll")}, {"InputPIN", text("")}}),
              r.fields);

    // Nothing changes until the answer.
    EXPECT_FALSE(m_init.isFinished());
    EXPECT_EQ((std::vector<uint32>{128, 64, 16}), specs());
    EXPECT_TRUE(m_updates.empty());
    EXPECT_EQ(1u, u("Preset/8BandPEQ/Status/CanPaste"));
    EXPECT_EQ(1u, u("Scene/Status/CanRecall"));

    // Stands for the answer of DeviceControl. The size of the earlier request is used, so the
    // object has kept it since then.
    EXPECT_EQ(0u, m_init.didInitialization());
    EXPECT_TRUE(m_init.isFinished());
    EXPECT_EQ((std::vector<uint32>{64, 32, 8}), specs());
    EXPECT_EQ((std::vector<OAK::CATEGORY_OF_LinkUpdateFactor>{OAK::Refresh}), m_updates);
    EXPECT_EQ(0u, u("Preset/8BandPEQ/Status/CanPaste"));
    EXPECT_EQ(0u, u("Scene/Status/CanRecall"));
    // Still the one request: the finish itself posts nothing.
    EXPECT_EQ(1u, sys.recorder.count());
}

TEST_F(SystemInitializationTest, ARefusedPostIsReturnedAtOnce) {
    // No thread named "DeviceControl" runs: the post cannot be delivered and no answer would come.
    sys.start("Elsewhere");
    ASSERT_EQ(0u, m_init.initialization(kVelum, "128/64/16", kNo));
    ASSERT_EQ(0u, prepare());
    uint32 const r = m_init.initialization(kVelum, "64/32/8", kYes);
    // The caller gets the failure and the sizes stay at 128/64/16, since the finish belongs to an
    // answer that will not arrive.
    EXPECT_EQ(kFail, r) << std::hex << r;
    EXPECT_EQ((std::vector<uint32>{128, 64, 16}), specs());
    EXPECT_EQ(0u, sys.recorder.count());
}

// The name is checked before the flag. A bad name leaves the object's counts at 128, 64 and 16,
// while a good name with a bad flag has already changed them to 64, 32 and 8. The database keeps
// the old sizes in both cases.
TEST_F(SystemInitializationTest, BadRequestsWriteAndPostNothing) {
    sys.start("DeviceControl");
    ASSERT_EQ(0u, m_init.initialization(kVelum, "128/64/16", kNo));
    struct Row {
        char const* name;
        char const* flag;
        std::vector<uint32> counts;  // what the object holds afterwards
    };
    for (Row const& row : {Row{"1/2/3", kYes, {128, 64, 16}}, Row{"64/32", kNo, {128, 64, 16}},
                           Row{"64/32/8", "withInitialization=yes", {64, 32, 8}},
                           Row{"64/32/8", "withInitialization=NO", {64, 32, 8}}}) {
        dirty();
        ASSERT_EQ(0u, prepare());
        EXPECT_EQ(kFail, m_init.initialization(kVelum, row.name, row.flag)) << row.name << " " << row.flag;
        // The prepared finish stays pending for a later request.
        EXPECT_FALSE(m_init.isFinished()) << row.name;
        EXPECT_EQ((std::vector<uint32>{128, 64, 16}), specs()) << row.name;
        EXPECT_TRUE(m_updates.empty()) << row.name;
        EXPECT_EQ(1u, u("Preset/8BandPEQ/Status/CanPaste")) << row.name;
        EXPECT_EQ(row.counts, (std::vector<uint32>{m_init.getObaNum(), m_init.getSpeakerNum(),
                                                   m_init.getSubwooferNum()}))
            << row.name << " " << row.flag;
        // Completes the pending finish and brings object and database back to the same sizes, so
        // that the next row starts from a known state.
        ASSERT_EQ(0u, m_init.initialization(kVelum, "128/64/16", kNo));
    }
    EXPECT_EQ(kFail, m_init.initialization(kVelum, nullptr, kNo));
    EXPECT_EQ(kFail, m_init.initialization(kVelum, "64/32/8", nullptr));
    EXPECT_EQ(0u, sys.recorder.count());
}

// The finish runs in parts. With no scene list for the component, the sizes are written and the
// links refreshed, and the call returns 0, but the object stays pending, so success does not mean
// finished.
TEST_F(SystemInitializationTest, AComponentWithoutSceneListStaysPending) {
    OAK::SceneListMap none;
    ASSERT_EQ(0u, m_init.willInitialization(&m_link, &none, &m_peq));
    EXPECT_EQ(0u, m_init.initialization(kVelum, "64/32/8", kNo));
    EXPECT_FALSE(m_init.isFinished());
    EXPECT_EQ((std::vector<uint32>{64, 32, 8}), specs());
    EXPECT_EQ(1u, m_updates.size());
    // A later finish with the list entered completes it; the link set is not updated twice.
    none[kVelum] = &m_list;
    // The map was handed over by pointer, so the entry added after the first attempt is seen now.
    // The size of m_updates stays 1 because the part already done is not repeated.
    EXPECT_EQ(0u, m_init.didInitialization());
    EXPECT_TRUE(m_init.isFinished());
    EXPECT_EQ(1u, m_updates.size());
}

}  // namespace
