// The local file lists, their facades and the factory-preset operator, with a recording
// "DeviceControl" thread.
#include "common_BasaltLocalFileLists.h"
#include "mmsf_FileList.h"
#include "oswrap.h"
#include "tms_TestThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using BASALT::BasaltFactoryPresetOperator;
using BASALT::BasaltFileListFacade;
using BASALT::BasaltLocalFileLists;
using BASALT::BasaltRecPlayFileListFacade;

// The tests compare the whole code, so a different failure code counts as a mismatch.
constexpr uint32 kFail = 0x80000000u;

using Keys = std::map<std::string, std::string>;

// Turns a message into a plain map that can be compared in one step. A value without a text form
// becomes "<not text>", so it shows up as a difference in the comparison.
Keys keysOf(const TMS::AbstractMessage& m) {
    Keys out;
    for (const auto& entry : m.arguments()) {
        const char* text = entry.second.toString();
        out[entry.first] = text != nullptr ? text : "<not text>";
    }
    return out;
}

// Adds one fixed pair, so a message shows by its "Items" key whether the facade called the
// selector.
class SelectingLoader : public DIVOZAV::LoadItemSelector {
public:
    uint32 addSelection(TMS::AbstractMessage& m) const override { return m.addData("Items", "Scenes"); }
};

// Each test gets its own thread repository and folder. The selected index is set through temporary
// facades and still holds for facades made later, so SetUp puts both kinds back to 0; otherwise a
// selection of 1 would carry over into the next test.
class LocalFileLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(oswrap_init(), 0u); }
    static void TearDownTestSuite() { (void)oswrap_exit(); }

    void SetUp() override {
        ASSERT_EQ(0u, TMS::createThreadRepository());
        char folder[] = "/tmp/velum_locallists_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
        (void)BasaltFileListFacade().select(0);
        (void)BasaltRecPlayFileListFacade().select(0);
    }
    // The order matters: the lists are finalised while their folder and the threads still exist,
    // the recording thread ends before the repository goes, and the folder is removed last.
    void TearDown() override {
        (void)BASALT::finalizeFileLists();
        // Puts the hook back to -1, so that a failure armed by one test cannot reach the next.
        BasaltLocalFileLists::failAllocationForTest(-1);
        stopDeviceControl();
        (void)TMS::destroyThreadRepository();
        std::filesystem::remove_all(m_root);
    }
    // Called just by tests that look at messages. The others run without a "DeviceControl" thread,
    // which is a case of its own in AbortFlagAndMissingDeviceControl.
    void startDeviceControl() {
        m_dc.reset(new tms_test::TestThread(16));
        ASSERT_EQ(0u, m_dc->initialize("DeviceControl", 0, 0, 0x4000, 0x10000, 20, 0,
                                       TMS::AbstractMessage::getNullDataMap()));
        // The thread has to report STOP before it is told to start.
        ASSERT_EQ(0u, m_dc->waitStatus(TMS::STOP));
        ASSERT_EQ(0u, m_dc->start(TMS::AbstractMessage::getNullDataMap()));
    }
    // Does nothing without a thread, so TearDown can call it after any test. The release is
    // requested and then waited for, since the object must not be destroyed while its thread still
    // runs.
    void stopDeviceControl() {
        if (!m_dc) {
            return;
        }
        (void)m_dc->release();
        (void)m_dc->waitForRelease();
        m_dc.reset();
    }

    std::string m_root;
    std::unique_ptr<tms_test::TestThread> m_dc;
};

