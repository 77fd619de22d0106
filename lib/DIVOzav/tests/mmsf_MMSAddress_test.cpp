/*
 * Checks how an MMSAddress binds a slash-separated path, or its numeric form, to a node of a
 * field, and how reads and writes then go through that binding. The fixture builds a real model
 * field for each test; a binding caches the instance count of each level, and channel settings are
 * checked against those counts before a value is touched. A wildcard channel turns one read or
 * write into a walk over the matching instances. The last two tests put a mocked field underneath
 * instead, so that the exact arguments and the treatment of return codes show.
 */
#include "mmsf_MMSAddress.h"

#include "hlib_TestHooks.h"
#include "mms_TestMutex.h"
#include "mmsf_ModelTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mmsf_address_test {

using DIVOZAV::HVariantList;
using DIVOZAV::MMSAddress;
using mmsf_test::addressText;
using mmsf_test::channelsOf;
using mmsf_test::ModelField;
using ::testing::_;
using ::testing::Eq;
using ::testing::Return;

// Addresses fold failing field codes into this one: the last test feeds 0x80000001 to getMinimum
// and expects 0x80000000 back.
constexpr uint32 kFail = 0x80000000u;
// The wildcard is no channel number, so setCh takes it without comparing it with the count of the
// level.
constexpr uint32 kAny = MMSAddress::CH_ANY;
// The root text every address keeps a pointer to.
const char kRoot[] = "R";

// Goes up to depth(), so comparing the result checks the depth too; an unresolved address gives an
// empty vector.
std::vector<uint32> countsOf(const MMSAddress& address) {
    std::vector<uint32> counts;
    for (uint32 level = 0; level < address.depth(); ++level) {
        counts.push_back(address.getChNum(level));
    }
    return counts;
}

// GoogleTest constructs a new fixture for each test, so values written to the model in one test do
// not reach the next.
class MMSAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(model.build(), 0u);
        // Comes after the build, so that tests comparing the number of debug breaks count from a
        // fresh start.
        hlib_test::resetHooks();
    }

    // Writes value at one concrete instance.
    void put(const char* text, std::vector<uint32> channels, const HVariant& value) {
        // A failing ASSERT in this helper returns from the helper alone; the calling test records
        // the failure and goes on.
        MMSAddress address(&model.field, kRoot, text);
        ASSERT_EQ(address.setChVector(channels.data(), static_cast<unsigned int>(channels.size())), 0u)
            << text;
        ASSERT_EQ(address.setValue(value, 0, 1, 0, 0, 1), 0u) << text;
    }

    // Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failed
    // read the value is still converted and returned.
    uint32 readU(const char* text, std::vector<uint32> channels) {
        MMSAddress address(&model.field, kRoot, text);
        EXPECT_EQ(address.setChVector(channels.data(), static_cast<unsigned int>(channels.size())), 0u);
        // Starts as a failure, so a getValue that left rc unwritten would be noticed.
        unsigned int rc = kFail;
        const HVariant value = address.getValue(&rc, nullptr, 0, 0);
        EXPECT_EQ(rc, 0u) << text;
        return value.toUInt32();
    }

    ModelField model;
};

