/*
 * Checks a cache that exports part of a field tree into a blob and later writes it back, against a
 * small model filled with known numbers. The typical path is to fill the model, store, change
 * every number, recall, and then compare snapshots to see which instances came back. Other tests
 * read and write values inside the blob directly, replace them by defaults, or import and copy the
 * blob, checking that the source field keeps its own values. A failed store must leave the cache
 * empty, even if it held something before, so the failure tests fill it first.
 */
#include "mmsf_FieldCache.h"

#include "devctrl_Facade.h"
#include "devctrl_IFieldWrapper.h"
#include "hlib_HVariant.h"
#include "mmsf_AbstractFilter.h"
#include "mmsf_ModelTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mmsf_cache_test {

using DIVOZAV::FieldCache;
using DIVOZAV::MMSAddress;
using DIVOZAV::NullFilter;
using mmsf_test::addressOf;
using mmsf_test::ModelField;

// Besides being the expected failure code, it often seeds rc, so that a getValue call which does
// not set rc is noticed.
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kAny = MMSAddress::CH_ANY;
const char kRoot[] = "R";

// Takes one channel per level of the path: "Out/EQ/Freq" with {1, 2, 0} is Out 1, EQ 2, Freq 0. A
// failing ASSERT leaves only this helper, and the calling test goes on.
void put(MMS::IField* field, const char* text, std::vector<uint32> channels, const HVariant& value) {
    MMSAddress address = addressOf(field, text, std::move(channels));
    ASSERT_EQ(address.setValue(value, 0, 1, 0, 0, 1), 0u) << text;
}

// ASSERT cannot be used in a function that returns a value, so a failed read is reported and the
// value is still returned. toInt32 lets signed Gain and unsigned Freq share one type.
int32 read(MMS::IField* field, const char* text, std::vector<uint32> channels) {
    unsigned int rc = kFail;
    const HVariant value = addressOf(field, text, std::move(channels)).getValue(&rc, nullptr, 0, 0);
    EXPECT_EQ(rc, 0u) << text;
    return value.toInt32();
}

// Every Gain and Freq instance, in a fixed order.
std::vector<int32> snapshot(MMS::IField* field) {
    // Entries 0 to 3 are the Gains; Freq of Out o/EQ e is entry 4 + 3*o + e, so Out 1/EQ 0 is
    // entry 7. The restored tables below rely on this order.
    std::vector<int32> values;
    for (uint32 in = 0; in < 4; ++in) {
        values.push_back(read(field, "Input/Gain", {in, 0}));
    }
    for (uint32 out = 0; out < 2; ++out) {
        for (uint32 eq = 0; eq < 3; ++eq) {
            values.push_back(read(field, "Out/EQ/Freq", {out, eq, 0}));
        }
    }
    return values;
}

// Gain c+10+offset on Input c, Freq 10*o+e+1+offset on Out o/EQ e.
void fill(MMS::IField* field, int32 offset) {
    // With offset 50, Input 2 gets 2+10+50 = 62 and Out 1/EQ 2 gets 10+2+1+50 = 63. Gain is
    // written as a signed value and Freq as an unsigned one.
    for (uint32 in = 0; in < 4; ++in) {
        put(field, "Input/Gain", {in, 0}, HVariant(static_cast<int>(in) + 10 + offset));
    }
    for (uint32 out = 0; out < 2; ++out) {
        for (uint32 eq = 0; eq < 3; ++eq) {
            put(field, "Out/EQ/Freq", {out, eq, 0}, HVariant(static_cast<unsigned int>(10 * out + eq + 1 + offset)));
        }
    }
}

// Each test gets a new model filled with offset 0, which is why the tests can expect fixed numbers
// such as 12 for the Gain of Input 2.
class FieldCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(model.build(), 0u);
        fill(&model.field, 0);
    }

    ModelField model;
};