TEST_F(LocalFileLists, TableAndFacadeSelection) {
    // The table order is fixed: entries 0 and 1 belong to the project facade, 2 and 3 to the audio
    // facade. The facades' own indexes 0 and 1 count within their pair.
    ASSERT_EQ(4u, BASALT::gLocalFileList.size());
    const char* names[] = {"SaveLoad1", "SaveLoad2", "RecPlay1", "RecPlay2"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(names[i], BASALT::gLocalFileList[i]->name);
        // False for the two SaveLoad entries, true for the two RecPlay entries.
        EXPECT_EQ(i >= 2, BASALT::gLocalFileList[i]->finalFlag);
    }
    // The cyclic check fails until the lists have been initialised.
    EXPECT_EQ(kFail, BASALT::cyclicCheckFileLists());
    ASSERT_EQ(0u, BASALT::initializeFileLists(m_root.c_str(), nullptr));
    EXPECT_EQ(0u, BASALT::cyclicCheckFileLists());

    BasaltFileListFacade project;
    BasaltRecPlayFileListFacade audio;
    // 9 is no possible index, so a call that succeeds without writing its result would be noticed.
    unsigned int selected = 9;
    EXPECT_EQ(0u, project.select(1));
    // Each facade has two lists, so 2 is out of range. The refused call leaves the earlier
    // selection of 1 in place.
    EXPECT_EQ(kFail, project.select(2));
    EXPECT_EQ(0u, project.selected(selected));
    EXPECT_EQ(1u, selected);
    // Without an argument fileList follows the selection; with one it takes that index and ignores
    // the selection. An index out of range gives null.
    EXPECT_EQ(BASALT::gLocalFileList[1]->list, project.fileList());
    EXPECT_EQ(nullptr, project.fileList(2));
    EXPECT_EQ(kFail, audio.select(2));
    EXPECT_EQ(0u, audio.selected(selected));
    EXPECT_EQ(0u, selected);
    // The audio index is shifted by two in the table: 0 is entry 2 and 1 is entry 3. Selecting 1
    // for projects has not moved the audio selection.
    EXPECT_EQ(BASALT::gLocalFileList[2]->list, audio.fileList());
    EXPECT_EQ(BASALT::gLocalFileList[3]->list, audio.fileList(1));
    EXPECT_EQ(nullptr, audio.fileList(2));
    std::string root;
    EXPECT_EQ(0u, project.root(root));
    EXPECT_EQ(BASALT::gLocalFileList[1]->list->root(), root);
    EXPECT_FALSE(root.empty());

    // The audio lists show only their extensions; the project lists show every file.
    std::ofstream(m_root + "/take.WAV") << "w";
    // Both files are created after the lists were initialised, so it takes the cyclic check below
    // to bring them in.
    std::ofstream(m_root + "/notes.txt") << "t";
    EXPECT_EQ(0u, BASALT::cyclicCheckFileLists());
    // The upper-case extension is accepted as well.
    EXPECT_TRUE(audio.fileList()->item("take.WAV").isValid());
    EXPECT_FALSE(audio.fileList()->item("notes.txt").isValid());
    EXPECT_TRUE(project.fileList()->item("notes.txt").isValid());
    // A record that is already initialised refuses a second initialisation.
    EXPECT_EQ(kFail, BASALT::gLocalFileList[0]->initialize(m_root.c_str(), nullptr));
}

