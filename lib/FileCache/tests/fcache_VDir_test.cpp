/*
 * Exercises a folder view: its path and pattern helpers, listing, navigation, editing and
 * watching. Most tests fill a scratch folder, list it with setBasePath, start a watch, change the
 * disk and then call checkModification, which updates the view and passes the reports to the
 * callbacks. The Callback class records those reports, and names turns the view into strings for
 * comparison. Tests built on the fixture run once for each watcher mode, and the remaining ones
 * need no choice of mode.
 */
#include "fcache_FileWatcher.h"
#include "fcache_TestUtil.h"
#include "fcache_VDir.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

using namespace FILECACHE;
using namespace fcache_test;
namespace fs = std::filesystem;

namespace {

// One recorded report. The reasons seen in these tests are 1 for added, 2 for removed, 3 for
// modified and 4, with a null name, for a move or a forced reload.
struct Change {
    int reason;
    std::string name;
    bool operator==(const Change& o) const { return reason == o.reason && name == o.name; }
};

// gtest uses this operator to print readable values when a comparison of reports fails.
std::ostream& operator<<(std::ostream& os, const Change& c) { return os << "{" << c.reason << " " << c.name << "}"; }

class Callback : public IVDirTreeCallback {
public:
    void onDirStatusChanged(ChangeReason reason, const char* name) override {
        // The report is stored before the hook runs, so it is kept even if the hook throws or
        // moves the tree. A null name is recorded as "(null)" to tell it from an empty one.
        changes.push_back({static_cast<int>(reason), name != nullptr ? name : "(null)"});
        if (onChange) {
            onChange(static_cast<int>(reason), name != nullptr ? name : "");
        }
    }
    std::vector<Change> changes;
    std::function<void(int, const std::string&)> onChange;
};

// Folders are put in brackets, so comparing two lists checks the kind of each item as well as its
// name. The order is that of the view.
std::vector<std::string> names(const VDir& d) {
    std::vector<std::string> out;
    for (auto it = d.begin(); it != d.end(); ++it) {
        out.push_back((*it)->type() == VDirTreeItem::ITEM_DIRECTORY ? "[" + std::string((*it)->name()) + "]"
                                                                      : (*it)->name());
    }
    return out;
}

// Works on its own copy, for tests where the listing order does not matter. In ASCII "[" comes
// before the lower-case letters, so folders lead the expected lists.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class VDirTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The mode is a static setting of the watcher class, so it is chosen before a test makes
        // its tree. TearDown sets it back to false, so that later tests don't inherit polling.
        FW::FileWatcher::forcePolling(GetParam());
        hlib_test::resetHooks();
    }
    void TearDown() override { FW::FileWatcher::forcePolling(false); }
    TempDir tmp;
};

}  // namespace

TEST(VDirPaths, FormatPath) {
    // Empty and "." pieces go, as does a trailing slash, but ".." is kept and not resolved. A path
    // with no pieces left, such as "//", becomes empty and not "/".
    const std::pair<const char*, const char*> cases[] = {
        {"a//b/./c/", "a/b/c"}, {"/x/../y", "/x/../y"}, {"/a/b", "/a/b"}, {"./a", "a"},
        {"//", ""},             {"/./.", ""},            {"", ""},          {"a/..", "a/.."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, VDir::formatPath(c.first)) << c.first;
    }
}

