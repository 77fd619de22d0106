// The commands that change the user data: initialisation and erase with their PIN checks, the
// user-data copy and its restore, project save and load, firmware in and out, forced backups; and
// the folder operations beneath them.
#include "common_BasaltEventExecutor.h"
#include "common_KRVArchiveNameMask.h"
#include "common_KRVFirmwareFunc.h"
#include "devicecontrol_TestSystem.h"
#include "fcache_ArchiveFile.h"
#include "hlib_makeVersion.h"
#include "hlib_md5.h"
#include "common_JuniperStartupOption.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <set>

using namespace dctest;

namespace {

namespace fs = std::filesystem;

constexpr uint32 kLocalSetup = 4;
constexpr uint32 E_FAIL = 0x80000000u;

const char kRoot[] = "UserData";

std::string root() { return BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_ROOT); }
std::string copyFolder() { return BasaltDeviceControlThread::backupCopyPath(); }

// Every regular file below a folder with its content, by relative path; links by their target.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return out;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(folder).string();
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            out[rel] = readText(it->path().string());
        else if (it->is_directory())
            out[rel + "/"] = "";
    }
    return out;
}

void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    writeText(path, text);
}

// The user files of a tree: the memory backups (and their previous generations) are rewritten with
// the same values before every data-changing command.
std::map<std::string, std::string> userFiles(const std::string& folder) {
    std::map<std::string, std::string> out = tree(folder);
    for (auto it = out.begin(); it != out.end();)
        it = it->first.find(".bup") != std::string::npos ? out.erase(it) : std::next(it);
    return out;
}

// Equal trees; on a difference, its entries go to the standard error for the report.
bool same(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
    if (got == want)
        return true;
    for (const auto& [k, v] : got)
        if (!want.count(k) || want.at(k) != v)
            std::fprintf(stderr, "tree: unexpected %s\n", k.c_str());
    for (const auto& [k, v] : want)
        if (!got.count(k))
            std::fprintf(stderr, "tree: missing %s\n", k.c_str());
    return false;
}

// A small user-data tree in the project folders and the System folder.
void fillUserData(const std::string& tag) {
    for (const char* f : {"Config", "Setup", "Current", "ParameterSet", "Snapshot", "SnapshotNTV", "LUX", "System",
                          "Editor"})
        put(root() + "/" + f + "/" + tag + ".txt", std::string(f) + " " + tag);
}

HVariant md5Of(const std::string& text) {
    T_MD5_CTX c;
    hlib_MD5Init(&c);
    hlib_MD5Update(&c, reinterpret_cast<const uint8*>(text.data()), static_cast<uint32>(text.size()));
    uint8 d[16];
    hlib_MD5Final(d, &c);
    return HVariant(static_cast<const unsigned char*>(d), 16u);
}

// The last answer of that name a recorder received, once there are n of them.
TMS::AbstractMessage answer(const Recorder& r, const char* name, size_t n = 1) {
    TMS::AbstractMessage out;
    if (eventually([&] { return named(r, name).size() >= n; }))
        out = named(r, name)[n - 1];
    return out;
}

std::string productName() { return BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT); }

// An archive of a folder's tree (its top entries as items) under a product name and version word.
uint32 packFolder(const std::string& base, const std::string& dir, const std::string& file, const char* product,
                  uint32 version) {
    FILECACHE::ArchiveFile a;
    uint32 r = a.initialize(base.c_str());
    for (const auto& e : fs::directory_iterator(base))
        r |= a.addItem(e.path().filename().string().c_str(), nullptr);
    return r | a.pack(dir.c_str(), file.c_str(), product, version, 6, KRV::kArchiveNameMask, nullptr, nullptr);
}

// The first name parts of an archive's items.
std::set<std::string> topItems(const std::string& dir, const std::string& file) {
    std::set<std::string> out;
    FILECACHE::ArchiveFile a;
    if (a.initialize(nullptr) != 0 || a.load(dir.c_str(), file.c_str(), nullptr, 0) != 0)
        return {"<unreadable>"};
    for (auto it = a.begin(); it != a.end(); ++it)
        out.insert(it->name.substr(0, it->name.find('/')));
    return out;
}

}  // namespace