TEST_F(LocalFileLists, FailedRecordLeavesAllUninitialised) {
    BasaltLocalFileLists::failAllocationForTest(2);
    // The call answers 0 although no record ends up initialised, so the result alone does not tell
    // whether there are lists; the initialized flag does. One failing allocation takes back all
    // four records, including any made before it.
    EXPECT_EQ(0u, BASALT::initializeFileLists(m_root.c_str(), nullptr));
    for (const BasaltLocalFileLists* record : BASALT::gLocalFileList) {
        EXPECT_FALSE(record->initialized) << record->name;
        EXPECT_EQ(nullptr, record->list) << record->name;
        EXPECT_EQ(nullptr, record->mutex) << record->name;
        EXPECT_EQ(nullptr, record->fields) << record->name;
    }
    // The old text shows that root clears its output even when it fails, so a caller cannot go on
    // with a stale path.
    std::string root = "stale";
    EXPECT_EQ(kFail, BasaltFileListFacade().root(root));
    EXPECT_EQ("", root);
    root = "stale";
    EXPECT_EQ(kFail, BasaltRecPlayFileListFacade().root(root));
    EXPECT_EQ("", root);
    EXPECT_EQ(kFail, BASALT::cyclicCheckFileLists());
    // Saving needs a selected list and fails without one, unlike loading, which is sent all the
    // same in MessagesCarryExactlyTheirKeys.
    EXPECT_EQ(kFail, BasaltFileListFacade().saveProjectFile(nullptr, "n", "c", nullptr, nullptr));
    // Finalising and initialising again works.
    EXPECT_EQ(0u, BASALT::finalizeFileLists());
    // The armed failure has been used up by the first attempt, so this one succeeds without
    // resetting the hook.
    EXPECT_EQ(0u, BASALT::initializeFileLists(m_root.c_str(), nullptr));
    for (const BasaltLocalFileLists* record : BASALT::gLocalFileList) {
        EXPECT_TRUE(record->initialized) << record->name;
    }
}

// An empty root is no error: the records count as initialised, with an empty root and no items.
TEST_F(LocalFileLists, EmptyRootMakesListsWithoutAFolder) {
    ASSERT_EQ(0u, BASALT::initializeFileLists("", nullptr));
    for (const BasaltLocalFileLists* record : BASALT::gLocalFileList) {
        ASSERT_TRUE(record->initialized);
        EXPECT_EQ("", record->list->root());
        EXPECT_EQ(0u, record->list->size());
    }
}

