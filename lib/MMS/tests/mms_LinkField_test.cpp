// The linked field: the locks every kind of operation takes, through either interface; copies that
// lock only the source; roots destroyed and created again; recovered roots; its own allocation;
// and two writers of one link at once.
#include "mms_Base.h"
#include "mms_Field.h"
#include "mms_FieldTestHelpers.h"
#include "mms_LinkTestHelpers.h"
#include "mms_Root.h"
#include "mms_TestHeapManager.h"
#include "mms_TestTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace MMS;
using namespace MMS_test;

namespace {

// A linked field over a recording mutex: root "A" built, a link of two gains, its record cleared.
struct Recorded {
    // The trigger and the mutex come before the field because the field is given their addresses,
    // and members are destroyed in reverse order.
    RecordingTrigger trigger;
    RecordingMutex mutex;
    LinkField field{&trigger, &trigger, &mutex, nullptr, nullptr, nullptr};
    uint32 handle = 0;
    Recorded() {
        char const* const names[1] = {"A"};
        EXPECT_EQ(buildLinkTestRoots(field, names, 1), MMS_OK);
        EXPECT_EQ(field.linkHndlOpen(&handle), MMS_OK);
        uint32 id = 0;
        EXPECT_EQ(field.createLink(&id, "A", handle, 0, 0), MMS_OK);
        for (Element const& e : {ch(0, 0), ch(0, 1)}) {
            EXPECT_EQ(field.addLinkPrm("A", id, e.fast, e.channels, 2, handle, 0, 0), MMS_OK);
        }
        // The setup took locks too. Without clearing them, the record compared later would begin
        // with those calls and match no expected sequence.
        mutex.calls.clear();
    }
};

// The handle is passed to each call, though just the operations that change links use it. expected
// points to one of the shared sequences, which include the unlocks.
struct Row {
    char const* name;
    LockCalls const* expected;
    std::function<void(LinkField&, uint32 handle)> call;
};

} // namespace