// Each index of the fast form is the position of a child within its parent. For "Out/EQ/Freq" the
// path 1, 1, 0 comes with counts 2, 3, 1, which makes 2 * 3 * 1 = 6 instances.
TEST_F(MMSAddressTest, BindingResolvesTextAndCachesCountsAndAttributes) {
    struct Case {
        const char* text;
        std::vector<uint32> fast;
        std::vector<uint32> counts;
        // 0 marks a case whose type is not checked; "Out/EQ" is one, a node with Freq below it.
        uint32 type;
    } const cases[] = {
        {"Input/Gain", {0, 0}, {4, 1}, 2},  {"Input/Name", {0, 2}, {4, 1}, 513},
        {"Out/Level", {1, 0}, {2, 1}, 772}, {"Out/EQ/Freq", {1, 1, 0}, {2, 3, 1}, 260},
        {"Out/EQ", {1, 1}, {2, 3}, 0},
    };
    for (const Case& c : cases) {
        MMSAddress address;
        ASSERT_EQ(address.setAddress(&model.field, kRoot, c.text), 0u) << c.text;
        EXPECT_EQ(address.field(), &model.field);
        // EXPECT_EQ on character pointers compares the pointers and not the text, which is what
        // this check needs.
        EXPECT_EQ(address.root(), kRoot) << "the root pointer is kept, not copied";
        // The vector is built from depth() entries, so a wrong depth fails here as well as a wrong
        // index.
        EXPECT_EQ(std::vector<uint32>(address.fastAddress(), address.fastAddress() + address.depth()), c.fast)
            << c.text;
        EXPECT_EQ(countsOf(address), c.counts) << c.text;
        // A new binding starts on channel 0 at every level.
        EXPECT_EQ(channelsOf(address), std::vector<uint32>(c.fast.size(), 0u)) << c.text;
        EXPECT_FALSE(address.isAnyCh()) << c.text;
        EXPECT_EQ(addressText(address), c.text);
        if (c.type != 0) {
            unsigned int type = 0;
            EXPECT_EQ(address.getType(type), 0u) << c.text;
            EXPECT_EQ(type, c.type) << c.text;
        }

        // The fast form and the constructor bind the same node.
        const MMSAddress fast(&model.field, kRoot, c.fast.data(), static_cast<unsigned int>(c.fast.size()));
        // The constructor has no return code, so its success is judged by the text and the counts.
        EXPECT_EQ(addressText(fast), c.text);
        EXPECT_EQ(countsOf(fast), c.counts) << c.text;
    }

    MMSAddress gain(&model.field, kRoot, "Input/Gain");
    HVariant v;
    ASSERT_EQ(gain.getMinimum(v), 0u);
    EXPECT_EQ(v.toInt32(), -100);
    ASSERT_EQ(gain.getMaximum(v), 0u);
    EXPECT_EQ(v.toInt32(), 100);
    ASSERT_EQ(gain.getDefault(v), 0u);
    EXPECT_EQ(v.toInt32(), 0);
    // The definition parser takes no limits or default for a float: Level has none to read.
    MMSAddress level(&model.field, kRoot, "Out/Level");
    EXPECT_EQ(level.getDefault(v), kFail);
}

TEST_F(MMSAddressTest, RetargetingAndRefusedBindings) {
    MMSAddress address(&model.field, kRoot, "Input/Gain");
    // Channel 3 makes the reset below visible. It would also be out of range on the new target,
    // since Out has two instances and Input has four.
    ASSERT_EQ(address.setCh(0, 3), 0u);
    // Re-targeting keeps field and root and resets the channels.
    ASSERT_EQ(address.setAddress("Out/EQ"), 0u);
    EXPECT_EQ(addressText(address), "Out/EQ");
    EXPECT_EQ(channelsOf(address), (std::vector<uint32>{0, 0}));
    // Index 1 below Input, between Gain at 0 and Name at 2. This form replaces the path and keeps
    // the field and root already bound.
    const unsigned int mute[] = {0, 1};
    ASSERT_EQ(address.setAddress(mute, 2), 0u);
    EXPECT_EQ(addressText(address), "Input/Mute");

    // Refusals change nothing.
    const unsigned int six[6] = {};
    // Six entries are one more than the five levels an address can hold.
    EXPECT_EQ(address.setAddress(six, 6), kFail);
    // The casts name the overload under test, because a bare nullptr carries no pointee type to
    // choose by.
    EXPECT_EQ(address.setAddress(static_cast<const unsigned int*>(nullptr), 1), kFail);
    EXPECT_EQ(address.setAddress(static_cast<MMS::IField*>(nullptr), kRoot, "Input/Gain"), kFail);
    EXPECT_EQ(address.setAddress(&model.field, kRoot, static_cast<const char*>(nullptr)), kFail);
    EXPECT_EQ(address.setAddress(static_cast<DIVOZAV::FieldCollection*>(nullptr), 0, kRoot, "Input/Gain"),
              kFail);
    EXPECT_EQ(addressText(address), "Input/Mute");

    // Through a collection: its field for the index.
    mmsf_test::FixedCollection collection({nullptr, &model.field});
    // Slot 0 of the collection holds a null field and is refused; slot 1 binds like the direct
    // form.
    EXPECT_EQ(address.setAddress(&collection, 0, kRoot, "Input/Gain"), kFail);
    EXPECT_EQ(address.setAddress(&collection, 1, kRoot, "Input/Gain"), 0u);
    EXPECT_EQ(addressText(address), "Input/Gain");
    // A constructor cannot answer a code, so a refused binding shows as a null field.
    const MMSAddress none(&collection, 0, kRoot, "Input/Gain");
    EXPECT_EQ(none.field(), nullptr);

    // Without a field the re-targeting forms fail.
    MMSAddress empty;
    // Both forms take the field from the earlier binding, and a default-constructed address has
    // none.
    EXPECT_EQ(empty.setAddress("Input/Gain"), kFail);
    EXPECT_EQ(empty.setAddress(mute, 2), kFail);
    EXPECT_EQ(address.clear(), 0u);
    EXPECT_EQ(address.field(), nullptr);
    EXPECT_EQ(address.depth(), 0u);
}

