// The operations facade on the real object component: scenes, client paths of speaker data and
// presets, the project save and load with their end reports, one project operation at a time,
// initialisation and component set-up, with a recording OSC server and recording peer threads.
#include "oak_NTVFacade.h"

#include "common_KRVBackupFunc.h"
#include "info_BasaltProductInfo.h"
#include "hosc_IOscServer.h"
#include "oak_JuniperProjectFile.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_RecordingOscServer.h"
#include "oak_TestRecorder.h"
#include "oak_VelumDatabase.h"
#include "pdb_BackupFile.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_Mutex.h"
#include "tms_SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace oak_test;
// The bare failure: the top bit that HLIB_FAILED looks at, with no reason in it. Tests that expect
// exactly this value rather than any failure also check that no reason is passed on, since it
// reads "executed=NG" alone.
constexpr uint32 kFail = 0x80000000u;
// These two numbers index the process-wide database collection. SetUp creates both databases and
// TearDown destroys them, so a new one needs a step in each.
constexpr uint32 kPresetInfo = 8;
constexpr uint32 kProjectInfo = 9;

using Lines = std::vector<std::string>;

// A missing file reads as an empty string, the same as an empty one, so tests that care about
// existence ask the file system as well. Binary mode keeps the bytes comparable.
std::string slurp(std::string const& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Truncates what is there. The stream closes on return, so the facade sees the whole text in the
// next statement.
void spit(std::string const& path, std::string const& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

class FacadeTest : public VelumDatabase {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown must cope
    // with a half-built fixture, such as a facade that was not created yet.
    void SetUp() override {
        VelumDatabase::SetUp();
        PDB::ComponentInfo const preset = PDB::parseComponentInfoJSON(slurp(VELUM_PRESETINFO_DESCRIPTOR).c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(preset);
        // The component description is registered before its database is created and filled. The
        // database is given the address of the lock, so the lock is a fixture member that is still
        // alive when TearDown destroys the database.
        ASSERT_EQ(0u, PDB::createPDB(kPresetInfo, "PresetInfo", &m_presetLock, 0));
        ASSERT_EQ(0u, OAK::getSnapshotInfoPDB().addComponent(PDB::UniqId(0), preset));
        PDB::ComponentInfo const project =
            PDB::parseComponentInfoJSON(slurp(VELUM_PROJECTINFO_DESCRIPTOR).c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(project);
        ASSERT_EQ(0u, PDB::createPDB(kProjectInfo, "ProjectInfo", &m_projectLock, 0));
        ASSERT_EQ(0u, PDB::gPDBCollection[kProjectInfo].addComponent(PDB::UniqId(0), "ProjectInfo", 1, 0, 0, 0));

        // mkdtemp writes the final name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char base[] = "/tmp/oak_facade_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(base));
        m_base = base;
        // The user root and the forbidden folder are siblings below one base: "../x" from the root
        // lands in the base and "../outside/x" in the folder that has to stay untouched. Both are
        // still inside the temporary directory, so even a wrong write is removed with it.
        m_root = m_base + "/work";
        m_outside = m_base + "/outside";
        fs::create_directories(m_root + "/Current");
        fs::create_directories(m_outside);
        spit(m_outside + "/keep.txt", "sentinel");
        // The product info is a singleton that outlives the test, so its root is kept here and put
        // back in TearDown. The root is switched before the facade is set up, because component
        // set-up makes its folders below it.
        m_oldRoot = info().dataPath(BASALT::DATA_ROOT);
        ASSERT_EQ(0u, info().setUserFolder(m_root));

        // "Current" holds the memories' backup, as DeviceControl keeps it: a project needs one.
        putBackup();

        // The facade gets its server first, then the component, then the scene part of that
        // component. The recorder is emptied at the end, so each test counts its events from zero.
        m_facade = std::make_unique<OAK::NTVFacade>(false);
        ASSERT_EQ(0u, m_facade->setOSCServer(&m_osc));
        ASSERT_EQ(0u, m_facade->onInitialize());
        ASSERT_EQ(0u, m_facade->addComponent(kVelum, 64, 32));
        ASSERT_EQ(0u, m_facade->initializeNTVFor(kVelum));
        (void)m_osc.take();
    }
    void TearDown() override {
        // The peer threads stop before anything they could reach is taken down. Members are
        // destroyed in reverse order, which would take m_sync away before sys, so this can't be
        // left to the destructors. The processing state below is static and is reset by hand,
        // because some tests end with a project operation still open.
        sys.stop();
        (void)OAK::pdb_setLink(nullptr);
        m_facade.reset();
        (void)JUNIPER::ProjectFileDefine::updateProccesingState(0);
        (void)info().setUserFolder(m_oldRoot);
        (void)PDB::destroyPDB(kProjectInfo);
        (void)PDB::destroyPDB(kPresetInfo);
        // The error_code overload doesn't throw, so a clean-up that fails can't keep the base
        // class's TearDown from running.
        std::error_code ec;
        fs::remove_all(m_base, ec);
        VelumDatabase::TearDown();
    }

    static BASALT::BasaltProductInfo& info() { return BASALT::BasaltProductInfo::getInstance(); }
    // A backup file of this product with no memories in it, where DeviceControl keeps its own.
    void putBackup() {
        // The product name goes into the file, and a load compares it: a backup made under another
        // name is refused. An ASSERT that fails in here returns from this helper and not from its
        // caller, though the test is still marked as failed.
        PDB::BackupFile backup;
        ASSERT_EQ(0u, backup.initialize(info().productName(), 0, {}, (m_root + "/Current").c_str()));
        ASSERT_EQ(0u, backup.exportToFile(KRV::KRVBackupFunc::kCurrentFileName));
    }
    // Every file below the user root but the projects, with its contents.
    std::map<std::string, std::string> userFiles() const {
        // A map keyed by relative path makes two calls comparable whatever order the directories
        // are walked in. Projects are left out because the tests save them between or before the
        // comparisons. Empty folders don't show up here, so tests that care about them list the
        // directories themselves.
        std::map<std::string, std::string> files;
        for (auto const& e : fs::recursive_directory_iterator(m_root)) {
            if (e.is_regular_file() && e.path().extension() != ".vlmprj") {
                files[fs::relative(e.path(), m_root).string()] = slurp(e.path().string());
            }
        }
        return files;
    }
    // Reads element 0, 0 of a parameter of kVelum from the database itself, so the tests see what
    // was stored and not what the facade reports.
    static uint32 u(char const* address) { return OAK::pdb_getParam(kVelum, address, 0, 0).toUInt32(); }
    // This is 1 at rest and 0 from the moment a project operation is accepted until its end is
    // reported.
    static uint32 sceneView() { return u("Scene/Status/EnableSceneView"); }
    // The order matches the "64/32/8" text that Initialization takes.
    static std::vector<uint32> specs() {
        return {u("TargetDevice/Specs/OBANum"), u("TargetDevice/Specs/SpeakerNum"),
                u("TargetDevice/Specs/SubwooferNum")};
    }
    // "DeviceControl" and "Sync" record; Sync's "EditorState" as given.
    void startPeers(uint32 editorState = 0) {
        // The lambda works on the system's root thread. Sync is initialised and waited for until
        // it has reached STOP before it is added there. An ASSERT that fails inside leaves the
        // lambda only.
        sys.start("DeviceControl", [this](TMS::SystemThread& root) {
            TMS::DataMap const& none = TMS::AbstractMessage::getNullDataMap();
            ASSERT_EQ(m_sync.initialize("Sync", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(m_sync.waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(root.addThread(m_sync), 0u);
        });
        setEditorState(editorState);
    }
    // Replaces Sync's system information while the threads run, so one test can go from offline to
    // online. With 0 a recall stays local, with 10 it is also forwarded to Sync.
    void setEditorState(uint32 state) {
        TMS::TMSMutex mutex("FacadeTestInfo");
        TMS::SystemInfo sysInfo;
        ASSERT_EQ(sysInfo.initialize(mutex), 0u);
        ASSERT_EQ(sysInfo.addParams(BASALT::gSysInfoNodeTable, 23), 0u);
        ASSERT_EQ(sysInfo.setParam("EditorState", 0, HVariant(state)), 0u);
        ASSERT_EQ(m_sync.setSystemInfo(sysInfo), 0u);
    }
    static TMS::AbstractMessage request(char const* path, char const* eventName) {
        // The client's message as it reaches the facade. "Factor" means nothing to the facade's
        // own steps; it is there to show that extra fields travel on to DeviceControl.
        TMS::AbstractMessage m;
        (void)m.initialize(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", "VelumProject");
        (void)m.addData("ComponentId", kVelum);
        (void)m.addData("FilePath", path);
        (void)m.addData("EventName", eventName);
        (void)m.addData("Factor", static_cast<int32>(7));
        return m;
    }
    // The save as the OSC thread runs it once DeviceControl answered "Do".
    uint32 runSave(char const* path, char const* eventName) {
        // Plays the caller's part of the contract: whoever starts a save also reports its end
        // through didProjectSave, whether the start failed or the last step finished.
        uint32 r = m_facade->projectSave(kVelum, path, eventName);
        if (HLIB_FAILED(r)) {
            (void)m_facade->didProjectSave(kVelum, r);
            return r;
        }
        // One call does one step, and the step that finishes sets done. Reporting the end takes
        // the facade out of its saving state, which ends the loop. The bound turns a save that
        // doesn't finish into a failed check instead of a hanging run.
        uint32 n = 0;
        for (int i = 0; i < 100000 && m_facade->isProjectSaving(&n); ++i) {
            bool done = false;
            r = m_facade->proceedProjectSave(done);
            if (done) {
                EXPECT_EQ(n, kVelum);
                (void)m_facade->didProjectSave(n, r);
            }
        }
        return r;
    }
    // The file part of a load; the result the OSC thread acts on.
    uint32 runLoad(char const* path, char const* eventName) {
        // Unlike runSave this reports no end. When it returns, the operation is still open, after
        // a failure too, and the test calls didProjectLoad itself with the result it wants
        // DeviceControl to have given.
        uint32 r = m_facade->projectLoad(kVelum, request(path, eventName), eventName);
        if (HLIB_FAILED(r)) {
            return r;
        }
        for (int i = 0; i < 100000 && m_facade->isProjectLoading(nullptr); ++i) {
            bool done = false;
            r = m_facade->proceedProjectLoad(done);
            if (done) {
                return r;
            }
        }
        return r;
    }
    // Starts the peers itself, so a test that begins with it doesn't call startPeers. It leaves
    // the recorder empty and the facade ready for the next operation.
    void save(char const* path = "show") {
        startPeers();
        ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request(path, "Project/Save")));
        ASSERT_EQ(0u, runSave(path, "Project/Save"));
        ASSERT_EQ(m_osc.take().back(), (Event{"Project/Save", {"executed=OK", "Progress=100"}}));
    }
    // Three separate traces of an operation have to be gone: the facade's state, the static
    // processing flag and the switched-off scene view. One left behind would block or distort the
    // next operation.
    bool idle() {
        return m_facade->projectState() == OAK::NTVFacade::ProjectIdle &&
               !JUNIPER::ProjectFileDefine::isProjectProcessing() && sceneView() == 1;
    }

    // Declaration order counts: the locks and the recording server come before the facade, so they
    // are destroyed after it.
    PDB::ReadWriteMutex m_presetLock;
    PDB::ReadWriteMutex m_projectLock;
    std::string m_base;
    std::string m_root;
    std::string m_outside;
    std::string m_oldRoot;
    RecordingOscServer m_osc;
    std::unique_ptr<OAK::NTVFacade> m_facade;
    RecorderSystem sys;
    Recorder m_sync;
};

// Needs no fixture, as these are plain functions. 0x80000007 stands for a failing code without a
// text, which gives "executed=NG" and no made-up reason.
TEST(NotifyTexts, ResultCodesAndTheEndOfAProjectOperation) {
    EXPECT_EQ(OAK::getNotifyEventMessage(0u), (Lines{"executed=OK"}));
    EXPECT_EQ(OAK::getNotifyEventMessage(kFail), (Lines{"executed=NG"}));
    EXPECT_EQ(OAK::getNotifyEventMessage(OAK::NotifyDiskFull), (Lines{"executed=NG", "reason=DiskFull"}));
    EXPECT_EQ(OAK::getNotifyEventMessage(0x80000007u), (Lines{"executed=NG"}));
    struct Row {
        uint32 result;
        uint32 code;
    };
    // Four results of the file part are translated: 0x80001000 to 0x8000000A, and so on up to
    // 0x80004000 to 0x8000000D. A result that doesn't fail, such as 1, becomes 0. The last row is
    // the subtle one: 0x8000000C is already a reason's code, but as an incoming result it has no
    // such meaning and becomes the bare failure.
    for (Row const& r : {Row{0, 0}, Row{1, 0}, Row{0x80001000u, 0x8000000Au}, Row{0x80002000u, 0x8000000Bu},
                         Row{0x80003000u, 0x8000000Cu}, Row{0x80004000u, 0x8000000Du}, Row{kFail, kFail},
                         Row{0x80000004u, kFail}, Row{0x8000000Cu, kFail}}) {
        EXPECT_EQ(OAK::projectEndCode(r.result), r.code) << std::hex << r.result;
    }
}

TEST_F(FacadeTest, ComponentSetUpMakesTheFoldersOnAFreshRootAndRefusesASecondAdd) {
    // SetUp made only "Current" below the root, so these folders come from the component set-up.
    EXPECT_TRUE(fs::is_directory(m_root + "/Backup/3"));
    EXPECT_TRUE(fs::is_directory(m_root + "/SnapshotNTV/3"));
    EXPECT_EQ(OAK::getSnapshotFolder(kVelum), m_root + "/SnapshotNTV/3");
    EXPECT_EQ(specs(), (std::vector<uint32>{64, 32, 8}));
    EXPECT_EQ(u("TargetDevice/ComponentID"), kVelum);
    OAK::PDBLink* link = m_facade->getLink(kVelum);
    OAK::SceneList* list = m_facade->getSceneList(kVelum);
    ASSERT_NE(link, nullptr);
    ASSERT_NE(list, nullptr);
    // The refused call asks for other sizes, so unchanged specs and the same link show that it was
    // turned down before it touched anything.
    EXPECT_EQ(m_facade->addComponent(kVelum, 128, 64), kFail);
    EXPECT_EQ(specs(), (std::vector<uint32>{64, 32, 8}));
    EXPECT_EQ(m_facade->getLink(kVelum), link);
    // Initialising twice is allowed, unlike adding twice, and keeps the existing scene list, so
    // pointers handed out earlier stay good.
    EXPECT_EQ(m_facade->initializeNTVFor(kVelum), 0u);
    EXPECT_EQ(m_facade->getSceneList(kVelum), list);
    // A store works on the fresh root: its folder is there.
    EXPECT_EQ(m_facade->sceneStore(kVelum, nullptr, "1.00", "t", "c"), 0u);
    EXPECT_EQ(OAK::getValidSceneNum(kVelum), 1u);
}

TEST_F(FacadeTest, StoreAndRecallNotifyTheCategoryAndRecallForwardsOnlyWhenOnline) {
    startPeers(0);
    // With a null category the store is done but nobody is told.
    EXPECT_EQ(m_facade->sceneStore(kVelum, nullptr, "1.00", "t", "c"), 0u);
    EXPECT_TRUE(m_osc.snapshots().empty());
    // Starts as true so that the false below must have been written by the call: a store clears
    // the edit flag.
    bool edited = true;
    (void)OAK::getEditFlag(kVelum, edited);
    EXPECT_FALSE(edited);
    EXPECT_EQ(m_facade->sceneStore(kVelum, "PROC:Component/3/", "2.00", "t", "c"), 0u);
    ASSERT_EQ(m_osc.snapshots().size(), 1u);
    EXPECT_EQ(m_osc.snapshots()[0].number, "2.00");
    // The notification's reason tells the two operations apart: 2 for a store, 1 for a recall.
    EXPECT_EQ(m_osc.snapshots()[0].reason, 2u);

    // Offline: only the local recall.
    EXPECT_EQ(m_facade->sceneRecall(kVelum, 9, "PROC:Component/3/", "1.00"), 0u);
    std::string current;
    (void)OAK::getCurrentSnapshot(kVelum, current, edited);
    EXPECT_EQ(current, "1.00");
    ASSERT_EQ(m_osc.snapshots().size(), 2u);
    EXPECT_EQ(m_osc.snapshots()[1].reason, 1u);
    EXPECT_EQ(m_sync.count(), 0u);

    setEditorState(10);
    EXPECT_EQ(m_facade->sceneRecall(kVelum, 9, "PROC:Component/3/", "2.00"), 0u);
    // Sync receives on its own thread, so the test waits for the count before it reads the last
    // message.
    ASSERT_TRUE(eventually([&] { return m_sync.count() == 1; }));
    EXPECT_EQ(m_sync.last().fields, (Fields{{"CommandName", text("RecallSceneNTV")},
                                            {"ComponentId", u32(9)},
                                            {"Category", text("PROC:Component/3/")},
                                            {"SnapshotNo", text("2.00")}}));
    (void)OAK::getCurrentSnapshot(kVelum, current, edited);
    EXPECT_EQ(current, "2.00");
    EXPECT_TRUE(m_osc.events().empty());

    // A component without a scene list fails and tells nobody.
    EXPECT_EQ(m_facade->sceneStore(99, "PROC:Component/99/", "1.00", "t", "c"), kFail);
    // Still the three from before: the store of 2.00 and the two recalls.
    EXPECT_EQ(m_osc.snapshots().size(), 3u);
}

TEST_F(FacadeTest, ClientPathsStayInsideTheUserRoot) {
    // "out" and "keep-link.txt" both lie inside the root by name and lead outside when followed. A
    // check of the text alone, looking for "..", would let them through, so the links have to be
    // resolved.
    fs::create_directories(m_root + "/sub");
    fs::create_directory_symlink(m_outside, m_root + "/out");
    fs::create_symlink(m_outside + "/keep.txt", m_root + "/keep-link.txt");
    std::string const before = slurp(m_outside + "/keep.txt");

    struct Row {
        std::string path;
        bool ok;
    };
    // An absolute path is fine as long as it ends up inside the root, so it is the place that
    // decides and not the form. The empty path names no file and is refused too.
    std::vector<Row> const writes{{"spk.txt", true},
                                  {"sub/spk.txt", true},
                                  {m_root + "/abs.txt", true},
                                  {"../spk.txt", false},
                                  {m_outside + "/spk.txt", false},
                                  {"out/spk.txt", false},
                                  {"", false}};
    for (Row const& r : writes) {
        // Each row checks the returned result and the one event sent under the caller's event
        // name; the two have to agree.
        EXPECT_EQ(HLIB_FAILED(m_facade->speakerDataExport(kVelum, r.path.c_str(), "SpeakerPosition/Export")), !r.ok)
            << r.path;
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"SpeakerPosition/Export",
                                                     {r.ok ? "executed=OK" : "executed=NG"}}}))
            << r.path;
    }
    EXPECT_TRUE(fs::is_regular_file(m_root + "/spk.txt"));
    EXPECT_TRUE(fs::is_regular_file(m_root + "/sub/spk.txt"));
    // These are the places where the refused rows would have landed: "../spk.txt" in the base, the
    // absolute path and "out/spk.txt" in the outside folder. The result code alone wouldn't show a
    // file that was written before the refusal.
    EXPECT_FALSE(fs::exists(m_base + "/spk.txt"));
    EXPECT_FALSE(fs::exists(m_outside + "/spk.txt"));

    // Reading: a file link that leads out is refused; a plain file inside is taken.
    EXPECT_EQ(m_facade->speakerDataImport(kVelum, "keep-link.txt", "SpeakerPosition/Import"), kFail);
    EXPECT_EQ(m_facade->speakerDataImport(kVelum, "../outside/keep.txt", "SpeakerPosition/Import"), kFail);
    // Reads back what the first row exported, so it depends on that loop having run.
    EXPECT_EQ(m_facade->speakerDataImport(kVelum, "spk.txt", "SpeakerPosition/Import"), 0u);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"SpeakerPosition/Import", {"executed=NG"}},
                                                {"SpeakerPosition/Import", {"executed=NG"}},
                                                {"SpeakerPosition/Import", {"executed=OK"}}}));

    // An export onto a file link replaces the link and leaves its target alone.
    EXPECT_EQ(m_facade->speakerDataExport(kVelum, "keep-link.txt", "SpeakerPosition/Export"), 0u);
    EXPECT_FALSE(fs::is_symlink(m_root + "/keep-link.txt"));
    (void)m_osc.take();
    EXPECT_TRUE(fs::is_regular_file(m_root + "/keep-link.txt"));

    // Presets under the same rule, and a round trip inside.
    EXPECT_EQ(m_facade->presetSave(kVelum, "SpeakerOut", 2, "peq.txt", "Preset/Save"), 0u);
    EXPECT_EQ(m_facade->presetLoad(kVelum, "SpeakerOut", 3, "peq.txt", "Preset/Load"), 0u);
    EXPECT_EQ(m_facade->presetSave(kVelum, "SpeakerOut", 2, "../peq.txt", "Preset/Save"), kFail);
    EXPECT_EQ(m_facade->presetSave(kVelum, "SpeakerOut", 2, "out/peq.txt", "Preset/Save"), kFail);
    // Since the export above, keep-link.txt is a regular file with speaker data in it. This load
    // therefore fails on a file inside the root, and the next one on a path outside it.
    EXPECT_EQ(m_facade->presetLoad(kVelum, "SpeakerOut", 2, "keep-link.txt", "Preset/Load"), kFail);
    EXPECT_EQ(m_facade->presetLoad(kVelum, "SpeakerOut", 2, (m_outside + "/keep.txt").c_str(), "Preset/Load"),
              kFail);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Preset/Save", {"executed=OK"}},
                                                {"Preset/Load", {"executed=OK"}},
                                                {"Preset/Save", {"executed=NG"}},
                                                {"Preset/Save", {"executed=NG"}},
                                                {"Preset/Load", {"executed=NG"}},
                                                {"Preset/Load", {"executed=NG"}}}));
    EXPECT_FALSE(fs::exists(m_base + "/peq.txt"));
    EXPECT_EQ(slurp(m_outside + "/keep.txt"), before);
    // Listing the whole folder also catches files under names the test didn't think of, such as a
    // temporary one left by a refused write.
    std::vector<std::string> names;
    for (auto const& e : fs::directory_iterator(m_outside)) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"keep.txt"}));
}

