/*
 * Checks how a meter packet is assembled in a fixed-size buffer and how its headers are written
 * and read back, mostly by comparing exact bytes. A buffer begins with the 20-byte packet header
 * from initialize, accepted blocks are appended behind it, and finalize closes it to further
 * changes. Each check relies on the state the calls before it left, so the order of calls and the
 * chosen sizes matter. Refused calls return 0x80000000.
 */
#include "hlib_TestHooks.h"
#include "hmdp_MeterBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<unsigned char>;
using namespace HMDP;

namespace {

const SendProductId kUnit(0x7F, 0, 0, 2, 0, 0, 0, 0);

Bytes contents(const MeterBuffer& b) { return Bytes(b.data(), b.data() + b.length()); }

size_t breaksIn(const char* file) {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks()) n += b.file == file;
    return n;
}

}  // namespace

TEST(HmdpMeterBuffer, BlocksAreChainedAndStampedOnlyWhenTheyFit) {
    MeterBuffer buffer;
    // The 48 bytes suit the sums below: 20 of packet header and 8 + 10 for the first block leave
    // 10, and 8 + 1 for the last block leave 1.
    ASSERT_EQ(0u, buffer.initialize(kUnit, "PROC", 48));
    EXPECT_EQ((Bytes{'H', 'M', 'D', 'P', 0x7F, 0, 0, 2, 0, 0, 0, 0, 'P', 'R', 'O', 'C', 0, 0, 0, 0}), contents(buffer));
    const Bytes ten(10, 0x11);
    ASSERT_EQ(0u, buffer.addBlock(0, MeterId(0x42, 0x9C, 0x41), ten.data(), 0x10, 10, true));  // 38 bytes
    const Bytes before = contents(buffer);
    EXPECT_EQ(0x80000000u, buffer.addBlock(4, MeterId(1, 2, 3), ten.data(), 0, 2, false));  // 8 + 4 > 10 left
    EXPECT_TRUE(buffer.isFull());
    EXPECT_EQ(before, contents(buffer));
    // A refusal for lack of room is not final: the full flag drops again once a smaller block goes
    // in.
    const unsigned char one = 0x77;
    ASSERT_EQ(0u, buffer.addBlock(1, MeterId(1, 2, 3), &one, 0x0102, 1, false));  // 9 fit
    EXPECT_FALSE(buffer.isFull());
    EXPECT_EQ(2u, buffer.blockCount());
    EXPECT_EQ(47u, buffer.length());
    const Bytes all = contents(buffer);
    // The id is stored in reverse order of its constructor arguments, 41 9C 42, followed by offset
    // 0x0010 and count 0x000A, high byte first.
    EXPECT_EQ((Bytes{0xA0, 0x41, 0x9C, 0x42, 0x00, 0x10, 0x00, 0x0A}), Bytes(all.begin() + 20, all.begin() + 28));
    EXPECT_EQ((Bytes{0x01, 0x03, 0x02, 0x01, 0x01, 0x02, 0x00, 0x01, 0x77}), Bytes(all.begin() + 38, all.end()));

    ASSERT_EQ(0u, buffer.setCurrentTime(0x01020304));
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Bytes(buffer.data() + 16, buffer.data() + 20));
    ASSERT_EQ(0u, buffer.setStatus(MeterBuffer::BUFF_SENDING));
    EXPECT_EQ(0x80000000u, buffer.setStatus(static_cast<MeterBuffer::BuffStatus>(2)));
    // Clearing cuts the length back to the packet header; the status survives unless the argument
    // is true.
    ASSERT_EQ(0u, buffer.clearAllBlocks(false));
    EXPECT_EQ(MeterBuffer::BUFF_SENDING, buffer.status());
    EXPECT_EQ(20u, buffer.length());
    EXPECT_EQ(0u, buffer.blockCount());
    ASSERT_EQ(0u, buffer.clearAllBlocks(true));
    EXPECT_EQ(MeterBuffer::BUFF_FREE, buffer.status());

    // Format 8, null data and a count of 0 are tried before finalize, so that the closed buffer
    // cannot be the cause of the refusal.
    EXPECT_EQ(0x80000000u, buffer.addBlock(8, MeterId(), ten.data(), 0, 1, false));
    EXPECT_EQ(0x80000000u, buffer.addBlock(0, MeterId(), nullptr, 0, 1, false));
    EXPECT_EQ(0x80000000u, buffer.addBlock(0, MeterId(), ten.data(), 0, 0, false));
    ASSERT_EQ(0u, buffer.finalize());
    EXPECT_EQ(0x80000000u, buffer.addBlock(0, MeterId(), ten.data(), 0, 1, false));
    EXPECT_EQ(0x80000000u, buffer.setCurrentTime(1));
}

