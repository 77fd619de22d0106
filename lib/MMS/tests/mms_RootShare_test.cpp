// Roots built on another root's description: restore, joint in each mode, recovery, and value
// copies between roots of the same structure; who sees whose values and who frees what.
#include "hlib_HVariant.h"
#include "mms_BasedPlugin.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace MMS;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

using Vec = std::vector<uint32>;
constexpr uint32 kS = 5;

struct Areas {
    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    // Compares the counts area by area, so a leak in one cannot be hidden by an extra free in
    // another.
    bool balanced() const {
        return treeMem.allocations() == treeMem.frees() + 0 && dataMem.allocations() == dataMem.frees() &&
               taskMem.allocations() == taskMem.frees();
    }
};

class NullPlugin : public BasedPlugin {
public:
    int execute(HVariant const&, HVariant const*, unsigned int, unsigned int const*, unsigned int const*, unsigned int,
                ILinkReason&, MMS_PLUGIN_STRUCT*) override {
        return 0;
    }
    int getDefault(HVariant*, unsigned int, unsigned int const*, unsigned int const*, unsigned int,
                   MMS_PLUGIN_STRUCT*) const override {
        return 0;
    }
    unsigned int getAddrTable(PLUGIN_ADDR_INFO** out, unsigned int* count) override {
        *out = table;
        *count = 1;
        return 0;
    }
    PLUGIN_ADDR_INFO table[1] = {{"Pan", {}, 0, 0}};
};

// idx holds the node index and ch the channel at each level, top down: {5, 0} with {1, 2} is
// channel 2 of node 0 inside channel 1 of node 5. The depth is taken from idx alone, so ch needs
// at least as many entries. The 1 after the depth is the factor byte.
uint32 set(Root& r, Vec idx, Vec ch, HVariant const& v) {
    return r.setPrmFast(v, idx.data(), ch.data(), uint32(idx.size()), 1, 1, 0, 0, 0, nullptr, 0, nullptr);
}
int32 get(Root& r, Vec idx, Vec ch) {
    HVariant out;
    EXPECT_EQ(r.getPrmFast(&out, nullptr, idx.data(), ch.data(), uint32(idx.size()), 0, kS), MMS_OK);
    return out.toInt32();
}

class RootShare : public ::testing::Test {
protected:
    // Leaves one value that differs from a fresh tree, -33 at {5, 0} with {1, 2}. The tests
    // recognise the source's data by it: reading -33 through another root means shared or copied
    // values, reading 0 means zeroed ones of its own.
    void SetUp() override {
        TestHeapManager::instance().reset();
        uint32 rc = 1;
        source = MMS_test::buildTestTree(&rc, &a.tree, &a.data, &a.task, MMS_test::testTreeArea());
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->subscribe(0, kS, 1, 0, 0), MMS_OK);
        ASSERT_EQ(set(*source, {5, 0}, {1, 2}, HVariant(-33)), MMS_S_CHANGED);
    }
    // The source has to go before the count, since its own blocks would show up as live.
    void TearDown() override {
        source.reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    }
    Areas a, b;
    std::unique_ptr<Root> source;
};

TEST_F(RootShare, OnlyRootsOwningANodeAreaShare) {
    sharedRootInfo info{};
    EXPECT_EQ(source->shareRootFast(&info, nullptr, nullptr, 0), MMS_OK);
    EXPECT_EQ(info.size, sizeof info);
    EXPECT_NE(info.nodeTable, nullptr);
    EXPECT_EQ(source->shareRootFast(&info, nullptr, nullptr, 1), MMS_E_BADARG);
    uint32 rc = 1;
    Areas h;
    auto heap = MMS_test::buildTestTree(&rc, &h.tree, &h.data, &h.task, MMS_test::testTreeHeap());
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->shareRootFast(&info, nullptr, nullptr, 0), MMS_E_BADARG);
    sharedRootInfo whole{};
    ASSERT_EQ(source->shareRootFast(&whole, nullptr, nullptr, 0), MMS_OK);
    // A root joined in mode 0x01 works on the source's nodes, so it cannot describe them to a
    // third one. The restored root below is refused in the same way.
    Root joined(&rc, &b.tree, &b.data, &b.task, whole, 0x01, false);
    ASSERT_EQ(rc, MMS_OK);
    ASSERT_EQ(joined.finishBuild(0), MMS_OK);
    EXPECT_EQ(joined.shareRootFast(&info, nullptr, nullptr, 0), MMS_E_BADARG);
    Root restored(&rc, &b.tree, &b.data, &b.task, whole);
    ASSERT_EQ(rc, MMS_OK);
    ASSERT_EQ(restored.finishBuild(0), MMS_OK);
    EXPECT_EQ(restored.shareRootFast(&info, nullptr, nullptr, 0), MMS_E_BADARG);
}

