/*
 * Drives the OakThreadCommon singleton through settings files written for each test, and checks
 * its static preset and snapshot number conversions. The fixture moves the process into a
 * temporary directory, and each settings test writes its text there before calling initialize().
 * Because getInstance() hands every test the same object, values loaded by one test are still
 * present in the next, and only finalize() makes a new load possible. Accessor calls made while
 * the settings are unloaded are observed through the debug breaks that hlib_test records.
 */
#include "oak_OakThreadCommon.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using OAK::OakThreadCommon;

// Runs each test in a fresh working directory, with the settings unloaded.
class OakThreadCommonTest : public ::testing::Test {
protected:
    // The singleton outlives each test, so it is finalized here to make the next initialize() read
    // this test's file. The hooks are reset last, so breaks recorded earlier do not count in the
    // test body.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        m_oldCwd = cwd;
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/oak_settings_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
        ASSERT_EQ(0, chdir(dir));
        (void)common()->finalize();
        hlib_test::resetHooks();
    }
    void TearDown() override {
        (void)common()->finalize();
        // rmdir removes only an empty directory, so the file goes first. The result is ignored
        // because some tests leave no file behind.
        std::remove((m_dir + "/SystemSettingForNTV.ini").c_str());
        ASSERT_EQ(0, chdir(m_oldCwd.c_str()));
        rmdir(m_dir.c_str());
    }
    static OakThreadCommon* common() { return OakThreadCommon::getInstance(); }
    // Replaces the whole file. The stream is closed when the function returns, so the text is on
    // disk before a following initialize() reads it.
    void writeSettings(std::string const& text) {
        std::ofstream f(m_dir + "/SystemSettingForNTV.ini", std::ios::binary | std::ios::trunc);
        f << text;
    }

    std::string m_oldCwd;
    std::string m_dir;
};

