// The locked wrapper: answers without a list, forwarding of notifications, and the shared lock.
#include "mmsf_FieldCollectionForKRVa.h"
#include "mmsf_FileList.h"
#include "mmsf_TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using DIVOZAV::ExclusiveFileList;
using DIVOZAV::FileList;
using DIVOZAV::IFileList;
using DIVOZAV::ListItemHandle;
using DIVOZAV::RecursiveMutex;
using mmsf_test::writeFile;

// What the wrapper answers to operations that need a list while it has none, and also to an
// initialize call once it has one.
constexpr uint32 kState = 0x80000002u;

TEST(ExclusiveFileList, UninitialisedAnswers) {
    ExclusiveFileList w;
    ListItemHandle h(0, "a");
    ListItemHandle out;
    bool ro = true;
    bool hidden = true;
    FILECACHE::FileAccessor::DateTime t{};
    HVariant v;
    // The std::function wrapper brings calls with different parameters down to one form, and op
    // names the failing call in the output.
    struct Case {
        const char* op;
        std::function<uint32()> call;
        uint32 expected;
    };
    // The lambdas capture the locals above by reference, so those must outlive the table. Two
    // kinds of answer differ from kState: itemType and size return plain numbers and so give 0,
    // while beginMutex and endMutex give 0x80000000.
    const std::vector<Case> cases = {
        {"changeRoot", [&] { return w.changeRoot("x"); }, kState},
        {"chDir", [&] { return w.chDir("x", true); }, kState},
        {"makeDir", [&] { return w.makeDir("x"); }, kState},
        {"removeDir", [&] { return w.removeDir("x", true); }, kState},
        {"saveProject", [&] { return w.saveProject(&out, &h, "n", "c", "o", nullptr, nullptr, nullptr, 0, 0); },
         kState},
        {"saveProject2", [&] { return w.saveProject("d", "n", "c", "o", nullptr, nullptr, nullptr, 0, 0); }, kState},
        {"load", [&] { return w.load(h, nullptr, nullptr, nullptr, 0); }, kState},
        {"load2", [&] { return w.load("d", "n", nullptr, nullptr, nullptr, 0); }, kState},
        {"beginEditPrm", [&] { return w.beginEditPrm(h); }, kState},
        {"endEditPrm", [&] { return w.endEditPrm(h, "n"); }, kState},
        {"setInfoPrm", [&] { return w.setInfoPrm(h, "a", nullptr, 0, v, 0); }, kState},
        {"setInfoStringPrm", [&] { return w.setInfoStringPrm(h, "a", nullptr, 0, "t", 0); }, kState},
        {"setAttribute", [&] { return w.setAttribute(h, true, true); }, kState},
        {"getAttribute", [&] { return w.getAttribute(h, ro, hidden); }, kState},
        {"copy", [&] { return w.copy("d", "f", out, false); }, kState},
        {"rename", [&] { return w.rename(h, "n", out); }, kState},
        {"remove", [&] { return w.remove(h); }, kState},
        {"dateTime", [&] { return w.dateTime(h, t, true); }, kState},
        {"getInfoPrm", [&] { return w.getInfoPrm(h, "a", nullptr, 0, v, 0); }, kState},
        {"refresh", [&] { return w.refresh(); }, kState},
        {"cyclicCheck", [&] { return w.cyclicCheck(0); }, kState},
        {"itemType", [&] { return w.itemType(h); }, 0u},
        {"size", [&] { return w.size(); }, 0u},
        {"beginMutex", [&] { return w.beginMutex(); }, 0x80000000u},
        {"endMutex", [&] { return w.endMutex(); }, 0x80000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.call()) << c.op;
    }
    // Calls that return no status code show the missing list through an empty string, false or an
    // invalid handle.
    EXPECT_EQ("", w.root());
    EXPECT_EQ("", w.currentDir());
    EXPECT_EQ("", w.fileName(h));
    EXPECT_FALSE(w.isDirty(h, 0, true));
    EXPECT_FALSE(w.isValid(h));
    EXPECT_FALSE(w.item(0u).isValid());
    EXPECT_FALSE(w.item("a").isValid());
    EXPECT_FALSE(w.lastFileItem().isValid());
}

// A temporary root holding one file, a.wav. Wrappers are locals of the test bodies, so they are
// destroyed before the mutex, fields and observer they were given here.
class ExclusiveFileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_tmp.file("root");
        std::filesystem::create_directories(m_root);
        writeFile(m_root + "/a.wav", "a");
    }
    mmsf_test::TempDir m_tmp;
    std::string m_root;
    DIVOZAV::FieldCollectionForKRVa m_fields;
    RecursiveMutex m_mutex{"shared"};
    mmsf_test::RecordingObserver m_observer;
};