TEST_F(FacadeTest, ProjectSaveRunsFromPrepareToTheEndReport) {
    startPeers();
    // The facade doesn't write yet: it asks DeviceControl to prepare and returns. posted runs the
    // call and hands back the message that arrived there.
    Received const prepare =
        sys.posted([&] { return m_facade->willProjectSave(kVelum, request("show", "Project/Save")); });
    // The client's fields are passed on, with "Operation" and "Status" added. "Factor" went in as
    // an int32 and is expected here as u32(7).
    EXPECT_EQ(prepare.fields, (Fields{{"CommandName", text("VelumProject")},
                                      {"Operation", text("Save")},
                                      {"Status", text("Prepare")},
                                      {"ComponentId", u32(kVelum)},
                                      {"FilePath", text("show")},
                                      {"EventName", text("Project/Save")},
                                      {"Factor", u32(7)}}));
    // The lock-out starts with the request and not with the first written byte, so scenes can't
    // change while DeviceControl prepares.
    EXPECT_TRUE(JUNIPER::ProjectFileDefine::isProjectProcessing());
    EXPECT_EQ(sceneView(), 0u);
    EXPECT_TRUE(m_osc.events().empty());

    // Written after the prepare step and before the save proper, because the folders are collected
    // by the latter.
    spit(m_root + "/SnapshotNTV/3/a.vlms", "scene");
    EXPECT_EQ(runSave("show", "Project/Save"), 0u);
    std::vector<Event> const events = m_osc.take();
    ASSERT_GE(events.size(), 2u);
    // All but the last event carry a single progress text; rfind with position 0 is a "starts
    // with" test. The number of steps is left open, since it depends on how the file part divides
    // its work.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].first, "Project/Save");
        ASSERT_EQ(events[i].second.size(), 1u);
        EXPECT_EQ(events[i].second[0].rfind("Progress=", 0), 0u);
    }
    EXPECT_EQ(events.back(), (Event{"Project/Save", {"executed=OK", "Progress=100"}}));
    EXPECT_TRUE(idle());
    // The client said "show"; the facade adds the extension.
    EXPECT_TRUE(fs::is_regular_file(m_root + "/show.vlmprj"));
    EXPECT_TRUE(m_facade->projectEventName().empty());
}

