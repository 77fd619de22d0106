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
#include "hlib_WMSG.h"
#include "common_KRVBackupFunc.h"
#include "common_JuniperStartupOption.h"

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count: its allocator bypasses the C library's statistics.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace dctest;

namespace {

namespace fs = std::filesystem;

constexpr uint32 kLocalSetup = 4;
constexpr uint32 E_FAIL = 0x80000000u;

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


// The bytes the process holds on its heap.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// fn in a child process (which may enter a device folder, as a process does once); true when it
// passed its checks.
bool inChild(const std::function<void()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(finish());
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts round(writeFd, last) in a child rounds + 1 times; once a child writes to the pipe, it is
// killed at a random moment within maxDelayUs. A round that was not killed must end with 0: it
// found whole data at its start.
void crashRounds(int rounds, int maxDelayUs, const std::function<void(int, bool)>& round) {
    std::srand(static_cast<unsigned>(getpid()));
    for (int i = 0; i <= rounds; ++i) {
        int fds[2];
        check(pipe(fds) == 0, 10);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            round(fds[1], i == rounds);
            _exit(99);
        }
        close(fds[1]);
        char go = 0;
        const bool signalled = read(fds[0], &go, 1) == 1;
        close(fds[0]);
        if (signalled) {
            std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % maxDelayUs));
            (void)kill(pid, SIGKILL);
        }
        int status = 0;
        (void)waitpid(pid, &status, 0);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            std::fprintf(stderr, "round %d ended with status 0x%x\n", i, status);
            check(false, 20);
            return;
        }
    }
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


