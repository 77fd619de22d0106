/*
 * Runs the product-information class against real settings files in a temporary folder, and the
 * splitter, the version table and the parameter registration on their own. A fixture test writes
 * SystemSetting.ini, builds an Info, initializes it on that folder and compares the getters with a
 * table of expected values. The file has to be in place first, because initialize() reads it and
 * works once per instance. Log lines and debug breaks are collected by process-wide hooks, which
 * are reset before a test so that earlier ones are not counted.
 */
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace BASALT;

namespace {

// A fresh instance per test (the process's own stays untouched).
struct Info : BasaltProductInfo {
    // The base constructor is protected, so a derived class is needed to build an instance without
    // getInstance().
    Info() = default;
};

// Gives a test its own folder for the settings file and undoes changes to the working directory
// afterwards, so that tests do not see each other's files.
class ProductInfo : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/info_test.XXXXXX";
        // mkdtemp creates the folder and overwrites the X's in place, so tmpl has to be a writable
        // array and is copied to m_dir only after the call.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_cwd = std::filesystem::current_path().string();
        hlib_test::resetHooks();
    }
    void TearDown() override {
        // Has to come before the removal: a process left standing in a deleted folder would make
        // current_path() fail in the next SetUp.
        std::filesystem::current_path(m_cwd);
        // With an error code, remove_all reports a failure instead of throwing, so a leftover
        // folder does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string settingsPath() const { return m_dir + "/SystemSetting.ini"; }
    // Replaces the whole file, which lets the table loops reuse one path. The stream closes on
    // return, so the text is on disk before initialize() reads it.
    void writeSettings(const std::string& text) const {
        std::ofstream f(settingsPath(), std::ios::binary | std::ios::trunc);
        f << text;
    }
    // A missing file also reads as "", so tests that care about existence check it separately.
    static std::string readText(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Resolves the running test program through Linux's /proc; without a SystemDataPath key the
    // resource folders are expected beside it.
    static std::string exeFolder() {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    }

    std::string m_dir;
    std::string m_cwd;
};

}  // namespace