// Each store form and its recall: what was stored comes back, what lies outside keeps the change.
TEST_F(FieldCacheTest, StoreThenRecallBringsTheStoredInstancesBack) {
    struct Case {
        const char* name;
        const char* address; // null: the whole root
        std::vector<uint32> channels;
        bool wholeLastLevel;
        // Which snapshot() entries come back.
        std::vector<bool> restored;
    };
    // Channel 2 of Input brings back entry 2 alone, and the wildcard brings back all four Gains.
    // In the last row wholeLastLevel makes the EQ channel 0 stand for every EQ of Out 1, hence
    // entries 7 to 9.
    const std::vector<Case> cases = {
        {"whole root", nullptr, {}, true, std::vector<bool>(10, true)},
        {"one Input channel", "Input", {2}, false, {false, false, true, false, false, false, false, false, false, false}},
        {"Input, wildcard last", "Input", {kAny}, false, {true, true, true, true, false, false, false, false, false, false}},
        {"Out:1/EQ whole", "Out/EQ", {1, 0}, true, {false, false, false, false, false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left its offset of 50 wherever nothing was recalled.
        fill(&model.field, 0);
        const std::vector<int32> stored = snapshot(&model.field);
        FieldCache cache;
        MMSAddress address;
        if (c.address == nullptr) {
            ASSERT_EQ(cache.storeFromField(&model.field, kRoot), 0u);
        } else {
            address = addressOf(&model.field, c.address, c.channels);
            ASSERT_EQ(cache.storeFromField(&model.field, kRoot, address, c.wholeLastLevel), 0u);
        }
        EXPECT_TRUE(cache.isCached());
        EXPECT_EQ(cache.rootName(), kRoot);

        // Moves every entry by 50, so each one shows whether the recall wrote to it.
        fill(&model.field, 50);
        const std::vector<int32> changed = snapshot(&model.field);
        const uint32 rc = c.address == nullptr
                              ? cache.recallToField(&model.field, kRoot, &NullFilter::getInstance(), 0, false, true,
                                                    false)
                              : cache.recallToField(&model.field, kRoot, address, &NullFilter::getInstance(), 0,
                                                    false, true, false);
        ASSERT_EQ(rc, 0u);
        const std::vector<int32> now = snapshot(&model.field);
        // Both directions count: entries outside the stored part must still hold the changed
        // value, or the recall wrote too much.
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i], c.restored[i] ? stored[i] : changed[i]) << "entry " << i;
        }
    }
}

// Defaults stored over a wildcard come from a private copy: the source keeps its values.
TEST_F(FieldCacheTest, DefaultsOverAWildcardLeaveTheSourceAlone) {
    // Mute has no default, so this 1 has to reach the blob from the source. It is checked after
    // the recall.
    put(&model.field, "Input/Mute", {3, 0}, HVariant(1u));
    const std::vector<int32> before = snapshot(&model.field);
    // A second field shows what each blob holds.
    ModelField other;
    ASSERT_EQ(other.build(), 0u);
    fill(&other.field, 50);

    FieldCache cache;
    const MMSAddress inputs = addressOf(&model.field, "Input", {kAny});
    ASSERT_EQ(cache.makeDefaultField(&model.field, kRoot, inputs, false), 0u);
    EXPECT_EQ(snapshot(&model.field), before);
    ASSERT_EQ(cache.recallToField(&other.field, kRoot, addressOf(&other.field, "Input", {kAny}), nullptr, 0, false,
                                  true, false),
              0u);
    // The other field held 60 to 63 here, so 0 can only have come from the blob.
    for (uint32 in = 0; in < 4; ++in) {
        EXPECT_EQ(read(&other.field, "Input/Gain", {in, 0}), 0) << "Input " << in;
    }
    // Mute has no default: the stored value is the source's.
    EXPECT_EQ(read(&other.field, "Input/Mute", {3, 0}), 1);
    // Out lies outside the stored Input nodes and keeps the value from its own fill, 63.
    EXPECT_EQ(read(&other.field, "Out/EQ/Freq", {1, 2, 0}), 10 + 2 + 1 + 50);

    // The array form (a wildcard above the last level) is exported from the private copy too.
    const MMSAddress eqs = addressOf(&model.field, "Out/EQ", {kAny, 1});
    ASSERT_EQ(cache.makeDefaultField(&model.field, kRoot, eqs, false), 0u);
    EXPECT_TRUE(cache.isCached());
    EXPECT_EQ(snapshot(&model.field), before);
}

TEST_F(FieldCacheTest, DefaultsOfOneNodeAreWrittenIntoTheBlob) {
    put(&model.field, "Input/Mute", {2, 0}, HVariant(1u));
    FieldCache cache;
    // Without a wildcard there is a single node, and its defaults can be read straight from the
    // blob with getValue.
    ASSERT_EQ(cache.makeDefaultField(&model.field, kRoot, addressOf(&model.field, "Input", {2}), false), 0u);
    unsigned int rc = kFail;
    EXPECT_EQ(cache.getValue(addressOf(&model.field, "Input/Gain", {2, 0}), &rc).toInt32(), 0);
    EXPECT_EQ(rc, 0u);
    // No default: the exported value stays.
    EXPECT_EQ(cache.getValue(addressOf(&model.field, "Input/Mute", {2, 0}), &rc).toInt32(), 1);
    EXPECT_EQ(rc, 0u);
    // The blob says 0 while the model still has 2+10 = 12, so the defaults did not pass through
    // the field.
    EXPECT_EQ(read(&model.field, "Input/Gain", {2, 0}), 12);
}

