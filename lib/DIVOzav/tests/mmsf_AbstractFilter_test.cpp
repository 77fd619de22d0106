/*
 * Checks which parameter instances a filter marks, and when it counts as used, on a small model
 * field built anew for each test. A test initializes a filter on field 0 of the collection, marks
 * or unmarks it through addresses that may hold wildcard channels, and reads the marks back from
 * the filter's bytes. The helpers turn the marked instances into texts in a fixed order, so
 * expectations are plain lists of strings. Further tests cover refused calls, merging, copying,
 * the shared NullFilter and a failed heap allocation.
 */
#include "mmsf_AbstractFilter.h"

#include "hlib_HVariant.h"
#include "mms_DataAccessor.h"
#include "mms_TestHeapManager.h"
#include "mmsf_MMSAddress.h"
#include "mmsf_ModelTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace mmsf_filter_test {

using DIVOZAV::AbstractFilter;
using DIVOZAV::MMSAddress;
using DIVOZAV::NullFilter;
using mmsf_test::FixedCollection;
using mmsf_test::ModelField;

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kAny = MMSAddress::CH_ANY;

// One parameter instance of the fixture, by its string address and channels.
struct Instance {
    const char* address;
    // One channel for each segment of the address: {1, 2, 0} with "Out/EQ/Freq" means Out 1, EQ 2,
    // Freq 0.
    std::vector<uint32> channels;
};

// Every parameter instance of the fixture but the strings.
std::vector<Instance> everyInstance() {
    // Gives 16 instances: 4 inputs with 2 parameters each, and 2 outputs with one level and 3
    // frequencies each. Expected lists must follow this order, since marks collects its hits in
    // it.
    std::vector<Instance> all;
    for (uint32 in = 0; in < 4; ++in) {
        all.push_back({"Input/Gain", {in, 0}});
        all.push_back({"Input/Mute", {in, 0}});
    }
    for (uint32 out = 0; out < 2; ++out) {
        all.push_back({"Out/Level", {out, 0}});
        for (uint32 eq = 0; eq < 3; ++eq) {
            all.push_back({"Out/EQ/Freq", {out, eq, 0}});
        }
    }
    return all;
}

std::string describe(const Instance& instance) {
    std::string text = instance.address;
    for (uint32 ch : instance.channels) {
        text += " " + std::to_string(ch);
    }
    return text;
}

class FilterTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a field that was not built.
    void SetUp() override { ASSERT_EQ(model.build(), 0u); }

    MMSAddress addressOf(const char* text, std::vector<uint32> channels) {
        return mmsf_test::addressOf(&model.field, text, std::move(channels));
    }

    // Whether the filter marks the instance (a marked element reads as all ones).
    bool marked(const AbstractFilter& filter, const Instance& instance) {
        const MMSAddress address = addressOf(instance.address, instance.channels);
        HVariant value;
        // Reads the filter's bytes as if they were the field's parameter data, so a mark is looked
        // up at the place of the parameter itself. EXPECT is used because ASSERT needs a function
        // that returns void.
        EXPECT_EQ(MMS::DataAccessor::getPrmFast(&value, filter.filter(), filter.filterSize(), nullptr,
                                                address.fastAddress(), address.channels(), address.depth()),
                  0u)
            << describe(instance);
        // A float with all bits set is a NaN, which isnan detects; for the other types any nonzero
        // value counts as a mark.
        if (value.getType() == HVariant::FLT) {
            return std::isnan(value.toFloat());
        }
        return value.toUInt32() != 0;
    }

    // The instances the filter marks, as text.
    std::vector<std::string> marks(const AbstractFilter& filter) {
        std::vector<std::string> found;
        for (const Instance& instance : everyInstance()) {
            if (marked(filter, instance)) {
                found.push_back(describe(instance));
            }
        }
        return found;
    }

    ModelField model;
    // Declared after model because it takes the address of model.field. It holds a single field,
    // so index 0 is the valid one.
    FixedCollection collection{{&model.field}};
};

