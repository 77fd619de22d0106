/*
 * Pins the byte format that BlockDataManager builds and parses: a run of items, each a 4-byte id,
 * a 4-byte size and the scrambled content, with optional zero padding to a multiple of four. The
 * tests fill a manager through addItem, turn its items into one block with makeBlockData and feed
 * such blocks to readItems. The item list and the built block are separate state, so clearing the
 * items leaves the last block in place. Failing calls are checked for what they leave behind as
 * well as for their code.
 */
#include "fcache_BlockDataManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using FILECACHE::BlockDataManager;

namespace {

typedef std::vector<unsigned char> Bytes;

const Bytes kItem1 = {0x01, 0x02, 0x03};
const Bytes kItem2 = {0x0A, 0x0B, 0x0C, 0x0D};
// Both items in padded form. The content is XORed with a keystream that starts A5 19 A7 2B, so 01
// 02 03 becomes A4 1B A4 and 0A 0B 0C 0D becomes AF 12 AB 26. Ids and sizes stay plain and
// big-endian, and the size 3 does not count the pad byte.
const Bytes kAligned = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0xA4, 0x1B, 0xA4, 0x00,
                        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0xAF, 0x12, 0xAB, 0x26};

Bytes unaligned() {
    Bytes b = kAligned;
    // Index 11 is the only pad byte, after 8 header and 3 content bytes; item 2 takes exactly 12
    // bytes and needs none.
    b.erase(b.begin() + 11);
    return b;
}

Bytes dataOf(const BlockDataManager& m) {
    return Bytes(m.getData(), m.getData() + m.getDataSize());
}

Bytes contents(const BlockDataManager& m, int id) {
    const unsigned char* p = m.getItem(id);
    return p == nullptr ? Bytes() : Bytes(p, p + m.getItemSize(id));
}

// A failed ASSERT returns from this helper only, so the calling test goes on with whatever was
// added.
void addBoth(BlockDataManager& m) {
    ASSERT_EQ(0u, m.addItem(1, kItem1.data(), 3));
    ASSERT_EQ(0u, m.addItem(2, kItem2.data(), 4));
}

}  // namespace

TEST(BlockDataManager, KeystreamStartsWithTheFixedBytes) {
    Bytes zeros(16, 0);
    // XOR into zeros leaves the keystream itself in the buffer.
    BlockDataManager::scramble(zeros.data(), 16);
    const Bytes expected = {0xA5, 0x19, 0xA7, 0x2B, 0x70, 0x87, 0x1A, 0x0C,
                            0x9F, 0x24, 0x44, 0x17, 0x0A, 0xD8, 0x98, 0xFA};
    EXPECT_EQ(expected, zeros);
    // Period 255, never 0.
    Bytes long_(256, 0);
    BlockDataManager::scramble(long_.data(), 256);
    EXPECT_EQ(long_[0], long_[255]);
    // The first byte must not come back at indexes 1 to 254, which rules out a period shorter than
    // 255.
    for (size_t i = 1; i < 255; ++i) {
        EXPECT_NE(long_[0], long_[i]) << i;
        EXPECT_NE(0, long_[i]);
    }
}

TEST(BlockDataManager, BuildsAndReadsBothAlignments) {
    struct Case {
        unsigned char align;
        Bytes expected;
    };
    for (const Case& c : {Case{1, kAligned}, Case{0, unaligned()}}) {
        SCOPED_TRACE(static_cast<int>(c.align));
        BlockDataManager m;
        ASSERT_EQ(0u, m.initialize(c.align));
        addBoth(m);
        ASSERT_EQ(0u, m.makeBlockData());
        EXPECT_EQ(c.expected, dataOf(m));
        // Items keep their plain contents; building twice gives the same bytes.
        EXPECT_EQ(kItem1, contents(m, 1));
        ASSERT_EQ(0u, m.makeBlockData());
        EXPECT_EQ(c.expected, dataOf(m));

        BlockDataManager r;
        // The reader has to be given the writer's alignment, because nothing in the block records
        // it.
        ASSERT_EQ(0u, r.initialize(c.align));
        ASSERT_EQ(0u, r.readItems(c.expected.data(), static_cast<unsigned>(c.expected.size())));
        EXPECT_EQ(2u, r.itemNum());
        EXPECT_EQ(kItem1, contents(r, 1));
        EXPECT_EQ(kItem2, contents(r, 2));
        ASSERT_EQ(0u, r.makeBlockData());
        EXPECT_EQ(c.expected, dataOf(r));
    }
}

TEST(BlockDataManager, EqualContentsScrambleAlike) {
    BlockDataManager m;
    ASSERT_EQ(0u, m.addItem(7, kItem2.data(), 4));
    ASSERT_EQ(0u, m.addItem(8, kItem2.data(), 4));
    ASSERT_EQ(0u, m.makeBlockData());
    const Bytes d = dataOf(m);
    ASSERT_EQ(24u, d.size());
    // Item 7 has its content at bytes 8 to 11; the header of item 8 follows at 12, so its content
    // starts at 20. The two match only because the keystream starts afresh for each item.
    EXPECT_TRUE(std::equal(d.begin() + 8, d.begin() + 12, d.begin() + 20));
}