// Two states end with depth 0: a field is bound but the text did not resolve, or there is no field
// at all. Value and attribute calls must fail alike in both; the child queries at the end tell
// them apart.
TEST_F(MMSAddressTest, UnresolvedAndEmptyAddressesFailEveryOperation) {
    MMSAddress unresolved;
    // Unlike the refused null arguments of the previous test, a text that does not resolve still
    // stores the field.
    EXPECT_EQ(unresolved.setAddress(&model.field, kRoot, "Input/Nope"), kFail);
    EXPECT_EQ(unresolved.field(), &model.field) << "bound but unresolved";
    EXPECT_EQ(unresolved.depth(), 0u);
    const MMSAddress empty;

    // The cast gives both entries the same pointer type, which deducing the braced list requires.
    for (const MMSAddress* a : {static_cast<const MMSAddress*>(&unresolved), &empty}) {
        HVariant v;
        HVariantList list{HVariant(1)};
        // 7 differs from the 1 and the 0 expected below, so the checks prove that a failing call
        // still writes its output: scale becomes 1, type and kind become 0.
        unsigned int scale = 7;
        unsigned int type = 7;
        unsigned int kind = 7;
        EXPECT_EQ(a->getScale(scale), kFail);
        EXPECT_EQ(scale, 1u);
        EXPECT_EQ(a->getType(type), kFail);
        EXPECT_EQ(type, 0u);
        EXPECT_EQ(a->getKind(kind), kFail);
        EXPECT_EQ(kind, 0u);
        EXPECT_EQ(a->getStep(v), kFail);
        EXPECT_EQ(a->getNominal(v), kFail);
        EXPECT_EQ(a->getMinimum(v), kFail);
        EXPECT_EQ(a->getMaximum(v), kFail);
        EXPECT_EQ(a->getDefault(v), kFail);
        EXPECT_EQ(a->getValue(v, nullptr, 0, 0), kFail);
        EXPECT_EQ(a->getValues(MMSAddress::OPE_VALUE, list, nullptr, 0, 0), kFail);
        // The loop pointer is const, so the writes are tried on a copy, which must fail just as
        // the original would.
        MMSAddress copy(*a);
        EXPECT_EQ(copy.setValue(HVariant(1), 0, 1, 0, 0, 1), kFail);
        EXPECT_EQ(copy.setValues(list, 0, 1, 0, 0, 1), kFail);
        EXPECT_EQ(copy.setValueStr("x", 0, 1, 0, 0, 1), kFail);
        EXPECT_EQ(a->getChNum(0), 0u);
        unsigned int rc = 0;
        // This form returns the scale and hands the code out through the pointer. On failure the
        // scale is 1.
        EXPECT_EQ(a->getScale(&rc), 1u);
        EXPECT_EQ(rc, kFail);
    }
    EXPECT_EQ(empty.getChildAddress(0).field(), nullptr);
    // Unresolved is the whole root: its children are the top-level nodes.
    EXPECT_EQ(addressText(unresolved.getChildAddress(1)), "Out");
    // An address without a field needs no buffer, not even a byte for the terminator, and
    // getAddress refuses one that is offered.
    EXPECT_EQ(empty.getAddressBuffSize(), 0u);
    char buffer[8];
    EXPECT_EQ(empty.getAddress(buffer, sizeof buffer), kFail);
}