// ---- folder operations ----------------------------------------------------------------------------

// Emptying a folder never follows a link: the sentinel beyond the link keeps its files, and the
// link itself is gone.
TEST(DeviceControlFolders, ClearDirRemovesLinksAsLinks) {
    hlib_test::TestFolder folder("/tmp/devicecontrol_clear_XXXXXX");
    ASSERT_FALSE(folder.path().empty());
    const std::string live = folder.path() + "/live";
    const std::string sentinel = folder.path() + "/sentinel";
    put(sentinel + "/keep.txt", "outside");
    put(live + "/top.txt", "t");
    put(live + "/sub/inner.txt", "i");
    fs::create_directory_symlink(sentinel, live + "/sub/link");
    fs::create_symlink(sentinel + "/keep.txt", live + "/filelink");
    for (bool removeSubfolders : {false, true}) {
        EXPECT_EQ(0u, BasaltDeviceControlThread::clearDir(live, removeSubfolders));
        EXPECT_EQ("outside", readText(sentinel + "/keep.txt"));
        std::map<std::string, std::string> expected;
        if (!removeSubfolders)
            expected["sub/"] = "";
        EXPECT_EQ(expected, tree(live)) << removeSubfolders;
        put(live + "/sub/inner.txt", "i");
        fs::create_directory_symlink(sentinel, live + "/sub/link2");
    }
    EXPECT_NE(0u, BasaltDeviceControlThread::clearDir(folder.path() + "/missing", true) & E_FAIL);
}

// The copy leaves out links and temporary files (a line each), is marked complete, and only a
// marked copy is put back; a copy folder inside the user data, and a copy that cannot be taken,
// stop a command before it changes anything.
TEST_F(DeviceControlDeathTest, UserDataCopyAndRestore) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        fillUserData("old");
        const std::string sentinel = dir + "/sentinel";
        put(sentinel + "/keep.txt", "outside");
        fs::create_directory_symlink(sentinel, root() + "/Setup/link");
        put(root() + "/Current/half.tmp~abc123", "partial");
        // One copy per device folder, outside every device's user data.
        check(fs::weakly_canonical(copyFolder()) == fs::weakly_canonical(dir + "/UserDataBackup"), 2);

        uint32 r = 1;
        check(s.dc.runOnThread([&] { r = s.dc.backupAllUserDataDir(); }) && r == 0, 3);
        std::map<std::string, std::string> expected = tree(root());
        expected.erase("Setup/link");
        expected.erase("Current/half.tmp~abc123");
        std::map<std::string, std::string> copied = tree(copyFolder());
        check(same(copied, expected), 4);
        check(fs::exists(copyFolder() + ".complete") && !fs::exists(copyFolder() + ".running"), 5);
        check(logged("[W] BasaltDeviceControlThread::backupAllUserDataDir - skipped ./UserData/Setup/link\n") &&
                  logged("[W] BasaltDeviceControlThread::backupAllUserDataDir - skipped "
                         "./UserData/Current/half.tmp~abc123\n") &&
                  logged("[i] BasaltDeviceControlThread::backupAllUserDataDir - Backuped User Data.\n"),
              6);

        // A marked copy goes back over the root; the link is gone, the sentinel untouched.
        fs::remove(root() + "/Config/old.txt");
        put(root() + "/Config/new.txt", "new");
        check(s.dc.runOnThread([&] { (void)s.dc.restoreAllUserDataDir(true); }), 7);
        check(readText(root() + "/Config/old.txt") == "Config old" && !fs::exists(root() + "/Config/new.txt"), 8);
        check(!fs::exists(fs::symlink_status(root() + "/Setup/link")) &&
                  readText(sentinel + "/keep.txt") == "outside",
              9);

        // Without the mark the copy stays where it is.
        fs::remove(copyFolder() + ".complete");
        put(root() + "/Config/new.txt", "new");
        const std::map<std::string, std::string> before = userFiles(root());
        check(s.dc.runOnThread([&] { (void)s.dc.restoreAllUserDataDir(true); }), 10);
        check(same(userFiles(root()), before), 11);
        check(logged("[E] BasaltDeviceControlThread::restoreAllUserDataDir - no complete copy in " + copyFolder() +
                     "\n"),
              12);

        // A copy path through a regular file: "InitCurrent" answers the failure, nothing changes.
        fs::remove_all(copyFolder());
        writeText(copyFolder(), "a file where the copy folder belongs");
        check(command(s, s.sync, "Initialize", {{"Reason", HVariant("InitCurrent")}}), 13);
        const TMS::AbstractMessage a = answer(s.sync, "Re:Initialize");
        check(HLIB_FAILED(a.data("Result").toUInt32()) && a.data("Reason") == HVariant("InitCurrent"), 14);
        check(same(userFiles(root()), before), 15);
        check(logged("[E] BasaltDeviceControlThread::executeInitialize - Failed!\n"), 16);
        check(eventually([&] {
                  HVariant init;
                  (void)s.sync.getSysParam(init, "InitState", 0);
                  return init.toUInt32() == 1;
              }),
              17);

        check(s.dc.runOnThread([&] { r = s.dc.initializePDBData(12); }) && r == E_FAIL, 18);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");

    // A setting that puts the copy inside the user data: refused, the command changes nothing.
    auto inside = [] {
        enterFreshFolder("FIRMWARE", VELUM_SYSTEM_DATA, "UserDataBackupPath=UserDataBackup\n");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        fillUserData("old");
        const std::map<std::string, std::string> before = userFiles(root());
        check(command(s, s.sync, "Initialize", {{"Reason", HVariant("InitAll")}}), 2);
        check(HLIB_FAILED(answer(s.sync, "Re:Initialize").data("Result").toUInt32()), 3);
        check(same(userFiles(root()), before), 4);
        check(logged("[E] BasaltDeviceControlThread::backupAllUserDataDir - the copy folder " + copyFolder() +
                     " and the user data lie inside each other\n"),
              5);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(inside(), ::testing::ExitedWithCode(0), "");

    // Two devices of one working folder: one copy each, beside both.
    auto twoDevices = [] {
        const std::string dir = enterFreshFolder("FIRMWARE");
        BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        std::set<std::string> copies;
        for (const char* uid : {"devA", "devB"}) {
            (void)info.setUserFolder(dir + "/" + uid);
            (void)info.setDeviceId(uid);
            copies.insert(fs::weakly_canonical(copyFolder()).string());
        }
        check(copies == std::set<std::string>{fs::weakly_canonical(dir + "/UserDataBackup/devA").string(),
                                              fs::weakly_canonical(dir + "/UserDataBackup/devB").string()},
              1);
        _exit(finish());
    };
    EXPECT_EXIT(twoDevices(), ::testing::ExitedWithCode(0), "");
}