TEST(VDirPaths, SplitStringKeepsEmptyPieces) {
    const struct {
        const char* text;
        const char* sep;
        std::vector<std::string> out;
    } cases[] = {
        {"a/b", "/", {"a", "b"}}, {"/a/", "/", {"", "a", ""}}, {"", "/", {""}}, {"a::b", "::", {"a", "b"}},
        {"a//b", "/", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        // The list starts with an entry to show that splitString appends to it and does not clear
        // it. The number of pieces is one more than the number of separators, so empty text gives
        // one empty piece.
        std::vector<std::string> out = {"kept"};
        splitString(out, c.text, c.sep);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(expected, out) << c.text;
    }
}

TEST(VDirPaths, WildcardsAndExtensions) {
    // "?" takes exactly one character, and "*" takes any run, including none. For "abcbd" against
    // "a*bd" the star must grow past the first b, since c follows it. Letter case counts, and null
    // on either side is no match.
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "a?c", true},   {"ac", "a?c", false},     {"abcd", "a?c", false}, {"x.dat", "*.dat", true},
        {"x.dat", "*", true},   {"", "*", true},          {"", "?", false},       {"ab", "a*b*", true},
        {"aXbYc", "a*b*c", true}, {"abcbd", "a*bd", true}, {"Abc", "abc", false},  {"a", nullptr, false},
        {nullptr, "*", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.match, VDir::wildCardMatching(c.text, c.pattern))
            << (c.text ? c.text : "null") << " ~ " << (c.pattern ? c.pattern : "null");
    }
    EXPECT_EQ("dat", VDir::getExtension("a.b.dat"));
    EXPECT_EQ("", VDir::getExtension(".hidden"));
    EXPECT_EQ("", VDir::getExtension("plain"));
    EXPECT_EQ("", VDir::getExtension(nullptr));
}

TEST_P(VDirTest, ItemLimitCountsTheDotEntries) {
    for (int i = 0; i < 100; ++i) {
        writeFile(tmp.file("f" + std::to_string(i)), std::string());
    }
    // The first constructor argument adds "." and ".." to the view. They come on top of the limit:
    // 100 files under a limit of 100 make 102 items, while a limit of 0 is refused.
    VDir d(true);
    EXPECT_EQ(0x80000000u, d.setBasePath(tmp.path().c_str(), 0, true));
    EXPECT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, true));
    EXPECT_EQ(102u, d.itemNum());
    writeFile(tmp.file("f100"), std::string());
    // The listing stops at the entry that did not fit; chDir still answers 0.
    EXPECT_EQ(0x80000000u, d.refresh(false));
    EXPECT_EQ(102u, d.itemNum());
    EXPECT_EQ(0u, d.chDir(false, nullptr, true));
    // The whole log is searched because other lines may stand around this one. SetUp cleared the
    // hooks, so the message comes from this test.
    bool logged = false;
    for (const auto& l : hlib_test::logLines()) {
        logged = logged || (l.file == "lib/FileCache/fcache_VDir" &&
                            l.message == "[E] VDir::makeFile - too many files and directories!\n");
    }
    EXPECT_TRUE(logged);
}

