// A ready root's sets, reads and change queries, the plug-in drivers and the channel linker, over
// the test tree.
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_BasedPlugin.h"
#include "mms_CollectionWrapper.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestDoubles.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace MMS;
using MMS_test::TestChannelLinker;
using MMS_test::TestExternalSetObject;
using MMS_test::TestHeapManager;
using MMS_test::TestLinkItem;
using MMS_test::TestSharedMemory;

namespace {

using Vec = std::vector<uint32>;

// Runs onExecute, then answers answer.
class ValuePlugin : public BasedPlugin {
public:
    // Records the factor the driver passes in plugin->force, so a test can check which byte
    // reached the plug-in. onExecute gets this plug-in's collection wrapper and can write other
    // values from inside the call; answer is returned last, whatever the callback did.
    int execute(HVariant const&, HVariant const*, unsigned int channel, unsigned int const*, unsigned int const*,
                unsigned int, ILinkReason&, MMS_PLUGIN_STRUCT* plugin) override {
        ++executes;
        factors.push_back(plugin->force);
        if (onExecute) {
            onExecute(getCollWrapper(), plugin, channel);
        }
        return answer;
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
    int answer = 0;
    int executes = 0;
    std::vector<uint8> factors;
    std::function<void(CollectionWrapper*, MMS_PLUGIN_STRUCT*, unsigned int)> onExecute;
};

class RootValues : public ::testing::Test {
protected:
    void SetUp() override { TestHeapManager::instance().reset(); }
    void TearDown() override {
        root.reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    }
    // The test tree, with plugin (if any) on "Ch".
    void build(bool withPlugin = false) {
        uint32 rc = 1;
        auto sizes = MMS_test::testTreeArea();
        root = std::make_unique<Root>(&rc, &tree, &data, &task, MMS_test::kTestRootName, sizes.maxCollections,
                                      sizes.maxParameters, sizes.stringPool);
        ASSERT_EQ(rc, MMS_OK);
        ASSERT_EQ(MMS_test::addTestTree(*root), MMS_OK);
        // Linking reports MMS_E_NODEFAULT because one node of the test tree has no default. That
        // is the expected result and the build goes on. A plug-in is attached after this step and
        // before finishBuild.
        ASSERT_EQ(root->linkBuild(1), MMS_E_NODEFAULT);
        if (withPlugin) {
            ASSERT_EQ(root->appendPlugin(&plugin, "Ch", 2), MMS_OK);
        }
        ASSERT_EQ(root->finishBuild(1), MMS_OK);
        ASSERT_EQ(root->subscribe(0, kReader, 1, 0, 0), MMS_OK);
    }
    // idx and ch hold one entry per level, with the depth taken from idx alone. Without an
    // explicit factor the value is stored with factor 3, which later reads check.
    uint32 set(Vec idx, Vec ch, HVariant const& v, uint8 factor = 3, ExternalSetArg const* ext = nullptr) {
        return root->setPrmFast(v, idx.data(), ch.data(), uint32(idx.size()), factor, 1, 0, 0, 9, nullptr, 0, ext);
    }
    // first and last are inclusive channels per level. repeat 0 demands an array as long as the
    // range, repeat 1 starts over at its beginning when it runs out. One factor byte, 4, serves
    // the whole range.
    uint32 setArray(HVariantArray const& values, Vec idx, Vec first, Vec last, uint8 repeat,
                    ExternalSetArg const* ext = nullptr, uint32 linkOption = 0) {
        uint8 const factor = 4;
        return root->setPrmArrayFast(values, idx.data(), first.data(), last.data(), uint32(idx.size()), &factor,
                                     repeat, 1, 1, 0, 0, 9, nullptr, linkOption, 0, ext);
    }
    HVariant get(Vec idx, Vec ch, uint8* factor = nullptr) {
        HVariant out;
        uint8 f = 0;
        EXPECT_EQ(root->getPrmFast(&out, &f, idx.data(), ch.data(), uint32(idx.size()), 0, kReader), MMS_OK);
        if (factor != nullptr) {
            *factor = f;
        }
        return out;
    }

