// File lists over a temporary folder, driven by cyclicCheck and a recording observer.
#include "hlib_TestHooks.h"
#include "mmsf_FieldCollectionForKRVa.h"
#include "mmsf_FileList.h"
#include "mmsf_TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using DIVOZAV::FileList;
using DIVOZAV::IFileList;
using DIVOZAV::ListItemHandle;
using mmsf_test::readFile;
using mmsf_test::writeFile;

// The general failure code. A full list and a refused loader registration answer 0x80000001
// instead, so the tests compare whole values and do not mask.
constexpr uint32 kFail = 0x80000000u;

// Gives each test a fresh temporary folder with two folders side by side: "lists", the root of the
// list, and "src", which lies outside that root and serves as the source for copies from
// elsewhere. A test writes its files first and then calls init(), because initialize lists what is
// on disk at that moment.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fatal check leaves SetUp before any path is built on an empty folder name.
        ASSERT_FALSE(m_tmp.path().empty());
        m_root = m_tmp.file("lists");
        m_src = m_tmp.file("src");
        fs::create_directories(m_root);
        fs::create_directories(m_src);
    }

    // The defaults give room for 500 items and no extension filter. Tests that need a full list
    // pass a small limit, and the observer is always the recording one.
    uint32 init(unsigned limit = 500, const char** extensions = nullptr, bool filter = false) {
        return m_list.initialize("test", m_fields, m_root.c_str(), limit, false, &m_observer, extensions, filter);
    }

    // Walks slots, not items: size() does not shrink when an item is removed, so a freed slot
    // would still add an entry. The order is that of the slots, which is why callers sort before
    // comparing.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (uint32 i = 0; i < m_list.size(); ++i) {
            out.push_back(m_list.item(i).fileName());
        }
        return out;
    }

    // Searches the whole temporary folder, source side included, for intermediate files. A copy or
    // move must leave none behind, whether it succeeds or fails.
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(m_tmp.path())) {
            if (e.path().filename().string().find(".tmp~") != std::string::npos) {
                out.push_back(e.path().string());
            }
        }
        return out;
    }

    // Members are destroyed in reverse order, so the list goes first, while the observer, the
    // fields and the folder it was given still exist. Keep m_list last.
    mmsf_test::TempDir m_tmp;
    std::string m_root;
    std::string m_src;
    DIVOZAV::FieldCollectionForKRVa m_fields;
    mmsf_test::RecordingObserver m_observer;
    FileList m_list;
};

// The filter ignores case and compares the whole extension: "wav" lets take.WAV in but not
// take.wave. Folders and the two dot entries pass without an extension.
TEST_F(FileListTest, ListsDotsFoldersAndFilteredExtensions) {
    writeFile(m_root + "/take.WAV", "w");
    writeFile(m_root + "/take.wave", "x");
    writeFile(m_root + "/song.mp3", "m");
    fs::create_directory(m_root + "/sub");
    // The list of extensions has no count, so the null entry has to end it.
    const char* extensions[] = {"wav", "mp3", nullptr};
    ASSERT_EQ(0u, init(500, extensions, true));
    auto listed = names();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::vector<std::string>({".", "..", "song.mp3", "sub", "take.WAV"}), listed);
    for (uint32 i = 0; i < m_list.size(); ++i) {
        const ListItemHandle h = m_list.item(i);
        const bool dir = h.fileName() == "." || h.fileName() == ".." || h.fileName() == "sub";
        // The list's isValid is not the handle's own: here it is true for the folders and false
        // for the plain files, although both kinds are listed. The item type splits them the same
        // way, 2 for a folder and 0 for a file.
        EXPECT_EQ(dir, m_list.isValid(h)) << h.fileName();
        EXPECT_EQ(dir ? 2u : 0u, m_list.itemType(h)) << h.fileName();
    }
}

// A null root and a limit of 0 are each refused, and the list stays without slots.
TEST_F(FileListTest, UninitialisedArgumentsAreRefused) {
    EXPECT_EQ(kFail, m_list.initialize("x", m_fields, nullptr, 500, false, nullptr, nullptr, false));
    EXPECT_EQ(kFail, m_list.initialize("x", m_fields, m_root.c_str(), 0, false, nullptr, nullptr, false));
    EXPECT_EQ(0u, m_list.size());
}