TEST_P(VDirTest, ChDirStaysBelowTheBase) {
    fs::create_directories(tmp.file("sub/deeper"));
    fs::create_directories(tmp.file("other"));
    fs::create_directories(tmp.file("a"));
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    const std::string base = tmp.path();
    // A leading slash starts at the base folder, other paths at the current one. ".." is fine
    // while the path stays at or below the base, so "sub/../other" works and "a/../../x" does not.
    // A refused move leaves the current folder as it was.
    const struct {
        const char* from;
        const char* dir;
        uint32 rc;
        std::string expected;
    } cases[] = {
        {"", "..", 0x80000000u, base},
        {"sub/deeper", "/sub", 0u, base + "/sub"},
        {"", "sub/../..", 0x80000000u, base},
        {"", "/../x", 0x80000000u, base},
        {"", "a/../../x", 0x80000000u, base},
        {"sub", "../..", 0x80000000u, base + "/sub"},
        {"", "sub/../other", 0u, base + "/other"},
        {"sub/deeper", "../../other", 0u, base + "/other"},
        {"sub/deeper", "..", 0u, base + "/sub"},
        {"", "missing", 0x80000000u, base},
        {"", "sub//./deeper/", 0u, base + "/sub/deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " + " + c.dir);
        // Each case first goes to its starting folder by a path from the base, so the result of
        // the case before does not matter. An empty start gives "/", the base itself.
        ASSERT_EQ(0u, d.chDir(false, (std::string("/") + c.from).c_str(), false));
        EXPECT_EQ(c.rc, d.chDir(false, c.dir, false));
        EXPECT_EQ(c.expected, d.currentDir());
    }
}

TEST_P(VDirTest, ChDirToItselfOnlyWithForce) {
    writeFile(tmp.file("f"), std::string());
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    Callback cb;
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    // The new file makes a reload visible. Without force the view keeps its single item and sends
    // no report; with force it lists both files and reports reason 4 once.
    writeFile(tmp.file("g"), std::string());
    EXPECT_EQ(0u, d.chDir(true, ".", false));
    EXPECT_TRUE(cb.changes.empty());
    EXPECT_EQ(1u, d.itemNum());
    EXPECT_EQ(0u, d.chDir(true, ".", true));
    EXPECT_EQ(std::vector<Change>({{4, "(null)"}}), cb.changes);
    EXPECT_EQ(2u, d.itemNum());
    // The watch went on with the same callback.
    EXPECT_TRUE(d.isWatching(&cb));
}

TEST_P(VDirTest, FindModesAndInvalidNames) {
    fs::create_directory(tmp.file("d.dat"));
    writeFile(tmp.file("x.dat"), std::string());
    writeFile(tmp.file("abc"), std::string());
    VDir d(true);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    // The folder "d.dat" matches the pattern too, so the mode has to filter by kind. The search
    // ends after "x.dat".
    auto it = d.find(VDir::FIND_FILES, "*.dat");
    ASSERT_NE(d.end(), it);
    EXPECT_STREQ("x.dat", (*it)->name());
    EXPECT_EQ(d.end(), d.findNext(VDir::FIND_FILES, "*.dat", it));
    EXPECT_STREQ("d.dat", (*d.find(VDir::FIND_DIRS, "*.dat"))->name());
    // An unknown mode, a null pattern and a search continued from the end all answer end() instead
    // of failing.
    EXPECT_EQ(d.end(), d.find(static_cast<VDir::FindMode>(3), "*"));
    EXPECT_EQ(d.end(), d.find(VDir::FIND_ALL, nullptr));
    EXPECT_EQ(d.end(), d.findNext(VDir::FIND_ALL, "*", d.end()));
    // Two dot entries, one folder and two files give 5. Passing the last hit to findNext must move
    // past it, or this loop would not end.
    unsigned all = 0;
    for (auto i = d.find(VDir::FIND_ALL, "*"); i != d.end(); i = d.findNext(VDir::FIND_ALL, "*", i)) {
        ++all;
    }
    EXPECT_EQ(5u, all);  // the dot entries too

    // A name the file layer refuses makes no entry (an entry without name or type would count
    // against the limit and answer nothing).
    ASSERT_EQ(0u, d.makeFile("bad:name", false));
    EXPECT_EQ(5u, d.itemNum());
    for (auto mode : {VDir::FIND_ALL, VDir::FIND_FILES, VDir::FIND_DIRS}) {
        EXPECT_EQ(d.end(), d.find(mode, "bad*"));
    }
    // The same name as an existing item of the same kind adds nothing; a file beside a folder does.
    EXPECT_EQ(0u, d.makeFile("x.dat", false));
    // The existing "d.dat" is a folder, so a file item of that name counts as new and the view
    // grows from 5 to 6. The disk is untouched because the second argument is false.
    EXPECT_EQ(0u, d.makeFile("d.dat", false));
    EXPECT_EQ(6u, d.itemNum());
}

TEST_P(VDirTest, SortRule) {
    for (const char* f : {"take-1.dat", "take.dat", "b.txt", "b.dat", "a", "take.aaa"}) {
        writeFile(tmp.file(f), std::string());
    }
    fs::create_directory(tmp.file("c"));
    fs::create_directory(tmp.file("take"));
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    ASSERT_EQ(0u, d.sort(true));
    // Names are compared without their extension first, then by extension, with files and folders
    // mixed. That puts "take.dat" before "take-1.dat", although "-" comes before "." in ASCII. The
    // folder "take" has no extension and so precedes "take.aaa".
    const std::vector<std::string> ascending = {"a", "b.dat", "b.txt", "[c]", "[take]", "take.aaa", "take.dat",
                                                "take-1.dat"};
    EXPECT_EQ(ascending, names(d));
    ASSERT_EQ(0u, d.sort(false));
    EXPECT_EQ(std::vector<std::string>(ascending.rbegin(), ascending.rend()), names(d));
}

TEST_P(VDirTest, MakeRemoveRenameCopy) {
    fs::create_directories(tmp.file("dir/inner"));
    writeFile(tmp.file("dir/inner/f"), std::string("x"));
    writeFile(tmp.file("file"), std::string("content"));
    VDir d(true);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    // The dot entries are items of this view, but removing them must fail, since on disk they
    // stand for the folder itself and its parent.
    EXPECT_EQ(0x80000000u, d.remove(".", true));
    EXPECT_EQ(0x80000000u, d.remove("..", true));
    EXPECT_EQ(0x80000000u, d.remove("missing", true));
    EXPECT_EQ(0x80000000u, d.remove(nullptr, true));
    EXPECT_TRUE(fs::exists(tmp.path()));

    EXPECT_EQ(0u, d.copy("file", "copy"));
    EXPECT_EQ(bytesOf("content"), readFile(tmp.file("copy")));
    EXPECT_EQ("copy", names(d).back());
    EXPECT_EQ(0x80000000u, d.copy("missing", "x"));
    // The old name is a pattern here, and "cop?" finds "copy". The item keeps its place at the end
    // of the view.
    EXPECT_EQ(0u, d.rename("cop?", "renamed"));
    EXPECT_TRUE(fs::exists(tmp.file("renamed")));
    EXPECT_EQ("renamed", names(d).back());
    EXPECT_EQ(0x80000000u, d.rename("file", nullptr));

    EXPECT_EQ(0u, d.makeFile("made", true));
    EXPECT_TRUE(fs::exists(tmp.file("made")));
    EXPECT_EQ(0u, d.makeDir("madedir", true));
    EXPECT_TRUE(fs::is_directory(tmp.file("madedir")));

    Callback cb;
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    // With true the files and the nested folders go from disk as well. The dot entries stay in the
    // view, and the watch goes on without removeAll itself sending a report.
    EXPECT_EQ(0u, d.removeAll(true));
    EXPECT_EQ(sorted({"[.]", "[..]"}), sorted(names(d)));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    EXPECT_TRUE(d.isWatching(&cb));
    EXPECT_TRUE(cb.changes.empty());
}

TEST_P(VDirTest, WatcherReportsReachTheCallbacks) {
    writeFile(tmp.file("kept"), std::string("1"));
    writeFile(tmp.file("gone"), std::string("1"));
    // The fixed time lets the later jump from 1000 to 2000 seconds count as a modification,
    // however fast the test runs.
    setMtime(tmp.file("kept"), 1000);
    fs::create_directory(tmp.file("sub"));
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    Callback cb;
    Callback second;
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    ASSERT_EQ(0u, d.startWatching(&second, false));
    // A check right after the start must find nothing, which shows that files already there are
    // not reported as new.
    EXPECT_EQ(0u, d.checkModification());
    EXPECT_TRUE(cb.changes.empty());

    writeFile(tmp.file("new"), std::string("1"));
    writeFile(tmp.file("sub/name"), std::string("1"));
    fs::remove(tmp.file("gone"));
    setMtime(tmp.file("kept"), 2000);
    EXPECT_EQ(0u, d.checkModification());
    // The reports do not follow the order of the edits above: "gone" was removed after "new" was
    // written, yet it comes first. Both callbacks get the same list.
    const std::vector<Change> expected = {{2, "gone"}, {3, "kept"}, {1, "new"}, {1, "sub/name"}};
    EXPECT_EQ(expected, cb.changes);
    EXPECT_EQ(expected, second.changes);
    // Added items join the end; a non-recursive tree takes "sub/name" as an item.
    const std::vector<std::string> items = names(d);
    // The view began with "kept", "gone" and "sub". One item left and two joined, which makes
    // four.
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ("new", items[2]);
    EXPECT_EQ("sub/name", items[3]);

    // With two callbacks, removing one keeps the watch for the other.
    EXPECT_EQ(0u, d.stopWatching(&cb));
    EXPECT_TRUE(d.isWatching());
    EXPECT_FALSE(d.isWatching(&cb));
    // Removing a callback that is no longer registered is an error. Removing the last one ends the
    // watch, so the final call without an argument has nothing to stop and fails too.
    EXPECT_EQ(0x80000000u, d.stopWatching(&cb));
    EXPECT_EQ(0u, d.stopWatching(&second));
    EXPECT_FALSE(d.isWatching());
    EXPECT_EQ(0x80000000u, d.stopWatching());
}

// Names the file layer refuses never enter the view, and a reported name is never taken as a
// pattern: deleting "a?" used to drop "a!" from the view while "a!" stayed on disk.
TEST_P(VDirTest, ReportedNamesAreComparedExactly) {
    writeFile(tmp.file("aXb"), std::string("1"));
    writeFile(tmp.file("a!"), std::string("1"));
    VDir d(false, true, true);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    Callback cb;
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    const std::vector<std::string> valid = {"a!", "aXb"};
    // Runs after each change. It wants exactly the two valid names in the view and no item without
    // a name or type.
    auto expectView = [&](const char* step) {
        EXPECT_EQ(valid, sorted(names(d))) << step;
        for (auto it = d.begin(); it != d.end(); ++it) {
            EXPECT_NE(VDirTreeItem::ITEM_NONE, (*it)->type()) << step;
            EXPECT_STRNE("", (*it)->name()) << step;
        }
    };
    // These files do exist on disk, so it is the view that has to leave them out when they are
    // reported.
    writeFile(tmp.file("a*b"), std::string("1"));
    writeFile(tmp.file("a?"), std::string("1"));
    EXPECT_EQ(0u, d.checkModification());
    expectView("added");
    writeFile(tmp.file("a*b"), std::string("22"));
    setMtime(tmp.file("a*b"), 5000);
    EXPECT_EQ(0u, d.checkModification());
    expectView("rewritten");
    // Taken as a pattern, "a?" would match "a!", so this deletion tells an exact comparison from a
    // pattern match.
    fs::remove(tmp.file("a?"));
    EXPECT_EQ(0u, d.checkModification());
    expectView("deleted");
    EXPECT_TRUE(fs::exists(tmp.file("a!")));
    // A fresh listing of the same folder agrees.
    VDir fresh(false, true, true);
    ASSERT_EQ(0u, fresh.setBasePath(tmp.path().c_str(), 100, false));
    EXPECT_EQ(valid, sorted(names(fresh)));
    // The pattern operations keep their rule for their callers.
    ASSERT_NE(d.end(), d.find(VDir::FIND_FILES, "a?"));
    EXPECT_STREQ("a!", (*d.find(VDir::FIND_FILES, "a?"))->name());
    EXPECT_STREQ("aXb", (*d.find(VDir::FIND_FILES, "a*b"))->name());
    // Here the argument is a pattern, so "a!" is deleted from disk. The file "a*b" is not in the
    // view and stays.
    EXPECT_EQ(0u, d.remove("a?", false));
    EXPECT_FALSE(fs::exists(tmp.file("a!")));
    EXPECT_TRUE(fs::exists(tmp.file("a*b")));
}

// Only the refused names are left out of a listing, and they do not count against its limit.
TEST_P(VDirTest, RefusedNamesNeitherListedNorCounted) {
    // Six files stand against a limit of 2. The listing succeeds only if the four refused names,
    // the one with "~" among them, are not counted.
    for (const char* f : {"a*1", "a*2", "a*3", "ok1", "ok2", "x.tmp~AbC123"}) {
        writeFile(tmp.file(f), std::string());
    }
    VDir d(false, true, true);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 2, false));
    EXPECT_EQ((std::vector<std::string>{"ok1", "ok2"}), sorted(names(d)));
}

