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
    void SetUp() override {
        TestHeapManager::instance().reset();
        uint32 rc = 1;
        source = MMS_test::buildTestTree(&rc, &a.tree, &a.data, &a.task, MMS_test::testTreeArea());
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->subscribe(0, kS, 1, 0, 0), MMS_OK);
        ASSERT_EQ(set(*source, {5, 0}, {1, 2}, HVariant(-33)), MMS_S_CHANGED);
    }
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
    struct Row {
        uint8 mode;
        bool seesSource;   // the joined root reads the source's values
        bool sourceSees;   // the source reads the joined root's sets
        bool sharesMarks;  // the joined root's subscriber list is the source's
    };
    Row const rows[] = {{0x04, true, true, false}, {0x01, true, true, true}, {0x00, false, false, false}};
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.mode));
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
            if (!row.sharesMarks) {
                ASSERT_EQ(joined.subscribe(0, kS, 1, 0, 0), MMS_OK);
            }
            EXPECT_EQ(get(joined, {5, 0}, {1, 2}), row.seesSource ? -33 : 0);
            EXPECT_EQ(mmsFailed(set(joined, {5, 0}, {0, 1}, HVariant(61))), false);
            EXPECT_EQ(get(*source, {5, 0}, {0, 1}), row.sourceSees ? 61 : 0);
            uint8 changed = 0;
            Vec idx{5, 0}, ch{0, 1};
            ASSERT_EQ(source->isChangedFast(&changed, idx.data(), ch.data(), 2, 0, kS), MMS_OK);
            EXPECT_EQ(changed != 0, row.sharesMarks);
        }
        // The joined root freed its own areas only; the source still works.
        EXPECT_TRUE(j.balanced());
        EXPECT_EQ(get(*source, {5, 0}, {1, 2}), -33);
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
    EXPECT_EQ(target->copyDstPrm(info, 0x03, 0, nullptr), MMS_OK);
    EXPECT_EQ(get(*target, {5, 0}, {1, 1}), 12);
    uint8 d = 0;
    Vec idx{5, 0}, ch{1, 1}, other{1, 0};
    EXPECT_EQ(target->isChangedFast(&d, idx.data(), ch.data(), 2, 0, kS), MMS_OK);
    EXPECT_EQ(d, 1);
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

} // namespace
