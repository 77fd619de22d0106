/*
 * Exercises the INI reader and writer on real files in a temporary directory. The reading tests
 * write raw text to a file, bind an IniFile to it with initialize, call readAll, and compare both
 * the return code and the entries that ended up in memory. The saving tests go the other way: they
 * add items, call writeAll, and let a second IniFile read the same file, so that writer and parser
 * are held to the same syntax. One rule runs through several tests: after readAll has failed,
 * writeAll refuses to replace the file until clear has been called.
 */
#include "fcache_IniFile.h"
#include "fcache_TestUtil.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using FILECACHE::IniFile;
using FILECACHE::VDirTreeItem;
using fcache_test::TempDir;

namespace {

// Section, key and value of each entry, in iteration order. Comparing two tables therefore checks
// the order as well as the contents.
typedef std::vector<std::tuple<std::string, std::string, std::string>> Table;

// Flattens the map-like iteration of IniFile, where section and key sit in the first half of an
// element and the value is the second, so that a mismatch can be compared and printed as one plain
// value.
Table entriesOf(const IniFile& ini) {
    Table t;
    for (const auto& e : ini) {
        t.emplace_back(e.first.section, e.first.key, e.second);
    }
    return t;
}

// Replaces t.ini with content, binds ini to it and returns the result of readAll unchecked,
// because many callers expect a failure. The check on initialize is an EXPECT, since ASSERT macros
// can't be used in a function that returns a value.
uint32 load(IniFile& ini, const TempDir& tmp, const std::string& content) {
    fcache_test::writeFile(tmp.file("t.ini"), content);
    EXPECT_EQ(ini.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "t.ini", true), HLIB_OK);
    return ini.readAll();
}

}  // namespace