TEST_F(FacadeTest, ProgressIsReportedOnlyWhenItGrows) {
    startPeers();
    ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("show", "Project/Save")));
    using T = FILECACHE::IMBDFObserver;
    // 1 of 4 gives 25. The second, equal call sends nothing, because a value goes out only when it
    // is above the last one.
    m_facade->onMBDFProgressChanged(T::PROGRESS_WRITE, 1, 4, nullptr, nullptr, false);
    m_facade->onMBDFProgressChanged(T::PROGRESS_WRITE, 1, 4, nullptr, nullptr, false);
    // 4 of 4 would be 100, but that value is kept for the end report, where it comes together with
    // "executed=". A client that waits for 100 therefore doesn't stop before the result is known.
    m_facade->onMBDFProgressChanged(T::PROGRESS_WRITE, 4, 4, nullptr, nullptr, true);
    // A total of 0 must neither divide by zero nor send anything.
    m_facade->onMBDFProgressChanged(T::PROGRESS_WRITE, 0, 0, nullptr, nullptr, true);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Save", {"Progress=25"}}}));
    (void)m_facade->didProjectSave(kVelum, 0);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Save", {"executed=OK", "Progress=100"}}}));
    // A new operation starts counting afresh.
    ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("show", "Project/Save")));
    // 25 was already sent in the first save, so seeing it again shows that the last value is reset
    // for each operation. This save is left open; TearDown clears its static state.
    m_facade->onMBDFProgressChanged(T::PROGRESS_WRITE, 1, 4, nullptr, nullptr, false);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Save", {"Progress=25"}}}));
}

