// Crafted blobs on exactly-sized buffers: whatever their numbers say, no operation reads or writes
// outside the buffer, and a failing single-position operation changes nothing.
#include "mms_AccessorTestSupport.h"
#include "mms_DataAccessor.h"
#include "mms_FilterDataModifier.h"

#include <gtest/gtest.h>

#include <functional>

using namespace MMS;
using namespace MMS_accessor_test;

namespace {

// Offset of the "Col" tag in the small blob: header, "Top", seven parameter tags.
constexpr uint32 kColTag = 88 + 48 + 7 * 32;

// Every single-position operation on a broken blob answers MMS_E_BADARG and leaves it as it is.
// A rename resolves channel 0 everywhere: it is refused only when the fault lies on that path.
void expectRefusedEverywhere(Bytes const& broken, Vec idx, Vec ch, bool renameRefused = true) {
    MMS_test::ExactInput exact(broken);
    HVariant v;
    EXPECT_EQ(DataAccessor::getPrmFast(&v, exact.data(), exact.size(), nullptr, idx.data(), ch.data(),
                                       uint32(idx.size())),
              MMS_E_BADARG);
    EXPECT_EQ(DataAccessor::setPrmFast(HVariant(1u), exact.data(), exact.size(), nullptr, idx.data(),
                                       ch.data(), uint32(idx.size()), CATEGORY_SETTYPE_MASK),
              MMS_E_BADARG);
    EXPECT_EQ(FilterDataModifier::setFast(exact.data(), exact.size(), idx.data(), ch.data(),
                                          uint32(idx.size()), nullptr),
              MMS_E_BADARG);
    if (renameRefused) {
        EXPECT_EQ(DataAccessor::changeNodeNameFast("N", exact.data(), exact.size(), nullptr, idx.data(),
                                                   uint32(idx.size())),
                  MMS_E_BADARG);
    }
    EXPECT_EQ(exact.bytes(), broken);
}

TEST(DataAccessorMends, AreasPassingTheEndOfTheBlob) {
    Bytes data = smallBlob();
    mmsStore32(data.data() + 84, mmsLoad32(data.data() + 84, false) + 1);
    expectRefusedEverywhere(data, {3}, {0});
    MMS_test::ExactInput exact(data);
    EXPECT_EQ(FilterDataModifier::allSet(exact.data(), exact.size(), nullptr), MMS_E_BADARG);
    EXPECT_EQ(DataAccessor::getPrmArea(static_cast<uint8 const**>(nullptr), nullptr, exact.data(),
                                       exact.size(), nullptr),
              MMS_E_BADARG);
    Bytes tags = smallBlob();
    mmsStore32(tags.data() + 80, 0xFFFFFFF0u);
    expectRefusedEverywhere(tags, {3}, {0});
    // Bytes behind the data area are kept and allowed.
    Bytes trailing = smallBlob();
    trailing.resize(trailing.size() + 5, 0xCC);
    MMS_test::ExactInput padded(trailing);
    Vec idx{3}, ch{0};
    EXPECT_EQ(DataAccessor::setPrmFast(HVariant(1u), padded.data(), padded.size(), nullptr, idx.data(),
                                       ch.data(), 1, CATEGORY_SETTYPE_VALUE),
              MMS_OK);
    EXPECT_EQ(padded.data()[padded.size() - 1], 0xCC);
}

TEST(DataAccessorMends, DataPositionsStayInsideTheDataArea) {
    // A child's offset far past the data area.
    Bytes offset = smallBlob();
    mmsStore32(offset.data() + kColTag + kColDataOffset, 0xFFFFFFF0u);
    expectRefusedEverywhere(offset, {7, 0}, {0, 0});
    // Channel x stride that wraps in 32 bits.
    Bytes stride = smallBlob();
    mmsStore32(stride.data() + kColTag + kColChannelSize, 0x40000001u);
    expectRefusedEverywhere(stride, {7, 0}, {3, 0});
    // A stride one byte too long for the last channel.
    Bytes last = smallBlob();
    mmsStore32(last.data() + kColTag + kColChannelSize, kColStride + 1);
    expectRefusedEverywhere(last, {7, 0}, {3, 0}, false);
    // Tags of the wrong size, a subtree past its parent's area, too many channels.
    Bytes prSize = smallBlob();
    prSize[88 + 48 + 3 * 32 + 2] = 31;
    expectRefusedEverywhere(prSize, {3}, {0});
    Bytes subtree = smallBlob();
    mmsStore32(subtree.data() + kColTag + kColChildTags, 49);
    expectRefusedEverywhere(subtree, {7, 2, 0}, {0, 0, 0});
    Bytes channels = smallBlob();
    mmsStore32(channels.data() + kColTag + kColChannels, 0x10000u);
    expectRefusedEverywhere(channels, {7, 0}, {0, 0});
}

TEST(DataAccessorMends, RunsCheckEveryPosition) {
    // The last channel's block passes the end: the run writes the channels before it, then stops.
    Bytes blob = smallBlob();
    mmsStore32(blob.data() + kColTag + kColChannelSize, kColStride + 1);
    MMS_test::ExactInput exact(blob);
    uint8 memory[4] = {};
    HVariantArray one(memory, HVariant::UINT, 4, 1);
    ASSERT_EQ(one.setValue(0, HVariant(0xFFu)), 0u);
    Vec idx{7, 1}, first{0, 0}, last{3, 1};
    EXPECT_EQ(DataAccessor::setPrmArrayFast(one, exact.data(), exact.size(), nullptr, idx.data(),
                                            first.data(), last.data(), 2, 1, CATEGORY_SETTYPE_LOW_BYTE),
              MMS_E_BADARG);
    uint8 values[4 * 8] = {};
    HVariantArray read(values, HVariant::SINT, 4, 8);
    EXPECT_EQ(DataAccessor::getPrmArrayFast(&read, exact.data(), exact.size(), nullptr, idx.data(),
                                            first.data(), last.data(), 2),
              MMS_E_BADARG);
    EXPECT_EQ(read.toInt32(0), -1);
}

TEST(DataAccessorMends, ExportSizeThatWouldWrap) {
    // "Col" with 65535 channels of 65537 bytes: the export would need more than 4 GiB.
    MMS_test::TestCollection top{
        "T", 1, {}, {MMS_test::TestCollection{"Col", 1, {MMS_test::TestParam{"U", MMS_TYPE_U8, 1, 0}}, {}}}};
    uint32 dataSize = 0;
    Bytes tags = MMS_test::layoutTags(top, &dataSize);
    mmsStore32(tags.data() + 48 + kColChannelSize, 65537);
    mmsStore32(tags.data() + 48 + kColChannels, 65535);
    mmsStore32(tags.data() + kColChannelSize, 65537);
    Bytes blob = MMS_test::makeBlob(tags, Bytes(65537, 0), 0);
    uint32 size = 0;
    EXPECT_EQ(
        DataAccessor::getExportDataSize(&size, blob.data(), uint32(blob.size()), nullptr, "Col", 3, 1, 0),
        MMS_E_BADARG);
    Bytes out(4096, 0x5A);
    uint32 written = 0;
    EXPECT_EQ(DataAccessor::exportData(out.data(), &written, uint32(out.size()), blob.data(),
                                       uint32(blob.size()), nullptr, "Col", 3, nullptr, 0, 1, 0),
              MMS_E_BADARG);
    EXPECT_EQ(out, Bytes(4096, 0x5A));
    // One channel is fine.
    EXPECT_EQ(
        DataAccessor::getExportDataSize(&size, blob.data(), uint32(blob.size()), nullptr, "Col", 3, 0, 0),
        MMS_OK);
    EXPECT_EQ(size, 88u + 48 + 32 + 65537);
}

} // namespace

namespace {

TEST(DataAccessorMends, MovedSizeThatWouldWrap) {
    // Tag and data sizes each 2 GiB too large: their 32-bit sum with the header is the blob's own size.
    Bytes node = smallBlob();
    const uint32 tags = tagAreaSize(node);
    const uint32 data = uint32(node.size()) - dataOffset(node);
    mmsStore32(node.data() + 80, uint32(uint64(tags) + 0x80000000ull));
    mmsStore32(node.data() + 84, uint32(uint64(data) + 0x80000000ull));
    MMS_test::ExactInput exact(node);
    uint32 size = 0x5A5A5A5Au;
    EXPECT_EQ(DataAccessor::getTopAddrChangedSize(&size, "X/Y", 3, exact.data(), exact.size()), MMS_E_BADARG);
    EXPECT_EQ(size, 0x5A5A5A5Au);
    Bytes out(4096, 0);
    uint32 written = 0;
    EXPECT_EQ(DataAccessor::getTopAddrChangedData(out.data(), &written, uint32(out.size()), "X/Y", 3,
                                                  exact.data(), exact.size(), nullptr),
              MMS_E_BADARG);
    EXPECT_EQ(out, Bytes(4096, 0));
}

} // namespace
