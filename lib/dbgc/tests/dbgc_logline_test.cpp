/*
 * Follows a log line from the hooks to the places it ends in: captured stdout, the two recording
 * channels and the device ring of the store. The tests compare exact text, because the printed
 * line and the stored record differ for the same call. They share the fixture's channels, so a
 * test that sets a send limit or a failure resets the channel before it counts again.
 */
#include <string>

#include "dbgc_test_env.h"
#include "hlib_cfg.h"
#include "oswrap.h"

using dbgc_test::channel;
using dbgc_test::lastRecord;
using dbgc_test::LogTest;

namespace {

TEST_F(LogTest, LevelComesFromTheFormatsTag) {
    struct {
        char const* format;
        uint32 level;
    } const cases[] = {
        {"[E] Cls::fn - broken.\n", DBGC::kLogLevelError},
        {"[W] Cls::fn - odd.\n", DBGC::kLogLevelWarning},
        {"[i] Cls::fn - fine.\n", DBGC::kLogLevelInfo},
        {"[e] lower-case tag\n", DBGC::kLogLevelInfo},
        {" [E] tag not at the start\n", DBGC::kLogLevelInfo},
        {"[E", DBGC::kLogLevelInfo},
        {"", DBGC::kLogLevelInfo},
    };
    for (auto const& c : cases) {
        DBGC_TEST_LOG("src/dir/Thing.cpp", 77, "%s", c.format);  // the tag is looked for in the format, not the text
        EXPECT_EQ(lastRecord().level, DBGC::kLogLevelInfo) << c.format;
        // Now the same text is the format itself, so its first three characters decide: [E] gives
        // the error level, while a lower-case letter, a leading space or a tag cut off after two
        // characters gives info.
        hlib_cfg_devicelog_head("src/dir/Thing.cpp", 77);
        hlib_cfg_devicelog_msg(c.format, 0);
        DBGC::LogRecord const r = lastRecord();
        EXPECT_EQ(r.level, c.level) << c.format;
        EXPECT_EQ(r.category, DBGC::kLogCategoryDevice);
        EXPECT_EQ(r.file, "Thing.cpp");
        EXPECT_EQ(r.line, 77u);
        EXPECT_EQ(r.message, c.format);
        EXPECT_GE(r.year, 2000u);
    }
    // A hard error keeps its own level, even though [W] in a device line gives a warning.
    hlib_cfg_harderror_head("x/hard.cpp", 5);
    hlib_cfg_harderror_msg("[W] even with a tag\n");
    EXPECT_EQ(lastRecord().level, DBGC::kLogLevelHardError);
}

TEST_F(LogTest, ConsoleLineShowsBaseNameAndLine) {
    struct {
        char const* file;
        unsigned int line;
        char const* head;
    } const cases[] = {
        {"lib/ComPort/ComPortMac.cpp", 42, "ComPortMac.cpp         \t[   42]:\t"},
        {"plain.cpp", 7, "plain.cpp              \t[    7]:\t"},
        {"ends/in/slash/", 1, "                       \t[    1]:\t"},
        {"a/NameThatIsLongerThan23Characters.cpp", 123456, "NameThatIsLongerThan23Characters.cpp\t[123456]:\t"},
    };
    for (auto const& c : cases) {
        channel(0).reset();
        channel(1).reset();
        ::testing::internal::CaptureStdout();
        DBGC_TEST_LOG(c.file, c.line, "[E] ComPortMac::open - pipe open error.\n");
        std::string const out = ::testing::internal::GetCapturedStdout();
        std::string const expected = std::string(c.head) + "[E] ComPortMac::open - pipe open error.\n";
        EXPECT_EQ(out, expected);
        EXPECT_EQ(channel(0).text(), expected);
        EXPECT_EQ(channel(1).text(), expected);
    }
}

// The two limits are separate. A log line of 300 characters is printed in full, but its record
// keeps the first kLogMessageMax; dbgPrintf cuts the text itself to its buffer less the terminator
// and returns the cut length.
TEST_F(LogTest, LongMessagesAreCutWhereTheyAreKept) {
    std::string const m300(300, 'a'), m500(500, 'b');
    ::testing::internal::CaptureStdout();
    DBGC_TEST_LOG("f.cpp", 1, "%s", m300.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(m300), std::string::npos) << "printed whole";
    EXPECT_EQ(lastRecord().message, m300.substr(0, DBGC::kLogMessageMax));

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dbgPrintf("%s", m500.c_str()), DBGC_PRINT_BUFFER_SIZE - 1);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, m500.substr(0, DBGC_PRINT_BUFFER_SIZE - 1));
}

// The record holds the printed text without the leading stars and the line end.
TEST_F(LogTest, DebugBreakRecordsPrintsAndReturns) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(hlib_cfg_dbgbrk("lib/some/where.cpp", 321), 0);
    std::string const out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "****** H_DBGBRK lib/some/where.cpp:[321]\n");
    DBGC::LogRecord const r = lastRecord();
    EXPECT_EQ(r.level, DBGC::kLogLevelDebugBreak);
    EXPECT_EQ(r.file, "lib/some/where.cpp") << "the whole path, not the base name";
    EXPECT_EQ(r.message, "H_DBGBRK lib/some/where.cpp:[321]");
}