TEST_F(FileListTest, EmptyRootListsNothingUntilChangeRoot) {
    writeFile(m_root + "/a.txt", "a");
    // An empty root is accepted, unlike a null one, but it leaves the list with no folder to work
    // in.
    ASSERT_EQ(0u, m_list.initialize("x", m_fields, "", 500, false, &m_observer, nullptr, false));
    EXPECT_EQ(0u, m_list.size());
    EXPECT_EQ("", m_list.root());
    ListItemHandle out;
    EXPECT_EQ(kFail, m_list.copy(m_src.c_str(), "a.txt", out, false));
    EXPECT_EQ(kFail, m_list.makeDir("made"));
    // The path is relative on purpose: with an empty root, a folder made by mistake would land in
    // the working folder of the process.
    EXPECT_FALSE(fs::exists("made"));
    // changeRoot lists the new folder at once; no refresh is needed before names().
    ASSERT_EQ(0u, m_list.changeRoot(m_root.c_str()));
    auto listed = names();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::vector<std::string>({".", "..", "a.txt"}), listed);
}

// The number goes before the extension and counts up until the name is free: song.wav is taken,
// song (2).wav is taken too, so the copy becomes song (3).wav.
TEST_F(FileListTest, CopyWithinOneFolderNumbersTheName) {
    writeFile(m_root + "/song.wav", "1");
    writeFile(m_root + "/song (2).wav", "2");
    writeFile(m_root + "/take (x)", "3");
    ASSERT_EQ(0u, init());
    m_observer.take();
    ListItemHandle out;
    // A null source folder stands for the list's current one. The second copy names the same
    // folder by its path and is treated alike.
    ASSERT_EQ(0u, m_list.copy(nullptr, "song.wav", out, false));
    EXPECT_EQ("song (3).wav", out.fileName());
    EXPECT_EQ("1", readFile(m_root + "/song (3).wav"));
    // The handle handed back equals the item in its slot, in both index and name.
    EXPECT_EQ(out, m_list.item(out.index()));
    ASSERT_EQ(0u, m_list.copy(m_root.c_str(), "take (x)", out, false));
    // "(x)" is not a number, so it stays part of the name and a new "(2)" is added after it.
    EXPECT_EQ("take (x) (2)", out.fileName());
    const auto seen = m_observer.take();
    // Each of the two copies gives one notification, which carries no item index.
    ASSERT_EQ(2u, seen.size());
    for (const auto& n : seen) {
        EXPECT_EQ(5u, n.action);
        EXPECT_EQ(ListItemHandle::kNoIndex, n.index);
    }
    // Moving within one folder is refused.
    EXPECT_EQ(kFail, m_list.copy(nullptr, "song.wav", out, true));
    EXPECT_TRUE(fs::exists(m_root + "/song.wav"));
}

// One step of the renaming, without a look at the disk. A number in brackets at the end, after a
// space, is raised by one: (9) becomes (10) and an empty () counts as 0 and becomes (1). Without
// the space, as in take(2), the brackets belong to the name. The number is kept in 32 bits:
// 4294967296 does not fit, and the result is 0, which is what 4294967295 plus one wraps to.
TEST_F(FileListTest, UniqueNameRule) {
    ASSERT_EQ(0u, init());
    struct Case {
        std::string base;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"take (9)", "take (10)"}, {"take(2)", "take(2) (2)"}, {"take (x)", "take (x) (2)"},
        {"take ()", "take (1)"},   {"a (4294967296)", "a (0)"}, {"x", "x (2)"},
    };
    for (const auto& c : cases) {
        // The name is changed in place, so the function gets a copy of the table's entry.
        std::string base = c.base;
        EXPECT_EQ(0u, m_list.correctFileNameSub(base));
        EXPECT_EQ(c.expected, base);
    }
    std::string empty;
    EXPECT_EQ(kFail, m_list.correctFileNameSub(empty));
    EXPECT_EQ(kFail, m_list.correctFileName(empty));
    // The folder items "." and ".." clash by name like any other.
    std::string dot = ".";
    EXPECT_EQ(0u, m_list.correctFileName(dot));
    EXPECT_EQ(". (2)", dot);
}