TEST(BlockDataManager, ItemLookupsAndReplacement) {
    BlockDataManager m;
    addBoth(m);
    EXPECT_EQ(nullptr, m.getItem(9));
    EXPECT_EQ(nullptr, m.getItemParam(9));
    EXPECT_EQ(0u, m.getItemSize(9));
    EXPECT_EQ(0u, m.freeItemParam(9));

    const unsigned char* param = m.getItemParam(1);
    ASSERT_NE(nullptr, param);
    // getItemParam exposes the item as it is held: 8 header bytes and then the plain content, 11
    // in all for a size of 3.
    const Bytes header(param, param + 11);
    EXPECT_EQ(Bytes({0, 0, 0, 1, 0, 0, 0, 3, 1, 2, 3}), header);

    // Replacing an item moves it to the end of the list.
    const unsigned char z = 0x5A;
    ASSERT_EQ(0u, m.addItem(1, &z, 1));
    ASSERT_EQ(0u, m.makeBlockData());
    const Bytes d = dataOf(m);
    ASSERT_EQ(24u, d.size());
    // Item 2 now fills bytes 0 to 11, so byte 3 ends its id. Byte 19 ends the size field of the
    // second record, not its id: the new item 1 holds 1 byte, and 8 + 1 padded to 12 gives the
    // total of 24.
    EXPECT_EQ(2u, d[3]);
    EXPECT_EQ(1u, d[19]);

    // Null data or size 0 refuse, and the old item is gone all the same.
    EXPECT_EQ(0x80000000u, m.addItem(1, nullptr, 0));
    EXPECT_EQ(nullptr, m.getItem(1));
    EXPECT_EQ(0x80000000u, m.addItem(2, kItem2.data(), 0));
    EXPECT_EQ(0u, m.itemNum());
}

TEST(BlockDataManager, GetItemCopyIsTerminated) {
    BlockDataManager m;
    addBoth(m);
    unsigned char* out = nullptr;
    unsigned size = 0;
    ASSERT_EQ(0u, m.getItem(1, &out, &size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(0, std::memcmp(out, kItem1.data(), 3));
    // The copy carries an extra zero byte that the reported size leaves out. The caller owns the
    // copy and hands it back through freeBuffer, which accepts null.
    EXPECT_EQ(0, out[3]);
    EXPECT_EQ(0u, BlockDataManager::freeBuffer(out));
    EXPECT_EQ(0u, BlockDataManager::freeBuffer(nullptr));
    EXPECT_EQ(0x80000000u, m.getItem(9, &out, &size));
    EXPECT_EQ(0x80000000u, m.getItem(1, nullptr, &size));
    EXPECT_EQ(0x80000000u, m.getItem(1, &out, nullptr));
}

TEST(BlockDataManager, MakeWithoutItemsKeepsThePreviousData) {
    BlockDataManager m;
    EXPECT_EQ(0x80000000u, m.makeBlockData());
    EXPECT_EQ(0u, m.getDataSize());
    addBoth(m);
    ASSERT_EQ(0u, m.makeBlockData());
    ASSERT_EQ(0u, m.clearItems());
    EXPECT_EQ(0x80000000u, m.makeBlockData());
    EXPECT_EQ(kAligned, dataOf(m));
}

TEST(BlockDataManager, ReadRefusesMalformedInput) {
    struct Case {
        const char* what;
        Bytes input;
        unsigned char align;
    };
    Bytes extra = kAligned;
    extra.insert(extra.end(), {1, 2, 3});
    Bytes truncated(kAligned.begin(), kAligned.end() - 1);
    // Read as aligned, the first byte of the second id is skipped as padding. The size field then
    // reads 00 00 04 AF, or 1199, with only 3 bytes left.
    Bytes noPad = unaligned();
    const Case cases[] = {
        {"three extra bytes", extra, 1},
        {"truncated last item", truncated, 1},
        {"unpadded data read aligned", noPad, 1},
        {"short header", Bytes({0, 0, 0, 1, 0, 0}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockDataManager m;
        ASSERT_EQ(0u, m.initialize(c.align));
        // This earlier item shows that a failed read leaves the list empty: neither old items nor
        // those parsed before the error remain.
        ASSERT_EQ(0u, m.addItem(5, kItem1.data(), 3));
        EXPECT_EQ(0x80000000u, m.readItems(c.input.data(), static_cast<unsigned>(c.input.size())));
        EXPECT_EQ(0u, m.itemNum());
    }
    BlockDataManager m;
    EXPECT_EQ(0x80000000u, m.readItems(nullptr, 4));
    EXPECT_EQ(0u, m.readItems(kAligned.data(), 0));
    EXPECT_EQ(0u, m.itemNum());
}

// Sizes near 4 GiB used to wrap to a small item length, pass the bounds check and then be copied.
TEST(BlockDataManager, HugeItemSizesAreRefusedNotWrapped) {
    // Adding the 8 header bytes in 32 bits would turn these sizes into 1, 4 and 7, all of which
    // fit into the 20-byte input.
    for (unsigned size : {0xFFFFFFF9u, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
        for (unsigned char align : {0, 1}) {
            SCOPED_TRACE(testing::Message() << std::hex << size << " align " << int(align));
            Bytes input(20, 0);
            input[3] = 1;
            input[4] = static_cast<unsigned char>(size >> 24);
            input[5] = static_cast<unsigned char>(size >> 16);
            input[6] = static_cast<unsigned char>(size >> 8);
            input[7] = static_cast<unsigned char>(size);
            BlockDataManager m;
            ASSERT_EQ(0u, m.initialize(align));
            EXPECT_EQ(0x80000000u, m.readItems(input.data(), 20));
            EXPECT_EQ(0u, m.itemNum());
        }
    }
    BlockDataManager m;
    addBoth(m);
    const unsigned char one = 1;
    // Only one byte stands behind the pointer, so the size has to be refused before any copying.
    // The old item 1 is dropped even so, and item 2 stays.
    EXPECT_EQ(0x80000000u, m.addItem(1, &one, 0xFFFFFFF9u));
    EXPECT_EQ(nullptr, m.getItem(1));
    EXPECT_EQ(1u, m.itemNum());
}
