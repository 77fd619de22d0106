// The scene presets of the object component end to end: the "Scene" facade over real preset files
// of U, on the device-control thread, with the routing of recalls and a reader beside a writer.
#include "hlib_HVariant.h"
#include "info_BasaltProductInfo.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_PresetFile.h"
#include "preset_PresetFacade.h"
#include "preset_PresetFacadeFactory.h"
#include "preset_TestEnv.h"
#include "tms_SystemInfo.h"
#include "tms_TestThread.h"
#include "velum_TestWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace velum_test;
namespace fs = std::filesystem;

namespace {

// The result the tests expect when the facade refuses a call: recalling or clearing a number
// without a preset, and storing over a protected one.
constexpr uint32 E_FAIL = 0x80000000u;
// Index of the "PresetInfo" database in the shared collection. It must differ from 10 and 11,
// which hold the world's component databases for the whole run.
constexpr uint32 kPresetInfo = 8;
// Relative to the current directory, and tied to U: the 1000 in it is the component's unique id,
// as in the folder that SetUp removes.
char const kDir[] = "UserData/1000/Scene";

// The facade comes from PresetFacadeFactory::create, so it has to go back through the factory's
// destroy; the default deleter of unique_ptr would bypass that.
struct FacadeDeleter {
    void operator()(KRV::IPresetFacade* f) const { (void)KRV::PresetFacadeFactory::destroy(f); }
};

// A file that cannot be opened gives an empty string, not an error, so a wrong path shows up
// later, when the text is parsed.
std::string fileText(char const* path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Takes the database as an argument so that one address can be read in both "Component" and
// "ComponentFT". The result of the read is dropped: after a failure the caller gets whatever out
// then holds.
HVariant readIn(PDB::IParameterDB& db, char const* address, uint32 x) {
    HVariant out;
    (void)db.getVariant(out, db.getAddressId(PDB::UniqId(U), address), x, 0, nullptr, 0);
    return out;
}

// Tests with HLIB_FAILED instead of comparing with 0, so a non-zero result that is no failure
// passes. The ASSERT leaves this helper alone; the calling test is marked as failed but runs on.
void writeIn(PDB::IParameterDB& db, char const* address, uint32 x, HVariant const& value) {
    ASSERT_FALSE(HLIB_FAILED(db.setVariant(db.getAddressId(PDB::UniqId(U), address), x, 0, value, 255))) << address;
}

std::string sceneNumber() {
    return readIn(component(), "Scene/Last/SceneNumber", 0).toStdString();
}

// One facade for U with the thread and the information database it needs, built anew for each
// test. infoLock is handed to the database by pointer and so has to live until TearDown has
// destroyed that database.
struct ScenePreset : ::testing::Test {
    PDB::ReadWriteMutex infoLock;
    tms_test::TestThread deviceControl{1};
    std::unique_ptr<KRV::IPresetFacade, FacadeDeleter> facade;

    // The old presets are deleted before the facade is created, so a test starts without scenes
    // from the previous one. The facade comes last, when the database and the running thread
    // exist. If an ASSERT fails here, gtest skips the test body but still runs TearDown.
    void SetUp() override {
        applicationType("");
        std::error_code ec;
        // The error_code overload reports a problem through ec instead of throwing, and a folder
        // that does not exist yet is no error.
        fs::remove_all("UserData/1000", ec);
        PDB::ComponentInfo const type = PDB::parseComponentInfoJSON(fileText(VELUM_PRESETINFO_JSON).c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(type);
        ASSERT_EQ(0u, PDB::createPDB(kPresetInfo, "PresetInfo", &infoLock, 0));
        // The information sits at unique id 0 here, the same id the tests use to look up
        // "Info/..." addresses in a preset's own information.
        ASSERT_EQ(0u, PDB::gPDBCollection[kPresetInfo].addComponent(PDB::UniqId(0), type));
        ASSERT_EQ(0u, deviceControl.initialize("DeviceControl", 0, 0, 0x4000, 0x10000, 20, 0,
                                               TMS::AbstractMessage::getNullDataMap()));
        ASSERT_EQ(0u, deviceControl.waitStatus(TMS::STOP));
        ASSERT_EQ(0u, deviceControl.start(TMS::AbstractMessage::getNullDataMap()));
        facade.reset(KRV::PresetFacadeFactory::create(U, "Scene"));
        ASSERT_NE(nullptr, facade);
    }
    // Reverse of SetUp: the facade goes while its thread and the database still exist, then the
    // thread, then the database. The application type outlives the fixture, so it is set back for
    // the next test.
    void TearDown() override {
        facade.reset();
        (void)deviceControl.release();
        (void)deviceControl.waitForRelease();
        (void)PDB::destroyPDB(kPresetInfo);
        applicationType("");
    }
    // Runs fn on "DeviceControl" and answers its result.
    uint32 onDeviceControl(std::function<uint32()> const& fn) {
        // The start value is neither 0 nor E_FAIL, so if fn did not run, a check for success and a
        // check for failure would both fail. The lambda writes to this local by reference, which
        // requires runOnThread to return after fn has finished.
        uint32 r = 0xDEADBEEFu;
        deviceControl.runOnThread([&] { r = fn(); });
        return r;
    }
};

// The steps build on one another: scene 12 is stored, renamed, updated and recalled, 1234 joins
// it, and 13 comes and goes as a copy of 12. Moving a step changes what the later checks find.
TEST_F(ScenePreset, StoreRecallDuplicateClear) {
    writeIn(component(), "OBA/Label/Name", 3, text("Vocal"));
    writeIn(component(), "OBA/Object/Fader/Level", 5, s32(-600));
    // The two databases get different levels, -600 and -700, so the value found after the recall
    // tells which of them the preset was stored from.
    writeIn(componentFT(), "OBA/Object/Fader/Level", 5, s32(-700));
    writeIn(component(), "3DRev/RoomSize", 0, u32(15));
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->store(12, "T", "C", 255); }));
    ASSERT_TRUE(fs::exists(fs::path(kDir) / "12.krvps"));
    EXPECT_EQ("T", facade->title(12));
    EXPECT_EQ("C", facade->comment(12));
    EXPECT_FALSE(facade->isProtect(12));
    {
        PDB::IParameterDB const& info = facade->presetInfo(12);
        HVariant type;
        (void)info.getVariant(type, 0, info.getAddressIndex(PDB::UniqId(0), "Info/PresetType"), 0, 0, nullptr, 0);
        EXPECT_EQ("Scene", type.toStdString());
    }

