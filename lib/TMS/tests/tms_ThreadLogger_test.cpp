/*
 * Checks the per-thread line log: a ring of fixed capacity that formats each line, keeps the
 * newest ones and forwards each to the device log. Lines are added under a mutex supplied at
 * initialisation and read back by index, where 0 is the oldest line still held. The test hooks
 * capture what reaches the device log, so they are reset just before the additions whose output is
 * examined.
 */
#include "tms_ThreadLogger.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <string>

using namespace TMS;

namespace {

std::string line(const ThreadLogger& log, uint32 i, uint32* result = nullptr) {
    // The filler shows that a refused read still writes an empty string, rather than leaving the
    // buffer untouched.
    char buf[300] = "junk";
    uint32 r = log.get(i, buf, sizeof buf);
    if (result) *result = r;
    return buf;
}

}  // namespace

TEST(ThreadLogger, RingKeepsTheNewestLines) {
    struct Case {
        uint32 capacity;
        int additions;
        std::vector<std::string> held;
    };
    const Case cases[] = {
        {3, 5, {"line 3", "line 4", "line 5"}},
        {3, 2, {"line 1", "line 2"}},
        {1, 4, {"line 4"}},
    };
    TMSMutex mutex("log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity * 100 + c.additions);
        ThreadLogger log;
        ASSERT_EQ(log.initialize(mutex, "T", c.capacity), 0u);
        for (int i = 1; i <= c.additions; ++i) EXPECT_EQ(log.add("line %d", i), 0u);
        EXPECT_EQ(log.size(), c.held.size());
        for (uint32 i = 0; i < c.held.size(); ++i) EXPECT_EQ(line(log, i), c.held[i]);
        uint32 r = 0;
        EXPECT_EQ(line(log, (uint32)c.held.size(), &r), "");  // past the held lines
        EXPECT_EQ(r, 0x80000007u);
    }
}

TEST(ThreadLogger, CutsLongLinesAndPassesThemToTheDeviceLog) {
    TMSMutex mutex("log");
    ThreadLogger log;
    ASSERT_EQ(log.initialize(mutex, "T", 2), 0u);
    hlib_test::resetHooks();
    std::string longText(300, 'x');
    EXPECT_EQ(log.add("%s", longText.c_str()), 0u);
    EXPECT_EQ(line(log, 0), std::string(255, 'x'));
    auto lines = hlib_test::logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].file, "lib/TMS/ThreadLogger");
    // Pins the position of the logging call in the logger's source, so moving that call means
    // updating this number.
    EXPECT_EQ(lines[0].line, 107u);
    EXPECT_EQ(lines[0].message, std::string(255, 'x'));

    char small[4];
    // A short buffer is no error: four bytes take three characters and the terminator.
    EXPECT_EQ(log.get(0, small, sizeof small), 0u);
    EXPECT_STREQ(small, "xxx");
    EXPECT_EQ(log.get(0, nullptr, 4), 0x80000002u);
    EXPECT_EQ(log.get(0, small, 0), 0x80000002u);

    EXPECT_EQ(log.clear(), 0u);
    EXPECT_EQ(log.size(), 0u);
    // Clearing drops the lines but not the initialised state, hence 1 here; only a release allows
    // a new initialisation.
    EXPECT_EQ(log.initialize(mutex, "T", 2), 1u);  // initialised already
    EXPECT_STREQ(log.threadName(), "T");
}

// The device log takes the level from the format's tag, so a tagged line must reach it with its
// tag in the format, and the line's own text must never be read as a format.
TEST(ThreadLogger, DeviceLogKeepsTheTagAndNeverFormatsTheText) {
    TMSMutex mutex("log");
    ThreadLogger log;
    ASSERT_EQ(log.initialize(mutex, "T", 4), 0u);
    struct Case {
        const char* text;
        const char* formatTag;
    } cases[] = {
        {"[E] A::b - failed 100%d\n", "[E]"},
        {"[W] A::b - late\n", "[W]"},
        {"[i] A::b - 50%s done\n", "%s"},
        {"plain", "%s"},
    };
    for (const Case& c : cases) {
        hlib_test::resetHooks();
        EXPECT_EQ(log.add("%s", c.text), 0u);
        auto lines = hlib_test::logLines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].message, c.text);
        // For "%s" the comparison holds only if the whole format is exactly those two characters,
        // since a third one would be included in the cut.
        EXPECT_EQ(lines[0].format.substr(0, 3), std::string(c.formatTag).substr(0, 3)) << c.text;
    }
}

TEST(ThreadLogger, NotInitialisedOrReleased) {
    TMSMutex mutex("log");
    ThreadLogger never;
    EXPECT_EQ(never.add("x"), 0x80000004u);  // no mutex yet
    EXPECT_STREQ(never.threadName(), "");

    ThreadLogger zero;
    EXPECT_EQ(zero.initialize(mutex, "T", 0), 0x80000000u);
    EXPECT_EQ(zero.initialize(mutex, "T", 0x1000000), 0x80000000u);

    ThreadLogger released;
    ASSERT_EQ(released.initialize(mutex, "T", 2), 0u);
    EXPECT_EQ(released.release(), 0u);
    hlib_test::resetHooks();
    // A released logger refuses the line before it reaches the device log, and with a different
    // code from one that was never initialised.
    EXPECT_EQ(released.add("dropped"), 0x80000000u);
    EXPECT_TRUE(hlib_test::logLines().empty());
    EXPECT_EQ(released.clear(), 0x80000000u);
    EXPECT_EQ(released.initialize(mutex, "T2", 1), 0u);  // may be made again
}