TEST_F(FacadeTest, TheEndOfASaveOrLoadNamesItsFailure) {
    startPeers();
    struct Row {
        uint32 result;
        Lines texts;
    };
    std::vector<Row> const rows{{0, {"executed=OK", "Progress=100"}},
                                {0x80001000u, {"executed=NG", "reason=IOError", "Progress=100"}},
                                {0x80002000u, {"executed=NG", "reason=DiskFull", "Progress=100"}},
                                {0x80003000u, {"executed=NG", "reason=Corrupted", "Progress=100"}},
                                {0x80004000u, {"executed=NG", "reason=IncompatibleVersion", "Progress=100"}},
                                {kFail, {"executed=NG", "Progress=100"}},
                                {0x80000004u, {"executed=NG", "Progress=100"}}};
    for (Row const& r : rows) {
        // The end may be reported straight from the prepared state, so no file has to be written
        // to try each result. The reset checked by idle() is also what lets the next row start.
        ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("show", "Project/Save")));
        (void)m_facade->didProjectSave(kVelum, r.result);
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Save", r.texts}})) << std::hex << r.result;
        EXPECT_TRUE(idle());

        // A load of a missing file stands in for any started load.
        EXPECT_TRUE(HLIB_FAILED(m_facade->projectLoad(kVelum, request("none", "Project/Load"), "Project/Load")));
        (void)m_facade->didProjectLoad(kVelum, r.result);
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Load", r.texts}})) << std::hex << r.result;
        EXPECT_TRUE(idle());
    }
}