TEST_F(MMSAddressTest, ChannelsAreCheckedAgainstTheCachedCounts) {
    MMSAddress gain(&model.field, kRoot, "Input/Gain"); // counts 4, 1
    // The cases run in order on the same address, so a refused channel must leave what an earlier
    // case stored: after 3 is accepted on level 0, the refused 4 and 5 both still read 3.
    // Reordering the rows changes the expected values.
    struct Case {
        unsigned int level;
        unsigned int channel;
        uint32 rc;
        uint32 after; // getCh(level) afterwards
    } const cases[] = {
        {0, 3, 0, 3},
        {0, 4, kFail, 3},
        {0, 5, kFail, 3},
        {0, kAny, 0, kAny},
        {1, 0, 0, 0},
        {1, 1, kFail, 0},
        {1, kAny, 0, kAny},
        // Beyond the depth the count is 0: only the wildcard is taken, and getCh answers 0 there.
        {2, 0, kFail, 0},
        {4, kAny, 0, 0},
        // Outside the five-entry channel vector nothing is stored, not even the wildcard.
        {5, kAny, kFail, 0},
        {7, 0, kFail, 0},
        {7, kAny, kFail, 0},
        {0xFFFFFFFF, kAny, kFail, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gain.setCh(c.level, c.channel), c.rc) << c.level << "," << c.channel;
        EXPECT_EQ(gain.getCh(c.level), c.after) << c.level << "," << c.channel;
    }
    // The counts that sit beside the channel vector are untouched.
    EXPECT_EQ(countsOf(gain), (std::vector<uint32>{4, 1}));
    // Repeats the out-of-range levels on an address of depth 3, where a stray write could hit a
    // count that the two-level address does not use.
    MMSAddress freq(&model.field, kRoot, "Out/EQ/Freq");
    EXPECT_EQ(freq.setCh(5, kAny), kFail);
    EXPECT_EQ(freq.setCh(7, kAny), kFail);
    EXPECT_EQ(countsOf(freq), (std::vector<uint32>{2, 3, 1}));

    EXPECT_EQ(gain.getChMin(0), 0u);
    // The maximum is the count less one: 4 gives 3 and 1 gives 0. Beyond the depth the count is 0,
    // and the answer stays 0 instead of wrapping to 0xFFFFFFFF.
    EXPECT_EQ(gain.getChMax(0), 3u);
    EXPECT_EQ(gain.getChMax(1), 0u);
    EXPECT_EQ(gain.getChMax(2), 0u);

    // Wildcards: setAnyCh ignores levels beyond the depth, and those at or beyond 5 alike.
    MMSAddress eq(&model.field, kRoot, "Out/EQ");
    // setAnyCh answers 0 even for a level it ignores, whereas setCh reports a failure from level 5
    // on.
    EXPECT_EQ(eq.setAnyCh(1), 0u);
    EXPECT_TRUE(eq.isAnyCh(1));
    EXPECT_FALSE(eq.isAnyCh(0));
    EXPECT_TRUE(eq.isAnyCh());
    EXPECT_EQ(eq.setAnyCh(2), 0u);
    EXPECT_EQ(eq.setAnyCh(5), 0u);
    EXPECT_EQ(eq.setAnyCh(9), 0u);
    // The address has depth 2, so level 2 does not read as a wildcard although setting it was
    // accepted above.
    EXPECT_FALSE(eq.isAnyCh(2));
    EXPECT_EQ(countsOf(eq), (std::vector<uint32>{2, 3}));
    EXPECT_EQ(eq.setAnyChAll(), 0u);
    EXPECT_EQ(channelsOf(eq), (std::vector<uint32>{kAny, kAny}));
}

// A vector is applied level by level, not as a whole: one refused level makes the call fail, yet
// the levels around it are still set.
TEST_F(MMSAddressTest, ChannelVectors) {
    MMSAddress freq(&model.field, kRoot, "Out/EQ/Freq"); // counts 2, 3, 1
    struct Case {
        std::vector<uint32> given; // empty: a null array
        uint32 rc;
        std::vector<uint32> after;
    } const cases[] = {
        {{1, 2, 0}, 0, {1, 2, 0}},
        {{1, kAny}, 0, {1, kAny, 0}},          // levels past the count take 0
        {{}, 0, {0, 0, 0}},                    // a null array: every level 0
        {{1, 3, 0}, kFail, {1, 0, 0}},         // an invalid level keeps its channel, the others are set
        {{kAny, 2, 0, 9, 9}, 0, {kAny, 2, 0}}, // entries beyond the depth are not looked at
    };
    // The reset to 0 before each case gives refused levels a known value. For 1, 3, 0 the count on
    // level 1 is 3, so channel 3 is refused and the 0 from the reset stays, while the 1 on level 0
    // is stored.
    for (const Case& c : cases) {
        (void)freq.setChVector(nullptr, 0);
        // data() of an empty vector need not be null, so the null array is passed explicitly.
        EXPECT_EQ(freq.setChVector(c.given.empty() ? nullptr : c.given.data(),
                                   static_cast<unsigned int>(c.given.size())),
                  c.rc);
        EXPECT_EQ(channelsOf(freq), c.after);
    }
    // The form with five separate channels ignores the two 7s, as the address has three levels.
    EXPECT_EQ(freq.setChVector(1, 2, 0, 7, 7), 0u);
    EXPECT_EQ(channelsOf(freq), (std::vector<uint32>{1, 2, 0}));
    // No reset happens in between: channel 2 is refused on level 0, whose count is 2, and the 1 of
    // the previous call remains. Levels 1 and 2 take their new channels.
    EXPECT_EQ(freq.setChVector(2, 1, kAny, 0, 0), kFail);
    EXPECT_EQ(channelsOf(freq), (std::vector<uint32>{1, 1, kAny}));
}

