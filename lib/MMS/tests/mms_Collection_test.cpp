// The collection node's value, change and layout work, reached through the test peer of a built root.
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Collection.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_HVariantWrapper.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace MMS;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

struct Address {
    // Missing channels are filled with 0 by the resize. The pointers in fast are taken after it,
    // because a resize may move the vector's storage.
    Address(std::vector<uint32> i, std::vector<uint32> c) : indexes(std::move(i)), channels(std::move(c)) {
        channels.resize(indexes.size());
        fast = {indexes.data(), channels.data(), uint32(indexes.size())};
    }
    std::vector<uint32> indexes;
    std::vector<uint32> channels;
    T_FAST_ADDRESS const* ptr() const { return &fast; }
    // Points into the two vectors above and owns nothing, so it is valid only while this object
    // lives and its vectors keep their size.
    T_FAST_ADDRESS fast{};
};

class CollectionValues : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting the counters first lets TearDown blame any remaining bytes on this test alone.
        TestHeapManager::instance().reset();
        uint32 rc = 1;
        root = MMS_test::buildTestTree(&rc, &tree, &data, &task, MMS_test::testTreeArea());
        ASSERT_NE(root, nullptr);
        // Two tasks subscribe, so a change has to be marked for both. The fixture's dirty pointer
        // and holder belong to task 1.
        ASSERT_EQ(root->subscribe(0, 1, 1, 0, 0), MMS_OK);
        ASSERT_EQ(root->subscribe(0, 2, 1, 0, 0), MMS_OK);
        top = RootTestPeer::top(*root);
        pool = RootTestPeer::dataPool(*root);
        factors = RootTestPeer::factors(*root);
        dirty = root->getTaskDirtyMem(1);
        holder = std::make_unique<DirtyFlagHolder>(&RootTestPeer::tasks(*root), uint8(1), 1u);
    }
    void TearDown() override {
        // The holder points to the root's task table, so it goes before the root. The heap is
        // checked last, when both have released their memory.
        holder.reset();
        root.reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    }
    // The leading 7 is the factor stored with each changed element. Tests look for it in factors
    // to tell a set from a reset, which passes 3 or 4.
    Collection::SetContext context(uint16 checkMode = 0, ProcessOption* plugins = nullptr) {
        return {7, checkMode, nullptr, pool, holder.get(), factors, plugins, &RootTestPeer::orderNotify(*root)};
    }
    uint32 set(Address const& a, HVariant const& v, uint16 checkMode = 0) {
        return top->setPrm(nullptr, nullptr, v, &a.fast, 0, context(checkMode), T_NODE_POSITION{});
    }
    // With clear set to 1 the read also removes the element's mark for task 1, and the marks of
    // its parents once nothing below them is left.
    uint32 get(Address const& a, HVariant* out, uint8 clear = 0) {
        HVariantWrapper w(out, nullptr, 0);
        return top->getPrm(&w, nullptr, &a.fast, 0, clear, pool, dirty, factors, T_NODE_POSITION{});
    }
    bool bit(uint32 n) const { return CommonFunction::isDirty(dirty, n); }
    // Values and factors are kept, so a test can prepare a state and then see just the marks of
    // the next call.
    void clearMarks() { std::memset(dirty, 0, RootTestPeer::tasks(*root).getDirtyMemSize()); }

    TestSharedMemory treeMem, dataMem, taskMem;
    // Declared before root and therefore destroyed after it, as the root works on these areas
    // until its end.
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    std::unique_ptr<Root> root;
    std::unique_ptr<DirtyFlagHolder> holder;
    Collection* top = nullptr;
    uint8* pool = nullptr;
    uint8* factors = nullptr;
    uint8* dirty = nullptr;
};