// The numbering applies only inside one folder. A file of the same name coming from elsewhere
// takes the place of the old one.
TEST_F(FileListTest, CopyFromAnotherFolderReplacesAndMoveLeavesNoSource) {
    writeFile(m_root + "/song.wav", "old");
    writeFile(m_src + "/song.wav", "new");
    writeFile(m_src + "/moved.wav", "m");
    ASSERT_EQ(0u, init());
    const ListItemHandle old = m_list.item("song.wav");
    m_observer.take();
    ListItemHandle out;
    ASSERT_EQ(0u, m_list.copy(m_src.c_str(), "song.wav", out, false));
    EXPECT_EQ("new", readFile(m_root + "/song.wav"));
    // The old item's slot was freed and refilled.
    EXPECT_EQ(old.index(), out.index());
    // Replacing is reported twice, whereas a numbered copy is reported once.
    EXPECT_EQ(2u, m_observer.take().size());
    ASSERT_EQ(0u, m_list.copy(m_src.c_str(), "moved.wav", out, true));
    EXPECT_FALSE(fs::exists(m_src + "/moved.wav"));
    EXPECT_EQ("m", readFile(m_root + "/moved.wav"));
    // Neither the replacing copy nor the move may leave an intermediate file.
    EXPECT_TRUE(tempFiles().empty());
}

// src holds no song.wav, so both the copy and the move fail at the source. The file of that name
// already in the list must survive with its content, its slot and its handle, and the observer
// hears nothing.
TEST_F(FileListTest, FailedCopyKeepsTheOldFileAndItem) {
    writeFile(m_root + "/song.wav", "old");
    ASSERT_EQ(0u, init());
    const ListItemHandle old = m_list.item("song.wav");
    const uint32 slots = m_list.size();
    m_observer.take();
    ListItemHandle out;
    EXPECT_EQ(kFail, m_list.copy(m_src.c_str(), "song.wav", out, false));
    EXPECT_EQ(kFail, m_list.copy(m_src.c_str(), "song.wav", out, true));
    EXPECT_EQ("old", readFile(m_root + "/song.wav"));
    EXPECT_EQ(old, m_list.item(old.index()));
    EXPECT_EQ(slots, m_list.size());
    // A failed copy leaves the result handle without an item, so a caller can test either the code
    // or the handle.
    EXPECT_FALSE(out.isValid());
    EXPECT_TRUE(m_observer.take().empty());
    EXPECT_TRUE(tempFiles().empty());
}

// Source and target are the same file here. A move that copied and then deleted its source, or
// cleared the target first, would lose it.
TEST_F(FileListTest, MoveOntoItselfThroughAnotherSpellingKeepsTheFile) {
    fs::create_directory(m_root + "/dir");
    writeFile(m_root + "/dir/f.wav", "keep");
    ASSERT_EQ(0u, init());
    ASSERT_EQ(0u, m_list.chDir("dir", true));
    ASSERT_EQ(0u, m_list.refresh());
    ASSERT_TRUE(m_list.item("f.wav").isValid());
    // "…/dir/" and "…/dir" name one folder, though the texts differ.
    const std::string spelled = m_list.currentDir() + "/";
    ListItemHandle out;
    // This answers 0, whereas a move with a null source folder is refused as a move within one
    // folder.
    ASSERT_EQ(0u, m_list.copy(spelled.c_str(), "f.wav", out, true));
    EXPECT_EQ("keep", readFile(m_root + "/dir/f.wav"));
    EXPECT_EQ("f.wav", out.fileName());
}