    // A second store replaces title and comment and keeps the rest of the information.
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->store(12, "T2", "C2", 255); }));
    EXPECT_EQ("T2", facade->title(12));
    EXPECT_EQ("C2", facade->comment(12));

    // update stores the current values again.
    writeIn(component(), "3DRev/RoomSize", 0, u32(12));
    // The first store took a room size of 15. The recall below must bring back 12, which proves
    // that update wrote the values again, while the title stays "T2".
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->update(12, 255); }));
    EXPECT_EQ("T2", facade->title(12));

    // Recall writes the stored arrays into both databases and names the scene.
    writeIn(component(), "OBA/Label/Name", 3, text("Other"));
    writeIn(component(), "OBA/Object/Fader/Level", 5, s32(0));
    writeIn(componentFT(), "OBA/Object/Fader/Level", 5, s32(0));
    // This and the three writes before it move every checked value away from the stored one, so
    // what is read after the recall can come from nothing but the preset.
    writeIn(component(), "3DRev/RoomSize", 0, u32(3));
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->recall(12, 255); }));
    EXPECT_EQ("Vocal", readIn(component(), "OBA/Label/Name", 3).toStdString());
    EXPECT_EQ(-600, readIn(component(), "OBA/Object/Fader/Level", 5).toInt32());
    // Both databases take the values the preset holds, which come from "Component".
    EXPECT_EQ(-600, readIn(componentFT(), "OBA/Object/Fader/Level", 5).toInt32());
    EXPECT_EQ(12u, readIn(component(), "3DRev/RoomSize", 0).toUInt32());
    // The scene number shows hundreds and remainder with a dot between them: 12 gives "0.12", and
    // 1234 below gives "12.34".
    EXPECT_EQ("0.12", sceneNumber());
    // A recall made on "DeviceControl" itself runs there directly; it is not posted to the thread
    // as a message.
    EXPECT_EQ(deviceControl.received().size(), 0u);

    // A second, independent reader of the same folder. It shows what is in the files, whereas the
    // facade answers from memory.
    PDB::PresetData reread;
    ASSERT_EQ(0u, reread.initialize(BASALT::BasaltProductInfo::getInstance().productSeriesName(), 0, 0, nullptr,
                                    PDB::PresetContentsList(), PDB::ImportAttr(8), kDir));
    ASSERT_EQ(0u, reread.load("12.krvps"));
    EXPECT_EQ(59u, reread.contents().itemNum());

    ASSERT_EQ(0u, onDeviceControl([&] { return facade->store(1234, "", "", 255); }));
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->recall(1234, 255); }));
    EXPECT_EQ("12.34", sceneNumber());
    // Nothing is stored under 77. The failed recall must leave the number of the last successful
    // one in place.
    EXPECT_EQ(E_FAIL, onDeviceControl([&] { return facade->recall(77, 255); }));
    EXPECT_EQ("12.34", sceneNumber());

    // A copy lives in memory until its information is written.
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->duplicate(12, 13, "D", "DC", 255); }));
    EXPECT_EQ("D", facade->title(13));
    ASSERT_EQ(0u, reread.load("13.krvps"));
    // Reads the title from the file reread loaded last, so load has to be called again after the
    // file changes.
    auto fileTitle = [&] {
        HVariant v;
        (void)reread.info().getVariant(v, 0, reread.info().getAddressIndex(PDB::UniqId(0), "Info/Title"), 0, 0,
                                       nullptr, 0);
        return v.toStdString();
    };
    // The copy's file exists already but still carries the title of scene 12; the new title "D" is
    // known to the facade alone until updatePresetInfo writes it.
    EXPECT_EQ("T2", fileTitle());
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->updatePresetInfo(13, 255); }));
    ASSERT_EQ(0u, reread.load("13.krvps"));
    EXPECT_EQ("D", fileTitle());

    ASSERT_EQ(0u, onDeviceControl([&] { return facade->clear(13, 255); }));
    EXPECT_FALSE(fs::exists(fs::path(kDir) / "13.krvps"));
    EXPECT_EQ("", facade->title(13));
    EXPECT_EQ(E_FAIL, onDeviceControl([&] { return facade->clear(13, 255); }));

    // A file of another kind is tried and dropped.
    { std::ofstream(fs::path(kDir) / "notes.txt") << "notes"; }
    // The stream above is a temporary, so notes.txt is written and closed before refresh looks at
    // the folder.
    ASSERT_EQ(0u, facade->refresh());
    EXPECT_EQ("T2", facade->title(12));
    // Scenes 12 and 1234 remain; 13 was cleared and notes.txt is not taken in. The cast is needed
    // because the pool is reached through the concrete class.
    EXPECT_EQ(2u, static_cast<KRV::PresetFacade&>(*facade).pool().itemNum());
}