// Each level of the address that match is called on must name the same node in the other address,
// with an equal channel or a wildcard of its own. The other address may go deeper but not stop
// earlier.
TEST_F(MMSAddressTest, MatchCountsOnlyThisSidesWildcards) {
    // The addresses returned here keep pointers to the model field and kRoot, which both outlive
    // them.
    auto at = [&](const char* text, std::vector<uint32> channels) {
        MMSAddress a(&model.field, kRoot, text);
        EXPECT_EQ(a.setChVector(channels.data(), static_cast<unsigned int>(channels.size())), 0u) << text;
        return a;
    };
    // Pinned to channel 1 of Out and open on EQ, so the other address may differ in the second
    // channel but not in the first.
    const MMSAddress anyEq = at("Out/EQ", {1, kAny});
    struct Case {
        const char* what;
        MMSAddress other;
        bool expected;
    } const cases[] = {
        {"same node, a concrete channel", at("Out/EQ", {1, 2}), true},
        {"same node, the wildcard", at("Out/EQ", {1, kAny}), true},
        {"a node below", at("Out/EQ/Freq", {1, 0, 0}), true},
        {"the parent", at("Out", {1}), false},
        {"another channel on the concrete level", at("Out/EQ", {0, 2}), false},
        {"another node", at("Out/Level", {1}), false},
        {"another branch", at("Input/Gain", {1, 0}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anyEq.match(c.other), c.expected) << c.what;
    }
    EXPECT_FALSE(at("Out/EQ", {1, 2}).match(anyEq)) << "the other side's wildcard does not count";
    // An address without levels has nothing to compare, so it matches whatever it is given,
    // another empty one included.
    EXPECT_TRUE(MMSAddress().match(anyEq));
    EXPECT_TRUE(MMSAddress().match(MMSAddress()));
}

TEST_F(MMSAddressTest, WildcardReadsVisitInstancesDepthFirst) {
    for (uint32 o = 0; o < 2; ++o) {
        for (uint32 e = 0; e < 3; ++e) {
            // Gives each instance its own value, so the order of the walk can be read from the
            // result: o = 1, e = 2 writes 10 + 2 + 1 = 13.
            put("Out/EQ/Freq", {o, e, 0}, HVariant(10 * o + e + 1));
        }
    }
    MMSAddress freq(&model.field, kRoot, "Out/EQ/Freq");
    ASSERT_EQ(freq.setChVector(kAny, kAny, 0, 0, 0), 0u);
    // The 99 shows that getValues replaces the content of the list; it must be gone afterwards.
    HVariantList values{HVariant(99)};
    ASSERT_EQ(freq.getValues(MMSAddress::OPE_VALUE, values, nullptr, 0, 0), 0u);
    std::vector<uint32> read;
    for (const HVariant& v : values) {
        read.push_back(v.toUInt32());
    }
    EXPECT_EQ(read, (std::vector<uint32>{1, 2, 3, 11, 12, 13})) << "(0,0) (0,1) (0,2) (1,0) (1,1) (1,2)";

    // The minima over a wildcard, and one value without.
    MMSAddress gain(&model.field, kRoot, "Input/Gain");
    ASSERT_EQ(gain.setAnyCh(0), 0u);
    // The walk yields an entry for each of the four Input instances, although the limit belongs to
    // the node and is the same for them all.
    ASSERT_EQ(gain.getValues(MMSAddress::OPE_MINIMUM, values, nullptr, 0, 0), 0u);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3].toInt32(), -100);
    // Instances whose read fails are skipped, and the wildcard walk still succeeds.
    MMSAddress level(&model.field, kRoot, "Out/Level");
    ASSERT_EQ(level.setAnyCh(0), 0u);
    EXPECT_EQ(level.getValues(MMSAddress::OPE_DEFAULT, values, nullptr, 0, 0), 0u);
    EXPECT_TRUE(values.empty());
    // With a concrete channel there is no walk to skip ahead in, so the failed read becomes the
    // result.
    ASSERT_EQ(level.setCh(0, 1), 0u);
    EXPECT_EQ(level.getValues(MMSAddress::OPE_DEFAULT, values, nullptr, 0, 0), kFail);
    // Without a wildcard the list gets one entry, here the 13 written for instance 1, 2 above.
    ASSERT_EQ(freq.setChVector(1, 2, 0, 0, 0), 0u);
    ASSERT_EQ(freq.getValues(MMSAddress::OPE_VALUE, values, nullptr, 0, 0), 0u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].toUInt32(), 13u);
}