TEST(HmdpMeterBuffer, ExtendedArea) {
    MeterBuffer buffer;
    ASSERT_EQ(0u, buffer.initialize(kUnit, "PRO", 200));
    const unsigned char areaData[2] = {0xAB, 0xCD};
    const unsigned char values[4] = {1, 2, 3, 4};
    ASSERT_EQ(0u, buffer.addBlockEx(6, MeterId(3, 2, 1), values, 5, 2, ExtendedArea{6, 0x0102, areaData}, false));
    // Expected are 8 header bytes, the 6-byte area and 2 values of 2 bytes, 18 in all. The area's
    // size of 6 includes its own 4 leading bytes, so 2 data bytes follow them.
    const Bytes all = contents(buffer);
    EXPECT_EQ((Bytes{0x46, 1, 2, 3, 0, 5, 0, 2, 0, 6, 1, 2, 0xAB, 0xCD, 1, 2, 3, 4}), Bytes(all.begin() + 20, all.end()));
    // A size of 3 cannot hold the area's 4 leading bytes, and 1029 is one more than the largest
    // size accepted below.
    EXPECT_EQ(0x80000000u, buffer.addBlockEx(0, MeterId(), values, 0, 1, ExtendedArea{3, 0, nullptr}, true));
    EXPECT_EQ(0x80000000u, buffer.addBlockEx(0, MeterId(), values, 0, 1, ExtendedArea{1029, 0, nullptr}, true));

    MeterDataBlockHeaderEx header;
    const Bytes big(1100, 0x33);
    ASSERT_EQ(0u, header.makeHeaderEx(0, MeterId(), 0, 1, ExtendedArea{1028, 0, big.data()}));  // 1024 > 1023: no copy
    EXPECT_EQ(0, header.extendedArea()[4]);
    // 1027 less the 4 leading bytes gives 1023 data bytes, which are copied; the last lands at
    // index 1026.
    ASSERT_EQ(0u, header.makeHeaderEx(0, MeterId(), 0, 1, ExtendedArea{1027, 0, big.data()}));
    EXPECT_EQ(0x33, header.extendedArea()[1026]);
    EXPECT_EQ(0x80000000u, header.makeHeaderEx(8, MeterId(), 0, 1, ExtendedArea{6, 0, big.data()}));
}

TEST(HmdpMeterBuffer, RefusedSetUps) {
    // Starts the record afresh, so that the 2 breaks counted below belong to the two refused
    // calls, one each.
    hlib_test::resetHooks();
    MeterBuffer buffer;
    EXPECT_EQ(0x80000000u, buffer.initialize(kUnit, "PROCX", 100));
    // Packet header and block header alone take 20 + 8 = 28 bytes, leaving no room for a value; 29
    // is the smallest size accepted.
    EXPECT_EQ(0x80000000u, buffer.initialize(kUnit, "PROC", 28));
    EXPECT_EQ(2u, breaksIn("lib/HMDP/hmdp_MeterBuffer"));
    EXPECT_EQ(0u, buffer.initialize(kUnit, "PROC", 29));
}

TEST(HmdpHeaders, PacketAndBlockHeaders) {
    MeterPacketHeader h;
    EXPECT_EQ(0x80000000u, h.initialize(kUnit, "TOOLONG"));
    EXPECT_EQ(0x80000000u, h.initialize(kUnit, nullptr));
    ASSERT_EQ(0u, h.initialize(kUnit, "AB"));
    EXPECT_TRUE(h.isValid(kUnit, "AB"));
    EXPECT_FALSE(h.isValid(kUnit, "ABC"));
    EXPECT_FALSE(h.isValid(kUnit, "A"));
    EXPECT_FALSE(h.isValid(kUnit, nullptr));
    EXPECT_FALSE(h.isValid(SendProductId(), "AB"));
    // Preset to a non-zero value, so the 0 expected below shows that the failing call wrote it.
    unsigned used = 9;
    const Bytes shortHeader(19, 0);
    EXPECT_EQ(0x80000000u, h.setBinary(shortHeader.data(), 19, &used));
    EXPECT_EQ(0u, used);

    MeterDataBlockHeader b;
    EXPECT_EQ(0x80000000u, b.makeHeader(8, MeterId(), 0, 0));
    // Unlike makeHeader, setBinary accepts a format it cannot name; the caller learns of it from
    // getDataFormat.
    const Bytes raw = {0x3F, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(0u, b.setBinary(raw.data(), 8, &used));
    EXPECT_EQ(MeterDataBlockHeader::kInvalidFormat, b.getDataFormat());
    EXPECT_EQ(0x80000000u, b.setBinary(raw.data(), 7, &used));
    // Bytes per value, indexed by format: 2 values of format 4 take 4 bytes, while formats 8 and 9
    // give 0.
    const unsigned sizes[] = {1, 1, 1, 1, 2, 1, 2, 2, 0, 0};
    for (unsigned f = 0; f < 10; ++f) EXPECT_EQ(sizes[f], MeterDataBlockHeader::getDataSize(f)) << f;
}
