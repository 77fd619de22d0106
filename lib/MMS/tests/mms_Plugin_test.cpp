// Collection plug-ins: attaching through a root, taking or refusing sets, writing through the
// wrapper and supplying defaults.
#include "hlib_HVariant.h"
#include "mms_BasedPlugin.h"
#include "mms_Collection.h"
#include "mms_CollectionWrapper.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_HVariantWrapper.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace MMS;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

// Scripted plug-in: a test sets what execute() answers and may hang a callback on it, then reads
// back the recorded address and value. An answer of 1 takes the set so the tree stores nothing, 0
// lets it through to the tree, and -1 refuses it with MMS_E_MISSING.
class TestPlugin : public BasedPlugin {
public:
    explicit TestPlugin(std::vector<char const*> addresses = {"Pan"}) {
        for (char const* a : addresses) {
            // The conversion fields start at zero; attaching fills them in for each name that can
            // be resolved, which the tests read back from this same table.
            table.push_back(PLUGIN_ADDR_INFO{a, {}, 0, 0});
        }
    }
    int execute(HVariant const& value, HVariant const*, unsigned int channel, unsigned int const* fastAddress,
                unsigned int const*, unsigned int levels, ILinkReason&, MMS_PLUGIN_STRUCT* plugin) override {
        ++executes;
        lastChannel = channel;
        lastLevels = levels;
        // With zero levels there is no index to read, so ~0u stands for none.
        lastIndex = levels > 0 ? fastAddress[0] : ~0u;
        lastValue = value;
        // The callback runs before the answer is returned, so what it writes through the wrapper
        // happens inside the outer set, using that set's own context.
        if (onExecute) {
            onExecute(getCollWrapper(), plugin, channel);
        }
        return answer;
    }
    int getDefault(HVariant* value, unsigned int channel, unsigned int const*, unsigned int const*, unsigned int,
                   MMS_PLUGIN_STRUCT*) const override {
        // Returning 1 means a default was supplied, and 0 leaves the value to the tree. The
        // channel compared is that of the plug-in's own collection, not of the parameter below it.
        if (channel == defaultChannel) {
            *value = 42;
            return 1;
        }
        return 0;
    }
    // Hands out the vector's own storage, which attaching writes into, so the vector must not grow
    // while that pointer is in use. An empty table falls back to the base class, and the attach is
    // then expected to fail.
    unsigned int getAddrTable(PLUGIN_ADDR_INFO** out, unsigned int* count) override {
        if (table.empty()) {
            return BasedPlugin::getAddrTable(out, count);
        }
        *out = table.data();
        *count = unsigned(table.size());
        return 0;
    }
    // Counts the call and still forwards to the base class; after a detach the tests expect
    // getCollWrapper() to be null.
    unsigned int detached() override {
        ++detaches;
        return BasedPlugin::detached();
    }

    std::vector<PLUGIN_ADDR_INFO> table;
    int answer = 0;
    int executes = 0;
    int detaches = 0;
    unsigned int lastChannel = ~0u, lastLevels = ~0u, lastIndex = ~0u;
    unsigned int defaultChannel = 1;
    HVariant lastValue;
    std::function<void(CollectionWrapper*, MMS_PLUGIN_STRUCT*, unsigned int)> onExecute;
};