TEST_F(ExclusiveFileListTest, InitialiseOnceAndObserverSeesTheWrapper) {
    ExclusiveFileList w;
    // With 0 where the next call passes 500, initialize fails and leaves the wrapper unset, so the
    // corrected call can still succeed.
    EXPECT_EQ(0x8000000Au, w.initialize("l", m_mutex, m_fields, m_root.c_str(), 0, false, &m_observer, nullptr,
                                        false));
    ASSERT_EQ(0u, w.initialize("l", m_mutex, m_fields, m_root.c_str(), 500, false, &m_observer, nullptr, false));
    EXPECT_EQ(kState, w.initialize("l", m_mutex, m_fields, m_root.c_str(), 500, false, &m_observer, nullptr, false));
    FileList other;
    EXPECT_EQ(kState, w.initialize(&other, m_mutex));
    // A null list has its own code. A fresh wrapper is used because w already has a list and would
    // be refused for that reason.
    ExclusiveFileList fresh;
    EXPECT_EQ(0x80000001u, fresh.initialize(nullptr, m_mutex));
    // Discards what was recorded so far, so the count below covers the removal alone.
    m_observer.take();
    const ListItemHandle a = w.item("a.wav");
    ASSERT_TRUE(a.isValid());
    ASSERT_EQ(0u, w.remove(a));
    const auto seen = m_observer.take();
    ASSERT_EQ(1u, seen.size());
    // The observer must be handed the wrapper and not the list inside it, or its calls back would
    // bypass the lock.
    EXPECT_EQ(static_cast<IFileList*>(&w), seen[0].list);
    // 0xFFFF is what owner() reads when no thread holds the mutex.
    EXPECT_EQ(0xFFFF, m_mutex.owner());
}

// Uses the list from inside a notification, while the operation that caused it has not yet
// returned. Neither call may block on that operation.
class CallingBackObserver : public mmsf_test::RecordingObserver {
public:
    uint32 onFileListOperated(IFileList* list, const ListItemHandle& handle, DIVOZAV::LIBRARY_ACTION action,
                              unsigned int value) override {
        sizeSeen = list->size();
        (void)list->refresh();
        return RecordingObserver::onFileListOperated(list, handle, action, value);
    }
    uint32 sizeSeen = 0;
};

TEST_F(ExclusiveFileListTest, ObserverMayCallBackIntoTheList) {
    CallingBackObserver observer;
    ExclusiveFileList w;
    ASSERT_EQ(0u, w.initialize("l", m_mutex, m_fields, m_root.c_str(), 500, false, &observer, nullptr, false));
    ListItemHandle out;
    // No take() comes before this, so the single event below also shows that initialize and the
    // nested refresh record nothing.
    ASSERT_EQ(0u, w.rename(w.item("a.wav"), "b.wav", out));
    EXPECT_EQ(1u, observer.take().size());
    // sizeSeen starts at 0, so a larger value proves that the callback ran and saw entries.
    EXPECT_GT(observer.sizeSeen, 0u);
    EXPECT_TRUE(w.item("b.wav").isValid());
}

// Lets beginEditPrm succeed so that the wrapper keeps the lock. endEditPrm is still the base
// version, which fails in this test.
class EditableList : public FileList {
public:
    uint32 beginEditPrm(const ListItemHandle&) override { return 0; }
};

TEST_F(ExclusiveFileListTest, HeldLockMakesOtherThreadsWait) {
    EditableList inner;
    ASSERT_EQ(0u, inner.initialize("l", m_fields, m_root.c_str(), 500, false, nullptr, nullptr, false));
    ExclusiveFileList w;
    ASSERT_EQ(0u, w.initialize(&inner, m_mutex));
    const ListItemHandle a = w.item("a.wav");
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "beginMutex" : "beginEditPrm");
        ASSERT_EQ(0u, form == 0 ? w.beginMutex() : w.beginEditPrm(a));
        // 1 means the thread is about to call size(), 2 means that size() has returned.
        std::atomic<int> state{0};
        // Until the join, only EXPECT is used: a failing ASSERT would return and destroy a
        // joinable thread, which terminates the process.
        std::thread other([&] {
            state = 1;
            (void)w.size();
            state = 2;
        });
        while (state.load() != 1) {
            std::this_thread::yield();
        }
        // The holder may still use the list.
        EXPECT_TRUE(w.isValid(w.item(".")));
        // Holds whatever the timing: while this thread has the lock, the other cannot get past
        // size().
        EXPECT_EQ(1, state.load());
        if (form == 0) {
            EXPECT_EQ(0u, w.endMutex());
        } else {
            // The list answers failure, and the lock is released all the same.
            EXPECT_EQ(0x80000000u, w.endEditPrm(a, "n"));
        }
        // Returns only if the lock was really released; otherwise the test hangs here.
        other.join();
        EXPECT_EQ(2, state.load());
        EXPECT_EQ(0xFFFF, m_mutex.owner());
    }
}

} // namespace