TEST(LinkFieldLocks, EachKindOfOperationTakesItsLocks) {
    // Static, so the lambdas can use both arrays without capturing them.
    static uint32 const fast[2] = {0, 0}, channels[2] = {1, 0};
    // The rows fall into four kinds: no lock, the control lock alone, control with the read lock,
    // and control with the write lock. Results are dropped because only the locks matter; some
    // calls cannot even succeed, such as destroying the unknown root "Z", and must lock and unlock
    // all the same.
    Row const rows[] = {
        {"getEventTrigger", &kLocksNone, [](LinkField& f, uint32) { (void)f.getEventTrigger(); }},
        {"getMutex", &kLocksNone, [](LinkField& f, uint32) { (void)f.getMutex(); }},
        {"getStatus", &kLocksNone,
         [](LinkField& f, uint32) {
             uint8 s;
             (void)f.getStatus(&s);
         }},
        {"getRootNum", &kLocksControl,
         [](LinkField& f, uint32) {
             uint32 n;
             (void)f.getRootNum(&n);
         }},
        {"getPrmMinFast", &kLocksControl,
         [](LinkField& f, uint32) {
             HVariant v;
             (void)f.getPrmMinFast(&v, "A", fast, 2);
         }},
        {"getExportDataSizeFast", &kLocksControl,
         [](LinkField& f, uint32) {
             uint32 n;
             (void)f.getExportDataSizeFast(&n, "A", nullptr, 0, 0);
         }},
        {"getPrmFast", &kLocksRead,
         [](LinkField& f, uint32) {
             HVariant v;
             (void)f.getPrmFast(&v, nullptr, "A", fast, channels, 2, 0, 0);
         }},
        {"copyPrm within the field", &kLocksRead,
         [](LinkField& f, uint32) { (void)f.copyPrm("A", "B", 0, 0, 0, 0, 0, 0); }},
        {"exportDataFast", &kLocksRead,
         [](LinkField& f, uint32) {
             // Exporting needs the read lock, while asking for the export's size above needs only
             // the control lock.
             std::vector<uint8> b(4096);
             uint32 w;
             (void)f.exportDataFast(b.data(), &w, 4096, "A", nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr);
         }},
        {"resetPrmFast", &kLocksWrite,
         [](LinkField& f, uint32) { (void)f.resetPrmFast("A", fast, channels, 2, 0, 0, 0, 0); }},
        {"startBuild", &kLocksWrite, [](LinkField& f, uint32) { (void)f.startBuild(); }},
        {"finishBuild", &kLocksWrite, [](LinkField& f, uint32) { (void)f.finishBuild(1); }},
        {"setPrmFast", &kLocksWrite,
         [](LinkField& f, uint32) { (void)setValue(f, "A", ch(0, 1), HVariant(2)); }},
        {"destroyRoot", &kLocksWrite, [](LinkField& f, uint32) { (void)f.destroyRoot("Z"); }},
        {"linkHndlClose", &kLocksWrite, [](LinkField& f, uint32 h) { (void)f.linkHndlClose(h); }},
        {"createLink", &kLocksWrite,
         [](LinkField& f, uint32 h) {
             uint32 id;
             (void)f.createLink(&id, "A", h, 0, 0);
         }},
        {"setLinkOnOff", &kLocksWrite,
         [](LinkField& f, uint32 h) { (void)f.setLinkOnOff("A", 1, 0, h, 0, 0); }},
        {"getLinkItemInfo", &kLocksRead,
         [](LinkField& f, uint32) {
             // Five slots per array, as announced by the 5 in the call.
             uint32 a[5], c[5], d;
             HVariant v;
             (void)f.getLinkItemInfo(a, c, &d, &v, 5, "A", 1, 0);
         }},
        {"isLinkChanged", &kLocksRead,
         [](LinkField& f, uint32) {
             uint32 const i[1] = {0};
             uint8 c;
             (void)f.isLinkChanged(&c, "A", "Link", 4, i, 1, 1, 5);
         }},
        // Through the link interface the same locks are taken.
        {"ILink::getNumOfLink", &kLocksRead,
         [](LinkField& f, uint32) {
             // Called through the ILink base, the same override has to be reached; a function that
             // hid the virtual one instead of overriding it would take no locks here.
             ILink& l = f;
             uint32 n;
             (void)l.getNumOfLink(&n, "A");
         }},
        {"ILink::addLinkPrm", &kLocksWrite,
         [](LinkField& f, uint32 h) {
             ILink& l = f;
             (void)l.addLinkPrm("A", 1, fast, channels, 2, h, 0, 0);
         }},
        {"ILink::linkSubscribe", &kLocksWrite,
         [](LinkField& f, uint32) {
             ILink& l = f;
             (void)l.linkSubscribe(9, 0, false);
         }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh field for each row: closing the handle or starting a build in one row must not
        // change what the next one finds.
        Recorded r;
        row.call(r.field, r.handle);
        EXPECT_EQ(r.mutex.calls, *row.expected);
        // This runs after the comparison. It also checks that the field hands out the very mutex
        // it was given.
        EXPECT_EQ(r.field.getMutex(), &r.mutex);
    }
}

TEST(LinkFieldLocks, TheLockIsReleasedWhenTheOperationFails) {
    Recorded r;
    uint32 id = 0;
    // The handle after the one just opened was never given out, so the call fails. The full
    // sequence with both unlocks is still expected, since a lock left behind would block the next
    // operation.
    EXPECT_EQ(r.field.createLink(&id, "A", r.handle + 1, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(r.mutex.calls, kLocksWrite);
}

// The other members change inside the write's own locks: each propagated write is told there.
TEST(LinkFieldLocks, PropagationRunsInsideTheWritersLocks) {
    // Writes into the same log as the mutex, so the order of triggers and locks relative to each
    // other can be compared. The entry carries the setter id, which tells the two writes apart.
    struct LoggingTrigger : IEventFlagTrigger {
        std::vector<std::string>* log;
        uint32 trigger(uint8, uint32 setterId, T_TASK_LIST*) override {
            log->push_back("trigger." + std::to_string(setterId));
            return 0;
        }
    };
    std::vector<std::string> log;
    RecordingMutex mutex(&log, "m");
    LoggingTrigger trigger;
    trigger.log = &log;
    // No link trigger is given, so the log holds just the locks and the triggers of value writes.
    LinkField field(&trigger, nullptr, &mutex, nullptr, nullptr, nullptr);
    char const* const names[1] = {"A"};
    ASSERT_EQ(buildLinkTestRoots(field, names, 1), MMS_OK);
    uint32 handle = 0, id = 0;
    ASSERT_EQ(field.linkHndlOpen(&handle), MMS_OK);
    ASSERT_EQ(field.createLink(&id, "A", handle, 0, 0), MMS_OK);
    for (Element const& e : {ch(0, 0), ch(0, 1)}) {
        ASSERT_EQ(field.addLinkPrm("A", id, e.fast, e.channels, 2, handle, 0, 0), MMS_OK);
    }
    log.clear();
    ASSERT_FALSE(mmsFailed(setValue(field, "A", ch(0, 0), HVariant(3))));
    // trigger.7 is the caller's own write to channel 0. trigger.4294967295 is the write passed on
    // to channel 1, told under the highest 32-bit id and not the caller's. Both must lie between
    // setPrmLock and setPrmUnlock, or another thread could see one member changed and the other
    // not.
    EXPECT_EQ(log, (std::vector<std::string>{"m.ctrlLock", "m.setPrmLock", "trigger.7", "trigger.4294967295",
                                             "m.setPrmUnlock", "m.ctrlUnlock"}));
    EXPECT_EQ(getInt(field, "A", ch(0, 1)), 3);
}

TEST(LinkFieldCopy, ACopyIntoAnotherFieldLocksOnlyThisOne) {
    std::vector<std::string> log;
    RecordingTrigger trigger;
    // Both mutexes write into one log under different names, which shows how their locks nest.
    RecordingMutex source(&log, "src"), destination(&log, "dst");
    LinkField from(&trigger, &trigger, &source, nullptr, nullptr, nullptr);
    // The destination is a field with locks but without links; it takes its own locks when the
    // copy writes into it.
    Field to(&trigger, &destination, nullptr, nullptr, nullptr);
    char const* const names[1] = {"A"};
    ASSERT_EQ(buildLinkTestRoots(from, names, 1), MMS_OK);
    ASSERT_EQ(buildLinkTestRoots(to, names, 1), MMS_OK);
    ASSERT_EQ(from.subscribe(0, kWriter, 1, false), MMS_OK);
    ASSERT_EQ(setValue(from, "A", bus(LinkTree::kPan, 1), HVariant(-42), 3), MMS_S_CHANGED);
    log.clear();
    // The arguments kWriter and 1 ask for that subscriber's marks in the source to be cleared,
    // which is checked further down.
    EXPECT_FALSE(mmsFailed(from.copyPrm("A", &to, "A", 0, 0, kWriter, 1, 0, 0)));
    // The source's locks are taken first and released last, so its values cannot change while they
    // are written to the destination. The destination's locks appear once, from its own write.
    EXPECT_EQ(log, (std::vector<std::string>{"src.ctrlLock", "src.getPrmLock", "dst.ctrlLock",
                                             "dst.setPrmLock", "dst.setPrmUnlock", "dst.ctrlUnlock",
                                             "src.getPrmUnlock", "src.ctrlUnlock"}));
    EXPECT_EQ(getInt(to, "A", bus(LinkTree::kPan, 1)), -42);
    // The source subscriber's marks were cleared as asked.
    uint8 changed = 9;
    ASSERT_EQ(from.isChangedFast(&changed, "A", nullptr, nullptr, 0, 0, kWriter), MMS_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(from.copyPrm("A", nullptr, "A", 0, 0, kWriter, 0, 0, 0), MMS_E_BADARG);
    // Into itself it would wait on its own lock.
    EXPECT_EQ(from.copyPrm("A", &from, "A", 0, 0, kWriter, 0, 0, 0), MMS_E_BADARG);
    // A locking field copies into a linked field under both locks.
    log.clear();
    EXPECT_EQ(to.copyPrm("A", &from, "A", 0, 0, kWriter, 0, 0, 0), MMS_OK);
    EXPECT_EQ(log.front(), "dst.ctrlLock");
    // The source's control lock follows directly on the destination's, unlike the copy above,
    // where the copying field took two locks of its own first.
    EXPECT_EQ(log[1], "src.ctrlLock");
}

// A root destroyed and made again with another structure used to keep its old search-tree image.
TEST(LinkFieldRoots, ARootMadeAgainGetsAFreshImage) {
    StdMutex mutex;
    LinkField field(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr);
    char const* const names[1] = {"A"};
    ASSERT_EQ(buildLinkTestRoots(field, names, 1), MMS_OK);
    uint32 handle = 0, id = 0;
    ASSERT_EQ(field.linkHndlOpen(&handle), MMS_OK);
    ASSERT_EQ(field.createLink(&id, "A", handle, 0, 0), MMS_OK);
    Element const gain = ch(LinkTree::kGain, 0);
    ASSERT_EQ(field.addLinkPrm("A", id, gain.fast, gain.channels, 2, handle, 0, 0), MMS_OK);
    // Roots are destroyed and added within a build. The link made above is left in place on
    // purpose, so the root goes while it still has a link.
    ASSERT_EQ(field.startBuild(), MMS_OK);
    ASSERT_EQ(field.destroyRoot("A"), MMS_OK);
    uint32 count = 0;
    // The link list goes with its root: asking for the links of a destroyed root is a bad
    // argument, not a count of 0.
    EXPECT_EQ(field.getNumOfLink(&count, "A"), MMS_E_BADARG);
    ASSERT_EQ(addLinkTestRoot(field, "A", 2), MMS_OK);
    // Between adding the root and finishing the build, links cannot be made yet. The handle is not
    // the reason, as the same handle works right after finishBuild.
    EXPECT_EQ(field.createLink(&id, "A", handle, 0, 0), MMS_E_STATE);
    ASSERT_EQ(field.finishBuild(1), MMS_OK);
    ASSERT_EQ(field.createLink(&id, "A", handle, 0, 0), MMS_OK);
    // The new root's ids start at 1 again, so nothing of the old link list was carried over.
    EXPECT_EQ(id, 1u);
    // "Ch/Level" is parameter 5 now, which the old image did not have.
    Element const level = ch(5, 1), boost = ch(0, 0);
    EXPECT_EQ(field.addLinkPrm("A", id, level.fast, level.channels, 2, handle, 0, 0), MMS_OK);
    // A second link takes Boost and Gain. Gain was parameter 0 in the first structure and is 1
    // now, so both additions depend on indexes looked up in the new tree.
    uint32 other = 0;
    ASSERT_EQ(field.createLink(&other, "A", handle, 0, 0), MMS_OK);
    EXPECT_EQ(field.addLinkPrm("A", other, boost.fast, boost.channels, 2, handle, 0, 0), MMS_OK);
    Element const movedGain = ch(1, 0);
    EXPECT_EQ(field.addLinkPrm("A", other, movedGain.fast, movedGain.channels, 2, handle, 0, 0), MMS_OK);
    // Destroying an unknown root removes nothing else.
    ASSERT_EQ(field.startBuild(), MMS_OK);
    EXPECT_EQ(field.destroyRoot("Z"), MMS_E_NOTFOUND);
    // The count is asked for inside the open build, and both links must still be there after the
    // failed destroy.
    EXPECT_EQ(field.getNumOfLink(&count, "A"), MMS_OK);
    EXPECT_EQ(count, 2u);
}

TEST(LinkFieldRoots, ARecoveredRootHasNoLinkList) {
    // The source takes no part in locking; it just builds the tree that is described in info and
    // then recovered as "R" in the linked field.
    Base source(nullptr, nullptr, nullptr, nullptr);
    char const* const names[1] = {"S"};
    ASSERT_EQ(buildLinkTestRoots(source, names, 1), MMS_OK);
    sharedRootInfo info{};
    ASSERT_EQ(source.shareRootFast(&info, "S", nullptr, nullptr, 0), MMS_OK);
    StdMutex mutex;
    LinkField field(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr);
    // recoveryRoot, like adding a root, stands between startBuild and finishBuild.
    ASSERT_EQ(field.startBuild(), MMS_OK);
    ASSERT_EQ(field.recoveryRoot("R", info, MMS_JOINT_ALL_VALUES), MMS_OK);
    ASSERT_EQ(field.finishBuild(0), MMS_OK);
    // The recovered root owns the tree now.
    RootTestPeer::handOverTree(*source.searchedRootCollection("S"));
    uint32 size = 0;
    // A whole-root export includes the links, so without a link list even the size query reports
    // something missing instead of a size without links.
    EXPECT_EQ(field.getExportDataSizeFast(&size, "R", nullptr, 0, 0), MMS_E_MISSING);
    std::vector<uint8> blob(4096);
    uint32 written = 0;
    EXPECT_EQ(
        field.exportDataFast(blob.data(), &written, 4096, "R", nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr),
        MMS_E_MISSING);
    uint32 handle = 0, id = 0, count = 0;
    // Handles belong to the field and not to a root, so opening one works. The root is what makes
    // the calls below fail.
    ASSERT_EQ(field.linkHndlOpen(&handle), MMS_OK);
    EXPECT_EQ(field.createLink(&id, "R", handle, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(field.getNumOfLink(&count, "R"), MMS_E_BADARG);
    // Its values are still written and read.
    EXPECT_EQ(setValue(field, "R", ch(LinkTree::kGain, 0), HVariant(3)), MMS_S_CHANGED);
}

TEST(LinkFieldAllocation, LivesOnHeap1AndGoesThroughEitherInterface) {
    TestHeapManager& heap = TestHeapManager::instance();
    // Starts the count of live bytes from zero, so that what is compared below comes from this
    // test.
    heap.reset();
    StdMutex mutex;
    // The first pass deletes through ILink and the second through IField; the field is built up
    // the same way both times.
    for (int through = 0; through < 2; ++through) {
        auto* field = new LinkField(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr);
        ASSERT_NE(field, nullptr);
        // More than sizeof - 1 means at least the size of the object itself, with room for what
        // its constructor allocates.
        EXPECT_GT(heap.liveBytes(), sizeof(LinkField) - 1);
        char const* const names[1] = {"A"};
        ASSERT_EQ(buildLinkTestRoots(*field, names, 1), MMS_OK);
        uint32 handle = 0, id = 0;
        ASSERT_EQ(field->linkHndlOpen(&handle), MMS_OK);
        // A root, a link and a member are made first, so the destructor has nested lists to
        // release.
        ASSERT_EQ(field->createLink(&id, "A", handle, 0, 0), MMS_OK);
        Element const e = ch(0, 0);
        ASSERT_EQ(field->addLinkPrm("A", id, e.fast, e.channels, 2, handle, 0, 0), MMS_OK);
        if (through == 0) {
            // Deleting through a base needs a virtual destructor in that base. The base part may
            // also lie at another address than the object, and the virtual destructor is what
            // leads back to the address that was allocated.
            ILink* link = field;
            delete link;
        } else {
            IField* plain = field;
            delete plain;
        }
        EXPECT_EQ(heap.liveBytes(), 0u) << through;
    }
    // Makes the next allocation fail. The nothrow form then has to give null without running the
    // constructor.
    heap.failAllocation(1);
    EXPECT_EQ(new (std::nothrow) LinkField(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr), nullptr);
    // The heap manager is one shared instance, so it is put back for whatever runs next.
    heap.reset();
}

// Two writers of one link, each on its own member: every write keeps the members' offset.
TEST(LinkFieldThreads, TwoWritersOfOneLink) {
    StdMutex mutex;
    // The expected 10 is the distance between the two members. A write from one thread slipping in
    // between the other's write and its propagation could shift it.
    EXPECT_EQ(linkWritersOffset(&mutex, 400), 10);
}

// The handle generator is the process's: fields with locks of their own draw from it at once.
TEST(LinkFieldThreads, TwoFieldsOpenHandlesAtOnce) {
    auto opener = [] {
        // Each thread has its own mutex and field, so neither field's locks keep the other thread
        // away from the generator they share.
        StdMutex mutex;
        LinkField field(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr);
        for (int i = 0; i < 300; ++i) {
            uint32 handle = 0;
            // A failing ASSERT returns from this lambda only, so the thread ends normally and can
            // still be joined.
            ASSERT_EQ(field.linkHndlOpen(&handle), MMS_OK);
            // Valid handles run from 1 to 32767. Each is closed before the next is opened, so a
            // thread holds one at a time and the 600 openings cannot use up the range.
            EXPECT_GE(handle, 1u);
            EXPECT_LE(handle, 32767u);
            ASSERT_EQ(field.linkHndlClose(handle), MMS_OK);
        }
    };
    std::thread first(opener), second(opener);
    // Both threads must be joined before the test returns, because destroying a std::thread that
    // is still joinable ends the program.
    first.join();
    second.join();
}