TEST_F(MMSAddressTest, WildcardWritesConsumeValuesInVisitingOrder) {
    MMSAddress freq(&model.field, kRoot, "Out/EQ/Freq");
    ASSERT_EQ(freq.setChVector(kAny, kAny, 0, 0, 0), 0u);
    // Four values meet six instances: (0,0) to (0,2) take 5, 6 and 7, (1,0) takes 8, and (1,1) and
    // (1,2) keep their 0.
    const HVariantList four{HVariant(5u), HVariant(6u), HVariant(7u), HVariant(8u)};
    EXPECT_EQ(freq.setValues(four, 0, 1, 0, 0, 1), 0u) << "instances past the list are not a failure";
    EXPECT_EQ(readU("Out/EQ/Freq", {0, 0, 0}), 5u);
    EXPECT_EQ(readU("Out/EQ/Freq", {0, 2, 0}), 7u);
    EXPECT_EQ(readU("Out/EQ/Freq", {1, 0, 0}), 8u);
    EXPECT_EQ(readU("Out/EQ/Freq", {1, 1, 0}), 0u);
    EXPECT_EQ(readU("Out/EQ/Freq", {1, 2, 0}), 0u);

    // One value over a wildcard goes to the first instance only.
    MMSAddress gain(&model.field, kRoot, "Input/Gain");
    ASSERT_EQ(gain.setAnyCh(0), 0u);
    EXPECT_EQ(gain.setValue(HVariant(-7), 0, 1, 0, 0, 1), 0u);
    // Reading back needs concrete channels, because getValue fails on an address with a wildcard.
    MMSAddress one(&model.field, kRoot, "Input/Gain");
    HVariant v;
    for (uint32 ch = 0; ch < 4; ++ch) {
        ASSERT_EQ(one.setCh(0, ch), 0u);
        ASSERT_EQ(one.getValue(v, nullptr, 0, 0), 0u);
        EXPECT_EQ(v.toInt32(), ch == 0 ? -7 : 0) << ch;
    }

    // Without a wildcard a refused write is the result; the text form carries its zero.
    ASSERT_EQ(one.setCh(0, 2), 0u);
    // An empty list is a failure on a concrete address, while a list that runs out during a
    // wildcard walk is not.
    EXPECT_EQ(one.setValues(HVariantList{}, 0, 1, 0, 0, 1), kFail);
    MMSAddress name(&model.field, kRoot, "Input/Name");
    ASSERT_EQ(name.setCh(0, 1), 0u);
    // A null text is refused.
    EXPECT_EQ(name.setValueStr(nullptr, 0, 1, 0, 0, 1), kFail);
    ASSERT_EQ(name.setValueStr("abc", 0, 1, 0, 0, 1), 0u);
    ASSERT_EQ(name.getValue(v, nullptr, 0, 0), 0u);
    EXPECT_EQ(v.toStdString(), "abc");
}

