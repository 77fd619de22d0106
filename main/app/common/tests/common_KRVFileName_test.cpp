// Edit flag and file-name correction.
#include "common_KRVEditFlagFunc.h"
#include "common_KRVFileNameFunc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using KRV::KRVEditFlagFunc;
using KRV::KRVFileNameFunc;

// Each call's return value is part of the contract: both set and reset report the state from
// before the call, while get reports the current one.
TEST(KRVEditFlagFunc, SetResetAndOtherKinds) {
    // The flag is reached through static calls and outlives a single test, so it is cleared first;
    // otherwise the false expected from the first set could fail on a leftover value.
    KRVEditFlagFunc::resetEditFlag(0);
    EXPECT_FALSE(KRVEditFlagFunc::setEditFlag(0));
    EXPECT_TRUE(KRVEditFlagFunc::setEditFlag(0));
    EXPECT_TRUE(KRVEditFlagFunc::getEditFlag(0));
    // Kind 1 is refused without storing anything: had the set taken effect, the reset after it
    // would report true. Kind 0 is then read again to show it was not disturbed.
    EXPECT_FALSE(KRVEditFlagFunc::setEditFlag(1));
    EXPECT_FALSE(KRVEditFlagFunc::resetEditFlag(1));
    EXPECT_FALSE(KRVEditFlagFunc::getEditFlag(1));
    EXPECT_TRUE(KRVEditFlagFunc::getEditFlag(0));
    EXPECT_TRUE(KRVEditFlagFunc::resetEditFlag(0));
    EXPECT_FALSE(KRVEditFlagFunc::getEditFlag(0));
    EXPECT_FALSE(KRVEditFlagFunc::resetEditFlag(0));
}

// The old value must be read and the new one written in one atomic step. If two threads could both
// read false before either wrote true, more than one would count itself as first.
TEST(KRVEditFlagFunc, ExactlyOneOfEightThreadsSeesItClear) {
    KRVEditFlagFunc::resetEditFlag(0);
    std::atomic<int> clearSeen{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // Threads spin here until all eight exist, so that their calls really compete; without
            // the gate an early thread could finish before the last one is created.
            while (!go.load()) {
                std::this_thread::yield();
            }
            if (!KRVEditFlagFunc::setEditFlag(0)) {
                ++clearSeen;
            }
        });
    }
    go = true;
    for (auto& t : threads) {
        // Joining makes the counter final before it is checked, and a std::thread that is still
        // joinable when the vector is destroyed would terminate the process.
        t.join();
    }
    EXPECT_EQ(clearSeen.load(), 1);
    EXPECT_TRUE(KRVEditFlagFunc::resetEditFlag(0));
}

class KRVFileNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/velum_filename_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array and
        // not a string literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_dir = folder;
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        // The clock pointers are held outside the fixture object, so a test's clocks are replaced
        // here rather than left for the next test.
        KRVFileNameFunc::setClocks(nullptr, nullptr);
    }
    // A failed assertion leaves only this helper; the calling test carries on without the file.
    void touch(const std::string& name) {
        FILE* f = std::fopen((m_dir + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::string m_dir;
};

// Single-digit fields make zero padding visible: 2024, 3, 5, 7, 8, 9 must appear as
// 20240305070809. Only the weekday pointer may be null; the others are written unconditionally.
uint32 fixedClock(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                  unsigned int* hour, unsigned int* minute, unsigned int* second) {
    *year = 2024;
    *month = 3;
    *day = 5;
    if (weekday != nullptr) {
        *weekday = 2;
    }
    *hour = 7;
    *minute = 8;
    *second = 9;
    return 0;
}

// Fails without writing its outputs. The code has its top bit set, so it is negative when read as
// a signed 32-bit value.
uint32 failingClock(unsigned int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*,
                    unsigned int*) {
    return 0x80000000u;
}

TEST_F(KRVFileNameTest, NumberingTable) {
    struct Case {
        std::vector<std::string> present;
        std::string name;
        std::string expected;
    };
    // Only a " (n)" group at the end of the stem counts as a number, and counting goes on until a
    // name is free: a.txt and a (2).txt are taken, so a (3).txt results. Empty brackets count as 0
    // and give 1, while (x) or a missing space gets a new " (2)". The extension starts at the last
    // dot, but a trailing dot stays in the stem, and .profile has an empty stem. In the last row
    // 4294967295 + 1 wraps to 0, which is taken, so 1 is used.
    const std::vector<Case> cases = {
        {{"a.txt", "a (2).txt"}, "a.txt", "a (3).txt"},
        {{}, "b.txt", "b.txt"},
        {{"a (9).txt"}, "a (9).txt", "a (10).txt"},
        {{"a ().txt"}, "a ().txt", "a (1).txt"},
        {{"a (x).txt"}, "a (x).txt", "a (x) (2).txt"},
        {{"a(3).txt"}, "a(3).txt", "a(3) (2).txt"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (2).gz"},
        {{"name."}, "name.", "name. (2)"},
        {{".profile"}, ".profile", " (2).profile"},
        {{"plain"}, "plain", "plain (2)"},
        // Beyond 32 bits the number saturates and wraps to 0; the name still changes, so it ends.
        {{"s (4294967296).txt"}, "s (4294967296).txt", "s (0).txt"},
        {{"t (4294967295).txt", "t (0).txt"}, "t (4294967295).txt", "t (1).txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result depends on which files exist, so each row starts from an empty folder.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
        for (const auto& p : c.present) {
            touch(p);
        }
        // All three checks expect the same name from the same folder, which holds only because the
        // functions propose a name and do not create the file.
        EXPECT_EQ(KRVFileNameFunc::incrementFileNameNumber(m_dir, c.name), c.expected);
        EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir, c.name, false, 1), c.expected);
        EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir, c.name, true, 1), m_dir + "/" + c.expected);
    }
}