TEST_F(LogTest, DebugModeZeroPrintsNothingButStillStores) {
    ASSERT_EQ(dbgSetDbgMode(0), HLIB_OK);
    EXPECT_EQ(dbgGetDbgMode(), 0u);
    EXPECT_EQ(dbgSetDbgMode(2), HLIB_E_FAIL);
    EXPECT_EQ(dbgGetDbgMode(), 0u);
    uint32 const before = DBGC::DataLogger::getInstance().logCount(DBGC::kLogCategoryDevice);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dbgPrintf("x%d", 1), 0u);
    EXPECT_EQ(dbgPrintStr("text"), 0u);
    EXPECT_EQ(dbgPrintfRaw("raw"), 0u);
    DBGC_TEST_LOG("f.cpp", 2, "[W] quiet\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(channel(0).text(), "");
    // The count rises by one, for the log line: the three plain prints leave no record.
    EXPECT_EQ(DBGC::DataLogger::getInstance().logCount(DBGC::kLogCategoryDevice), before + 1);
    EXPECT_EQ(lastRecord().message, "[W] quiet\n");
}

TEST_F(LogTest, PartialSendsContinueAndFailuresStopOneChannel) {
    std::string const text = "0123456789abcdefghijklmno";  // 25 bytes
    channel(0).reset(10);
    channel(1).reset();
    EXPECT_EQ(dbgPrintStr(text.c_str()), 25u);
    EXPECT_EQ(channel(0).text(), text);
    // 25 bytes at 10 per send go out as 10, 10 and 5, with one flush for each part.
    EXPECT_EQ(channel(0).sendCalls(), 3);
    EXPECT_EQ(channel(0).flushCalls(), 3);

    channel(0).reset(0, true);
    channel(1).reset();
    // The failing channel is tried once and given up for this text; the other channel still gets
    // it and the result stays 25.
    EXPECT_EQ(dbgPrintStr(text.c_str()), 25u);
    EXPECT_EQ(channel(0).sendCalls(), 1);
    EXPECT_EQ(channel(1).text(), text);
    channel(0).reset();
    EXPECT_EQ(dbgPrintStr("next"), 4u);
    EXPECT_EQ(channel(0).text(), "next") << "a failed channel gets the next text";

    channel(0).reset();
    EXPECT_EQ(dbgPrintStr(""), 0u);
    EXPECT_EQ(channel(0).sendCalls(), 1) << "an empty text is still sent and flushed once";
    EXPECT_EQ(channel(0).flushCalls(), 1);
}

TEST_F(LogTest, ThirdChannelIsRefused) {
    dbgc_test::RecordingChannel third;
    EXPECT_EQ(dbgAddLowIO(third), HLIB_E_FAIL);
    EXPECT_EQ(dbgPrintStr("hello"), 5u);
    EXPECT_EQ(third.text(), "");
}

TEST_F(LogTest, LockIsTheSemaphoreTheLogLinesHold) {
    EXPECT_EQ(dbgEnterCriticalSection(), HLIB_OK);
    // Printed while this thread holds the lock; raw=5 and the line end make 6 characters.
    EXPECT_EQ(dbgPrintfRaw("%s=%d\n", "raw", 5), 6u);
    EXPECT_EQ(dbgLeaveCriticalSection(), HLIB_OK);
    uint16 id = 0;
    EXPECT_EQ(oswrap_VinqSem(&id, "DBGC"), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_VinqSem(&id, "Logger"), OSWRAP_E_OK);
}

// Digits beyond the limit are ignored, not refused, and so is the text from the first character
// that is no digit of the base: 12 read as bits gives 1.
TEST_F(LogTest, Conversions) {
    struct {
        uint32 (*fn)(unsigned int*, char const*);
        char const* text;
        unsigned int value;
    } const cases[] = {
        {dbgCnvHex2Bin, "1aF", 0x1AF},
        {dbgCnvHex2Bin, "123456789", 0x12345678},  // at most 8 characters
        {dbgCnvDec2Bin, "4294967295", 4294967295u},
        {dbgCnvDec2Bin, "12345678901", 1234567890u},  // at most 10 characters
        {dbgCnvBit2Bin, "1011", 11},
        {dbgCnvBit2Bin, "12", 1},
    };
    for (auto const& c : cases) {
        unsigned int v = 0;
        EXPECT_EQ(c.fn(&v, c.text), HLIB_OK) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // An array and not a literal, because the conversions write in place; digits and blanks stay
    // as they are.
    char text[] = "MiXeD 123";
    EXPECT_EQ(dbgCnvChrBig2Small(text), HLIB_OK);
    EXPECT_STREQ(text, "mixed 123");
    EXPECT_EQ(dbgCnvChrSmall2Big(text), HLIB_OK);
    EXPECT_STREQ(text, "MIXED 123");
}

}  // namespace