TEST_F(OakThreadCommonTest, EveryKeyReadAndConverted) {
    writeSettings(
        "[Setting]\n"
        "ELMServerAddress=10.0.0.5\n"
        "EtherPort=enp3s0\n"
        "OSCTxPort=9000\n"
        "OSCRxPort=12abc\n"
        "DataPath=/data\n"
        "SyncFromPlugin=on\n"
        "DebugOutLink=On\n"
        "EmitAllHOSCNotify=1\n"
        "OBANum=  64\n"
        "HOSCWritable=true\n");
    ASSERT_EQ(0u, common()->initialize());
    EXPECT_EQ("10.0.0.5", common()->elmServerAddress());
    EXPECT_EQ("enp3s0", common()->etherInterfaceName());
    EXPECT_EQ(9000u, common()->oscTxPort());
    // Conversion stops at the first character that is not a digit, so "12abc" gives 12.
    EXPECT_EQ(12u, common()->oscRxPort());
    EXPECT_EQ("/data", common()->dataPath());
    // Switches accept "on" and "1" exactly: "On" and "true" further down both read as false.
    EXPECT_TRUE(common()->IsSyncFromPlugin());
    EXPECT_FALSE(common()->debugOutLink());
    EXPECT_TRUE(common()->emitAllHOSCNotify());
    EXPECT_EQ(64u, common()->obaNum());
    EXPECT_FALSE(common()->HOSCWritable());
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST_F(OakThreadCommonTest, AbsentKeysTakeTheirDefaults) {
    // Names compare exactly: a key or section in another letter case is absent.
    writeSettings("[Setting]\nobanum=3\nOSCTxPort=abc\n[setting]\nOBANum=4\n");
    ASSERT_EQ(0u, common()->initialize());
    EXPECT_EQ("localhost", common()->elmServerAddress());
    EXPECT_EQ("eth0", common()->etherInterfaceName());
    // The key is present but has no leading digits, so it converts to 0; a default applies only to
    // an absent key, as with the receive port below.
    EXPECT_EQ(0u, common()->oscTxPort());
    EXPECT_EQ(50528u, common()->oscRxPort());
    EXPECT_EQ(".", common()->dataPath());
    EXPECT_FALSE(common()->IsSyncFromPlugin());
    EXPECT_FALSE(common()->debugOutLink());
    EXPECT_FALSE(common()->emitAllHOSCNotify());
    EXPECT_EQ(128u, common()->obaNum());
    EXPECT_FALSE(common()->HOSCWritable());
}

TEST_F(OakThreadCommonTest, NoFileLeavesEverythingEmpty) {
    writeSettings("[Setting]\nOBANum=7\nEtherPort=eth9\n");
    ASSERT_EQ(0u, common()->initialize());
    ASSERT_EQ(7u, common()->obaNum());
    std::remove((m_dir + "/SystemSettingForNTV.ini").c_str());

    // A failed load applies no defaults: it keeps what the last good one stored (nothing at all
    // in a fresh process).
    EXPECT_EQ(0x80000000u, common()->load());
    EXPECT_EQ(7u, common()->obaNum());
    EXPECT_EQ("eth9", common()->etherInterfaceName());
    EXPECT_EQ(0u, common()->finalize());
    // initialize() reports success even though the file is gone, whereas load() returned the
    // failure code above.
    EXPECT_EQ(0u, common()->initialize());
    EXPECT_EQ(7u, common()->obaNum());
    EXPECT_EQ("eth9", common()->etherInterfaceName());
    EXPECT_FALSE(common()->HOSCWritable());
}

TEST_F(OakThreadCommonTest, SecondInitializeDoesNotReread) {
    writeSettings("[Setting]\nOBANum=5\n");
    ASSERT_EQ(0u, common()->initialize());
    writeSettings("[Setting]\nOBANum=6\n");
    // Returns success without touching the file, so the 6 just written is not seen.
    EXPECT_EQ(0u, common()->initialize());
    EXPECT_EQ(5u, common()->obaNum());

    // After finalize the settings stay, and the next initialize loads afresh.
    EXPECT_EQ(0u, common()->finalize());
    // Emptied here so that the single break counted below can come only from the obaNum() call
    // that follows.
    hlib_test::resetHooks();
    EXPECT_EQ(5u, common()->obaNum());
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("main/app/common/Oak/OakThreadCommon", hlib_test::debugBreaks()[0].file);
    EXPECT_EQ(0u, common()->initialize());
    EXPECT_EQ(6u, common()->obaNum());
}

// SetUp has finalized the singleton, so each of the two calls records one break. Their values are
// ignored, since they depend on which tests ran before in this process.
TEST_F(OakThreadCommonTest, AccessorBeforeInitializeBreaksAndStillReads) {
    std::string const expectedFile = "main/app/common/Oak/OakThreadCommon";
    (void)common()->HOSCWritable();
    (void)common()->dataPath();
    auto breaks = hlib_test::debugBreaks();
    ASSERT_EQ(2u, breaks.size());
    for (auto const& b : breaks) {
        EXPECT_EQ(expectedFile, b.file);
    }
}

TEST(OakPresetNumbers, Conversions) {
    struct Row {
        int in;
        int out;
    };
    // The index is the preset number plus one, held within 1 to 50: 48 gives 49, while 60 would
    // give 61 and is cut to 50.
    Row const toIndex[] = {{-5, 1}, {-1, 1}, {0, 1}, {1, 2}, {48, 49}, {49, 50}, {60, 50}};
    for (Row const& r : toIndex) {
        EXPECT_EQ(r.out, OakThreadCommon::presetNoToSnapshotIndex(r.in)) << r.in;
    }
    // The way back subtracts one and stops at 0 but has no upper limit, so 1000 gives 999.
    Row const toPreset[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {50, 49}, {51, 50}, {1000, 999}};
    for (Row const& r : toPreset) {
        EXPECT_EQ(r.out, OakThreadCommon::snapshotIndexToPresetNo(r.in)) << r.in;
    }

    struct Checked {
        int in;
        uint32 rc;
        int out;
    } const checked[] = {{-2, 0x80000000u, 0}, {0, 0x80000000u, 0}, {1, 0, 0}, {51, 0, 50}};
    for (Checked const& r : checked) {
        // A start value that no row expects shows that a failing call also writes its output,
        // setting it to 0.
        int out = -99;
        EXPECT_EQ(r.rc, OakThreadCommon::snapshotIndexToPresetNo(r.in, &out)) << r.in;
        EXPECT_EQ(r.out, out) << r.in;
    }
    EXPECT_EQ(0x80000000u, OakThreadCommon::snapshotIndexToPresetNo(3, nullptr));
}

}  // namespace