// Each test starts with a root in link mode, attaches its plug-ins, and then calls finish() before
// setting or reading values. Attaching is refused with MMS_E_STATE both before linkBuild() and
// after finishBuild().
class Plugins : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the root is built, so that the live byte count in TearDown() covers
        // just this test.
        TestHeapManager::instance().reset();
        uint32 rc = 1;
        // The three numbers are the capacities for collections, parameters and the string pool.
        root = std::make_unique<Root>(&rc, &tree, &data, &task, MMS_test::kTestRootName, 4, 13, 256);
        ASSERT_EQ(rc, MMS_OK);
        ASSERT_EQ(MMS_test::addTestTree(*root), MMS_OK);
        ASSERT_EQ(root->appendPlugin(&plugin, "Ch", 2), MMS_E_STATE);
        // MMS_E_NODEFAULT is the expected result here and does not stop the root from entering
        // link mode, as the next check confirms.
        ASSERT_EQ(root->linkBuild(1), MMS_E_NODEFAULT);
        ASSERT_TRUE(root->isLinkMode());
    }
    // Closes link mode, then subscribes task 1. The holder comes last because it is built from the
    // root's task table and marks changes for that task.
    void finish() {
        ASSERT_EQ(root->finishBuild(1), MMS_OK);
        ASSERT_EQ(root->subscribe(0, 1, 1, 0, 0), MMS_OK);
        holder = std::make_unique<DirtyFlagHolder>(&RootTestPeer::tasks(*root), uint8(1), 1u);
    }
    // The holder refers to the root's tasks, so it goes first; the heap can be checked for
    // leftovers only after the root is gone.
    void TearDown() override {
        holder.reset();
        root.reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    }
    // Calls the top collection directly with a hand-built context. Index and channel lists run
    // from the outermost level inwards: {5, 1} with {1, 0} is "Pan" channel 0 inside "Ch" channel
    // 1. The address points into the by-value vectors and is good for this call only.
    uint32 set(std::vector<uint32> idx, std::vector<uint32> ch, HVariant const& v, uint8* present = nullptr) {
        T_FAST_ADDRESS const a{idx.data(), ch.data(), uint32(idx.size())};
        Collection::SetContext const s{7,      0, nullptr, RootTestPeer::dataPool(*root), holder.get(),
                                       RootTestPeer::factors(*root), RootTestPeer::plugins(*root), nullptr};
        return RootTestPeer::top(*root)->setPrm(present, nullptr, v, &a, 0, s, T_NODE_POSITION{});
    }
    int32 get(std::vector<uint32> idx, std::vector<uint32> ch) {
        T_FAST_ADDRESS const a{idx.data(), ch.data(), uint32(idx.size())};
        HVariant out;
        HVariantWrapper w(&out, nullptr, 0);
        EXPECT_EQ(RootTestPeer::top(*root)->getPrm(&w, nullptr, &a, 0, 0, RootTestPeer::dataPool(*root), nullptr,
                                                   nullptr, T_NODE_POSITION{}),
                  MMS_OK);
        return out.toInt32();
    }

    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    TestPlugin plugin;  // outlives the root
    std::unique_ptr<Root> root;
    std::unique_ptr<DirtyFlagHolder> holder;
};

} // namespace

TEST_F(Plugins, ExecuteTakesPassesOrRefuses) {
    // The absolute path with the root's name, 12 characters long, reaches the same collection as
    // the relative "Ch" used below.
    ASSERT_EQ(root->appendPlugin(&plugin, "/TestRoot/Ch", 12), MMS_OK);
    EXPECT_EQ(plugin.table[0].converted, 1);
    EXPECT_EQ(plugin.table[0].levels, 1u);
    EXPECT_EQ(plugin.table[0].fastAddress[0], 1u);
    finish();
    ILinkPlugin* got = nullptr;
    EXPECT_EQ(root->getPlugin(&got, "Ch", 2), MMS_OK);
    EXPECT_EQ(got, &plugin);
    EXPECT_EQ(root->removePlugin("Ch", 2), MMS_E_STATE);

    plugin.answer = 1;
    // Taken: no MMS_S_CHANGED, and the stored value stays 0. The plug-in sees channel 1 of "Ch" as
    // its channel, and an address of one level that starts below "Ch".
    EXPECT_EQ(set({5, 1}, {1, 0}, HVariant(9)), MMS_S_PLUGIN_TOOK);
    EXPECT_EQ(get({5, 1}, {1, 0}), 0);
    EXPECT_EQ(plugin.lastChannel, 1u);
    EXPECT_EQ(plugin.lastLevels, 1u);
    EXPECT_EQ(plugin.lastIndex, 1u);
    plugin.answer = 0;
    EXPECT_EQ(set({5, 1}, {1, 0}, HVariant(9)), MMS_S_CHANGED);
    EXPECT_EQ(get({5, 1}, {1, 0}), 9);
    plugin.answer = -1;
    EXPECT_EQ(set({5, 1}, {1, 0}, HVariant(10)), MMS_E_MISSING);
    EXPECT_EQ(get({5, 1}, {1, 0}), 9);
    // Sets outside the plug-in's collection never reach it; a caller that only asks is told.
    int const before = plugin.executes;
    EXPECT_EQ(set({4}, {0}, HVariant(200u)), MMS_S_CHANGED);
    EXPECT_EQ(plugin.executes, before);
    uint8 present = 0;
    // The answer is still -1, so the plain set is refused. The same set with a place for `present`
    // reports success without running the plug-in, which is why the count rises by one and not by
    // two.
    EXPECT_EQ(set({5, 1}, {0, 0}, HVariant(3)), MMS_E_MISSING);
    EXPECT_EQ(set({5, 1}, {0, 0}, HVariant(3), &present), MMS_S_CHANGED);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(plugin.executes, before + 1);
}