// Pins down the default of every setting when there is no file at all, along with the version
// placeholders.
TEST_F(ProductInfo, MissingFileGivesDefaults) {
    Info info;
    ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    EXPECT_TRUE(std::filesystem::exists(settingsPath()));
    // The file is created but stays empty: defaults live in memory and are not written out.
    EXPECT_EQ(readText(settingsPath()), "");
    EXPECT_EQ(info.initialize(m_dir.c_str()), BasaltProductInfo::E_INFO);  // only once

    // Two roots appear in the defaults: resources and factory presets sit beside the executable,
    // while firmware, storage, logs and user data are relative to the working directory.
    std::string sys = exeFolder();
    struct Case {
        const char* what;
        std::string got;
        std::string want;
    };
    // The getters run while this array is built, before the first comparison. The rows "data 12"
    // and "ether 3" ask for an index one past the last valid one and must get an empty text.
    const Case cases[] = {
        {"system data", info.staticDataPath(), "."},
        {"descriptor", info.descriptorPath(), sys + "/Descriptor"},
        {"component", info.configComponentPath(), sys + "/Component"},
        {"font", info.fontPath(), sys + "/Font"},
        {"opening", info.openingContentsPath(), sys + "/Opening"},
        {"help", info.helpContentsPath(), sys + "/Help"},
        {"firmware", info.firmwarePath(), "./Firmware"},
        {"storage", info.storagePath(), "./Storage"},
        {"usb", info.usbStoragePath(), "./Storage/usb"},
        {"sd", info.sdStoragePath(), "./Storage/sd"},
        {"user file", info.userfilePath(), "./UserFile"},
        {"log base", info.logBasePath(), "./Log"},
        {"user log", info.userLogPath(), "./Log/User"},
        {"develop log", info.developLogPath(), "./Log/Develop"},
        {"core", info.coreDumpPath(), "./Core"},
        {"temporary", info.temporaryPath(), "./Tmp"},
        {"backup", info.backupDataPath(), "./UserDataBackup"},
        {"QR-code domain", info.qrcodeDomain(), "qrcode.example.com"},
        {"data 0", info.dataPath(DATA_ROOT), "./UserData"},
        {"data 3", info.dataPath(DATA_CURRENT), "./UserData/Current"},
        {"data 11", info.dataPath(DATA_CONDUCTOR), "./UserData/Conductor"},
        {"factory 0", info.dataPath(DATA_ROOT, true), sys + "/FactoryPreset"},
        {"factory 5", info.dataPath(DATA_SNAPSHOT, true), sys + "/FactoryPreset/Snapshot"},
        {"data 12", info.dataPath((DataDirId)12), ""},
        {"ether 0", info.etherPort(ETHER_PORT), "eth0"},
        {"ether 1", info.etherPort(ETHER_PORT_DEVICE), "eth1"},
        {"ether 2", info.etherPort(ETHER_PORT_DANTE), "vmac1"},
        {"ether 3", info.etherPort((EtherPortId)3), ""},
        {"console bind address", info.consoleBindAddress(), "127.0.0.1"},
        {"console erase PIN", info.consoleErasePIN(), "5908"},
        {"model", info.productName(), "KRVa"},
        {"series", info.productSeriesName(), "KRV"},
        {"sheet", info.sheetVersionString(), "02"},
        {"dante 0", info.versionDante((BasaltVersionInfo::VersionDanteKind)0), "-------"},
        {"dante 2", info.versionDante((BasaltVersionInfo::VersionDanteKind)2), "-----"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    struct Number {
        const char* what;
        int64_t got;
        // int64_t holds the full uint32 range as well as the compiler option's -1, which as uint32
        // would turn into 4294967295.
        int64_t want;
    };
    // Several defaults come from reading and not from the member initializers: DIO port 1,
    // compiler level 100 and debug level ALL, where the class starts with 0, 0 and OFF.
    const Number numbers[] = {
        {"application", info.applicationType(), APP_NONE},
        {"product type", info.productType(), PRODUCT_KRVA},
        {"committed", info.productType(PRODUCT_COMMITTED), PRODUCT_KRVA},
        {"sync version", info.productSyncVersion(), 4},
        {"HUI mode", info.huiControlMode(), 0},
        {"HUI port", info.huiPort(), 0},
        {"HUI baud", info.huiBaudRate(), 115200},
        {"DIO port", info.DIOPort(), 1},
        {"DIO baud", info.DIOBaudRate(), 115200},
        {"ext port", info.ExtCtrlPort(), 1},
        {"ext baud", info.ExtCtrlBaudRate(), 115200},
        {"Dante IF", info.danteIF(), 1},
        {"debug level", info.debugOutputLevel(), DEBUG_OUTPUT_ALL},
        {"compiler level", info.compilerLevel(), 100},
        {"compiler option", info.compilerOption(), -1},
        {"intermediate", info.compilerIntermediateFile(), 0},
        {"sure", info.compilerSureToSucceed(), 0},
        {"debug info", info.compilerDebugInfo(), 0},
        {"MMS explorer", info.useMMSExplorer(), 0},
        {"debug console", info.useDebugConsole(), 0},
        {"startup diag", info.isStartupDiag(), 0},
        {"cpu load", info.useCpuLoad(), 0},
        {"songs", info.songFileMax(), 150},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(n.got, n.want) << n.what;
    }
    // Reused for all the calls below, so the failing ones must overwrite the text of the call
    // before: "V0.00" has to give way to "------".
    std::string v;
    EXPECT_EQ(info.versionString(BasaltVersionInfo::VERSION_MAIN, v), HLIB_OK);
    EXPECT_EQ(v, "R0.58");
    // Boot loader and kernel count as set after initialize(), with V0.00, unlike the DSP version
    // below, which stays unset.
    EXPECT_EQ(info.versionString(BasaltVersionInfo::VERSION_BOOTLOADER, v), HLIB_OK);
    EXPECT_EQ(v, "V0.00");
    EXPECT_EQ(info.versionString(BasaltVersionInfo::VERSION_KERNEL, v), HLIB_OK);
    EXPECT_EQ(v, "V0.00");
    EXPECT_EQ(info.versionString(BasaltVersionInfo::VERSION_DSP, v), BasaltVersionInfo::E_VERSION);
    EXPECT_EQ(v, "------");
    // 36 equals VERSION_KIND_COUNT, the first kind outside the table.
    EXPECT_EQ(info.versionString((BasaltVersionInfo::VersionKind)36, v), BasaltVersionInfo::E_VERSION);
    EXPECT_EQ(v, "ERROR!");
    EXPECT_EQ(info.finalize(), HLIB_OK);
}

TEST_F(ProductInfo, EveryKeyAndItsRule) {
    struct Case {
        const char* what;
        std::string settings;
        // A function and not a value, because the getter must run after the loop has written the
        // file and initialized the instance.
        std::function<std::string(BasaltProductInfo&)> get;
        std::string want;
    };
    // Takes the bool getters too: they convert to 0 or 1.
    auto num = [](uint32 v) { return std::to_string(v); };
    // One row per parsing rule. Path values lose a single trailing slash, so "/fw//" becomes
    // "/fw/", but SystemDataPath keeps its own and yields "/sd//Descriptor". The application name
    // is matched whole and in either case: "editor" is 3, "EDITORS" is 0. UseHUI gives mode 1
    // under FIRMWARE and 2 otherwise. DebugInfo takes "1" but not "TRUE", unlike the switches in
    // the last row.
    const std::vector<Case> cases = {
        {"section names are exact", "[setting]\nFirmwarePath=/x\n", [](auto& i) { return i.firmwarePath(); },
         "./Firmware"},
        {"one trailing slash dropped", "[Setting]\nFirmwarePath=/fw//\n", [](auto& i) { return i.firmwarePath(); },
         "/fw/"},
        {"system data keeps its slash", "[Setting]\nSystemDataPath=/sd/\n",
         [](auto& i) { return i.descriptorPath(); }, "/sd//Descriptor"},
        {"storage derives usb", "[Setting]\nStoragePath=/st/\n", [](auto& i) { return i.usbStoragePath(); },
         "/st/usb"},
        {"user data derives folders", "[Setting]\nUserDataPath=/u\n",
         [](auto& i) { return i.dataPath(DATA_SNAPSHOT_NTV); }, "/u/SnapshotNTV"},
        {"editor in lower case", "[ProductInfo]\nApplicationType=editor\n",
         [&](auto& i) { return num(i.applicationType()); }, "3"},
        {"editor with more", "[ProductInfo]\nApplicationType=EDITORS\n",
         [&](auto& i) { return num(i.applicationType()); }, "0"},
        {"HUI under firmware", "[ProductInfo]\nApplicationType=FIRMWARE\n[Setting]\nUseHUI=true\n",
         [&](auto& i) { return num(i.huiControlMode()); }, "1"},
        {"HUI without application", "[Setting]\nUseHUI=On\n", [&](auto& i) { return num(i.huiControlMode()); },
         "2"},
        {"HUI other word", "[Setting]\nUseHUI=yes\n", [&](auto& i) { return num(i.huiControlMode()); }, "0"},
        {"DIO port not a number", "[Setting]\nDIOPort=abc\n", [&](auto& i) { return num(i.DIOPort()); }, "0"},
        {"HUI baud not a number", "[Setting]\nHUIBaudRate=fast\n", [&](auto& i) { return num(i.huiBaudRate()); },
         "115200"},
        {"Dante IF", "[Setting]\nDanteIF=2\n", [&](auto& i) { return num(i.danteIF()); }, "2"},
        {"debug off lower case", "[Setting]\nDebugOutputLevel=off\n",
         [&](auto& i) { return num(i.debugOutputLevel()); }, "0"},
        {"debug on", "[Setting]\nDebugOutputLevel=ON\n", [&](auto& i) { return num(i.debugOutputLevel()); },
         "1"},
        {"debug above 2", "[Setting]\nDebugOutputLevel=7\n", [&](auto& i) { return num(i.debugOutputLevel()); },
         "2"},
        {"option -1", "[CompilerSetting]\nOption=-1\n", [](auto& i) { return std::to_string(i.compilerOption()); },
         "-1"},
        {"option not a number", "[CompilerSetting]\nOption=abc\n",
         [](auto& i) { return std::to_string(i.compilerOption()); }, "-1"},
        {"option number", "[CompilerSetting]\nOption=5\n",
         [](auto& i) { return std::to_string(i.compilerOption()); }, "5"},
        {"intermediate -1", "[CompilerSetting]\nIntermediateFile=-1\n",
         [&](auto& i) { return num(i.compilerIntermediateFile()); }, "0"},
        {"debug info 1", "[CompilerSetting]\nDebugInfo=1\n", [&](auto& i) { return num(i.compilerDebugInfo()); },
         "1"},
        {"debug info TRUE", "[CompilerSetting]\nDebugInfo=TRUE\n",
         [&](auto& i) { return num(i.compilerDebugInfo()); }, "0"},
        {"ether port", "[Setting]\nEtherPort=en7\n", [](auto& i) { return i.etherPort(ETHER_PORT); }, "en7"},
        {"console on all interfaces", "[Setting]\nConsoleBindAddress=0.0.0.0\n",
         [](auto& i) { return i.consoleBindAddress(); }, "0.0.0.0"},
        {"console address not IPv4", "[Setting]\nConsoleBindAddress=localhost\n",
         [](auto& i) { return i.consoleBindAddress(); }, "127.0.0.1"},
        {"console address empty", "[Setting]\nConsoleBindAddress=\n", [](auto& i) { return i.consoleBindAddress(); },
         "127.0.0.1"},
        {"switches", "[Setting]\nUseMMSExplorer=1\nUseDebugConsole=TRUE\nStartupDiag=on\nUseCpuLoad=0\n",
         [&](auto& i) {
             // Joins one digit per switch in the order of the file: "1", "TRUE" and "on" count as
             // set and "0" does not, hence "1110".
             return num(i.useMMSExplorer()) + num(i.useDebugConsole()) + num(i.isStartupDiag()) +
                    num(i.useCpuLoad());
         },
         "1110"},
    };
    for (const auto& c : cases) {
        writeSettings(c.settings);
        // Has to be new for each row: a second initialize() on the same instance is refused with
        // E_INFO.
        Info info;
        ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK) << c.what;
        EXPECT_EQ(c.get(info), c.want) << c.what;
    }
}

// Every key set away from its default, so that a misspelt section or key name shows.
TEST_F(ProductInfo, EveryKeyIsRead) {
    // Neighbouring keys get different values, such as ports 3, 4 and 5 or "e0", "e1" and "e2", so
    // that two swapped keys show as well. The trailing slashes on the firmware path, the backup
    // path and the QR-code domain must be gone in the results.
    writeSettings(
        "[ProductInfo]\nApplicationType=FADER_IQC\n"
        "[Setting]\nSystemDataPath=/sys\nFirmwarePath=/fw/\nStoragePath=/st\nUserDataPath=/ud\n"
        "UserDataBackupPath=/ub/\nQRCodeDomain=qr.test/\nUserFilePath=/uf\nLogBasePath=/lb\n"
        "UserLogPath=/lu\nDevelopLogPath=/ld\nCoreDumpPath=/cd\nUseHUI=1\nHUIPort=3\nHUIBaudRate=9600\n"
        "DIOPort=4\nDIOBaudRate=19200\nExtCtrlPort=5\nExtCtrlBaudRate=38400\nEtherPort=e0\n"
        "EtherPortDevice=e1\nEtherPortDante=e2\nDanteIF=3\nUseMMSExplorer=TRUE\nUseDebugConsole=on\n"
        "DebugOutputLevel=ERRORONLY\nStartupDiag=1\nUseCpuLoad=True\nConsoleBindAddress=192.0.2.7\n"
        "ConsoleErasePIN=7311\n"
        "[CompilerSetting]\nLevel=7\nOption=2\nIntermediateFile=1\nSureToSucceed=1\nDebugInfo=1\n");
    Info info;
    ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    struct Text {
        std::string got;
        std::string want;
    };
    // UserLogPath is set apart from LogBasePath, so "/lu" instead of "/lb/User" proves that an
    // explicit key wins over the derived folder. The same root "/sys" must reach both the resource
    // folders and the factory presets.
    const Text texts[] = {
        {info.descriptorPath(), "/sys/Descriptor"},   {info.configComponentPath(), "/sys/Component"},
        {info.fontPath(), "/sys/Font"},               {info.openingContentsPath(), "/sys/Opening"},
        {info.helpContentsPath(), "/sys/Help"},       {info.dataPath(DATA_SETUP, true), "/sys/FactoryPreset/Setup"},
        {info.firmwarePath(), "/fw"},                 {info.storagePath(), "/st"},
        {info.usbStoragePath(), "/st/usb"},           {info.sdStoragePath(), "/st/sd"},
        {info.dataPath(DATA_ROOT), "/ud"},            {info.dataPath(DATA_EDITOR), "/ud/Editor"},
        {info.backupDataPath(), "/ub"},               {info.qrcodeDomain(), "qr.test"},
        {info.userfilePath(), "/uf"},                 {info.logBasePath(), "/lb"},
        {info.userLogPath(), "/lu"},                  {info.developLogPath(), "/ld"},
        {info.coreDumpPath(), "/cd"},                 {info.etherPort(ETHER_PORT), "e0"},
        {info.etherPort(ETHER_PORT_DEVICE), "e1"},    {info.etherPort(ETHER_PORT_DANTE), "e2"},
        {info.consoleBindAddress(), "192.0.2.7"},     {info.consoleErasePIN(), "7311"},
    };
    // These rows carry no label, so the index identifies a failing one.
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        EXPECT_EQ(texts[i].got, texts[i].want) << "row " << i;
    }
    struct Number {
        const char* what;
        int64_t got;
        int64_t want;
    };
    // UseHUI=1 gives mode 2 here because the application is FADER_IQC and not FIRMWARE.
    const Number numbers[] = {
        {"application", info.applicationType(), APP_FADER_IQC},
        {"HUI mode", info.huiControlMode(), 2},
        {"HUI port", info.huiPort(), 3},
        {"HUI baud", info.huiBaudRate(), 9600},
        {"DIO port", info.DIOPort(), 4},
        {"DIO baud", info.DIOBaudRate(), 19200},
        {"ext port", info.ExtCtrlPort(), 5},
        {"ext baud", info.ExtCtrlBaudRate(), 38400},
        {"Dante IF", info.danteIF(), 3},
        {"MMS explorer", info.useMMSExplorer(), 1},
        {"debug console", info.useDebugConsole(), 1},
        {"debug level", info.debugOutputLevel(), DEBUG_OUTPUT_ERRORONLY},
        {"startup diag", info.isStartupDiag(), 1},
        {"cpu load", info.useCpuLoad(), 1},
        {"compiler level", info.compilerLevel(), 7},
        {"compiler option", info.compilerOption(), 2},
        {"intermediate", info.compilerIntermediateFile(), 1},
        {"sure", info.compilerSureToSucceed(), 1},
        {"debug info", info.compilerDebugInfo(), 1},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(n.got, n.want) << n.what;
    }
    // Other log lines may surround this one, so the loop looks for one exact match and ignores
    // order and count.
    bool logged = false;
    for (const auto& l : hlib_test::logLines()) {
        logged |= l.message == "[i] DanteIF is 3\n";
    }
    EXPECT_TRUE(logged);
}