// A report for a file that is gone again by the time it is applied used to make it anew, empty.
TEST_P(VDirTest, ReportForAVanishedFileCreatesNothing) {
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    Callback cb;
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    writeFile(tmp.file("a"), std::string("1"));
    writeFile(tmp.file("b"), std::string("1"));
    // While "a" is being reported the hook deletes "b", whose report is still to come. That report
    // is delivered all the same, but it must bring back neither the file nor an item.
    cb.onChange = [&](int reason, const std::string& name) {
        if (reason == 1 && name == "a") {
            fs::remove(tmp.file("b"));
        }
    };
    EXPECT_EQ(0u, d.checkModification());
    EXPECT_EQ(std::vector<Change>({{1, "a"}, {1, "b"}}), cb.changes);
    EXPECT_FALSE(fs::exists(tmp.file("b")));
    EXPECT_EQ(std::vector<std::string>({"a"}), names(d));
}

TEST_P(VDirTest, CallbackMayMoveTheTreeDuringAReport) {
    fs::create_directory(tmp.file("sub"));
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    Callback cb;
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    writeFile(tmp.file("a"), std::string("1"));
    writeFile(tmp.file("b"), std::string("1"));
    cb.onChange = [&](int reason, const std::string&) {
        // The move inside the hook sends a report of its own with reason 4. Without this check the
        // hook would answer that one with another move. The waiting report for "b" belongs to the
        // old folder and is not delivered.
        if (reason == 1) {
            EXPECT_EQ(0u, d.chDir(false, "sub", false));
        }
    };
    // Clearing the hooks here ties the check for debug breaks below to this poll alone.
    hlib_test::resetHooks();
    EXPECT_EQ(0u, d.checkModification());
    EXPECT_EQ(std::vector<Change>({{1, "a"}, {4, "(null)"}}), cb.changes);
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    EXPECT_EQ(tmp.file("sub"), d.currentDir());
}

