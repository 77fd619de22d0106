// Storage records, the fixed mount checker and the block-device statistics.
#include "common_BasaltStorageMountChecker.h"
#include "common_StorageInfo.h"
#include "common_StorageStats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives each test its own temporary directory, so stat files from different tests or parallel runs
// can't collide.
class StatsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array is required, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/velum_storage_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    // GoogleTest calls this even after a fatal failure in SetUp(). The directory name is then
    // empty and the command has nothing to remove.
    void TearDown() override { (void)std::system(("rm -rf '" + m_dir + "'").c_str()); }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed out. Writing the same name again replaces the old content.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = m_dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string m_dir;
};

}  // namespace

// A new record counts as mounted although it isn't valid. Its status 0x1900000 is 0x1000000 +
// 0x800000 + 0x100000. Since 0x800000 alone reads as not mounted, the mounted state must depend on
// the other two bits.
TEST(StorageInfo, NewRecordAndTheFixedChecker) {
    BASALT::StorageInfo fresh;
    EXPECT_FALSE(fresh.isValid());
    EXPECT_FALSE(fresh.isAccessable());
    EXPECT_FALSE(fresh.isFormatable());
    EXPECT_TRUE(fresh.isMounted());
    EXPECT_EQ(fresh.status, 0x1900000u);
    EXPECT_EQ(fresh.enabled, 1);
    EXPECT_EQ(fresh.freeSize(), 0u);
    fresh.status = 0x800000u;
    EXPECT_FALSE(fresh.isMounted());

    for (const char* storage : {"", "/media/store"}) {
        BASALT::BasaltStorageMountCheckerDummy checker(storage);
        // Starting with three records proves that the list is replaced, not appended to: exactly
        // one must remain.
        std::vector<BASALT::StorageInfo> list(3);
        ASSERT_EQ(checker.getStorageList(list), 0u);
        ASSERT_EQ(list.size(), 1u) << storage;
        EXPECT_EQ(list[0].devicePath, "/dev/pc");
        EXPECT_EQ(list[0].mountPath, storage);
        EXPECT_TRUE(list[0].isValid());
        // Only accessibility follows the mount path. With an empty path the record is still valid
        // and mounted.
        EXPECT_EQ(list[0].isAccessable(), *storage != '\0');
        EXPECT_TRUE(list[0].isMounted());
        std::string out;
        // These calls report success but have no effect on the list: the device is still there
        // after being ejected and after finalize().
        EXPECT_EQ(checker.initialize(nullptr), 0u);
        EXPECT_EQ(checker.ejectMedia(out, "/dev/pc"), 0u);
        EXPECT_EQ(checker.setAccessState("/dev/pc", BASALT::IBasaltStorageMountChecker::ACCESS_BUSY), 0u);
        EXPECT_EQ(checker.finalize(), 0u);
        ASSERT_EQ(checker.getStorageList(list), 0u);
        EXPECT_EQ(list.size(), 1u);
    }
    EXPECT_EQ(&BASALT::BasaltStorageMountChecker::getInstance(), &BASALT::BasaltStorageMountChecker::getInstance());
}