TEST_F(KRVFileNameTest, StemStrategies) {
    struct Case {
        std::string stem;
        std::string incremented;
        std::string eliminated;
    };
    // Only the last group is touched: "a (1) (2)" becomes "a (1) (3)" or loses just "(2)". "(3)"
    // alone is not a number, as no space precedes it. These calls take no folder, so existing
    // files play no part.
    const std::vector<Case> cases = {
        {"a", "a (2)", "a"},
        {"a (7)", "a (8)", "a"},
        {"a ()", "a (1)", "a"},
        {"a (1) (2)", "a (1) (3)", "a (1)"},
        {"a (x)", "a (x) (2)", "a (x)"},
        {"a (2)x", "a (2)x (2)", "a (2)x"},
        {"(3)", "(3) (2)", "(3)"},
        {"", " (2)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_EQ(KRVFileNameFunc::incrementStemNumber(c.stem), c.incremented);
        EXPECT_EQ(KRVFileNameFunc::eliminateFileNameNumber(c.stem), c.eliminated);
    }
}

TEST_F(KRVFileNameTest, DateTimeAlgorithms) {
    KRVFileNameFunc::setClocks(&fixedClock, &fixedClock);
    struct Case {
        uint32 algorithm;
        std::string name;
        std::string expected;
    };
    // A number suffix is removed first, then an old stamp, then the new stamp is added:
    // "Export_20230101000000 (2)" shrinks to "Export". An old stamp is an underscore and exactly
    // 14 digits at the end, so "_2023", 14 digits without an underscore, and 13 digits followed by
    // x all stay.
    const std::vector<Case> cases = {
        {2, "Export.krvp", "Export_20240305070809.krvp"},
        {2, "Export_20230101000000 (2).krvp", "Export_20240305070809.krvp"},
        {2, "Export_2023.krvp", "Export_2023_20240305070809.krvp"},
        {2, "20230101000000.krvp", "20230101000000_20240305070809.krvp"},
        {2, "Export_2023010100000x", "Export_2023010100000x_20240305070809"},
        {3, "Rec.wav", "Rec_20240305070809.wav"},
        {3, "name.", "name._20240305070809"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir, c.name, false, c.algorithm), c.expected);
    }
    // Numbered when the stamped name exists.
    touch("Export_20240305070809.krvp");
    // Stamping alone does not guarantee a free name, so the stamped name goes through the same
    // numbering as algorithm 1.
    EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir, "Export.krvp", true, 2),
              m_dir + "/Export_20240305070809 (2).krvp");
}

TEST_F(KRVFileNameTest, OnlyTheChosenClockIsRead) {
    // Algorithm 2 uses the first clock and algorithm 3 the second, so a failure of the first must
    // not affect algorithm 3.
    KRVFileNameFunc::setClocks(&failingClock, &fixedClock);
    EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir, "a (3).txt", false, 3), "a_20240305070809.txt");
    // A failing clock appends nothing; the number suffix still goes.
    EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir, "a (3).txt", false, 2), "a.txt");
    std::string stem = "x";
    // On failure the stem stays as it was, so the same string can be used for the successful call
    // below.
    EXPECT_LT(KRVFileNameFunc::appendDateTimeCore(&stem, &failingClock), 0);
    EXPECT_EQ(stem, "x");
    EXPECT_EQ(KRVFileNameFunc::appendDateTimeCore(&stem, &fixedClock), 0);
    EXPECT_EQ(stem, "x_20240305070809");
}

TEST_F(KRVFileNameTest, KeepAndUnknownAlgorithms) {
    touch("a.txt");
    // Algorithms other than 1, 2 and 3 return the name as given, even though a.txt already exists;
    // the caller gets no protection from overwriting it.
    for (uint32 algorithm : {0u, 4u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(algorithm);
        EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir, "a.txt", false, algorithm), "a.txt");
        // Folder and name are joined with a slash without looking for one at the end of the
        // folder, hence the double slash.
        EXPECT_EQ(KRVFileNameFunc::correctFileName(m_dir + "/", "a.txt", true, algorithm), m_dir + "//a.txt");
    }
    EXPECT_EQ(KRVFileNameFunc::getFileNameString("d", "n", true), "d/n");
    EXPECT_EQ(KRVFileNameFunc::getFileNameString("d", "n", false), "n");
}

} // namespace