// A folder is refilled from its factory preset; a missing preset leaves it empty.
TEST_F(DeviceControlDeathTest, InitializeDataDirFromTheFactoryPreset) {
    auto scenario = [] {
        const std::string data = dataWithTestTypes();
        put(data + "/FactoryPreset/Current/preset.bin", "preset");
        enterFreshFolder("FIRMWARE", data);
        put(root() + "/Current/user.bin", "user");
        put(root() + "/LUX/user.bin", "user");
        check(BasaltDeviceControlThread::initializeDataDir(BASALT::DATA_CURRENT) == 0, 1);
        check(tree(root() + "/Current") == std::map<std::string, std::string>{{"preset.bin", "preset"}}, 2);
        check(BasaltDeviceControlThread::initializeDataDir(BASALT::DATA_LUX) == 0, 3);
        check(tree(root() + "/LUX").empty(), 4);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- initialise and erase -------------------------------------------------------------------------

// The administrator PIN: "Initialize" compares the digest it is given, "EraseConfig" digests the
// PIN first; neither the PIN nor its digest reaches the log.
TEST_F(DeviceControlDeathTest, InitializeAndEraseCheckTheAdministratorPin) {
    auto scenario = [] {
        enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        check(setValue(kLocalSetup, "AdminPin", md5Of("1234")) &&
                  setValue(kLocalSetup, "AdminLockLevel", HVariant("FullProtection")),
              2);
        fillUserData("old");
        const struct {
            const char* command;
            HVariant pin;
            bool passes;
        } cases[] = {
            {"Initialize", md5Of("1235"), false},
            {"Initialize", HVariant("1234"), false},
            {"Initialize", md5Of("1234"), true},
            {"EraseConfig", HVariant("1235"), false},
            {"EraseConfig", md5Of("1234"), false},
            {"EraseConfig", HVariant("1234"), true},
        };
        int code = 10;
        size_t initAnswers = 0;
        size_t eraseAnswers = 0;
        for (const auto& c : cases) {
            const bool init = std::strcmp(c.command, "Initialize") == 0;
            fillUserData("mark");
            Keys keys = {{"InputPIN", c.pin}};
            if (init)
                keys.push_back({"Reason", HVariant("InitCurrent")});
            check(command(s, s.sync, c.command, keys), code);
            const TMS::AbstractMessage a =
                init ? answer(s.sync, "Re:Initialize", ++initAnswers) : answer(s.sync, "Re:EraseConfig", ++eraseAnswers);
            check((a.data("Result").toUInt32() == 0) == c.passes, code + 1);
            // Current is emptied by both when they pass, and untouched when they do not.
            check(fs::exists(root() + "/Current/mark.txt") != c.passes, code + 2);
            check(fs::exists(root() + "/Setup/mark.txt"), code + 3);
            code += 10;
        }
        check(logged("[E] BasaltDeviceControlThread::reqExecuteIntialize - Failed!\n") &&
                  logged("[E] BasaltDeviceControlThread::reqExecuteEraseConfig - Failed!\n"),
              4);
        const std::string digest = [] {
            std::string h;
            const HVariant d = md5Of("1234");
            char b[3];
            for (int i = 0; i < 16; ++i) {
                std::snprintf(b, sizeof b, "%02x", d.toBinary()[i]);
                h += b;
            }
            return h;
        }();
        for (const std::string& line : messages())
            check(line.find("1234") == std::string::npos && line.find("1235") == std::string::npos &&
                      line.find(digest) == std::string::npos,
                  5);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The kinds that run in the waiting state: "InitAll" empties every data folder and resets the
// databases; "InitSystem" only the System folder; an execution message with "NG" changes nothing.
TEST_F(DeviceControlDeathTest, InitializeKindsOnAStandaloneDevice) {
    auto scenario = [] {
        enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        const struct {
            const char* reason;
            std::vector<const char*> emptied;
        } cases[] = {
            {"InitSystem", {"System"}},
            {"InitCurrent", {"Current"}},
            {"InitAll",
             {"Config", "Setup", "Current", "ParameterSet", "Snapshot", "SnapshotNTV", "LUX", "System", "Editor"}},
        };
        int code = 10;
        size_t n = 0;
        const unsigned char uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        const HVariant zeros = [] {
            const unsigned char none[16] = {};
            return HVariant(none, 16u);
        }();
        for (const auto& c : cases) {
            fillUserData("x");
            check(setValue(2, "DeviceName", HVariant("Named")), code);
            // Byte strings without a default: a reset gives them the zero bytes of a new database.
            check(setValue(kLocalSetup, "AdminPin", md5Of("1234")) &&
                      setValue(2, "LastSnapshot/ParamSetUuid", HVariant(uuid, 16u)),
                  code + 6);
            check(command(s, s.sync, "Initialize", {{"Reason", HVariant(c.reason)}}), code + 1);
            const TMS::AbstractMessage a = answer(s.sync, "Re:Initialize", ++n);
            check(a.data("Result") == HVariant(0u) && a.data("Reason") == HVariant(c.reason), code + 2);
            for (const char* f : {"Config", "Setup", "Current", "ParameterSet", "Snapshot", "SnapshotNTV", "LUX",
                                  "System", "Editor"}) {
                const bool emptied = std::find_if(c.emptied.begin(), c.emptied.end(), [&](const char* e) {
                                         return std::strcmp(e, f) == 0;
                                     }) != c.emptied.end();
                check(fs::exists(root() + "/" + f + "/x.txt") != emptied, code + 3);
            }
            check((value(2, "DeviceName") == HVariant("Named")) != (std::string(c.reason) == "InitAll"), code + 4);
            const bool reset = std::string(c.reason) == "InitAll";
            check(value(kLocalSetup, "AdminPin") == (reset ? zeros : md5Of("1234")) &&
                      value(2, "LastSnapshot/ParamSetUuid") == (reset ? zeros : HVariant(uuid, 16u)),
                  code + 7);
            check(eventually([&] {
                      HVariant init;
                      (void)s.sync.getSysParam(init, "InitState", 0);
                      return init.toUInt32() == 1;
                  }) && !fs::exists(copyFolder() + ".running"),
                  code + 5);
            code += 10;
        }
        // A reason outside the six: refused before anything.
        check(command(s, s.sync, "Initialize", {{"Reason", HVariant("InitEverything")}}), 2);
        check(answer(s.sync, "Re:Initialize", ++n).data("Result") == HVariant(E_FAIL), 3);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The editor asks "Sync" to prepare the unit and keeps the command pending; a later request
// displaces it, and its sender is answered with the failure at once.
TEST_F(DeviceControlDeathTest, EditorInitializeWaitsForTheUnitAndADisplacedOneIsAnswered) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [](System& s) {
                check(command(s, s.osc, "Initialize",
                              {{"Reason", HVariant("InitAll")}, {"InputPIN", HVariant("")}}),
                      2);
                const TMS::AbstractMessage prepare = answer(s.sync, "PrepareToSync");
                check(prepare.data("SyncDirection") == HVariant("ClientToServer") &&
                          prepare.data("Reason") == HVariant("InitAll") && prepare.data("InputPIN") == HVariant(""),
                      3);
                check(staysFalse([&] { return !named(s.osc, "Re:Initialize").empty(); }), 4);
                // Offline, an erase runs here; the pending initialisation is answered first.
                check(command(s, s.sync, "EraseConfig", {{"InputPIN", HVariant("")}}), 5);
                const TMS::AbstractMessage displaced = answer(s.osc, "Re:Initialize");
                check(displaced.data("Result") == HVariant(E_FAIL) &&
                          displaced.data("Reason") == HVariant("InitAll"),
                      6);
                check(answer(s.sync, "Re:EraseConfig").data("Result") == HVariant(0u), 7);
                check(named(s.osc, "Re:Initialize").size() == 1, 8);
                check(s.reaches(kRunning), 9);
            },
            SystemOptions());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Under the editor an erase and a project load rebuild the configuration, which removes every
// component: the OSC thread adds the object component again, with its id and its size, and tells
// DeviceControl, which fills it again: with the defaults after an erase, with the project's values
// after a load.
TEST_F(DeviceControlDeathTest, EraseAndLoadBringTheObjectComponentBack) {
    auto scenario = [] {
        const char* argv[] = {"virtualVelum", "uid=7", "hosc_port=0"};
        // The OSC server itself stays without sockets here: the component does not depend on it.
        if (JUNIPER::JuniperStartupOption::getInstance().set(3, argv) != 0)
            _exit(95);
        runScenario(
            "EDITOR", kRunning,
            [](System& s) {
                constexpr uint32 kObject = 7;
                const char* const level = "OBA/Object/Fader/Level";
                auto there = [&] {
                    return KESTREL::AudioComponentCollection::singleton().hasComponent(kObject) &&
                           element(10, kObject, "TargetDevice/ComponentID").toUInt32() == kObject &&
                           element(10, kObject, "TargetDevice/Specs/OBANum").toUInt32() == 128u;
                };
                check(eventually(there), 2);
                HVariant def;
                {
                    PDB::IParameterDB& d = PDB::gPDBCollection[10];
                    (void)d.getDefault(def, d.getAddressId(PDB::UniqId(kObject), level), 0, 0);
                }
                const HVariant saved(static_cast<int32>(-700));
                check(def.isValid() && setElement(10, kObject, level, saved) && !(element(10, kObject, level) == def),
                      3);
                const std::string dir = freshFolder("projects_");
                check(command(s, s.sync, "SaveProject", {{"Path", HVariant(dir)}, {"FileName", HVariant("p.bin")}}) &&
                          answer(s.sync, "Re:SaveProject").data("Result") == HVariant(0u),
                      4);
                check(command(s, s.sync, "EraseConfig", {{"InputPIN", HVariant("")}}), 5);
                check(answer(s.sync, "Re:EraseConfig").data("Result") == HVariant(0u), 6);
                check(logged(kWaitingRelease), 7);
                check(eventually([&] { return there() && element(10, kObject, level) == def; }), 8);
                check(command(s, s.sync, "LoadProject", {{"Path", HVariant(dir)}, {"FileName", HVariant("p.bin")}}),
                      9);
                check(answer(s.sync, "Re:LoadProject").data("Result") == HVariant(0u), 10);
                check(eventually([&] { return there() && element(10, kObject, level) == saved; }), 11);
            },
            SystemOptions().withRealOsc());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- projects -------------------------------------------------------------------------------------

// The folders each category packs.
TEST_F(DeviceControlDeathTest, SaveProjectPacksTheCategorysFolders) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        fillUserData("p");
        const std::set<std::string> six = {"Config", "Current", "LUX", "ParameterSet", "Setup", "Snapshot"};
        std::set<std::string> seven = six;
        seven.insert("Editor");
        const struct {
            const char* what;
            HVariant category; // invalid: absent
            std::set<std::string> items;
        } cases[] = {
            {"absent", HVariant(), six},
            {"ProjectFile", HVariant("ProjectFile"), six},
            {"CloneFile", HVariant("CloneFile"), seven},
            {"StoredFile", HVariant("StoredFile"), {"Editor"}},
            {"a number", HVariant(1u), six},
        };
        int code = 10;
        size_t n = 0;
        for (const auto& c : cases) {
            const std::string file = std::string("p_") + c.what + ".bin";
            Keys keys = {{"Path", HVariant(dir)}, {"FileName", HVariant(file)}};
            if (c.category.isValid())
                keys.push_back({"Category", c.category});
            check(command(s, s.sync, "SaveProject", keys), code);
            check(answer(s.sync, "Re:SaveProject", ++n).data("Result") == HVariant(0u), code + 1);
            check(topItems(dir, file) == c.items, code + 2);
            code += 10;
        }
        // Another category packs nothing: the archive holds no item.
        check(command(s, s.sync, "SaveProject",
                      {{"Path", HVariant(dir)}, {"FileName", HVariant("other.bin")}, {"Category", HVariant("X")},
                       {"DisplaysAlert", HVariant(1u)}}),
              2);
        (void)answer(s.sync, "Re:SaveProject", ++n);
        check(topItems(dir, "other.bin").empty(), 3);
        // Without "Path" or "FileName": pack's refusal, nothing written.
        check(command(s, s.sync, "SaveProject", {{"FileName", HVariant("x.bin")}}), 4);
        check(answer(s.sync, "Re:SaveProject", ++n).data("Result") == HVariant(0x80000001u), 5);
        check(!fs::exists(dir + "/x.bin"), 6);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// A project replaces the data folders only once it is read whole: damaged archives, items outside
// the project folders and other products leave every folder as it was.
TEST_F(DeviceControlDeathTest, LoadProjectReplacesTheFoldersOnlyWhenWhole) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        fillUserData("saved");
        check(command(s, s.sync, "SaveProject", {{"Path", HVariant(dir)}, {"FileName", HVariant("good.bin")},
                                                  {"Category", HVariant("CloneFile")}}),
              2);
        check(answer(s.sync, "Re:SaveProject").data("Result") == HVariant(0u), 3);

        // Bad archives: a flipped byte inside the items, an item outside the folders, another product.
        std::string bytes = readText(dir + "/good.bin");
        std::string damaged = bytes;
        damaged[damaged.size() * 2 / 3] ^= 0x5A;
        writeText(dir + "/damaged.bin", damaged);
        put(dir + "/outside/FileStorage/x.txt", "x");
        put(dir + "/outside/Config/c.txt", "c");
        check(packFolder(dir + "/outside", dir, "outside.bin", productName().c_str(), 0x01000000) == 0, 4);
        put(dir + "/other/Config/c.txt", "c");
        check(packFolder(dir + "/other", dir, "other.bin", "OtherProduct", 0x01000000) == 0, 5);

        fs::remove_all(root() + "/Config");
        fillUserData("live");
        const std::map<std::string, std::string> before = userFiles(root());
        size_t n = 0;
        int code = 10;
        for (const char* bad : {"damaged.bin", "outside.bin", "other.bin", "missing.bin"}) {
            check(command(s, s.sync, "LoadProject", {{"Path", HVariant(dir)}, {"FileName", HVariant(bad)}}), code);
            check(HLIB_FAILED(answer(s.sync, "Re:LoadProject", ++n).data("Result").toUInt32()), code + 1);
            check(same(userFiles(root()), before), code + 2);
            code += 10;
        }
        check(answer(s.sync, "Re:LoadProject", 2).data("Result") == HVariant(0x80000003u) &&
                  answer(s.sync, "Re:LoadProject", 3).data("Result") == HVariant(0x80000003u),
              6);

        // A whole project: the folders hold what was saved, the System folder what it held; a
        // project kept in a folder it replaces loads too.
        put(root() + "/Editor/keep/good.bin", bytes);
        check(command(s, s.sync, "LoadProject", {{"Path", HVariant(root() + "/Editor/keep")},
                                                  {"FileName", HVariant("good.bin")},
                                                  {"DisplaysAlert", HVariant(1u)}}),
              7);
        check(answer(s.sync, "Re:LoadProject", ++n).data("Result") == HVariant(0u), 8);
        for (const char* f : {"Config", "Setup", "Current", "ParameterSet", "Snapshot", "LUX", "Editor"})
            check(readText(root() + "/" + f + "/saved.txt") == std::string(f) + " saved" &&
                      !fs::exists(root() + "/" + f + "/live.txt"),
                  9);
        check(!fs::exists(root() + "/SnapshotNTV/live.txt") && fs::exists(root() + "/System/live.txt"), 11);
        check(!fs::exists(root() + "/ProjectLoad.tmp~staging") && !fs::exists(copyFolder() + ".running"), 12);
        check(logged("[i] BasaltDeviceControlThread::executeLoadProject - setSysParam KESTRELmState, "
                     "KESTRELMSTAT_CONFIGURING_CREATING(2).\n"),
              13);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- firmware and backups -------------------------------------------------------------------------

TEST_F(DeviceControlDeathTest, FirmwareFilesInAndOut) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s(SystemOptions().with({"FirmwareUpdate"}));
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        Recorder& updater = s.thread("FirmwareUpdate");
        const std::string firmware = BASALT::BasaltProductInfo::getInstance().firmwarePath();
        const std::string prefix = KRV::getFirmwareMbdfFilePrefix();
        uint32 v102 = 0;
        check(hlib_encodeVersion(&v102, 1, 1, 0, 2, 'a') == 0, 2);
        put(dir + "/fw/content/image.img", "firmware image");
        check(packFolder(dir + "/fw/content", dir + "/fw", "v102.bin", productName().c_str(), v102) == 0, 3);
        check(packFolder(dir + "/fw/content", dir + "/fw", "v0.bin", productName().c_str(), 0) == 0, 4);
        check(packFolder(dir + "/fw/content", dir + "/fw", "bad.bin", productName().c_str(), 0xFFFFFFFFu) == 0, 5);
        check(packFolder(dir + "/fw/content", dir + "/fw", "other.bin", "OtherProduct", v102) == 0, 6);

        const std::string stored = firmware + "/updating/" + prefix + "V1.02.bin";
        const struct {
            const char* what;
            Keys keys;
            uint32 result;
        } cases[] = {
            {"V1.02", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("v102.bin")}}, 0},
            {"whole path", {{"Path", HVariant("")}, {"FileName", HVariant(dir + "/fw/v102.bin")}}, 0},
            {"version 0", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("v0.bin")}}, 0x80000003u},
            {"invalid word", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("bad.bin")}}, 0x80000003u},
            {"other product", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("other.bin")}}, 0x80000003u},
            {"no name", {{"Path", HVariant(dir + "/fw")}}, STORAGE::storage_toFswError(0x80000001u)},
        };
        size_t n = 0;
        size_t applied = 0;
        int code = 10;
        for (const auto& c : cases) {
            fs::remove_all(firmware + "/updating");
            check(command(s, s.sync, "LoadFirmware", c.keys), code);
            check(answer(s.sync, "Re:LoadFirmware", ++n).data("Result") == HVariant(c.result), code + 1);
            if (c.result == 0) {
                check(readText(stored) == readText(dir + "/fw/v102.bin") &&
                          tree(firmware + "/updating").size() == 1,
                      code + 2);
                const TMS::AbstractMessage apply = answer(updater, "ApplyUpdateFile", ++applied);
                check(apply.data("Directory") == HVariant("updating"), code + 3);
            } else {
                check(!fs::exists(firmware + "/updating"), code + 4);
            }
            code += 10;
        }
        check(named(updater, "ApplyUpdateFile").size() == 2, 7);

        // Out: none in "/latest" yet, then the one there, through a temporary file.
        check(command(s, s.sync, "SaveFirmware", {{"Path", HVariant(dir)}, {"FileName", HVariant("out.bin")}}), 8);
        check(answer(s.sync, "Re:SaveFirmware", 1).data("Result") == HVariant(0x80000001u), 9);
        put(firmware + "/latest/" + prefix + "V1.02.bin", "latest image");
        check(command(s, s.sync, "SaveFirmware", {{"Path", HVariant(dir)}, {"FileName", HVariant("out.bin")}}), 90);
        check(answer(s.sync, "Re:SaveFirmware", 2).data("Result") == HVariant(0u), 91);
        check(readText(dir + "/out.bin") == "latest image", 92);
        check(command(s, s.sync, "SaveFirmware", {{"Path", HVariant(dir)}}), 93);
        check(answer(s.sync, "Re:SaveFirmware", 3).data("Result") == HVariant(0x8000F000u), 94);
        for (const auto& e : fs::directory_iterator(dir))
            check(e.path().filename().string().find(".tmp~") == std::string::npos, 95);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- crashes ---------------------------------------------------------------------------------------