TEST_F(LocalFileLists, MessagesCarryExactlyTheirKeys) {
    startDeviceControl();
    ASSERT_EQ(0u, BASALT::initializeFileLists(m_root.c_str(), nullptr));
    BasaltFileListFacade project;
    BasaltRecPlayFileListFacade audio;
    SelectingLoader selector;
    // One facade call and the full set of keys its message must have.
    struct Case {
        const char* what;
        std::function<uint32()> call;
        Keys expected;
    };
    // Optional arguments decide which keys exist. A null directory, old name or selector leaves
    // out "Path", "OldFileName" or "Items" altogether, where an empty value would be a different
    // message. The lambdas hold references to the facades and the selector, which live until the
    // test ends.
    const std::vector<Case> cases = {
        {"changeRoot", [&] { return project.changeRoot("/media/sd"); },
         {{"CommandName", "ChangeRoot"}, {"Path", "/media/sd"}}},
        {"audio changeRoot", [&] { return audio.changeRoot("/media/usb"); },
         {{"CommandName", "ChangeRoot"}, {"Path", "/media/usb"}}},
        {"chDir", [&] { return project.chDir("sub"); }, {{"CommandName", "ChangeDir"}, {"Path", "sub"}}},
        {"save bare", [&] { return project.saveProjectFile(nullptr, "Show", "c", nullptr, nullptr); },
         {{"CommandName", "SaveProject"}, {"FileNameWithoutExtension", "Show"}, {"Comment", "c"}}},
        {"save full", [&] { return project.saveProjectFile("dir", "Show", "c", "Old.krvaf", &selector); },
         {{"CommandName", "SaveProject"},
          {"FileNameWithoutExtension", "Show"},
          {"Comment", "c"},
          {"Path", "dir"},
          {"OldFileName", "Old.krvaf"},
          {"Items", "Scenes"}}},
        {"load", [&] { return project.loadProjectFile(nullptr, "Show.krvaf", nullptr); },
         {{"CommandName", "LoadProject"}, {"FileName", "Show.krvaf"}}},
        {"load full", [&] { return project.loadProjectFile("dir", "Show.krvaf", &selector); },
         {{"CommandName", "LoadProject"}, {"FileName", "Show.krvaf"}, {"Path", "dir"}, {"Items", "Scenes"}}},
        {"all", [] { return BasaltFactoryPresetOperator::initializeAllMemories(); },
         {{"CommandName", "Initialize"}, {"Target", "All"}}},
        {"current", [] { return BasaltFactoryPresetOperator::initializeCurrentMemories(); },
         {{"CommandName", "Initialize"}, {"Target", "Current"}}},
        {"system", [] { return BasaltFactoryPresetOperator::initializeSystemMemories(); },
         {{"CommandName", "Initialize"}, {"Target", "System"}}},
        {"backup", [] { return BasaltFactoryPresetOperator::backupSystemMemories("Update"); },
         {{"CommandName", "Backup"}, {"Target", "System"}, {"Reason", "Update"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each call, so the count of one below belongs to this case alone.
        m_dc->clearReceived();
        EXPECT_EQ(0u, c.call());
        // Sending waits for room in the queue, not for the answer.
        ASSERT_TRUE(tms_test::eventually([&] { return !m_dc->received().empty(); }));
        const auto received = m_dc->received();
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ(TMS::MESSAGE_USER, received[0].messageType());
        EXPECT_EQ(0u, received[0].messageId());
        // Whole maps are compared, so a surplus key fails just as a missing one does.
        EXPECT_EQ(c.expected, keysOf(received[0]));
    }
    // "LoadProject" goes out without a selected list; "Dante" reaches no thread here.
    BASALT::finalizeFileLists();
    m_dc->clearReceived();
    EXPECT_EQ(0u, project.loadProjectFile(nullptr, "x", nullptr));
    // Answers 0 as well, so its result does not show that nothing was delivered.
    EXPECT_EQ(0u, BasaltFactoryPresetOperator::initializeDante());
    ASSERT_TRUE(tms_test::eventually([&] { return !m_dc->received().empty(); }));
    // This message serves as an end marker. Had the "Dante" request reached the thread, it would
    // lie between the load and this one, and the count would be three instead of two.
    EXPECT_EQ(0u, BasaltFactoryPresetOperator::initializeSystemMemories());
    ASSERT_TRUE(tms_test::eventually([&] { return m_dc->received().size() >= 2; }));
    const auto received = m_dc->received();
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ("LoadProject", keysOf(received[0])["CommandName"]);
    EXPECT_EQ("System", keysOf(received[1])["Target"]);
}

TEST_F(LocalFileLists, AbortFlagAndMissingDeviceControl) {
    ASSERT_EQ(0u, BASALT::initializeFileLists(m_root.c_str(), nullptr));
    BasaltFileListFacade project;
    // Aborting just raises a flag shared by all facades, which the static getter reads back, so it
    // works without a "DeviceControl" thread.
    EXPECT_EQ(0u, project.abortToSaveLoadProjectFile());
    EXPECT_TRUE(BasaltFileListFacade::getSaveLoadAbortFlag()->load());
    // Without "DeviceControl" every send answers 0; saving clears the flag first.
    EXPECT_EQ(0u, project.saveProjectFile(nullptr, "n", "c", nullptr, nullptr));
    EXPECT_FALSE(BasaltFileListFacade::getSaveLoadAbortFlag()->load());
    // The flag is raised again so that the load has to clear it by itself; after the save it was
    // already down.
    EXPECT_EQ(0u, project.abortToSaveLoadProjectFile());
    EXPECT_EQ(0u, project.loadProjectFile(nullptr, "n", nullptr));
    EXPECT_FALSE(BasaltFileListFacade::getSaveLoadAbortFlag()->load());
    EXPECT_EQ(0u, project.changeRoot("x"));
    EXPECT_EQ(0u, project.chDir("x"));
    EXPECT_EQ(0u, BasaltFactoryPresetOperator::initializeAllMemories());
    // A null reason is accepted.
    EXPECT_EQ(0u, BasaltFactoryPresetOperator::backupSystemMemories(nullptr));
}

} // namespace