// A bind address that is not IPv4 is reported once and replaced by loopback.
TEST_F(ProductInfo, UnreadableConsoleBindAddressFallsBackWithOneWarning) {
    // Three parts are not enough: inet_aton would accept this short form, but the setting needs
    // all four.
    writeSettings("[Setting]\nConsoleBindAddress=10.0.0\n");
    Info info;
    ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    EXPECT_EQ(info.consoleBindAddress(), "127.0.0.1");
    std::vector<std::string> warnings;
    for (const auto& l : hlib_test::logLines()) {
        // rfind with position 0 can match at the start only, which makes this a prefix test.
        if (l.message.rfind("[W]", 0) == 0) warnings.push_back(l.message);
    }
    // Comparing whole vectors checks the wording and the count together: a second warning fails
    // just as a missing one does.
    EXPECT_EQ(warnings, std::vector<std::string>{"[W] BasaltProductInfo::readSettings - ConsoleBindAddress \"10.0.0\" is "
                                                 "not an IPv4 address: the consoles listen on 127.0.0.1.\n"});
}

// Before initialize there is no mutex: locked accessors report the scoped lock's debug break and
// still answer; the lock-free ones stay silent.
TEST_F(ProductInfo, AccessWithoutMutex) {
    struct Case {
        const char* what;
        std::function<void(BasaltProductInfo&)> call;
        // Number of debug breaks the single call may cause: 1 for an accessor that takes the lock,
        // 0 for one that does not.
        size_t breaks;
    };
    // The expected values are those of a merely constructed object: "./Tmp" and 115200 are there
    // before any file is read. A row changes from 0 to 1 when its accessor starts to lock.
    const Case cases[] = {
        {"folder getter", [](auto& i) { EXPECT_EQ(i.temporaryPath(), "./Tmp"); }, 1},
        {"number getter", [](auto& i) { EXPECT_EQ(i.huiBaudRate(), 115200u); }, 1},
        {"series name", [](auto& i) { EXPECT_STREQ(i.productSeriesName(), "KRV"); }, 0},
        {"name of a type", [](auto& i) { EXPECT_STREQ(i.productNameIndex(PRODUCT_KRVC), "KRVc"); }, 0},
        {"data path past the table", [](auto& i) { EXPECT_EQ(i.dataPath((DataDirId)12), ""); }, 0},
        {"compiler debug info", [](auto& i) { EXPECT_FALSE(i.compilerDebugInfo()); }, 0},
        {"physical card", [](auto& i) { EXPECT_EQ(i.setPhysicalCardType(3), HLIB_OK); }, 0},
        {"song limit", [](auto& i) { EXPECT_EQ(i.songFileMax(), 150u); }, 0},
    };
    for (const auto& c : cases) {
        Info info;
        // Comes after the construction of info, so that only breaks caused by the call itself are
        // counted.
        hlib_test::resetHooks();
        c.call(info);
        const auto breaks = hlib_test::debugBreaks();
        EXPECT_EQ(breaks.size(), c.breaks) << c.what;
        for (const auto& b : breaks) {
            // Checks that the break comes from the mutex code and not from some other check that
            // happened to fire.
            EXPECT_EQ(b.file, "lib/TMS/TMSMutex") << c.what;
        }
    }
}

