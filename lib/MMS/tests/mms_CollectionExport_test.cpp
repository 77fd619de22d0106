// Collection export into and import from export-blob areas: ranges, channel counts, matching by
// position and by name, and the marks an import and an export leave.
#include "hlib_HVariant.h"
#include "mms_Collection.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_ExportFormat.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MMS;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

using Vec = std::vector<uint32>;

// What one export produced. exportOf cuts the three areas down to the bytes and factors really
// used, so their sizes can be compared directly.
struct Blob {
    std::vector<uint8> tags, data, factors;
    uint32 rc = 0;
};

// The memory of one root. The wrappers keep pointers to the three memories, which are declared
// first and so are destroyed after them.
struct Areas {
    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
};

// Two subscribers, since marks are kept for each separately. Exports run for kA by default; kB
// shows what happens to somebody else's marks.
constexpr uint32 kA = 5, kB = 6;

class CollectionExport : public ::testing::Test {
protected:
    void SetUp() override {
        TestHeapManager::instance().reset();
        uint32 rc = 1;
        root = MMS_test::buildTestTree(&rc, &a.tree, &a.data, &a.task, MMS_test::testTreeArea());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->subscribe(0, kA, 1, 0, 0), MMS_OK);
        ASSERT_EQ(root->subscribe(0, kB, 1, 0, 0), MMS_OK);
    }
    void TearDown() override {
        // The roots are fixture members and would outlive this function, so they are released here
        // before the live bytes are counted.
        root.reset();
        other.reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    }

    // Exports the whole tree if idx is empty, otherwise the node at idx from the channels in first
    // to those in last. The three vectors hold one entry per level and must have the same length.
    static Blob exportOf(Root& r, Vec idx, Vec first, Vec last, uint8 ranges = 0, uint8 clearDirty = 0,
                         uint32 subscriber = kA) {
        Blob b;
        b.tags.resize(4096);
        b.data.resize(8192);
        b.factors.resize(64);
        // The context points straight into the vectors, so they must not be resized before the
        // export is over. It takes their capacities in and brings the used amounts back in
        // tagBytes, dataBytes and factorCount.
        Collection::ExportContext out{b.tags.data(), b.data.data(), uint32(b.tags.size()), b.data.size(), 0, 0,
                                      b.factors.data(), uint32(b.factors.size()), 0, ranges, clearDirty, 0,
                                      RootTestPeer::dataPool(r), r.getTaskDirtyMem(subscriber), nullptr, nullptr,
                                      RootTestPeer::factors(r),
                                      static_cast<uint8 const*>(RootTestPeer::tags(r).getTagInfoPointer())};
        T_NODE_POSITION const zero{0, 0, 0, 0};
        if (idx.empty()) {
            b.rc = RootTestPeer::top(r)->exportDataLocal(out, 0, 0, zero, 0);
        } else {
            T_FAST_ADDRESS const address{idx.data(), first.data(), uint32(idx.size())};
            b.rc = RootTestPeer::top(r)->exportData(out, &address, last.data(), 0, zero, 0);
        }
        b.tags.resize(out.tagBytes);
        b.data.resize(out.dataBytes);
        b.factors.resize(out.factorCount);
        return b;
    }
    // Imports at the top if idx is empty, otherwise at the node and channel given. With same set,
    // nodes are matched by position, otherwise by name; factor is stored with the values that are
    // imported.
    static uint32 importInto(Root& r, Blob const& b, Vec idx = {}, Vec ch = {}, bool same = false,
                             uint8 factor = 9) {
        DirtyFlagHolder holder(&RootTestPeer::tasks(r), 0, uint8(1), 0u);
        CollectionTagInfo& tags = RootTestPeer::tags(r);
        Collection::ImportContext const in{factor,
                                           nullptr,
                                           RootTestPeer::dataPool(r),
                                           nullptr,
                                           FILTER_STRUCTURE_LOCAL,
                                           b.data.data(),
                                           &holder,
                                           RootTestPeer::factors(r),
                                           static_cast<uint8 const*>(tags.getTagInfoPointer()),
                                           tags.getTagInfoSize()};
        T_FAST_ADDRESS const address{idx.data(), ch.data(), uint32(idx.size())};
        return RootTestPeer::top(r)->importData(same, &address, 0, b.tags.data(), uint32(b.tags.size()),
                                                b.data.data(), b.data.size(), in, T_NODE_POSITION{0, 0, 0, 0}, 0);
    }
    static uint32 set(Root& r, Vec idx, Vec ch, HVariant const& v) {
        return r.setPrmFast(v, idx.data(), ch.data(), uint32(idx.size()), 1, 1, 0, 0, 0, nullptr, 0, nullptr);
    }
    static HVariant get(Root& r, Vec idx, Vec ch) {
        HVariant out;
        EXPECT_EQ(r.getPrmFast(&out, nullptr, idx.data(), ch.data(), uint32(idx.size()), 0, kA), MMS_OK);
        return out;
    }
    // Asks whether a subscriber has a mark at or below the address; an empty address covers the
    // whole root.
    bool changed(Vec idx, Vec ch, uint32 subscriber = kA) {
        uint8 out = 0;
        EXPECT_EQ(root->isChangedFast(&out, idx.data(), ch.data(), uint32(idx.size()), 0, subscriber), MMS_OK);
        return out != 0;
    }
    // Wipes the marks of both subscribers, so that a test then sees only those left by the import
    // it runs.
    void clearMarks() {
        for (uint32 s : {kA, kB}) {
            uint8* d = root->getTaskDirtyMem(s);
            std::fill(d, d + RootTestPeer::tasks(*root).getDirtyMemSize(), 0);
        }
    }
    // A second root of the same definition.
    std::unique_ptr<Root> twin() {
        uint32 rc = 1;
        // Lives in the second set of areas, so writes to the twin cannot reach the memory of root.
        auto r = MMS_test::buildTestTree(&rc, &b.tree, &b.data, &b.task, MMS_test::testTreeArea());
        EXPECT_NE(r, nullptr);
        if (r != nullptr) {
            EXPECT_EQ(r->subscribe(0, kA, 1, 0, 0), MMS_OK);
        }
        return r;
    }

    Areas a, b;
    std::unique_ptr<Root> root, other;
};