// The kinds that start the device afresh end the process. "InitSetting" keeps, by its flags, the
// network values, the unit id with the device name, and the user files; the PIN, its lock level and
// the alert log always. "InitUrgent" keeps only the alert log, "InitFactory" nothing, and empties the
// log folder without asking for a warning.
TEST_F(DeviceControlDeathTest, InitializeKindsThatEndTheProcess) {
    const struct {
        const char* reason;
        bool keepNetwork, keepDevice, keepFiles; // "InitSetting": its flags are the negations
        bool keepPin, keepAlerts;
    } cases[] = {
        {"InitSetting", false, false, false, true, true}, {"InitSetting", true, false, false, true, true},
        {"InitSetting", false, true, false, true, true},  {"InitSetting", false, false, true, true, true},
        {"InitSetting", true, true, false, true, true},   {"InitSetting", true, false, true, true, true},
        {"InitSetting", false, true, true, true, true},   {"InitSetting", true, true, true, true, true},
        {"InitUrgent", false, false, false, false, true}, {"InitFactory", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.reason << " network " << c.keepNetwork << " device " << c.keepDevice
                                          << " files " << c.keepFiles);
        auto scenario = [&c] {
            enterFreshFolder("FIRMWARE");
            BasaltDeviceControlThread::setPlatform(testPlatform());
            BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
            System s(SystemOptions().root("System"));
            // Every value the command may keep, as the device holds it once the command is done.
            std::vector<std::pair<std::string, HVariant>> network;
            std::vector<HVariant> alerts;
            HVariant unitId, deviceName, pin, lockLevel;
            uint32 initState = 0;
            const std::vector<std::string> networkAddresses = [] {
                std::vector<std::string> a;
                for (const char* port : {"KRVControlPort", "DeviceControlPort", "DanteControlPort"})
                    for (const char* v : {"IPSetting", "StaticIPAddress", "SubnetMask", "Gateway", "DNSServer",
                                          "GatewayAuto"})
                        a.push_back(std::string("Network/") + port + "/" + v);
                return a;
            }();
            const char* const alertArrays[] = {"AlertLog/MessageNumber",   "AlertLog/Resolved",
                                               "AlertLog/TimeStamp/Year",  "AlertLog/TimeStamp/Month",
                                               "AlertLog/TimeStamp/Day",   "AlertLog/TimeStamp/Hour",
                                               "AlertLog/TimeStamp/Minute", "AlertLog/TimeStamp/Second"};
            auto readAlerts = [&] {
                std::vector<HVariant> out;
                for (const char* a : alertArrays)
                    for (uint32 x = 0; x < 100; ++x)
                        out.push_back(value(kLocalSetup, a, x));
                for (const char* a :
                     {"AlertLog/Buffer/ReadPointer", "AlertLog/Buffer/WritePointer", "AlertLog/LogCount"})
                    out.push_back(value(kLocalSetup, a));
                return out;
            };
            s.dc.beforeFinalize = [&](TestDeviceControl& dc) {
                for (const std::string& a : networkAddresses)
                    network.emplace_back(a, value(kLocalSetup, a.c_str()));
                alerts = readAlerts();
                unitId = value(kLocalSetup, "UnitID");
                deviceName = value(2, "DeviceName");
                pin = value(kLocalSetup, "AdminPin");
                lockLevel = value(kLocalSetup, "AdminLockLevel");
                HVariant v;
                (void)dc.getSysParam(v, "InitState", 0);
                initState = v.toUInt32();
            };
            s.start();
            check(s.reaches(kWaitingConfigure), 1);

            const std::vector<HVariant> networkSet = {HVariant("S"),          HVariant("10.1.2.3"),
                                                      HVariant("255.0.0.0"),  HVariant("10.1.2.254"),
                                                      HVariant("10.1.2.53"), HVariant(1u)};
            // The databases are gone once the process has ended: the defaults are read now.
            std::vector<HVariant> networkDefaults;
            for (size_t i = 0; i < networkAddresses.size(); ++i) {
                networkDefaults.push_back(defaultValue(kLocalSetup, networkAddresses[i].c_str()));
                check(setValue(kLocalSetup, networkAddresses[i].c_str(), networkSet[i % 6]), 2);
            }
            check(setValue(kLocalSetup, "UnitID", HVariant(9u)) && setValue(2, "DeviceName", HVariant("Named")), 3);
            check(setValue(kLocalSetup, "AdminPin", md5Of("1234")) &&
                      setValue(kLocalSetup, "AdminLockLevel", HVariant("FullProtection")),
                  4);
            for (uint32 x : {0u, 1u, 99u})
                check(setValue(kLocalSetup, "AlertLog/MessageNumber", HVariant(0x100u + x), x) &&
                          setValue(kLocalSetup, "AlertLog/TimeStamp/Year", HVariant(2026u), x) &&
                          setValue(kLocalSetup, "AlertLog/Resolved", HVariant(1u), x),
                      5);
            check(setValue(kLocalSetup, "AlertLog/Buffer/WritePointer", HVariant(3u)) &&
                      setValue(kLocalSetup, "AlertLog/LogCount", HVariant(3u)),
                  6);
            const std::vector<HVariant> alertsBefore = readAlerts();
            put(info.userfilePath() + "/sub/user.bin", "user file");
            put(info.logBasePath() + "/old.log", "old log");
            fillUserData("x");

            const bool setting = std::strcmp(c.reason, "InitSetting") == 0;
            Keys keys = {{"Reason", HVariant(c.reason)}};
            if (setting) {
                // Only the setting kind asks for the PIN.
                keys.push_back({"InputPIN", md5Of("1234")});
                keys.push_back({"InitIPSetting", HVariant(c.keepNetwork ? 0u : 1u)});
                keys.push_back({"InitDeviceInfo", HVariant(c.keepDevice ? 0u : 1u)});
                keys.push_back({"InitDante", HVariant(1u)});
                keys.push_back({"InitStoredFiles", HVariant(c.keepFiles ? 0u : 1u)});
            }
            check(command(s, s.sync, "Initialize", keys), 7);
            check(answer(s.sync, "Re:Initialize").data("Result") == HVariant(0u), 8);
            // "System" released: every thread goes down.
            check(eventually([&] { return s.dc.status() == TMS::UNINITIALIZED; }), 9);
            check(initState == 3, 10);

            for (size_t i = 0; i < network.size(); ++i) {
                const HVariant want = c.keepNetwork ? networkSet[i % 6] : networkDefaults[i];
                // The switches read back as numbers of their own type.
                const HVariant& got = network[i].second;
                const bool ok = got.getType() == HVariant::STR ? got == want : got.toUInt32() == want.toUInt32();
                if (!ok)
                    std::fprintf(stderr, "%s: %s, not %s\n", network[i].first.c_str(), got.toStdString().c_str(),
                                 want.toStdString().c_str());
                check(ok, 11);
            }
            check(unitId == (c.keepDevice ? HVariant(9u) : HVariant(1u)), 12);
            check((deviceName == HVariant("Named")) == c.keepDevice, 13);
            const HVariant zeros = [] {
                const unsigned char none[16] = {};
                return HVariant(none, 16u);
            }();
            check(pin == (c.keepPin ? md5Of("1234") : zeros) &&
                      lockLevel == HVariant(c.keepPin ? "FullProtection" : "Unlocked"),
                  14);
            check(alerts.size() == alertsBefore.size(), 15);
            for (size_t i = 0; i < alerts.size() && i < alertsBefore.size(); ++i) {
                const bool fresh = alerts[i].toUInt32() == 0;
                check(c.keepAlerts ? alerts[i] == alertsBefore[i] : fresh, 16);
            }
            check(fs::exists(info.userfilePath() + "/sub/user.bin") == c.keepFiles, 17);
            for (const char* f : {"Config", "Setup", "Current", "ParameterSet", "Snapshot", "LUX", "System", "Editor"})
                check(!fs::exists(root() + "/" + f + "/x.txt"), 18);
            const bool factory = std::strcmp(c.reason, "InitFactory") == 0;
            check(fs::exists(info.logBasePath() + "/old.log") != factory, 19);
            check(warnings("ALRT_NO_DEVINFO_INIT_DEVICE") == (factory ? 0u : 1u), 20);
            check(!fs::exists(copyFolder() + ".running") && fs::exists(copyFolder() + ".complete"), 21);
            // The root goes on releasing its other children after DeviceControl's end, through
            // the repository: it must be done before the repository goes.
            check(eventually([&] { return s.root.status() == TMS::DESTROY; }), 22);
            (void)TMS::destroyThreadRepository();
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

// Standalone: the editor while its unit link is down; a device while no editor is among its
// sessions, wherever in the session list that editor is.
TEST_F(DeviceControlDeathTest, StandaloneByTypeLinkAndSessions) {
    for (const char* type : {"", "FIRMWARE", "EDITOR"}) {
        SCOPED_TRACE(type);
        auto scenario = [type] {
            enterFreshFolder(type);
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s;
            s.start();
            const bool editor = std::strcmp(type, "EDITOR") == 0;
            check(s.reaches(editor ? kRunning : kWaitingConfigure), 1);
            const struct {
                std::vector<std::pair<uint32, const char*>> sessions;
                bool hasEditor;
            } cases[] = {
                {{}, false},
                {{{0, "Other"}}, false},
                {{{0, "Editor"}}, true},
                {{{3, "Other"}, {14, "Editor"}}, true},
                {{{5, "editor"}}, false},
            };
            int code = 10;
            for (const auto& c : cases) {
                for (uint32 x = 0; x < 15; ++x)
                    check(setValue(1, "CommSession/ClientType", HVariant(""), x), code);
                for (const auto& [x, name] : c.sessions)
                    check(setValue(1, "CommSession/ClientType", HVariant(name), x), code + 1);
                for (bool online : {false, true}) {
                    check(s.sync.publish("EditorState", HVariant(online ? 10u : 0u)), code + 2);
                    const bool want = editor ? !online : !c.hasEditor;
                    // The link state reaches the thread's view of "Sync" a moment after it is published.
                    check(eventually([&] { return s.dc.ask([&] { return s.dc.isStandalone() == want; }); }),
                          code + 3 + online);
                }
                code += 10;
            }
            s.stop();
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

// Where each data-changing command runs: at once on a standalone device (after its PIN check); on
// a device that an editor serves, erase and load wait for that editor; the editor itself asks the
// unit first ("PrepareToSync") whenever it is linked, and always for an initialisation, and runs
// only on the unit's "OK", then starts the synchronisation in place of an answer.
TEST_F(DeviceControlDeathTest, ExecutionSchemeByTypeLinkAndPin) {
    constexpr int kNone = -1; // no answer until a later request displaces the command
    struct Row {
        const char* command;
        bool rightPin;
        const char* prepared; // the "Reason" of the "PrepareToSync" asked, or nullptr
        const char* unitSays; // the unit's answer to it, or nullptr
        int64_t result;       // the answer, or kNone
        bool changes;         // the Current folder is emptied
        bool startsSync;
    };
    const struct Setup {
        const char* type;
        bool editorSession; // an editor among the device's sessions
        bool online;        // the editor's unit link
        std::vector<Row> rows;
    } setups[] = {
        {"FIRMWARE", false, false,
         {{"Initialize", false, nullptr, nullptr, E_FAIL, false, false},
          {"Initialize", true, nullptr, nullptr, 0, true, false},
          {"EraseConfig", false, nullptr, nullptr, E_FAIL, false, false},
          {"EraseConfig", true, nullptr, nullptr, 0, true, false},
          {"LoadProject", false, nullptr, nullptr, 0, true, false}}},
        {"FIRMWARE", true, false,
         {{"Initialize", false, nullptr, nullptr, E_FAIL, false, false},
          {"Initialize", true, nullptr, nullptr, 0, true, false},
          {"EraseConfig", true, nullptr, nullptr, kNone, false, false},
          {"LoadProject", true, nullptr, nullptr, kNone, false, false},
          {"Initialize", false, nullptr, nullptr, E_FAIL, false, false}}},
        {"EDITOR", false, false,
         {{"Initialize", true, "InitCurrent", "NG", E_FAIL, false, false},
          {"EraseConfig", false, nullptr, nullptr, E_FAIL, false, false},
          {"EraseConfig", true, nullptr, nullptr, 0, true, false},
          {"LoadProject", false, nullptr, nullptr, 0, true, false},
          {"Initialize", false, "InitCurrent", "OK", kNone, true, true}}},
        {"EDITOR", false, true,
         {{"Initialize", true, "InitCurrent", "NG", E_FAIL, false, false},
          {"Initialize", false, "InitCurrent", "OK", kNone, true, true},
          {"EraseConfig", false, "EraseConfig", "OK", kNone, true, true},
          {"LoadProject", false, "Load", "OK", kNone, true, true},
          {"EraseConfig", false, "EraseConfig", nullptr, kNone, false, false}}},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(::testing::Message() << setup.type << " session " << setup.editorSession << " online "
                                          << setup.online);
        auto scenario = [&setup] {
            const std::string dir = enterFreshFolder(setup.type);
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s;
            s.start();
            const bool editor = std::strcmp(setup.type, "EDITOR") == 0;
            const char* const settled = editor ? kRunning : kWaitingConfigure;
            check(s.reaches(settled), 1);
            check(command(s, s.sync, "SaveProject", {{"Path", HVariant(dir)}, {"FileName", HVariant("p.bin")}}) &&
                      answer(s.sync, "Re:SaveProject").data("Result") == HVariant(0u),
                  2);
            check(setValue(kLocalSetup, "AdminPin", md5Of("1234")) &&
                      setValue(kLocalSetup, "AdminLockLevel", HVariant("FullProtection")),
                  3);
            if (setup.editorSession)
                check(setValue(1, "CommSession/ClientType", HVariant("Editor"), 0), 4);
            check(s.sync.publish("EditorState", HVariant(setup.online ? 10u : 0u)), 5);
            const uint32 settledState = s.state();
            std::string displaced; // the command a row left waiting
            int code = 10;
            for (const Row& r : setup.rows) {
                put(root() + "/Current/mark.txt", "mark");
                const std::string reply = std::string("Re:") + r.command;
                const size_t answers = named(s.sync, reply).size();
                const size_t displacedAnswers = displaced.empty() ? 0 : named(s.sync, displaced).size();
                const size_t prepares = named(s.sync, "PrepareToSync").size();
                const size_t starts = named(s.sync, "StartSync").size();
                const bool init = std::strcmp(r.command, "Initialize") == 0;
                Keys keys;
                if (init)
                    keys = {{"Reason", HVariant("InitCurrent")},
                            {"InputPIN", r.rightPin ? md5Of("1234") : md5Of("1235")}};
                else if (std::strcmp(r.command, "EraseConfig") == 0)
                    keys = {{"InputPIN", HVariant(r.rightPin ? "1234" : "1235")}};
                else
                    keys = {{"Path", HVariant(dir)}, {"FileName", HVariant("p.bin")}};
                check(command(s, s.sync, r.command, keys), code);
                // A waiting command is answered with the failure before the next one starts.
                size_t own = answers;
                if (!displaced.empty()) {
                    check(answer(s.sync, displaced.c_str(), displacedAnswers + 1).data("Result") == HVariant(E_FAIL),
                          code + 1);
                    if (displaced == reply)
                        ++own;
                }
                // The editor leaves the PIN to the unit: passed on as it came.
                if (r.prepared) {
                    const bool withPin = std::strcmp(keys.back().first, "InputPIN") == 0;
                    const TMS::AbstractMessage p = answer(s.sync, "PrepareToSync", prepares + 1);
                    check(p.data("Reason") == HVariant(r.prepared) &&
                              p.data("SyncDirection") == HVariant("ClientToServer") &&
                              (p.data("InputPIN") == keys.back().second) == withPin,
                          code + 2);
                    if (r.unitSays)
                        check(command(s, s.sync, "Re:PrepareToSync",
                                      {{"Result", HVariant(r.unitSays)}, {"Reason", HVariant(r.prepared)}}),
                              code + 3);
                }
                if (r.result != kNone) {
                    check(answer(s.sync, reply.c_str(), own + 1).data("Result") ==
                              HVariant(static_cast<uint32>(r.result)),
                          code + 4);
                } else {
                    check(staysFalse([&] { return named(s.sync, reply).size() > own; }), code + 4);
                }
                if (r.startsSync) {
                    const TMS::AbstractMessage start = answer(s.sync, "StartSync", starts + 1);
                    check(start.data("SyncDirection") == HVariant("ClientToServer") &&
                              start.data("WithDirSync") == HVariant("True"),
                          code + 5);
                }
                check(eventually([&] { return !fs::exists(root() + "/Current/mark.txt") == r.changes; }), code + 6);
                check(eventually([&] { return s.state() == settledState; }), code + 7);
                check(named(s.sync, "PrepareToSync").size() == prepares + (r.prepared ? 1 : 0) &&
                          named(s.sync, "StartSync").size() == starts + (r.startsSync ? 1 : 0),
                      code + 8);
                displaced = r.result == kNone ? reply : "";
                code += 10;
            }
            HVariant init;
            (void)s.sync.getSysParam(init, "InitState", 0);
            check(init.toUInt32() == 1, 6);
            s.stop();
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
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


// Items that climb out of the project folders are refused before anything is unpacked or removed.
TEST_F(DeviceControlDeathTest, LoadProjectRefusesItemsThatClimbOut) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        // The items are read from beside the base, as an unpack would write them beside the root.
        put(dir + "/evil/x", "escaped");
        put(dir + "/evil/base/Config/c.txt", "c");
        const struct {
            const char* file;
            const char* item;
        } cases[] = {{"up.bin", "../x"}, {"through.bin", "Config/../../x"}};
        const std::string base = dir + "/evil/base";
        for (const auto& c : cases) {
            FILECACHE::ArchiveFile a;
            uint32 r = a.initialize(base.c_str());
            r |= a.addItem("Config", nullptr) | a.addItem(c.item, nullptr);
            r |= a.pack(dir.c_str(), c.file, productName().c_str(), 0x01000000, 6, KRV::kArchiveNameMask, nullptr,
                        nullptr);
            check(r == 0, 2);
        }
        fillUserData("live");
        const std::map<std::string, std::string> before = userFiles(root());
        const std::string beside = fs::path(root()).parent_path().string();
        int code = 10;
        size_t n = 0;
        for (const auto& c : cases) {
            check(command(s, s.sync, "LoadProject", {{"Path", HVariant(dir)}, {"FileName", HVariant(c.file)}}), code);
            check(answer(s.sync, "Re:LoadProject", ++n).data("Result") == HVariant(0x80000003u), code + 1);
            check(same(userFiles(root()), before), code + 2);
            check(!fs::exists(beside + "/x") && !fs::exists(root() + "/x") &&
                      !fs::exists(root() + "/ProjectLoad.tmp~staging"),
                  code + 3);
            code += 10;
        }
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

// The database reset of "InitAll" covers exactly the instance ids of its mask 0x6BC: in every
// database of the collection one value is changed, and only those of the mask are back at their
// defaults afterwards.
TEST_F(DeviceControlDeathTest, InitAllResetsTheDatabasesOfTheMaskOnly) {
    auto scenario = [] {
        enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        struct Probe {
            uint32 db, c, a;
            HVariant def;
        };
        // The first element of a database that takes a value other than its default.
        auto changeOne = [](uint32 id, Probe& probe) {
            PDB::IParameterDB& d = PDB::gPDBCollection[id];
            for (uint32 c = 0; c < d.componentIndexNum(); ++c)
                for (uint32 a = 0; a < d.addressNum(c); ++a) {
                    // The administrator's lock would refuse the request without a PIN.
                    HVariant def;
                    if (d.paramInfo(c, a).name().rfind("Admin", 0) == 0 || d.getDefault(def, c, a, 0, 0) != 0 ||
                        !def.isValid())
                        continue;
                    const int32 n = def.toInt32();
                    const bool set = d.setSInt32(c, a, 0, 0, n + 1, 255) == 0 ||
                                     d.setSInt32(c, a, 0, 0, n - 1, 255) == 0 ||
                                     d.setString(c, a, 0, 0, "Changed", 255) == 0;
                    HVariant now;
                    if (set && d.getVariant(now, c, a, 0, 0, nullptr, 0) == 0 && !(now == def)) {
                        probe = {id, c, a, def};
                        return true;
                    }
                }
            return false;
        };
        std::vector<Probe> probes;
        std::set<uint32> probed;
        for (uint32 id = 0; id < PDB::gPDBCollection.size(); ++id) {
            Probe p{};
            if (changeOne(id, p)) {
                probes.push_back(p);
                probed.insert(id);
            }
        }
        // Both sides of the mask are seen: the settings databases in it, the system's outside it.
        for (uint32 id : {0u, 1u, 2u, 3u, 4u, 5u})
            check(probed.count(id) == 1, 2);
        check(command(s, s.sync, "Initialize", {{"Reason", HVariant("InitAll")}}), 3);
        check(answer(s.sync, "Re:Initialize").data("Result") == HVariant(0u), 4);
        int code = 10;
        for (const Probe& p : probes) {
            HVariant now;
            (void)PDB::gPDBCollection[p.db].getVariant(now, p.c, p.a, 0, 0, nullptr, 0);
            check((now == p.def) == (((0x6BCu >> p.db) & 1u) != 0), code + static_cast<int>(p.db));
        }
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- alerts and the forced backup -------------------------------------------------------------------

std::mutex gAlertMutex;
std::vector<std::string> gAlerts;
void recordAlert(const char* id, bool on) {
    std::lock_guard<std::mutex> lock(gAlertMutex);
    gAlerts.push_back(std::string(on ? "" : "off ") + id);
}
std::vector<std::string> takeAlerts() {
    std::lock_guard<std::mutex> lock(gAlertMutex);
    return std::exchange(gAlerts, {});
}

// What goes to the alert display: the finish or the code's alert for project loads and saves when
// "DisplaysAlert" is present and not 0; for firmware only failures; nothing without the key.
TEST_F(DeviceControlDeathTest, DisplaysAlertRequestsTheResultsAlert) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        WMSG::setRequestSink(recordAlert);
        System s(SystemOptions().with({"FirmwareUpdate"}));
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        uint32 v102 = 0;
        check(hlib_encodeVersion(&v102, 1, 1, 0, 2, 'a') == 0, 2);
        put(dir + "/fw/content/image.img", "firmware image");
        check(packFolder(dir + "/fw/content", dir + "/fw", "v102.bin", productName().c_str(), v102) == 0, 3);
        check(packFolder(dir + "/fw/content", dir + "/fw", "other.bin", "OtherProduct", v102) == 0, 4);
        put(BASALT::BasaltProductInfo::getInstance().firmwarePath() + "/latest/" + KRV::getFirmwareMbdfFilePrefix() +
                "V1.02.bin",
            "latest image");
        fillUserData("p");

        const HVariant on(1u);
        const HVariant off(0u);
        const HVariant absent;
        const HVariant here(dir);
        const struct {
            const char* command;
            Keys keys;
            HVariant alert;
            std::vector<std::string> alerts;
        } cases[] = {
            {"SaveProject", {{"Path", here}, {"FileName", HVariant("p.bin")}}, on, {"ALRT_NO_DEVINFO_FILE_SAVE_FINISH"}},
            {"SaveProject", {{"Path", here}, {"FileName", HVariant("q.bin")}}, off, {}},
            {"SaveProject", {{"Path", here}, {"FileName", HVariant("r.bin")}}, absent, {}},
            {"SaveProject", {{"FileName", HVariant("s.bin")}}, on, {"ALRT_NO_DEVINFO_FILE_SAVE_ABORT"}},
            {"LoadProject", {{"Path", here}, {"FileName", HVariant("p.bin")}}, on, {"ALRT_NO_DEVINFO_FILE_LOAD_FINISH"}},
            {"LoadProject", {{"Path", here}, {"FileName", HVariant("p.bin")}}, absent, {}},
            {"LoadProject", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("other.bin")}}, on,
             {"ALRT_NO_DEVNG_FILE_FORMAT_ERROR"}},
            {"LoadFirmware", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("v102.bin")}}, on, {}},
            {"LoadFirmware", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("other.bin")}}, on,
             {"ALRT_NO_DEVNG_FILE_FORMAT_ERROR"}},
            {"LoadFirmware", {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("other.bin")}}, off, {}},
            {"SaveFirmware", {{"Path", here}, {"FileName", HVariant("out.bin")}}, on, {}},
            {"SaveFirmware", {{"Path", HVariant(dir + "/none")}, {"FileName", HVariant("out.bin")}}, on,
             {"ALRT_NO_DEVNG_FILE_NOT_FOUND"}},
            {"SaveFirmware", {{"Path", HVariant(dir + "/none")}, {"FileName", HVariant("out.bin")}}, absent, {}},
        };
        std::map<std::string, size_t> answers;
        int code = 10;
        for (const auto& c : cases) {
            Keys keys = c.keys;
            if (c.alert.isValid())
                keys.push_back({"DisplaysAlert", c.alert});
            (void)takeAlerts();
            check(command(s, s.sync, c.command, keys), code);
            const std::string reply = std::string("Re:") + c.command;
            (void)answer(s.sync, reply.c_str(), ++answers[reply]);
            check(named(s.sync, reply).size() == answers[reply], code + 1);
            // The alert is requested before the answer is sent.
            check(takeAlerts() == c.alerts, code + 2);
            code += 10;
        }
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// "Backup" writes the system memories and nothing else, and only for the target "System".
TEST_F(DeviceControlDeathTest, BackupWritesTheSystemMemoriesOnly) {
    auto scenario = [] {
        enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        const BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        const std::string system = info.dataPath(BASALT::DATA_SYSTEM) + "/SystemBackupFile.bup";
        const std::string setup = info.dataPath(BASALT::DATA_SETUP) + "/SetupBackupFile.bup";
        const std::string current = info.dataPath(BASALT::DATA_CURRENT) + "/" + KRV::KRVBackupFunc::kCurrentFileName;
        // The start's own backups are written before the files are compared.
        auto settled = [&] {
            std::map<std::string, std::string> a = {{"system", readText(system)}, {"setup", readText(setup)}, {"current", readText(current)}};
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return a == std::map<std::string, std::string>{{"system", readText(system)}, {"setup", readText(setup)}, {"current", readText(current)}};
        };
        check(eventually(settled, 60), 2);
        const std::string setupBefore = readText(setup);
        const std::string currentBefore = readText(current);
        fs::remove(system);

        const struct {
            HVariant target; // invalid: absent
            uint32 result;
            const char* echoed;
        } cases[] = {
            {HVariant("Setup"), 0x80000000u, "Setup"},
            {HVariant("system"), 0x80000000u, "system"},
            {HVariant(1u), 0x80000000u, ""},
            {HVariant(), 0x80000000u, ""},
            {HVariant("System"), 0u, "System"},
        };
        size_t n = 0;
        int code = 10;
        for (const auto& c : cases) {
            Keys keys;
            if (c.target.isValid())
                keys.push_back({"Target", c.target});
            check(command(s, s.sync, "Backup", keys), code);
            const TMS::AbstractMessage reply = answer(s.sync, "Re:Backup", ++n);
            check(reply.data("Result") == HVariant(c.result), code + 1);
            check(reply.data("Target") == HVariant(c.echoed), code + 2);
            // Nothing is written for a refused target.
            check(fs::exists(system) == (c.result == 0), code + 3);
            code += 10;
        }
        check(logged("[E] BasaltDeviceControlThread::onReceiveMessage - backup failed!\n"), 3);
        check(readText(setup) == setupBefore && readText(current) == currentBefore, 4);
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
                if (gFailed.load() != 0)
                    _exit(finish()); // not hidden by the kill
                if (gFailed.load() != 0)
                _exit(finish()); // not hidden by the kill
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
        // The command takes about a second here (its copy is synced); the kill lands anywhere in it.
        crashRounds(kRounds, 1300000, round);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// A kill during a project load: the next start finds the seven folders holding one project whole
// (or still none), never a mix.
TEST_F(DeviceControlDeathTest, KillDuringAProjectLoadLeavesOneProjectWhole) {
    auto scenario = [] {
        const std::string dir = freshFolder("crash_");
        const char* const folders[] = {"Config", "Setup", "Current", "ParameterSet", "Snapshot", "LUX", "Editor"};
        constexpr int kFiles = 30;
        // Two projects saved by the device (with its memory backups), in a process of their own:
        // each round's process enters the folder.
        auto makeProjects = [&] {
            enterFolder(dir.c_str(), "FIRMWARE");
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s;
            s.start();
            check(s.reaches(kWaitingConfigure), 1);
            size_t n = 0;
            for (const char* project : {"A", "B"}) {
                for (const char* f : folders) {
                    for (const auto& [name, content] : userFiles(root() + "/" + f))
                        fs::remove(root() + "/" + f + "/" + name);
                    for (int i = 0; i < kFiles; ++i)
                        put(root() + "/" + f + "/" + project + std::to_string(i), std::string(4096, project[0]));
                }
                check(command(s, s.sync, "SaveProject",
                              {{"Path", HVariant(dir)}, {"FileName", HVariant(std::string(project) + ".bin")},
                               {"Category", HVariant("CloneFile")}}) &&
                          answer(s.sync, "Re:SaveProject", ++n).data("Result") == HVariant(0u),
                      2);
            }
            s.stop();
        };
        check(inChild(makeProjects), 1);
        auto round = [&](int writeFd, bool last) {
            enterFolder(dir.c_str(), "FIRMWARE");
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s;
            s.start();
            check(s.reaches(kWaitingConfigure), 1);
            std::set<std::string> found; // "A", "B" or "" per folder
            for (const char* f : folders) {
                const std::map<std::string, std::string> files = userFiles(root() + "/" + f);
                std::string which = files.empty() ? "" : files.begin()->first.substr(0, 1);
                for (const auto& [name, content] : files)
                    if (name.substr(0, 1) != which || content != std::string(4096, which[0]))
                        which = "mixed";
                if (!files.empty() && files.size() != kFiles)
                    which = "part";
                found.insert(which);
                if (which == "part" || which == "mixed")
                    std::fprintf(stderr, "%s: %s (%zu)\n", f, which.c_str(), files.size());
            }
            check(found.size() == 1 && found.count("mixed") == 0 && found.count("part") == 0, 2);
            if (!last) {
                const std::string next = found.count("A") ? "B.bin" : "A.bin";
                if (gFailed.load() != 0)
                    _exit(finish()); // not hidden by the kill
                const char go = 'g';
                check(write(writeFd, &go, 1) == 1, 4);
                check(command(s, s.sync, "LoadProject", {{"Path", HVariant(dir)}, {"FileName", HVariant(next)}}), 5);
                check(answer(s.sync, "Re:LoadProject").data("Result") == HVariant(0u), 6);
            }
            s.stop();
            _exit(finish());
        };
        crashRounds(50, 1300000, round);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// A kill during "InitSetting": the next start finds the device as it was (its files, unit id and
// name) or as the command left it, and its PIN either way.
TEST_F(DeviceControlDeathTest, KillDuringInitSettingLeavesTheOldOrTheNewDevice) {
    auto scenario = [] {
        const std::string dir = freshFolder("crash_");
        constexpr size_t kFiles = 200;
        auto round = [&](int writeFd, bool last) {
            enterFolder(dir.c_str(), "FIRMWARE");
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s(SystemOptions().root("System"));
            s.start();
            check(s.reaches(kWaitingConfigure), 1);
            size_t files = 0;
            for (const auto& [name, content] : tree(root() + "/Current"))
                files += name.rfind("f", 0) == 0;
            const bool fresh = value(kLocalSetup, "AdminLockLevel") == HVariant("Unlocked");
            if (!fresh) {
                const bool old = files == kFiles && value(kLocalSetup, "UnitID") == HVariant(9u) &&
                                 value(2, "DeviceName") == HVariant("Named");
                const bool done = files == 0 && value(kLocalSetup, "UnitID") == HVariant(1u) &&
                                  !(value(2, "DeviceName") == HVariant("Named"));
                if (!old && !done)
                    std::fprintf(stderr, "found %zu files, unit %u\n", files, value(kLocalSetup, "UnitID").toUInt32());
                check(old || done, 2);
                check(value(kLocalSetup, "AdminPin") == md5Of("1234") &&
                          value(kLocalSetup, "AdminLockLevel") == HVariant("FullProtection"),
                      3);
                check(!fs::exists(copyFolder() + ".running"), 4);
            }
            if (last) {
                s.stop();
                _exit(finish());
            }
            check(setValue(kLocalSetup, "AdminPin", md5Of("1234")) &&
                      setValue(kLocalSetup, "AdminLockLevel", HVariant("FullProtection")) &&
                      setValue(kLocalSetup, "UnitID", HVariant(9u)) && setValue(2, "DeviceName", HVariant("Named")),
                  5);
            for (size_t i = 0; i < kFiles; ++i)
                put(root() + "/Current/f" + std::to_string(i), std::string(64, 'x'));
            // The values reach their memory backup before the command starts.
            check(s.dc.runOnThread([&] { (void)s.dc.backupAllUserDataDir(); }), 6);
            if (gFailed.load() != 0)
                _exit(finish()); // not hidden by the kill
            const char go = 'g';
            check(write(writeFd, &go, 1) == 1, 7);
            check(command(s, s.sync, "Initialize",
                          {{"Reason", HVariant("InitSetting")}, {"InputPIN", md5Of("1234")},
                           {"InitIPSetting", HVariant(1u)}, {"InitDeviceInfo", HVariant(1u)},
                           {"InitDante", HVariant(1u)}, {"InitStoredFiles", HVariant(1u)}}),
                  8);
            check(eventually([&] { return s.dc.status() == TMS::UNINITIALIZED; }), 9);
            (void)TMS::destroyThreadRepository();
            _exit(finish());
        };
        crashRounds(50, 1300000, round);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// A kill during a firmware copy leaves no file under the final name, or the whole one.
TEST_F(DeviceControlDeathTest, KillDuringAFirmwareCopyLeavesNoPartialFile) {
    auto scenario = [] {
        const std::string dir = freshFolder("crash_");
        auto makeArchive = [&] {
            enterFolder(dir.c_str(), "FIRMWARE");
            uint32 v102 = 0;
            check(hlib_encodeVersion(&v102, 1, 1, 0, 2, 'a') == 0, 1);
            std::string image(8u << 20, '\0');
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = static_cast<char>(i * 131 + (i >> 12));
            put(dir + "/fw/content/image.img", image);
            check(packFolder(dir + "/fw/content", dir + "/fw", "v102.bin", productName().c_str(), v102) == 0, 2);
        };
        check(inChild(makeArchive), 1);
        const std::string source = readText(dir + "/fw/v102.bin");
        auto round = [&](int writeFd, bool last) {
            enterFolder(dir.c_str(), "FIRMWARE");
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s(SystemOptions().with({"FirmwareUpdate"}));
            s.start();
            check(s.reaches(kWaitingConfigure), 1);
            const std::string updating = BASALT::BasaltProductInfo::getInstance().firmwarePath() + "/updating";
            const std::string stored = updating + "/" + KRV::getFirmwareMbdfFilePrefix() + "V1.02.bin";
            check(!fs::exists(stored) || readText(stored) == source, 2);
            if (!last) {
                fs::remove_all(updating);
                if (gFailed.load() != 0)
                    _exit(finish()); // not hidden by the kill
                if (gFailed.load() != 0)
                _exit(finish()); // not hidden by the kill
            const char go = 'g';
                check(write(writeFd, &go, 1) == 1, 3);
                check(command(s, s.sync, "LoadFirmware",
                              {{"Path", HVariant(dir + "/fw")}, {"FileName", HVariant("v102.bin")}}),
                      4);
                check(answer(s.sync, "Re:LoadFirmware").data("Result") == HVariant(0u), 5);
            }
            s.stop();
            _exit(finish());
        };
        crashRounds(30, 300000, round);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// A command that fails over and over holds no more memory for it: 50 initialisations whose copy
// cannot be taken, the heap measured after the tenth and the last.
TEST_F(DeviceControlDeathTest, RepeatedFailedInitialisationsLeaveTheHeapFlat) {
    auto scenario = [] {
        enterFreshFolder("FIRMWARE");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 1);
        fs::remove_all(copyFolder());
        put(copyFolder(), "a file where the copy folder belongs");
        size_t warm = 0;
        for (int i = 1; i <= 50; ++i) {
            check(command(s, s.sync, "Initialize", {{"Reason", HVariant("InitCurrent")}}), 2);
            check(HLIB_FAILED(answer(s.sync, "Re:Initialize").data("Result").toUInt32()), 3);
            check(eventually([&] {
                      HVariant init;
                      (void)s.sync.getSysParam(init, "InitState", 0);
                      return init.toUInt32() == 1;
                  }) && s.dc.runOnThread([] {}),
                  4);
            // The test's own records of lines and messages are let go.
            hlib_test::resetHooks();
            s.sync.forget();
            if (i == 10)
                warm = heapInUse();
        }
        const size_t end = heapInUse();
        if (end > warm + 64 * 1024)
            std::fprintf(stderr, "heap %zu after 10 cycles, %zu after 50\n", warm, end);
        check(end <= warm + 64 * 1024, 5);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}