// Values are looked up with their full address in the field, and the cached node's address must be
// a proper prefix of it.
TEST_F(FieldCacheTest, ValuesAreAddressedBelowTheCachedNode) {
    FieldCache cache;
    const MMSAddress node = addressOf(&model.field, "Out", {1});
    ASSERT_EQ(cache.storeFromField(&model.field, kRoot, node, false), 0u);
    // Starts as success, so the kFail below must have been set by the call. The node's own address
    // leaves no level to look up and is refused.
    unsigned int rc = 0;
    (void)cache.getValue(node, &rc);
    EXPECT_EQ(rc, kFail);
    EXPECT_EQ(cache.setValue(node, HVariant(1u)), kFail);

    const MMSAddress freq = addressOf(&model.field, "Out/EQ/Freq", {1, 2, 0});
    // 10*1 + 2 + 1 = 13. The write of 77 then lands in the blob, and the model still reads 13.
    EXPECT_EQ(cache.getValue(freq, &rc).toInt32(), 13);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(cache.setValue(freq, HVariant(77u)), 0u);
    EXPECT_EQ(cache.getValue(freq, &rc).toInt32(), 77);
    EXPECT_EQ(read(&model.field, "Out/EQ/Freq", {1, 2, 0}), 13);

    // A whole root is addressed from its first level.
    FieldCache root;
    ASSERT_EQ(root.storeFromField(&model.field, kRoot), 0u);
    EXPECT_EQ(root.getValue(addressOf(&model.field, "Input/Gain", {3, 0}), &rc).toInt32(), 13);
    EXPECT_EQ(rc, 0u);
}

TEST_F(FieldCacheTest, ImportTakesTheCallersBlob) {
    FieldCache source;
    ASSERT_EQ(source.storeFromField(&model.field, kRoot), 0u);
    // exportData points into memory that belongs to source, so the bytes are copied out before
    // use.
    const std::vector<uint8> bytes(static_cast<const uint8*>(source.exportData()),
                                   static_cast<const uint8*>(source.exportData()) + source.exportDataSize());

    FieldCache cache;
    ASSERT_EQ(cache.importData(&model.field, kRoot, bytes.data(), static_cast<unsigned int>(bytes.size())), 0u);
    EXPECT_EQ(cache.exportDataSize(), bytes.size());
    EXPECT_EQ(std::memcmp(cache.exportData(), bytes.data(), bytes.size()), 0);
    // Null data or size 0: nothing changes.
    EXPECT_EQ(cache.importData(&model.field, "other", nullptr, 4), 0u);
    EXPECT_EQ(cache.importData(&model.field, "other", bytes.data(), 0), 0u);
    EXPECT_EQ(cache.exportDataSize(), bytes.size());
    // Both calls returned 0 without importing. Had either one got as far as the name, this would
    // read "other".
    EXPECT_EQ(cache.rootName(), kRoot);
    // A null field is refused before anything else.
    EXPECT_EQ(cache.importData(nullptr, kRoot, bytes.data(), static_cast<unsigned int>(bytes.size())), kFail);
    // Unlike a store from a null field, which empties the cache, a refused import keeps the
    // earlier blob.
    EXPECT_TRUE(cache.isCached());

    // A blob of another size replaces the old one.
    const std::vector<uint8> small(bytes.begin(), bytes.begin() + 16);
    // The null root name is kept as an empty name, and the size follows the new blob.
    ASSERT_EQ(cache.importData(&model.field, nullptr, small.data(), 16), 0u);
    EXPECT_EQ(cache.exportDataSize(), 16u);
    EXPECT_EQ(cache.rootName(), "");
}

TEST_F(FieldCacheTest, CopiesOwnTheirBlob) {
    FieldCache cache;
    ASSERT_EQ(cache.storeFromField(&model.field, kRoot, addressOf(&model.field, "Input", {1}), false), 0u);
    FieldCache copy(cache);
    ASSERT_TRUE(copy.isCached());
    // Different pointers with equal bytes: a shared blob would let a write through one cache
    // change the other.
    EXPECT_NE(copy.exportData(), cache.exportData());
    ASSERT_EQ(copy.exportDataSize(), cache.exportDataSize());
    EXPECT_EQ(std::memcmp(copy.exportData(), cache.exportData(), cache.exportDataSize()), 0);
    EXPECT_EQ(copy.address().depth(), 1u);

    const MMSAddress gain = addressOf(&model.field, "Input/Gain", {1, 0});
    // Writes to the copy alone; the original must still read 1+10 = 11.
    ASSERT_EQ(copy.setValue(gain, HVariant(-5)), 0u);
    unsigned int rc = kFail;
    EXPECT_EQ(cache.getValue(gain, &rc).toInt32(), 11);

    FieldCache empty;
    // Assigning an empty cache has to clear the old blob and the address as well, not just skip
    // the copy.
    copy = empty;
    EXPECT_FALSE(copy.isCached());
    EXPECT_EQ(copy.address().depth(), 0u);
}