TEST_F(MMSAddressTest, WalksHoldTheFieldLocksInOrder) {
    // Declared before the field that is given a pointer to it, so it is destroyed after that
    // field.
    MMS_test::RecordingMutex mutex;
    ModelField locked(&mutex);
    ASSERT_EQ(locked.build(), 0u);
    MMSAddress gain(&locked.field, kRoot, "Input/Gain");
    ASSERT_EQ(gain.setAnyCh(0), 0u);

    // Each entry runs an operation over the wildcard and names the parameter lock expected inside
    // the control lock: the get pair for reading and caching, the set pair for writing.
    struct Case {
        const char* what;
        std::function<uint32()> run;
        const char* lock;
        const char* unlock;
    } const cases[] = {
        {"getValues",
         [&] {
             HVariantList values;
             return gain.getValues(MMSAddress::OPE_VALUE, values, nullptr, 0, 0);
         },
         "getPrmLock", "getPrmUnlock"},
        {"setValues",
         [&] {
             return gain.setValues(HVariantList{HVariant(1), HVariant(2)}, 0, 1, 0, 0, 1);
         },
         "setPrmLock", "setPrmUnlock"},
        {"cacheAttribute", [&] { return gain.cacheAttribute(); }, "getPrmLock", "getPrmUnlock"},
    };
    for (const Case& c : cases) {
        // Drops the calls recorded by the build, the binding and the previous case, so that index
        // 0 is the first lock of this run.
        mutex.calls.clear();
        ASSERT_EQ(c.run(), 0u) << c.what;
        // Must be fatal: the checks below index from both ends, and size() - 2 would wrap on a
        // shorter list.
        ASSERT_GE(mutex.calls.size(), 4u) << c.what;
        EXPECT_EQ(mutex.calls[0], "ctrlLock") << c.what;
        EXPECT_EQ(mutex.calls[1], c.lock) << c.what;
        // The locks are released in reverse order, the control lock last. Calls between the two
        // pairs are left unchecked.
        EXPECT_EQ(mutex.calls[mutex.calls.size() - 2], c.unlock) << c.what;
        EXPECT_EQ(mutex.calls.back(), "ctrlUnlock") << c.what;
    }
}

TEST_F(MMSAddressTest, ChildAddressesAndNodeQueries) {
    MMSAddress out(&model.field, kRoot, "Out");
    ASSERT_EQ(out.setCh(0, 1), 0u);
    EXPECT_EQ(out.getChildNodeNum(), 2u);
    // The size includes the terminator, so "Out" needs 3 + 1 = 4 bytes.
    EXPECT_EQ(out.getAddressBuffSize(), std::string("Out").size() + 1);

    const MMSAddress eq = out.getChildAddress(1);
    EXPECT_EQ(addressText(eq), "Out/EQ");
    EXPECT_EQ(channelsOf(eq), (std::vector<uint32>{1, 0})) << "the parent's channels, 0 on the new level";
    EXPECT_EQ(countsOf(eq), (std::vector<uint32>{2, 3}));
    EXPECT_EQ(eq.root(), kRoot);
    // Out has two children, so index 2 is the first one past the end and yields an address without
    // a field.
    EXPECT_EQ(out.getChildAddress(2).field(), nullptr);

    // A fifth level has no room below it.
    const unsigned int five[5] = {1, 1, 0, 0, 0};
    const MMSAddress deep(&model.field, kRoot, five, 5);
    EXPECT_EQ(deep.getChildAddress(0).field(), nullptr);
    const auto breaks = hlib_test::debugBreaks();
    // One break for the whole test, although two getChildAddress calls answered an address without
    // a field.
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].file, "lib/DIVOzav/mmsf_MMSAddress");
}

TEST_F(MMSAddressTest, ChangedFlagsPerSubscriber) {
    // put writes as subscriber 1 while the flags are queried for subscriber 2, so the write of one
    // has to show up for the other.
    ASSERT_EQ(model.field.subscribe(0, 1, 1, false), 0u);
    ASSERT_EQ(model.field.subscribe(0, 2, 1, false), 0u);
    put("Input/Gain", {2, 0}, HVariant(5));
    MMSAddress gain(&model.field, kRoot, "Input/Gain");
    ASSERT_EQ(gain.setCh(0, 2), 0u);
    // Passing true clears the flag of this subscriber as it is read, which the next query relies
    // on.
    EXPECT_TRUE(gain.isChanged(true, 2));
    EXPECT_FALSE(gain.isChanged(false, 2)) << "cleared by the first query";
    EXPECT_FALSE(MMSAddress().isChanged(false, 2));

    // Changed flags belong to concrete instances: with a wildcard the query answers false and a
    // debug break is recorded.
    ASSERT_EQ(gain.setAnyCh(0), 0u);
    EXPECT_FALSE(gain.isChanged(false, 2));
    const auto breaks = hlib_test::debugBreaks();
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].file, "lib/DIVOzav/mmsf_MMSAddress");
}