// With a limit of 3 the entries ".", ".." and a.wav fill the list. Even a copy that would only
// replace a.wav is refused then, with a code of its own.
TEST_F(FileListTest, FullListRefusesCopyAndDropsAddedReports) {
    writeFile(m_root + "/a.wav", "a");
    writeFile(m_src + "/a.wav", "b");
    ASSERT_EQ(0u, init(3));
    ASSERT_EQ(3u, m_list.itemNum());
    ListItemHandle out;
    EXPECT_EQ(0x80000001u, m_list.copy(m_src.c_str(), "a.wav", out, false));
    EXPECT_EQ(0x80000001u, m_list.makeDir("d"));
    m_observer.take();
    writeFile(m_root + "/new.wav", "n");
    // The check itself succeeds. The new file is dropped quietly, with neither an item nor a
    // notification.
    EXPECT_EQ(0u, m_list.cyclicCheck(0));
    EXPECT_FALSE(m_list.item("new.wav").isValid());
    EXPECT_TRUE(m_observer.take().empty());
}

TEST_F(FileListTest, RemoveFreesTheSlotAndDiskReportsAppend) {
    writeFile(m_root + "/a.wav", "a");
    writeFile(m_root + "/b.wav", "b");
    writeFile(m_src + "/c.wav", "c");
    ASSERT_EQ(0u, init());
    // Both the handle and the number of slots are kept from before the removal, to compare with
    // afterwards.
    const ListItemHandle a = m_list.item("a.wav");
    const uint32 slots = m_list.size();
    ASSERT_EQ(0u, m_list.remove(a));
    EXPECT_FALSE(fs::exists(m_root + "/a.wav"));
    // Slots do not move up, so the indices held in other handles stay right after a removal.
    EXPECT_EQ(slots, m_list.size());
    EXPECT_FALSE(m_list.item(a.index()).isValid());
    // The old handle no longer matches an item, so removing twice fails and does not hit whatever
    // fills the slot later.
    EXPECT_EQ(kFail, m_list.remove(a));
    // The watcher's report of the deletion finds no item.
    m_observer.take();
    EXPECT_EQ(0u, m_list.cyclicCheck(0));
    EXPECT_TRUE(m_observer.take().empty());
    // A file appearing on disk takes a new slot at the end.
    writeFile(m_root + "/d.wav", "d");
    EXPECT_EQ(0u, m_list.cyclicCheck(0));
    // The old size is the index of the first slot past the end. The new file lands there although
    // the slot of a.wav is free.
    EXPECT_EQ(slots, m_list.item("d.wav").index());
    // The next copy fills the freed slot.
    ListItemHandle out;
    ASSERT_EQ(0u, m_list.copy(m_src.c_str(), "c.wav", out, false));
    EXPECT_EQ(a.index(), out.index());
}

TEST_F(FileListTest, WatcherReportsReachTheObserver) {
    writeFile(m_root + "/a.wav", "a");
    ASSERT_EQ(0u, init());
    m_observer.take();
    // One file appears and another goes before the same check, so both changes must come out of a
    // single cyclicCheck.
    writeFile(m_root + "/b.wav", "b");
    fs::remove(m_root + "/a.wav");
    EXPECT_EQ(0u, m_list.cyclicCheck(7));
    const auto seen = m_observer.take();
    ASSERT_EQ(2u, seen.size());
    for (const auto& n : seen) {
        // An added file and a removed one are reported alike, with action 5 and no index. An
        // observer cannot tell them apart by these two values.
        EXPECT_EQ(5u, n.action);
        EXPECT_EQ(ListItemHandle::kNoIndex, n.index);
        EXPECT_EQ(&m_list, n.list);
    }
    EXPECT_FALSE(m_list.item("a.wav").isValid());
    EXPECT_TRUE(m_list.item("b.wav").isValid());
    writeFile(m_root + "/b.wav", "changed");
    EXPECT_EQ(0u, m_list.cyclicCheck(0));
    const auto modified = m_observer.take();
    // The number of reports for one rewrite is left open; only the first is looked at.
    ASSERT_FALSE(modified.empty());
    EXPECT_EQ(0u, modified[0].action);
    EXPECT_EQ("b.wav", modified[0].name);
    hlib_test::resetHooks();
    // A reason the list does not handle is answered by one debug break. It sends no notification
    // either: the single one taken below comes from the call after it.
    m_list.onDirStatusChanged(static_cast<FILECACHE::IVDirTreeCallback::ChangeReason>(9), "b.wav");
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("lib/DIVOzav/mmsf_FileList", hlib_test::debugBreaks()[0].file);
    // A change of the folder as a whole has no file name, so null must be accepted here.
    m_list.onDirStatusChanged(FILECACHE::IVDirTreeCallback::REASON_DIR_CHANGED, nullptr);
    const auto dir = m_observer.take();
    ASSERT_EQ(1u, dir.size());
    EXPECT_EQ(7u, dir[0].action);
    EXPECT_EQ(ListItemHandle::kNoIndex, dir[0].index);
}