TEST(IniFile, ParsingTable) {
    // These two strings must come back in one piece, 700 characters as a value and 300 as a key.
    const std::string longValue(700, 'v');
    const std::string longKey(300, 'k');
    struct Case {
        const char* what;
        std::string content;
        uint32 result;
        // What the object must hold after readAll, also when the result is E_INI: lines before the
        // bad one stay in memory.
        Table entries;
    };
    // Read each row as input, return code, remaining entries. For "[A]\nx=1\n[B] y\n" the key x is
    // stored first, then the text after [B] stops the parser, which gives E_INI with x=1 still
    // there. Two rows depend on how their literals are spelled. "b\x01" "c" is split because a hex
    // escape would swallow the c as another digit. The row with a NUL passes the length 12, since
    // a string built from a plain pointer would end at the NUL.
    const std::vector<Case> cases = {
        {"empty file", "", HLIB_OK, {}},
        {"only the byte-order mark", "\xEF\xBB\xBF", HLIB_OK, {}},
        {"two bytes are parsed as text", "\xEF\xBB", IniFile::E_INI, {}},
        {"mark then content", "\xEF\xBB\xBF[S]\nk=v\n", HLIB_OK, {{"S", "k", "v"}}},
        {"basic", "[A]\nx = 1\ny: 2\n", HLIB_OK, {{"A", "x", "1"}, {"A", "y", "2"}}},
        {"key before any section", "x=1\n[A]\ny=2\n", IniFile::E_INI, {}},
        {"indented section line", "[A]\n  [B]\nx=1\n", IniFile::E_INI, {}},
        {"indented key line", "[A]\n\t  x = 1\n", HLIB_OK, {{"A", "x", "1"}}},
        {"key after section on one line", "[A] x=1\n", IniFile::E_INI, {}},
        {"comment after section", "[A] ; note\nx=1\n", HLIB_OK, {{"A", "x", "1"}}},
        {"hash comment ends value", "[A]\nx = 1 # note\n", HLIB_OK, {{"A", "x", "1"}}},
        {"value keeps separators", "[A]\nx = a=b\n", HLIB_OK, {{"A", "x", "a=b"}}},
        {"colon separator", "[A]\nx : 5\n", HLIB_OK, {{"A", "x", "5"}}},
        {"quotes are literal", "[A]\nx = \"q\"\n", HLIB_OK, {{"A", "x", "\"q\""}}},
        {"CRLF", "[A]\r\nx=1\r\ny=2\r\n", HLIB_OK, {{"A", "x", "1"}, {"A", "y", "2"}}},
        {"CR only", "[A]\rx=1\ry=2", HLIB_OK, {{"A", "x", "1"}, {"A", "y", "2"}}},
        {"last line without line end", "[A]\nx=1", HLIB_OK, {{"A", "x", "1"}}},
        {"duplicate key: later wins", "[A]\nx=1\nx=2\n", HLIB_OK, {{"A", "x", "2"}}},
        {"sections differ by case", "[Setting]\nx=1\n[setting]\nx=2\n", HLIB_OK,
         {{"Setting", "x", "1"}, {"setting", "x", "2"}}},
        {"inner spaces kept", "[ My Sec ]\nDebug Level = a b \n", HLIB_OK, {{"My Sec", "Debug Level", "a b"}}},
        {"empty value adds nothing", "[A]\nx =\ny=1\n", HLIB_OK, {{"A", "y", "1"}}},
        {"line without separator", "[A]\njunk\nx=1\n", HLIB_OK, {{"A", "x", "1"}}},
        {"missing bracket is a malformed line", "[ A \nx=1\n", IniFile::E_INI, {}},
        {"section left open by a line break", "[A]\nx=1\n[A\ny=2\n", IniFile::E_INI, {{"A", "x", "1"}}},
        {"section left open at the end", "[A]\nx=1\n[B", IniFile::E_INI, {{"A", "x", "1"}}},
        {"section left open by a comment", "[A;x]\ny=1\n", IniFile::E_INI, {}},
        {"control byte in key", "[A]\nx\x01y=1\n", IniFile::E_INI, {}},
        {"bracket in key", "[A]\nx]=1\n", IniFile::E_INI, {}},
        {"equals in section", "[A=B]\n", IniFile::E_INI, {}},
        {"long value across chunks", "[A]\nx=" + longValue + "\n", HLIB_OK, {{"A", "x", longValue}}},
        {"long key across chunks", "[A]\n" + longKey + "=1\n", HLIB_OK, {{"A", longKey, "1"}}},
        {"entries before an error stay", "[A]\nx=1\n[B] y\n", IniFile::E_INI, {{"A", "x", "1"}}},
        {"comment lines before the first section", "; top\n# more\n[A]\nx=1\n", HLIB_OK, {{"A", "x", "1"}}},
        {"line-start separators and brackets skipped", "[A]\n=5\n]x=1\n\x01y=2\n", HLIB_OK,
         {{"A", "x", "1"}, {"A", "y", "2"}}},
        {"value keeps brackets and tabs", "[A]\nx = [a]:\tb" "c\n", HLIB_OK, {{"A", "x", "[a]:\tb" "c"}}},
        {"control byte in value", "[A]\nw=0\nx = b\x01" "c\n", IniFile::E_INI, {{"A", "w", "0"}}},
        {"NUL in value", std::string("[A]\nx = a\0b\n", 12), IniFile::E_INI, {}},
        {"semicolon ends value", "[A]\nx = a;b\n", HLIB_OK, {{"A", "x", "a"}}},
        {"empty section name", "[ ]\nx=1\n", IniFile::E_INI, {}},
        {"colon in section", "[A:B]\n", IniFile::E_INI, {}},
        {"bracket in section", "[A[B]\n", IniFile::E_INI, {}},
        {"tab inside section kept", "[A\tB]\nx=1\n", HLIB_OK, {{"A\tB", "x", "1"}}},
        {"new section replaces the old", "[A]\n[B]\nx=1\n", HLIB_OK, {{"B", "x", "1"}}},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        // A fresh object for each row keeps entries of one case out of the next, while the
        // directory and the name t.ini are shared.
        IniFile ini;
        EXPECT_EQ(load(ini, tmp, c.content), c.result) << c.what;
        // Checked whatever the return code was, which is how the rows with E_INI verify the
        // partial contents.
        EXPECT_EQ(entriesOf(ini), c.entries) << c.what;
    }
}