TEST_F(FacadeTest, ProjectLoadBringsTheSavedFilesBackAndNamesACorruptFile) {
    spit(m_root + "/SnapshotNTV/3/a.vlms", "saved");
    save();
    spit(m_root + "/SnapshotNTV/3/a.vlms", "changed");
    EXPECT_EQ(runLoad("show", "Project/Load"), 0u);
    // The files are in place, but the load isn't over: DeviceControl still has to restore from
    // them. Both the state and the processing flag stay set until didProjectLoad, so nothing else
    // can start in between.
    EXPECT_EQ(m_facade->projectState(), OAK::NTVFacade::ProjectLoading);
    EXPECT_EQ(m_facade->waitProjectLoadDone(), 0u);
    EXPECT_TRUE(JUNIPER::ProjectFileDefine::isProjectProcessing());
    (void)m_osc.take();
    // DeviceControl's "Done" carries its restore result.
    (void)m_facade->didProjectLoad(kVelum, 0);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Load", {"executed=OK", "Progress=100"}}}));
    EXPECT_EQ(slurp(m_root + "/SnapshotNTV/3/a.vlms"), "saved");
    EXPECT_TRUE(idle());

    // A file that is no project: nothing is replaced and the reason is named.
    spit(m_root + "/bad.vlmprj", std::string(4096, 'x'));
    uint32 const r = runLoad("bad", "Project/Load");
    EXPECT_TRUE(HLIB_FAILED(r));
    (void)m_facade->didProjectLoad(kVelum, r);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Load", {"executed=NG", "reason=Corrupted", "Progress=100"}}}));
    EXPECT_EQ(slurp(m_root + "/SnapshotNTV/3/a.vlms"), "saved");
    EXPECT_TRUE(idle());

    // A project path outside the root is reported under the load's name and opens nothing.
    spit(m_outside + "/x.vlmprj", slurp(m_root + "/show.vlmprj"));
    EXPECT_EQ(m_facade->projectLoad(kVelum, request("../outside/x", "Project/Load"), "Project/Load"), kFail);
    (void)m_facade->didProjectLoad(kVelum, kFail);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Load", {"executed=NG", "Progress=100"}}}));
    EXPECT_TRUE(idle());
}

