// Filters: marks set and cleared by address, and merges root by root.
#include "mms_AccessorTestSupport.h"
#include "mms_FilterDataModifier.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MMS;
using namespace MMS_accessor_test;

namespace {

// Everything from the data offset to the end of the blob counts as filter data, so the value is
// valid for a blob with a single root, not for a dump.
uint32 dataBytes(Bytes const& blob) {
    return uint32(blob.size()) - dataOffset(blob);
}

Bytes dataCopy(Bytes& blob) {
    return Bytes(dataOf(blob), dataOf(blob) + dataBytes(blob));
}

// A filter has the same layout as the parameter blob, with 0xFF bytes for marked values and 0 for
// unmarked ones. Marking everything and then clearing one element must leave all other bytes at
// 0xFF.
TEST(FilterDataModifier, AllSetThenClearOneElement) {
    Bytes filter = smallBlob();
    ASSERT_EQ(FilterDataModifier::allSet(filter.data(), uint32(filter.size()), nullptr), MMS_OK);
    EXPECT_EQ(dataCopy(filter), Bytes(dataBytes(filter), 0xFF));
    Vec idx{7, 0}, ch{2, 0};
    ASSERT_EQ(FilterDataModifier::clearFast(filter.data(), uint32(filter.size()), idx.data(), ch.data(), 2,
                                            nullptr),
              MMS_OK);
    Bytes want(dataBytes(filter), 0xFF);
    // X takes the first 4 bytes of a channel, so clearing it in channel 2 blanks the 4 bytes that
    // start two strides into Col.
    std::fill(want.begin() + kCol + 2 * kColStride, want.begin() + kCol + 2 * kColStride + 4, 0);
    EXPECT_EQ(dataCopy(filter), want);
    ASSERT_EQ(FilterDataModifier::allClear(filter.data(), uint32(filter.size()), nullptr), MMS_OK);
    EXPECT_EQ(dataCopy(filter), Bytes(dataBytes(filter), 0));
    // Header and tags are never written.
    Bytes clean = smallBlob();
    EXPECT_EQ(Bytes(filter.begin(), filter.begin() + dataOffset(filter)),
              Bytes(clean.begin(), clean.begin() + dataOffset(clean)));
}

// Marks can be set and cleared by index or by name, singly or as a run. The steps build on one
// filter, so each expectation depends on the calls before it.
TEST(FilterDataModifier, MarksByAddressAndRun) {
    Bytes filter = smallBlob();
    Vec bit{1}, bitCh{4};
    ASSERT_EQ(FilterDataModifier::setFast(filter.data(), uint32(filter.size()), bit.data(), bitCh.data(), 1,
                                          nullptr),
              MMS_OK);
    EXPECT_EQ(dataOf(filter)[0], 0x80); // B7 element 4 is bit 7 of byte 0
    EXPECT_EQ(dataOf(filter)[1], 0x00);
    Vec ch{1, 0};
    ASSERT_EQ(
        FilterDataModifier::set(filter.data(), uint32(filter.size()), "Col/Sub", 7, ch.data(), 2, nullptr),
        MMS_OK);
    EXPECT_EQ(dataOf(filter)[kCol + kColStride + kSub], 0xFF);
    ASSERT_EQ(
        FilterDataModifier::clear(filter.data(), uint32(filter.size()), "Col/Sub", 7, ch.data(), 2, nullptr),
        MMS_OK);
    EXPECT_EQ(dataOf(filter)[kCol + kColStride + kSub], 0x00);
    // Y of channels 1-3, both elements; then one cleared again.
    Vec idx{7, 1}, first{1, 0}, last{3, 1};
    ASSERT_EQ(FilterDataModifier::setArrayFast(filter.data(), uint32(filter.size()), idx.data(), first.data(),
                                               last.data(), 2, nullptr),
              MMS_OK);
    // Equal first and last vectors make a run of one element: element 1 of Y in channel 2.
    Vec cFirst{2, 1}, cLast{2, 1};
    ASSERT_EQ(FilterDataModifier::clearArray(filter.data(), uint32(filter.size()), "Col/Y", 5, cFirst.data(),
                                             cLast.data(), 2, nullptr),
              MMS_OK);
    for (uint32 c = 0; c < 4; ++c) {
        uint8 const* y = dataOf(filter) + kCol + c * kColStride + 4;
        const uint8 e0 = c == 0 ? 0 : 0xFF;
        // Channel 0 was outside the run, and channel 2 lost its element 1 again. Each element of Y
        // has 2 bytes, hence the pairs.
        const uint8 e1 = c == 0 || c == 2 ? 0 : 0xFF;
        EXPECT_EQ(Bytes(y, y + 4), (Bytes{e0, e0, e1, e1})) << c;
    }
    ASSERT_EQ(FilterDataModifier::setArray(filter.data(), uint32(filter.size()), "Col/Y", 5, cFirst.data(),
                                           cLast.data(), 2, nullptr),
              MMS_OK);
    EXPECT_EQ(dataOf(filter)[kCol + 2 * kColStride + 7], 0xFF);
    // Limits apply to each level separately. From {1, 0} to {3, 0} the run covers element 0 in
    // channels 1 to 3 and never touches element 1, so the byte at offset 6 of channel 3 stays
    // marked.
    Vec clearLast{3, 0};
    ASSERT_EQ(FilterDataModifier::clearArrayFast(filter.data(), uint32(filter.size()), idx.data(),
                                                 first.data(), clearLast.data(), 2, nullptr),
              MMS_OK);
    EXPECT_EQ(dataOf(filter)[kCol + 3 * kColStride + 4], 0x00);
    EXPECT_EQ(dataOf(filter)[kCol + 3 * kColStride + 6], 0xFF);
    // Unknown nodes and channels leave the filter as it is.
    Bytes const before = filter;
    Vec bad{9}, badCh{0};
    EXPECT_EQ(FilterDataModifier::setFast(filter.data(), uint32(filter.size()), bad.data(), badCh.data(), 1,
                                          nullptr),
              MMS_E_NOTFOUND);
    // Col has channels 0 to 3, so 4 is the first one that does not exist.
    Vec out{4, 0};
    EXPECT_EQ(
        FilterDataModifier::set(filter.data(), uint32(filter.size()), "Col/X", 5, out.data(), 2, nullptr),
        MMS_E_NOTFOUND);
    EXPECT_EQ(filter, before);
}

// Merging works byte by byte over data areas whose tags are identical. The two fill patterns
// differ, so a merge that merely copied one side would be noticed.
TEST(FilterDataModifier, OrAndAddMerge) {
    Bytes a = smallBlob();
    Bytes b = smallBlob();
    for (uint32 i = 0; i < dataBytes(a); ++i) {
        dataOf(a)[i] = uint8(i);
        dataOf(b)[i] = uint8(0x80 | (i * 3));
    }
    Bytes ored = a;
    ASSERT_EQ(FilterDataModifier::orFilters(ored.data(), uint32(ored.size()), b.data(), uint32(b.size())),
              0u);
    for (uint32 i = 0; i < dataBytes(a); ++i) {
        EXPECT_EQ(dataOf(ored)[i], uint8(dataOf(a)[i] | dataOf(b)[i])) << i;
    }
    Bytes ff = smallBlob();
    ASSERT_EQ(FilterDataModifier::allSet(ff.data(), uint32(ff.size()), nullptr), MMS_OK);
    Bytes sum = ff;
    ASSERT_EQ(FilterDataModifier::addFilters(sum.data(), uint32(sum.size()), ff.data(), uint32(ff.size())),
              0u);
    // 0xFF + 0xFF is 0x1FE, of which the byte keeps 0xFE. The carry is dropped and not passed to
    // the next byte, which would otherwise become 0xFF.
    EXPECT_EQ(dataCopy(sum), Bytes(dataBytes(sum), 0xFE));
    // Tag areas that differ in one byte: nothing merged.
    Bytes other = b;
    // The data bytes stay as they were, so the refusal can come from the tag area alone.
    other[88 + 48 + 8] = 'b'; // a parameter's name
    Bytes dest = a;
    EXPECT_EQ(
        FilterDataModifier::orFilters(dest.data(), uint32(dest.size()), other.data(), uint32(other.size())),
        kFilterMergeStructureDiffers);
    EXPECT_EQ(dest, a);
}

// With dumps on both sides, roots are paired by name. A root missing from the source is reported,
// but the roots that do match are merged all the same, so this result code does not mean an
// unchanged destination.
TEST(FilterDataModifier, DumpsMergeRootByRoot) {
    Bytes a = smallBlob();
    Bytes b = smallBlob();
    ASSERT_EQ(FilterDataModifier::allSet(b.data(), uint32(b.size()), nullptr), MMS_OK);
    Bytes dest = MMS_test::makeDump({{"A", a}, {"B", a}}, 0);
    Bytes source = MMS_test::makeDump({{"A", b}}, 0);
    EXPECT_EQ(
        FilterDataModifier::orFilters(dest.data(), uint32(dest.size()), source.data(), uint32(source.size())),
        kFilterMergeRootMissing);
    uint8* first = nullptr;
    uint8* second = nullptr;
    uint32 size = 0;
    ASSERT_EQ(DataAccessor::getPrmArea(&first, nullptr, dest.data(), uint32(dest.size()), "A"), MMS_OK);
    ASSERT_EQ(DataAccessor::getPrmArea(&second, nullptr, dest.data(), uint32(dest.size()), "B"), MMS_OK);
    size = dataBytes(a);
    EXPECT_EQ(Bytes(first, first + size), Bytes(size, 0xFF));
    // B has no partner in the source and keeps its zeros, while A took over all the marks.
    EXPECT_EQ(Bytes(second, second + size), Bytes(size, 0));
    // A single filter as the source stands for every root; the one-root form by name.
    Bytes dest2 = MMS_test::makeDump({{"A", a}, {"B", a}}, 0);
    EXPECT_EQ(FilterDataModifier::orFilters(dest2.data(), uint32(dest2.size()), b.data(), uint32(b.size())),
              0u);
    Bytes dest3 = MMS_test::makeDump({{"A", a}, {"B", a}}, 0);
    // A merge command receives destination, source and byte count for a root, and returns 0 for
    // success. This one ignores the source and flips the destination, so its effect cannot be
    // mistaken for an OR or an addition.
    class Invert final : public IFilterMergeCommand {
    public:
        uint32 execute(uint8* d, uint8 const*, uint32 n) const override {
            for (uint32 i = 0; i < n; ++i) {
                d[i] = uint8(~d[i]);
            }
            return 0;
        }
    };
    // Naming the root makes it mandatory: the source dump has just A, so the call for B fails with
    // MMS_E_BADARG instead of reporting a missing root.
    EXPECT_EQ(FilterDataModifier::mergeFilters(dest3.data(), uint32(dest3.size()), source.data(),
                                               uint32(source.size()), "B", Invert()),
              MMS_E_BADARG);
    EXPECT_EQ(FilterDataModifier::mergeFilters(dest3.data(), uint32(dest3.size()), dest2.data(),
                                               uint32(dest2.size()), "B", Invert()),
              MMS_OK);
    ASSERT_EQ(DataAccessor::getPrmArea(&second, nullptr, dest3.data(), uint32(dest3.size()), "B"), MMS_OK);
    // B started as zeros, so a single inversion gives 0xFF; a command run twice would have
    // restored the zeros.
    EXPECT_EQ(Bytes(second, second + size), Bytes(size, 0xFF));
    // No destination at all.
    EXPECT_EQ(FilterDataModifier::orFilters(nullptr, 0, b.data(), uint32(b.size())), 0u);
}

TEST(FilterDataModifier, RootBlockPastTheDataArea) {
    Bytes filter = smallBlob();
    // The root now claims one byte more than the data area holds. Filling or merging by that size
    // would run past the end of the blob, so the size must be checked against the data area before
    // any write.
    mmsStore32(filter.data() + 88 + kColChannelSize, dataBytes(filter) + 1);
    MMS_test::ExactInput exact(filter);
    EXPECT_EQ(FilterDataModifier::allSet(exact.data(), exact.size(), nullptr), MMS_E_BADARG);
    EXPECT_EQ(exact.bytes(), filter);
    Bytes good = smallBlob();
    ASSERT_EQ(FilterDataModifier::allSet(good.data(), uint32(good.size()), nullptr), MMS_OK);
    EXPECT_EQ(FilterDataModifier::orFilters(exact.data(), exact.size(), good.data(), uint32(good.size())),
              kFilterMergeStructureDiffers);
    // The oversized root must be caught on the source side as well as on the destination side.
    EXPECT_EQ(FilterDataModifier::orFilters(good.data(), uint32(good.size()), exact.data(), exact.size()),
              kFilterMergeStructureDiffers);
    EXPECT_EQ(exact.bytes(), filter);
}

} // namespace