TEST(IniFile, BinaryFileNeverCrashes) {
    std::string junk;
    // A fixed seed makes the 5000 bytes the same in each run, so a failure can be repeated.
    uint32 x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of a generator that wraps at a power of two
        // repeat after very few steps.
        junk.push_back((char)(x >> 16));
    }
    TempDir tmp;
    IniFile ini;
    uint32 rc = load(ini, tmp, junk);
    // Either outcome is acceptable for noise; what must hold is that a failure is also remembered
    // by isLoadFailed.
    EXPECT_TRUE(rc == HLIB_OK || rc == IniFile::E_INI);
    if (rc != HLIB_OK) {
        EXPECT_TRUE(ini.isLoadFailed());
    }
}

TEST(IniFile, LookupsAndEdits) {
    TempDir tmp;
    IniFile ini;
    ASSERT_EQ(load(ini, tmp, "[Setting]\nKey=Value\n"), HLIB_OK);
    EXPECT_STREQ(ini.item("Setting", "Key", "d"), "Value");
    // Section and key are both matched with case, so this asks for a section that doesn't exist
    // and gets the default.
    EXPECT_STREQ(ini.item("setting", "Key", "d"), "d");
    EXPECT_STREQ(ini.item("Setting", "key", "d"), "d");
    // A null section or an empty key is an ordinary miss that returns the default.
    EXPECT_STREQ(ini.item(nullptr, "Key", "d"), "d");
    EXPECT_STREQ(ini.item("Setting", "", "d"), "d");
    EXPECT_TRUE(ini.isExist("Setting", "Key"));
    EXPECT_FALSE(ini.isExist("", "Key"));
    // A null value and an empty section are refused, and the existing entry can still be replaced
    // afterwards.
    EXPECT_EQ(ini.addItem("Setting", "Key", nullptr), IniFile::E_INI);
    EXPECT_EQ(ini.addItem("", "Key", "v"), IniFile::E_INI);
    EXPECT_EQ(ini.addItem("Setting", "Key", "New"), HLIB_OK);
    EXPECT_STREQ(ini.item("Setting", "Key", "d"), "New");
    // The IniItem overload refuses an empty value, whereas the overload with three strings accepts
    // one, as WritesInMapOrder shows.
    EXPECT_EQ(ini.addItem(IniFile::IniItem{"S", "k", ""}), IniFile::E_INI);
    EXPECT_EQ(ini.addItem(IniFile::IniItem{"S", "k", "v"}), HLIB_OK);
    EXPECT_EQ(ini.removeItem("S", "k"), HLIB_OK);
    // Removing an entry that is already gone is reported as an error, not ignored.
    EXPECT_EQ(ini.removeItem("S", "k"), IniFile::E_INI);
    EXPECT_EQ(ini.clear(), HLIB_OK);
    EXPECT_EQ(ini.begin(), ini.end());
}

TEST(IniFile, WritesInMapOrder) {
    TempDir tmp;
    IniFile ini;
    ASSERT_EQ(ini.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "w.ini", true), HLIB_OK);
    // Nothing has created w.ini at this point, yet readAll succeeds and the object starts out
    // empty.
    ASSERT_EQ(ini.readAll(), HLIB_OK);
    // B goes in before A, and x before e, so that the expected text can only come from sorted
    // output and not from insertion order.
    ASSERT_EQ(ini.addItem("B", "y", "2"), HLIB_OK);
    ASSERT_EQ(ini.addItem("A", "x", "1"), HLIB_OK);
    ASSERT_EQ(ini.addItem("A", "e", ""), HLIB_OK);
    ASSERT_EQ(ini.writeAll(false), HLIB_OK);
    auto bytes = fcache_test::readFile(tmp.file("w.ini"));
    // Sections are separated by one blank line with none after the last, and an empty value is
    // written as "e = " with its trailing space.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[A]\ne = \nx = 1\n\n[B]\ny = 2\n");
    // The argument decides whether the three bytes of the UTF-8 byte-order mark come first. The
    // next reader must skip them again, or [A] would not be seen at the start of its line.
    ASSERT_EQ(ini.writeAll(true), HLIB_OK);
    bytes = fcache_test::readFile(tmp.file("w.ini"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "\xEF\xBB\xBF");

    IniFile again;
    ASSERT_EQ(again.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "w.ini", false), HLIB_OK);
    ASSERT_EQ(again.readAll(), HLIB_OK);
    EXPECT_EQ(entriesOf(again), (Table{{"A", "x", "1"}, {"B", "y", "2"}}));  // the empty value is dropped
    for (const auto& name : fcache_test::listDir(tmp.path())) {
        // A save that succeeded must not leave its temporary file in the directory.
        EXPECT_EQ(name.find(".tmp~"), std::string::npos) << name;
    }
}