TEST_F(CollectionExport, RangeToTheLastChannel) {
    // Ch 0 / Eq channels 1 to the last: 3 blocks.
    Blob const blob = exportOf(*root, {5, 2}, {0, 1}, {0, 0xFFFFFFFF});
    ASSERT_EQ(blob.rc, MMS_OK);
    ASSERT_GE(blob.tags.size(), 48u);
    // The name starts 4 bytes into the tag, ahead of the channel and offset fields read next.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(blob.tags.data()) + 4), "Eq");
    EXPECT_EQ(mmsLoad32(blob.tags.data() + kColChannels, false), 3u);
    EXPECT_EQ(mmsLoad32(blob.tags.data() + kColDataOffset, false), 0u);
    // The size of one Eq channel is taken from the tag, which keeps the test independent of the
    // parameter layout. Channels 1, 2 and 3 then make three blocks of data.
    uint32 const block = mmsLoad32(blob.tags.data() + kColChannelSize, false);
    EXPECT_EQ(blob.data.size(), 3u * block);
    EXPECT_EQ(blob.factors.size(), 3u);
    uint64_t size = 0;
    Vec idx{5, 2}, first{0, 1}, last{0, 0xFFFFFFFF};
    T_FAST_ADDRESS const address{idx.data(), first.data(), 2};
    EXPECT_EQ(RootTestPeer::top(*root)->getExportDataSize(&size, &address, last.data(), 0, 0), MMS_OK);
    // The computed size covers tags and data; the factors are not part of it.
    EXPECT_EQ(size, blob.tags.size() + blob.data.size());
    // A start beyond the count, an address ending at a parameter.
    EXPECT_EQ(exportOf(*root, {5, 2}, {0, 4}, {0, 4}).rc, MMS_E_NOTFOUND);
    // Index 0 below Ch is a parameter, and an export has to begin at a collection.
    EXPECT_EQ(exportOf(*root, {5, 0}, {0, 0}, {0, 0}).rc, MMS_E_NOTFOUND);
    // Ranges on all levels: a "COL" of Ch ahead, 2 x 3 blocks.
    Blob const all = exportOf(*root, {5, 2}, {0, 1}, {1, 3}, 1);
    ASSERT_EQ(all.rc, MMS_OK);
    EXPECT_EQ(all.tags.size(), blob.tags.size() + 48);
    EXPECT_EQ(mmsLoad32(all.tags.data() + kColChannels, false), 2u);
    EXPECT_EQ(mmsLoad32(all.tags.data() + kColChannelSize, false), 3u * block);
    EXPECT_EQ(all.data.size(), 6u * block);
}