// A load that ends "NG" leaves the folders as they were: a project whose "Current" has no backup
// DeviceControl could restore is refused before it replaces anything, and a restore that fails
// after the files were in place puts the previous folders back.
TEST_F(FacadeTest, ALoadThatEndsFailedLeavesTheFoldersAsTheyWere) {
    std::string const backup = m_root + "/Current/" + KRV::KRVBackupFunc::kCurrentFileName;
    // Each case spoils the backup in "Current" in its own way, and the save then packs it as it
    // is. The peers here only record messages, so nobody writes a fresh backup over it.
    struct Case {
        char const* what;
        std::function<void()> spoil;
    } const cases[] = {
        {"no backup", [&] { fs::remove(backup); }},
        {"a corrupt backup", [&] { spit(backup, std::string(300, 'x')); }},
        {"a backup of another product", [&] {
             // A well-formed file in the right place under the right name, where the product name
             // alone is wrong.
             PDB::BackupFile other;
             ASSERT_EQ(0u, other.initialize("Other", 0, {}, (m_root + "/Current").c_str()));
             ASSERT_EQ(0u, other.exportToFile(KRV::KRVBackupFunc::kCurrentFileName));
         }},
    };
    startPeers();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // s.bin exists only in the project and, further down, mine.bin only in the folder. A load
        // that replaced the folders would bring one back and lose the other, so the comparison
        // can't miss it.
        spit(m_root + "/SnapshotNTV/3/s.bin", "the project's");
        c.spoil();
        ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("show", "Project/Save")));
        ASSERT_EQ(0u, runSave("show", "Project/Save"));
        // The good backup comes back after the save, so the spoiled one is in the project alone.
        // It becomes part of the comparison, and a "Current" that was replaced would show as well.
        putBackup();
        fs::remove(m_root + "/SnapshotNTV/3/s.bin");
        spit(m_root + "/SnapshotNTV/3/mine.bin", "mine");
        auto const before = userFiles();
        (void)m_osc.take();

        uint32 const r = runLoad("show", "Project/Load");
        EXPECT_EQ(r, kFail);
        (void)m_facade->didProjectLoad(kVelum, r);
        // Looks at the last event only, because progress may have been sent before the refusal.
        EXPECT_EQ(m_osc.take().back(), (Event{"Project/Load", {"executed=NG", "Progress=100"}}));
        EXPECT_EQ(userFiles(), before);
        EXPECT_TRUE(idle());
        // Otherwise the next case would pack mine.bin into its project and the two sides would no
        // longer differ.
        fs::remove(m_root + "/SnapshotNTV/3/mine.bin");
    }

    // A good project whose restore fails in DeviceControl.
    spit(m_root + "/SnapshotNTV/3/s.bin", "the project's");
    ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("good", "Project/Save")));
    ASSERT_EQ(0u, runSave("good", "Project/Save"));
    fs::remove(m_root + "/SnapshotNTV/3/s.bin");
    spit(m_root + "/SnapshotNTV/3/mine.bin", "mine");
    auto const before = userFiles();
    ASSERT_EQ(0u, runLoad("good", "Project/Load"));
    // Shows that the new files really were in place, so the comparison further down proves a
    // roll-back and not a load that did nothing.
    EXPECT_EQ(slurp(m_root + "/SnapshotNTV/3/s.bin"), "the project's");
    ASSERT_EQ(0u, m_facade->waitProjectLoadDone());
    (void)m_osc.take();
    (void)m_facade->didProjectLoad(kVelum, 0x80010000u);
    // 0x80010000 fails but isn't one of the four translated results, so DeviceControl's code gives
    // no reason.
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Load", {"executed=NG", "Progress=100"}}}));
    // s.bin is gone again and mine.bin is back: the previous folders are kept until the end is
    // reported, because it is the reported result that decides between them.
    EXPECT_EQ(userFiles(), before);
    EXPECT_TRUE(idle());
    // Covers folders as well, which userFiles leaves out: a set-aside folder left empty would go
    // unnoticed there.
    for (auto const& e : fs::recursive_directory_iterator(m_root)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp~"), std::string::npos) << e.path();
    }
}

// Results that come from the layers below keep no reason: their codes overlap the reasons'.
TEST_F(FacadeTest, ResultsOfOtherLayersReadExecutedNgAlone) {
    // 70 speaker lines: the database refuses the 65th with 0x80000001, which would read "PINRequired".
    ASSERT_EQ(0u, m_facade->speakerDataExport(kVelum, "spk.txt", "SpeakerPosition/Export"));
    std::string text = slurp(m_root + "/spk.txt");
    // The text ends with a line break, so the search starts before it, at size - 2, and finds the
    // break that ends the line before. One further is the start of the last line, whose own line
    // break is kept.
    std::string const last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    for (int i = 65; i <= 70; ++i) {
        text += std::to_string(i) + last.substr(last.find('\t'));
    }
    spit(m_root + "/spk70.txt", text);
    (void)m_osc.take();
    EXPECT_TRUE(HLIB_FAILED(m_facade->speakerDataImport(kVelum, "spk70.txt", "SpeakerPosition/Import")));
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"SpeakerPosition/Import", {"executed=NG"}}}));

    // Another thread's "Result", whatever its code.
    startPeers();
    // Each code here has a meaning of its own among the reasons or end codes; 0x8000000C, for one,
    // is what a corrupt project is translated to. Coming from another thread it must not be read
    // that way. A new request is posted each time, because the answer ends the pending one.
    for (uint32 code : {0x80000001u, 0x80000002u, 0x80000005u, 0x8000000Au, 0x8000000Cu}) {
        (void)sys.posted(
            [&] { return m_facade->Initialization(kVelum, "64/32/8", "withInitialization=Yes", "Initialization"); });
        // The 0 says that the answer was dealt with. The failure it carried goes to the client in
        // the event.
        EXPECT_EQ(m_facade->didInitialization(code), 0u);
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Initialization", {"executed=NG"}}})) << std::hex << code;
    }
    // Reasons chosen on purpose keep their texts.
    ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("show", "Project/Save")));
    EXPECT_EQ(m_facade->willProjectSave(kVelum, request("other", "Second/Save")),
              OAK::NTVFacade::kProjectRequestRefused);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Second/Save", {"executed=NG", "reason=AlreadyStarted"}}}));
    // passedOnCode is what strips the meaning: any of these failures becomes the bare one, while
    // success stays 0.
    EXPECT_EQ(OAK::passedOnCode(0x80000001u), kFail);
    EXPECT_EQ(OAK::passedOnCode(0), 0u);
}

