// The start-up options: argument reading, program path, component id, split, the older parser.
#include "common_BasaltStartupOption.h"
#include "common_JuniperStartupOption.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds no members or overrides, so what the tests below see through it is the base parser's own
// behaviour. Each case builds a new object, which keeps stored arguments from leaking into the
// next case.
struct Options : JUNIPER::JuniperStartupOption {};
struct OldOptions : BASALT::BasaltStartupOption {};

// The null check comes first because building a std::string from a null pointer is undefined. An
// invalid value shows up as a readable mismatch instead of ending the run.
std::string text(const HVariant& v) { return v.toString() ? v.toString() : "<invalid>"; }

}  // namespace

// The directory is argv[0] without its last component, with backslashes turned into slashes. Only
// backslashes count as separators, so the /Applications path yields an empty result, as does a
// bare name. Leading and doubled separators collapse: \\a\\b\prog gives a/b.
TEST(JuniperStartupOption, ProgramPath) {
    const struct {
        const char* argv0;
        const char* path;
    } cases[] = {
        {"C:\\dir\\sub\\prog.exe", "C:/dir/sub"},
        {"/Applications/X.app/Contents/MacOS/virtualVelum", ""},
        {"prog", ""},
        {"\\\\a\\\\b\\prog", "a/b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Options o;
        const char* argv[] = {c.argv0};
        EXPECT_EQ(o.set(1, argv), 0u) << c.argv0;
        EXPECT_EQ(o.processPath(), c.path) << c.argv0;
    }
    // A null program name must neither fail the call nor stop it: the path stays empty and the
    // argument after it is still read.
    Options nullProgram;
    const char* argv[] = {nullptr, "uid=3"};
    EXPECT_EQ(nullProgram.set(2, argv), 0u);
    EXPECT_EQ(nullProgram.processPath(), "");
    EXPECT_EQ(nullProgram.getComponentId(), 3u);
}

// Reading stops at the first malformed argument, but what came before it stays stored: after
// uid=5, junk, hosc_port=9000 the uid is 5 and hosc_port is invalid. The first of two equal keys
// wins, later equals signs belong to the value (x=a=b gives a=b), and quotes are kept. An empty
// key or value is malformed, while an unknown key is accepted.
TEST(JuniperStartupOption, Arguments) {
    const struct {
        std::vector<const char*> args;
        uint32 result;
        const char* key;
        const char* value;  // null: invalid
    } cases[] = {
        {{"uid=12", "work=\"/Users/u/Work Dir\""}, 0, "work", "\"/Users/u/Work Dir\""},
        {{"uid=5", "junk", "hosc_port=9000"}, 0x80000000u, "uid", "5"},
        {{"uid=5", "junk", "hosc_port=9000"}, 0x80000000u, "hosc_port", nullptr},
        {{"uid=5", "uid=7"}, 0, "uid", "5"},
        {{"x=a=b"}, 0, "x", "a=b"},
        {{"x==b"}, 0, "x", "b"},
        {{"x=", "y=1"}, 0x80000000u, "y", nullptr},
        {{"=5"}, 0x80000000u, "", nullptr},
        {{"createHoscTestCase=0"}, 0, "createHoscTestCase", "0"},
        {{"extra=value"}, 0, "extra", "value"},
    };
    for (const auto& c : cases) {
        Options o;
        // Slot 0 is the program name, so the arguments under test have to start at index 1.
        std::vector<const char*> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(o.set((int)argv.size(), argv.data()), c.result) << c.args[0];
        HVariant v = o.argumentValue(c.key);
        if (c.value) {
            EXPECT_EQ(v.getType(), HVariant::STR);
            EXPECT_EQ(text(v), c.value) << c.key;
        } else {
            EXPECT_FALSE(v.isValid()) << c.key;
        }
    }
}

// A switch is on when its key is present, whatever its value: createHoscTestCase=0 still reads as
// true.
TEST(JuniperStartupOption, SwitchesAndReaders) {
    Options o;
    const char* argv[] = {"prog", "createHoscTestCase=0", "uid=9", "work=/w", "hosc_port=9000"};
    ASSERT_EQ(o.set(5, argv), 0u);
    EXPECT_TRUE(o.createHoscTestCase());
    EXPECT_FALSE(o.showAllNics());
    EXPECT_EQ(text(o.deviceUID()), "9");
    EXPECT_EQ(text(o.workDirPath()), "/w");
    EXPECT_EQ(text(o.hoscPort()), "9000");

    // With no uid given the UID is invalid but the component id is 0, so the id alone can't tell a
    // missing uid from uid=0.
    Options none;
    const char* only[] = {"prog"};
    EXPECT_EQ(none.set(1, only), 0u);
    EXPECT_FALSE(none.deviceUID().isValid());
    EXPECT_EQ(none.getComponentId(), 0u);
    EXPECT_EQ(none.set(3, nullptr), 0x80000000u);
}

// The number may have leading white space and a sign, and it ends at the first non-digit: 12abc
// gives 12, and 0x10 gives 0. Values outside the signed 32-bit range give 0 and are not clamped.
// Negative ones wrap into uint32, so -5 becomes 0xFFFFFFFB.
TEST(JuniperStartupOption, ComponentId) {
    const struct {
        const char* uid;
        uint32 id;
    } cases[] = {
        {"abc", 0},         {"12abc", 12},          {"99999999999", 0}, {" 7", 7},
        {"\t\n42", 42},     {"-5", 0xFFFFFFFBu},    {"+8", 8},          {"2147483647", 2147483647u},
        {"2147483648", 0},  {"-2147483648", 0x80000000u}, {"-", 0}, {"0x10", 0},
    };
    for (const auto& c : cases) {
        Options o;
        // A named string keeps the pointer in argv valid until the id has been read.
        std::string arg = std::string("uid=") + c.uid;
        const char* argv[] = {"prog", arg.c_str()};
        ASSERT_EQ(o.set(2, argv), 0u);
        EXPECT_EQ(o.getComponentId(), c.id) << c.uid;
    }
}

// Pieces are appended, so the entry already in the output must survive. Without skipEmpty, n
// delimiters make n+1 pieces: =a= gives three, and empty text gives one empty piece.
TEST(JuniperSplit, Pieces) {
    const struct {
        const char* text;
        const char* delimiter;
        bool skipEmpty;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a=b=c", "=", true, {"a", "b", "c"}},
        {"a==b", "=", true, {"a", "b"}},
        {"a==b", "=", false, {"a", "", "b"}},
        {"", "=", true, {}},
        {"", "=", false, {""}},
        {"=a=", "=", false, {"", "a", ""}},
        {"x--y--", "--", false, {"x", "y", ""}},
        {"no delimiter", ",", true, {"no delimiter"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out = {"kept"};
        EXPECT_EQ(JUNIPER::split(out, c.text, c.delimiter, c.skipEmpty), 0);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << c.text << " skipEmpty=" << c.skipEmpty;
    }
}

// Problems don't show in the return value, which stays 0. A missing value after -c is logged,
// while an unreadable or too large one becomes 0 silently. An option name following -c is still
// handled as an option, so -c --updated sets the flag and leaves the value at 0.
TEST(BasaltStartupOption, Arguments) {
    const struct {
        std::vector<const char*> args;
        int32 value;
        uint32 updated;
        bool logged;
    } cases[] = {
        {{"-c", "7"}, 7, 0, false},
        {{"-c"}, 0, 0, true},
        {{"-c", "x"}, 0, 0, false},
        {{"--updatedX"}, 0, 0, false},
        {{"--updated", "-c", "-12"}, -12, 1, false},
        {{"-c", "--updated"}, 0, 1, false},
        {{"-c", "99999999999"}, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Needed before each case, or the message logged by the lone -c could be counted for the
        // cases after it.
        hlib_test::resetHooks();
        OldOptions o;
        std::vector<const char*> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(o.set((int)argv.size(), argv.data()), 0u);
        HVariant v = o.get(BASALT::BasaltStartupOption::OPTION_C);
        EXPECT_EQ(v.getType(), HVariant::SINT);
        EXPECT_EQ(v.toInt32(), c.value) << c.args[0];
        EXPECT_EQ(o.get(BASALT::BasaltStartupOption::OPTION_UPDATED).toUInt32(), c.updated) << c.args[0];
        bool logged = false;
        for (const auto& l : hlib_test::logLines())
            if (l.message == "[E] Invalid \"-c\" Option value\n") logged = true;
        EXPECT_EQ(logged, c.logged) << c.args[0];
    }
    OldOptions o;
    // A count of 1 means there is nothing past the program name to read, so a null array is
    // accepted; from 2 on it is an error.
    EXPECT_EQ(o.set(1, nullptr), 0u);
    EXPECT_EQ(o.set(2, nullptr), 0x80000000u);
    HVariant other = o.get((BASALT::BasaltStartupOption::OPTTION_TYPE)5);
    EXPECT_EQ(other.getType(), HVariant::SINT);
    EXPECT_EQ(other.toInt32(), 0);
}