TEST_F(CollectionExport, MoreAndFewerChannelsThanLocal) {
    other = twin();
    ASSERT_NE(other, nullptr);
    for (uint32 c = 0; c < 4; ++c) {
        // The values 2000 to 2003 tell the source channels apart, while root still has 1000 in all
        // of them.
        ASSERT_EQ(set(*other, {5, 2, 0}, {0, c, 0}, HVariant(2000u + c)), MMS_S_CHANGED);
    }
    // 4 blob channels into Eq from channel 2: only 2 land.
    Blob const four = exportOf(*other, {5, 2}, {0, 0}, {0, 3});
    ASSERT_EQ(four.rc, MMS_OK);
    // Blob channels 0 and 1 land in local 2 and 3, and the other two find no place. Local channel
    // 1 lies before the start and keeps 1000.
    EXPECT_EQ(importInto(*root, four, {5, 2}, {0, 2}), MMS_S_CHANGED);
    EXPECT_EQ(get(*root, {5, 2, 0}, {0, 2, 0}).toUInt32(), 2000u);
    EXPECT_EQ(get(*root, {5, 2, 0}, {0, 3, 0}).toUInt32(), 2001u);
    EXPECT_EQ(get(*root, {5, 2, 0}, {0, 1, 0}).toUInt32(), 1000u);
    // 2 blob channels into channel 0: 2 and 3 stay.
    Blob const two = exportOf(*other, {5, 2}, {0, 2}, {0, 3});
    // The data was taken from Ch 0 but goes to Ch 1: the address given to the import decides the
    // target, not the place of origin.
    EXPECT_EQ(importInto(*root, two, {5, 2}, {1, 0}), MMS_S_CHANGED);
    EXPECT_EQ(get(*root, {5, 2, 0}, {1, 0, 0}).toUInt32(), 2002u);
    EXPECT_EQ(get(*root, {5, 2, 0}, {1, 1, 0}).toUInt32(), 2003u);
    EXPECT_EQ(get(*root, {5, 2, 0}, {1, 2, 0}).toUInt32(), 1000u);
    // A channel beyond the count on the path, an address ending at a parameter.
    EXPECT_EQ(importInto(*root, two, {5, 2}, {2, 0}), MMS_E_BADARG);
    EXPECT_EQ(importInto(*root, two, {5, 0}, {0, 0}), MMS_E_NOTFOUND);
}

TEST_F(CollectionExport, IdenticalDataMarksNothing) {
    other = twin();
    ASSERT_NE(other, nullptr);
    Blob const blob = exportOf(*other, {}, {}, {});
    ASSERT_EQ(blob.rc, MMS_OK);
    clearMarks();
    // Both ways of matching must compare values before marking; the twin has the same defaults, so
    // neither reports a change.
    EXPECT_EQ(importInto(*root, blob, {}, {}, true), MMS_OK);
    EXPECT_EQ(importInto(*root, blob, {}, {}, false), MMS_OK);
    EXPECT_FALSE(changed({}, {}));
}