TEST_P(VDirTest, FailedPollIsReported) {
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    Callback cb;
    // The exception starts inside the poll, while a report is being delivered. checkModification
    // must turn it into an error code and a log line and not let it reach the caller.
    cb.onChange = [](int, const std::string&) { throw std::bad_alloc(); };
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    writeFile(tmp.file("a"), std::string("1"));
    hlib_test::resetHooks();
    EXPECT_EQ(0x80000000u, d.checkModification());
    const auto lines = hlib_test::logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("[E] VDir::checkModification - an error happened.\n", lines.back().message);
}

// Recursive listings used to follow links to directories until the path grew too long.
TEST_P(VDirTest, RecursiveTreeDoesNotDescendLinks) {
    // The links lead back to their own folder and to its parent, so following them would list the
    // same entries again and again. They appear without brackets, as items that are not folders.
    makeLinkFixture(tmp.file("links"));
    fs::create_directories(tmp.file("real/inner"));
    writeFile(tmp.file("real/inner/f"), std::string("1"));
    VDir d(false, true, true);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    const std::vector<std::string> expected = {"[links]", "[real/inner]", "[real]", "links/a", "links/self",
                                               "links/up", "real/inner/f"};
    EXPECT_EQ(expected, sorted(names(d)));
    // Contents precede their directory.
    const std::vector<std::string> items = names(d);
    // Gives the index in the view, or the item count if the name is absent.
    auto pos = [&](const std::string& n) { return std::find(items.begin(), items.end(), n) - items.begin(); };
    EXPECT_LT(pos("real/inner/f"), pos("[real/inner]"));
    EXPECT_LT(pos("[real/inner]"), pos("[real]"));
}