// Bits of the test tree (see the layout test): Ch channel c owns 13 + 29c, its Vol element e
// 13 + 29c + 1 + e; Eq channel k under Ch channel c owns 13 + 29c + 5 + 6k.
constexpr uint32 chBit(uint32 c) {
    return 13 + 29 * c;
}
// For example, channel 3 of Eq under channel 1 of Ch is 42 + 5 + 18 = 65. Inside its six bits,
// parameter 0 is at + 1 and element e of parameter 1 at + 2 + e.
constexpr uint32 eqBit(uint32 c, uint32 k) {
    return chBit(c) + 5 + 6 * k;
}

} // namespace

TEST(CollectionNode, ConstructionAndChildren) {
    TestHeapManager::instance().reset();
    uint32 rc = 0;
    // A constructor cannot return a code, so it reports through rc. This name has 24 characters,
    // too many for a name that needs a terminating zero in 24 bytes.
    Collection bad(&rc, "abcdefghijklmnopqrstuvwx", 1);
    EXPECT_EQ(rc, MMS_E_MISSING);
    Collection none(&rc, "ok", 0);
    EXPECT_EQ(rc, MMS_E_MISSING);
    // 65536 is the first count that does not fit in 16 bits.
    Collection many(&rc, "ok", 65536);
    EXPECT_EQ(rc, MMS_E_MISSING);
    {
        TestSharedMemory treeMem, dataMem, taskMem;
        SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
        // The inner block destroys the root before the heap is checked at the end of the test.
        Root r(&rc, &tree, &data, &task, "Top", 0, 0, 0);
        ASSERT_EQ(rc, MMS_OK);
        uint32 index = 9;
        ASSERT_EQ(r.addCollectionFast(&index, nullptr, 0, "C", 1), MMS_OK);
        EXPECT_EQ(index, 0u);
        ASSERT_EQ(r.addPrmFast(&index, nullptr, 0, "p", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0, 1, 0, nullptr, 0),
                  MMS_OK);
        // Parameters are numbered before collections, so p gets index 0 although C was added
        // earlier and was 0 until now.
        EXPECT_EQ(index, 0u);
        Collection const* top = RootTestPeer::top(r);
        bool isCollection = false;
        ASSERT_EQ(top->searchedChildNode(&isCollection, &index, "C", 1), MMS_OK);
        EXPECT_TRUE(isCollection);
        EXPECT_EQ(index, 1u);  // shifted by the parameter
        EXPECT_EQ(top->searchedChildNode(&isCollection, &index, "p", 1), MMS_OK);
        EXPECT_FALSE(isCollection);
        // The length argument limits the comparison to one character, so a name may be a piece of
        // a longer path and needs no terminator.
        EXPECT_EQ(top->searchedChildNode(&isCollection, &index, "C2", 1), MMS_OK);  // only "C" counts
        EXPECT_EQ(top->searchedChildNode(&isCollection, &index, "x", 1), MMS_E_NOMORE);
        EXPECT_EQ(top->searchedChildNode(&isCollection, &index, 2u), MMS_E_NOTFOUND);
        // Parameters and collections of one parent share a single set of names: p cannot be used
        // again, and a parameter cannot be called C either.
        EXPECT_EQ(top->duplicateNodeNameCheck("p"), MMS_E_EXISTS);
        EXPECT_EQ(r.addPrmFast(&index, nullptr, 0, "C", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0, 1, 0, nullptr, 0),
                  MMS_E_EXISTS);
    }
    EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
}