// In the long lines field n holds the value n, so an expected number is also a column position:
// writeIOs is 5 because it is the fifth field. The four-field form has no merges or ticks, so 4 8
// 15 16 fills read requests, read sectors, write requests and write sectors. Discards need 15
// fields and flushes 17.
TEST_F(StatsFiles, LinesOfEveryLength) {
    // 17 fields of distinct values, cut to the lengths the kernel has written over the years.
    const char* all = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n";
    const struct {
        const char* line;
        uint64 readIOs, readSectors, writeIOs, writeSectors, discardSectors, flushIOs;
        uint32 inFlight, timeInQueue, flushTicks;
    } cases[] = {
        {"4 8 15 16\n", 4, 8, 15, 16, 0, 0, 0, 0, 0},
        {"1 2 3 4 5 6 7 8 9 10 11\n", 1, 3, 5, 7, 0, 0, 9, 11, 0},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", 1, 3, 5, 7, 14, 0, 9, 11, 0},
        {all, 1, 3, 5, 7, 14, 16, 9, 11, 17},
        {"1 2 3 4 5\n", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"junk\n", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        BASALT::StorageStatsInfo info;
        // A line that can't be used, such as one with five fields, no text or junk, still returns
        // 0 and leaves the counts at zero.
        ASSERT_EQ(info.read(write("stat", c.line)), 0u) << c.line;
        EXPECT_EQ(info.readIOs, c.readIOs) << c.line;
        EXPECT_EQ(info.readSectors, c.readSectors) << c.line;
        EXPECT_EQ(info.writeIOs, c.writeIOs) << c.line;
        EXPECT_EQ(info.writeSectors, c.writeSectors) << c.line;
        EXPECT_EQ(info.discardSectors, c.discardSectors) << c.line;
        EXPECT_EQ(info.flushIOs, c.flushIOs) << c.line;
        EXPECT_EQ(info.inFlight, c.inFlight) << c.line;
        EXPECT_EQ(info.timeInQueue, c.timeInQueue) << c.line;
        EXPECT_EQ(info.flushTicks, c.flushTicks) << c.line;
    }
    BASALT::StorageStatsInfo full;
    ASSERT_EQ(full.read(write("stat", all)), 0u);
    EXPECT_EQ(full.readMerges, 2u);
    EXPECT_EQ(full.readTicks, 4u);
    EXPECT_EQ(full.writeMerges, 6u);
    EXPECT_EQ(full.writeTicks, 8u);
    EXPECT_EQ(full.ioTicks, 10u);
    EXPECT_EQ(full.discardIOs, 12u);
    EXPECT_EQ(full.discardMerges, 13u);
    EXPECT_EQ(full.discardTicks, 15u);
    // A short line after a long one leaves nothing of the long one behind.
    ASSERT_EQ(full.read(write("stat", "4 8 15 16\n")), 0u);
    EXPECT_EQ(full.readMerges, 0u);
    EXPECT_EQ(full.flushTicks, 0u);

    // The 5 is a marker: a file that can't be opened returns an error and leaves the old counts
    // alone, unlike a bad line, which clears them.
    BASALT::StorageStatsInfo missing;
    missing.readIOs = 5;
    EXPECT_EQ(missing.read(m_dir + "/none"), 0xFFFFFFFFu);
    EXPECT_EQ(missing.readIOs, 5u);
}

// Comparison is not symmetric. Requests in flight count only on the right-hand side, so with
// b.inFlight at 1, b == a holds but a == b does not. Swapping the operands therefore changes the
// result.
TEST(StorageStatsInfo, EqualityLooksAtSectorsAndTheOtherSidesRequests) {
    BASALT::StorageStatsInfo a, b;
    a.readIOs = 9;  // counts other than sectors do not matter
    EXPECT_TRUE(a == b);
    b.inFlight = 1;
    EXPECT_TRUE(b == a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    // Back to 0, so that the sector field changed in the loop is the only possible cause of
    // inequality.
    b.inFlight = 0;
    for (uint64 BASALT::StorageStatsInfo::*field :
         {&BASALT::StorageStatsInfo::readSectors, &BASALT::StorageStatsInfo::writeSectors,
          &BASALT::StorageStatsInfo::discardSectors}) {
        BASALT::StorageStatsInfo c = b;
        c.*field = 1;
        EXPECT_FALSE(c == b);
    }
}

// The partition gets a directory of its own below the disk, unless both names are equal; then the
// disk's own stat file is used.
TEST(StorageStats, PathFromDiskAndPartition) {
    EXPECT_EQ(BASALT::StorageStats("/dev/sda", "/dev/sda1").path(), "/sys/block/sda/sda1/stat");
    EXPECT_EQ(BASALT::StorageStats("/dev/sda", "/dev/sda").path(), "/sys/block/sda/stat");
    EXPECT_EQ(BASALT::StorageStats("/dev/mmcblk0", "/dev/mmcblk0p2").path(), "/sys/block/mmcblk0/mmcblk0p2/stat");
}

TEST(StorageStats, UpdateOfAMissingDeviceKeepsTheFlag) {
    BASALT::StorageStats stats("/dev/velum-no-such-disk", "/dev/velum-no-such-disk9");
    // Both starting values are needed, since one alone couldn't tell an untouched flag from one
    // set to a fixed value.
    for (bool before : {false, true}) {
        bool changed = before;
        EXPECT_EQ(stats.update(changed), 0xFFFFFFFFu);
        EXPECT_EQ(changed, before);
    }
    BASALT::StorageStatsInfo info;
    EXPECT_EQ(stats.read(info), 0xFFFFFFFFu);
}

TEST(StorageStats, UpdateOfARealDevice) {
    // Any block device of the machine: the first snapshot and an update both read it.
    BASALT::StorageStats stats("/dev/loop0", "/dev/loop0");
    BASALT::StorageStatsInfo info;
    // Machines without this device skip the test. Where it exists only the return code is checked,
    // because the flag depends on what the device did between the two reads.
    if (stats.read(info) != 0) GTEST_SKIP() << "no /sys/block/loop0";
    bool changed = true;
    EXPECT_EQ(stats.update(changed), 0u);
}