TEST_F(ProductInfo, RejectedFileKeepsConstructedValuesAndIsNeverOverwritten) {
    // The key ahead of the first section makes the loader reject the file as a whole, so the
    // well-formed FirmwarePath after it must not be taken either.
    const std::string bad = "Key=before any section\n[Setting]\nFirmwarePath=/fw\n";
    writeSettings(bad);
    Info info;
    // A rejected file does not make initialize() fail; the log line and the refused save are what
    // show it.
    EXPECT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    bool logged = false;
    for (const auto& l : hlib_test::logLines()) {
        logged |= l.message == "[E] BasaltProductInfo::load() - Cannot load \"SystemSetting.ini\".\n";
    }
    EXPECT_TRUE(logged);
    // Neither "/fw" from the file nor the default "./Firmware": after a rejected file the path
    // keeps its constructed, empty value.
    EXPECT_EQ(info.firmwarePath(), "");
    EXPECT_STREQ(info.productName(), "---");
    EXPECT_EQ(info.applicationType(), 0u);
    EXPECT_EQ(info.huiBaudRate(), 115200u);
    EXPECT_EQ(info.compilerOption(), -1);
    EXPECT_EQ(info.dataPath(DATA_CONFIG), "");

    EXPECT_EQ(info.save(), BasaltProductInfo::E_INFO);
    // The setter passes on the refusal of the save, so a caller learns that the level will not
    // survive a restart.
    EXPECT_EQ(info.setDebugOutputLevel(DEBUG_OUTPUT_OFF), BasaltProductInfo::E_INFO);
    // Compares the full text, so a file that was rewritten in tidier form would fail as well.
    EXPECT_EQ(readText(settingsPath()), bad);
    EXPECT_EQ(info.debugOutputLevel(), 0u);  // memory still follows the caller
}