TEST_F(CollectionValues, SetMarksThePathAndReadClearsIt) {
    Address vol0({5, 0}, {1, 0});
    Address vol2({5, 0}, {1, 2});
    EXPECT_EQ(set(vol0, HVariant(11)), MMS_S_CHANGED);
    EXPECT_EQ(set(vol2, HVariant(12)), MMS_S_CHANGED);
    // Setting the value that is already stored succeeds but is no change, so the result differs
    // from the first set.
    EXPECT_EQ(set(vol2, HVariant(12)), MMS_OK);
    EXPECT_TRUE(bit(0));
    // A set marks the element and each collection channel above it up to the root at bit 0.
    // Channel 0 of Ch is not on this path and stays clear.
    EXPECT_TRUE(bit(chBit(1)));
    EXPECT_FALSE(bit(chBit(0)));
    EXPECT_TRUE(bit(chBit(1) + 1));
    EXPECT_TRUE(bit(chBit(1) + 3));
    EXPECT_EQ(factors[chBit(1) + 1], 7);
    // Subscriber 2 sees the same marks.
    EXPECT_TRUE(CommonFunction::isDirty(root->getTaskDirtyMem(2), chBit(1) + 3));

    HVariant v;
    // The value is read and its own mark removed, but element 2 is still marked under the same
    // channel. The parents therefore keep their bits and the result says that changes remain.
    EXPECT_EQ(get(vol0, &v, 1), MMS_S_DIRTY_BELOW);
    EXPECT_EQ(v.toInt32(), 11);
    EXPECT_FALSE(bit(chBit(1) + 1));
    EXPECT_TRUE(bit(chBit(1)));
    EXPECT_TRUE(bit(0));
    EXPECT_EQ(get(vol2, &v, 1), MMS_OK);
    EXPECT_EQ(v.toInt32(), 12);
    // With the last mark below it gone, channel 1 of Ch is cleared, and after it the root.
    EXPECT_FALSE(bit(chBit(1)));
    EXPECT_FALSE(bit(0));

    // Walk refusals.
    EXPECT_EQ(set(Address({5, 0}, {2, 0}), HVariant(1)), MMS_E_BADARG);  // channel beyond the count
    EXPECT_EQ(set(Address({5, 0}, {0, 3}), HVariant(1)), MMS_E_BADARG);  // element beyond the count
    EXPECT_EQ(set(Address({9}, {0}), HVariant(1)), MMS_E_NOTFOUND);
    EXPECT_EQ(set(Address({5}, {0}), HVariant(1)), MMS_E_NOTFOUND);      // a collection takes no value
    EXPECT_EQ(set(Address({0, 0}, {0, 0}), HVariant(1)), MMS_E_NOTFOUND);  // past a parameter
    HVariant check(3);
    EXPECT_EQ(top->checkPrm(&check, Address({5}, {0}).ptr(), 0, 0), MMS_E_NOTFOUND);
    HVariant level(103u);
    // A value outside the parameter's limits is adjusted and reported with a success code, unlike
    // the refusals above.
    EXPECT_EQ(top->checkPrm(&level, Address({4}, {0}).ptr(), 0, 0), MMS_S_CLAMPED);
}

