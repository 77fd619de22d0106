/*
 * Checks a tree that mirrors the nodes below one root of a field and passes change notifications
 * to the observers registered at a node. The fixture builds a model field, initializes the tree
 * over it and then clears the recorded debug breaks. Observers share one text log, so a test
 * registers them, calls notify with a path of child indices and a channel for each level, and
 * compares the log for who was called, in what order and with what. Some observers change the
 * registrations from inside their call, which tests the walk over the list. The last test builds
 * the tree over a field that fails part way.
 */
#include "mmsf_MMSAddressTree.h"

#include "hlib_TestHooks.h"
#include "mmsf_ModelTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mmsf_address_tree_test {

using DIVOZAV::MMSAddress;
using DIVOZAV::MMSAddressTree;
using DIVOZAV::MMSAddressTreeItem;
using Observer = mmsf_test::RecordingModelObserver;
using mmsf_test::addressText;

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kAny = MMSAddress::CH_ANY;
const char kRoot[] = "R";

// The tree is given a pointer to the model's field, so model is declared first and outlives it.
// The hooks are reset last, which keeps breaks from the build out of the tests' counts.
class MMSAddressTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(model.build(), 0u);
        ASSERT_EQ(tree.initialize(&model.field, kRoot), 0u);
        hlib_test::resetHooks();
    }

    mmsf_test::ModelField model;
    MMSAddressTree tree;
};

TEST_F(MMSAddressTreeTest, MirrorsTheRootWithWildcardAddresses) {
    // fast is the path from the root as child indices: {1, 1, 0} goes to Out, then to its second
    // child EQ, then to Freq.
    struct Case {
        std::vector<unsigned int> fast;
        const char* text;
        unsigned int children;
    } const cases[] = {
        {{0}, "Input", 3},         {{0, 0}, "Input/Gain", 0},
        {{0, 1}, "Input/Mute", 0}, {{0, 2}, "Input/Name", 0},
        {{1}, "Out", 2},           {{1, 0}, "Out/Level", 0},
        {{1, 1}, "Out/EQ", 1},     {{1, 1, 0}, "Out/EQ/Freq", 0},
    };
    EXPECT_EQ(tree.tree().childNum(), 2u);
    EXPECT_EQ(tree.tree().addressCache().field(), nullptr) << "the root item's address stays empty";
    for (const Case& c : cases) {
        const MMSAddressTreeItem* item = tree.find(c.fast.data(), static_cast<unsigned int>(c.fast.size()));
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->childNum(), c.children) << c.text;
        EXPECT_EQ(addressText(item->addressCache()), c.text);
        EXPECT_EQ(item->addressCache().root(), kRoot);
        // Each level must hold the wildcard channel, since one item stands for all channels of its
        // node.
        for (uint32 level = 0; level < c.fast.size(); ++level) {
            EXPECT_TRUE(item->addressCache().isAnyCh(level)) << c.text << " level " << level;
        }
    }
    // Child i is the node with fast-address entry i.
    EXPECT_EQ(tree.tree().child(1)->child(1), tree.find(std::vector<unsigned int>{1, 1}.data(), 2));
}

// Bad paths are answered with null: an index one past the last child, a step below a leaf, a null
// path or a depth of 0. The const and the plain find are separate overloads, so both are tried.
TEST_F(MMSAddressTreeTest, FindRefusesWhatIsNotThere) {
    const unsigned int input[] = {0};
    const unsigned int pastInput[] = {0, 3}; // Input has three children
    const unsigned int pastRoot[] = {2};
    const unsigned int belowLeaf[] = {0, 0, 0};
    EXPECT_EQ(tree.find(pastInput, 2), nullptr);
    EXPECT_EQ(tree.find(pastRoot, 1), nullptr);
    EXPECT_EQ(tree.find(belowLeaf, 3), nullptr);
    EXPECT_EQ(tree.find(nullptr, 1), nullptr);
    // Depth 0 would mean the root item, which find does not hand out; tree() does.
    EXPECT_EQ(tree.find(input, 0), nullptr);
    EXPECT_EQ(std::as_const(tree).find(pastInput, 2), nullptr);
    EXPECT_NE(std::as_const(tree).find(input, 1), nullptr);
    EXPECT_EQ(tree.tree().child(2), nullptr);

    // A tree over nothing, or rebuilt, answers 0; clearing drops every item.
    MMSAddressTree empty;
    // A null field is not an error. It gives a tree without children.
    EXPECT_EQ(empty.initialize(nullptr, kRoot), 0u);
    EXPECT_EQ(empty.tree().childNum(), 0u);
    EXPECT_EQ(tree.initialize(&model.field, kRoot), 0u);
    // Still two children, so a second initialize replaces the items and does not add to them.
    EXPECT_EQ(tree.tree().childNum(), 2u);
    EXPECT_EQ(tree.clear(), 0u);
    EXPECT_EQ(tree.find(input, 1), nullptr);
}