TEST_F(ProductInfo, DebugLevelIsWrittenBack) {
    writeSettings("[Setting]\nFirmwarePath=/fw\n");
    Info info;
    ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    // A level beyond the enumeration is accepted: memory keeps the 7, while the file gets the name
    // ALL.
    EXPECT_EQ(info.setDebugOutputLevel((DebugOutputLevel)7), HLIB_OK);
    EXPECT_EQ(info.debugOutputLevel(), 7u);
    // Shows the saved form: spaces around the equals sign and the new key ahead of the existing
    // one. Settings that merely have a default do not appear.
    EXPECT_EQ(readText(settingsPath()), "[Setting]\nDebugOutputLevel = ALL\nFirmwarePath = /fw\n");
    EXPECT_EQ(info.setDebugOutputLevel(DEBUG_OUTPUT_ERRORONLY), HLIB_OK);
    EXPECT_NE(readText(settingsPath()).find("DebugOutputLevel = ERRORONLY"), std::string::npos);
    EXPECT_EQ(info.save(), HLIB_OK);
}

// Makes a save fail halfway by limiting the size of files the process may write, then checks that
// the old settings survive and nothing else is left in the folder.
TEST_F(ProductInfo, SaveInterruptedByWriteLimitKeepsOldFile) {
    const std::string original = "[Setting]\nFirmwarePath=/fw\n";
    writeSettings(original);
    Info info;
    ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error that the code under test can handle.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    // Starts from the old limits so that the hard limit stays as it is; an unprivileged process
    // could not raise it again afterwards.
    struct rlimit lim = old;
    // The original text has 27 bytes and the new one gains a key, so the write must run into a
    // limit of 16.
    lim.rlim_cur = 16;  // smaller than any settings file
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    // The result is kept and checked later: the limit holds for the whole process and could cut
    // off the test's own output if that goes to a file.
    uint32 rc = info.setDebugOutputLevel(DEBUG_OUTPUT_OFF);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, BasaltProductInfo::E_INFO);
    // The old text can survive a failed write only if the new text goes to another file first and
    // replaces the old one when complete.
    EXPECT_EQ(readText(settingsPath()), original);
    // Counts what is in the folder: one entry means SystemSetting.ini alone, without a
    // half-written helper file.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ProductInfo, UserFolderAndSetters) {
    Info info;
    ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    // Taken before the user folder changes, to show below that the preset side does not follow it.
    std::string factory = info.dataPath(DATA_CONFIG, true);
    EXPECT_EQ(info.setUserFolder("/work/dev1"), HLIB_OK);
    EXPECT_EQ(info.dataPath(DATA_ROOT), "/work/dev1");
    EXPECT_EQ(info.dataPath(DATA_CONFIG), "/work/dev1/Config");
    EXPECT_EQ(info.dataPath(DATA_CONFIG, true), factory);
    EXPECT_EQ(info.setTemporaryPath("/work/dev1/tmp"), HLIB_OK);
    EXPECT_EQ(info.temporaryPath(), "/work/dev1/tmp");
    // Works after initialize() as well, and must rebuild the font folder and the factory presets
    // from the new root.
    EXPECT_EQ(info.setSystemDataPath("/sys"), HLIB_OK);
    EXPECT_EQ(info.fontPath(), "/sys/Font");
    EXPECT_EQ(info.dataPath(DATA_LUX, true), "/sys/FactoryPreset/LUX");
    // An empty domain is refused and not treated as a way to clear the setting.
    EXPECT_EQ(info.setQRCodeDomain(""), BasaltProductInfo::E_INFO);
    // 6 is PRODUCT_TYPE_COUNT, the first value without a name.
    EXPECT_EQ(info.setProductTypeSuggestion((ProductType)6), BasaltProductInfo::E_INFO);
    EXPECT_EQ(info.setProductTypeSuggestion(PRODUCT_KRVE), HLIB_OK);
    EXPECT_STREQ(info.productName(PRODUCT_SUGGESTED), "KRVe");
    // Looking up a name is lenient where the setter is strict: an unknown type gives the
    // placeholder text.
    EXPECT_STREQ(info.productNameIndex((ProductType)9), "---");
}

