/*
 * Checks the static functions that move integers, text and raw bytes in and out of fixed-width
 * byte fields. Calls that fill a buffer return 0 or 0x80000000 as their status, and the tests
 * compare the stored bytes as well, because the status alone does not show what was written. The
 * debug-break record is shared between tests, so the test that counts breaks resets it first.
 */
#include "fcache_BinaryAccessor.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <cstring>

using FILECACHE::BinaryAccessor;

TEST(BinaryAccessor, IntegersInBothByteOrders) {
    const unsigned char be12[] = {0x12, 0x34};
    EXPECT_EQ(0x1234u, BinaryAccessor::getUInt(be12, 2, true));
    EXPECT_EQ(0x3412u, BinaryAccessor::getUInt(be12, 2, false));
    const unsigned char v258[] = {0, 0, 1, 2};
    EXPECT_EQ(258u, BinaryAccessor::getUInt(v258, 4, true));
    const unsigned char fffe[] = {0xFF, 0xFE};
    // Two bytes FF FE are sign-extended to -2, while the single byte FF below stays 255: getInt
    // treats one-byte fields as unsigned.
    EXPECT_EQ(-2, BinaryAccessor::getInt(fffe, 2, true));
    const unsigned char ff[] = {0xFF};
    EXPECT_EQ(255, BinaryAccessor::getInt(ff, 1, true));
    EXPECT_EQ(0u, BinaryAccessor::getUInt(nullptr, 4, true));

    unsigned char out[4] = {};
    EXPECT_EQ(0u, BinaryAccessor::setUInt(out, 4, 0x01020304u, true));
    EXPECT_EQ(0, std::memcmp(out, "\x01\x02\x03\x04", 4));
    EXPECT_EQ(0u, BinaryAccessor::setInt(out, 2, -2, false));
    EXPECT_EQ(0xFE, out[0]);
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(0x80000000u, BinaryAccessor::setUInt(nullptr, 4, 1, true));
}

TEST(BinaryAccessor, UnsupportedWidthBreaksAndWritesNothing) {
    hlib_test::resetHooks();
    const unsigned char p[] = {1, 2, 3, 4};
    // A width of 3 raises a debug break and yields 0. For setUInt that 0 is also the success code,
    // so only the break and the unchanged nines show that nothing was stored.
    EXPECT_EQ(0u, BinaryAccessor::getUInt(p, 3, true));
    unsigned char out[4] = {9, 9, 9, 9};
    EXPECT_EQ(0u, BinaryAccessor::setUInt(out, 3, 0x010203, true));
    EXPECT_EQ(0, std::memcmp(out, "\x09\x09\x09\x09", 4));
    const auto breaks = hlib_test::debugBreaks();
    ASSERT_EQ(2u, breaks.size());
    EXPECT_EQ("lib/FileCache/fcache_BinaryAccessor", breaks[0].file);
}

