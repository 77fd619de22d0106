/*
 * Checks the tagged-block format: a 40-byte header with a 24-byte name and four big-endian 32-bit
 * values, followed by the data, with headers aligned to 4 bytes. Area builds a small chain of two
 * blocks and an end block, and the tests look tags up in it, copy data in and out and cut it
 * short. Writing a header hands back the place for its data; the caller fills that in and passes
 * the position after it to the next write.
 */
#include "hlib_fileTag.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds: "alpha" with 3 x uint16, "beta" with 2 x uint32, then the end block.
struct Area {
    // Aligned so that the rounded-up header positions fall on the fixed offsets the tests use.
    alignas(4) uint8 bytes[256];
    uint8* end;

    Area() {
        // A non-zero fill shows that the zeros after a name come from the header write.
        std::memset(bytes, 0xEE, sizeof bytes);
        T_FILETAG_INFO tag;
        uint8* p = bytes;
        EXPECT_EQ(hlib_fileTagMake(&tag, "alpha", 11, 12, 3, 2), HLIB_OK);
        EXPECT_EQ(hlib_fileTagWrite(&p, p, &tag), HLIB_OK);
        const uint8 a[6] = {1, 2, 3, 4, 5, 6};
        std::memcpy(p, a, 6);
        p += 6;  // 2 bytes short of alignment: the next header moves up
        EXPECT_EQ(hlib_fileTagMake(&tag, "beta", 21, 22, 2, 4), HLIB_OK);
        EXPECT_EQ(hlib_fileTagWrite(&p, p, &tag), HLIB_OK);
        std::memset(p, 0x55, 8);
        p += 8;
        // A null tag writes the end block, which stops a search.
        EXPECT_EQ(hlib_fileTagWrite(&p, p, nullptr), HLIB_OK);
        end = p;
    }
};

}  // namespace

TEST(FileTag, HeaderLayoutIsBigEndian) {
    Area a;
    EXPECT_STREQ(reinterpret_cast<const char*>(a.bytes), "alpha");
    EXPECT_EQ(a.bytes[5], 0);
    EXPECT_EQ(a.bytes[23], 0);
    const uint8 values[16] = {0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 3, 0, 0, 0, 2};
    EXPECT_EQ(std::memcmp(a.bytes + 24, values, 16), 0);
    // "beta" starts at 40 + 6 rounded up to 48.
    EXPECT_STREQ(reinterpret_cast<const char*>(a.bytes + 48), "beta");
    // The data of "beta" runs from 88 to 96, and the end header takes 96 to 136.
    EXPECT_STREQ(reinterpret_cast<const char*>(a.bytes + 96), HLIB_FILETAG_END_NAME);
    EXPECT_EQ(a.end, a.bytes + 136);
}

TEST(FileTag, Find) {
    Area a;
    uint8* data = nullptr;
    T_FILETAG_INFO info;
    ASSERT_EQ(hlib_fileTagFind(&data, a.bytes, a.end, "beta", &info), HLIB_OK);
    EXPECT_EQ(data, a.bytes + 88);
    EXPECT_EQ(info.first, 21u);
    EXPECT_EQ(info.count, 2u);
    EXPECT_EQ(info.size, 4u);
    EXPECT_EQ(hlib_fileTagFind(&data, a.bytes, a.end, "gamma", &info), HLIB_FILETAG_E_NOTFOUND);
    // The end block is a stop mark and cannot be found by its own name.
    EXPECT_EQ(hlib_fileTagFind(&data, a.bytes, a.end, HLIB_FILETAG_END_NAME, &info), HLIB_FILETAG_E_NOTFOUND);
    // An area cut before the end block runs out instead of reading past it.
    EXPECT_EQ(hlib_fileTagFind(&data, a.bytes, a.bytes + 100, "gamma", &info), HLIB_FILETAG_E_RANGE);
    // Even the first header does not fit in 20 bytes, so the name is not matched although it lies
    // within them.
    EXPECT_EQ(hlib_fileTagFind(&data, a.bytes, a.bytes + 20, "alpha", &info), HLIB_FILETAG_E_RANGE);
    EXPECT_EQ(hlib_fileTagFind(&data, a.bytes + 1, a.bytes + 4, "alpha", &info), HLIB_FILETAG_E_RANGE);
}

TEST(FileTag, HugeCountDoesNotWrapThePosition) {
    alignas(4) uint8 bytes[128] = {};
    T_FILETAG_INFO tag;
    uint8* p = bytes;
    // 0x40000000 * 4 is 2^32, which is 0 in 32 bits.
    ASSERT_EQ(hlib_fileTagMake(&tag, "big", 0, 0, 0x40000000u, 4), HLIB_OK);
    ASSERT_EQ(hlib_fileTagWrite(&p, p, &tag), HLIB_OK);
    // The end block sits right after the header, where a wrapped position would look. A search
    // that wrapped would end there with NOTFOUND instead of RANGE.
    ASSERT_EQ(hlib_fileTagWrite(&p, p, nullptr), HLIB_OK);
    EXPECT_EQ(hlib_fileTagFind(nullptr, bytes, bytes + sizeof bytes, "other", nullptr), HLIB_FILETAG_E_RANGE);
}

TEST(FileTag, ElementAndWholeDataCopies) {
    Area a;
    uint8 out[8] = {};
    // Element 1 is bytes 2 and 3 of the data. One element is copied even though out has room for
    // more.
    EXPECT_EQ(hlib_fileTagFindData(a.bytes, a.end, "alpha", 1, out, sizeof out), HLIB_OK);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 0);
    std::memset(out, 0, sizeof out);
    // An index equal to the count selects the whole data, 6 bytes here.
    EXPECT_EQ(hlib_fileTagFindData(a.bytes, a.end, "alpha", 3, out, 4), HLIB_OK);  // whole, cut to 4
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[4], 0);

    const uint8 v[2] = {0xAB, 0xCD};
    EXPECT_EQ(hlib_fileTagWriteData(a.bytes, a.end, "alpha", 2, v, 2), HLIB_OK);
    // Element 2 of size 2 lies at 40 + 2 * 2 = 44.
    EXPECT_EQ(a.bytes[44], 0xAB);
    EXPECT_EQ(a.bytes[45], 0xCD);
    EXPECT_EQ(hlib_fileTagWriteData(a.bytes, a.end, "nope", 0, v, 2), HLIB_FILETAG_E_NOTFOUND);
}

TEST(FileTag, MakeAndWriteArguments) {
    T_FILETAG_INFO tag;
    EXPECT_EQ(hlib_fileTagMake(nullptr, "x", 0, 0, 0, 0), HLIB_FILETAG_E_ARG);
    EXPECT_EQ(hlib_fileTagMake(&tag, nullptr, 0, 0, 0, 0), HLIB_FILETAG_E_ARG);
    ASSERT_EQ(hlib_fileTagMake(&tag, "abcdefghijklmnopqrstuvwxyz", 0, 0, 0, 0), HLIB_OK);
    // A long name is cut to leave room for its terminator.
    EXPECT_EQ(std::strlen(tag.name), 23u);
    std::memset(tag.name, 'x', sizeof tag.name);  // no terminator
    // Large enough for a header, so the refusal below comes from the unterminated name.
    alignas(4) uint8 buf[48];
    uint8* next = nullptr;
    EXPECT_EQ(hlib_fileTagWrite(&next, buf, &tag), HLIB_FILETAG_E_ARG);
}