TEST_F(ProductInfo, ModelFileFollowsProductType) {
    // The model file is looked up relative to the working directory, so the test moves into its
    // own folder; TearDown moves back.
    std::filesystem::current_path(m_dir);
    struct Case {
        const char* application;
        ProductType type;
        bool fileAfter;
        std::string content;
    };
    // The order of the rows matters, as they share one folder. The first creates the model file,
    // the second must remove it again because the type is PRODUCT_NONE, and the third must not
    // create one in the editor, although it asks for it.
    const Case cases[] = {
        {"FIRMWARE", PRODUCT_KRVF, true, "KRVf"},
        {"FIRMWARE", PRODUCT_NONE, false, ""},
        {"EDITOR", PRODUCT_KRVB, false, ""},
    };
    for (const auto& c : cases) {
        writeSettings(std::string("[ProductInfo]\nApplicationType=") + c.application + "\n");
        Info info;
        ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
        EXPECT_EQ(info.setProductType(c.type, true), HLIB_OK) << c.application << c.type;
        EXPECT_EQ(std::filesystem::exists("KRV.model"), c.fileAfter) << c.application << c.type;
        if (c.fileAfter) {
            EXPECT_EQ(readText("KRV.model"), c.content);
        }
        // The committed type changes in the editor too; only the file is left out there.
        EXPECT_EQ(info.productType(PRODUCT_COMMITTED), c.type);
    }
    Info info;
    ASSERT_EQ(info.initialize(m_dir.c_str()), HLIB_OK);
    // The type is checked before anything is stored, so the default KRVA is still current
    // afterwards.
    EXPECT_EQ(info.setProductType((ProductType)6, true), BasaltProductInfo::E_INFO);
    EXPECT_EQ(info.productType(), PRODUCT_KRVA);
}