// The slot stays and the name changes. As a handle holds both, the old one stops matching: it
// gives an empty name and cannot be used for a second rename, while the new handle has the same
// index.
TEST_F(FileListTest, RenameMovesTheHandle) {
    writeFile(m_root + "/a.wav", "a");
    ASSERT_EQ(0u, init());
    const ListItemHandle a = m_list.item("a.wav");
    ListItemHandle out;
    ASSERT_EQ(0u, m_list.rename(a, "b.wav", out));
    EXPECT_EQ(a.index(), out.index());
    EXPECT_EQ("b.wav", out.fileName());
    EXPECT_EQ("", m_list.fileName(a));
    EXPECT_EQ(kFail, m_list.rename(a, "c.wav", out));
    EXPECT_EQ("a", readFile(m_root + "/b.wav"));
    EXPECT_EQ(kFail, m_list.rename(out, nullptr, out));
}

// Inside sub, "." is sub itself and ".." is the root, so a remove, rename or attribute change let
// through would hit the folders that hold the list. The test tries each way and then checks that
// both folders, their modes and the files are as before.
TEST_F(FileListTest, DotsAndClimbingNamesAreRefused) {
    fs::create_directory(m_root + "/sub");
    writeFile(m_root + "/sub/f", "f");
    writeFile(m_root + "/a.wav", "a");
    writeFile(m_src + "/f", "outside");
    ASSERT_EQ(0u, init());
    ASSERT_EQ(0u, m_list.chDir("sub", true));
    ASSERT_EQ(0u, m_list.refresh());
    const ListItemHandle dot = m_list.item(".");
    const ListItemHandle dotdot = m_list.item("..");
    ASSERT_TRUE(dot.isValid());
    ASSERT_TRUE(dotdot.isValid());
    const auto modeOf = [](const std::string& p) { return fs::status(p).permissions(); };
    // Taken before the attempts, because setAttribute with read-only set would take write
    // permission from a folder.
    const auto rootMode = modeOf(m_root);
    const auto subMode = modeOf(m_root + "/sub");
    ListItemHandle out;
    for (const auto& h : {dot, dotdot}) {
        EXPECT_EQ(kFail, m_list.remove(h));
        EXPECT_EQ(kFail, m_list.rename(h, "renamed", out));
        EXPECT_EQ(kFail, m_list.setAttribute(h, true, false));
    }
    EXPECT_EQ(kFail, m_list.makeDir("../x"));
    EXPECT_EQ(kFail, m_list.makeDir(""));
    const ListItemHandle f = m_list.item("f");
    // This name climbs only after its first part: from sub, a/../../x ends up beside sub. A check
    // of the beginning alone would let it pass.
    EXPECT_EQ(kFail, m_list.rename(f, "a/../../x", out));
    EXPECT_EQ(kFail, m_list.rename(f, "", out));
    // The folder ".." does exist under src, so the refusal comes from the name and not from a
    // missing source.
    EXPECT_EQ(kFail, m_list.copy(m_src.c_str(), "..", out, false));
    EXPECT_EQ(kFail, m_list.copy(m_src.c_str(), "../f", out, false));
    EXPECT_EQ(kFail, m_list.copy(m_src.c_str(), "", out, false));
    EXPECT_TRUE(fs::is_directory(m_root + "/sub"));
    EXPECT_EQ("f", readFile(m_root + "/sub/f"));
    EXPECT_EQ("a", readFile(m_root + "/a.wav"));
    // The climbing names could have landed either in the root or one level above it, so both
    // places are checked.
    EXPECT_FALSE(fs::exists(m_root + "/x"));
    EXPECT_FALSE(fs::exists(m_tmp.file("x")));
    EXPECT_FALSE(fs::exists(m_root + "/renamed"));
    EXPECT_EQ(rootMode, modeOf(m_root));
    EXPECT_EQ(subMode, modeOf(m_root + "/sub"));
    // A "/" inside a name is kept.
    fs::create_directory(m_root + "/sub/inner");
    EXPECT_EQ(0u, m_list.rename(f, "inner/f", out));
    EXPECT_EQ("f", readFile(m_root + "/sub/inner/f"));
}