TEST_F(CollectionExport, SameStructureMarksOnlyDifferingElements) {
    other = twin();
    ASSERT_NE(other, nullptr);
    // Changes one array element under Ch 1 and one in a top-level parameter. The neighbours
    // checked below must stay unmarked even though the import covers the whole tree.
    ASSERT_EQ(set(*other, {5, 0}, {1, 2}, HVariant(-44)), MMS_S_CHANGED);
    ASSERT_EQ(set(*other, {2}, {4}, HVariant(1u)), MMS_S_CHANGED);
    Blob const blob = exportOf(*other, {}, {}, {});
    clearMarks();
    EXPECT_EQ(importInto(*root, blob, {}, {}, true, 12), MMS_S_CHANGED);
    EXPECT_EQ(get(*root, {5, 0}, {1, 2}).toInt32(), -44);
    EXPECT_EQ(get(*root, {2}, {4}).toUInt32(), 1u);
    EXPECT_TRUE(changed({5, 0}, {1, 2}));
    EXPECT_TRUE(changed({2}, {4}));
    EXPECT_FALSE(changed({5, 0}, {1, 1}));
    EXPECT_FALSE(changed({5, 0}, {0, 2}));
    EXPECT_FALSE(changed({6}, {0}));
    EXPECT_FALSE(changed({2}, {3}));
    // The import marks for every subscriber, so kB sees the change as well.
    EXPECT_TRUE(changed({5, 0}, {1, 2}, kB));
    uint8 factor = 0;
    HVariant v;
    Vec idx{5, 0}, ch{1, 2};
    ASSERT_EQ(root->getPrmFast(&v, &factor, idx.data(), ch.data(), 2, 0, kA), MMS_OK);
    // The 12 passed to importInto has arrived at the changed element.
    EXPECT_EQ(factor, 12);
}

TEST_F(CollectionExport, ExportClearsOnlyTheCallersMarks) {
    ASSERT_EQ(set(*root, {5, 2, 1}, {1, 3, 0}, HVariant(5)), MMS_S_CHANGED);
    EXPECT_TRUE(changed({5, 2}, {1, 3}));
    Blob const blob = exportOf(*root, {5, 2}, {1, 0}, {1, 0xFFFFFFFF}, 0, 1, kA);
    // Tests only the top bit, which marks a failure, so a success code other than MMS_OK is
    // accepted too.
    ASSERT_EQ(blob.rc & 0x80000000u, 0u);
    EXPECT_FALSE(changed({5, 2}, {1, 3}));
    // The mark on the parent channel goes as well, since the exported Eq held the only change
    // below it. Both marks of kB remain.
    EXPECT_FALSE(changed({5}, {1}));
    EXPECT_TRUE(changed({5, 2}, {1, 3}, kB));
    EXPECT_TRUE(changed({5}, {1}, kB));
}

// A tree of another definition: parameters reordered, some missing, one extra, child collections
// at other positions, fewer channels.
uint32 addOtherTree(Root& r) {
    HVariant const lDef(100u), cap(8u), zero(0u), sZero(0), gMin(-100.0f), gMax(10.0f), gDef(0.0f);
    uint32 index = 0;
    uint32 rc = MMS_OK;
    // Keeps the first failure. Later calls are still made, but their results no longer replace it.
    auto run = [&rc](uint32 x) {
        if (!mmsFailed(rc)) {
            rc = x;
        }
    };
    run(r.addPrm(&index, "", 0, "Level", 1, MMS_TYPE_U16, nullptr, nullptr, &lDef, nullptr, nullptr, nullptr, 0, 1,
                 0, nullptr, 0));
    run(r.addPrm(&index, "", 0, "Gain", 1, MMS_TYPE_FLOAT, &gMin, &gMax, &gDef, nullptr, nullptr, nullptr, 0, 1, 0,
                 nullptr, 0));
    run(r.addPrm(&index, "", 0, "Extra", 1, MMS_TYPE_U8, nullptr, nullptr, &zero, nullptr, nullptr, nullptr, 0, 1, 0,
                 nullptr, 0));
    run(r.addCollection(&index, "", 0, "Sys", 1));
    run(r.addPrm(&index, "Sys", 3, "Count", 1, MMS_TYPE_U8, nullptr, nullptr, &zero, nullptr, nullptr, nullptr, 0, 1,
                 0, nullptr, 0));
    // One channel, where the local Ch has two, so an import has nothing to offer for local channel
    // 1.
    run(r.addCollection(&index, "", 0, "Ch", 1));
    run(r.addPrm(&index, "Ch", 2, "Pan", 1, MMS_TYPE_S8, nullptr, nullptr, &sZero, nullptr, nullptr, nullptr, 0, 1,
                 0, nullptr, 0));
    run(r.addCollection(&index, "Ch", 2, "More", 2));
    run(r.addCollection(&index, "Ch", 2, "Eq", 2));
    run(r.addPrm(&index, "Ch/Eq", 5, "Q", 3, MMS_TYPE_S32, nullptr, nullptr, &sZero, nullptr, nullptr, nullptr, 0, 1,
                 0, nullptr, 0));
    return rc;
}