TEST_F(ScenePreset, ProtectedScenesAreNotStoredOver) {
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->store(5, "T", "C", 255); }));
    ASSERT_EQ(0u, facade->setProtect(5, true, 255));
    EXPECT_TRUE(facade->isProtect(5));
    // The refusal must also leave the protection itself in place, which the next check confirms
    // before it is lifted.
    EXPECT_EQ(E_FAIL, onDeviceControl([&] { return facade->store(5, "X", "Y", 255); }));
    EXPECT_TRUE(facade->isProtect(5));
    ASSERT_EQ(0u, facade->setProtect(5, false, 255));
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->store(5, "X", "Y", 255); }));
    EXPECT_EQ("X", facade->title(5));
}

// Where a recall goes: a server reports it to "Sync"; an online editor only forwards a recall that
// came from the OSC server, and posts one from any other thread.
TEST_F(ScenePreset, RecallRouting) {
    tms_test::TestThread sync{20};
    ASSERT_EQ(0u, sync.initialize("Sync", 0, 0, 0x4000, 0x10000, 50, 10, TMS::AbstractMessage::getNullDataMap()));
    ASSERT_EQ(0u, sync.waitStatus(TMS::STOP));
    ASSERT_EQ(0u, sync.start(TMS::AbstractMessage::getNullDataMap()));
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->store(12, "T", "C", 255); }));

    // 200 differs from the 255 used elsewhere, so the "Factor" in the message is known to come
    // from this call.
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->recall(12, 200); }));
    ASSERT_TRUE(tms_test::eventually([&] { return sync.received().size() == 1; }));
    {
        // A local copy of the received messages, so that m refers to an element that stays put
        // during the checks.
        std::vector<TMS::AbstractMessage> const got = sync.received();
        TMS::AbstractMessage const& m = got[0];
        EXPECT_EQ("Preset", m.data("CommandName").toStdString());
        EXPECT_EQ("Recall", m.data("Operation").toStdString());
        EXPECT_EQ("Start", m.data("Status").toStdString());
        EXPECT_EQ(U, m.data("ComponentId").toUInt32());
        EXPECT_EQ("Scene", m.data("PresetType").toStdString());
        EXPECT_EQ(12u, m.data("Number").toUInt32());
        EXPECT_EQ(200, m.data("Factor").toInt32());
    }
    // Without this the wait for one message further down would be met by the one just checked.
    sync.clearReceived();

    applicationType("EDITOR");
    // Declared before info, which is initialized with it, and therefore destroyed after it.
    TMS::TMSMutex mutex("ScenePresetInfo");
    TMS::SystemInfo info;
    ASSERT_EQ(0u, info.initialize(mutex));
    ASSERT_EQ(0u, info.addParams(BASALT::gSysInfoNodeTable, 23));
    ASSERT_EQ(0u, info.setParam("EditorState", 0, HVariant(uint32(10))));
    ASSERT_EQ(0u, sync.setSystemInfo(info));

    tms_test::TestThread osc{20};
    ASSERT_EQ(0u, osc.initialize("VelumOscServer", 0, 0, 0x4000, 0x10000, 50, 10,
                                 TMS::AbstractMessage::getNullDataMap()));
    ASSERT_EQ(0u, osc.waitStatus(TMS::STOP));
    ASSERT_EQ(0u, osc.start(TMS::AbstractMessage::getNullDataMap()));
    // A marker: a recall carried out here would replace it with "0.12". As long as "none" is read,
    // the recall was merely passed on.
    writeIn(component(), "Scene/Last/SceneNumber", 0, text("none"));
    uint32 forwarded = 0xDEADBEEFu;
    osc.runOnThread([&] { forwarded = facade->recall(12, 255); });
    EXPECT_EQ(0u, forwarded);
    ASSERT_TRUE(tms_test::eventually([&] { return sync.received().size() == 1; }));
    EXPECT_EQ("Preset", sync.received()[0].data("CommandName").toStdString());
    EXPECT_EQ("none", sceneNumber());

    // Called from the test's own thread. The 0 means that the message was posted, not that the
    // scene was recalled, so the test waits for it to arrive at "DeviceControl".
    EXPECT_EQ(0u, facade->recall(12, 255));
    ASSERT_TRUE(tms_test::eventually([&] { return deviceControl.received().size() == 1; }));
    EXPECT_EQ("recallPreset", deviceControl.received()[0].data("CommandName").toStdString());
    EXPECT_EQ(1u, sync.received().size());
    EXPECT_EQ("none", sceneNumber());

    (void)osc.release();
    (void)osc.waitForRelease();
    (void)sync.release();
    (void)sync.waitForRelease();
}