// Read-only takes away all write bits, and clearing it gives back the owner's alone: 0755 becomes
// 0555 and then 0755 again, 0644 becomes 0444 and then 0644. The execute bits must stay, since a
// folder without them cannot be entered.
TEST_F(FileListTest, SetAttributeKeepsSearchAndExecuteBits) {
    fs::create_directory(m_root + "/dir");
    writeFile(m_root + "/run", "#!");
    writeFile(m_root + "/plain", "p");
    ::chmod((m_root + "/dir").c_str(), 0755);
    ::chmod((m_root + "/run").c_str(), 0755);
    ::chmod((m_root + "/plain").c_str(), 0644);
    ASSERT_EQ(0u, init());
    // The mask drops the file type bits from st_mode, so folders and files compare with plain
    // permission values.
    const auto mode = [&](const char* name) {
        struct stat st;
        EXPECT_EQ(0, ::stat((m_root + "/" + name).c_str(), &st));
        return st.st_mode & 07777;
    };
    struct Case {
        const char* name;
        bool readOnly;
        unsigned expected;
    };
    // The rows build on one another: each starts from the mode the earlier ones left. The first
    // three clear read-only where it was not set and must change nothing.
    const std::vector<Case> cases = {
        {"dir", false, 0755}, {"run", false, 0755}, {"plain", false, 0644},
        {"dir", true, 0555},  {"run", true, 0555},  {"plain", true, 0444},
        {"dir", false, 0755}, {"run", false, 0755}, {"plain", false, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.readOnly ? " ro" : " rw"));
        const ListItemHandle h = m_list.item(c.name);
        ASSERT_EQ(0u, m_list.setAttribute(h, c.readOnly, false));
        EXPECT_EQ(c.expected, mode(c.name));
        // Both results start at the opposite of what is expected, so a getAttribute that wrote
        // nothing would fail the checks.
        bool ro = !c.readOnly;
        bool hidden = true;
        EXPECT_EQ(0u, m_list.getAttribute(h, ro, hidden));
        EXPECT_EQ(c.readOnly, ro);
        EXPECT_FALSE(hidden);
    }
    // Hidden is kept in the item only.
    const ListItemHandle plain = m_list.item("plain");
    ASSERT_EQ(0u, m_list.setAttribute(plain, false, true));
    bool ro = true;
    bool hidden = false;
    EXPECT_EQ(0u, m_list.getAttribute(plain, ro, hidden));
    EXPECT_TRUE(hidden);
    // An invalid handle fails and also clears the results: hidden was true just before.
    EXPECT_EQ(kFail, m_list.getAttribute(ListItemHandle(), ro, hidden));
    EXPECT_FALSE(ro);
    EXPECT_FALSE(hidden);
}

// Records the value that reaches setInfoPrm and then passes the call on to the base class. The
// override shows what setInfoStringPrm makes of its text, while answers and notifications stay
// those of FileList.
class InfoRecordingList : public FileList {
public:
    uint32 setInfoPrm(const ListItemHandle& h, const char* address, const unsigned int* indices, unsigned int count,
                      const HVariant& value, unsigned int option) override {
        // A std::string must not be built from a null pointer, so a value without text is recorded
        // under a visible marker.
        seenText = value.toString() != nullptr ? value.toString() : "<null>";
        // With true the length counts the ending zero, which is why an empty text gives 1 in the
        // test below.
        seenSize = value.getStringLength(nullptr, true);
        return FileList::setInfoPrm(h, address, indices, count, value, option);
    }
    std::string seenText;
    uint32 seenSize = 0;
};