// Each fixture test runs twice, and the suffix of its name shows the mode that failed.
INSTANTIATE_TEST_SUITE_P(Modes, VDirTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Polling" : "Inotify"; });

TEST(VDirListing, FlagsAndFixedDepthDecideTheItemKinds) {
    TempDir tmp;
    fs::create_directories(tmp.file("dir/inner"));
    writeFile(tmp.file("dir/f"), std::string());
    writeFile(tmp.file("top"), std::string());
    // With depth -1 the disk decides the kind of an item, but without the folder flag "dir" is
    // listed as a file. A fixed depth overrides the disk: at 0 all entries are files, while at 1
    // even the plain file "top" counts as a folder.
    const struct {
        bool dirs;
        bool recursive;
        int depth;
        std::vector<std::string> items;
    } cases[] = {
        {true, false, -1, {"[dir]", "top"}},
        {false, false, -1, {"dir", "top"}},
        {true, false, 0, {"dir", "top"}},
        {true, false, 1, {"[dir]", "[top]"}},
        {true, true, -1, {"[dir/inner]", "[dir]", "dir/f", "top"}},
        // Depth 1: every top entry is a folder and only the top level is descended.
        {true, true, 1, {"[dir]", "[top]", "dir/f", "dir/inner"}},
        {true, true, 0, {"dir", "top"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dirs << c.recursive << c.depth);
        VDir d(false, c.dirs, c.recursive);
        // The depth has to be set before setBasePath, because that call does the listing.
        ASSERT_EQ(0u, d.setFixedSubDirDepth(c.depth));
        ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
        EXPECT_EQ(c.items, sorted(names(d)));
    }
}

namespace {

// Replaces refresh with a counter, so a test can see how often the tree asks an item to reload.
class CountingItem : public VDirTreeItem {
public:
    uint32 refresh() override {
        ++refreshes;
        return 0;
    }
    int refreshes = 0;
};

class IniFactory : public IVFileFactory {
public:
    // Keeps a plain pointer to the newest item for the test to inspect. The factory itself does
    // not delete what it makes.
    VDirTreeItem* create() override {
        made = new CountingItem();
        return made;
    }
    CountingItem* made = nullptr;
};

}  // namespace

TEST(VDirListing, FactoryItemsAndModifiedReports) {
    TempDir tmp;
    writeFile(tmp.file("a.ini"), std::string("[s]\n"));
    setMtime(tmp.file("a.ini"), 1000);
    writeFile(tmp.file("b.txt"), std::string());
    VDir d(false);
    IniFactory factory;
    // The factory is registered before setBasePath because items are made during the listing.
    ASSERT_EQ(0u, d.setFileFactory("ini", &factory));
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    ASSERT_NE(nullptr, factory.made);
    EXPECT_STREQ("a.ini", factory.made->name());
    EXPECT_EQ(VDirTreeItem::ITEM_FILE, factory.made->type());
    Callback cb;
    ASSERT_EQ(0u, d.startWatching(&cb, false));
    setMtime(tmp.file("a.ini"), 2000);
    EXPECT_EQ(0u, d.checkModification());
    EXPECT_EQ(std::vector<Change>({{3, "a.ini"}}), cb.changes);
    // A count of exactly 1 shows that the modified report refreshed the item, and that neither the
    // listing nor the start of the watch did.
    EXPECT_EQ(1, factory.made->refreshes);
}

TEST(VDirListing, DumpPrintsTheTree) {
    TempDir tmp;
    fs::create_directory(tmp.file("sub"));
    writeFile(tmp.file("f"), std::string());
    VDir d(false);
    ASSERT_EQ(0u, d.setBasePath(tmp.path().c_str(), 100, false));
    // A folder is read in no fixed order, so the view is sorted to make the expected text stable.
    ASSERT_EQ(0u, d.sort(true));
    // Capturing starts after the setup, so the captured text holds the output of dump and nothing
    // printed before it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, d.dump());
    const std::string dashes = "----------------------------\n";
    EXPECT_EQ(dashes + "PATH: " + tmp.path() + "\n  f\n  [sub]\n" + dashes, testing::internal::GetCapturedStdout());
}