    static constexpr uint32 kReader = 5;
    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    // Outlives the root, which detaches it.
    ValuePlugin plugin;
    // Declared last, so it is destroyed before the plug-in and the memories it uses.
    std::unique_ptr<Root> root;
};

TEST_F(RootValues, OnePassWithoutLinkerTwoWithOneLink) {
    build();
    EXPECT_EQ(set({5, 0}, {1, 2}, HVariant(12)), MMS_S_CHANGED);
    EXPECT_EQ(get({5, 0}, {1, 2}).toInt32(), 12);
    EXPECT_EQ(get({5, 0}, {0, 2}).toInt32(), 0);

    TestChannelLinker linker;
    linker.items.emplace_back(Vec{5, 0}, Vec{0, 2});
    linker.items.back().convert = [](HVariant const& v) { return HVariant(v.toInt32() * 2); };
    linker.items.back().first = [](HVariant const& v) { return HVariant(v.toInt32() + 1); };
    ASSERT_EQ(root->setChannelLinker(&linker), MMS_OK);
    TestExternalSetObject mapper(10);
    ExternalSetArg const ext{&mapper};
    // first turns 20 into 21, which is stored at the requested address; convert doubles that 21 to
    // 42 for the linked one. The factor stays 3 on the first pass, and the mapper adds its 10 for
    // the second, giving 13.
    EXPECT_EQ(set({5, 0}, {1, 2}, HVariant(20), 3, &ext), MMS_S_CHANGED);
    // The requested address takes the first value, the linked one the converted first value.
    uint8 factor = 0;
    EXPECT_EQ(get({5, 0}, {1, 2}, &factor).toInt32(), 21);
    EXPECT_EQ(factor, 3);
    EXPECT_EQ(get({5, 0}, {0, 2}, &factor).toInt32(), 42);
    EXPECT_EQ(factor, 13);
    ASSERT_EQ(mapper.asked.size(), 1u);
    EXPECT_EQ(mapper.asked[0], std::make_pair(uint8(3), 1u));
    EXPECT_EQ((std::vector<std::string>{"getFirstLink", "getNextLink"}), linker.calls);
    ASSERT_EQ(root->setChannelLinker(nullptr), MMS_OK);
    EXPECT_EQ(set({5, 0}, {1, 2}, HVariant(5)), MMS_S_CHANGED);
    EXPECT_EQ(get({5, 0}, {0, 2}).toInt32(), 42);
}

TEST_F(RootValues, ArgumentsAndStates) {
    Vec idx{0}, ch{0};
    uint32 rc = 1;
    // This root has had no finishBuild, so a set and a change of linker are both refused with
    // MMS_E_STATE.
    Root building(&rc, &tree, &data, &task, "R", 0, 0, 64);
    EXPECT_EQ(building.setPrmFast(HVariant(1.0f), idx.data(), ch.data(), 1, 0, 0, 0, 0, 0, nullptr, 0, nullptr),
              MMS_E_STATE);
    EXPECT_EQ(building.setChannelLinker(nullptr), MMS_E_STATE);
    build();
    EXPECT_EQ(root->setPrmFast(HVariant(1.0f), nullptr, ch.data(), 1, 0, 0, 0, 0, 0, nullptr, 0, nullptr),
              MMS_E_NOTFOUND);
    EXPECT_EQ(root->setPrmFast(HVariant(1.0f), idx.data(), ch.data(), 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr),
              MMS_E_NOTFOUND);
    HVariant v(1.0f);
    EXPECT_EQ(root->checkPrmFast(&v, idx.data(), 0, 0), MMS_E_NOTFOUND);
    HVariant big(50.0f);
    // The refusal must leave the caller's variant as it was, with neither a clamped value nor a
    // default put in its place.
    EXPECT_EQ(root->checkPrmFast(&big, idx.data(), 1, 1), MMS_E_REFUSED);
    EXPECT_EQ(big.toFloat(), 50.0f);
}

TEST_F(RootValues, PluginPassAddsItsBits) {
    build(true);
    TestExternalSetObject mapper(100);
    ExternalSetArg const ext{&mapper};
    // The plug-in takes the value: 0x900.
    plugin.answer = 1;
    // The plug-in sees the mapped factor, 2 + 100 = 102, not the one given to the set. The result
    // combines two bits: the value changed and the plug-in took it.
    EXPECT_EQ(set({5, 1}, {1, 0}, HVariant(3), 2, &ext), MMS_S_CHANGED | MMS_S_PLUGIN_TOOK);
    EXPECT_EQ(plugin.executes, 1);
    EXPECT_EQ(plugin.factors, (std::vector<uint8>{102}));
    // Unchanged: the plug-in does not run.
    EXPECT_EQ(set({5, 1}, {1, 0}, HVariant(3)), MMS_OK);
    EXPECT_EQ(plugin.executes, 1);
    // The plug-in takes the value and writes another one: 0xD00.
    plugin.onExecute = [](CollectionWrapper* w, MMS_PLUGIN_STRUCT* ctx, unsigned int channel) {
        // The wrapper addresses nodes relative to the plug-in's collection, in the channel being
        // executed: node 0, channel 1 here is {5, 0} with {1, 1} when read from the root below.
        unsigned int const idx[1] = {0};
        unsigned int const ch[1] = {1};
        (void)w->setPrm(HVariant(77), channel, idx, ch, 1, ctx);
    };
    EXPECT_EQ(set({5, 1}, {1, 0}, HVariant(4)), MMS_S_CHANGED | MMS_S_PLUGIN_TOOK | MMS_S_PLUGIN_CHANGED);
    EXPECT_EQ(get({5, 0}, {1, 1}).toInt32(), 77);
}

TEST_F(RootValues, RangeCountsAndArrayShapes) {
    build();
    HVariantArray three(HVariant::SINT, 2, 3);
    for (uint32 i = 0; i < 3; ++i) {
        ASSERT_EQ(three.setValue(i, HVariant(int(i + 1))), 0u);
    }
    // Ch[0..1]/Vol[1..2] is 4 elements.
    EXPECT_EQ(setArray(three, {5, 0}, {0, 1}, {1, 2}, 0), MMS_E_BADARG);
    // The last level runs fastest and the array starts over after three: channel 0 gets 1 and 2,
    // channel 1 gets 3 and then 1 again, which is the 1 read below. Channel 0 of the inner level
    // lies outside the range and stays 0.
    EXPECT_EQ(setArray(three, {5, 0}, {0, 1}, {1, 2}, 1), MMS_S_CHANGED);
    EXPECT_EQ(get({5, 0}, {1, 2}).toInt32(), 1);
    EXPECT_EQ(get({5, 0}, {0, 0}).toInt32(), 0);
    EXPECT_EQ(setArray(three, {5, 0}, {0, 0}, {0, 2}, 0), MMS_S_CHANGED);
    EXPECT_EQ(get({5, 0}, {0, 2}).toInt32(), 3);
    // A first channel behind the last one, 1 to 0, is an address error and not an empty range.
    EXPECT_EQ(setArray(three, {5, 0}, {1, 2}, {0, 2}, 0), MMS_E_NOTFOUND);

    // Reads: a u16 range does not fit bytes, bits fit any unsigned size.
    Vec level{4}, zero{0};
    HVariantArray bytes(HVariant::UINT, 1, 1);
    EXPECT_EQ(root->getPrmArrayFast(&bytes, nullptr, 0, nullptr, level.data(), zero.data(), zero.data(), 1, 0,
                                    kReader),
              MMS_E_BADARG);
    HVariantArray words(HVariant::UINT, 2, 1);
    EXPECT_EQ(root->getPrmArrayFast(&words, nullptr, 0, nullptr, level.data(), zero.data(), zero.data(), 1, 0,
                                    kReader),
              MMS_OK);
    EXPECT_EQ(words.toUInt32(0), 100u);
    Vec flags{1}, two{2};
    for (uint32 size : {1u, 2u, 4u}) {
        HVariantArray bits(HVariant::UINT, size, 3);
        EXPECT_EQ(root->getPrmArrayFast(&bits, nullptr, 0, nullptr, flags.data(), zero.data(), two.data(), 1, 0,
                                        kReader),
                  MMS_OK);
        EXPECT_EQ(bits.toUInt32(2), 1u);
    }
    HVariantArray signedBits(HVariant::SINT, 4, 3);
    EXPECT_EQ(root->getPrmArrayFast(&signedBits, nullptr, 0, nullptr, flags.data(), zero.data(), two.data(), 1, 0,
                                    kReader),
              MMS_E_BADARG);
    HVariantArray wrongLength(HVariant::UINT, 1, 2);
    EXPECT_EQ(root->getPrmArrayFast(&wrongLength, nullptr, 0, nullptr, flags.data(), zero.data(), two.data(), 1, 0,
                                    kReader),
              MMS_E_BADARG);
    HVariantArray fits(HVariant::UINT, 1, 3);
    // A factor count of 2 fits neither the three elements nor the null factor buffer. The calls
    // that want no factors pass null with 0.
    EXPECT_EQ(root->getPrmArrayFast(&fits, nullptr, 2, nullptr, flags.data(), zero.data(), two.data(), 1, 0,
                                    kReader),
              MMS_E_BADARG);
    EXPECT_EQ(root->getPrmArrayFast(nullptr, nullptr, 0, nullptr, flags.data(), zero.data(), two.data(), 1, 0,
                                    kReader),
              MMS_E_BADARG);
}

TEST_F(RootValues, RangeCountIsSixtyFourBits) {
    build();
    uint8 const before = RootTestPeer::dataPool(*root)[0];
    // Keeps a copy of the whole value pool, so a single byte changed by a refused call would be
    // found.
    std::vector<uint8> image(RootTestPeer::dataPool(*root), RootTestPeer::dataPool(*root) + RootTestPeer::dataSize(*root));
    // 65536 x 65536 x 2 wraps 32 bits to 0; an array of... any length is refused, nothing written.
    HVariantArray one(HVariant::SINT, 4, 1);
    // last is inclusive, so 0 to 65535 counts 65536 channels: 2^32 for two levels and 2^33 with
    // the third. Cut to 32 bits that is 0, which is why the count needs 64 bits before it is
    // compared with the array length.
    Vec idx{5, 2, 1}, first{0, 0, 0}, last{65535, 65535, 1};
    uint8 const factor = 1;
    EXPECT_EQ(root->setPrmArrayFast(one, idx.data(), first.data(), last.data(), 3, &factor, 0, 1, 1, 0, 0, 9,
                                    nullptr, 0, 0, nullptr),
              MMS_E_BADARG);
    EXPECT_EQ(root->setPrmRepeatFast(one, idx.data(), first.data(), last.data(), 3, &factor, 0, 1, 1, 0, 0, 9,
                                     nullptr, 0, 0, nullptr),
              MMS_E_BADARG);
    EXPECT_EQ(RootTestPeer::dataPool(*root)[0], before);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), RootTestPeer::dataPool(*root)));
}