TEST_F(Plugins, WritesThroughTheWrapperDoNotCallThePluginAgain) {
    ASSERT_EQ(root->appendPlugin(&plugin, "Ch", 2), MMS_OK);
    finish();
    plugin.answer = 1;
    plugin.onExecute = [](CollectionWrapper* w, MMS_PLUGIN_STRUCT* ctx, unsigned int channel) {
        // Addresses given to the wrapper are relative to the plug-in's collection: index 1 is
        // "Pan", and the channel of "Ch" is passed separately.
        unsigned int const idx[1] = {1};
        unsigned int const ch[1] = {0};
        EXPECT_EQ(w->setPrm(HVariant(-7), channel, idx, ch, 1, ctx), MMS_S_CHANGED);
        HVariant back;
        EXPECT_EQ(w->getPrm(&back, channel, idx, ch, 1, ctx), MMS_OK);
        EXPECT_EQ(back.toInt32(), -7);
        EXPECT_EQ(w->setPrm(HVariant(1), 2, idx, ch, 1, ctx), MMS_E_BADARG);  // beyond the count
        char name[24] = {};
        EXPECT_EQ(w->getNodeName(name, idx, 1, ctx), MMS_OK);
        EXPECT_STREQ(name, "Pan");
        // Zero levels name the collection itself, hence "Ch".
        EXPECT_EQ(w->cnvFastToStrAddr(name, sizeof name, nullptr, 0, ctx), MMS_OK);
        EXPECT_STREQ(name, "Ch");
        unsigned int size = 0;
        unsigned int const eq[1] = {2};
        EXPECT_EQ(w->getNodeArraySize(&size, eq, 1, ctx), MMS_OK);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(w->getNodeName(name, idx, 1, nullptr), MMS_E_BADARG);
        HVariant def;
        EXPECT_EQ(w->getPrmDef(&def, idx, ch, 1, nullptr), MMS_E_STATE);
    };
    // The outer set of Vol is taken by the plug-in, which writes Pan instead: its flags come back.
    EXPECT_EQ(set({5, 0}, {1, 0}, HVariant(5)), MMS_S_PLUGIN_TOOK | MMS_S_CHANGED);
    // A single run shows that the nested write to "Pan" did not come back to execute().
    EXPECT_EQ(plugin.executes, 1);
    EXPECT_EQ(get({5, 0}, {1, 0}), 0);
    EXPECT_EQ(get({5, 1}, {1, 0}), -7);
    // The nested write is marked for the subscribed task at 46, 42 and 0 of its dirty map.
    EXPECT_TRUE(CommonFunction::isDirty(root->getTaskDirtyMem(1), 13 + 29 + 4));
    EXPECT_TRUE(CommonFunction::isDirty(root->getTaskDirtyMem(1), 13 + 29));
    EXPECT_TRUE(CommonFunction::isDirty(root->getTaskDirtyMem(1), 0));
}

TEST_F(Plugins, AddressTablesAndRefusedAttaches) {
    // One name that resolves is enough to attach; the unknown one just keeps converted at 0.
    TestPlugin partial({"Nope", "Count"});
    ASSERT_EQ(root->appendPlugin(&partial, "Sys", 3), MMS_OK);
    EXPECT_EQ(partial.table[0].converted, 0);
    EXPECT_EQ(partial.table[0].levels, 0u);
    EXPECT_EQ(partial.table[1].converted, 1);
    EXPECT_EQ(partial.table[1].fastAddress[0], 1u);
    EXPECT_EQ(root->appendPlugin(&plugin, "Sys", 3), MMS_E_EXISTS);  // occupied slot

    TestPlugin none({"Nope"});
    uint64_t const heapBefore = TestHeapManager::instance().liveBytes();
    // With no name resolved the attach fails, and must leave no wrapper, no heap block and no
    // entry in the slot.
    EXPECT_EQ(root->appendPlugin(&none, "Ch", 2), MMS_E_EXISTS);
    EXPECT_EQ(none.getCollWrapper(), nullptr);
    EXPECT_EQ(TestHeapManager::instance().liveBytes(), heapBefore);
    // Starts as a non-null pointer, so the null found afterwards proves that getPlugin() wrote it.
    ILinkPlugin* got = &plugin;
    EXPECT_EQ(root->getPlugin(&got, "Ch", 2), MMS_OK);
    EXPECT_EQ(got, nullptr);

    TestPlugin empty(std::vector<char const*>{});
    EXPECT_EQ(root->appendPlugin(&empty, "Ch", 2), MMS_E_EXISTS);

    // The same plug-in on a second collection: attached twice.
    ASSERT_EQ(root->appendPlugin(&plugin, "Ch", 2), MMS_OK);
    EXPECT_EQ(root->appendPlugin(&plugin, "Ch/Eq", 5), MMS_E_BADARG);
    EXPECT_EQ(plugin.attached(plugin.getCollWrapper()), MMS_E_STATE);
    EXPECT_EQ(plugin.attached(nullptr), MMS_E_BADARG);
    EXPECT_EQ(RootTestPeer::pluginCount(*root), 2u);

    EXPECT_EQ(root->removePlugin("Sys", 3), MMS_OK);
    EXPECT_EQ(partial.getCollWrapper(), nullptr);
    EXPECT_EQ(partial.detaches, 1);
    EXPECT_EQ(RootTestPeer::pluginCount(*root), 1u);
    // Removing from an empty slot succeeds and leaves the count alone.
    EXPECT_EQ(root->removePlugin("Sys", 3), MMS_OK);
    EXPECT_EQ(RootTestPeer::pluginCount(*root), 1u);
    finish();
    EXPECT_EQ(root->appendPlugin(&partial, "Sys", 3), MMS_E_STATE);
    // Destroying the root detaches what is still attached.
    root.reset();
    EXPECT_EQ(plugin.getCollWrapper(), nullptr);
    EXPECT_EQ(plugin.detaches, 1);
}