// An observer belongs to a node, not to a channel: it registers with channel 2 and is called for
// channel 3. The same observer can be at a node only once, and an address without a matching node
// is refused.
TEST_F(MMSAddressTreeTest, RegistrationIsByNodeAndRefusesBadRequests) {
    std::vector<std::string> log;
    Observer a("a", log);
    MMSAddress gain(&model.field, kRoot, "Input/Gain");
    ASSERT_EQ(gain.setCh(0, 2), 0u); // channels are not looked at
    EXPECT_EQ(tree.registerObserver(&a, gain), 0u);
    EXPECT_EQ(tree.registerObserver(&a, gain), kFail) << "already registered";
    EXPECT_EQ(tree.registerObserver(nullptr, gain), kFail);
    EXPECT_EQ(tree.registerObserver(&a, MMSAddress()), kFail) << "depth 0";
    // EQ has one child, at index 0, so the last step of this path leads nowhere.
    const unsigned int nowhere[] = {1, 1, 1};
    EXPECT_EQ(tree.registerObserver(&a, MMSAddress(&model.field, kRoot, nowhere, 3)), kFail);
    EXPECT_EQ(tree.unregisterObserver(&a, MMSAddress(&model.field, kRoot, "Input/Mute")), kFail) << "unknown";
    EXPECT_EQ(tree.unregisterObserver(nullptr, gain), kFail);

    const unsigned int gainFast[] = {0, 0};
    const unsigned int channels[] = {3, 0};
    EXPECT_EQ(tree.notify(gainFast, channels, 2), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a Input/Gain 3,0 flag 1"}));
    EXPECT_EQ(tree.unregisterObserver(&a, gain), 0u);
    EXPECT_EQ(tree.unregisterObserver(&a, gain), kFail);
    // A known node without observers is still a success; only the log shows that nobody was
    // called.
    EXPECT_EQ(tree.notify(gainFast, channels, 2), 0u);
    EXPECT_EQ(log.size(), 1u);

    // Channels the node does not have, or an unknown node: nobody is called.
    ASSERT_EQ(tree.registerObserver(&a, gain), 0u);
    // Channel 3 was accepted above and 4 is not, so this lies just past the last channel of Input.
    const unsigned int tooHigh[] = {4, 0};
    EXPECT_EQ(tree.notify(gainFast, tooHigh, 2), kFail);
    EXPECT_EQ(tree.notify(nowhere, channels, 3), kFail);
    EXPECT_EQ(tree.notify(nullptr, channels, 2), kFail);
    EXPECT_EQ(tree.notify(gainFast, channels, 0), kFail);
    EXPECT_EQ(log.size(), 1u);
}

// Notify must survive a list that changes under it. Each entry present is called once in one
// notify, whatever its neighbours do.
TEST_F(MMSAddressTreeTest, ObserversMayChangeTheListWhileCalled) {
    const unsigned int levelFast[] = {1, 0};
    const unsigned int channels[] = {1, 0};
    const MMSAddress level(&model.field, kRoot, "Out/Level");
    std::vector<std::string> log;
    Observer a("a", log);
    Observer b("b", log);
    Observer c("c", log);
    Observer d("d", log);
    // The order of registration is the order of the calls in the log.
    for (Observer* o : {&a, &b, &c}) {
        ASSERT_EQ(tree.registerObserver(o, level), 0u);
    }

    // b leaves during its call: a and c are still called, each once.
    b.action = [&] { EXPECT_EQ(tree.unregisterObserver(&b, level), 0u); };
    ASSERT_EQ(tree.notify(levelFast, channels, 2), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a Out/Level 1,0 flag 1", "b Out/Level 1,0 flag 1",
                                             "c Out/Level 1,0 flag 1"}));

    // a brings in d during its call: the walk starts again and calls d once, nobody twice.
    log.clear();
    // Adds d on the first call. Were a called again after the restart, the second registration
    // would be refused and reported as a failure.
    a.action = [&] {
        if (tree.registerObserver(&d, level) != 0) {
            ADD_FAILURE() << "d registered twice";
        }
    };
    ASSERT_EQ(tree.notify(levelFast, channels, 2), 0u);
    // b is missing because it left in the round before, and d comes last as the newest entry.
    EXPECT_EQ(log, (std::vector<std::string>{"a Out/Level 1,0 flag 1", "c Out/Level 1,0 flag 1",
                                             "d Out/Level 1,0 flag 1"}));
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST_F(MMSAddressTreeTest, AnObserverThatRegistersAnewIsCalledAgain) {
    const unsigned int levelFast[] = {1, 0};
    const unsigned int channels[] = {0, 0};
    const MMSAddress level(&model.field, kRoot, "Out/Level");
    std::vector<std::string> log;
    Observer a("a", log);
    ASSERT_EQ(tree.registerObserver(&a, level), 0u);
    // Each new registration is a new entry, so the restart calls it again: three rounds here.
    int rounds = 0;
    // The count ends the chain. Rounds one and two replace the entry and so cause another call;
    // the third leaves it alone. Without the limit, each call would bring on the next.
    a.action = [&] {
        if (++rounds < 3) {
            EXPECT_EQ(tree.unregisterObserver(&a, level), 0u);
            EXPECT_EQ(tree.registerObserver(&a, level), 0u);
        }
    };
    ASSERT_EQ(tree.notify(levelFast, channels, 2), 0u);
    EXPECT_EQ(log.size(), 3u);
}

