/*
 * Checks the log store from two sides: direct pushes and reads through DataLogger, and log lines
 * written through the hlib_cfg hooks. The LogTest cases share one process and get fresh rings from
 * the fixture before each test. The LogDeath cases need a process with nothing printed yet or with
 * no semaphore left, so each runs a noreturn helper in a child process. A helper leaves with 0 on
 * success and with a different number at each failed check, so the exit code tells which step
 * broke.
 */
#include <unistd.h>

#include <thread>
#include <vector>

#include "dbgc_test_env.h"
#include "hlib_cfg.h"
#include "oswrap.h"

using DBGC::DataLogger;
using DBGC::kLogCategoryAll;
using DBGC::kLogCategoryDevice;
using DBGC::LogRecord;
using dbgc_test::LogTest;

namespace {

// The sizes 300 and 1000 are those LogTest::SetUp gives to initialize. Pushing n0 to n1000 puts
// 1001 records into 1000 places, so n0 is lost, index 0 reads n1 and index 999 reads n1000, while
// logCount still counts the lost one.
TEST_F(LogTest, FullRingDropsItsOldestRecord) {
    DataLogger& log = DataLogger::getInstance();
    EXPECT_EQ(log.capacity(kLogCategoryAll), 300u);
    EXPECT_EQ(log.capacity(kLogCategoryDevice), 1000u);
    for (unsigned int i = 0; i < 1001; ++i) ASSERT_EQ(log.push(kLogCategoryDevice, 1, "f", i, "n%u", i), HLIB_OK);
    EXPECT_EQ(log.size(kLogCategoryDevice), 1000u);
    EXPECT_EQ(log.logCount(kLogCategoryDevice), 1001u);
    EXPECT_EQ(log.size(kLogCategoryAll), 0u);
    EXPECT_EQ(log.logCount(kLogCategoryAll), 0u);
    LogRecord r;
    ASSERT_EQ(log.at(kLogCategoryDevice, 0, r), HLIB_OK);
    EXPECT_EQ(r.message, "n1");
    ASSERT_EQ(log.at(kLogCategoryDevice, 999, r), HLIB_OK);
    EXPECT_EQ(r.message, "n1000");
}

// A push with kLogCategoryAll raises the size and count of both rings by one, where a device push
// leaves the other ring empty. A null file name is stored as an empty string.
TEST_F(LogTest, CategoryZeroIsKeptInBothRings) {
    DataLogger& log = DataLogger::getInstance();
    ASSERT_EQ(log.push(kLogCategoryAll, 3, nullptr, 9, "both"), HLIB_OK);
    EXPECT_EQ(log.size(kLogCategoryAll), 1u);
    EXPECT_EQ(log.size(kLogCategoryDevice), 1u);
    EXPECT_EQ(log.logCount(kLogCategoryAll), 1u);
    EXPECT_EQ(log.logCount(kLogCategoryDevice), 1u);
    LogRecord r;
    ASSERT_EQ(log.at(kLogCategoryAll, 0, r), HLIB_OK);
    EXPECT_EQ(r.file, "");
    EXPECT_EQ(r.level, 3u);
    EXPECT_EQ(r.category, kLogCategoryAll);
}

// A bad category and a null format are refused without touching a ring or its count. Size and
// capacity of the unknown category 2 read as 0, while at, which has a record to fill, returns a
// failure.
TEST_F(LogTest, RefusedPushesChangeNothing) {
    DataLogger& log = DataLogger::getInstance();
    ASSERT_EQ(log.push(kLogCategoryDevice, 1, "f", 1, "one"), HLIB_OK);
    EXPECT_EQ(log.push(2, 1, "f", 1, "bad category"), HLIB_E_FAIL);
    EXPECT_EQ(log.push(kLogCategoryDevice, 1, "f", 1, nullptr), HLIB_E_FAIL);
    EXPECT_EQ(log.size(kLogCategoryDevice), 1u);
    EXPECT_EQ(log.logCount(kLogCategoryDevice), 1u);
    LogRecord r;
    EXPECT_EQ(log.at(2, 0, r), HLIB_E_FAIL);
    EXPECT_EQ(log.size(2), 0u);
    EXPECT_EQ(log.capacity(2), 0u);
}

TEST_F(LogTest, ClearKeepsCountsAndInitializeResets) {
    DataLogger& log = DataLogger::getInstance();
    ASSERT_EQ(log.push(kLogCategoryAll, 1, "f", 1, "x"), HLIB_OK);
    ASSERT_EQ(log.clear(), HLIB_OK);
    EXPECT_EQ(log.size(kLogCategoryDevice), 0u);
    EXPECT_EQ(log.logCount(kLogCategoryDevice), 1u);
    // A ring size of 0 makes initialize return an error, yet it still resets the counts and leaves
    // the device ring and the lock usable, as the next checks show.
    EXPECT_EQ(log.initialize(0, 0, 10), HLIB_E_RING_ARG) << "capacity 0";
    EXPECT_EQ(log.logCount(kLogCategoryDevice), 0u);
    // Ring 0 has no storage: a category-0 record is missing there only.
    EXPECT_EQ(log.push(kLogCategoryAll, 1, "f", 1, "y"), HLIB_E_RING_EMPTY);
    EXPECT_EQ(log.size(kLogCategoryDevice), 1u);
    EXPECT_EQ(log.beginMutex(), OSWRAP_E_OK);
    EXPECT_EQ(log.endMutex(), OSWRAP_E_OK);
}

TEST_F(LogTest, FinalizedStoreRefusesUntilInitialized) {
    DataLogger& log = DataLogger::getInstance();
    // Ending the shared store here does not disturb later tests, because SetUp initializes it
    // again.
    ASSERT_EQ(log.finalize(), HLIB_OK);
    EXPECT_EQ(log.finalize(), HLIB_E_FAIL);
    EXPECT_EQ(log.clear(), HLIB_E_FAIL);
    EXPECT_EQ(log.push(kLogCategoryDevice, 1, "f", 1, "lost"), HLIB_E_FAIL);
    EXPECT_EQ(log.size(kLogCategoryDevice), 0u);
    EXPECT_EQ(log.beginMutex(), OSWRAP_E_PAR);
    // Log lines are still printed.
    ::testing::internal::CaptureStdout();
    DBGC_TEST_LOG("f.cpp", 3, "[i] printed only\n");
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("printed only"), std::string::npos);
    uint16 id = 0;
    // The store's semaphore is gone too: its name can no longer be found.
    EXPECT_EQ(oswrap_VinqSem(&id, "Logger"), OSWRAP_E_NONAME);
}