TEST_F(RootValues, RepeatToTheLastChannelSetsEachElementOnce) {
    build(true);
    plugin.answer = 1;
    HVariantArray one(HVariant::SINT, 4, 1);
    ASSERT_EQ(one.setValue(0, HVariant(9)), 0u);
    // 0xFFFFFFFF as last channel stands for the last one that exists at that level, so the range
    // needs no channel counts and does not run past the end.
    Vec idx{5, 2, 1}, first{0, 0, 0}, last{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // Ch(2) x Eq(4) x Q(3) = 24 elements, each changed and driven through the plug-in once.
    EXPECT_EQ(setArray(one, idx, first, last, 1), MMS_S_CHANGED | MMS_S_PLUGIN_TOOK);
    EXPECT_EQ(plugin.executes, 24);
    EXPECT_EQ(get({5, 2, 1}, {1, 3, 2}).toInt32(), 9);
    // Element by element: the same 24 elements, each with its own set.
    ASSERT_EQ(one.setValue(0, HVariant(8)), 0u);
    uint8 const factor = 2;
    // 8 instead of the stored 9 makes each of the 24 elements change again, so each reaches the
    // plug-in a second time: 24 + 24 = 48 runs in total.
    EXPECT_EQ(root->setPrmRepeatFast(one, idx.data(), first.data(), last.data(), 3, &factor, 1, 1, 1, 0, 0, 9,
                                     nullptr, 0, 0, nullptr),
              MMS_S_CHANGED | MMS_S_PLUGIN_TOOK);
    EXPECT_EQ(plugin.executes, 48);
    EXPECT_EQ(get({5, 2, 1}, {1, 3, 2}).toInt32(), 8);
}

TEST_F(RootValues, RepeatFormLimitsAndLinkerFallback) {
    build();
    HVariantArray one(HVariant::SINT, 2, 1);
    ASSERT_EQ(one.setValue(0, HVariant(6)), 0u);
    Vec idx(6, 0), first(6, 0), last(6, 0);
    EXPECT_EQ(root->setPrmRepeatFast(one, idx.data(), first.data(), last.data(), 6, nullptr, 1, 1, 1, 0, 0, 9,
                                     nullptr, 0, 0, nullptr),
              MMS_E_BADARG);
    // A linker that cannot link the array makes the set go element by element: each element asks
    // for its own links.
    TestChannelLinker linker;
    linker.arrayLinkable = false;
    ASSERT_EQ(root->setChannelLinker(&linker), MMS_OK);
    EXPECT_EQ(setArray(one, {5, 0}, {0, 0}, {1, 1}, 1), MMS_S_CHANGED);
    EXPECT_EQ(std::count(linker.calls.begin(), linker.calls.end(), std::string("getFirstLink")), 4);
    EXPECT_EQ(get({5, 0}, {1, 1}).toInt32(), 6);
    // Link option bit 0 keeps the linker out.
    linker.calls.clear();
    // The 6 is already stored in all four elements, so the result is MMS_OK; the empty call list
    // is what shows that the linker was left out.
    EXPECT_EQ(setArray(one, {5, 0}, {0, 0}, {1, 1}, 1, nullptr, 1), MMS_OK);
    EXPECT_TRUE(linker.calls.empty());
}

TEST_F(RootValues, LinkedArrayPassesMapTheirFactors) {
    build();
    TestChannelLinker linker;
    // The link covers a range as large as the one set: channels {0, 1} and {0, 2} feed {1, 0} and
    // {1, 1}, element by element. So 1 lands on {1, 0} and 2 on {1, 1}.
    linker.items.emplace_back(Vec{5, 0}, Vec{1, 0}, Vec{1, 1});
    ASSERT_EQ(root->setChannelLinker(&linker), MMS_OK);
    TestExternalSetObject mapper(20);
    ExternalSetArg const ext{&mapper};
    HVariantArray two(HVariant::SINT, 2, 2);
    ASSERT_EQ(two.setValue(0, HVariant(1)), 0u);
    ASSERT_EQ(two.setValue(1, HVariant(2)), 0u);
    EXPECT_EQ(setArray(two, {5, 0}, {0, 1}, {0, 2}, 0, &ext), MMS_S_CHANGED);
    uint8 factor = 0;
    EXPECT_EQ(get({5, 0}, {0, 2}, &factor).toInt32(), 2);
    EXPECT_EQ(factor, 4);
    EXPECT_EQ(get({5, 0}, {1, 1}, &factor).toInt32(), 2);
    EXPECT_EQ(get({5, 0}, {1, 0}, &factor).toInt32(), 1);
    EXPECT_EQ(factor, 24);
    // The mapper is asked once for the whole linked range, not once per element, and turns 4 into
    // 24.
    EXPECT_EQ(mapper.asked.size(), 1u);
}

TEST_F(RootValues, ChangeQueriesAndMarks) {
    build();
    // The outputs start with recognisable values, so the checks after MMS_E_NOMORE can tell that
    // an empty search writes to none of them.
    HVariant value(1234);
    uint8 factor = 0x5A;
    uint32 depth = 77;
    Vec outIdx(5, 0xEE), outCh(5, 0xEE);
    EXPECT_EQ(root->getChangedPrmAddrFast(&value, &factor, &depth, outIdx.data(), outCh.data(), 5, nullptr, nullptr,
                                          0, 1, kReader),
              MMS_E_NOMORE);
    EXPECT_EQ(value.toInt32(), 1234);
    EXPECT_EQ(factor, 0x5A);
    EXPECT_EQ(depth, 77u);
    EXPECT_EQ(outIdx, Vec(5, 0xEE));
    EXPECT_EQ(root->getChangedPrmAddrFast(nullptr, &factor, &depth, outIdx.data(), outCh.data(), 5, nullptr,
                                          nullptr, 0, 1, kReader),
              MMS_E_BADARG);
    EXPECT_EQ(root->getChangedPrmAddrFast(&value, &factor, &depth, outIdx.data(), outCh.data(), 5, nullptr, nullptr,
                                          0, 1, 99),
              MMS_E_BADARG);

    EXPECT_EQ(set({5, 2, 0}, {1, 2, 0}, HVariant(5000u), 7), MMS_S_CHANGED);
    uint8 changed = 0;
    Vec ch{1};
    Vec idx{5};
    // The mark sits three levels down, on {5, 2, 0}; asking for channel 1 of node 5 covers what
    // lies below it.
    EXPECT_EQ(root->isChangedFast(&changed, idx.data(), ch.data(), 1, 0, kReader), MMS_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(root->isChangedFast(&changed, idx.data(), ch.data(), 1, 0, 99), MMS_E_BADARG);

    // Switching the getting area moves the marks.
    uint8* const before = root->getTaskDirtyMem(kReader);
    ASSERT_EQ(root->unsubscribe(kReader), MMS_OK);
    // Subscribing anew with 2 provides two dirty areas, so that setGettingDirtyArea below can
    // switch to area 1. The next set uses 5001 because a value equal to the stored 5000 would
    // leave no mark.
    ASSERT_EQ(root->subscribe(0, kReader, 2, 0, 0), MMS_OK);
    EXPECT_EQ(set({5, 2, 0}, {1, 2, 0}, HVariant(5001u), 7), MMS_S_CHANGED);
    uint8* const area0 = root->getTaskDirtyMem(kReader);
    ASSERT_EQ(root->setGettingDirtyArea(kReader, 1), MMS_OK);
    uint8* const area1 = root->getTaskDirtyMem(kReader);
    ASSERT_NE(area0, area1);
    (void)before;
    // Flag 0 of the earlier area is clear after the switch; the query below still finds the
    // change, now through the new area.
    EXPECT_FALSE(CommonFunction::isDirty(area0, 0));

    EXPECT_EQ(root->getChangedPrmAddrFast(&value, &factor, &depth, outIdx.data(), outCh.data(), 5, nullptr, nullptr,
                                          0, 1, kReader),
              MMS_OK);
    EXPECT_EQ(depth, 3u);
    EXPECT_EQ(outIdx[0], 5u);
    EXPECT_EQ(outIdx[1], 2u);
    EXPECT_EQ(outCh[0], 1u);
    EXPECT_EQ(outCh[1], 2u);
    EXPECT_EQ(value.toUInt32(), 5001u);
    EXPECT_EQ(factor, 7);
    // The previous query ran with clearing on, so the one change it returned is gone and a repeat
    // finds nothing.
    EXPECT_EQ(root->getChangedPrmAddrFast(&value, &factor, &depth, outIdx.data(), outCh.data(), 5, nullptr, nullptr,
                                          0, 1, kReader),
              MMS_E_NOMORE);
}

TEST_F(RootValues, ScanDriverVisitsEachMarkedElementOnce) {
    build(true);
    plugin.answer = 1;
    DirtyFlagHolder holder(&RootTestPeer::tasks(*root), 1, uint8(1), 9u);
    uint8* const scan = RootTestPeer::tasks(*root).getDummyMemory();
    ASSERT_NE(scan, nullptr);
    uint32 const size = RootTestPeer::tasks(*root).getDirtyMemSize();
    // Sets every bit over the size of one dirty area, so elements of the whole tree are marked.
    // The plug-in still runs just for those inside the collection it is attached to.
    std::fill(scan, scan + size, 0xFF);
    EXPECT_EQ(root->pluginDriver(&holder, 6, scan), MMS_S_PLUGIN_TOOK);
    // Ch has 2 channels of Vol(3) + Pan(1) + Eq 4 x (Freq 1 + Q 3 + Label 1) = 24 elements each.
    EXPECT_EQ(plugin.executes, 48);
    for (uint8 f : plugin.factors) {
        EXPECT_EQ(f, 6);
    }
    EXPECT_EQ(root->pluginDriver(nullptr, 6, scan), MMS_E_BADARG);
    // The driver has used up the bits of scan in the first pass, so the same bitmap now yields no
    // run and no plug-in bit.
    EXPECT_EQ(root->pluginDriver(&holder, 6, scan), MMS_OK);
    EXPECT_EQ(plugin.executes, 48);
}

TEST_F(RootValues, ScanDriverWithoutPlugins) {
    build();
    DirtyFlagHolder holder(&RootTestPeer::tasks(*root), 1, uint8(1), 9u);
    uint8 scan[64] = {};
    // The expected code depends on whether the root has a plug-in set at all: without one the
    // driver reports MMS_E_MISSING, with one that has nothing to do MMS_OK.
    EXPECT_EQ(root->pluginDriver(&holder, 6, scan), RootTestPeer::plugins(*root) == nullptr ? MMS_E_MISSING : MMS_OK);
}

TEST_F(RootValues, ResetWritesDefaults) {
    build();
    EXPECT_EQ(set({4}, {0}, HVariant(500u)), MMS_S_CHANGED);
    EXPECT_EQ(set({0}, {0}, HVariant(-3.0f)), MMS_S_CHANGED);
    Vec idx{4}, ch{0};
    // Resets one parameter. Node 0 keeps its -3.0 until the call without an address, which covers
    // the whole tree and brings it back to 0.
    EXPECT_EQ(mmsFailed(root->resetPrmFast(idx.data(), ch.data(), 1, 0, 0, 1, 9)), false);
    EXPECT_EQ(get({4}, {0}).toUInt32(), 100u);
    EXPECT_EQ(get({0}, {0}).toFloat(), -3.0f);
    (void)root->resetPrmFast(nullptr, nullptr, 0, 0, 0, 1, 9);
    EXPECT_EQ(get({0}, {0}).toFloat(), 0.0f);
}

TEST_F(RootValues, ResetCopiesChannelZeroAndMarksOnlyChanges) {
    build();
    // Every channel got its defaults when the root was built.
    EXPECT_EQ(get({5, 2, 1}, {1, 3, 2}).toInt32(), 7);
    EXPECT_EQ(get({5, 2, 2}, {1, 3, 0}).toString(), std::string("eq"));
    EXPECT_EQ(set({5, 2, 1}, {1, 3, 2}, HVariant(55)), MMS_S_CHANGED);
    EXPECT_EQ(set({5, 2, 0}, {1, 0, 0}, HVariant(5u)), MMS_S_CHANGED);
    // Lies under channel 0 of node 5, outside the reset of channel 1; it is still -5 after that
    // and serves again in the reset of the whole root.
    EXPECT_EQ(set({5, 2, 1}, {0, 1, 0}, HVariant(-5)), MMS_S_CHANGED);
    uint8* const marks = root->getTaskDirtyMem(kReader);
    std::fill(marks, marks + RootTestPeer::tasks(*root).getDirtyMemSize(), 0);
    Vec idx{5}, ch{1};
    // With 0 as fourth argument the reset of this collection is refused; the same call with 1 goes
    // through. The marks were wiped just before, so those checked below come from the reset.
    EXPECT_EQ(root->resetPrmFast(idx.data(), ch.data(), 1, 0, 6, 1, 9), MMS_E_UNSUPPORTED);
    EXPECT_EQ(root->resetPrmFast(idx.data(), ch.data(), 1, 1, 6, 1, 9), MMS_S_CHANGED);
    EXPECT_EQ(get({5, 2, 1}, {1, 3, 2}).toInt32(), 7);
    EXPECT_EQ(get({5, 2, 0}, {1, 0, 0}).toUInt32(), 1000u);
    EXPECT_EQ(get({5, 2, 1}, {0, 1, 0}).toInt32(), -5);  // channel 0 of "Ch" was not addressed
    auto marked = [&](Vec i, Vec c) {
        uint8 changed = 0;
        EXPECT_EQ(root->isChangedFast(&changed, i.data(), c.data(), uint32(i.size()), 0, kReader), MMS_OK);
        return changed != 0;
    };
    // A mark is visible from the level above: {5, 2} with {1, 3} counts as changed through the
    // element reset below it, while {1, 1} and {1, 2} held their defaults already. The neighbour
    // {1, 3, 1} stays unmarked for the same reason.
    EXPECT_TRUE(marked({5, 2, 1}, {1, 3, 2}));
    EXPECT_TRUE(marked({5, 2, 0}, {1, 0, 0}));
    EXPECT_TRUE(marked({5, 2}, {1, 3}));
    EXPECT_FALSE(marked({5, 2, 1}, {1, 3, 1}));
    EXPECT_FALSE(marked({5, 2}, {1, 1}));
    EXPECT_FALSE(marked({5, 2}, {1, 2}));
    EXPECT_FALSE(marked({5, 0}, {1, 0}));
    uint8 factor = 0;
    (void)get({5, 2, 1}, {1, 3, 2}, &factor);
    EXPECT_EQ(factor, 6);
    // Nothing left to reset: nothing marked.
    std::fill(marks, marks + RootTestPeer::tasks(*root).getDirtyMemSize(), 0);
    EXPECT_EQ(root->resetPrmFast(idx.data(), ch.data(), 1, 1, 6, 1, 9), MMS_OK);
    EXPECT_EQ(root->resetPrm("Ch", 2, ch.data(), 1, 1, 6, 1, 9), MMS_OK);
    EXPECT_FALSE(marked({}, {}));
    // The whole root through its string form.
    EXPECT_EQ(root->resetPrm("", 0, nullptr, 0, 1, 6, 1, 9), MMS_E_NODEFAULT);  // "Spare" has none
    // MMS_E_NODEFAULT did not stop the reset: the node without a default is reported, and the -5
    // is still brought back to 7 and marked.
    EXPECT_EQ(get({5, 2, 1}, {0, 1, 0}).toInt32(), 7);
    EXPECT_TRUE(marked({5, 2, 1}, {0, 1, 0}));
}

TEST_F(RootValues, RangeReadCopiesTheDirtyBits) {
    build();
    EXPECT_EQ(set({5, 0}, {0, 1}, HVariant(11)), MMS_S_CHANGED);
    EXPECT_EQ(set({5, 0}, {1, 2}, HVariant(12)), MMS_S_CHANGED);
    Vec idx{5, 0}, first{0, 0}, last{1, 2};
    HVariantArray values(HVariant::SINT, 2, 6);
    uint8 factors[6] = {};
    uint8 dirty[2] = {0xFF, 0xFF};
    dirty[0] = 0;
    EXPECT_EQ(root->getPrmArrayFast(&values, factors, 6, dirty, idx.data(), first.data(), last.data(), 2, 0,
                                    kReader),
              MMS_OK);
    // The element number is the outer channel times 3 plus the inner one: 0 * 3 + 1 = 1 and 1 * 3
    // + 2 = 5. That gives 0x80 >> 1 = 0x40 and 0x80 >> 5 = 0x04, together 0x44.
    EXPECT_EQ(dirty[0], 0x44);  // elements 1 and 5, from the most significant bit
    EXPECT_EQ(dirty[1], 0xFF);  // past the range: untouched
    EXPECT_EQ(values.toInt32(1), 11);
    EXPECT_EQ(values.toInt32(5), 12);
    EXPECT_EQ(factors[5], 3);
    // The string form; clearing leaves nothing for the next read.
    dirty[0] = 0;
    // The first read passed 0 for clearing and left the marks, so this one reports the same 0x44.
    // It passes 1, and the third read then finds the bits clear.
    EXPECT_EQ(root->getPrmArray(&values, nullptr, 0, dirty, "Ch/Vol", 6, first.data(), last.data(), 2, 1, kReader),
              MMS_OK);
    EXPECT_EQ(dirty[0], 0x44);
    dirty[0] = 0xFF;
    EXPECT_EQ(root->getPrmArrayFast(&values, nullptr, 0, dirty, idx.data(), first.data(), last.data(), 2, 0,
                                    kReader),
              MMS_OK);
    EXPECT_EQ(dirty[0], 0x03);  // six clear bits written, the two behind them kept
    EXPECT_EQ(root->getPrmArray(&values, nullptr, 0, dirty, "Ch/Vol", 6, first.data(), last.data(), 1, 0, kReader),
              MMS_E_NOTFOUND);
}

TEST_F(RootValues, StringFormsOfChecksAndQueries) {
    build();
    HVariant v(1003u);
    // With 0 the check reports that 1003 would be clamped but leaves it in the variant; with 1 the
    // same value is refused.
    EXPECT_EQ(root->checkPrm(&v, "Level", 5, 0), MMS_S_CLAMPED);
    EXPECT_EQ(v.toUInt32(), 1003u);
    EXPECT_EQ(root->checkPrm(&v, "Level", 5, 1), MMS_E_REFUSED);
    EXPECT_EQ(root->checkPrm(&v, "Nothing", 7, 0), MMS_E_NOTFOUND);
    EXPECT_EQ(set({5, 0}, {1, 2}, HVariant(-4)), MMS_S_CHANGED);
    uint32 const ch[2] = {1, 2};
    uint8 changed = 0;
    EXPECT_EQ(root->isChanged(&changed, "Ch", 2, ch, 1, 0, kReader), MMS_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(root->isChanged(&changed, "Ch/Vol", 6, ch, 1, 0, kReader), MMS_E_NOTFOUND);
    HVariant found;
    uint8 factor = 0;
    uint32 channel = 0;
    uint32 const start[2] = {1, 0};
    // The search stays within channel 1 of the outer level and runs through the inner channels
    // from 0 on, which finds the -4 at channel 2. It clears the mark, so the repeat ends with
    // MMS_E_NOMORE.
    EXPECT_EQ(root->getChangedPrmCh(&found, &factor, &channel, "Ch/Vol", 6, start, 2, 1, kReader), MMS_OK);
    EXPECT_EQ(channel, 2u);
    EXPECT_EQ(found.toInt32(), -4);
    EXPECT_EQ(root->getChangedPrmCh(&found, &factor, &channel, "Ch/Vol", 6, start, 2, 1, kReader), MMS_E_NOMORE);
    uint8 imported = 1;
    EXPECT_EQ(root->isImported(&imported, "Ch", 2, ch, 1, 0, kReader), MMS_OK);
    EXPECT_EQ(imported, 0);
    char text[64] = {};
    uint32 channels[5] = {}, depth = 0;
    // Nothing has been imported into this root, so the search ends at once. A null text buffer is
    // a bad argument instead.
    EXPECT_EQ(root->getImportedCollectionAddr(text, sizeof text, channels, &depth, 5, nullptr, nullptr, 0, 1,
                                              kReader, 1),
              MMS_E_NOMORE);
    EXPECT_EQ(root->getImportedCollectionAddr(nullptr, 0, channels, &depth, 5, nullptr, nullptr, 0, 1, kReader, 1),
              MMS_E_BADARG);
}

} // namespace