TEST_F(RootShare, RestoredRootStartsAtZeroAndFreesOnlyItsOwn) {
    sharedRootInfo info{};
    ASSERT_EQ(source->shareRootFast(&info, nullptr, nullptr, 0), MMS_OK);
    uint32 rc = 1;
    NullPlugin plugin;
    {
        Root restored(&rc, &b.tree, &b.data, &b.task, info);
        ASSERT_EQ(rc, MMS_OK);
        EXPECT_TRUE(restored.isLinkMode());
        EXPECT_EQ(restored.appendPlugin(&plugin, "Ch", 2), MMS_OK);
        ASSERT_EQ(restored.finishBuild(0), MMS_OK);
        ASSERT_EQ(restored.subscribe(0, kS, 1, 0, 0), MMS_OK);
        EXPECT_EQ(get(restored, {5, 0}, {1, 2}), 0);
        // Node 4 holds 100 in the source, so a 0 here shows that finishBuild(0) neither takes over
        // the source's values nor writes defaults. copyDstPrm is what brings both reads in line.
        EXPECT_EQ(get(restored, {4}, {0}), 0);
        sharedRootInfo src{};
        ASSERT_EQ(source->copySrcPrm(&src), MMS_OK);
        EXPECT_EQ(restored.copyDstPrm(src, 0, 0, nullptr), MMS_OK);
        EXPECT_EQ(get(restored, {5, 0}, {1, 2}), -33);
        EXPECT_EQ(get(restored, {4}, {0}), 100);
    }
    EXPECT_TRUE(b.balanced());
    // The sharing root still walks its nodes and reads its values.
    EXPECT_EQ(get(*source, {5, 0}, {1, 2}), -33);
    EXPECT_EQ(set(*source, {5, 2, 1}, {1, 3, 2}, HVariant(8)), MMS_S_CHANGED);
    source.reset();
    EXPECT_TRUE(a.balanced());
}

TEST_F(RootShare, JointModes) {
    // One expected outcome per mode. Mode 0x04 shares values but keeps its own subscriber list,
    // 0x01 shares both and 0x00 neither, so a set can be visible in the source without leaving a
    // mark there.
    struct Row {
        uint8 mode;
        bool seesSource;   // the joined root reads the source's values
        bool sourceSees;   // the source reads the joined root's sets
        bool sharesMarks;  // the joined root's subscriber list is the source's
    };
    Row const rows[] = {{0x04, true, true, false}, {0x01, true, true, true}, {0x00, false, false, false}};
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.mode));
        // SetUp and earlier rows leave marks for kS in the source. They are wiped so that the
        // isChangedFast query below answers for this row's set alone.
        uint8* const marks = source->getTaskDirtyMem(kS);
        std::fill(marks, marks + RootTestPeer::tasks(*source).getDirtyMemSize(), 0);
        sharedRootInfo info{};
        ASSERT_EQ(source->shareRootFast(&info, nullptr, nullptr, 0), MMS_OK);
        Areas j;
        uint32 rc = 1;
        {
            Root joined(&rc, &j.tree, &j.data, &j.task, info, row.mode, false);
            ASSERT_EQ(rc, MMS_OK);
            ASSERT_EQ(joined.finishBuild(0), MMS_OK);
            // With a shared list, kS is already subscribed through the source. In the other modes
            // the joined root has a list of its own that does not know kS yet.
            if (!row.sharesMarks) {
                ASSERT_EQ(joined.subscribe(0, kS, 1, 0, 0), MMS_OK);
            }
            EXPECT_EQ(get(joined, {5, 0}, {1, 2}), row.seesSource ? -33 : 0);
            EXPECT_EQ(mmsFailed(set(joined, {5, 0}, {0, 1}, HVariant(61))), false);
            // Two observations of the same set: the value here and the mark below. Mode 0x04 gives
            // 61 but no mark, because the joined root marks the subscribers in its own list.
            EXPECT_EQ(get(*source, {5, 0}, {0, 1}), row.sourceSees ? 61 : 0);
            uint8 changed = 0;
            Vec idx{5, 0}, ch{0, 1};
            ASSERT_EQ(source->isChangedFast(&changed, idx.data(), ch.data(), 2, 0, kS), MMS_OK);
            EXPECT_EQ(changed != 0, row.sharesMarks);
        }
        // The joined root freed its own areas only; the source still works.
        EXPECT_TRUE(j.balanced());
        EXPECT_EQ(get(*source, {5, 0}, {1, 2}), -33);
        // Puts the element back to 0 for the next row. The result confirms the table once more: 61
        // to 0 is a change, while in mode 0x00 the source still held 0.
        ASSERT_EQ(set(*source, {5, 0}, {0, 1}, HVariant(0)), row.sourceSees ? MMS_S_CHANGED : MMS_OK);
    }
    source.reset();
    EXPECT_TRUE(a.balanced());
}