TEST(IniFile, FailedLoadNeverOverwritesTheFile) {
    TempDir tmp;
    const std::string original = "[A]\nx=1\n[B] broken\ny=2\n";
    IniFile ini;
    ASSERT_EQ(load(ini, tmp, original), IniFile::E_INI);
    EXPECT_TRUE(ini.isLoadFailed());
    EXPECT_STREQ(ini.item("A", "x", "d"), "1");  // what was read before the error still answers
    // Editing in memory is still allowed after a failed load; only the save is refused. Writing
    // now would lose y=2, which stands after the bad line and was never read.
    ASSERT_EQ(ini.addItem("A", "x", "changed"), HLIB_OK);
    EXPECT_EQ(ini.writeAll(false), IniFile::E_INI);
    auto bytes = fcache_test::readFile(tmp.file("t.ini"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), original);

    // A caller that rebuilds every value on purpose may write again.
    ASSERT_EQ(ini.clear(), HLIB_OK);
    // The clear just before this is what lifts the refusal: addItem alone was not enough above.
    ASSERT_EQ(ini.addItem("A", "x", "fresh"), HLIB_OK);
    EXPECT_EQ(ini.writeAll(false), HLIB_OK);
}

TEST(IniFile, SaveInterruptedByWriteLimitKeepsOldFile) {
    TempDir tmp;
    const std::string original = "[A]\nx=1\n";
    IniFile ini;
    ASSERT_EQ(load(ini, tmp, original), HLIB_OK);
    // The value of 300000 bytes is far above the limit of 65536 set below, so the save has to fail
    // part of the way through.
    ASSERT_EQ(ini.addItem("A", "big", std::string(300000, 'b').c_str()), HLIB_OK);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call returns an error that writeAll can handle.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    lim.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    // The result is kept and checked only after limit and handler are restored, because both apply
    // to the whole process.
    uint32 rc = ini.writeAll(false);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, IniFile::E_INI);
    auto bytes = fcache_test::readFile(tmp.file("t.ini"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), original);
    // The single entry is t.ini itself.
    EXPECT_EQ(fcache_test::listDir(tmp.path()).size(), 1u);  // no temporary file left
}