TEST_F(FilterTest, SetMarksEveryInstanceTheAddressCovers) {
    struct Case {
        const char* address;
        std::vector<uint32> channels;
        std::vector<std::string> marked;
    };
    // The cases cover a node address that reaches the parameters below it, a wildcard in the first
    // channel, a wildcard beside a fixed inner channel, and a single instance.
    const std::vector<Case> cases = {
        {"Out/EQ", {1, kAny}, {"Out/EQ/Freq 1 0 0", "Out/EQ/Freq 1 1 0", "Out/EQ/Freq 1 2 0"}},
        {"Input/Gain", {kAny, 0}, {"Input/Gain 0 0", "Input/Gain 1 0", "Input/Gain 2 0", "Input/Gain 3 0"}},
        {"Out/EQ/Freq", {kAny, 2, 0}, {"Out/EQ/Freq 0 2 0", "Out/EQ/Freq 1 2 0"}},
        {"Input/Mute", {2, 0}, {"Input/Mute 2 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A fresh filter for each case, as a second initialize is refused and earlier marks would
        // mix into the result.
        AbstractFilter filter;
        ASSERT_EQ(filter.initialize(&collection, 0, false), 0u);
        EXPECT_FALSE(filter.isUsed());
        EXPECT_TRUE(marks(filter).empty());
        ASSERT_EQ(filter.set(addressOf(c.address, c.channels)), 0u);
        EXPECT_EQ(marks(filter), c.marked);
        EXPECT_TRUE(filter.isUsed());
    }
}

TEST_F(FilterTest, ClearUnmarksAndKeepsTheUsedFlag) {
    AbstractFilter filter;
    // With true as the last argument the filter starts with all 16 instances marked, yet it does
    // not count as used.
    ASSERT_EQ(filter.initialize(&collection, 0, true), 0u);
    EXPECT_FALSE(filter.isUsed());
    EXPECT_EQ(marks(filter).size(), everyInstance().size());
    ASSERT_EQ(filter.clear(addressOf("Input/Gain", {kAny, 0})), 0u);
    for (const Instance& instance : everyInstance()) {
        // Just the four gains must have lost their marks; the other 12 keep theirs.
        EXPECT_EQ(marked(filter, instance), std::string(instance.address) != "Input/Gain") << describe(instance);
    }
    EXPECT_FALSE(filter.isUsed());

    // Marks the four gains again and, unlike the initial marking, sets the used flag.
    ASSERT_EQ(filter.setAll(), 0u);
    EXPECT_TRUE(filter.isUsed());
    EXPECT_EQ(marks(filter).size(), everyInstance().size());
    // Clearing a part leaves the used flag set; clearAll is what resets it.
    ASSERT_EQ(filter.clear(addressOf("Out", {0})), 0u);
    EXPECT_TRUE(filter.isUsed());
    ASSERT_EQ(filter.clearAll(), 0u);
    EXPECT_FALSE(filter.isUsed());
    EXPECT_TRUE(marks(filter).empty());
}

TEST_F(FilterTest, RefusedInitializeAndMarks) {
    AbstractFilter filter;
    EXPECT_EQ(filter.initialize(nullptr, 0, false), kFail);
    // The collection has one field, so index 1 is out of range. Both refusals leave the filter
    // open to the successful initialize further down.
    EXPECT_EQ(filter.initialize(&collection, 1, false), kFail);
    // Every marking needs a filter.
    const MMSAddress gain = addressOf("Input/Gain", {0, 0});
    EXPECT_EQ(filter.set(gain), kFail);
    EXPECT_EQ(filter.clear(gain), kFail);
    EXPECT_EQ(filter.setAll(), kFail);
    EXPECT_EQ(filter.clearAll(), kFail);
    EXPECT_FALSE(filter.isUsed());

    ASSERT_EQ(filter.initialize(&collection, 0, false), 0u);
    // An initialized filter refuses to be initialized again, even with the same arguments.
    EXPECT_EQ(filter.initialize(&collection, 0, false), kFail);
    // An address bound to nothing is refused, and the failed set must not turn the used flag on.
    EXPECT_EQ(filter.set(MMSAddress()), kFail);
    EXPECT_EQ(filter.clear(MMSAddress()), kFail);
    EXPECT_FALSE(filter.isUsed());
    // A null source and a size of 0 are each refused, while the filter's own bytes at their full
    // size are accepted.
    EXPECT_EQ(filter.import(nullptr, 4), kFail);
    EXPECT_EQ(filter.import(filter.filter(), 0), kFail);
    EXPECT_EQ(filter.import(filter.filter(), filter.filterSize()), 0u);
    EXPECT_EQ(filter.refresh(), 0u);
}

TEST_F(FilterTest, MergeOrsTheMarksAndTheUsedFlags) {
    AbstractFilter a;
    AbstractFilter b;
    ASSERT_EQ(a.initialize(&collection, 0, false), 0u);
    ASSERT_EQ(b.initialize(&collection, 0, false), 0u);
    // Merging two unused filters must not make the target used.
    ASSERT_EQ(a.merge(b), 0u);
    EXPECT_FALSE(a.isUsed());
    EXPECT_TRUE(marks(a).empty());

    ASSERT_EQ(b.set(addressOf("Input/Mute", {1, 0})), 0u);
    ASSERT_EQ(a.set(addressOf("Out/Level", {0, 0})), 0u);
    // After clearAll the same mark can be set again, so b ends with one mark and the used flag on.
    ASSERT_EQ(b.clearAll(), 0u);
    ASSERT_EQ(b.set(addressOf("Input/Mute", {1, 0})), 0u);
    AbstractFilter unused;
    ASSERT_EQ(unused.initialize(&collection, 0, false), 0u);
    ASSERT_EQ(unused.merge(b), 0u);
    EXPECT_TRUE(unused.isUsed());
    // The second merge must add a's mark without losing the one from b, which shows that marks are
    // combined and not replaced.
    ASSERT_EQ(unused.merge(a), 0u);
    EXPECT_EQ(marks(unused), (std::vector<std::string>{"Input/Mute 1 0", "Out/Level 0 0"}));
}

TEST_F(FilterTest, CopiesTakeTheBytesAndTheUsedFlag) {
    AbstractFilter source;
    ASSERT_EQ(source.initialize(&collection, 0, false), 0u);
    ASSERT_EQ(source.set(addressOf("Out/EQ/Freq", {1, 1, 0})), 0u);

    AbstractFilter constructed(source);
    // The copy has its own bytes, so the two filters do not share a block.
    EXPECT_NE(constructed.filter(), source.filter());
    EXPECT_EQ(constructed.filterSize(), source.filterSize());
    EXPECT_TRUE(constructed.isUsed());
    EXPECT_EQ(marks(constructed), (std::vector<std::string>{"Out/EQ/Freq 1 1 0"}));

    // The target was not initialized; the assignment alone gives it bytes, marks and the used
    // flag.
    AbstractFilter assigned;
    assigned = source;
    EXPECT_EQ(marks(assigned), marks(source));
    EXPECT_TRUE(assigned.isUsed());

    // A copy of a filter with no bytes has none either.
    ASSERT_EQ(assigned.copy(NullFilter::getInstance()), 0u);
    EXPECT_EQ(assigned.filter(), nullptr);
    EXPECT_EQ(assigned.filterSize(), 0u);
    EXPECT_FALSE(assigned.isUsed());
    const AbstractFilter fromNull(NullFilter::getInstance());
    EXPECT_EQ(fromNull.filter(), nullptr);
}

TEST_F(FilterTest, NullFilterIsSharedAndMarksNothing) {
    NullFilter& first = NullFilter::getInstance();
    EXPECT_EQ(&first, &NullFilter::getInstance());
    // The calls on the null filter report success but change nothing: it has no bytes to mark, and
    // every caller of getInstance shares this one object.
    EXPECT_EQ(first.initialize(&collection, 0, true), 0u);
    EXPECT_EQ(first.set(addressOf("Input/Gain", {kAny, 0})), 0u);
    EXPECT_EQ(first.setAll(), 0u);
    EXPECT_FALSE(first.isUsed());
    EXPECT_EQ(first.filter(), nullptr);
    EXPECT_EQ(first.filterSize(), 0u);

    AbstractFilter used;
    ASSERT_EQ(used.initialize(&collection, 0, false), 0u);
    ASSERT_EQ(used.set(addressOf("Input/Gain", {0, 0})), 0u);
    // Even a used source with a mark leaves the shared instance unused and without bytes.
    EXPECT_EQ(first.merge(used), 0u);
    EXPECT_EQ(first.copy(used), 0u);
    EXPECT_FALSE(first.isUsed());
    EXPECT_EQ(first.filter(), nullptr);
}

// The filter's block comes from heap 1: its failure is reported, and the filter stays empty.
TEST_F(FilterTest, FailedAllocationFailsInitialize) {
    MMS_test::TestHeapManager& heap = MMS_test::TestHeapManager::instance();
    AbstractFilter filter;
    heap.failAllocation(1);
    EXPECT_EQ(filter.initialize(&collection, 0, false), kFail);
    // Ends the forced failure before the later initialize, which has to get its block.
    heap.reset();
    EXPECT_EQ(filter.filter(), nullptr);
    EXPECT_EQ(filter.filterSize(), 0u);
    EXPECT_EQ(filter.set(addressOf("Input/Gain", {0, 0})), kFail);
    EXPECT_FALSE(filter.isUsed());
    // Nothing was left half made: the next initialize succeeds.
    EXPECT_EQ(filter.initialize(&collection, 0, false), 0u);
    // Counted from here so that the difference covers the initialize of other alone.
    const uint32 before = heap.allocations();
    AbstractFilter other;
    ASSERT_EQ(other.initialize(&collection, 0, false), 0u);
    // The filter's block is the only heap-1 allocation of initialize, so the failure above was its.
    EXPECT_EQ(heap.allocations() - before, 1u);
}

} // namespace mmsf_filter_test