// Names that name no file are refused before anything is written or read: "" and "." would
// become hidden projects, "dir/" a file named after the folder.
TEST_F(FacadeTest, NamesThatNameNoFileAreRefused) {
    startPeers();
    fs::create_directories(m_root + "/dir");
    auto const before = userFiles();
    // "dir" exists as a folder, so the variants that end in it can't fail merely because a parent
    // is missing.
    for (char const* name : {"", ".", "..", "dir/", "dir/.", "dir/..", "/"}) {
        SCOPED_TRACE(name);
        size_t const posted = sys.recorder.count();
        EXPECT_EQ(m_facade->willProjectSave(kVelum, request(name, "Project/Save")), kFail);
        EXPECT_EQ(sys.recorder.count(), posted);  // DeviceControl writes no backup for it
        // A save refused for its name reports its own end, so the caller must not report it again.
        // The load below is different: it stays open after the failure and needs its
        // didProjectLoad.
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Save", {"executed=NG", "Progress=100"}}}));
        EXPECT_TRUE(idle());
        uint32 const r = m_facade->projectLoad(kVelum, request(name, "Project/Load"), "Project/Load");
        EXPECT_EQ(r, kFail);
        (void)m_facade->didProjectLoad(kVelum, r);
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Load", {"executed=NG", "Progress=100"}}}));
        EXPECT_TRUE(HLIB_FAILED(m_facade->speakerDataExport(kVelum, name, "SpeakerPosition/Export")));
        EXPECT_TRUE(HLIB_FAILED(m_facade->presetSave(kVelum, "SpeakerOut", 1, name, "Preset/Save")));
        EXPECT_TRUE(HLIB_FAILED(m_facade->speakerDataImport(kVelum, name, "SpeakerPosition/Import")));
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"SpeakerPosition/Export", {"executed=NG"}},
                                                    {"Preset/Save", {"executed=NG"}},
                                                    {"SpeakerPosition/Import", {"executed=NG"}}}));
    }
    EXPECT_EQ(userFiles(), before);
    // userFiles skips projects, so the root is listed by name as well: a "dir.vlmprj" would show
    // up here.
    std::vector<std::string> top;
    for (auto const& e : fs::directory_iterator(m_root)) {
        top.push_back(e.path().filename().string());
    }
    // Directory order is unspecified. The sort is by byte value, which puts "dir" after the
    // capitalised names.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"Backup", "Current", "SnapshotNTV", "dir"}));
}

TEST_F(FacadeTest, ASecondProjectOperationIsRefusedAndTheFirstReportedOnce) {
    startPeers();
    ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("show", "Project/Save")));
    // The refusal has a result of its own, apart from kFail, and the facade has already reported
    // it under the refused request's name. No end call follows it: the open operation belongs to
    // somebody else.
    EXPECT_EQ(m_facade->willProjectSave(kVelum, request("other", "Second/Save")),
              OAK::NTVFacade::kProjectRequestRefused);
    EXPECT_EQ(m_facade->projectLoad(kVelum, request("show", "Second/Load"), "Second/Load"),
              OAK::NTVFacade::kProjectRequestRefused);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Second/Save", {"executed=NG", "reason=AlreadyStarted"}},
                                                {"Second/Load", {"executed=NG", "reason=AlreadyStarted"}}}));
    // The refused requests must not overwrite the stored event name, or the first save would end
    // under the wrong one.
    EXPECT_EQ(m_facade->projectEventName(), "Project/Save");
    EXPECT_EQ(sceneView(), 0u);
    EXPECT_EQ(runSave("show", "Project/Save"), 0u);
    std::vector<Event> events = m_osc.take();
    // Counts the end reports among the progress events: exactly one, although two more requests
    // came in between.
    size_t ends = 0;
    for (Event const& e : events) {
        EXPECT_EQ(e.first, "Project/Save");
        ends += e.second.front().rfind("executed=", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(ends, 1u);
    EXPECT_TRUE(idle());

    // The same during a load, and a late "Do" or "Done" of nobody's changes nothing.
    ASSERT_EQ(0u, runLoad("show", "Project/Load"));
    (void)m_osc.take();  // the load's progress
    // Refused without an event. That shows further down, where the first event taken is the one
    // for "Second/Save" and "Late/Save" doesn't appear.
    EXPECT_EQ(m_facade->projectSave(kVelum, "show", "Late/Save"), OAK::NTVFacade::kProjectRequestRefused);
    // An end report for a save while a load is open is turned down, so the load keeps its state
    // and name.
    EXPECT_EQ(m_facade->didProjectSave(kVelum, 0), kFail);
    EXPECT_EQ(m_facade->willProjectSave(kVelum, request("show", "Second/Save")),
              OAK::NTVFacade::kProjectRequestRefused);
    EXPECT_EQ(m_facade->projectState(), OAK::NTVFacade::ProjectLoading);
    EXPECT_EQ(m_facade->projectEventName(), "Project/Load");
    (void)m_facade->waitProjectLoadDone();
    (void)m_facade->didProjectLoad(kVelum, 0);
    events = m_osc.take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (Event{"Second/Save", {"executed=NG", "reason=AlreadyStarted"}}));
    EXPECT_EQ(events.back(), (Event{"Project/Load", {"executed=OK", "Progress=100"}}));
    EXPECT_TRUE(idle());
}