TEST(IniFile, EverySavedFileReadsBackAsWritten) {
    // Each odd name, as section and as key, next to a plain entry that must always survive.
    const std::vector<std::string> odd = {" ",    " A",    "A ",   "\tA",  "A\t", "[A",
                                          "A]",   "A=B",   "A:B",  "A#B",  "A;B", "A\nB",
                                          "A\rB", "A\x01", "\x7f", "A\tB", "A B", "\xC3\xA9"};
    for (const std::string& name : odd) {
        for (bool asSection : {true, false}) {
            SCOPED_TRACE(testing::Message() << (asSection ? "section " : "key ") << '"' << name << '"');
            TempDir tmp;
            IniFile ini;
            ASSERT_EQ(ini.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "s.ini", true), HLIB_OK);
            ASSERT_EQ(ini.addItem("Plain", "k", "v"), HLIB_OK);
            // addItem takes every one of these names into memory; the choice of what can be
            // written is made when saving.
            ASSERT_EQ(asSection ? ini.addItem(name.c_str(), "k", "1")
                                : ini.addItem("Plain", name.c_str(), "1"),
                      HLIB_OK);
            // Clears the recorded log, so that the warnings counted below come from this writeAll
            // alone.
            hlib_test::resetHooks();
            ASSERT_EQ(ini.writeAll(false), HLIB_OK);
            size_t warnings = 0;
            for (const auto& l : hlib_test::logLines()) warnings += l.message.compare(0, 3, "[W]") == 0;

            IniFile back;
            ASSERT_EQ(back.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "s.ini", false), HLIB_OK);
            ASSERT_EQ(back.readAll(), HLIB_OK);
            // Taken from the object that was saved, which must still hold the entry the file
            // lacks. With the section "A=B" there are two entries here and one in the file, so
            // exactly one warning is due.
            Table written = entriesOf(ini);
            Table read = entriesOf(back);
            // What came back is exactly what the writer kept: the plain entry, and the odd one only
            // when it reads as itself; one warning for an entry left out.
            Table kept;
            // Walks the written entries in their own order. Both tables come from sorted maps, so
            // kept can be compared with read directly.
            for (const auto& e : written)
                if (std::find(read.begin(), read.end(), e) != read.end()) kept.push_back(e);
            EXPECT_EQ(read, kept);
            const auto plain = std::make_tuple(std::string("Plain"), std::string("k"), std::string("v"));
            // Without this check, a writer that dropped everything and warned about each entry
            // would pass.
            EXPECT_NE(std::find(read.begin(), read.end(), plain), read.end());
            EXPECT_EQ(warnings, written.size() - kept.size());
        }
    }
    // Inner blanks, tabs and bytes above 0x7F read back unchanged.
    for (const std::string name : {"A\tB", "A B", "\xC3\xA9", "\x7f"}) {
        TempDir tmp;
        IniFile ini;
        ASSERT_EQ(ini.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "s.ini", true), HLIB_OK);
        // The name serves as section and key at once, and the tables must be equal, so leaving the
        // entry out is no longer acceptable here.
        ASSERT_EQ(ini.addItem(name.c_str(), name.c_str(), "1"), HLIB_OK);
        ASSERT_EQ(ini.writeAll(false), HLIB_OK);
        IniFile back;
        ASSERT_EQ(back.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "s.ini", false), HLIB_OK);
        ASSERT_EQ(back.readAll(), HLIB_OK);
        EXPECT_EQ(entriesOf(back), entriesOf(ini));
    }
}

// A section without its closing bracket is a malformed line: its keys are never filed under a name
// that a save would drop, and the file is not rewritten without them.
TEST(IniFile, SectionWithoutClosingBracketDoesNotSpoilTheNextSave) {
    TempDir tmp;
    IniFile ini;
    const std::string original = "[ \nk=v\n[S]\nx=1\n";
    ASSERT_EQ(load(ini, tmp, original), IniFile::E_INI);
    // The parser must not have taken the blank after the open bracket as a section name.
    EXPECT_STREQ(ini.item(" ", "k", "d"), "d");
    EXPECT_EQ(ini.writeAll(false), IniFile::E_INI);
    IniFile back;
    ASSERT_EQ(back.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "t.ini", false), HLIB_OK);
    EXPECT_EQ(back.readAll(), IniFile::E_INI);
    // Reading stops at the first line, so even the well-formed section S below it yields nothing.
    EXPECT_EQ(entriesOf(back), Table{});
}

TEST(IniFile, ValueWithALineEndIsLeftOut) {
    // The rest of such a value would start a line of its own: "[A] x" there fails the next read.
    TempDir tmp;
    IniFile ini;
    ASSERT_EQ(ini.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "s.ini", true), HLIB_OK);
    // Written as it is, this value would put "[A] x" on a line of its own, which the parser
    // rejects.
    ASSERT_EQ(ini.addItem("S", "a", "1\n[A] x"), HLIB_OK);
    // A lone carriage return ends a line for the parser too, so it is just as harmful as a
    // newline.
    ASSERT_EQ(ini.addItem("S", "b", "2\r[B] y"), HLIB_OK);
    // Separators, brackets and tabs inside a value are harmless, and this entry must survive
    // unchanged.
    ASSERT_EQ(ini.addItem("S", "c", "a = b : [c] \t d"), HLIB_OK);
    ASSERT_EQ(ini.writeAll(false), HLIB_OK);
    IniFile back;
    ASSERT_EQ(back.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "s.ini", false), HLIB_OK);
    ASSERT_EQ(back.readAll(), HLIB_OK);
    EXPECT_EQ(entriesOf(back), (Table{{"S", "c", "a = b : [c] \t d"}}));
}