TEST_F(CollectionExport, OtherStructureMatchesByName) {
    uint32 rc = 1;
    // Built by hand in the second areas because twin() would give the same definition as root.
    other = std::make_unique<Root>(&rc, &b.tree, &b.data, &b.task, MMS_test::kTestRootName, 0, 0, 64);
    ASSERT_EQ(rc, MMS_OK);
    ASSERT_EQ(addOtherTree(*other), MMS_OK);
    // Each parameter above has a default, so finishing returns plain MMS_OK.
    ASSERT_EQ(other->finishBuild(1), MMS_OK);
    ASSERT_EQ(set(*other, {0}, {0}, HVariant(555u)), MMS_S_CHANGED);     // Level
    ASSERT_EQ(set(*other, {1}, {0}, HVariant(-2.5f)), MMS_S_CHANGED);    // Gain
    ASSERT_EQ(set(*other, {3, 0}, {0, 0}, HVariant(9u)), MMS_S_CHANGED);  // Sys/Count
    ASSERT_EQ(set(*other, {4, 0}, {0, 0}, HVariant(-5)), MMS_S_CHANGED);  // Ch/Pan
    ASSERT_EQ(set(*other, {4, 2, 0}, {0, 1, 2}, HVariant(-77)), MMS_S_CHANGED);  // Ch/Eq/Q
    Blob const blob = exportOf(*other, {}, {}, {});
    ASSERT_EQ(blob.rc, MMS_OK);
    clearMarks();
    // The import may report more than the change, so only the bits of MMS_S_CHANGED are compared.
    EXPECT_EQ(importInto(*root, blob) & MMS_S_CHANGED, MMS_S_CHANGED);
    // The same names sit at other indices: Level moves from 0 to 4, Gain from 1 to 0, Sys/Count
    // from {3, 0} to {6, 1} and Ch/Eq/Q from {4, 2, 0} to {5, 2, 1}. Matching by position would
    // put these values into the wrong parameters.
    EXPECT_EQ(get(*root, {4}, {0}).toUInt32(), 555u);
    EXPECT_EQ(get(*root, {0}, {0}).toFloat(), -2.5f);
    EXPECT_EQ(get(*root, {6, 1}, {0, 0}).toUInt32(), 9u);
    EXPECT_EQ(get(*root, {5, 1}, {0, 0}).toInt32(), -5);
    EXPECT_EQ(get(*root, {5, 2, 1}, {0, 1, 2}).toInt32(), -77);
    // Missing in the blob: unchanged.
    EXPECT_EQ(get(*root, {1}, {0}).toUInt32(), 1u);
    EXPECT_EQ(get(*root, {5, 1}, {1, 0}).toInt32(), 0);
    EXPECT_EQ(get(*root, {6, 0}, {0, 0}).toString(), std::string("dev"));
    // The new Q value shows as a mark on its Eq channel, while Ch 1, for which the blob has no
    // data, stays unmarked.
    EXPECT_TRUE(changed({5, 2}, {0, 1}));
    EXPECT_FALSE(changed({5}, {1}));
}

} // namespace