TEST_F(RootShare, CopyModes) {
    uint32 rc = 1;
    auto target = MMS_test::buildTestTree(&rc, &b.tree, &b.data, &b.task, MMS_test::testTreeArea());
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->subscribe(0, kS, 1, 0, 0), MMS_OK);
    sharedRootInfo info{};
    ASSERT_EQ(source->copySrcPrm(&info), MMS_OK);
    auto anyMark = [&] {
        uint8 d = 0;
        EXPECT_EQ(target->isChangedFast(&d, nullptr, nullptr, 0, 0, kS), MMS_OK);
        return d != 0;
    };
    // Tags one byte apart: refused, nothing copied.
    std::vector<uint8> tags(static_cast<uint8*>(info.tagTable), static_cast<uint8*>(info.tagTable) + info.tagTableSize);
    // Works on a copy, so the source's own tag table stays intact. bad is a shallow copy of info
    // whose tagTable points into this vector, which therefore has to live until the call returns.
    // One flipped bit is enough for a refusal.
    tags[60] ^= 1;
    sharedRootInfo bad = info;
    bad.tagTable = tags.data();
    EXPECT_EQ(target->copyDstPrm(bad, 1, 0, nullptr), MMS_E_BADARG);
    EXPECT_EQ(get(*target, {5, 0}, {1, 2}), 0);
    // A block copy marks nothing.
    EXPECT_EQ(target->copyDstPrm(info, 0, 0, nullptr), MMS_OK);
    EXPECT_EQ(get(*target, {5, 0}, {1, 2}), -33);
    EXPECT_FALSE(anyMark());
    // Element by element: marked, with the factor area on request.
    ASSERT_EQ(set(*source, {5, 0}, {1, 1}, HVariant(12)), MMS_S_CHANGED);
    // info was filled before the source was set to 12, yet this copy delivers 12: the description
    // refers to the source's live memory and is not a snapshot of its values.
    EXPECT_EQ(target->copyDstPrm(info, 0x03, 0, nullptr), MMS_OK);
    EXPECT_EQ(get(*target, {5, 0}, {1, 1}), 12);
    uint8 d = 0;
    Vec idx{5, 0}, ch{1, 1}, other{1, 0};
    EXPECT_EQ(target->isChangedFast(&d, idx.data(), ch.data(), 2, 0, kS), MMS_OK);
    EXPECT_EQ(d, 1);
    // Channel 0 had the same value on both sides, so the element copy leaves it unmarked while
    // channel 1 gets its mark.
    EXPECT_EQ(target->isChangedFast(&d, idx.data(), other.data(), 2, 0, kS), MMS_OK);
    EXPECT_EQ(d, 0);
    HVariant v;
    uint8 factor = 0;
    EXPECT_EQ(target->getPrmFast(&v, &factor, idx.data(), ch.data(), 2, 0, kS), MMS_OK);
    EXPECT_EQ(factor, 1);  // the source's factor byte
    // A dirty bitmap handed over.
    uint8* const marks = target->getTaskDirtyMem(kS);
    std::fill(marks, marks + RootTestPeer::tasks(*target).getDirtyMemSize(), 0);
    std::vector<uint8> bitmap(info.dirtySize, 0);
    bitmap[0] = 0x80;
    EXPECT_EQ(target->copyDstPrm(info, 0x04, 0, bitmap.data()), MMS_OK);
    EXPECT_TRUE(anyMark());
    target.reset();
}