TEST_F(FieldCacheTest, RefusalsAndFailedStoresLeaveNothingCached) {
    FieldCache cache;
    const MMSAddress gain = addressOf(&model.field, "Input/Gain", {0, 0});
    unsigned int rc = 0;
    // Nothing cached yet.
    EXPECT_EQ(cache.setValue(gain, HVariant(1)), kFail);
    (void)cache.getValue(gain, &rc);
    EXPECT_EQ(rc, kFail);
    EXPECT_EQ(cache.changeNodeName("X", "Input", 5), kFail);
    EXPECT_EQ(cache.recallToField(&model.field, kRoot, nullptr, 0, false, true, false), kFail);

    ASSERT_EQ(cache.storeFromField(&model.field, kRoot), 0u);
    EXPECT_EQ(cache.recallToField(nullptr, kRoot, nullptr, 0, false, true, false), kFail);
    EXPECT_EQ(cache.recallToField(&model.field, kRoot, MMSAddress(), nullptr, 0, false, true, false), kFail);
    // An empty address is refused, and the blob stored before is not kept.
    EXPECT_EQ(cache.storeFromField(&model.field, kRoot, MMSAddress(), true), kFail);
    EXPECT_FALSE(cache.isCached());

    // Filled again, so that the empty cache afterwards is the doing of the failed store. The null
    // field below is tested the same way.
    ASSERT_EQ(cache.storeFromField(&model.field, kRoot), 0u);
    EXPECT_EQ(cache.storeFromField(&model.field, "NoSuchRoot"), kFail);
    EXPECT_FALSE(cache.isCached());
    EXPECT_EQ(cache.rootName(), "");

    ASSERT_EQ(cache.storeFromField(&model.field, kRoot), 0u);
    EXPECT_EQ(cache.storeFromField(nullptr, kRoot), kFail);
    EXPECT_FALSE(cache.isCached());
    // Uncaching an empty cache counts as success.
    EXPECT_EQ(cache.uncache(), 0u);
}

// A facade over the model whose node exports fail.
class FailingExportFacade : public DeviceControl::ReadonlyFacade {
public:
    using ReadonlyFacade::ReadonlyFacade;
    uint32 exportDataFast(void*, uint32* written, uint32, char const*, uint32 const*, uint32 const*, uint32, uint8,
                          uint8, uint8, uint8, uint8*) override {
        // The caller may pass no counter. If there is one it is set to 0, since nothing was
        // exported.
        if (written != nullptr) {
            *written = 0;
        }
        ++exports;
        return kFail;
    }
    int exports = 0;
};

TEST_F(FieldCacheTest, DefaultsAreNotStoredWhenTheExportFails) {
    // Declared before the wrapper that points to it, so it is destroyed after it.
    FailingExportFacade facade(&model.field, 0x77);
    DeviceControl::IFieldWrapper wrapper;
    wrapper.initialize(&facade);
    const MMSAddress input = addressOf(&wrapper, "Input", {1});
    // An empty address would also give kFail. Depth 1 shows that the address was resolved through
    // the wrapper, so the failure below comes from the export.
    ASSERT_EQ(input.depth(), 1u);

    FieldCache cache;
    // Filled from the model itself, whose exports work, so the checks below show that the failure
    // removed this blob too.
    ASSERT_EQ(cache.storeFromField(&model.field, kRoot), 0u);
    EXPECT_EQ(cache.makeDefaultField(&wrapper, kRoot, input, false), kFail);
    // One attempt, with no retry after the failure.
    EXPECT_EQ(facade.exports, 1);
    EXPECT_FALSE(cache.isCached());
    EXPECT_EQ(cache.exportData(), nullptr);
    EXPECT_EQ(cache.rootName(), "");
    EXPECT_EQ(cache.address().depth(), 0u);

    // A plain store of the node goes through the same failing export and must end just as empty.
    EXPECT_EQ(cache.storeFromField(&wrapper, kRoot, input, false), kFail);
    EXPECT_FALSE(cache.isCached());
}

} // namespace mmsf_cache_test
