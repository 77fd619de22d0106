// The scene list on the real object component: slots, scene and undo files, the lines it prints
// and the scene queries.
#include "dbgc_stdapi.h"
#include "hosc_IOscParameterCallback.h"
#include "oak_OakOscParameter.h"
#include "oak_OakSendMessageFunc.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_SceneInfoDatabase.h"
#include "pdb_PresetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using oak_test::kVelum;
// The code the tests compare with for a refusal. Other failures can carry other codes, such as the
// 0x80000008 of a refused capture further down, so a check that accepts any failure uses
// HLIB_FAILED instead.
constexpr uint32 kFail = 0x80000000u;

// An OSC server side that takes every notice and does nothing with it.
struct QuietOscCallback : HOSC::IOscParameterCallback {
    uint32 onParameterChanged(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirty(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onSnapshotChanged(uint8, std::string const&, uint32, SSChangeReason) override { return 0; }
    uint32 onSnapshotChanged(uint8, std::string const&, std::string const&, SSChangeReason) override { return 0; }
};


// Takes everything the debug print sends.
class Channel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return 0; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char*, unsigned int, unsigned int* received) override {
        *received = 0;
        return 0;
    }
    // Takes the whole block at once and reports its full size as sent. Blocks are joined without a
    // separator, so the tests compare the running text, line ends included.
    uint32 send(unsigned char const* data, unsigned int size, unsigned int* sent) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_text.append(reinterpret_cast<char const*>(data), size);
        *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }
    // The swap returns the text and empties the buffer under one lock, so a check sees just what
    // was printed since the previous take().
    std::string take() {
        std::lock_guard<std::mutex> g(m_mutex);
        std::string out;
        out.swap(m_text);
        return out;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

// The console output is registered once per process, on the first call, and the static object
// lives on after the fixtures because the debug print keeps using it. The expectation runs on
// later calls too, so a failed registration shows up in the tests that read the channel.
Channel& channel() {
    static Channel c;
    static bool const added = [] {
        (void)dbgSetDbgMode(1);
        return dbgAddLowIO(c) == 0;
    }();
    EXPECT_TRUE(added);
    return c;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names in a folder, temporary files of the state-file writer left out.
std::set<std::string> listing(std::string const& folder) {
    // The directory iterator has no defined order, so a set is needed for comparing two listings.
    // The type of an entry is not checked, so a subfolder is listed by its name like a file.
    std::set<std::string> out;
    for (auto const& e : fs::directory_iterator(folder)) {
        std::string const n = e.path().filename().string();
        if (n.find(".tmp~") == std::string::npos) {
            out.insert(n);
        }
    }
    return out;
}

// Gives a test its own scene and undo folders under a fresh temporary root, and a list initialized
// on them. The static helpers read and write the database directly instead of asking the list, so
// they show what the list really stored there.
class SceneListTest : public oak_test::SceneInfoDatabase {
protected:
    void SetUp() override {
        SceneInfoDatabase::SetUp();
        char root[] = "/tmp/oak_scenes_XXXXXX";
        // mkdtemp replaces the X's in place, so the template must be a writable array and the path
        // is taken from it after the call.
        ASSERT_NE(nullptr, mkdtemp(root));
        m_root = root;
        m_scenes = m_root + "/SnapshotNTV/3";
        m_undo = m_root + "/Backup/3";
        fs::create_directories(m_scenes);
        fs::create_directories(m_undo);
        // Drops text left by an earlier test, so that the check two lines below covers what
        // initialize() prints and nothing older. It also registers the channel if no test has done
        // so yet.
        channel().take();
        ASSERT_EQ(0u, m_list.initialize(kVelum, m_scenes.c_str(), m_undo.c_str()));
        EXPECT_EQ(channel().take(), "");
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so the base tear-down runs even when the
        // folder cannot be removed.
        fs::remove_all(m_root, ec);
        SceneInfoDatabase::TearDown();
    }

    static std::string slotText(char const* address, uint32 slot) {
        return OAK::toStr(stored(address, slot));
    }
    static std::string number(uint32 slot) { return slotText("SceneList/Bank/Info/SceneNumber", slot); }
    static std::string fileName(uint32 slot) { return slotText("SceneList/Bank/Info/FileName", slot); }
    static std::string title(uint32 slot) { return slotText("SceneStatus/Bank/Info/Title", slot); }
    static std::string comment(uint32 slot) { return slotText("SceneStatus/Bank/Info/Comment", slot); }
    static std::string last() { return slotText("Scene/Last/SceneNumber", 0); }
    // The result code is dropped, so a caller judges the value alone.
    static HVariant stored(char const* address, uint32 x) {
        HVariant v;
        (void)db().getVariant(v, db().getAddressId(PDB::UniqId(kVelum), address), x, 0, nullptr, 0);
        return v;
    }

    // Fills a slot directly, as a unit or a project would, without a file.
    static void fill(uint32 slot, std::string const& num, std::string const& file) {
        // Number and file name are the two texts written. Title, comment and protection of the
        // slot keep their old values, and an empty number marks the slot as free. A failing
        // assertion leaves this helper, not the test that called it.
        PDB::UniqId const uid(kVelum);
        ASSERT_FALSE(HLIB_FAILED(db().setString(db().getAddressId(uid, "SceneList/Bank/Info/SceneNumber"),
                                                slot, 0, num.c_str(), 255)));
        ASSERT_FALSE(HLIB_FAILED(db().setString(db().getAddressId(uid, "SceneList/Bank/Info/FileName"), slot,
                                                0, file.c_str(), 255)));
    }

    // The six can-do flags in table order.
    static std::string canDo() {
        // Read from left to right the digits are update, duplicate, recall, recall undo, update
        // undo and file undo. "111010", for example, says that the first three are possible and
        // that an overwrite can be undone, while there is no recall, delete or duplicate to undo.
        std::string out;
        for (char const* n :
             {"Scene/Status/CanUpdate", "Scene/Status/CanDuplicate", "Scene/Status/CanRecall",
              "Scene/Status/CanRecallUndo", "Scene/Status/CanUpdateUndo", "Scene/Status/CanFileUndo"}) {
            out += OAK::toBoolFromVariant(stored(n, 0)) ? '1' : '0';
        }
        return out;
    }

    // One scene value to tell contents apart.
    static void setName(char const* v) {
        ASSERT_FALSE(HLIB_FAILED(
            db().setString(db().getAddressId(PDB::UniqId(kVelum), "OBA/Label/Name"), 4, 0, v, 255)));
    }
    static std::string name() { return OAK::toStr(stored("OBA/Label/Name", 4)); }

    // The value a scene file holds for that element, and its title; empty when it does not load.
    std::string fileContent(std::string const& file) const {
        // The file is loaded through a PresetData of its own, and its title is what comes back. A
        // file that loads with an empty title gives "title=", which differs from the "" of a
        // failed load.
        PDB::PresetData p;
        if (HLIB_FAILED(p.initialize("Velum", 0, 0, "", PDB::PresetContentsList(), PDB::ImportAttr(0),
                                     m_scenes.c_str())) ||
            HLIB_FAILED(p.load(file.c_str()))) {
            return "";
        }
        HVariant t;
        (void)p.info().getVariant(t, p.info().getAddressId(PDB::UniqId(0), "Info/Title"), 0, 0, nullptr, 0);
        return "title=" + OAK::toStr(t);
    }

    std::set<std::string> scenes() const { return listing(m_scenes); }
    std::set<std::string> undos() const { return listing(m_undo); }

    std::string m_root;
    std::string m_scenes;
    std::string m_undo;
    OAK::SceneList m_list;
};

TEST_F(SceneListTest, EmptyListThenStoreNewAndOverwriteWithUndo) {
    // With no scene stored, nothing can be updated, duplicated, recalled or undone.
    EXPECT_EQ(canDo(), "000000");
    // The flag asks for the echo line with the number. The error line does not depend on it: other
    // tests pass false and still get the error.
    EXPECT_EQ(m_list.recall("777.77", true, nullptr), kFail);
    EXPECT_EQ(channel().take(), "[XW] recall [777.77]\n[XW] ... error no scene [777.77]\n");
    EXPECT_EQ(OAK::getValidSceneNum(kVelum), 0u);

    setName("first");
    ASSERT_EQ(0u, m_list.store("777.77", "T1", "C1", true));
    std::string const file = fileName(0);
    // 32 hexadecimal digits and the extension make 37 characters, which fits the 40 bytes of a
    // file name slot.
    EXPECT_TRUE(std::regex_match(file, std::regex("[0-9A-F]{32}\\.vlms"))) << file;
    EXPECT_EQ(channel().take(), "[XW] store [777.77] [T1] [C1]\n[XW] stored to [0] filename [" + file +
                                    "] errcode(0x00000000)\n");
    EXPECT_EQ(number(0), "777.77");
    EXPECT_EQ(title(0), "T1");
    EXPECT_EQ(comment(0), "C1");
    EXPECT_EQ(last(), "777.77");
    EXPECT_EQ(scenes(), std::set<std::string>{file});
    EXPECT_TRUE(undos().empty());
    // A store to a new number replaces nothing, so it enables the first three flags and leaves the
    // undo flags at 0.
    EXPECT_EQ(canDo(), "111000");
    EXPECT_EQ(fileContent(file), "title=T1");

    // The same number again: same slot and file, the old content kept as undo.
    setName("second");
    ASSERT_EQ(0u, m_list.store("777.77", "T2", "C2", false));
    EXPECT_EQ(channel().take(), "");
    EXPECT_EQ(fileName(0), file);
    EXPECT_EQ(number(1), "");
    EXPECT_EQ(title(0), "T2");
    EXPECT_EQ(undos(), std::set<std::string>{"storeUndo"});
    // The list remembers which slot the undo file belongs to, here slot 0. updateUndo() needs this
    // to know where the old content goes back.
    EXPECT_EQ(m_list.storeUndoIndex(), 0u);
    EXPECT_EQ(canDo(), "111010");
    EXPECT_EQ(fileContent(file), "title=T2");

    // The undo brings back the file, the title and the comment together, and uses up the undo
    // file. That is why the flag for it drops to 0 again.
    ASSERT_EQ(0u, m_list.updateUndo(false, true));
    EXPECT_EQ(channel().take(), "[XW] updateUndo for (0)[" + file + "]\n");
    EXPECT_EQ(fileContent(file), "title=T1");
    EXPECT_EQ(title(0), "T1");
    EXPECT_EQ(comment(0), "C1");
    EXPECT_TRUE(undos().empty());
    EXPECT_EQ(canDo(), "111000");
    // The database still holds "second" at this point, so reading "first" after the recall proves
    // that the restored file carries the old scene values as well as the old title.
    ASSERT_EQ(0u, m_list.recall("777.77", false, nullptr));
    EXPECT_EQ(name(), "first");

    // The undo is one step deep, so a second one is refused. This refusal prints its headline even
    // though the print flag is false.
    EXPECT_EQ(m_list.updateUndo(false, false), kFail);
    EXPECT_EQ(channel().take(),
              "[XW] updateUndo\n[XW] ... error can't updateUndo, Scene Overwrite has not executed\n");
}

TEST_F(SceneListTest, ProtectedSceneRefusesStoreDeleteAndDuplicate) {
    ASSERT_EQ(0u, m_list.store("1.00", "A", "a", false));
    ASSERT_EQ(0u, m_list.store("2.00", "B", "b", false));
    ASSERT_EQ(0u, m_list.setProtect("1.00", 1));
    EXPECT_TRUE(OAK::toBoolFromVariant(stored("SceneStatus/Bank/Info/Protect", 0)));
    std::set<std::string> const files = scenes();
    // The bytes are captured after setProtect(), because protecting a scene rewrites its file: the
    // flag is read back from there by the refresh at the end of this test.
    std::string const before = slurp(m_scenes + "/" + fileName(0));
    channel().take();

    // Protection covers three ways of losing the scene: overwriting it, deleting it and
    // duplicating another scene over it. Using it as the source of a duplicate stays allowed,
    // which the duplicate test shows.
    EXPECT_EQ(m_list.store("1.00", "X", "x", false), kFail);
    EXPECT_EQ(m_list.remove("1.00", false), kFail);
    EXPECT_EQ(m_list.duplicate("2.00", "1.00", "X", "x", false), kFail);
    EXPECT_EQ(channel().take(), "[XW] ... error can't update, Scene is protected\n"
                                "[XW] ... error can't delete, Scene is protected\n"
                                "[XW] ... error can't duplicate, Dest scene is protected\n");
    EXPECT_EQ(slurp(m_scenes + "/" + fileName(0)), before);
    EXPECT_EQ(scenes(), files);
    EXPECT_TRUE(undos().empty());
    EXPECT_EQ(title(0), "A");
    EXPECT_FALSE(m_list.canDeleteWithSelectedScene("1.00"));
    EXPECT_TRUE(m_list.canDeleteWithSelectedScene("2.00"));

    // The current scene ("2.00") is not protected; once it is, it cannot be updated.
    EXPECT_TRUE(m_list.canUpdateWithLastScene());
    ASSERT_EQ(0u, m_list.setProtect("2.00", 1));
    // The first digit falls to 0 because the current scene is now protected. Duplicate and recall
    // do not change it, so they stay possible.
    EXPECT_EQ(canDo(), "011000");
    // The flag survives in the file.
    ASSERT_EQ(0u, m_list.refresh());
    EXPECT_TRUE(OAK::toBoolFromVariant(stored("SceneStatus/Bank/Info/Protect", 1)));
}

TEST_F(SceneListTest, FullSlotsLowestFreeSlotAndExactNumbers) {
    // Scene numbers are compared as text, not as values: "1.0" and "1.00" are two scenes with two
    // slots and two files.
    ASSERT_EQ(0u, m_list.store("1.0", "", "", false));
    ASSERT_EQ(0u, m_list.store("1.00", "", "", false));
    EXPECT_EQ(number(0), "1.0");
    EXPECT_EQ(number(1), "1.00");
    EXPECT_NE(fileName(0), fileName(1));
    // Two stored scenes and the 998 slots filled here, 2 to 999, give the 1000 that the next check
    // expects. Writing the slots directly avoids 998 scene files.
    for (uint32 s = 2; s < OAK::SceneList::kSlotNum; ++s) {
        fill(s, "n" + std::to_string(s), "F" + std::to_string(s) + ".vlms");
    }
    EXPECT_EQ(OAK::getValidSceneNum(kVelum), 1000u);
    std::set<std::string> const files = scenes();
    EXPECT_EQ(m_list.store("new", "", "", false), kFail);
    EXPECT_EQ(m_list.duplicate("1.0", "new", "", "", false), kFail);
    // A refusal for lack of a slot must come without a trace: neither a new scene file nor an undo
    // file may be left.
    EXPECT_EQ(scenes(), files);
    EXPECT_TRUE(undos().empty());

    // Slot 3 freed: the next new scene goes there.
    fill(3, "", "");
    ASSERT_EQ(0u, m_list.store("new", "t", "c", false));
    EXPECT_EQ(number(3), "new");
    EXPECT_EQ(title(3), "t");
    EXPECT_EQ(OAK::getValidSceneNum(kVelum), 1000u);
}

TEST_F(SceneListTest, RecallRecallUndoAndTheCurrentScene) {
    setName("A");
    ASSERT_EQ(0u, m_list.store("777.77", "", "", false));
    setName("B");
    ASSERT_EQ(0u, m_list.store("888.88", "", "", false));
    // This value is in no scene file. It can come back later only from the recall undo, which has
    // to keep the state from before the recall.
    setName("edited");
    int calls = 0;
    channel().take();
    // The callback is part of the recall: it runs once, and its result counts. 0 lets the recall
    // succeed, while the failing callback further down makes the recall return a failure.
    ASSERT_EQ(0u, m_list.recall("777.77", true, [&] {
        ++calls;
        return 0u;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(name(), "A");
    EXPECT_EQ(last(), "777.77");
    std::string const lines = channel().take();
    // The lap time differs from run to run, so the lines are matched by pattern, and the pattern
    // also accepts a negative time.
    EXPECT_TRUE(
        std::regex_match(lines, std::regex("\\[XW\\] recall \\[777\\.77\\]\n\\[XW\\] recall file \\[" +
                                           fileName(0) + "\\]\nlap time\\[1\\] -?[0-9]+\\[ms\\]\n")))
        << lines;
    EXPECT_EQ(canDo(), "111100");

    // The recall undo works as a swap. The first call brings back "edited" with 888.88 as the
    // current scene, and the second returns to "A" with 777.77, so the state that was left is kept
    // for the next call.
    ASSERT_EQ(0u, m_list.recallUndo(false, true));
    EXPECT_EQ(channel().take(), "[XW] recallUndo\n");
    EXPECT_EQ(name(), "edited");
    EXPECT_EQ(last(), "888.88");
    ASSERT_EQ(0u, m_list.recallUndo(false, false));
    EXPECT_EQ(name(), "A");
    EXPECT_EQ(last(), "777.77");

    // Storing the current scene keeps the recall undo, storing another one clears it.
    ASSERT_EQ(0u, m_list.store("777.77", "", "", false));
    EXPECT_TRUE(m_list.canRecallUndo());
    ASSERT_EQ(0u, m_list.store("888.88", "", "", false));
    EXPECT_FALSE(m_list.canRecallUndo());
    // The recall undo is gone, and the overwrite of 888.88 has left a store undo, which sets the
    // fifth digit.
    EXPECT_EQ(canDo(), "111010");
    EXPECT_EQ(m_list.recallUndo(false, false), kFail);
    EXPECT_EQ(channel().take(), "[XW] ... error can't RecallUndo, RecallUndo buffer is not cached\n");

    // The recall-safe elements keep their values; a failing callback fails the recall.
    setName("safe");
    ASSERT_EQ(0u, OAK::sendMessageSetRecallSafe(kVelum, 1));
    EXPECT_EQ(m_list.recall("777.77", false, [] { return kFail; }), kFail);
    EXPECT_EQ(channel().take(), "[XW] ... error can't recall [" + fileName(0) + "]\n");
    // The recall returned a failure, and the element also kept "safe" because recall safe was on.
    // The setting is switched off again before the probe.
    EXPECT_EQ(name(), "safe");
    EXPECT_EQ(0u, OAK::setRecallSafe(kVelum, 0));

    // The probe.
    OAK::dbg_startRecall();
    EXPECT_TRUE(OAK::dbg_isRecalling());
    // With false the lap prints nothing. The total time appears when the recall ends.
    OAK::dbg_lapRecall(2, false);
    EXPECT_EQ(channel().take(), "");
    OAK::dbg_endRecall();
    EXPECT_FALSE(OAK::dbg_isRecalling());
    EXPECT_TRUE(std::regex_match(channel().take(), std::regex("recall time [0-9]+\\[ms\\]\n")));
}

TEST_F(SceneListTest, DeleteThenFileUndoAndDeletingTheCurrentScene) {
    ASSERT_EQ(0u, m_list.store("1.00", "T1", "C1", false));
    ASSERT_EQ(0u, m_list.store("2.00", "T2", "C2", false));
    std::string const file = fileName(0);
    channel().take();
    ASSERT_EQ(0u, m_list.remove("1.00", true));
    // With the flag set, a delete prints the scene number first and then the file that it removes
    // from the folder.
    EXPECT_EQ(channel().take(), "[XW] remove(deleteScene) [1.00]\n[XW] remove file [" + file + "]\n");
    EXPECT_EQ(number(0), "");
    EXPECT_EQ(fileName(0), "");
    EXPECT_EQ(title(0), "");
    EXPECT_EQ(scenes(), std::set<std::string>{fileName(1)});
    EXPECT_EQ(undos(), std::set<std::string>{"removeUndo"});
    // fileUndo() serves both delete and duplicate, so the list records which came last. A delete
    // sets 1, and undoing it returns the value to 0.
    EXPECT_EQ(m_list.lastFileOperation(), 1u);
    EXPECT_EQ(canDo(), "111001");

    // The scene returns to its old slot under its old file name, with title and comment. It is not
    // stored as a new scene, which would have got a new file name.
    ASSERT_EQ(0u, m_list.fileUndo(false, true));
    EXPECT_EQ(channel().take(), "[XW] ... deleteUndo: restore[1.00] [" + file + "]\n");
    EXPECT_EQ(number(0), "1.00");
    EXPECT_EQ(fileName(0), file);
    EXPECT_EQ(title(0), "T1");
    EXPECT_EQ(comment(0), "C1");
    EXPECT_TRUE(undos().empty());
    EXPECT_EQ(m_list.lastFileOperation(), 0u);
    EXPECT_EQ(canDo(), "111000");

    // The current scene goes: the last number names a missing scene, which a store makes anew.
    ASSERT_EQ(0u, m_list.remove("2.00", false));
    EXPECT_EQ(last(), "2.00");
    EXPECT_EQ(canDo(), "111001");
    bool edited = true;
    std::string current;
    // The query succeeds although no slot holds "2.00" any more. It reports the last number as it
    // is and does not look it up in the list.
    EXPECT_EQ(0u, OAK::getCurrentSnapshot(kVelum, current, edited));
    EXPECT_EQ(current, "2.00");
}

TEST_F(SceneListTest, DuplicateOverAndToNewThenUndo) {
    ASSERT_EQ(0u, m_list.store("1.00", "T1", "C1", false));
    ASSERT_EQ(0u, m_list.store("2.00", "T2", "C2", false));
    std::string const src = fileName(0);
    std::string const dest = fileName(1);
    channel().take();
    // The destination keeps its slot and its file name, and the content behind that name is
    // replaced. Title and comment come from the arguments, so the file reads "D" and not the
    // source's "T1".
    ASSERT_EQ(0u, m_list.duplicate("1.00", "2.00", "D", "d", true));
    EXPECT_EQ(channel().take(), "[XW] duplicate [1.00]->[2.00] Title=D Comment=d\n"
                                "[XW]          Overwrite (0)->(1) filename from [" +
                                    src + "] to [" + dest + "]\n");
    EXPECT_EQ(fileName(1), dest);
    EXPECT_EQ(title(1), "D");
    EXPECT_EQ(fileContent(dest), "title=D");
    EXPECT_EQ(undos(), std::set<std::string>{"copyUndo"});
    EXPECT_EQ(canDo(), "111001");

    // The content that was overwritten comes back from copyUndo into slot 1, along with its title
    // and comment.
    ASSERT_EQ(0u, m_list.fileUndo(false, false));
    EXPECT_EQ(fileContent(dest), "title=T2");
    EXPECT_EQ(title(1), "T2");
    EXPECT_EQ(comment(1), "C2");
    EXPECT_TRUE(undos().empty());

    // To a new number from a protected source: the copy shows its new title and is not protected,
    // also after a refresh from the files; no undo.
    ASSERT_EQ(0u, m_list.setProtect("1.00", 1));
    ASSERT_EQ(0u, m_list.duplicate("1.00", "3.00", "N", "n", false));
    EXPECT_EQ(number(2), "3.00");
    // The index names the new slot even though nothing was overwritten. It is therefore no sign
    // that an undo exists: canFileUndo() is false and fileUndo() is refused below.
    EXPECT_EQ(m_list.copyUndoIndex(), 2u);
    ASSERT_EQ(0u, m_list.refreshSceneStatus(kVelum));
    EXPECT_EQ(title(2), "N");
    EXPECT_EQ(comment(2), "n");
    EXPECT_FALSE(OAK::toBoolFromVariant(stored("SceneStatus/Bank/Info/Protect", 2)));
    EXPECT_EQ(scenes().size(), 3u);
    EXPECT_FALSE(m_list.canFileUndo());
    channel().take();
    EXPECT_EQ(m_list.fileUndo(false, false), kFail);
    EXPECT_EQ(channel().take(),
              "[XW] duplicateUndo\n[XW] ... error can't duplicateUndo, Duplicate has not executed\n");
    // Source and destination must differ and the source must exist. Both refusals print their
    // reason without the echo line, since the flag is false.
    EXPECT_EQ(m_list.duplicate("1.00", "1.00", "", "", false), kFail);
    EXPECT_EQ(m_list.duplicate("9.00", "4.00", "", "", false), kFail);
    EXPECT_EQ(channel().take(), "[XW] ... error can't duplicate, Src and Dest scene are the same\n"
                                "[XW] ... error can't duplicate, Src scene not found\n");
}

TEST_F(SceneListTest, FileUndoWithNothingToUndo) {
    EXPECT_EQ(m_list.fileUndo(true, false), kFail);
    EXPECT_EQ(m_list.fileUndo(false, true), kFail);
    std::string const line =
        "[XW] fileUndo\n[XW] ... error can't fileUndo, Neither Delete nor Duplicate has executed\n";
    // Both calls print the same two lines whichever flag is true, so the expected text is the line
    // twice.
    EXPECT_EQ(channel().take(), line + line);
    EXPECT_EQ(m_list.removeUndo(false, false), kFail);
    EXPECT_EQ(channel().take(),
              "[XW] deleteUndo\n[XW] ... error can't deleteUndo, Delete has not executed\n");
}

TEST_F(SceneListTest, TitleWhoseSaveFailsStaysUnchanged) {
    ASSERT_EQ(0u, m_list.store("1.00", "old", "c", false));
    struct rlimit saved {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    // By default a write beyond the file size limit raises SIGXFSZ, which ends the process. With
    // the signal ignored the write returns an error instead, and the save can fail in the ordinary
    // way.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Just the soft limit is lowered, because a process without privileges can raise that one
    // again up to the hard limit. 100 bytes is too little for a scene file, so the save breaks
    // off.
    small.rlim_cur = 100;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    uint32 const r = m_list.setTitle("1.00", "new");
    // The limit goes back before the checks, so that neither the test output nor the later saves
    // run into it.
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(HLIB_FAILED(r)) << std::hex << r;
    EXPECT_EQ(title(0), "old");
    // Slot and file must agree after the failure: both still say "old", so the failed save did not
    // cut the existing file short.
    EXPECT_EQ(fileContent(fileName(0)), "title=old");

    ASSERT_EQ(0u, m_list.setTitle("1.00", "new"));
    ASSERT_EQ(0u, m_list.setComment("1.00", "comment"));
    EXPECT_EQ(title(0), "new");
    EXPECT_EQ(fileContent(fileName(0)), "title=new");
    EXPECT_EQ(m_list.setTitle("9.99", "x"), kFail);
}

TEST_F(SceneListTest, Queries) {
    // Filled slots 1, 4 and 7 with gaps between them separate the position in the list from the
    // slot. Scenes are counted from 1 over the filled slots: the 2nd is "b" in slot 4, the 3rd is
    // "c" in slot 7, and there is no 4th.
    fill(0, "", "");
    fill(1, "a", "A.vlms");
    fill(4, "b", "B.vlms");
    fill(7, "c", "C.vlms");
    EXPECT_EQ(OAK::getValidSceneNum(kVelum), 3u);
    std::string n = "kept";
    EXPECT_EQ(OAK::getSnapshotNo(kVelum, 2, n), 0u);
    EXPECT_EQ(n, "b");
    EXPECT_EQ(OAK::getSnapshotNo(kVelum, 3, n), 0u);
    EXPECT_EQ(n, "c");
    n = "kept";
    EXPECT_EQ(OAK::getSnapshotNo(kVelum, 4, n), kFail);
    // A failed query leaves the caller's string untouched. The texts set before the calls are
    // there to show it.
    EXPECT_EQ(n, "kept");

    ASSERT_FALSE(HLIB_FAILED(db().setString(
        db().getAddressId(PDB::UniqId(kVelum), "SceneStatus/Bank/Info/Title"), 4, 0, "TB", 255)));
    std::string t = "t";
    std::string c = "c";
    EXPECT_EQ(OAK::getSnapshotInfo(kVelum, "b", t, c), 0u);
    EXPECT_EQ(t, "TB");
    // An empty comment is an answer too: it replaces the "c" that was there before the call.
    EXPECT_EQ(c, "");
    t = "t";
    EXPECT_EQ(OAK::getSnapshotInfo(kVelum, "zz", t, c), kFail);
    EXPECT_EQ(t, "t");

    bool edited = true;
    std::string current = "x";
    // Without a last scene the query fails and keeps the text, but it does set the edit flag to
    // false.
    EXPECT_EQ(OAK::getCurrentSnapshot(kVelum, current, edited), kFail);
    EXPECT_EQ(current, "x");
    EXPECT_FALSE(edited);
    ASSERT_FALSE(HLIB_FAILED(
        db().setString(db().getAddressId(PDB::UniqId(kVelum), "Scene/Last/SceneNumber"), 0, 0, "b", 255)));
    EXPECT_EQ(0u, OAK::setEditFlag(kVelum, true));
    EXPECT_EQ(OAK::getCurrentSnapshot(kVelum, current, edited), 0u);
    EXPECT_EQ(current, "b");
    EXPECT_TRUE(edited);
    EXPECT_EQ(0u, OAK::getEditFlag(kVelum, edited));
    EXPECT_TRUE(edited);

    // The same through the component's OSC parameter model.
    QuietOscCallback cb;
    // The callback is declared before the model that gets its address, so it is destroyed after
    // the model.
    OAK::OakOscParameter model;
    ASSERT_EQ(0u, model.initialize(&cb));
    EXPECT_EQ(model.getSnapshotNum("PROC:Component/3/"), 3u);
    HOSC::OscSnapshotAttrib attrib;
    EXPECT_EQ(model.getSnapshotAttrib(attrib, "PROC:Component/3/", 2u), 0u);
    EXPECT_EQ(attrib.numText, "b");
    EXPECT_EQ(attrib.title, "TB");
    EXPECT_EQ(attrib.attrib, HOSC::OscSnapshotAttrib::ATTRIB_USER);
    // Beyond the last scene the model returns 0 and marks the entry as empty, while
    // getSnapshotNo() fails for such an index.
    EXPECT_EQ(model.getSnapshotAttrib(attrib, "PROC:Component/3/", 9u), 0u);
    EXPECT_EQ(attrib.attrib, HOSC::OscSnapshotAttrib::ATTRIB_EMPTY);
    EXPECT_EQ(model.getCurrentSnapshot(current, edited, "PROC:Component/3/"), 0u);
    EXPECT_EQ(current, "b");
    EXPECT_EQ(0u, OAK::sendMessageSetRecallSafe(kVelum, 1));
    EXPECT_TRUE(OAK::toBoolFromVariant(stored("OBA/Object/RecallSafe/SubSend", 127)));
}

// The queries answer from an index of the slot table: after every kind of change, by the list or
// by a direct write, each answer equals a slot-by-slot scan of the texts.
TEST_F(SceneListTest, QueryAnswersEqualASlotScanAfterEveryChange) {
    // The reference for the queries: a plain copy of the 1000 number texts, searched in slot order
    // with no index that could go stale.
    struct Scan {
        std::vector<std::string> texts;
        uint32 count() const {
            return static_cast<uint32>(std::count_if(texts.begin(), texts.end(),
                                                     [](std::string const& t) { return !t.empty(); }));
        }
        // The n-th scene (from 1); n = 0 finds the empty number of a slot before every scene.
        bool nth(unsigned long n, std::string& out) const {
            // With the texts "", "a", "", "b", n = 1 gives "a", n = 2 gives "b" and n = 3 finds
            // nothing. n = 0 matches at slot 0, because nothing has been counted there yet. If
            // slot 0 holds a scene, the count is 1 from the start and n = 0 finds nothing.
            unsigned long seen = 0;
            for (std::string const& t : texts) {
                if (!t.empty()) ++seen;
                if (seen == n) {
                    out = t;
                    return true;
                }
            }
            return false;
        }
        // Gives the first slot with the text, or -1. For a number held by two slots this is the
        // lower one, which is the slot that the queries must answer from.
        int slotOf(std::string const& number) const {
            auto const it = std::find(texts.begin(), texts.end(), number);
            return it == texts.end() ? -1 : static_cast<int>(it - texts.begin());
        }
    };
    auto const scan = [] {
        Scan sc;
        for (uint32 s = 0; s < OAK::SceneList::kSlotNum; ++s) sc.texts.push_back(number(s));
        return sc;
    };
    auto const check = [&](char const* step) {
        // The trace adds the step name to failures reported inside this check, since the same
        // lines run after many steps.
        SCOPED_TRACE(step);
        Scan const sc = scan();
        ASSERT_EQ(OAK::getValidSceneNum(kVelum), sc.count());
        // The range runs from 0 to one past the last scene, so both edges are compared with the
        // scan as well.
        for (unsigned long n = 0; n <= sc.count() + 1; ++n) {
            std::string want;
            std::string got = "kept";
            bool const found = sc.nth(n, want);
            EXPECT_EQ(OAK::getSnapshotNo(kVelum, n, got), found ? 0u : kFail) << n;
            EXPECT_EQ(got, found ? want : "kept") << n;
        }
        // A number held twice comes up twice, and both times the first slot's texts are expected.
        // After the "7.0" step that means "first" from slot 20, not "second" from slot 30.
        for (std::string const& number : sc.texts) {
            if (number.empty()) continue;
            std::string t;
            std::string c;
            ASSERT_EQ(OAK::getSnapshotInfo(kVelum, number.c_str(), t, c), 0u) << number;
            int const slot = sc.slotOf(number);
            EXPECT_EQ(t, title(static_cast<uint32>(slot))) << number;
            EXPECT_EQ(c, comment(static_cast<uint32>(slot))) << number;
        }
        std::string t = "t";
        std::string c;
        EXPECT_EQ(OAK::getSnapshotInfo(kVelum, "none", t, c), kFail);
        EXPECT_EQ(t, "t");
        // The OSC model's answer by index is the two queries' answers together: the n-th number,
        // and the title and comment of the first slot holding it.
        QuietOscCallback cb;
        OAK::OakOscParameter model;
        ASSERT_EQ(0u, model.initialize(&cb));
        for (unsigned long n = 0; n <= sc.count() + 1; ++n) {
            std::string want;
            bool const found = sc.nth(n, want);
            HOSC::OscSnapshotAttrib attrib;
            // Set beforehand so that the empty answer is seen to clear the title and not just to
            // leave it alone.
            attrib.title = "kept";
            ASSERT_EQ(model.getSnapshotAttrib(attrib, "PROC:Component/3/", static_cast<uint32>(n)), 0u) << n;
            if (!found) {
                EXPECT_EQ(attrib.attrib, HOSC::OscSnapshotAttrib::ATTRIB_EMPTY) << n;
                EXPECT_EQ(attrib.title, "") << n;
                continue;
            }
            // At n = 0 with slot 0 free, the wanted text is empty and this is the first free slot.
            // The model is then expected to answer with an empty number as a user entry.
            uint32 const slot = static_cast<uint32>(sc.slotOf(want));
            EXPECT_EQ(attrib.attrib, HOSC::OscSnapshotAttrib::ATTRIB_USER) << n;
            EXPECT_EQ(attrib.numText, want) << n;
            EXPECT_EQ(attrib.title, title(slot)) << n;
            EXPECT_EQ(attrib.comment, comment(slot)) << n;
        }
    };

    struct Step {
        char const* name;
        std::function<uint32(OAK::SceneList&)> run;
    };
    // The order matters, since a step builds on the slots left by the ones before. The three
    // stores fill slots 0, 1 and 2 with "2.0", "1.0" and "3.0". Deleting "2.0" frees slot 0, which
    // "4.0" then takes, and the undo steps need the overwrite, delete or duplicate directly before
    // them.
    std::vector<Step> const steps = {
        {"first store", [](OAK::SceneList& l) { return l.store("2.0", "T2", "C2", false); }},
        {"second store", [](OAK::SceneList& l) { return l.store("1.0", "T1", "C1", false); }},
        {"third store", [](OAK::SceneList& l) { return l.store("3.0", "T3", "C3", false); }},
        {"overwrite", [](OAK::SceneList& l) { return l.store("1.0", "T1b", "C1b", false); }},
        {"undo of the overwrite", [](OAK::SceneList& l) { return l.updateUndo(false, false); }},
        {"delete", [](OAK::SceneList& l) { return l.remove("2.0", false); }},
        {"store into the freed slot", [](OAK::SceneList& l) { return l.store("4.0", "T4", "", false); }},
        {"delete again", [](OAK::SceneList& l) { return l.remove("4.0", false); }},
        {"undo of the delete", [](OAK::SceneList& l) { return l.fileUndo(false, false); }},
        {"duplicate to new", [](OAK::SceneList& l) { return l.duplicate("1.0", "5.0", "T5", "C5", false); }},
        {"duplicate over", [](OAK::SceneList& l) { return l.duplicate("3.0", "1.0", "T1c", "", false); }},
        {"undo of the duplicate over", [](OAK::SceneList& l) { return l.fileUndo(false, false); }},
        {"written from outside", [](OAK::SceneList&) {
             // Slot 0 is emptied and slot 9 filled without a call to the list, so the index can
             // learn of it only from the database.
             fill(0, "", "");
             fill(9, "9.0", "N9.vlms");
             return 0u;
         }},
        {"refresh", [](OAK::SceneList& l) { return l.refresh(); }},
        {"one number in two slots", [](OAK::SceneList&) {
             PDB::UniqId const uid(kVelum);
             PDB::AddressId const titles = db().getAddressId(uid, "SceneStatus/Bank/Info/Title");
             fill(20, "7.0", "A.vlms");
             fill(30, "7.0", "B.vlms");
             uint32 const r = db().setString(titles, 20, 0, "first", 255);
             // The codes are joined with OR, so the step returns 0 only if both title writes
             // returned 0.
             return r | db().setString(titles, 30, 0, "second", 255);
         }},
    };
    check("empty");
    for (Step const& step : steps) {
        // A failing step is reported by name and does not end the loop, so the answers are still
        // compared with the scan afterwards.
        EXPECT_FALSE(HLIB_FAILED(step.run(m_list))) << step.name;
        check(step.name);
    }

    // Full: the 1001st scene is refused and the answers stay the scan's.
    for (uint32 s = 0; s < OAK::SceneList::kSlotNum; ++s) {
        if (number(s).empty()) fill(s, "n" + std::to_string(s), "F" + std::to_string(s) + ".vlms");
    }
    check("filled");
    EXPECT_EQ(m_list.store("new", "", "", false), kFail);
    check("refused");

    // The stored notification's search: the index i whose answer carries the number, asked from 0.
    fill(5, "", "");
    // Slot 5 is the one free slot in a full table, so the new scene must land there.
    ASSERT_EQ(0u, m_list.store("x.1", "", "", false));
    QuietOscCallback cb;
    OAK::OakOscParameter model;
    ASSERT_EQ(0u, model.initialize(&cb));
    uint32 const count = model.getSnapshotNum("PROC:Component/3/");
    ASSERT_EQ(count, 1000u);
    uint32 found = count;
    for (uint32 i = 0; i < count && found == count; ++i) {
        HOSC::OscSnapshotAttrib attrib;
        ASSERT_EQ(0u, model.getSnapshotAttrib(attrib, "PROC:Component/3/", i));
        if (attrib.numText == "x.1") found = i;
    }
    std::string want;
    ASSERT_TRUE(scan().nth(found, want));
    EXPECT_EQ(want, "x.1");
    EXPECT_EQ(scan().slotOf("x.1"), 5);
    // Slots 0 to 4 hold the scenes 1 to 5, so slot 5 holds the 6th. Index 0 answers with an empty
    // entry because slot 0 is filled, and the search therefore stops at 6, one more than the slot.
    EXPECT_EQ(found, 6u);
}

// Slot file names reach the scene folder only as plain names.
TEST_F(SceneListTest, SlotFileNamesStayInsideTheSceneFolder) {
    std::string const sentinel = m_root + "/x.vlms";
    std::string const outside = m_root + "/outside";
    ASSERT_EQ(0u, m_list.store("1.00", "src", "", false));
    PDB::PresetData scene;
    (void)scene;
    // The files placed at these paths are copies of a real scene file. A refusal below therefore
    // comes from the name and not from content that would not load.
    fs::copy_file(m_scenes + "/" + fileName(0), sentinel);
    fs::copy_file(m_scenes + "/" + fileName(0), outside);
    fs::create_directories(m_scenes + "/a");
    fs::copy_file(m_scenes + "/" + fileName(0), m_scenes + "/a/b.vlms");
    std::string const sentinelBytes = slurp(sentinel);
    // 35 letters and the five characters of ".vlms" give a name of exactly 40 bytes, used at the
    // end of the test.
    std::string const forty(35, 'F');
    fs::copy_file(m_scenes + "/" + fileName(0), m_scenes + "/" + forty + ".vlms");

    struct Row {
        std::string name;
        bool viaOsc;
    };
    Row const rows[] = {{"../x.vlms", false}, {"../../outside", true}, {sentinel, false}, {"a/b.vlms", false},
                        {".", false},         {"..", false},           {"", false}};
    for (Row const& row : rows) {
        if (row.viaOsc) {
            struct Quiet : HOSC::IOscParameterCallback {
                uint32 onParameterChanged(uint8, uint32, uint32, uint32) override { return 0; }
                uint32 onFoundDirty(uint8, uint32, uint32, uint32) override { return 0; }
                uint32 onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) override { return 0; }
                uint32 onSnapshotChanged(uint8, std::string const&, uint32, SSChangeReason) override {
                    return 0;
                }
                uint32 onSnapshotChanged(uint8, std::string const&, std::string const&,
                                         SSChangeReason) override {
                    return 0;
                }
            } cb;
            OAK::OakOscParameter model;
            ASSERT_EQ(0u, model.initialize(&cb));
            // The name is cleared first, so the comparison after setValue() proves that the model
            // wrote it.
            fill(1, "2.00", "");
            uint32 index = 0;
            ASSERT_EQ(0u, model.getIndexFromAddress(index, "PROC:Component/3/SceneList/Bank/Info/FileName"));
            std::vector<HVariant> const v{HVariant(row.name)};
            ASSERT_FALSE(HLIB_FAILED(model.setValue(0, index, 1, 0, v))) << row.name;
            // The write itself goes through and the slot holds the name as given. The refusal
            // comes later, when an operation of the list wants to use it as a file.
            ASSERT_EQ(fileName(1), row.name);
        } else {
            fill(1, "2.00", row.name);
        }
        // Taken after the slot is set up and before the operations, so a file added or removed by
        // one of the refused calls would show.
        std::set<std::string> const files = scenes();
        channel().take();
        // The calls cover recalling, deleting, editing and overwriting, and duplicating with the
        // slot as destination and as source. A path that builds a file name from the slot without
        // the check would show up here.
        EXPECT_EQ(m_list.recall("2.00", false, nullptr), kFail) << row.name;
        EXPECT_EQ(channel().take(), "[XW] ... error can't load [" + row.name + "]\n");
        EXPECT_EQ(m_list.remove("2.00", false), kFail) << row.name;
        EXPECT_EQ(m_list.setTitle("2.00", "t"), kFail) << row.name;
        EXPECT_EQ(m_list.setProtect("2.00", 1), kFail) << row.name;
        EXPECT_EQ(m_list.store("2.00", "t", "", false), kFail) << row.name;
        EXPECT_EQ(m_list.duplicate("1.00", "2.00", "t", "", false), kFail) << row.name;
        EXPECT_EQ(m_list.duplicate("2.00", "3.00", "t", "", false), kFail) << row.name;
        EXPECT_EQ(number(1), "2.00");
        // The refused duplicate to "3.00" must not leave a half-made scene in the next free slot.
        EXPECT_EQ(number(2), "");
        EXPECT_EQ(slurp(sentinel), sentinelBytes);
        EXPECT_EQ(slurp(outside), sentinelBytes);
        EXPECT_TRUE(fs::exists(m_scenes + "/a/b.vlms"));
        EXPECT_EQ(scenes(), files);
        EXPECT_TRUE(undos().empty());
        // A refresh has to get past such a slot and still return 0, or one bad name would block
        // the status of the other scenes.
        EXPECT_EQ(0u, m_list.refreshSceneStatus(kVelum));
    }

    // The undo restores refuse such names too: an overwrite armed on a plain name, then the slot
    // renamed before the undo.
    ASSERT_EQ(0u, m_list.store("1.00", "again", "", false));
    std::string const good = fileName(0);
    fill(0, "1.00", "../x.vlms");
    // The undo remembers the slot and takes the file name from it at the time of the undo, so the
    // name must be checked again here and not just when the overwrite was made.
    EXPECT_TRUE(HLIB_FAILED(m_list.updateUndo(false, false)));
    EXPECT_EQ(slurp(sentinel), sentinelBytes);
    fill(0, "1.00", good);
    ASSERT_EQ(0u, m_list.remove("1.00", false));
    EXPECT_EQ(0u, m_list.copyFromUndo(OAK::FILEOPERATION_REMOVE, good.c_str()));
    // Storing and deleting once more provides a fresh undo file, so the next call fails because of
    // the name and not because there is nothing to copy.
    ASSERT_EQ(0u, m_list.store("1.00", "", "", false));
    ASSERT_EQ(0u, m_list.remove("1.00", false));
    EXPECT_EQ(m_list.copyFromUndo(OAK::FILEOPERATION_REMOVE, "../x.vlms"), kFail);
    EXPECT_EQ(slurp(sentinel), sentinelBytes);
    // The function that deletes files checks the name itself, without relying on its callers.
    EXPECT_EQ(OAK::removeInternal(m_scenes, "../x.vlms"), kFail);
    EXPECT_TRUE(fs::exists(sentinel));

    // A plain name of the slot's full 40 bytes works.
    fill(1, "2.00", forty + ".vlms");
    ASSERT_EQ(0u, m_list.recall("2.00", false, nullptr));
    ASSERT_EQ(0u, m_list.setTitle("2.00", "forty"));
    ASSERT_EQ(0u, m_list.remove("2.00", false));
    EXPECT_FALSE(fs::exists(m_scenes + "/" + forty + ".vlms"));
}

TEST_F(SceneListTest, SceneNumbersThatTheSlotCannotHoldAreRefused) {
    // The slot holds 8 bytes: a longer number would be cut and never found again.
    for (char const* bad : {"", "123456789", "1234567\xC3\xA9"}) {
        EXPECT_EQ(m_list.store(bad, "t", "c", true), kFail) << bad;
    }
    EXPECT_EQ(m_list.recall("", true, nullptr), kFail);
    EXPECT_EQ(m_list.remove("", true), kFail);
    EXPECT_EQ(m_list.store(nullptr, "t", "c", true), kFail);
    EXPECT_EQ(m_list.setTitle("", "t"), kFail);
    EXPECT_EQ(m_list.setComment("", "t"), kFail);
    EXPECT_EQ(m_list.setProtect("", 1), kFail);
    // These refusals print nothing at all, not even the echo that the true flag asks for, because
    // the number is checked first.
    EXPECT_EQ(channel().take(), "");
    EXPECT_TRUE(scenes().empty());
    EXPECT_EQ(OAK::getValidSceneNum(kVelum), 0u);

    // Eight bytes is the longest number that fits, and "99999.99" has eight as well.
    ASSERT_EQ(0u, m_list.store("12345678", "t", "c", false));
    ASSERT_EQ(0u, m_list.store("99999.99", "t", "c", false));
    EXPECT_EQ(m_list.duplicate("12345678", "123456789", "", "", true), kFail);
    EXPECT_EQ(m_list.duplicate("", "1", "", "", true), kFail);
    EXPECT_EQ(channel().take(), "");
    // The full-length number is found again and overwritten in place, so there are still two
    // scenes and two files.
    ASSERT_EQ(0u, m_list.store("12345678", "t2", "c", false));
    EXPECT_EQ(OAK::getValidSceneNum(kVelum), 2u);
    EXPECT_EQ(scenes().size(), 2u);
}

// The restore of an undo file replaces the scene file whole.
TEST_F(SceneListTest, RestoreFailingPartWayLeavesTheSceneLoadable) {
    ASSERT_EQ(0u, m_list.store("1.00", "old", "", false));
    // The second store leaves "old" in the undo file and "new" in the scene file, so the title
    // tells which of them a later load has read.
    ASSERT_EQ(0u, m_list.store("1.00", "new", "", false));
    std::string const file = fileName(0);
    std::string const before = slurp(m_scenes + "/" + file);
    struct rlimit saved {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The limit makes the copy fail after it has begun. A restore that wrote straight into the
    // scene file would leave 100 bytes of it.
    small.rlim_cur = 100;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    uint32 const direct = m_list.copyFromUndo(OAK::FILEOPERATION_STORE, file.c_str());
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(direct, kFail);
    EXPECT_EQ(channel().take(), "[XW] ... error on copying Undo file to Scene file[" + m_undo +
                                    "/storeUndo]->[" + m_scenes + "/" + file + "]\n");
    // The scene is as it was and the undo file is still there.
    EXPECT_EQ(slurp(m_scenes + "/" + file), before);
    EXPECT_EQ(fileContent(file), "title=new");
    EXPECT_EQ(undos(), std::set<std::string>{"storeUndo"});
    // With the limit lifted the same undo works, so the failed attempt used up neither the undo
    // file nor the remembered slot.
    ASSERT_EQ(0u, m_list.updateUndo(false, false));
    EXPECT_EQ(fileContent(file), "title=old");
}

// A failed copy to an undo file leaves no undo behind, so an older undo file cannot come back over
// another scene.
TEST_F(SceneListTest, FailedUndoCopyLeavesNoStaleUndo) {
    ASSERT_EQ(0u, m_list.store("1.00", "one", "", false));
    ASSERT_EQ(0u, m_list.store("2.00", "two", "", false));
    ASSERT_EQ(0u, m_list.store("1.00", "one again", "", false));
    ASSERT_EQ(m_list.storeUndoIndex(), 0u);
    // The copy of slot 1's file fails: it is gone.
    std::string const two = fileName(1);
    // The file is moved away while its slot still names it, so copying it to the undo folder has
    // no source.
    fs::rename(m_scenes + "/" + two, m_root + "/moved");
    channel().take();
    // The missing undo copy is reported as a line of text but does not stop the store, which
    // writes the scene anew and returns 0.
    EXPECT_EQ(m_list.store("2.00", "two again", "", false), 0u);
    EXPECT_EQ(channel().take(), "[XW] ... error on copying Scene file to Undo file[" + m_scenes + "/" + two +
                                    "]->[" + m_undo + "/storeUndo]\n");
    // The undo armed for slot 0 is dropped as well. Kept, it would pair a remembered slot with an
    // undo file that no longer matches the last overwrite.
    EXPECT_FALSE(m_list.canUpdateUndo());
    EXPECT_EQ(m_list.updateUndo(false, false), kFail);
    EXPECT_EQ(fileContent(two), "title=two again");
}

// An overwrite whose capture fails after the undo copy was made leaves no undo: the undo file holds
// this slot's content, which must not go back over the slot an earlier overwrite armed.
TEST_F(SceneListTest, FailedOverwriteDisarmsTheStoreUndo) {
    ASSERT_EQ(0u, m_list.store("1.00", "one", "", false));
    ASSERT_EQ(0u, m_list.store("2.00", "two", "", false));
    // Scene info that says protected: the capture after next is refused as a protected preset.
    PDB::IParameterDB& info = OAK::getSnapshotInfoPDB();
    ASSERT_FALSE(HLIB_FAILED(
        info.setVariant(info.getAddressId(PDB::UniqId(0), "Info/Protect"), 0, 0, HVariant(1u), 255)));
    // This store still succeeds and arms the undo for slot 0. The next one, on slot 1, is the one
    // refused with 0x80000008.
    ASSERT_EQ(0u, m_list.store("1.00", "one again", "", false));
    ASSERT_EQ(m_list.storeUndoIndex(), 0u);
    EXPECT_EQ(m_list.store("2.00", "two again", "", false), 0x80000008u);
    EXPECT_EQ(undos(), std::set<std::string>{"storeUndo"});
    // The undo file stays on disk, now with the content of slot 1, so forgetting the slot is what
    // disarms it. With slot 0 still remembered, the undo would write "two" over scene "1.00".
    EXPECT_EQ(m_list.storeUndoIndex(), OAK::SceneList::kNoSlot);
    EXPECT_EQ(m_list.updateUndo(false, false), kFail);
    EXPECT_EQ(fileContent(fileName(0)), "title=one again");
    EXPECT_EQ(fileContent(fileName(1)), "title=two");
}

// A child keeps undoing overwrites until it is killed: the scene file always loads, old or new.
TEST_F(SceneListTest, KilledWhileRestoringLeavesALoadableScene) {
    ASSERT_EQ(0u, m_list.store("1.00", "old", "", false));
    std::string const file = fileName(0);
    (void)dbgSetDbgMode(0);
    // Kills land anywhere in one round of overwrite and undo.
    auto const begin = std::chrono::steady_clock::now();
    // One round is timed first, and the delays are then drawn between 0 and that time, so the
    // kills spread over the overwrite as well as the undo.
    ASSERT_EQ(0u, m_list.store("1.00", "new", "", false));
    ASSERT_EQ(0u, m_list.updateUndo(false, false));
    auto const round =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    // The fixed seed repeats the same random sequence in each run, although the delays also scale
    // with the measured round.
    std::mt19937 gen(65);
    std::uniform_int_distribution<long> delay(0, round.count());
    for (int trial = 0; trial < 50; ++trial) {
        int ready[2];
        // The child sends one byte just before its loop, and the parent waits for it, so the delay
        // is not spent on starting the child.
        ASSERT_EQ(0, pipe(ready));
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        // The child works on its own copy of the memory but on the same folders. A trial therefore
        // starts with the files that the last kill left, while the parent's list is unchanged.
        if (child == 0) {
            close(ready[0]);
            (void)!write(ready[1], "x", 1);
            for (int i = 0; i < 100000; ++i) {
                if (HLIB_FAILED(m_list.store("1.00", "new", "", false)) ||
                    HLIB_FAILED(m_list.updateUndo(false, false))) {
                    // _exit skips destructors and exit handlers. The child must not go on into the
                    // fixture's tear-down, which would delete the folders the parent is still
                    // testing.
                    _exit(1);
                }
            }
            _exit(0);
        }
        close(ready[1]);
        char x = 0;
        EXPECT_EQ(1, read(ready[0], &x, 1));
        close(ready[0]);
        usleep(static_cast<useconds_t>(delay(gen)));
        kill(child, SIGKILL);
        int status = 0;
        // The child has to be gone before the file is read, otherwise it could still be writing.
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // Fails if the child ended by itself, which it does with code 1 when a store or an undo
        // fails.
        EXPECT_TRUE(WIFSIGNALED(status)) << trial;
        std::string const content = fileContent(file);
        // A file caught half written would not load and would give an empty text, which matches
        // neither title.
        EXPECT_TRUE(content == "title=old" || content == "title=new") << trial << " " << content;
    }
    (void)dbgSetDbgMode(1);
}

} // namespace