// The real field, but the name of Out's second child (EQ) cannot be read.
class NamelessEqField : public MMS::Field {
public:
    NamelessEqField() : MMS::Field(nullptr, nullptr, nullptr, nullptr, nullptr) {}
    // The address comes with a length, so the text is cut to it before comparing. Only child 1 of
    // "Out" fails; other requests go to the real field.
    uint32 getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                            uint32 childIndex) override {
        if (address != nullptr && std::string(address, length) == "Out" && childIndex == 1) {
            return 0x80000001u;
        }
        return MMS::Field::getChildNodeName(out, root, address, length, childIndex);
    }
};

TEST(MMSAddressTreeBuild, AFailedSubTreeKeepsWhatWasBuilt) {
    NamelessEqField field;
    ASSERT_EQ(field.startBuild(), 0u);
    // Both lengths leave out the ending zero: 21 is the length of the file name, and the sizeof is
    // reduced by one.
    ASSERT_EQ(MMS::XmlParser::Parse(&field, "R", 1, "R", 1, DIVOZAV_TEST_DIR, sizeof DIVOZAV_TEST_DIR - 1,
                                    "mmsf_ModelFixture.xml", 21, MMS::MMS_BUILD_NONE, nullptr, 0),
              0u);
    (void)field.finishBuild(1);
    // Comes after the field is built, so the single break expected below can only be the tree's.
    hlib_test::resetHooks();

    MMSAddressTree tree;
    // The answer is 0 although EQ could not be read, so the result alone does not show that a tree
    // is complete.
    EXPECT_EQ(tree.initialize(&field, kRoot), 0u);
    ASSERT_EQ(tree.tree().childNum(), 2u);
    // Input comes before Out and is whole, so the failure stays within its own branch.
    EXPECT_EQ(tree.tree().child(0)->childNum(), 3u);
    EXPECT_EQ(tree.tree().child(1)->childNum(), 1u) << "Level was built before EQ failed";
    const auto breaks = hlib_test::debugBreaks();
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].file, "lib/DIVOzav/mmsf_MMSAddressTree");
}

} // namespace mmsf_address_tree_test