// The plain list stores no information and answers failure or false to the calls tried here, but
// some of them still notify. A caller cannot take the failure code as a sign that observers heard
// nothing.
TEST_F(FileListTest, InformationAndLoadAnswers) {
    writeFile(m_root + "/a.wav", "a");
    InfoRecordingList list;
    ASSERT_EQ(0u, list.initialize("t", m_fields, m_root.c_str(), 500, false, &m_observer, nullptr, false));
    const ListItemHandle a = list.item("a.wav");
    m_observer.take();
    // A null text goes on as an empty string, not as a null value.
    EXPECT_EQ(kFail, list.setInfoStringPrm(a, "Name", nullptr, 0, nullptr, 0));
    EXPECT_EQ("", list.seenText);
    EXPECT_EQ(1u, list.seenSize);
    auto seen = m_observer.take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(0u, seen[0].action);
    EXPECT_EQ(a.index(), seen[0].index);
    // Without an address the call is dropped earlier, and no notification goes out.
    EXPECT_EQ(kFail, list.setInfoPrm(a, nullptr, nullptr, 0, HVariant(1), 0));
    EXPECT_TRUE(m_observer.take().empty());
    EXPECT_EQ(kFail, list.load(a, nullptr, nullptr, nullptr, 42));
    seen = m_observer.take();
    // A load that fails still sends a start and a second notification, in that order. The last
    // argument, 42, comes back in the second as its value.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1u, seen[0].action);
    EXPECT_EQ(2u, seen[1].action);
    EXPECT_EQ(42u, seen[1].value);
    EXPECT_EQ(a.index(), seen[1].index);
    EXPECT_EQ(kFail, list.beginEditPrm(a));
    EXPECT_EQ(kFail, list.endEditPrm(a, "x"));
    HVariant v;
    EXPECT_EQ(kFail, list.getInfoPrm(a, "x", nullptr, 0, v, 0));
    EXPECT_FALSE(list.isDirty(a, 0, true));
    EXPECT_FALSE(list.lastFileItem().isValid());
    EXPECT_EQ(kFail, list.saveProject("d", "n", "c", "o", nullptr, nullptr, nullptr, 0, 0));
}

// The result is kFail whether or not the time was read, so the only sign of success is that the
// structure was written.
TEST_F(FileListTest, DateTimeAnswersFailureEvenWhenWritten) {
    writeFile(m_root + "/a.wav", "a");
    ASSERT_EQ(0u, init());
    const ListItemHandle a = m_list.item("a.wav");
    // A year of 1 and fields of 99 cannot come from a new file, so any value left in place is
    // noticed.
    FILECACHE::FileAccessor::DateTime out{1, 99, 99, 99, 99, 99};
    EXPECT_EQ(kFail, m_list.dateTime(ListItemHandle(), out, false));
    // For an invalid handle the structure is left alone.
    EXPECT_EQ(1u, out.year);
    EXPECT_EQ(kFail, m_list.dateTime(a, out, false));
    EXPECT_GE(out.year, 2000u);
    // Filled again so that the call with true is judged by what it writes itself, not by what the
    // first call left.
    out = {1, 99, 99, 99, 99, 99};
    EXPECT_EQ(kFail, m_list.dateTime(a, out, true));
    EXPECT_GE(out.year, 2000u);
    EXPECT_LE(out.year, 3000u);
    EXPECT_GE(out.month, 1u);
    EXPECT_LE(out.month, 12u);
    EXPECT_LE(out.hour, 23u);
}

// An invalid handle equals nothing, not even another invalid one, so comparing with an empty
// handle is no test for emptiness; isValid() is. A refused set() keeps the earlier index and name:
// after the two failures the handle is still 3 and "a".
TEST(ListItemHandle, SetClearAndEquality) {
    ListItemHandle h;
    EXPECT_FALSE(h.isValid());
    EXPECT_FALSE(h == ListItemHandle());
    EXPECT_TRUE(h != ListItemHandle());
    EXPECT_EQ(0u, h.set(3, "a"));
    EXPECT_EQ(kFail, h.set(ListItemHandle::kNoIndex, "b"));
    EXPECT_EQ(kFail, h.set(4, ""));
    EXPECT_EQ(3u, h.index());
    EXPECT_EQ("a", h.fileName());
    EXPECT_TRUE(h == ListItemHandle(3, "a"));
    // Names compare with their case here, although the extension filter ignores it.
    EXPECT_FALSE(h == ListItemHandle(3, "A"));
    EXPECT_EQ(0u, h.clear());
    EXPECT_FALSE(h.isValid());
}