// A kill at any moment of the copy or of the change after it: at the next start the device holds
// the data of before the command, or the finished command's, never a part of either.
TEST_F(DeviceControlDeathTest, KillDuringACommandLeavesTheOldOrTheNewData) {
    auto scenario = [] {
        const std::string dir = freshFolder("crash_");
        constexpr int kFiles = 200;
        constexpr int kRounds = 50;
        // One start of the device: the data it finds, then (unless last) one "InitCurrent" on fresh
        // files; the parent kills it at a random moment after the signal.
        auto round = [&](int writeFd, bool last) {
            enterFolder(dir.c_str(), "FIRMWARE");
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s;
            s.start();
            check(s.reaches(kWaitingConfigure), 1);
            size_t n = 0;
            std::error_code ec;
            for (auto it = fs::directory_iterator(root() + "/Current", ec); it != fs::directory_iterator();
                 it.increment(ec))
                n += it->path().filename().string().rfind("f", 0) == 0;
            check(n == 0 || n == kFiles, 2);
            check(!fs::exists(copyFolder() + ".running"), 3);
            if (n != 0 && n != kFiles)
                std::fprintf(stderr, "found %zu of %d files\n", n, kFiles);
            if (!last) {
                for (int i = 0; i < kFiles; ++i)
                    put(root() + "/Current/f" + std::to_string(i), std::string(64, 'x'));
                const char go = 'g';
                check(write(writeFd, &go, 1) == 1, 4);
                check(command(s, s.sync, "Initialize", {{"Reason", HVariant("InitCurrent")}}), 5);
                check(!answer(s.sync, "Re:Initialize").data("Result").isValid() ||
                          answer(s.sync, "Re:Initialize").data("Result") == HVariant(0u),
                      6);
            }
            s.stop();
            _exit(finish());
        };
        std::srand(static_cast<unsigned>(getpid()));
        for (int i = 0; i <= kRounds; ++i) {
            int fds[2];
            check(pipe(fds) == 0, 10);
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                round(fds[1], i == kRounds);
            }
            close(fds[1]);
            char go = 0;
            const bool signalled = read(fds[0], &go, 1) == 1;
            close(fds[0]);
            if (signalled) {
                // The command takes about a second here (its copy is synced); the kill lands anywhere in it.
                std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 1300000));
                (void)kill(pid, SIGKILL);
            }
            int status = 0;
            (void)waitpid(pid, &status, 0);
            // A round that was not killed must have found whole data.
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                std::fprintf(stderr, "round %d ended with status 0x%x\n", i, status);
                check(false, 20);
                break;
            }
        }
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}