TEST(BasaltSplit, Table) {
    struct Case {
        std::string text;
        std::string delimiter;
        bool skip;
        std::vector<std::string> want;
    };
    // "a  b" holds two spaces, so there is an empty piece between them unless skipEmpty is set. A
    // delimiter at the end leaves an empty last piece, and an empty text is one empty piece, or
    // none with skipEmpty. "::" counts as one delimiter, not as two colons.
    const Case cases[] = {
        {"a  b", " ", false, {"a", "", "b"}},
        {"a  b", " ", true, {"a", "b"}},
        {"a,", ",", false, {"a", ""}},
        {"", ",", false, {""}},
        {"", ",", true, {}},
        {"x::y::", "::", false, {"x", "y", ""}},
    };
    for (const auto& c : cases) {
        // An entry put in beforehand shows that splitString appends and does not clear the vector.
        std::vector<std::string> out = {"kept"};
        EXPECT_EQ(splitString(out, c.text, c.delimiter, c.skip), HLIB_OK);
        std::vector<std::string> want = {"kept"};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(out, want) << c.text;
    }
}

TEST(BasaltVersion, SettersTable) {
    struct Case {
        const char* text;
        uint32 result;
        const char* shown;
    };
    // Lower-case "v" and upper-case "B" are normalised to "V1.02b", and the letter a is not shown.
    // "V256.00" parses as text but its major number does not fit the encoding.
    const Case cases[] = {
        {"R0.58a", HLIB_OK, "R0.58"},   {"v1.02B", HLIB_OK, "V1.02b"}, {"V2.10", HLIB_OK, "V2.10"},
        {"X1.00", 0x80000000u, "------"}, {"V256.00", 0x80000000u, "------"}, {nullptr, 0x80000000u, "------"},
    };
    for (const auto& c : cases) {
        // A new table per row, so that a refused text shows as "------" and not as the version
        // from the row before.
        BasaltVersionInfo v;
        EXPECT_EQ(v.setVersion(BasaltVersionInfo::VERSION_DSP, c.text), c.result) << (c.text ? c.text : "null");
        std::string s;
        (void)v.versionString(BasaltVersionInfo::VERSION_DSP, s);
        EXPECT_EQ(s, c.shown) << (c.text ? c.text : "null");
    }
    BasaltVersionInfo v;
    // The cast selects the nibble overload; a plain int literal would fit the unsigned char and
    // unsigned int overloads equally well and not compile.
    EXPECT_EQ(v.setVersion(BasaltVersionInfo::VERSION_BIOS, (unsigned char)0x12), HLIB_OK);
    std::string s;
    EXPECT_EQ(v.versionString(BasaltVersionInfo::VERSION_BIOS, s), HLIB_OK);
    EXPECT_EQ(s, "V0.12");
    // The low nibble is 10 and so no decimal digit.
    EXPECT_EQ(v.setVersion(BasaltVersionInfo::VERSION_BIOS, (unsigned char)0x1A), 0x80000000u);
    // A release of 0 gives the "R" prefix, and the two minor digits 4 and 5 are passed separately.
    EXPECT_EQ(v.setVersion(BasaltVersionInfo::VERSION_FPGA, BasaltVersionItem{0, 3, 4, 5, 'c'}), HLIB_OK);
    EXPECT_EQ(v.versionString(BasaltVersionInfo::VERSION_FPGA, s), HLIB_OK);
    EXPECT_EQ(s, "R3.45c");
    // The u suffix selects the raw overload, which must hand back the same word without checking
    // it.
    EXPECT_EQ(v.setVersion(BasaltVersionInfo::VERSION_KERNEL, 0xDEADBEEFu), HLIB_OK);
    EXPECT_EQ(v.version(BasaltVersionInfo::VERSION_KERNEL), 0xDEADBEEFu);
    EXPECT_EQ(v.version(BasaltVersionInfo::VERSION_PLAYER), 0u);
    // The enumeration names no single module, only the count, so the kinds are cast from numbers.
    EXPECT_EQ(v.setVersionDante((BasaltVersionInfo::VersionDanteKind)0, 1, 2, 3, 4), HLIB_OK);
    EXPECT_EQ(v.setVersionDante((BasaltVersionInfo::VersionDanteKind)2, 5, 6, 7, 8), HLIB_OK);
    EXPECT_EQ(v.setVersionDante((BasaltVersionInfo::VersionDanteKind)3, 5, 6, 7, 8), 0x80000000u);
    EXPECT_EQ(v.versionDante((BasaltVersionInfo::VersionDanteKind)0), "1.2.3.4");
    // The fourth number, 8, is dropped for this kind.
    EXPECT_EQ(v.versionDante((BasaltVersionInfo::VersionDanteKind)2), "5.6.7");
    // Kind 1 was not set, so its placeholder also shows that setting 0 and 2 did not spill over.
    EXPECT_EQ(v.versionDante((BasaltVersionInfo::VersionDanteKind)1), "-------");
}