TEST_F(CollectionValues, IsChangedClearsAChannelRange) {
    // Marks element 2 of parameter 1 in Eq channel 3: eqBit(0, 3) is 13 + 5 + 18 = 36, so the
    // element's bit is 36 + 2 + 2 = 40.
    EXPECT_EQ(set(Address({5, 2, 1}, {0, 3, 2}), HVariant(5)), MMS_S_CHANGED);
    uint8 changed = 0;
    Address eq({5, 2}, {0, 3});
    EXPECT_EQ(top->isChanged(&changed, &eq.fast, 0, 0, dirty, T_NODE_POSITION{}), MMS_OK);
    EXPECT_EQ(changed, 1);
    // The neighbouring channel 2 has its own six bits, 30 to 35, and must not report the change of
    // channel 3.
    EXPECT_EQ(top->isChanged(&changed, Address({5, 2}, {0, 2}).ptr(), 0, 0, dirty, T_NODE_POSITION{}), MMS_OK);
    EXPECT_EQ(changed, 0);
    // The answer is formed before the bits are cleared, so a clearing call still reports 1.
    // Afterwards the parents are clear too, since no other mark lies below them.
    EXPECT_EQ(top->isChanged(&changed, &eq.fast, 0, 1, dirty, T_NODE_POSITION{}), MMS_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(bit(eqBit(0, 3)));
    EXPECT_FALSE(bit(eqBit(0, 3) + 2 + 2));
    EXPECT_FALSE(bit(chBit(0)));
    EXPECT_FALSE(bit(0));
}

TEST_F(CollectionValues, RangeSetOverMissingChannelsConsumesTheirPositions) {
    HVariantArray values(HVariant::SINT, 4, 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(values.setValue(uint32(i), HVariant(10 * (i + 1))), 0u);
    }
    uint32 index = 0;
    Collection::ArrayContext const array{&index, nullptr, &values, nullptr, 0, 1};
    Address pan({5, 1}, {0, 0});
    // The ends are inclusive, so 0 to 3 asks for four channels of Ch where only two exist.
    uint32 const ends[2] = {3, 0};
    EXPECT_EQ(top->setPrmArray(nullptr, array, &pan.fast, ends, 0, context(), T_NODE_POSITION{}), MMS_S_CHANGED);
    // 10 and 20 are stored, 30 and 40 are passed over. The index moves by all four, so values for
    // a following node would still be taken from the right place.
    EXPECT_EQ(index, 4u);
    HVariant v;
    ASSERT_EQ(get(Address({5, 1}, {0, 0}), &v), MMS_OK);
    EXPECT_EQ(v.toInt32(), 10);
    ASSERT_EQ(get(Address({5, 1}, {1, 0}), &v), MMS_OK);
    EXPECT_EQ(v.toInt32(), 20);
    EXPECT_TRUE(bit(chBit(0)));
    EXPECT_TRUE(bit(chBit(1)));

    // Reading the same range skips the same positions.
    HVariantArray out(HVariant::SINT, 4, 4);
    index = 0;
    EXPECT_EQ(top->getPrmArray(&index, &out, nullptr, nullptr, &pan.fast, ends, 0, 1, pool, dirty, factors,
                               T_NODE_POSITION{}),
              MMS_OK);
    EXPECT_EQ(index, 4u);
    // The position in the output follows the channel number, so channel 1 lands at place 1. The
    // read was made with clearing, which also removes the channel's mark.
    EXPECT_EQ(out.toInt32(1), 20);
    EXPECT_FALSE(bit(chBit(1)));
}

TEST(CollectionRange, EndsOfAllOnesOnFiveLevelsSetOnlyExistingChannels) {
    TestHeapManager::instance().reset();
    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    uint32 rc = 1;
    {
        Root r(&rc, &tree, &data, &task, "Top", 0, 0, 0);
        ASSERT_EQ(rc, MMS_OK);
        uint32 path[4] = {};
        uint32 const channels[4] = {3, 2, 2, 2};
        uint32 index = 0;
        for (uint32 l = 0; l < 4; ++l) {
            // Each collection is added below the path built so far. It is the only child of its
            // parent, so its index is 0 on every level.
            ASSERT_EQ(r.addCollectionFast(&index, path, l, "L", channels[l]), MMS_OK);
            path[l] = index;
        }
        HVariant const def(0u);
        ASSERT_EQ(r.addPrmFast(&index, path, 4, "p", 2, MMS_TYPE_U8, nullptr, nullptr, &def, nullptr, nullptr, nullptr,
                               0, 1, 0, nullptr, 0),
                  MMS_OK);
        ASSERT_EQ(r.finishBuild(1), MMS_OK);
        Collection* top = RootTestPeer::top(r);
        uint8* pool = RootTestPeer::dataPool(r);
        uint32 const size = RootTestPeer::dataSize(r);
        // 3 * 2 * 2 * 2 channels with 2 one-byte elements each make 48 bytes.
        ASSERT_EQ(size, 3u * 2 * 2 * 2 * 2);
        std::vector<uint8> guard(pool, pool + size);

        // 64 values are more than the 48 elements, so the pool's size and not the array's limits
        // the first case.
        HVariantArray values(HVariant::UINT, 4, 64);
        for (uint32 i = 0; i < 64; ++i) {
            ASSERT_EQ(values.setValue(i, HVariant(1u)), 0u);
        }
        uint32 idx[5] = {0, 0, 0, 0, 0};
        uint32 first[5] = {0, 0, 0, 0, 0};
        T_FAST_ADDRESS const address{idx, first, 5};
        // Neither a flag holder nor an order list is given, so the set has to work without marking
        // anything.
        Collection::SetContext const set{0, 0, nullptr, pool, nullptr, RootTestPeer::factors(r), nullptr, nullptr};
        struct Case {
            char const* what;
            uint32 ends[5];
            uint32 valueIndex;
            uint32 elementsSet;
        };
        std::vector<Case> const cases = {
            {"all ones on every level", {~0u, ~0u, ~0u, ~0u, ~0u}, 48, 48},
            {"explicit ends far beyond", {0xFFFFFFFEu, 1, 1, 1, 1}, 0xFFFFFFFFu, 48},
            {"beyond on the last level", {0, 0, 0, 0, 9}, 10, 2},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            std::memset(pool, 0, size);
            uint32 index = 0;
            Collection::ArrayContext const array{&index, nullptr, &values, nullptr, 1, 1};
            EXPECT_EQ(top->setPrmArray(nullptr, array, &address, c.ends, 0, set, T_NODE_POSITION{}), MMS_S_CHANGED);
            EXPECT_EQ(index, c.valueIndex);
            // Each value is 1 and the pool starts at zero, so the sum of its bytes is the number
            // of elements that were written.
            uint32 ones = 0;
            for (uint32 i = 0; i < size; ++i) {
                ones += pool[i];
            }
            EXPECT_EQ(ones, c.elementsSet);
        }
        (void)guard;
    }
    EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
}

TEST_F(CollectionValues, ResetAndDefaultsMarkOnlyRealChanges) {
    Address pan1({5, 1}, {1, 0});
    ASSERT_EQ(set(pan1, HVariant(5)), MMS_S_CHANGED);
    ASSERT_EQ(set(Address({6, 1}, {0, 0}), HVariant(9u)), MMS_S_CHANGED);
    clearMarks();
    char const* strings = RootTestPeer::strings(*root);
    // A collection is reset only when the all option is true. Without it the call is refused, and
    // nothing below is touched.
    EXPECT_EQ(top->resetPrm(Address({5}, {1}).ptr(), 0, false, pool, strings, 3, holder.get(), factors,
                            T_NODE_POSITION{}),
              MMS_E_UNSUPPORTED);
    EXPECT_EQ(top->resetPrm(&pan1.fast, 0, false, pool, strings, 3, holder.get(), factors, T_NODE_POSITION{}),
              MMS_S_CHANGED);
    HVariant v;
    ASSERT_EQ(get(pan1, &v), MMS_OK);
    EXPECT_EQ(v.toInt32(), 0);
    EXPECT_TRUE(bit(chBit(1) + 4));
    // The factor is now the 3 passed to resetPrm and no longer the 7 from the set, so a reader can
    // tell what caused the change.
    EXPECT_EQ(factors[chBit(1) + 4], 3);
    clearMarks();

    // The whole root: "Spare" has no default, the rest is written and only Sys changes.
    EXPECT_EQ(top->setDefaultPrms(pool, strings, 4, holder.get(), factors, T_NODE_POSITION{}), MMS_E_NODEFAULT);
    // Sys follows the two channels of Ch: 13 + 2 * 29 = 71. Its changed parameter has index 1,
    // hence bit 73 below.
    uint32 const sysBit = 71;
    EXPECT_TRUE(bit(sysBit));
    EXPECT_TRUE(bit(sysBit + 2));
    EXPECT_TRUE(bit(0));
    // Pan was already back at 0 after the single reset, so writing its default again is no change
    // and leaves Ch unmarked.
    EXPECT_FALSE(bit(chBit(0)));
    EXPECT_FALSE(bit(chBit(1)));
    for (uint32 k = 0; k < 4; ++k) {
        EXPECT_FALSE(bit(eqBit(1, k)));
    }
    ASSERT_EQ(get(Address({6, 1}, {0, 0}), &v), MMS_OK);
    EXPECT_EQ(v.toUInt32(), 2u);
    clearMarks();
    // A collection with the all option.
    ASSERT_EQ(set(Address({5, 2, 0}, {1, 3, 0}), HVariant(77u)), MMS_S_CHANGED);
    clearMarks();
    EXPECT_EQ(top->resetPrm(Address({5, 2}, {1, 3}).ptr(), 0, true, pool, strings, 3, holder.get(), factors,
                            T_NODE_POSITION{}),
              MMS_S_CHANGED);
    EXPECT_TRUE(bit(eqBit(1, 3)));
    EXPECT_TRUE(bit(chBit(1)));
    // The reset covers just the addressed channel: bit 65 is set for channel 3, while bit 59 of
    // channel 2 stays clear.
    EXPECT_FALSE(bit(eqBit(1, 2)));
}

TEST_F(CollectionValues, ChangedElementsComeInTreeOrder) {
    // The sets are made out of tree order on purpose, so the search cannot pass by returning
    // changes in the order they were made.
    ASSERT_EQ(set(Address({6, 1}, {0, 0}), HVariant(9u)), MMS_S_CHANGED);
    ASSERT_EQ(set(Address({5, 2, 1}, {1, 2, 1}), HVariant(8)), MMS_S_CHANGED);
    ASSERT_EQ(set(Address({0}, {0}), HVariant(1.5f)), MMS_S_CHANGED);
    ASSERT_EQ(set(Address({5, 0}, {0, 2}), HVariant(-4)), MMS_S_CHANGED);
    ASSERT_EQ(set(Address({5, 0}, {1, 0}), HVariant(-5)), MMS_S_CHANGED);
    struct Found {
        std::vector<uint32> indexes, channels;
    };
    // The index decides first and then the channel, level by level. All of Ch channel 0 therefore
    // comes before channel 1, even where channel 1 holds a smaller element number.
    std::vector<Found> const order = {
        {{0}, {0}}, {{5, 0}, {0, 2}}, {{5, 0}, {1, 0}}, {{5, 2, 1}, {1, 2, 1}}, {{6, 1}, {0, 0}}};
    // Without clearing, each search starts after the last answer.
    uint32 idx[5] = {}, chs[5] = {}, level = 0;
    // start shares its arrays with the output, so each answer becomes the next starting point as
    // soon as its level count is copied. With 0 levels, null is passed and the search begins at
    // the root.
    T_FAST_ADDRESS start{idx, chs, 0};
    for (Found const& f : order) {
        HVariant value;
        uint8 factor = 0;
        uint32 const rc = top->getChangedPrmAddr(&value, &factor, idx, chs, &level, 5, start.levels == 0 ? nullptr : &start,
                                                 0, 0, pool, dirty, factors, T_NODE_POSITION{});
        ASSERT_EQ(rc, MMS_S_FOUND);
        ASSERT_EQ(level, f.indexes.size());
        EXPECT_TRUE(std::equal(f.indexes.begin(), f.indexes.end(), idx));
        EXPECT_TRUE(std::equal(f.channels.begin(), f.channels.end(), chs));
        EXPECT_EQ(factor, 7);
        start.levels = level;
    }
    EXPECT_EQ(top->getChangedPrmAddr(nullptr, nullptr, idx, chs, &level, 5, &start, 0, 0, pool, dirty, factors,
                                     T_NODE_POSITION{}),
              MMS_OK);
    // Clearing from the beginning gives the same order and leaves nothing marked.
    for (Found const& f : order) {
        HVariant value;
        // No start is needed here, because each answer loses its mark and the next search finds
        // the one behind it. The mask allows the result to carry further bits, such as the note
        // that changes remain below.
        ASSERT_EQ(top->getChangedPrmAddr(&value, nullptr, idx, chs, &level, 5, nullptr, 0, 1, pool, dirty, factors,
                                         T_NODE_POSITION{}) &
                      MMS_S_FOUND,
                  MMS_S_FOUND);
        EXPECT_TRUE(std::equal(f.indexes.begin(), f.indexes.end(), idx));
    }
    EXPECT_EQ(top->getChangedPrmAddr(nullptr, nullptr, idx, chs, &level, 5, nullptr, 0, 1, pool, dirty, factors,
                                     T_NODE_POSITION{}),
              MMS_OK);
    for (uint32 b = 0; b < 75; ++b) {
        EXPECT_FALSE(bit(b)) << b;
    }
}

TEST_F(CollectionValues, ImportFlagsClearUpward) {
    uint8* importFlags = RootTestPeer::tasks(*root).getTaskImportFlagMem(1);
    uint8* searcher = RootTestPeer::tasks(*root).getTaskImportSearcherMem(1);
    ASSERT_NE(importFlags, nullptr);
    ASSERT_NE(searcher, nullptr);
    // Eq channel 2 under Ch channel 1: import bit 9; Ch channel 1: bit 6.
    (void)CommonFunction::dirtyFlagController(importFlags, 9, true);
    (void)CommonFunction::dirtyFlagController(searcher, 6, true);
    (void)CommonFunction::dirtyFlagController(searcher, 0, true);
    // The import flag marks the imported collection itself, while the searcher bits mark the
    // parents on the way to it. Clearing the flag must therefore also remove bits 6 and 0 when
    // nothing else is flagged below them.
    uint8 imported = 0;
    Address eq({5, 2}, {1, 2});
    EXPECT_EQ(top->isImported(&imported, &eq.fast, 0, 0, searcher, importFlags, T_NODE_POSITION{}), MMS_OK);
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(top->isImported(&imported, &eq.fast, 0, 1, searcher, importFlags, T_NODE_POSITION{}), MMS_OK);
    EXPECT_FALSE(CommonFunction::isDirty(importFlags, 9));
    EXPECT_FALSE(CommonFunction::isDirty(searcher, 6));
    EXPECT_FALSE(CommonFunction::isDirty(searcher, 0));
    // A parameter has no import bit, so its address is refused.
    EXPECT_EQ(top->isImported(&imported, Address({5, 0}, {1, 0}).ptr(), 0, 0, searcher, importFlags,
                              T_NODE_POSITION{}),
              MMS_E_NOTFOUND);
}

TEST_F(CollectionValues, NextChangedChannelOfOneNode) {
    ASSERT_EQ(set(Address({5, 0}, {1, 2}), HVariant(3)), MMS_S_CHANGED);
    ASSERT_EQ(set(Address({5, 1}, {1, 0}), HVariant(4)), MMS_S_CHANGED);
    uint32 channel = 99;
    HVariant value;
    Address vol({5, 0}, {1, 0});
    // The search starts behind the given channel, so element 0 is not considered and element 2 is
    // the next marked one.
    EXPECT_EQ(top->getChangedPrmCh(&value, nullptr, &channel, &vol.fast, 0, 0, pool, dirty, factors,
                                   T_NODE_POSITION{}),
              MMS_S_FOUND);
    EXPECT_EQ(channel, 2u);
    EXPECT_EQ(value.toInt32(), 3);
    Address chFrom0({5}, {0});
    // For a collection the channel itself is examined: channel 1 of Ch counts as changed because
    // of the elements marked below it.
    EXPECT_EQ(top->getChangedPrmCh(nullptr, nullptr, &channel, &chFrom0.fast, 0, 0, pool, dirty, factors,
                                   T_NODE_POSITION{}),
              MMS_S_FOUND);
    EXPECT_EQ(channel, 1u);
    Address chFrom1({5}, {1});
    EXPECT_EQ(top->getChangedPrmCh(nullptr, nullptr, &channel, &chFrom1.fast, 0, 0, pool, dirty, factors,
                                   T_NODE_POSITION{}),
              MMS_OK);
    // Starting at 0 would leave out channel 0, so all ones is used to begin in front of it.
    Address chFirst({5}, {0xFFFFFFFFu});
    EXPECT_EQ(top->getChangedPrmCh(nullptr, nullptr, &channel, &chFirst.fast, 0, 1, pool, dirty, factors,
                                   T_NODE_POSITION{}),
              MMS_S_FOUND);
    EXPECT_EQ(channel, 1u);
    // Clearing a collection's channel removes all 29 bits of it, 42 to 70, including Vol and Pan
    // below, and then the root's.
    for (uint32 b = chBit(1); b < chBit(2); ++b) {
        EXPECT_FALSE(bit(b)) << b;
    }
    EXPECT_FALSE(bit(0));
}

TEST_F(CollectionValues, ImportedCollectionsInTreeOrder) {
    uint8* importFlags = RootTestPeer::tasks(*root).getTaskImportFlagMem(1);
    uint8* searcher = RootTestPeer::tasks(*root).getTaskImportSearcherMem(1);
    for (uint32 b : {1u, 9u, 11u}) {
        (void)CommonFunction::dirtyFlagController(importFlags, b, true);
    }
    // Only Ch channel 1 and the root need a searcher bit. Bits 1 and 11 sit directly below the
    // root, and bit 9 is reached through 6.
    for (uint32 b : {0u, 6u}) {
        (void)CommonFunction::dirtyFlagController(searcher, b, true);
    }
    struct Found {
        std::vector<uint32> indexes, channels;
    };
    // These are bits 1, 9 and 11 in turn. A collection is reported before the ones below it, and
    // Ch channel 0 before anything under channel 1.
    std::vector<Found> const order = {{{5}, {0}}, {{5, 2}, {1, 2}}, {{6}, {0}}};
    uint32 idx[5] = {}, chs[5] = {}, level = 0;
    T_FAST_ADDRESS start{idx, chs, 0};
    for (Found const& f : order) {
        ASSERT_EQ(top->getImportedCollectionAddr(idx, chs, &level, 5, start.levels == 0 ? nullptr : &start, 0, 0,
                                                 importFlags, searcher, T_NODE_POSITION{}),
                  MMS_S_FOUND);
        ASSERT_EQ(level, f.indexes.size());
        EXPECT_TRUE(std::equal(f.indexes.begin(), f.indexes.end(), idx));
        EXPECT_TRUE(std::equal(f.channels.begin(), f.channels.end(), chs));
        start.levels = level;
    }
    EXPECT_EQ(top->getImportedCollectionAddr(idx, chs, &level, 5, &start, 0, 0, importFlags, searcher,
                                             T_NODE_POSITION{}),
              MMS_OK);
    // Clearing as it goes empties the flags and the searcher bits on the way.
    for (Found const& f : order) {
        ASSERT_EQ(top->getImportedCollectionAddr(idx, chs, &level, 5, nullptr, 0, 1, importFlags, searcher,
                                                 T_NODE_POSITION{}),
                  MMS_S_FOUND);
        EXPECT_TRUE(std::equal(f.indexes.begin(), f.indexes.end(), idx));
    }
    EXPECT_FALSE(CommonFunction::isDirty(searcher, 6));
    for (uint32 b = 0; b < 12; ++b) {
        EXPECT_FALSE(CommonFunction::isDirty(importFlags, b)) << b;
    }
}

// Clearing a mark asks whether any bit of the subtree below is still set, a word at a time.
TEST(CommonFunctionBits, AnyByteSetSeesEveryByte) {
    std::vector<uint8> bytes(100, 0);
    // The counts lie just below, on and just above 8 and 32, so both the full words and the bytes
    // left over at the end are covered.
    for (uint64_t count : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 100u}) {
        EXPECT_FALSE(CommonFunction::anyByteSet(bytes.data(), count)) << count;
        for (uint64_t at = 0; at < count; ++at) {
            bytes[at] = 0x01;
            EXPECT_TRUE(CommonFunction::anyByteSet(bytes.data(), count)) << count << " " << at;
            bytes[at] = 0;
        }
    }
    bytes[40] = 0x80;
    // Byte 40 is the first one outside the range. A word read that reaches past the end must not
    // let it count.
    EXPECT_FALSE(CommonFunction::anyByteSet(bytes.data(), 40));
}