// Letters are folded to lower case, not upper: "Z" sorts after "[" because z (0x7a) lies above it,
// while Z itself (0x5a) lies just below. The byte 0xe9 sorts after "a", so bytes compare as
// unsigned.
TEST(LowerCompare, Table) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const std::vector<Case> cases = {
        {"wav", "WAV", 0}, {"Wav", "wAv", 0}, {"a", "b", -1}, {"B", "a", 1}, {"ab", "a", 1},
        {"", "", 0},       {"", "a", -1},     {"\xe9", "a", 1}, {"[", "a", -1}, {"Z", "[", 1},
    };
    for (const auto& c : cases) {
        const int r = DIVOZAV::lowerCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is promised.
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
}

// Overrides nothing, so the answers tested are those of the base class.
class CountingLoader : public DIVOZAV::SelectedItemLoader {};

// The registration is static and holds one loader. A null pointer is refused without using up the
// place, the first real loader gets it, and a second is refused while the first stays.
TEST(SelectedItemLoader, BaseAnswersAndSingleRegistration) {
    EXPECT_TRUE(DIVOZAV::SelectedItemLoader::m_UnpackPatternMap.empty());
    CountingLoader first;
    CountingLoader second;
    std::string dir = "keep";
    EXPECT_EQ(kFail, first.getTemporaryDirectory(dir));
    // A failed call leaves the caller's string as it was.
    EXPECT_EQ("keep", dir);
    EXPECT_EQ(0x80000001u, DIVOZAV::SelectedItemLoader::registerModelDependentInstance(nullptr));
    EXPECT_EQ(0u, DIVOZAV::SelectedItemLoader::registerModelDependentInstance(&first));
    EXPECT_EQ(0x80000001u, DIVOZAV::SelectedItemLoader::registerModelDependentInstance(&second));
    EXPECT_EQ(&first, DIVOZAV::SelectedItemLoader::getInstance());
}

// What the file lists see in a running system: a broker nobody initialised. The class keeps its
// semaphore for the process, so a fresh child shows the state before the first initialize.
int answersWithoutBroker() {
    DIVOZAV::FieldCollectionForKRVa fields;
    // Must come before initialize: finalize fails while there is nothing to release, and the same
    // call succeeds at the end.
    EXPECT_EQ(0x80000000u, DIVOZAV::FieldCollectionForKRVa::finalize());
    EXPECT_EQ(0u, DIVOZAV::FieldCollectionForKRVa::initialize());
    // Runs up to 18, the very number fieldNum() gives, so an id equal to the count is asked for
    // too. With no broker each one is null, while the names and ids in fieldInfo can still be
    // read.
    for (unsigned int id = 0; id < 19; ++id) {
        EXPECT_EQ(nullptr, fields.field(id)) << id;
    }
    EXPECT_EQ(4u, fields.fieldInfo(4).id);
    EXPECT_STREQ("StaticSetup", fields.fieldInfo(4).name);
    EXPECT_EQ(18u, fields.fieldNum());
    EXPECT_EQ(0u, fields.releaseAll());
    EXPECT_EQ(0u, DIVOZAV::FieldCollectionForKRVa::finalize());
    EXPECT_EQ(0u, DIVOZAV::flushStorage());
    // Failed checks in the child process do not reach the parent by themselves, so they are turned
    // into the exit code.
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(FieldCollectionForKRVa, AnswersWithoutBroker) {
    // In this style the child runs the test program anew and does not go on from a plain fork, so
    // state left by earlier tests is not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(answersWithoutBroker()), ::testing::ExitedWithCode(0), "");
}

} // namespace