TEST_F(FacadeTest, APreparedSaveWithoutDeviceControlEndsAtOnce) {
    // No thread named "DeviceControl": the post itself fails.
    sys.start("Other");
    // The operation had already been opened when the post failed, so it has to be undone on the
    // spot: no answer will ever come to close it.
    EXPECT_TRUE(HLIB_FAILED(m_facade->willProjectSave(kVelum, request("show", "Project/Save"))));
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Save", {"executed=NG"}}}));
    EXPECT_TRUE(idle());
}

TEST_F(FacadeTest, APreparedSaveWhoseDoNeverComesEndsOnItsTimeOut) {
    startPeers();
    m_facade->setProjectDoTimeoutMs(50);
    ASSERT_EQ(0u, m_facade->willProjectSave(kVelum, request("show", "Project/Save")));
    // Time is passed in, so nothing here really waits. Four ticks of 10 make 40, still below 50,
    // and the save stays prepared.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_facade->onProjectTick(10), 0u);
    }
    EXPECT_EQ(m_facade->projectState(), OAK::NTVFacade::ProjectSavePrepared);
    EXPECT_EQ(sceneView(), 0u);
    // The fifth tick reaches 50, and reaching the limit is enough. From here on the operation is
    // closed and reported, without a progress text since no file part ran.
    EXPECT_EQ(m_facade->onProjectTick(10), kFail);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Project/Save", {"executed=NG"}}}));
    EXPECT_TRUE(idle());
    // Its "Do" arriving after all starts nothing.
    EXPECT_EQ(m_facade->projectSave(kVelum, "show", "Project/Save"), OAK::NTVFacade::kProjectRequestRefused);
    EXPECT_FALSE(fs::exists(m_root + "/show.vlmprj"));
    EXPECT_TRUE(m_osc.events().empty());
}

TEST_F(FacadeTest, InitialisationWithAndWithoutTheMemories) {
    startPeers();
    // Without the memories there is nothing to ask DeviceControl for: the sizes are set and the
    // end is reported within the call, and no message is posted.
    ASSERT_EQ(0u, m_facade->Initialization(kVelum, "32/16/4", "withInitialization=No", "Initialization"));
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Initialization", {"executed=OK"}}}));
    EXPECT_EQ(specs(), (std::vector<uint32>{32, 16, 4}));
    EXPECT_EQ(sys.recorder.count(), 0u);

    // Set to 1 beforehand so that the 0 at the end shows a reset and not a value that was there
    // all along.
    ASSERT_EQ(0u, OAK::pdb_setParam(kVelum, "Preset/8BandPEQ/Status/CanPaste", 0, 0, HVariant(1u), 1));
    Received const init = sys.posted(
        [&] { return m_facade->Initialization(kVelum, "64/32/8", "withInitialization=Yes", "Initialization"); });
    EXPECT_EQ(init.fields, (Fields{{"CommandName", text("Initialize")},
                                   {"Reason", text("InitAll")},
                                   {"InputPIN", text("")}}));
    // Until DeviceControl answers, the facade only remembers the event name and the wanted sizes.
    // The database keeps 32/16/4, so a refusal has nothing to undo.
    EXPECT_TRUE(m_osc.events().empty());
    EXPECT_EQ(m_facade->pendingInitEventName(), "Initialization");
    EXPECT_EQ(specs(), (std::vector<uint32>{32, 16, 4}));
    // The answer carries no sizes; those from the request are applied now, and the pending name is
    // cleared.
    EXPECT_EQ(m_facade->didInitialization(0), 0u);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Initialization", {"executed=OK"}}}));
    EXPECT_EQ(specs(), (std::vector<uint32>{64, 32, 8}));
    EXPECT_EQ(u("Preset/8BandPEQ/Status/CanPaste"), 0u);
    EXPECT_TRUE(m_facade->pendingInitEventName().empty());

    // A refusal by DeviceControl changes nothing.
    ASSERT_EQ(0u, m_facade->Initialization(kVelum, "128/64/16", "withInitialization=Yes", "Initialization"));
    EXPECT_EQ(m_facade->didInitialization(kFail), 0u);
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Initialization", {"executed=NG"}}}));
    EXPECT_EQ(specs(), (std::vector<uint32>{64, 32, 8}));

    // Two requests that are refused as they stand: the flag is matched with its capital letter,
    // and 1/2/3 isn't an accepted set of sizes. The call still returns 0, and the client sees the
    // failure in the event.
    for (auto const& [size, flag] : std::vector<std::pair<char const*, char const*>>{
             {"64/32/8", "withInitialization=yes"}, {"1/2/3", "withInitialization=No"}}) {
        ASSERT_EQ(0u, m_facade->Initialization(kVelum, size, flag, "Initialization"));
        EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Initialization", {"executed=NG"}}})) << size << flag;
    }
}

TEST_F(FacadeTest, AnInitialisationRequestThatCannotBePostedIsReportedAtOnce) {
    sys.start("Other");
    // Returns 0 although the post failed, unlike willProjectSave in the same situation: the
    // failure is given in the event alone, and the sizes stay as they were.
    ASSERT_EQ(0u, m_facade->Initialization(kVelum, "64/32/8", "withInitialization=Yes", "Initialization"));
    EXPECT_EQ(m_osc.take(), (std::vector<Event>{{"Initialization", {"executed=NG"}}}));
    EXPECT_EQ(specs(), (std::vector<uint32>{64, 32, 8}));
}

} // namespace