TEST(BinaryAccessor, TextAndBinaryFields) {
    unsigned char field[5];
    std::memset(field, 0xAA, sizeof field);
    EXPECT_EQ(0u, BinaryAccessor::setString(field, 5, "abc"));
    EXPECT_EQ(0, std::memcmp(field, "abc\0\0", 5));
    // A field shorter than the text takes what fits and gets no terminator, and the call still
    // succeeds.
    EXPECT_EQ(0u, BinaryAccessor::setString(field, 2, "abc"));
    EXPECT_EQ(0, std::memcmp(field, "ab", 2));
    EXPECT_EQ(0u, BinaryAccessor::setString(field, 5, nullptr));
    EXPECT_EQ(0, std::memcmp(field, "\0\0\0\0\0", 5));

    const unsigned char sixteen[] = "ABCDEFGHIJKLMNOP";
    // One byte more than the 16 source characters, since getString keeps the last byte for the
    // terminator; a size of 4 therefore yields only "ABC".
    char dst[17];
    EXPECT_EQ(0u, BinaryAccessor::getString(dst, 17, sixteen, 16));
    EXPECT_STREQ("ABCDEFGHIJKLMNOP", dst);
    EXPECT_EQ(0u, BinaryAccessor::getString(dst, 4, sixteen, 16));
    EXPECT_STREQ("ABC", dst);

    const unsigned char src[6] = {1, 2, 3, 4, 5, 6};
    unsigned char bin[4] = {};
    // getBinary copies the 4 bytes that fit and still reports failure, whereas setBinary below
    // refuses the same 6-into-4 case before touching the target.
    EXPECT_EQ(0x80000000u, BinaryAccessor::getBinary(bin, 4, src, 6));
    EXPECT_EQ(0, std::memcmp(bin, src, 4));
    unsigned char untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(0x80000000u, BinaryAccessor::setBinary(untouched, 4, src, 6));
    EXPECT_EQ(0, std::memcmp(untouched, "\x07\x07\x07\x07", 4));
    EXPECT_EQ(0x80000000u, BinaryAccessor::setBinary(untouched, 4, src, 0));
    EXPECT_EQ(0, std::memcmp(untouched, "\x07\x07\x07\x07", 4));
    EXPECT_EQ(0u, BinaryAccessor::setBinary(untouched, 4, src, 2));
    EXPECT_EQ(0, std::memcmp(untouched, "\x01\x02\x00\x00", 4));

    const unsigned char ab00[] = {'a', 'b', 0, 0};
    const unsigned char ab01[] = {'a', 'b', 0, 1};
    EXPECT_TRUE(BinaryAccessor::isSameString(ab00, 4, "ab"));
    EXPECT_FALSE(BinaryAccessor::isSameString(ab01, 4, "ab"));
    // At most the field's width is compared, so "ab" in 2 bytes matches "abcdef", just as
    // setString would have cut it. In a wider field the bytes after the text must be zero, which
    // is why ab01 differs.
    EXPECT_TRUE(BinaryAccessor::isSameString(ab00, 2, "abcdef"));
    EXPECT_FALSE(BinaryAccessor::isSameString(ab00, 4, nullptr));
    EXPECT_TRUE(BinaryAccessor::isSameBinary(ab00, 4, ab00, 4));
    EXPECT_FALSE(BinaryAccessor::isSameBinary(ab00, 4, ab01, 4));
    EXPECT_FALSE(BinaryAccessor::isSameBinary(ab00, 0, ab00, 0));
}

TEST(BinaryAccessor, MaskAndPadding) {
    unsigned char buf[3] = {1, 2, 3};
    EXPECT_EQ(0u, BinaryAccessor::scrambleData(buf, 3, 0x5A));
    // The mask is XORed into each byte, 1 becoming 0x5B, so applying the same mask again restores
    // the data.
    EXPECT_EQ(1 ^ 0x5A, buf[0]);
    EXPECT_EQ(0u, BinaryAccessor::unscrambleData(buf, 3, 0x5A));
    EXPECT_EQ(0, std::memcmp(buf, "\x01\x02\x03", 3));
    EXPECT_EQ(0u, BinaryAccessor::scrambleData(buf, 3, 0));
    EXPECT_EQ(0, std::memcmp(buf, "\x01\x02\x03", 3));
    EXPECT_EQ(0x80000000u, BinaryAccessor::scrambleData(buf, 0, 0));

    EXPECT_EQ(3u, BinaryAccessor::getPaddingSize(5));
    EXPECT_EQ(8u, BinaryAccessor::getAlignedSize(5));
    EXPECT_EQ(0u, BinaryAccessor::getAlignedSize(0));
    // 36 is a multiple of 4 but not of 8, so this case tells the two alignments apart; 5 rounds up
    // to 8 under either.
    EXPECT_EQ(36u, BinaryAccessor::getAlignedSize(36));
}