TEST_F(LogTest, ConcurrentWritersLoseNoRecord) {
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                if (i % 2 == 0) {
                    DBGC_TEST_LOG("w.cpp", static_cast<unsigned int>(t), "[i] line %d\n", i);
                } else {
                    (void)DataLogger::getInstance().push(kLogCategoryAll, 1, "p", 0, "push %d", i);
                    (void)dbgPrintf("print %d\n", i);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    DataLogger& log = DataLogger::getInstance();
    // Each thread writes 100 device lines and 100 category-0 pushes, and such a push counts in
    // both rings: 4 * 200 = 800 for the device ring, 4 * 100 = 400 for the other. Counts are
    // compared and not sizes, since 400 records do not fit in 300 places. The plain prints add
    // nothing to either.
    EXPECT_EQ(log.logCount(kLogCategoryDevice), static_cast<uint32>(kThreads * kLines));
    EXPECT_EQ(log.logCount(kLogCategoryAll), static_cast<uint32>(kThreads * kLines / 2));
}

// The print lock can't be created (every automatic semaphore id is taken): the debug break
// reports it once and its own print does not report again.
[[noreturn]] void printWithoutLock() {
    if (oswrap_init() != OSWRAP_E_OK) _exit(1);
    DataLogger& log = DataLogger::getInstance();
    // The store is set up before the filler loop, as it needs a semaphore id of its own.
    if (log.initialize(0, 10, 10) != HLIB_OK) _exit(2);
    T_OSW_CSEM csem = {nullptr, 0, 1, "filler"};
    uint16 id = 0;
    while (oswrap_AcreSem(&id, &csem) == OSWRAP_E_OK) {
    }
    if (dbgPrintf("nothing %d\n", 1) != 0) _exit(3);
    // One record for the failed print; the debug break's own print would add a second if it
    // reported too.
    if (log.size(kLogCategoryDevice) != 1) _exit(4);
    LogRecord r;
    if (log.at(kLogCategoryDevice, 0, r) != HLIB_OK) _exit(5);
    if (r.file != "lib/dbgc/dbgc_stdapi" || r.line != 61 || r.level != DBGC::kLogLevelDebugBreak) _exit(6);
    // Log lines still print and store, unserialised.
    DBGC_TEST_LOG("f.cpp", 1, "[E] still stored\n");
    if (log.size(kLogCategoryDevice) != 2) _exit(7);
    if (dbgEnterCriticalSection() != OSWRAP_E_PAR) _exit(8);
    _exit(0);
}

TEST(LogDeath, UncreatablePrintLockReportsOnce) {
    // The threadsafe style starts the test binary anew for the child, so no print lock or store
    // from earlier tests exists there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(printWithoutLock(), ::testing::ExitedWithCode(0), "");
}

// Many threads print first at once: one print lock is made.
[[noreturn]] void firstPrintsAtOnce() {
    if (oswrap_init() != OSWRAP_E_OK) _exit(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { (void)dbgPrintf("first\n"); });
    for (std::thread& t : threads) t.join();
    T_OSW_CSEM csem = {nullptr, 0, 1, "filler"};
    uint16 id = 0;
    int free = 0;
    while (oswrap_AcreSem(&id, &csem) == OSWRAP_E_OK) ++free;
    // The print lock holds one of 151 ids, so 150 can still be created; a second lock made in the
    // race would leave 149.
    _exit(free == 151 - 1 ? 0 : 2);
}

TEST(LogDeath, PrintLockIsMadeOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstPrintsAtOnce(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void printAfterFinalize() {
    if (oswrap_init() != OSWRAP_E_OK) _exit(1);
    DataLogger& log = DataLogger::getInstance();
    if (log.initialize(0, 10, 10) != HLIB_OK) _exit(2);
    if (dbgFinalize() != HLIB_E_FAIL) _exit(3);  // nothing printed yet: no lock
    dbgc_test::RecordingChannel ch;
    if (dbgAddLowIO(ch) != HLIB_OK) _exit(4);
    if (dbgFinalize() != HLIB_OK) _exit(5);
    if (dbgPrintf("gone\n") != 0 || dbgPrintStr("gone") != 0) _exit(6);
    // The channel is accepted after the end, but the log line below reaches stdout and the store
    // and not the channel.
    if (dbgAddLowIO(ch) != HLIB_OK) _exit(7);
    ::testing::internal::CaptureStdout();
    DBGC_TEST_LOG("f.cpp", 1, "[W] after the end\n");
    if (::testing::internal::GetCapturedStdout().find("after the end") == std::string::npos) _exit(11);
    if (log.size(kLogCategoryDevice) != 1) _exit(8);
    if (!ch.text().empty()) _exit(9);
    if (dbgFinalize() != HLIB_E_FAIL) _exit(10);
    _exit(0);
}

TEST(LogDeath, FinalizedPrintApiDropsPrintsButNotLogLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(printAfterFinalize(), ::testing::ExitedWithCode(0), "");
}

// The "Logger" lock can't be created: initialize reports a debug break and refuses.
[[noreturn]] void initializeWithoutLock() {
    if (oswrap_init() != OSWRAP_E_OK) _exit(1);
    (void)dbgPrintStr("");  // the print lock exists, so the debug break can print
    T_OSW_CSEM csem = {nullptr, 0, 1, "filler"};
    uint16 id = 0;
    while (oswrap_AcreSem(&id, &csem) == OSWRAP_E_OK) {
    }
    ::testing::internal::CaptureStdout();
    uint32 const rc = DataLogger::getInstance().initialize(0, 10, 10);
    std::string const out = ::testing::internal::GetCapturedStdout();
    if (rc != HLIB_E_FAIL) _exit(2);
    if (out != "****** H_DBGBRK lib/dbgc/dbgc_DataLogger:[56]\n") _exit(3);
    // With no lock the store stays closed, so pushes are refused.
    if (DataLogger::getInstance().push(kLogCategoryDevice, 1, "f", 1, "x") != HLIB_E_FAIL) _exit(4);
    _exit(0);
}

TEST(LogDeath, UncreatableStoreLockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(initializeWithoutLock(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
