// The root: construction, build states, the node table, layout, tags and address resolution.
#include "hlib_HVariant.h"
#include "mms_Collection.h"
#include "mms_ExportFormat.h"
#include "mms_Function.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestBlobs.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace MMS;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

// Members are built in declaration order and destroyed in reverse, so the wrappers, which hold
// pointers to the memories, must stay declared after them. A root built on these areas keeps using
// them, so an Areas object has to outlive its root.
struct Areas {
    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
};

uint32 len(char const* s) {
    return uint32(std::strlen(s));
}

// The test tree deliberately holds one parameter without a default, Sys/Spare, so a successful
// build answers MMS_E_NODEFAULT and not MMS_OK. The result can be null when the build fails, which
// is why callers assert on it before use.
std::unique_ptr<Root> testTree(Areas& a, MMS_test::TestTreeSizes sizes = MMS_test::testTreeArea()) {
    uint32 rc = 1;
    auto root = MMS_test::buildTestTree(&rc, &a.tree, &a.data, &a.task, sizes);
    EXPECT_EQ(rc, MMS_E_NODEFAULT);
    return root;
}

// Every node of the test tree as a fast address (indexes only).
std::vector<std::vector<uint32>> allNodes(Collection const& c, std::vector<uint32> prefix = {}) {
    // The list is depth first: the collection itself, then its parameters, then each child
    // collection with what lies below it. Child indexes number the parameters first and the
    // collections after them. The top of the test tree has five parameters, so Ch is {5} and Sys
    // is {6}; Ch has two, so Eq is {5, 2}.
    std::vector<std::vector<uint32>> out{prefix};
    for (uint32 i = 0; i < c.prmCount(); ++i) {
        auto p = prefix;
        p.push_back(i);
        out.push_back(p);
    }
    for (uint32 k = 0; k < c.collCount(); ++k) {
        auto p = prefix;
        p.push_back(c.prmCount() + k);
        auto below = allNodes(*c.collAt(k), p);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

class RootTest : public ::testing::Test {
protected:
    // The heap manager is one instance shared by the whole test program, so its state is reset
    // before each test.
    void SetUp() override { TestHeapManager::instance().reset(); }
    // Locals of a test body, roots included, are destroyed before TearDown runs, so bytes still
    // live here were leaked by the test. The fixture's own areas still exist at this point.
    void TearDown() override { EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u); }
    Areas a;
};

} // namespace

TEST_F(RootTest, ConstructionModesAndMaxima) {
    {
        uint32 rc = 1;
        // Maxima of 0 for collections and parameters select heap mode: the memory flags stay 0 and
        // there is no node area to run out of.
        Root heap(&rc, &a.tree, &a.data, &a.task, "Top", 0, 0, 0);
        EXPECT_EQ(rc, MMS_OK);
        EXPECT_EQ(heap.getMemoryFlags(), 0);
        uint8 state = 0;
        EXPECT_EQ(heap.getStatus(&state), MMS_OK);
        EXPECT_EQ(state, MMS_ROOT_BUILDING);
    }
    {
        uint32 rc = 1;
        // Room for two collections and one parameter. Top takes the first collection record
        // itself, so "A" gets the last one and "B" is refused, leaving the count at 2.
        Root area(&rc, &a.tree, &a.data, &a.task, "Top", 2, 1, 0);
        EXPECT_EQ(rc, MMS_OK);
        EXPECT_EQ(area.getMemoryFlags(), MMS_MEM_NODE_AREA);
        uint32 index = 99;
        EXPECT_EQ(area.addCollectionFast(&index, nullptr, 0, "A", 1), MMS_OK);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(area.addCollectionFast(&index, nullptr, 0, "B", 1), MMS_E_NOMEM);
        Collection* top = RootTestPeer::top(area);
        EXPECT_EQ(top->collCount(), 1u);
        EXPECT_EQ(RootTestPeer::nodes(area).getCollNodeNum(), 2u);
        // The tree is as before: the next parameter takes the next record.
        EXPECT_EQ(area.addPrmFast(&index, nullptr, 0, "p", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, 0, 1, 0, nullptr, 0),
                  MMS_OK);
        // The parameter above has no default, yet the answer is MMS_OK: with argument 0 a missing
        // default is not reported, while finishBuild(1) answers MMS_E_NODEFAULT for the same
        // parameter further down.
        EXPECT_EQ(area.finishBuild(0), MMS_OK);
    }
    // Maxima whose area would not fit 32 bits are refused before anything is asked of the tree memory.
    Areas big;
    uint32 rc = 1;
    // The constructor reports through rc, so a refused root is still an object whose destructor
    // runs. The areas are declared before it and therefore go after it.
    Root huge(&rc, &big.tree, &big.data, &big.task, "Top", 0x7FFFFFFF, 0x7FFFFFFF, 0);
    EXPECT_EQ(rc, MMS_E_NOMEM);
    EXPECT_EQ(big.treeMem.allocations(), 0u);
}