// The real field underneath, with its four read primitives mocked.
class ReadMockField : public MMS::Field {
public:
    // The null arguments suffice because the reads these tests trigger are overridden below.
    ReadMockField() : MMS::Field(nullptr, nullptr, nullptr, nullptr, nullptr) {}
    using MMS::Field::getPrmDefFast;
    MOCK_METHOD(uint32, getPrmFast,
                (HVariant*, uint8*, char const*, uint32 const*, uint32 const*, uint32, uint8, uint32),
                (override));
    // The using-declaration above keeps base overloads of this name visible, which the mocked
    // declaration would otherwise hide.
    MOCK_METHOD(uint32, getPrmDefFast, (HVariant*, char const*, uint32 const*, uint32 const*, uint32),
                (override));
    // The minimum and maximum reads take no channel array, unlike the value and default reads.
    MOCK_METHOD(uint32, getPrmMinFast, (HVariant*, char const*, uint32 const*, uint32), (override));
    MOCK_METHOD(uint32, getPrmMaxFast, (HVariant*, char const*, uint32 const*, uint32), (override));
};

// The strict mock fails on a call that was not expected, so each type is shown to reach its own
// read and no other.
TEST(MMSValueDeligate, EachTypeCallsOneFieldReadWithTheAddressesArrays) {
    ::testing::StrictMock<ReadMockField> field;
    // The length of this array is the depth, which returns as the 3u in each expected call.
    const unsigned int fast[3] = {1, 1, 0};
    const MMSAddress address(&field, kRoot, fast, 3);
    HVariant value;
    uint8 factor = 0;
    // Used as pointers in the expectations, so the field must receive the arrays of the address
    // itself and not copies.
    const uint32* f = address.fastAddress();
    const uint32* ch = address.channels();

    // The factor pointer, the 1 and the 42 reach the value read; the other three reads have no
    // parameters for them.
    EXPECT_CALL(field, getPrmFast(&value, &factor, Eq(kRoot), f, ch, 3u, 1, 42u)).WillOnce(Return(0x100u));
    EXPECT_EQ(getMMSValueDeligate(MMSAddress::OPE_VALUE, value, address, &factor, 1, 42), 0x100u)
        << "the field's code is answered unchanged";
    // 0x80000002 must come back as it is. Folding codes into 0 or 0x80000000 happens in the
    // MMSAddress methods, not here.
    EXPECT_CALL(field, getPrmDefFast(&value, Eq(kRoot), f, ch, 3u)).WillOnce(Return(0x80000002u));
    EXPECT_EQ(getMMSValueDeligate(MMSAddress::OPE_DEFAULT, value, address, &factor, 1, 42), 0x80000002u);
    EXPECT_CALL(field, getPrmMinFast(&value, Eq(kRoot), f, 3u)).WillOnce(Return(0u));
    EXPECT_EQ(getMMSValueDeligate(MMSAddress::OPE_MINIMUM, value, address, &factor, 1, 42), 0u);
    EXPECT_CALL(field, getPrmMaxFast(&value, Eq(kRoot), f, 3u)).WillOnce(Return(0u));
    EXPECT_EQ(getMMSValueDeligate(MMSAddress::OPE_MAXIMUM, value, address, &factor, 1, 42), 0u);
    // No field call at all for an unknown type.
    EXPECT_EQ(getMMSValueDeligate(static_cast<MMSAddress::GetOpeType>(4), value, address, &factor, 1, 42),
              kFail);
}

TEST(MMSValueDeligate, AddressReadsGoThroughItAndAWildcardValueReadNeverReachesTheField) {
    ::testing::StrictMock<ReadMockField> field;
    const unsigned int fast[2] = {0, 0};
    MMSAddress wildcard(&field, kRoot, fast, 2);
    HVariant value;
    ASSERT_EQ(wildcard.setAnyCh(1), 0u);
    EXPECT_EQ(wildcard.getValue(value, nullptr, 0, 0), kFail); // the strict mock refuses any call

    const MMSAddress address(&field, kRoot, fast, 2);
    // The two trailing arguments of getValue arrive at the field in the same order, here 0 and 7.
    EXPECT_CALL(field, getPrmFast(_, _, _, _, _, 2u, 0, 7u)).WillOnce(Return(0x100u));
    EXPECT_EQ(address.getValue(value, nullptr, 0, 7), 0u) << "a success code with outcome bits reads as 0";
    EXPECT_CALL(field, getPrmMinFast(_, _, _, 2u)).WillOnce(Return(0x80000001u));
    EXPECT_EQ(address.getMinimum(value), kFail);
    EXPECT_CALL(field, getPrmDefFast(_, _, _, _, 2u)).WillOnce(Return(0u));
    // Preset to a failure, so the 0 below proves that getDefault wrote the code.
    unsigned int rc = kFail;
    (void)address.getDefault(&rc);
    EXPECT_EQ(rc, 0u);
}

} // namespace mmsf_address_test