TEST_F(Plugins, DefaultsAndChannelsOfTheTopCollection) {
    ASSERT_EQ(root->appendPlugin(&plugin, "Ch", 2), MMS_OK);
    TestPlugin onTop({"Gain"});
    // A null address with zero levels means the top collection.
    ASSERT_EQ(root->appendPluginFast(&onTop, nullptr, 0), MMS_OK);
    // No channel used here is 99, so this plug-in supplies no default and the 42 below can come
    // only from the one on "Ch".
    onTop.defaultChannel = 99;
    finish();
    uint32 const pan[2] = {5, 1};
    uint32 const ch1[2] = {1, 0};
    uint32 const ch0[2] = {0, 0};
    HVariant v;
    EXPECT_EQ(root->getPrmDefFast(&v, pan, ch1, 2), MMS_OK);
    EXPECT_EQ(v.toInt32(), 42);
    EXPECT_EQ(root->getPrmDefFast(&v, pan, ch0, 2), MMS_OK);
    EXPECT_EQ(v.toInt32(), 0);
    // Without channels the result is the tree's 0, the same as for channel 0.
    EXPECT_EQ(root->getPrmDefFast(&v, pan, nullptr, 2), MMS_OK);
    EXPECT_EQ(v.toInt32(), 0);

    onTop.answer = 1;
    onTop.onExecute = [](CollectionWrapper* w, MMS_PLUGIN_STRUCT* ctx, unsigned int) {
        unsigned int const idx[1] = {0};
        unsigned int const ch[1] = {0};
        EXPECT_EQ(ctx->level, 0u);
        // On the top collection channel 1 gives MMS_E_NOTFOUND, whereas "Ch" answers MMS_E_BADARG
        // for a channel beyond its count.
        EXPECT_EQ(w->setPrm(HVariant(1.0f), 1, idx, ch, 1, ctx), MMS_E_NOTFOUND);
        EXPECT_EQ(w->setPrm(HVariant(2.5f), 0, idx, ch, 1, ctx), MMS_S_CHANGED);
        HVariant min;
        EXPECT_EQ(w->getPrmMin(&min, idx, 1, nullptr), MMS_OK);
        EXPECT_FLOAT_EQ(min.toFloat(), -100.0f);
    };
    EXPECT_EQ(set({4}, {0}, HVariant(200u)), MMS_S_PLUGIN_TOOK | MMS_S_CHANGED);
    // The zeros of ch0 serve as both index and channel: "Gain", channel 0.
    T_FAST_ADDRESS const gain{const_cast<uint32*>(ch0), const_cast<uint32*>(ch0), 1};
    HVariant out;
    HVariantWrapper w(&out, nullptr, 0);
    ASSERT_EQ(RootTestPeer::top(*root)->getPrm(&w, nullptr, &gain, 0, 0, RootTestPeer::dataPool(*root), nullptr,
                                               nullptr, T_NODE_POSITION{}),
              MMS_OK);
    EXPECT_FLOAT_EQ(out.toFloat(), 2.5f);
    EXPECT_EQ(root->removePluginFast(nullptr, 0), MMS_E_STATE);
    // onTop is a local and would be destroyed before the fixture's root, so the root has to detach
    // it here.
    root.reset();
    EXPECT_EQ(onTop.detaches, 1);
}