TEST_F(RootShare, RecoveredRootTakesTheTreeOver) {
    sharedRootInfo info{};
    ASSERT_EQ(source->shareRootFast(&info, nullptr, nullptr, 0), MMS_OK);
    uint32 rc = 1;
    // The recovering field maps the same tree memory; values and marks stay the source's.
    auto recovered = std::make_unique<Root>(&rc, &a.tree, &b.data, &b.task, info, 0x01, true);
    ASSERT_EQ(rc, MMS_OK);
    // Recovery moves the ownership of the node area alone. Data, subscriber records and plug-ins
    // stay borrowed, so destroying this root must leave them to the source.
    EXPECT_EQ(recovered->getMemoryFlags(),
              MMS_MEM_NODE_AREA | MMS_MEM_DATA_BORROWED | MMS_MEM_TASK_BORROWED | MMS_MEM_PLUGINS_BORROWED);
    ASSERT_EQ(recovered->finishBuild(0), MMS_OK);
    EXPECT_EQ(get(*recovered, {5, 0}, {1, 2}), -33);
    EXPECT_EQ(set(*recovered, {5, 2, 1}, {1, 3, 2}, HVariant(41)), MMS_S_CHANGED);
    EXPECT_EQ(get(*source, {5, 2, 1}, {1, 3, 2}), 41);
    uint8 changed = 0;
    Vec idx{5, 2, 1}, ch{1, 3, 2};
    ASSERT_EQ(source->isChangedFast(&changed, idx.data(), ch.data(), 3, 0, kS), MMS_OK);
    EXPECT_EQ(changed, 1);
    // It owns the tree now, so it can describe it in turn.
    sharedRootInfo again{};
    EXPECT_EQ(recovered->shareRootFast(&again, nullptr, nullptr, 0), MMS_OK);
    // The same address as before shows that the nodes were taken over in place, not copied into b.
    EXPECT_EQ(again.nodeTable, info.nodeTable);
    uint32 const treeBlocks = a.treeMem.allocations();
    ASSERT_GT(treeBlocks, a.treeMem.frees());
    // Both roots refer to the same tree blocks at this point. The source has to give up its claim
    // before it is reset, otherwise the blocks released by the recovered root would be freed a
    // second time and the final balance would be off.
    MMS::RootTestPeer::handOverTree(*source);
    recovered.reset();
    // Node table, tag table and string pool went with the recovered root; the rest is the source's.
    EXPECT_EQ(a.treeMem.allocations(), a.treeMem.frees());
    EXPECT_TRUE(b.balanced());
    source.reset();
    EXPECT_TRUE(a.balanced());
}