// A reader holding the facade's read lock uses the information while "DeviceControl" stores the
// same scene again and again.
TEST_F(ScenePreset, ReaderBesideRepeatedStores) {
    // The scene must exist before the reader starts. Every later store repeats the same title and
    // comment, so the reader has to see "T" and "C" at whatever moment it gets the lock.
    ASSERT_EQ(0u, onDeviceControl([&] { return facade->store(12, "T", "C", 255); }));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        int rounds = 0;
        // The second condition guarantees 20 rounds even when the stores are finished before the
        // reader gets going.
        while (!done.load() || rounds < 20) {
            ASSERT_EQ(0u, facade->readLock());
            EXPECT_EQ("T", facade->title(12));
            // The reference is used between readLock and readUnlock only; a store may replace the
            // information as soon as the lock is given back.
            PDB::IParameterDB const& info = facade->presetInfo(12);
            HVariant v;
            (void)info.getVariant(v, 0, info.getAddressIndex(PDB::UniqId(0), "Info/Comment"), 0, 0, nullptr, 0);
            EXPECT_EQ("C", v.toStdString());
            ASSERT_EQ(0u, facade->readUnlock());
            ++rounds;
        }
    });
    deviceControl.runOnThread([&] {
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(0u, facade->store(12, "T", "C", 255));
        }
    });
    // Must come before join, since the reader loops until it sees the flag. The join in turn keeps
    // the captured locals alive for the reader.
    done = true;
    reader.join();
}

} // namespace