TEST(BasaltSystemInfo, RegistersTheProductTable) {
    // The repository is created before the first thread object and destroyed after that thread has
    // been released.
    ASSERT_EQ(TMS::createThreadRepository(), 0u);
    TMS::SystemThread root(1);
    ASSERT_EQ(root.initialize("System", 0, 0, 0x4000, 0x1000, 100, 0, TMS::DataMap()), 0u);
    EXPECT_EQ(registSystemInfo(root), HLIB_OK);
    const TMS::SystemInfo& info = root.systemInfo();
    // The same 23 as the length of gSysInfoNodeTable; both change when a parameter is added.
    EXPECT_EQ(info.paramCount(), 23u);
    struct Case {
        const char* name;
        uint32 index;
        bool present;
        uint32 value;
    };
    // EditorState is an array of ten: index 9 is the last one present and 10 must be refused. The
    // names include a nested one, "UpdateState/FPGA", and two values that do not start at 0,
    // CurrentFs and DanteIF.
    const Case cases[] = {
        {"ProductState", 0, true, 0},      {"EditorState", 9, true, 0},   {"EditorState", 10, false, 0},
        {"CurrentFs", 0, true, 96000},     {"DanteIF", 0, true, 1},       {"UpdateState/FPGA", 0, true, 0},
        {"UpdateFileState", 0, true, 0},
    };
    for (const auto& c : cases) {
        HVariant v;
        EXPECT_EQ(info.getParam(v, c.name, c.index) == 0u, c.present) << c.name << c.index;
        // After a failed getParam there is no value to compare, so absent rows stop at the
        // presence check.
        if (c.present) {
            EXPECT_EQ(v.toUInt32(), c.value) << c.name;
        }
    }
    (void)root.release();
    (void)TMS::destroyThreadRepository();
}