TEST_F(RootTest, BuildStatesAndRefusals) {
    struct Case {
        char const* what;
        // The check returns void because ASSERT_ macros need that. A failing ASSERT_ leaves only
        // the lambda, so the loop below still goes on to the next case.
        std::function<void(Root&)> check;
    };
    // Outlives every root below: a root releases its notifier when it goes.
    struct N : OrderedNotify::ISetOrderedNotify {
        uint32 release() override { return 0; }
        uint32 notify(uint32) override { return 0; }
    } n;
    auto fresh = [this](uint32* rc) { return std::make_unique<Root>(rc, &a.tree, &a.data, &a.task, "Top", 4, 4, 64); };
    // Adds the smallest tree that finishes with MMS_OK under finishBuild(1): one U8 parameter
    // under the top, with a default of 1.
    auto withPrm = [](Root& r) {
        uint32 i = 0;
        HVariant const def(1u);
        return r.addPrmFast(&i, nullptr, 0, "p", 1, MMS_TYPE_U8, nullptr, nullptr, &def, nullptr, nullptr, nullptr, 0,
                            1, 0, nullptr, 0);
    };
    std::vector<Case> const cases = {
        {"finish twice, then link", [&](Root& r) {
             ASSERT_EQ(withPrm(r), MMS_OK);
             EXPECT_EQ(r.finishBuild(1), MMS_OK);
             // Finishing a ready root is no error but answers MMS_S_FOUND, whereas going back to
             // linking is refused.
             EXPECT_EQ(r.finishBuild(1), MMS_S_FOUND);
             EXPECT_EQ(r.linkBuild(1), MMS_E_STATE);
         }},
        {"link, link again, finish", [&](Root& r) {
             ASSERT_EQ(withPrm(r), MMS_OK);
             EXPECT_EQ(r.linkBuild(1), MMS_OK);
             // Linking may be repeated before the finish. The root then stays in MMS_ROOT_LINKED,
             // from which finishBuild completes normally.
             EXPECT_EQ(r.linkBuild(1), MMS_OK);
             uint8 state = 0;
             EXPECT_EQ(r.getStatus(&state), MMS_OK);
             EXPECT_EQ(state, MMS_ROOT_LINKED);
             EXPECT_EQ(r.finishBuild(1), MMS_OK);
         }},
        {"no parameter", [&](Root& r) {
             // A tree without parameters cannot be finished, and the refusal leaves the root in
             // the building state.
             EXPECT_EQ(r.finishBuild(1), MMS_E_MISSING);
             uint8 state = 0;
             EXPECT_EQ(r.getStatus(&state), MMS_OK);
             EXPECT_EQ(state, MMS_ROOT_BUILDING);
         }},
        {"a parameter without default", [&](Root& r) {
             uint32 i = 0;
             ASSERT_EQ(r.addPrmFast(&i, nullptr, 0, "p", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 0, 1, 0, nullptr, 0),
                       MMS_OK);
             // MMS_E_NODEFAULT is a report and not a refusal: the root is ready afterwards.
             // Callers must therefore not treat this code as a failed build.
             EXPECT_EQ(r.finishBuild(1), MMS_E_NODEFAULT);
             EXPECT_TRUE(r.isReady());
         }},
        {"nodes are never removed", [&](Root& r) {
             uint32 const idx[1] = {0};
             EXPECT_EQ(r.delCollectionFast(idx, 1), MMS_E_UNSUPPORTED);
             EXPECT_EQ(r.delPrm("/Top", 4), MMS_E_UNSUPPORTED);
             ASSERT_EQ(withPrm(r), MMS_OK);
             EXPECT_EQ(r.finishBuild(1), MMS_OK);
             // Once the root is ready the state is what decides the answer, so the same kind of
             // call now gives MMS_E_STATE in place of MMS_E_UNSUPPORTED.
             EXPECT_EQ(r.delPrmFast(idx, 1), MMS_E_STATE);
         }},
        {"queries wait for ready; descriptor only while building", [&](Root& r) {
             uint32 depth = 0;
             EXPECT_EQ(r.getDepth(&depth), MMS_E_STATE);
             EXPECT_EQ(r.setDescName("Desc"), MMS_OK);
             EXPECT_EQ(r.setDescVersion("1.2"), MMS_OK);
             ASSERT_EQ(withPrm(r), MMS_OK);
             EXPECT_EQ(r.finishBuild(1), MMS_OK);
             EXPECT_EQ(r.setDescName("Other"), MMS_E_STATE);
             char name[24] = {};
             char version[12] = {};
             EXPECT_EQ(r.getDescName(name), MMS_OK);
             EXPECT_EQ(r.getDescVersion(version), MMS_OK);
             EXPECT_STREQ(name, "Desc");
             EXPECT_STREQ(version, "1.2");
             uint32 index = 0;
             EXPECT_EQ(r.addCollectionFast(&index, nullptr, 0, "Late", 1), MMS_E_STATE);
         }},
        {"ordered notification once ready; a refusal answers 2", [&](Root& r) {
             EXPECT_EQ(r.attachOrderedNotify(&n), MMS_E_STATE);
             ASSERT_EQ(withPrm(r), MMS_OK);
             EXPECT_EQ(r.finishBuild(1), MMS_OK);
             // A null notifier and a second attach both answer 2, but only on a ready root; before
             // that the state error comes first.
             EXPECT_EQ(r.attachOrderedNotify(nullptr), 2u);
             EXPECT_EQ(r.attachOrderedNotify(&n), MMS_OK);
             EXPECT_EQ(r.attachOrderedNotify(&n), 2u);
         }},
        {"building refusals leave the tree", [&](Root& r) {
             uint32 index = 0;
             // A null path is valid only with depth 0, where it means the top itself.
             EXPECT_EQ(r.addCollectionFast(&index, nullptr, 1, "X", 1), MMS_E_BADARG);
             EXPECT_EQ(r.addCollectionFast(&index, nullptr, 0, "", 1), MMS_E_NOMEM);
             EXPECT_EQ(r.addCollectionFast(&index, nullptr, 0, "X", 0), MMS_E_NOMEM);
             EXPECT_EQ(r.addCollectionFast(&index, nullptr, 0, "X", 1), MMS_OK);
             // Siblings are told apart by name alone: a different channel count does not make the
             // second "X" a new node.
             EXPECT_EQ(r.addCollectionFast(&index, nullptr, 0, "X", 2), MMS_E_EXISTS);
             uint32 const bad[1] = {7};
             EXPECT_EQ(r.addCollectionFast(&index, bad, 1, "Y", 1), MMS_E_NOTFOUND);
             EXPECT_EQ(r.addCollection(&index, "/Other/X", 8, "Y", 1), MMS_E_NOTFOUND);
             // Only the one accepted "X" is there. The node count of 2 is Top plus "X", so the
             // refused calls used up no records.
             EXPECT_EQ(RootTestPeer::top(r)->collCount(), 1u);
             EXPECT_EQ(RootTestPeer::nodes(r).getCollNodeNum(), 2u);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        uint32 rc = 1;
        // Each case gets its own root on the same areas. The previous root is destroyed at the end
        // of its loop pass, before the next one is built.
        auto root = fresh(&rc);
        ASSERT_EQ(rc, MMS_OK);
        c.check(*root);
    }
}

TEST_F(RootTest, FiveLevelsAtMost) {
    uint32 rc = 1;
    Root r(&rc, &a.tree, &a.data, &a.task, "Top", 0, 0, 0);
    ASSERT_EQ(rc, MMS_OK);
    uint32 path[5] = {};
    uint32 index = 0;
    // Each pass adds a collection below the one from the pass before, using the first `level`
    // entries of path as its address. The name "L" can repeat because each one has a different
    // parent.
    for (uint32 level = 0; level < 5; ++level) {
        ASSERT_EQ(r.addCollectionFast(&index, path, level, "L", 1), MMS_OK) << level;
        path[level] = index;
    }
    // The path now names the collection on level 5, so a child would be on level 6. That is
    // refused for collections and parameters alike, while the parameter below, added with a path
    // of 4, lands on level 5 and is accepted.
    EXPECT_EQ(r.addCollectionFast(&index, path, 5, "Z", 1), MMS_E_REFUSED);
    EXPECT_EQ(r.addPrmFast(&index, path, 5, "p", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, 0, 1, 0, nullptr, 0),
              MMS_E_REFUSED);
    EXPECT_EQ(r.addPrmFast(&index, path, 4, "p", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           0, 1, 0, nullptr, 0),
              MMS_OK);
    EXPECT_EQ(r.finishBuild(0), MMS_OK);
    uint32 depth = 0;
    EXPECT_EQ(r.getDepth(&depth), MMS_OK);
    EXPECT_EQ(depth, 5u);
}

TEST_F(RootTest, WorkedExampleTagTableIsTheFixture) {
    uint32 rc = 1;
    auto root = MMS_test::buildWorkedExample(&rc, &a.tree, &a.data, &a.task);
    ASSERT_EQ(rc, MMS_OK);
    // The fixture holds little-endian bytes and is compared as raw memory, so the comparison has
    // meaning only on a little-endian host.
    ASSERT_FALSE(CommonFunction::isBigEndian());
    auto const fixture = MMS_test::workedExampleTagsLE();
    CollectionTagInfo& tags = RootTestPeer::tags(*root);
    ASSERT_EQ(tags.getTagInfoSize(), fixture.size());
    // The fixture's top is named "R" and exported with channel count 1, as the root holds it.
    EXPECT_EQ(std::memcmp(tags.getTagInfoPointer(), fixture.data(), fixture.size()), 0);
    char uuid[36] = {};
    ASSERT_EQ(root->getUuid(uuid), MMS_OK);
    char expected[36] = {};
    (void)mmsCalcMD5(expected, fixture.data(), uint32(fixture.size()));
    // The UUID is the MD5 text of the tag table, so a change to the table's bytes changes the UUID
    // too. It fills its 36 characters without a terminating zero, hence memcmp and not a string
    // comparison.
    EXPECT_EQ(std::memcmp(uuid, expected, 36), 0);
    auto const blob = MMS_test::workedExampleBlob(0);
    EXPECT_EQ(root->isSameUuid(blob.data(), uint32(blob.size())), 1u);
    uint32 c = 0, p = 0;
    EXPECT_EQ(root->getNodeAddrNum(&c, &p), MMS_OK);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(p, 1u);
    EXPECT_EQ(RootTestPeer::dataSize(*root), 8u);
}

TEST_F(RootTest, TestTreeLayoutByHand) {
    auto root = testTree(a);
    ASSERT_NE(root, nullptr);
    Collection* top = RootTestPeer::top(*root);
    // The field order is used twice by position, in the lambda below and in the brace lists of the
    // table, so all three must change together.
    struct Pairs {
        T_ADDR_INFO data, dirty, import, index, tag, scalar, slot;
    };
    auto pairs = [](Collection const* c) {
        return Pairs{c->dataInfo(), c->dirtyInfo(), c->importInfo(), c->indexInfo(),
                     c->tagInfo(),  c->scalarInfo(), c->pluginInfo()};
    };
    auto same = [](T_ADDR_INFO x, T_ADDR_INFO y) { return x.offset == y.offset && x.size == y.size; };
    struct Expected {
        char const* name;
        Collection const* node;
        Pairs want;
    };
    Collection const* ch = top->collAt(0);
    Collection const* eq = ch->collAt(0);
    Collection const* sys = top->collAt(1);
    // Each pair is offset and size, and a size covers one channel. All offsets but the slot are
    // relative to the parent. Ch has two channels and Eq four, so in the data column Eq gives Ch 7
    // + 4 * 24 = 103 bytes, Sys starts at 8 + 2 * 103 = 214, and the top ends at 214 + 13 = 227.
    // The slot instead counts collections through the whole tree, so Eq has 2 although it is the
    // first collection in Ch.
    std::vector<Expected> const table = {
        {"TestRoot", top, {{0, 227}, {0, 75}, {0, 12}, {0, 63}, {0, 608}, {0, 17}, {0, 1}}},
        {"Ch", ch, {{8, 103}, {13, 29}, {1, 5}, {12, 24}, {208, 256}, {6, 7}, {1, 1}}},
        {"Eq", eq, {{7, 24}, {5, 6}, {1, 1}, {4, 5}, {112, 144}, {3, 4}, {2, 1}}},
        {"Sys", sys, {{214, 13}, {71, 4}, {11, 1}, {60, 3}, {464, 144}, {13, 4}, {3, 1}}},
    };
    for (Expected const& e : table) {
        SCOPED_TRACE(e.name);
        Pairs const got = pairs(e.node);
        EXPECT_TRUE(same(got.data, e.want.data));
        EXPECT_TRUE(same(got.dirty, e.want.dirty));
        EXPECT_TRUE(same(got.import, e.want.import));
        EXPECT_TRUE(same(got.index, e.want.index));
        EXPECT_TRUE(same(got.tag, e.want.tag));
        EXPECT_TRUE(same(got.scalar, e.want.scalar));
        EXPECT_TRUE(same(got.slot, e.want.slot));
    }
    // The bit run shares bytes 4 and 5; the u16 after it starts at byte 6.
    Parameter const* mask = top->prmAt(2);
    // Six bits separate the two start positions: bit 3 of byte 4 up to bit 1 of byte 5. Bit
    // parameters are thus packed across a byte boundary, and only the u16 moves on to a fresh
    // byte.
    EXPECT_EQ(mask->dataInfo().offset, 4u);
    EXPECT_EQ(mask->startBit(), 3u);
    EXPECT_EQ(top->prmAt(3)->dataInfo().offset, 5u);
    EXPECT_EQ(top->prmAt(3)->startBit(), 1u);
    EXPECT_EQ(top->prmAt(4)->dataInfo().offset, 6u);
    // Q of Ch channel 1, Eq channel 2, element 1: its positions summed along the path.
    Parameter const* q = eq->prmAt(1);
    // Each call adds the collection's offset plus channel times size to the position of its
    // parent. For data, Ch channel 1 gives 8 + 103 = 111, and Eq channel 2 adds 7 + 2 * 24 to
    // reach 166. Q lies 4 bytes in and element 1 another 4, which makes 174.
    T_NODE_POSITION const at = eq->channelPosition(ch->channelPosition(T_NODE_POSITION{}, 1), 2);
    EXPECT_EQ(at.data + q->dataInfo().offset + q->dataInfo().size * 1, 174u);
    // The dirty sums run the same way: 13 + 29 for Ch, 5 + 2 * 6 for Eq, making 59. Q starts at
    // bit 2 of Eq because the collection's own bit and Freq come first, and element 1 gives 62.
    EXPECT_EQ(at.dirty + q->dirtyInfo().offset + 1, 62u);
    EXPECT_EQ(at.index + q->serialInfo().offset + 1, 52u);
    EXPECT_EQ(at.import, 9u);
    uint32 const qAddr[3] = {5, 2, 1};
    uint32 scalar = 0;
    // A scalar address numbers nodes, not channels, depth first. Ch is 6, Eq is 6 + 3 = 9, and its
    // parameters follow as 10, 11 and 12, so Q is 11.
    EXPECT_EQ(root->cnvFastToScalarAddr(&scalar, qAddr, 3), MMS_OK);
    EXPECT_EQ(scalar, 11u);

    uint32 count = 0, depth = 0, c = 0, p = 0, size = 0;
    EXPECT_EQ(root->getPrmNum(&count), MMS_OK);
    // This counts elements over all channels: 12 of the top's own, 2 * 24 in Ch and 3 in Sys. The
    // node count below has each parameter once, which gives 13.
    EXPECT_EQ(count, 63u);
    EXPECT_EQ(root->getDepth(&depth), MMS_OK);
    EXPECT_EQ(depth, 3u);
    EXPECT_EQ(root->getNodeAddrNum(&c, &p), MMS_OK);
    EXPECT_EQ(c, 4u);
    EXPECT_EQ(p, 13u);
    EXPECT_EQ(root->getStrAddrMaxSize(&size, 0), MMS_OK);
    EXPECT_EQ(size, 72u);
    EXPECT_EQ(root->getStrAddrMaxSize(&size, 1), MMS_OK);
    EXPECT_EQ(size, 97u);
    EXPECT_EQ(RootTestPeer::dataSize(*root), 227u);
    // One dirty bit for each of the 63 elements plus one for each collection channel: 1 for the
    // top, 2 for Ch, 2 * 4 for Eq and 1 for Sys, together 75.
    EXPECT_EQ(RootTestPeer::factorSize(*root), 75u);
    EXPECT_EQ(RootTestPeer::pluginSlots(*root), 4u);
    // A collection tag takes 48 bytes and a parameter tag 32, so 4 * 48 + 13 * 32 = 608.
    EXPECT_EQ(RootTestPeer::tags(*root).getTagInfoSize(), 608u);

    // Defaults were written without marks; the string default fills its slot.
    uint8 const* pool = RootTestPeer::dataPool(*root);
    // Bytes 4 and 5 are shared with other bit parameters, so each check masks out the bits it is
    // about. Bits 0 to 2 end just below start bit 3 of the parameter that follows.
    EXPECT_EQ(pool[4] & 0x07, 0x07);             // Flags
    EXPECT_EQ(pool[5] & 0x02, 0x02);             // On
    EXPECT_EQ(pool[6] | (pool[7] << 8), 100);    // Level
    // Byte 214 is where Sys begins in the data pool. Comparing 8 bytes also checks that the rest
    // of the string's slot is zero.
    EXPECT_EQ(std::memcmp(pool + 214, "dev\0\0\0\0\0", 8), 0);
}

TEST_F(RootTest, HeapModeBuildsTheSameLayout) {
    // The second tree needs areas of its own, since both roots are alive at once. They are
    // declared before the roots so that they are destroyed after them.
    Areas b;
    auto area = testTree(a);
    auto heap = testTree(b, MMS_test::testTreeHeap());
    ASSERT_NE(area, nullptr);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->getMemoryFlags(), 0);
    CollectionTagInfo& x = RootTestPeer::tags(*area);
    CollectionTagInfo& y = RootTestPeer::tags(*heap);
    ASSERT_EQ(x.getTagInfoSize(), y.getTagInfoSize());
    // Equal tag tables and equal default data show that the layout does not depend on where the
    // node records are kept.
    EXPECT_EQ(std::memcmp(x.getTagInfoPointer(), y.getTagInfoPointer(), x.getTagInfoSize()), 0);
    EXPECT_EQ(std::memcmp(RootTestPeer::dataPool(*area), RootTestPeer::dataPool(*heap), 227), 0);
}

TEST_F(RootTest, TagTableWalkStopsOnBadLengths) {
    auto root = testTree(a);
    ASSERT_NE(root, nullptr);
    uint8* tags = RootTestPeer::tags(*root).getTagInfoPointer();
    // The sixth tag is "Level" (after TestRoot and four parameters), at 48 + 4 * 32.
    uint32 const level = 48 + 4 * 32;
    ASSERT_EQ(std::memcmp(tags + level, "PR", 2), 0);
    // A parameter tag is 32 bytes, so the last one starts that far before the end of the table.
    uint32 const last = 608 - 32;  // "Spare"
    ASSERT_EQ(std::memcmp(tags + last, "PR", 2), 0);
    struct Case {
        char const* what;
        uint32 offset;
        uint8 value;
        uint32 collections, parameters;
    };
    // The walk steps by the length stored in each tag, which these cases edit at byte 2 of a
    // parameter tag and byte 3 of the top's collection tag. 0xFF in the last tag reaches beyond
    // the 608 bytes; 31 and 47 are one short of the two tag sizes. A length of 0 must be refused
    // as well, or the walk would never advance.
    for (Case const& c : {Case{"past the end", last + 2, 0xFF, 4, 12}, Case{"zero", level + 2, 0, 1, 4},
                          Case{"below a tag", level + 2, 31, 1, 4}, Case{"collection zero", 3, 0, 0, 0},
                          Case{"collection short", 3, 47, 0, 0}}) {
        SCOPED_TRACE(c.what);
        uint8 const saved = tags[c.offset];
        tags[c.offset] = c.value;
        uint32 col = 99, prm = 99;
        EXPECT_EQ(root->getNodeAddrNum(&col, &prm), MMS_E_NOTFOUND);
        // The counts are written even on failure and cover the tags passed before the bad one.
        // With "Level" damaged that is the top and four parameters, so 1 and 4.
        EXPECT_EQ(col, c.collections);
        EXPECT_EQ(prm, c.parameters);
        // The byte is put back so that the next case starts from an intact table. The checks above
        // are EXPECT_ and not ASSERT_, so this line is reached even when one of them fails.
        tags[c.offset] = saved;
    }
}

TEST_F(RootTest, AddressesOfEveryNodeRoundTrip) {
    auto root = testTree(a);
    ASSERT_NE(root, nullptr);
    Collection const* top = RootTestPeer::top(*root);
    for (auto const& node : allNodes(*top)) {
        uint32 const depth = uint32(node.size());
        SCOPED_TRACE(depth);
        for (uint8 withRoot : {uint8(0), uint8(1)}) {
            uint32 size = 0;
            ASSERT_EQ(root->getStrAddrSize(&size, node.data(), depth, withRoot), MMS_OK);
            std::vector<char> text(size, 'x');
            ASSERT_EQ(root->cnvFastToStrAddr(text.data(), size, node.data(), depth, withRoot), MMS_OK);
            // The reported size includes the terminating zero, so exactly that size must be
            // accepted and one byte less refused.
            EXPECT_EQ(std::strlen(text.data()), size - 1);
            // Size 1 is an empty text, for which there is no smaller buffer to try.
            if (size > 1) {
                std::vector<char> small(size - 1, 'x');
                EXPECT_EQ(root->cnvFastToStrAddr(small.data(), size - 1, node.data(), depth, withRoot),
                          MMS_E_BADARG);
            }
            uint32 back[5] = {};
            uint32 backDepth = 9;
            // The length passed here counts the terminating zero, while other tests pass the bare
            // text length; the parser has to accept both.
            ASSERT_EQ(root->cnvStrToFastAddr(back, &backDepth, 5, text.data(), size), MMS_OK) << text.data();
            // The depth must match before the indexes are compared. Its start value 9 cannot
            // occur, so an output left unwritten would show up here.
            ASSERT_EQ(backDepth, depth) << text.data();
            EXPECT_TRUE(std::equal(node.begin(), node.end(), back)) << text.data();
        }
        uint32 scalar = 0;
        ASSERT_EQ(root->cnvFastToScalarAddr(&scalar, node.data(), depth), MMS_OK);
        if (depth == 0) {
            EXPECT_EQ(scalar, 0u);
        }
        uint32 back[5] = {};
        uint32 backDepth = 9;
        ASSERT_EQ(root->cnvScalarToFastAddr(back, &backDepth, 5, scalar), MMS_OK) << scalar;
        ASSERT_EQ(backDepth, depth);
        EXPECT_TRUE(std::equal(node.begin(), node.end(), back));
    }
    uint32 back[5] = {};
    uint32 backDepth = 0;
    // The tree has 4 + 13 = 17 nodes with scalars 0 to 16, so 17 is the first one past the end.
    EXPECT_EQ(root->cnvScalarToFastAddr(back, &backDepth, 5, 17), MMS_E_NOMORE);
    // Scalar 11 is Q on level 3, which does not fit an output of two levels.
    EXPECT_EQ(root->cnvScalarToFastAddr(back, &backDepth, 2, 11), MMS_E_BADARG);
}

TEST_F(RootTest, ParameterIndexesMapToEveryElement) {
    auto root = testTree(a);
    ASSERT_NE(root, nullptr);
    Collection const* top = RootTestPeer::top(*root);
    // The walk written out: every element of every channel combination in layout order.
    struct Element {
        std::vector<uint32> indexes, channels;
    };
    std::vector<Element> expected;
    // The walk calls itself, so it has to be a named std::function captured by reference. It
    // builds the order independently of the root: a collection's own parameters first, element by
    // element, then each child collection, one whole channel after another.
    std::function<void(Collection const&, std::vector<uint32>, std::vector<uint32>)> walk =
        [&](Collection const& c, std::vector<uint32> idx, std::vector<uint32> chs) {
            for (uint32 i = 0; i < c.prmCount(); ++i) {
                uint32 n = 0;
                (void)c.prmAt(i)->getNodeArraySize(&n);
                for (uint32 e = 0; e < n; ++e) {
                    auto ii = idx;
                    auto cc = chs;
                    ii.push_back(i);
                    // On the last level the channel entry is the element number within the
                    // parameter, so both vectors have the same length.
                    cc.push_back(e);
                    expected.push_back({ii, cc});
                }
            }
            for (uint32 k = 0; k < c.collCount(); ++k) {
                Collection const& child = *c.collAt(k);
                for (uint32 ch = 0; ch < child.channels(); ++ch) {
                    auto ii = idx;
                    auto cc = chs;
                    ii.push_back(c.prmCount() + k);
                    cc.push_back(ch);
                    walk(child, ii, cc);
                }
            }
        };
    walk(*top, {}, {});
    uint32 count = 0;
    ASSERT_EQ(root->getPrmNum(&count), MMS_OK);
    ASSERT_EQ(expected.size(), count);
    for (uint32 index = 0; index < count; ++index) {
        SCOPED_TRACE(index);
        uint32 idx[5] = {}, chs[5] = {}, depth = 0;
        ASSERT_EQ(root->cnvPrmIndexToFastAddr(idx, chs, &depth, 5, index), MMS_OK);
        ASSERT_EQ(depth, expected[index].indexes.size());
        EXPECT_TRUE(std::equal(idx, idx + depth, expected[index].indexes.begin()));
        EXPECT_TRUE(std::equal(chs, chs + depth, expected[index].channels.begin()));
    }
    uint32 idx[5] = {}, chs[5] = {}, depth = 0;
    EXPECT_EQ(root->cnvPrmIndexToFastAddr(idx, chs, &depth, 5, count), MMS_E_NOMORE);
    char text[64] = {};
    // Index 52 by hand: Ch channel 1 starts at 12 + 24 = 36, and Eq channel 2 at 36 + 4 + 2 * 5 =
    // 50. Freq is 50 and Q takes 51 to 53, so 52 is Q element 1 and the channels are 1, 2, 1.
    EXPECT_EQ(root->cnvPrmIndexToStrAddr(text, sizeof text, chs, &depth, 5, 52, 1), MMS_OK);
    EXPECT_STREQ(text, "/TestRoot/Ch/Eq/Q");
    EXPECT_EQ(chs[0], 1u);
    EXPECT_EQ(chs[1], 2u);
    EXPECT_EQ(chs[2], 1u);
}

TEST_F(RootTest, StringAddressForms) {
    auto root = testTree(a);
    ASSERT_NE(root, nullptr);
    struct Case {
        char const* address;
        uint32 rc;
        std::vector<uint32> indexes;
    };
    // With a leading slash the first name must be the root's whole name, so "/TestRootX" fails;
    // without one the address starts below the root. Repeated slashes count as one and an empty
    // address is the top. Resolution ends at a parameter, so "Gain/More" gives Gain and the rest
    // is ignored.
    std::vector<Case> const cases = {
        {"/", MMS_OK, {}},
        {"/TestRoot", MMS_OK, {}},
        {"", MMS_OK, {}},
        {"Ch/Eq/Q", MMS_OK, {5, 2, 1}},
        {"/TestRoot/Ch//Eq", MMS_OK, {5, 2}},
        {"//TestRoot//Sys/Count", MMS_OK, {6, 1}},
        {"/Other/Ch", MMS_E_NOTFOUND, {}},
        {"/TestRootX/Ch", MMS_E_NOTFOUND, {}},
        {"Ch/Nope", MMS_E_NOTFOUND, {}},
        {"Gain/More", MMS_OK, {0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.address);
        uint32 idx[5] = {}, depth = 77;
        ASSERT_EQ(root->cnvStrToFastAddr(idx, &depth, 5, c.address, len(c.address)), c.rc);
        if (c.rc == MMS_OK) {
            ASSERT_EQ(depth, c.indexes.size());
            EXPECT_TRUE(std::equal(c.indexes.begin(), c.indexes.end(), idx));
        }
    }
    uint32 idx[5] = {}, depth = 0;
    // The address has three levels and the output holds two. This is refused with MMS_E_BADARG,
    // distinct from a name that is not found.
    EXPECT_EQ(root->cnvStrToFastAddr(idx, &depth, 2, "Ch/Eq/Q", 7), MMS_E_BADARG);
    // More levels than the channel vector holds.
    HVariant def;
    uint32 const channels[2] = {0, 0};
    EXPECT_EQ(root->getPrmDef(&def, "Ch/Eq/Freq", 10, channels, 2), MMS_E_NOTFOUND);
    // Leaving the channel vector out altogether is allowed; only one that is too short for the
    // address is refused.
    EXPECT_EQ(root->getPrmDef(&def, "Ch/Eq/Freq", 10, nullptr, 0), MMS_OK);
    EXPECT_EQ(def.toUInt32(), 1000u);
}

TEST_F(RootTest, NodeAndAttributeQueries) {
    auto root = testTree(a);
    ASSERT_NE(root, nullptr);
    uint32 n = 0;
    EXPECT_EQ(root->getNumOfChildNodes(&n, "/TestRoot", 9), MMS_OK);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(root->getNodePrmNum(&n, "Ch", 2), MMS_OK);
    // The count is for one channel of Ch: 4 elements of its own plus 4 Eq channels with 5 each.
    EXPECT_EQ(n, 24u);
    EXPECT_EQ(root->getNodeDirtyBitNum(&n, "Ch/Eq", 5), MMS_OK);
    // Eq has 5 elements per channel; the sixth bit belongs to the collection itself.
    EXPECT_EQ(n, 6u);
    char name[24] = {};
    uint32 const eq[2] = {5, 2};
    EXPECT_EQ(root->getNodeNameFast(name, eq, 2), MMS_OK);
    EXPECT_STREQ(name, "Eq");
    EXPECT_EQ(root->getChildNodeName(name, "Ch/Eq", 5, 2), MMS_OK);
    EXPECT_STREQ(name, "Label");
    EXPECT_EQ(root->getChildNodeName(name, "Ch/Eq", 5, 3), MMS_E_NOTFOUND);

    uint32 category = 9, type = 9, dataSize = 0, arraySize = 0, maxima[3] = {9, 9, 9}, levels = 0;
    uint32 const q[3] = {5, 2, 1};
    EXPECT_EQ(root->getNodeInfoFast(&category, &type, &dataSize, &arraySize, maxima, &levels, 3, q), MMS_OK);
    EXPECT_EQ(category, 1u);
    EXPECT_EQ(type, MMS_TYPE_S32);
    EXPECT_EQ(dataSize, 4u);
    EXPECT_EQ(arraySize, 3u);
    // The maxima are the highest valid index on each level and not counts: Ch has 2 channels, Eq 4
    // and Q 3 elements, which gives 1, 3 and 2.
    EXPECT_EQ(maxima[0], 1u);
    EXPECT_EQ(maxima[1], 3u);
    EXPECT_EQ(maxima[2], 2u);
    EXPECT_EQ(levels, 3u);
    // The maxima and the level count are optional outputs and may be null. A collection answers
    // category 0 and type 0, and its array size is its channel count.
    EXPECT_EQ(root->getNodeInfo(&category, &type, &dataSize, &arraySize, nullptr, nullptr, "Ch", 2), MMS_OK);
    EXPECT_EQ(category, 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(arraySize, 2u);

    T_PRM_ATTRIB gain;
    ASSERT_EQ(root->getPrmAttrib(&gain, "Gain", 4), MMS_OK);
    EXPECT_EQ(gain.type, MMS_TYPE_FLOAT);
    EXPECT_FLOAT_EQ(gain.min.toFloat(), -100.0f);
    EXPECT_FLOAT_EQ(gain.step.toFloat(), 0.5f);
    // The unit and name format sizes count characters without the terminating zero, so "dB" is 2
    // and "G%d" is 3.
    EXPECT_EQ(gain.unitSize, 2u);
    EXPECT_STREQ(gain.unit, "dB");
    EXPECT_EQ(gain.nameFormatSize, 3u);
    EXPECT_STREQ(gain.nameFormat, "G%d");
    EXPECT_EQ(gain.scaling, 10u);
    EXPECT_EQ(gain.kind, 2u);
    EXPECT_FALSE(gain.nominal.isValid());

    T_PRM_ATTRIB label;
    ASSERT_EQ(root->getPrmAttrib(&label, "Ch/Eq/Label", 11), MMS_OK);
    EXPECT_EQ(label.type, MMS_TYPE_STRING);
    // A string has no minimum or step, so those variants stay invalid, and its maximum is its
    // capacity of 8 bytes.
    EXPECT_FALSE(label.min.isValid());
    EXPECT_FALSE(label.step.isValid());
    EXPECT_EQ(label.unitSize, 0u);
    EXPECT_EQ(label.nameFormatSize, 0u);
    EXPECT_EQ(label.max.toUInt32(), 8u);
    EXPECT_STREQ(label.def.toString(), "eq");

    char unit[4] = {};
    EXPECT_EQ(root->getPrmUnit(unit, "Level", 5), MMS_OK);
    EXPECT_STREQ(unit, "ms");
    EXPECT_EQ(root->getPrmType(&n, "Ch", 2), MMS_E_NOTFOUND);
    HVariant v;
    // Spare is the parameter whose missing default makes the build of the test tree answer
    // MMS_E_NODEFAULT.
    EXPECT_EQ(root->getPrmDef(&v, "Sys/Spare", 9, nullptr, 0), MMS_E_NODEFAULT);
}

TEST_F(RootTest, GettingAreaMoveKeepsMarks) {
    auto root = testTree(a);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->subscribe(0, 5, 2, 0, 0), MMS_OK);
    TaskItemList& tasks = RootTestPeer::tasks(*root);
    uint8* area0 = root->getTaskDirtyMem(5);
    ASSERT_NE(area0, nullptr);
    // Bits are numbered from the high end, so 0x80 in byte 0 is bit 0. It has to be set for the
    // marks to move; 0x01 and the 0x42 in byte 3 are marks that must travel with it.
    area0[0] = 0x80 | 0x01;
    area0[3] = 0x42;
    EXPECT_EQ(root->setGettingDirtyArea(5, 1), MMS_OK);
    uint8* area1 = root->getTaskDirtyMem(5);
    ASSERT_NE(area1, area0);
    EXPECT_EQ(area1[0], 0x81);
    EXPECT_EQ(area1[3], 0x42);
    // The marks are moved and not copied: the old area is cleared, so the same change is not found
    // in it again.
    EXPECT_EQ(area0[0], 0);
    EXPECT_EQ(area0[3], 0);
    // Without bit 0 nothing moves.
    area1[2] = 0x10;
    // This sets bit 7 and clears bit 0, so the mark in byte 2 must stay where it is although the
    // call answers MMS_OK.
    area1[0] = 0x01;
    EXPECT_EQ(root->setGettingDirtyArea(5, 0), MMS_OK);
    EXPECT_EQ(area1[2], 0x10);
    EXPECT_EQ(area0[2], 0);
    EXPECT_EQ(root->setGettingDirtyArea(6, 0), MMS_E_NOMORE);
    // 75 dirty bits round up to 10 bytes.
    EXPECT_EQ(tasks.getDirtyMemSize(), 10u);
    EXPECT_EQ(root->unsubscribe(5), MMS_OK);
}

// Fail the n-th allocation of one source while building the test tree, for n = 1, 2, ... until the
// build succeeds: every failure answers a code of its step and releases what was made.
TEST_F(RootTest, AllocationFailureSweep) {
    // The trace prints the source as its number, from 0 for Tree to 3 for Heap.
    enum Source { Tree, Data, Task, Heap };
    for (bool heapMode : {false, true}) {
        for (Source source : {Tree, Data, Task, Heap}) {
            SCOPED_TRACE(std::to_string(source) + (heapMode ? " heap mode" : " area mode"));
            bool built = false;
            // An n beyond the last allocation never triggers, so the build then succeeds and the
            // loop ends. The limit of 400 only stops a sweep that never succeeds, which the check
            // on `built` after the loop reports.
            for (uint32 n = 1; n < 400 && !built; ++n) {
                SCOPED_TRACE(n);
                TestHeapManager::instance().reset();
                {
                    Areas b;
                    switch (source) {
                    case Tree: b.treeMem.failAllocation(n); break;
                    case Data: b.dataMem.failAllocation(n); break;
                    case Task: b.taskMem.failAllocation(n); break;
                    case Heap: TestHeapManager::instance().failAllocation(n); break;
                    }
                    uint32 rc = 1;
                    auto root = MMS_test::buildTestTree(&rc, &b.tree, &b.data, &b.task,
                                                        heapMode ? MMS_test::testTreeHeap() : MMS_test::testTreeArea());
                    if (root != nullptr) {
                        built = true;
                        EXPECT_EQ(rc, MMS_E_NODEFAULT);
                        EXPECT_TRUE(root->isReady());
                    } else {
                        // MMS_E_MISSING is accepted too, as a build step can fail on the absence
                        // of something that an earlier allocation failure prevented.
                        EXPECT_TRUE(rc == MMS_E_NOMEM || rc == MMS_E_MISSING) << std::hex << rc;
                    }
                    // A successful root must give its memory back before the counts are read.
                    // After a failed build the pointer is already null, so the same checks show
                    // that the failure path released everything.
                    root.reset();
                    EXPECT_EQ(b.treeMem.liveBytes(), 0u);
                    EXPECT_EQ(b.dataMem.liveBytes(), 0u);
                    EXPECT_EQ(b.taskMem.liveBytes(), 0u);
                }
                // The heap manager outlives this pass, so a failure still pending after a
                // successful build is switched off here. The other three sources belong to `b` and
                // go with it.
                TestHeapManager::instance().failAllocation(0);
                EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
            }
            EXPECT_TRUE(built);
        }
    }
}

TEST_F(RootTest, RefusedAddLeavesTheTreeAsItWas) {
    // A child list that cannot grow: the new node goes again and the parent is unchanged.
    for (bool heapMode : {false, true}) {
        SCOPED_TRACE(heapMode);
        Areas b;
        uint32 rc = 1;
        Root r(&rc, &b.tree, &b.data, &b.task, "Top", heapMode ? 0 : 4, heapMode ? 0 : 4, 64);
        ASSERT_EQ(rc, MMS_OK);
        uint32 index = 0;
        ASSERT_EQ(r.addCollectionFast(&index, nullptr, 0, "A", 1), MMS_OK);
        // Counting starts when the failure is armed, so 1 means the very next tree allocation. It
        // fires once, which is why it is armed again for the parameter and why the last add
        // succeeds without being disarmed.
        b.treeMem.failAllocation(1);
        EXPECT_EQ(r.addCollectionFast(&index, nullptr, 0, "B", 1), MMS_E_NOMEM);
        b.treeMem.failAllocation(1);
        EXPECT_EQ(r.addPrmFast(&index, nullptr, 0, "p", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0, 1, 0, nullptr, 0),
                  MMS_E_NOMEM);
        EXPECT_EQ(RootTestPeer::top(r)->collCount(), 1u);
        EXPECT_EQ(RootTestPeer::top(r)->prmCount(), 0u);
        // Only area mode has a node area whose record counts can be checked: Top and "A" remain,
        // and no parameter record stays in use.
        if (!heapMode) {
            EXPECT_EQ(RootTestPeer::nodes(r).getCollNodeNum(), 2u);
            EXPECT_EQ(RootTestPeer::nodes(r).getPrmNodeNum(), 0u);
        }
        ASSERT_EQ(r.addCollectionFast(&index, nullptr, 0, "B", 1), MMS_OK);
        // The refused "B" left no gap: the new one takes index 1, directly after "A".
        EXPECT_EQ(index, 1u);
    }
}