TEST_F(RootShare, OneCollectionChannelAsARootOfItsOwn) {
    Vec idx{5}, ch{1};
    sharedRootInfo part{};
    ASSERT_EQ(source->shareRootFast(&part, idx.data(), ch.data(), 1), MMS_OK);
    // A description of one channel carries no subscriber list, which is why mode 0x01 is refused
    // for it further down.
    EXPECT_EQ(part.taskListOrigin, nullptr);
    sharedRootInfo refused{};
    // beyond is one past the last of the two channels of node 5, a bad argument. prm names node 4,
    // which is a parameter and not a collection, so it is reported as not found.
    Vec beyond{2}, prm{4}, zero{0};
    EXPECT_EQ(source->shareRootFast(&refused, idx.data(), beyond.data(), 1), MMS_E_BADARG);
    EXPECT_EQ(source->shareRootFast(&refused, prm.data(), zero.data(), 1), MMS_E_NOTFOUND);
    EXPECT_EQ(source->shareRootFast(&refused, idx.data(), nullptr, 1), MMS_E_BADARG);
    EXPECT_EQ(source->shareRoot(&refused, "Ch", 2, ch.data(), 1), MMS_OK);
    EXPECT_EQ(std::memcmp(&refused, &part, sizeof part), 0);
    EXPECT_EQ(source->shareRoot(&refused, "Ch/Eq", 5, ch.data(), 1), MMS_E_NOTFOUND);
    uint32 rc = 1;
    {
        // On the channel's data: "Ch" channel 1 seen and set as the top collection.
        Root joined(&rc, &b.tree, &b.data, &b.task, part, 0x04, false);
        ASSERT_EQ(rc, MMS_OK);
        ASSERT_EQ(joined.finishBuild(0), MMS_OK);
        ASSERT_EQ(joined.subscribe(0, kS, 1, 0, 0), MMS_OK);
        char name[24] = {};
        ASSERT_EQ(joined.getNodeNameFast(name, nullptr, 0), MMS_OK);
        EXPECT_STREQ(name, "Ch");
        // Addresses in the joined root drop the first level: {0} with {2} here is {5, 0} with {1,
        // 2} in the source. In the same way {2, 1} with {3, 2} below is {5, 2, 1} with {1, 3, 2}.
        EXPECT_EQ(get(joined, {0}, {2}), -33);
        EXPECT_EQ(get(joined, {2, 0}, {3, 0}), 1000);
        EXPECT_EQ(set(joined, {2, 1}, {3, 2}, HVariant(99)), MMS_S_CHANGED);
        EXPECT_EQ(get(*source, {5, 2, 1}, {1, 3, 2}), 99);
        EXPECT_EQ(get(*source, {5, 2, 1}, {0, 3, 2}), 7);
        // Its export is the channel's subtree; imported at channel 0 of the source it copies it.
        uint32 size = 0;
        ASSERT_EQ(joined.getExportDataSizeFast(&size, nullptr, 0, 0), MMS_OK);
        std::vector<uint8> blob(size);
        uint32 written = 0;
        ASSERT_EQ(joined.exportDataFast(blob.data(), &written, nullptr, size, nullptr, 0, 0, 0, 0, 0, kS), MMS_OK);
        // Importing a root's own export finds the values equal and reports MMS_OK. Importing it
        // into channel 0 of the source does change values: -33 replaces 0 and 99 replaces 7.
        EXPECT_EQ(joined.importDataFast(blob.data(), size, nullptr, 0, nullptr, nullptr, 0, 1, 1, 0, 0, nullptr, 0,
                                        nullptr),
                  MMS_OK);
        EXPECT_EQ(source->importDataFast(blob.data(), size, nullptr, 0, idx.data(), zero.data(), 1, 1, 1, 0, 0,
                                         nullptr, 0, nullptr),
                  MMS_S_CHANGED);
        EXPECT_EQ(get(*source, {5, 0}, {0, 2}), -33);
        EXPECT_EQ(get(*source, {5, 2, 1}, {0, 3, 2}), 99);
    }
    EXPECT_TRUE(b.balanced());
    // The subscriber records hold whole-tree bitmaps: not joined. Part of a tree is not taken over.
    {
        // The refusal arrives through rc, since a constructor returns nothing. The balance check
        // after both blocks shows that the refused objects leave no allocation behind.
        Root all(&rc, &b.tree, &b.data, &b.task, part, 0x01, false);
        EXPECT_EQ(rc, MMS_E_BADARG);
    }
    {
        Root recovered(&rc, &a.tree, &b.data, &b.task, part, 0x04, true);
        EXPECT_EQ(rc, MMS_E_BADARG);
    }
    EXPECT_TRUE(b.balanced());
    {
        // A restored channel starts at zero and takes the values by a copy.
        Root restored(&rc, &b.tree, &b.data, &b.task, part);
        ASSERT_EQ(rc, MMS_OK);
        ASSERT_EQ(restored.finishBuild(0), MMS_OK);
        ASSERT_EQ(restored.subscribe(0, kS, 1, 0, 0), MMS_OK);
        EXPECT_EQ(get(restored, {0}, {2}), 0);
        // Bit 0x01 copies element by element, so unlike a block copy it leaves marks for the new
        // root's own subscriber. The query below finds one on the copied -33.
        EXPECT_EQ(restored.copyDstPrm(part, 0x01, 0, nullptr), MMS_OK);
        EXPECT_EQ(get(restored, {0}, {2}), -33);
        EXPECT_EQ(get(restored, {2, 1}, {3, 2}), 99);
        uint8 changed = 0;
        Vec vol{0}, two{2};
        ASSERT_EQ(restored.isChangedFast(&changed, vol.data(), two.data(), 1, 0, kS), MMS_OK);
        EXPECT_EQ(changed, 1);
    }
    EXPECT_TRUE(b.balanced());
    source.reset();
    EXPECT_TRUE(a.balanced());
}

} // namespace
