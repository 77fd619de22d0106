// Export-blob headers, tags and byte-order conversion, on hand-written fixtures.
#include "mms_CollectionTagInfo.h"
#include "mms_CommonFunction.h"
#include "mms_SharedMemWrapper.h"
#include "mms_TestBlobs.h"
#include "mms_TestInput.h"
#include "mms_TestSharedMemory.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using MMS::CollectionTagInfo;
using MMS_test::ExactInput;

namespace {

// The fixtures are written out in little-endian order.
class MmsBlob : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so on a big-endian host none of
    // the byte comparisons below are made.
    void SetUp() override {
        if (MMS::CommonFunction::isBigEndian()) {
            GTEST_SKIP() << "little-endian fixtures";
        }
    }
};

// Puts the number together from single bytes, so the result depends neither on the host's order
// nor on the alignment of the offset. Each byte is cast to uint32 before the shift, because a
// promoted int could not hold a top byte of 0x80 or more after a shift by 24. The caller keeps at
// + 3 inside the vector.
uint32 le32(std::vector<uint8> const& b, size_t at) {
    return uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24;
}
// Mirror of le32: the bytes 00 00 00 80 give 128 here and 0x80000000 there, so using the wrong
// reader on a fixture shows at once.
uint32 be32(std::vector<uint8> const& b, size_t at) {
    return uint32(b[at]) << 24 | uint32(b[at + 1]) << 16 | uint32(b[at + 2]) << 8 | uint32(b[at + 3]);
}
// The length is explicit, so zero bytes inside the field stay in the string and padding is
// compared along with the text.
std::string text(std::vector<uint8> const& b, size_t at, size_t n) {
    return std::string(reinterpret_cast<char const*>(&b[at]), n);
}
// memcpy is used because the offset need not be aligned for a float and a pointer cast would break
// the aliasing rules. The bytes are taken in host order, which matches the fixtures only because
// SetUp skips big-endian hosts.
float floatAt(std::vector<uint8> const& b, size_t at) {
    float f;
    std::memcpy(&f, &b[at], 4);
    return f;
}

const char kExampleId[] = "6ad75c105c7ea6e42e3e5e4cefed1689";
// The id differs from kExampleId although the tree is the same: it is formed from the tag bytes as
// they stand in the blob, and swapping the numbers changes those bytes.
const char kSwappedExampleId[] = "cde7dfa584fc3c4f3fa513e04fc83d2e";

} // namespace

TEST_F(MmsBlob, WorkedExampleTagsAreWrittenByteForByte) {
    // The 0xEE fill makes the comparison cover padding too: a byte that the append calls left
    // unwritten would still read 0xEE and differ from the fixture.
    std::vector<uint8> tags(128, 0xEE);
    // A collection tag takes 48 bytes and a parameter tag 32. R has no parameters of its own, so
    // its first size is 0 and its second is 80, the whole of C's subtree: 48 + 32.
    ASSERT_EQ(CollectionTagInfo::appendCollectionTag(&tags[0], "R", 0, 80, 0, 8, 1), 0u);
    ASSERT_EQ(CollectionTagInfo::appendCollectionTag(&tags[48], "C", 32, 0, 0, 4, 2), 0u);
    ASSERT_EQ(CollectionTagInfo::appendParameterTag(&tags[96], "P", 4, 1, MMS::MMS_TYPE_FLOAT), 0u);
    EXPECT_EQ(tags, MMS_test::workedExampleTagsLE());

    // The codes tell the causes apart: a missing destination gives 0x80000001, an unusable name
    // 0x80000002.
    EXPECT_EQ(CollectionTagInfo::appendCollectionTag(nullptr, "R", 0, 0, 0, 0, 0), 0x80000001u);
    EXPECT_EQ(CollectionTagInfo::appendCollectionTag(&tags[0], "", 0, 0, 0, 0, 0), 0x80000002u);
    // 24 characters would fill the 24-byte name field completely and leave no room for the
    // terminating zero.
    EXPECT_EQ(CollectionTagInfo::appendParameterTag(&tags[0], std::string(24, 'p').c_str(), 4, 1, 4), 0x80000002u);
}

TEST_F(MmsBlob, WorkedExampleBlobInHostOrder) {
    const std::vector<uint8> blob = MMS_test::workedExampleBlob(0);
    // 88 bytes of header, 128 of tags and 8 of data make 224. The offsets used below follow from
    // this: the tags start at 88 and the data at 216.
    ASSERT_EQ(blob.size(), 224u);
    // The fourth byte is no text: 0x58 is 88, the length of the header itself. Readers use it to
    // decide how many header fields are present.
    EXPECT_EQ(text(blob, 0, 4), std::string("MMS\x58", 4));
    EXPECT_EQ(text(blob, 4, 4), std::string("LIT\0", 4));
    EXPECT_EQ(text(blob, 8, 24), std::string("Root") + std::string(20, '\0'));
    EXPECT_EQ(text(blob, 32, 12), std::string("1.0") + std::string(9, '\0'));
    // The id field is 36 bytes wide, but the id fills only 32 of them, and the last four must be
    // zero.
    EXPECT_EQ(text(blob, 44, 36), std::string(kExampleId) + std::string(4, '\0'));
    EXPECT_EQ(le32(blob, 80), 128u);
    EXPECT_EQ(le32(blob, 84), 8u);
    EXPECT_EQ(std::vector<uint8>(blob.begin() + 88, blob.begin() + 216), MMS_test::workedExampleTagsLE());
    EXPECT_EQ(floatAt(blob, 216), 1.5f);
    EXPECT_EQ(floatAt(blob, 220), -2.25f);

    // Option 1 is the host's order here: nothing converted.
    EXPECT_EQ(MMS_test::workedExampleBlob(1), blob);

    CollectionTagInfo info;
    MMS::T_EXPORT_TAG header;
    // 9 is not an order the reader reports here, so the check for 0 cannot pass on a value that
    // was left untouched.
    uint8 order = 9;
    ASSERT_EQ(CollectionTagInfo::readExportTagHeader(&header, &order, blob.data(), 224), 0u);
    EXPECT_EQ(order, 0u);
    EXPECT_EQ(header.tagSize, 128u);
}

TEST_F(MmsBlob, WorkedExampleInTheOtherOrderAndBack) {
    const std::vector<uint8> little = MMS_test::workedExampleBlob(0);
    const std::vector<uint8> big = MMS_test::workedExampleBlob(2);
    ASSERT_EQ(big.size(), 224u);
    EXPECT_EQ(text(big, 4, 4), std::string("BIG\0", 4));
    EXPECT_EQ(text(big, 44, 36), std::string(kSwappedExampleId) + std::string(4, '\0'));
    // The header sizes are swapped as well, so a reader has to look at the order tag at byte 4
    // before it can trust the numbers at 80 and 84.
    EXPECT_EQ(be32(big, 80), 128u);
    EXPECT_EQ(be32(big, 84), 8u);
    // The five numbers of each "COL" tag and the two of the "PR" tag, nothing else.
    const size_t numbers[] = {28, 32, 36, 40, 44};
    // 88 is the tag of R and 136 the tag of C, 48 bytes later. The first 28 bytes of a tag are its
    // marker and name, which stay as they are in either order.
    for (size_t tag : {88u, 136u}) {
        for (size_t field : numbers) EXPECT_EQ(be32(big, tag + field), le32(little, tag + field)) << tag + field;
        EXPECT_EQ(text(big, tag, 28), text(little, tag, 28));
    }
    EXPECT_EQ(text(big, 184, 4), text(little, 184, 4));
    // The parameter tag's two numbers are 16 bits wide, so they are swapped in pairs: element size
    // 4 becomes 00 04 and count 1 becomes 00 01. A four-byte swap over both would also exchange
    // their places.
    EXPECT_EQ(big[188], 0u);
    EXPECT_EQ(big[189], 4u);
    EXPECT_EQ(big[190], 0u);
    EXPECT_EQ(big[191], 1u);
    EXPECT_EQ(text(big, 192, 24), text(little, 192, 24));
    EXPECT_EQ(be32(big, 216), le32(little, 216));
    EXPECT_EQ(be32(big, 220), le32(little, 220));

    // Read back: the header in host order over the blob, then tags and data to host order.
    ExactInput input(big);
    CollectionTagInfo info;
    // Starts as true so that the false expected below must have been written by the call.
    bool same = true;
    uint8* tags = nullptr;
    uint8* data = nullptr;
    uint32 tagSize = 0;
    uint32 dataSize = 0;
    uint8 order = 0;
    ASSERT_EQ(info.readImportData(&same, &tags, &tagSize, &data, &dataSize, &order, input.data(), input.size()), 0u);
    EXPECT_FALSE(same);
    EXPECT_EQ(order, 2u);
    // The returned pointers lead into the caller's buffer and not to a copy. The buffer must
    // therefore outlive them, and the conversion further down changes the blob in place.
    EXPECT_EQ(tags, input.data() + 88);
    EXPECT_EQ(tagSize, 128u);
    EXPECT_EQ(data, input.data() + 216);
    EXPECT_EQ(dataSize, 8u);
    ASSERT_EQ(CollectionTagInfo::endianCnvOfImportData(tags, tagSize, data, dataSize, order), 0u);
    std::vector<uint8> back = input.bytes();
    // Everything is the little-endian blob again but the id, which names the swapped tags.
    EXPECT_EQ(text(back, 44, 36), text(big, 44, 36));
    // The id is replaced by the little-endian one before the comparison, since converting tags and
    // data does not touch the header. The two sizes at 80 and 84 are already in host order from
    // readImportData.
    std::memcpy(&back[44], &little[44], 36);
    EXPECT_EQ(back, little);
}

TEST_F(MmsBlob, BitsAndAWordShareOneBlock) {
    // Three bits take one byte and the word follows directly without alignment, so one channel is
    // 1 + 2 = 3 bytes. The conversion must cope with a word at an odd offset.
    MMS_test::TestCollection top{"Top", 1, {{"B", MMS::MMS_TYPE_BIT, 3, 0}, {"W", MMS::MMS_TYPE_U16, 1, 0}}, {}};
    uint32 dataSize = 0;
    std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
    ASSERT_EQ(dataSize, 3u);
    // Offset 40 of a collection tag holds the size of one channel's data block, here 3 bytes.
    EXPECT_EQ(le32(tags, 40), 3u);
    std::vector<uint8> data = {0x05, 0x34, 0x12};  // bits 0 and 2 set; the word 0x1234 at byte 1
    // 112 is one collection tag and two parameter tags: 48 + 2 * 32. The bit byte 0x05 must stay,
    // and only 34 12 turns into 12 34.
    ASSERT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), 112, data.data(), 3, 2), 0u);
    EXPECT_EQ(data, (std::vector<uint8>{0x05, 0x12, 0x34}));
    // Export reads the sizes from tags in host order and swaps them last, while import must swap
    // the tags first to be able to read them. Running both in turn has to restore data and tags
    // alike.
    ASSERT_EQ(CollectionTagInfo::endianCnvOfImportData(tags.data(), 112, data.data(), 3, 2), 0u);
    EXPECT_EQ(data, (std::vector<uint8>{0x05, 0x34, 0x12}));
    EXPECT_EQ(tags, MMS_test::layoutTags(top, &dataSize));
}

TEST_F(MmsBlob, StringsAndBytesAreNeverSwapped) {
    MMS_test::TestCollection top{"Top",
                                 2,
                                 {{"S", MMS::MMS_TYPE_STRING, 1, 4},
                                  {"b", MMS::MMS_TYPE_U8, 2, 0},
                                  {"i", MMS::MMS_TYPE_S32, 1, 0},
                                  {"n", MMS::MMS_TYPE_STRING, 1, 0}},
                                 {}};
    uint32 dataSize = 0;
    std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
    // One channel is 4 bytes of S, 2 of b, 4 of i and none for n, whose string size is 0. Two
    // channels make 20.
    ASSERT_EQ(dataSize, 20u);
    std::vector<uint8> data(20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8(i);
    ASSERT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), uint32(tags.size()), data.data(), 20, 2), 0u);
    // Only i moves: bytes 6 to 9 in the first channel and, 10 bytes further on, 16 to 19 in the
    // second. The empty string must not shift the start of the next channel.
    const std::vector<uint8> expected = {0, 1, 2, 3, 4, 5, 9, 8, 7, 6, 10, 11, 12, 13, 14, 15, 19, 18, 17, 16};
    EXPECT_EQ(data, expected);
}

TEST_F(MmsBlob, HeaderReadsTable) {
    const std::vector<uint8> good = MMS_test::workedExampleBlob(0);
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        uint32 rc;
        uint32 tagSize;
    };
    std::vector<uint8> short40(good.begin(), good.begin() + 40);
    // Byte 3 now declares a 40-byte header, so the sizes at 80 and 84 lie outside it and must read
    // as zero instead of being taken from memory behind the input.
    short40[3] = 40;
    std::vector<uint8> ten(good.begin(), good.begin() + 10);
    std::vector<uint8> badTag = good;
    badTag[4] = 'X';
    std::vector<uint8> badMagic = good;
    badMagic[2] = 'X';
    const Case cases[] = {
        {"whole header", good, 0, 128},
        {"byte 3 = 40: later fields zero", short40, 0, 0},
        {"10 bytes with byte 3 = 88: only 10 read", ten, 0, 0},
        {"order tag", badTag, 0x80000002u, 0},
        {"magic", badMagic, 0x80000002u, 0},
        {"3 bytes", std::vector<uint8>(good.begin(), good.begin() + 3), 0x80000002u, 0},
        {"2 bytes", std::vector<uint8>(good.begin(), good.begin() + 2), 0x80000002u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExactInput input(c.bytes);
        MMS::T_EXPORT_TAG header;
        // The 0x55 fill shows that fields beyond the input are really set to zero: a field that
        // was skipped would read 0x55555555.
        std::memset(&header, 0x55, sizeof header);
        uint8 order = 7;
        EXPECT_EQ(CollectionTagInfo::readExportTagHeader(&header, &order, input.data(), input.size()), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(order, 0u);
            EXPECT_EQ(header.tagSize, c.tagSize);
            EXPECT_EQ(header.dataSize, c.tagSize != 0 ? 8u : 0u);
        }
    }
    MMS::T_EXPORT_TAG header;
    uint8 order = 0;
    // Both the destination and the source are required, and a null for either is refused with the
    // same code as a damaged header.
    EXPECT_EQ(CollectionTagInfo::readExportTagHeader(nullptr, &order, good.data(), 224), 0x80000002u);
    EXPECT_EQ(CollectionTagInfo::readExportTagHeader(&header, &order, nullptr, 224), 0x80000002u);
}

// A blob whose sizes wrap in 32 bits (0xFFFFFFF0 + 0x20) is refused before a byte of it changes,
// in either order; trailing bytes behind the data area are no fault.
TEST_F(MmsBlob, ReadImportDataChecksFirstAndWritesNothingOnFailure) {
    for (uint8 exported : {uint8(0), uint8(2)}) {
        SCOPED_TRACE(int(exported));
        std::vector<uint8> blob = MMS_test::workedExampleBlob(exported);
        const bool big = exported == 2;
        // Writes a number in the blob's own order: 0x20 goes to byte 84 in the little-endian blob
        // and to byte 87 in the big-endian one.
        auto put = [&](size_t at, uint32 v) {
            for (int i = 0; i < 4; ++i) blob[at + (big ? 3 - i : i)] = uint8(v >> (8 * i));
        };
        // In 32 bits the two sizes add up to 0x10, which would seem to fit behind the header. The
        // sum must be formed in a wider type or checked step by step.
        put(80, 0xFFFFFFF0u);
        put(84, 0x20u);
        ExactInput input(blob);
        CollectionTagInfo info;
        uint8* tags = nullptr;
        EXPECT_EQ(info.readImportData(nullptr, &tags, nullptr, nullptr, nullptr, nullptr, input.data(), input.size()),
                  0x80000002u);
        // The out pointer keeps its null on failure, and the header stays in file order. A header
        // swapped before the size check would show in the byte comparison that follows.
        EXPECT_EQ(tags, nullptr);
        EXPECT_EQ(input.bytes(), blob);

        std::vector<uint8> trailing = MMS_test::workedExampleBlob(exported);
        trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
        ExactInput longer(trailing);
        uint32 dataSize = 0;
        // Each output is optional: a caller may pass null for whatever it does not need, as here
        // for everything but the data size.
        EXPECT_EQ(info.readImportData(nullptr, nullptr, nullptr, nullptr, &dataSize, nullptr, longer.data(),
                                      longer.size()),
                  0u);
        EXPECT_EQ(dataSize, 8u);
    }
}

TEST_F(MmsBlob, SameStructureNeedsBothIds) {
    std::vector<uint8> blob = MMS_test::workedExampleBlob(0);
    std::vector<uint8> localTags = MMS_test::workedExampleTagsLE();
    CollectionTagInfo info;
    bool same = true;
    ASSERT_EQ(info.readImportData(&same, nullptr, nullptr, nullptr, nullptr, nullptr, blob.data(), 224), 0u);
    EXPECT_FALSE(same);  // this root has no id yet
    // joint makes the caller's tag area this object's own area and gives it an id. The vector must
    // stay alive as long as info uses it.
    ASSERT_EQ(info.joint(localTags.data(), 128), 0u);
    ASSERT_EQ(info.readImportData(&same, nullptr, nullptr, nullptr, nullptr, nullptr, blob.data(), 224), 0u);
    EXPECT_TRUE(same);
    // An empty id in the blob matches nothing, so a blob without an id is reported as different
    // even though its tags are the same.
    std::memset(&blob[44], 0, 36);
    ASSERT_EQ(info.readImportData(&same, nullptr, nullptr, nullptr, nullptr, nullptr, blob.data(), 224), 0u);
    EXPECT_FALSE(same);
}

TEST_F(MmsBlob, FilterIdentityTable) {
    const std::vector<uint8> example = MMS_test::workedExampleBlob(0);
    std::vector<uint8> noId = example;
    std::memset(&noId[44], 0, 36);
    std::vector<uint8> localTags = MMS_test::workedExampleTagsLE();
    std::vector<uint8> otherTags = localTags;
    // Byte 52 is the first letter of the second collection's name: 48 + 4. The sizes stay equal,
    // so only the id can tell this tree from the example.
    otherTags[52] = 'D';
    struct Case {
        const char* what;
        std::vector<uint8>* localArea;  // null: this root has no tag area or id
        std::vector<uint8> blob;
        uint32 rc;
    };
    const Case cases[] = {
        {"same id", &localTags, example, 0},
        {"other id", &otherTags, example, 0x80000002u},
        {"blob without id", &localTags, noId, 0x80000002u},
        {"no local id: sizes compared", nullptr, example, 0x80000002u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CollectionTagInfo info;
        if (c.localArea != nullptr) {
            // Without this step info has neither tags nor id. The last case then compares sizes,
            // and the blob's 128 and 8 do not match an empty root.
            ASSERT_EQ(info.joint(c.localArea->data(), 128), 0u);
        }
        ExactInput input(c.blob);
        uint8 const* data = nullptr;
        uint32 dataSize = 0;
        // Passing null for the tags means that the caller relies on its own layout to read the
        // data, so the blob has to match it or the call is refused.
        EXPECT_EQ(info.readImportFilterData(nullptr, nullptr, &data, &dataSize, nullptr, input.data(), input.size()),
                  c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(data, input.data() + 216);
            EXPECT_EQ(dataSize, 8u);
        }
        // Asked for the tags, no identity is required.
        uint8 const* tags = nullptr;
        uint8 order = 9;
        EXPECT_EQ(info.readImportFilterData(&tags, nullptr, &data, &dataSize, &order, input.data(), input.size()), 0u);
        EXPECT_EQ(tags, input.data() + 88);
        EXPECT_EQ(order, 0u);
        EXPECT_EQ(input.bytes(), c.blob);
    }
    CollectionTagInfo info;
    uint8 const* data = reinterpret_cast<uint8 const*>(1);
    uint32 dataSize = 5;
    // A null blob of length 0 is a valid request for no filter data. The outputs must be cleared,
    // which the odd starting values 1 and 5 make visible.
    EXPECT_EQ(info.readImportFilterData(nullptr, nullptr, &data, &dataSize, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(dataSize, 0u);
}

TEST_F(MmsBlob, SingleTagReadsTable) {
    const std::vector<uint8> tags = MMS_test::workedExampleTagsLE();
    struct Case {
        const char* what;
        size_t at;
        uint32 length;
        bool collection;
        bool swap;
        uint32 rc;
    };
    const Case cases[] = {
        {"COL", 48, 48, true, false, 0},
        {"COL swapped", 48, 80, true, true, 0},
        {"COL short", 48, 47, true, false, 0x80000002u},
        {"COL on a PR", 96, 32, true, false, 0x80000002u},
        {"PR", 96, 32, false, false, 0},
        {"PR swapped", 96, 32, false, true, 0},
        {"PR short", 96, 31, false, false, 0x80000002u},
        {"PR on a COL", 48, 32, false, false, 0x80000002u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The input is cut to exactly the given length, so 47 and 31 each fall one byte short of a
        // whole tag.
        ExactInput input(std::vector<uint8>(tags.begin() + c.at, tags.begin() + c.at + c.length));
        if (c.collection) {
            MMS::T_COLLECTION_TAG out;
            ASSERT_EQ(CollectionTagInfo::readCollTagInfo(&out, input.data(), input.size(), c.swap), c.rc);
            if (c.rc == 0) {
                // A swap turns 32, 0x00000020, into 0x20000000. The fixture is already in host
                // order, so swapped numbers prove that the flag was followed.
                EXPECT_EQ(out.prmTagsSize, c.swap ? 0x20000000u : 32u);
                EXPECT_EQ(out.channels, c.swap ? 0x02000000u : 2u);
            }
        } else {
            MMS::T_PARAMETER_TAG out;
            ASSERT_EQ(CollectionTagInfo::readPrmTagInfo(&out, input.data(), input.size(), c.swap), c.rc);
            if (c.rc == 0) {
                // These two are 16-bit fields, so 0x0004 becomes 0x0400. The type class below is a
                // single byte and reads 3 either way.
                EXPECT_EQ(out.elementSize, c.swap ? 0x0400u : 4u);
                EXPECT_EQ(out.count, c.swap ? 0x0100u : 1u);
                EXPECT_EQ(out.typeClass, 3u);
            }
        }
    }
}

TEST_F(MmsBlob, SubtreeCopiesAndComparisons) {
    const std::vector<uint8> tags = MMS_test::workedExampleTagsLE();
    uint32 size = 0;
    ASSERT_EQ(CollectionTagInfo::getCollectionTagSize(&size, tags.data(), 0), 0u);
    // The size of a subtree is its own tag plus both size fields: 48 + 0 + 80 for R, and 48 + 32 +
    // 0 for C. Offset 96 holds a parameter tag and is refused.
    EXPECT_EQ(size, 128u);
    ASSERT_EQ(CollectionTagInfo::getCollectionTagSize(&size, tags.data(), 48), 0u);
    EXPECT_EQ(size, 80u);
    EXPECT_EQ(CollectionTagInfo::getCollectionTagSize(&size, tags.data(), 96), 0x80000001u);
    EXPECT_EQ(CollectionTagInfo::getCollectionTagSize(nullptr, tags.data(), 0), 0x80000002u);
    EXPECT_NE(CollectionTagInfo::getParameterTag(const_cast<uint8*>(tags.data()), 96), nullptr);
    EXPECT_EQ(CollectionTagInfo::getCollectionTag(const_cast<uint8*>(tags.data()), 96), nullptr);

    std::vector<uint8> copy(80);
    std::vector<uint8> moved = tags;
    moved[48 + 36] = 12;  // a data offset
    // With the last argument 1, the copy becomes a root of its own: the data offset 12 becomes 0
    // and the 2 channels become 1. With 0 the channel count is kept.
    ASSERT_EQ(CollectionTagInfo::getCollectionTags(copy.data(), moved.data(), 48, 1), 0u);
    EXPECT_EQ(le32(copy, 36), 0u);
    EXPECT_EQ(le32(copy, 44), 1u);
    ASSERT_EQ(CollectionTagInfo::getCollectionTags(copy.data(), moved.data(), 48, 0), 0u);
    EXPECT_EQ(le32(copy, 44), 2u);

    // The copy comes from tags with another data offset and still matches, so a subtree's place in
    // the data pool does not count as a difference.
    EXPECT_TRUE(CollectionTagInfo::isChildTagMemcmp(tags.data(), 48, copy.data(), 80));
    EXPECT_FALSE(CollectionTagInfo::isChildTagMemcmp(tags.data(), 48, copy.data(), 79));
    // Byte 100 is the element size of P: 96 + 4. The copy starts at byte 48, hence the
    // subtraction.
    copy[100 - 48] = 8;
    EXPECT_FALSE(CollectionTagInfo::isChildTagMemcmp(tags.data(), 48, copy.data(), 80));
    EXPECT_TRUE(CollectionTagInfo::isChildPrmTagMemcmp(tags.data(), 48, tags.data() + 96, 32));
    EXPECT_FALSE(CollectionTagInfo::isChildPrmTagMemcmp(tags.data(), 48, copy.data() + 48, 32));
    // P lies below C, not directly below R, so it is not found among R's own parameters.
    EXPECT_FALSE(CollectionTagInfo::isChildPrmTagMemcmp(tags.data(), 0, tags.data() + 96, 32));

    EXPECT_TRUE(CollectionTagInfo::isSameImportDataType(tags.data() + 96, MMS::MMS_TYPE_FLOAT));
    EXPECT_FALSE(CollectionTagInfo::isSameImportDataType(tags.data() + 96, MMS::MMS_TYPE_S32));
    // The low byte counts as well as the high one: 772 is 0x304 and gives class 3, while 0x305
    // with the same high byte gives 0, the answer for an unknown type.
    const std::pair<uint32, uint8> classes[] = {{1, 1}, {2, 1}, {4, 1}, {256, 2}, {257, 2}, {258, 2},
                                                {260, 2}, {772, 3}, {513, 0}, {3, 0}, {0x305, 0}};
    for (auto const& c : classes) EXPECT_EQ(CollectionTagInfo::dataTypeConverter(c.first), c.second) << c.first;
}

TEST_F(MmsBlob, TagAreaLifecycle) {
    MMS_test::TestSharedMemory area;
    MMS::SharedMemWrapper memory(&area);
    CollectionTagInfo info;
    const std::vector<uint8> tags = MMS_test::workedExampleTagsLE();
    char id[36];
    EXPECT_EQ(info.createMemoryArea(&memory, 0), 0x80000001u);
    EXPECT_EQ(info.createMemoryArea(nullptr, 8), 0x80000001u);
    // The failed allocation must leave info without an area, so that the restore further down can
    // succeed on the same object.
    area.failAllocation(1);
    EXPECT_EQ(info.restore(&memory, tags.data(), 128), 0x80000003u);
    EXPECT_EQ(info.restore(&memory, nullptr, 128), 0x80000002u);
    EXPECT_EQ(info.restore(nullptr, tags.data(), 128), 0x80000001u);
    ASSERT_EQ(info.restore(&memory, tags.data(), 128), 0u);
    ASSERT_EQ(info.getUuid(id), 0u);
    EXPECT_EQ(std::string(id, 32), kExampleId);
    EXPECT_TRUE(info.isSameUuid(id));
    // An area is already held after restore, so joining another one is refused instead of
    // replacing the first.
    EXPECT_EQ(info.joint(const_cast<uint8*>(tags.data()), 128), 0x80000001u);
    ASSERT_EQ(info.createMemoryArea(&memory, 64), 0u);  // the restored area is freed first
    EXPECT_EQ(area.liveBytes(), 64u);
    EXPECT_EQ(info.getTagInfoSize(), 64u);
    for (uint32 i = 0; i < 64; ++i) ASSERT_EQ(info.getTagInfoPointer()[i], 0u);
    EXPECT_EQ(info.createMD5(), 0u);
    EXPECT_EQ(info.releaseMemoryPool(nullptr), 0x80000001u);
    EXPECT_EQ(info.releaseMemoryPool(&memory), 0u);
    EXPECT_EQ(area.liveBytes(), 0u);
    EXPECT_EQ(info.getTagInfoPointer(), nullptr);
    // With the area gone, createMD5 still succeeds but leaves an empty id, which is what the next
    // check relies on.
    ASSERT_EQ(info.createMD5(), 0u);
    ASSERT_EQ(info.getUuid(id), 0u);
    EXPECT_FALSE(info.isSameUuid(id));  // empty ids are never the same

    info.setProjectName(std::string(30, 'n').c_str());
    info.setProjectVersion("1.2.3.4.5.6.7.8");
    char name[24];
    char version[12];
    ASSERT_EQ(info.getProjectName(name), 0u);
    ASSERT_EQ(info.getProjectVersion(version), 0u);
    // Of 30 letters 23 are kept, because the last byte of the 24-byte field stays zero. The
    // version keeps 11 characters of its 12-byte field in the same way.
    EXPECT_EQ(std::string(name, 24), std::string(23, 'n') + '\0');
    EXPECT_EQ(std::string(version, 12), std::string("1.2.3.4.5.6") + '\0');
    info.setProjectName(nullptr);
    ASSERT_EQ(info.getProjectName(name), 0u);
    EXPECT_EQ(std::string(name, 24), std::string(24, '\0'));
    EXPECT_EQ(info.getProjectName(nullptr), 0x80000002u);
}

TEST_F(MmsBlob, ConversionNeedsAWholeCollectionTag) {
    std::vector<uint8> tags = MMS_test::workedExampleTagsLE();
    std::vector<uint8> data = MMS_test::workedExampleData();
    // 40 bytes are less than the 48 of one collection tag, so the call is refused before any
    // number in the tag is used.
    EXPECT_EQ(CollectionTagInfo::endianCnvOfImportData(tags.data(), 40, data.data(), 8, 2), 0x80000001u);
    EXPECT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), 40, data.data(), 8, 2), 0x80000001u);
    // Host order asks for nothing.
    EXPECT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), 40, data.data(), 8, 0), 0u);
    // Too little data for the blocks: refused, nothing changed.
    EXPECT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), 128, data.data(), 7, 2), 0x80000002u);
    EXPECT_EQ(tags, MMS_test::workedExampleTagsLE());
    EXPECT_EQ(data, MMS_test::workedExampleData());
    EXPECT_TRUE(CollectionTagInfo::isEndianConvert(2));
    EXPECT_FALSE(CollectionTagInfo::isEndianConvert(1));
    EXPECT_FALSE(CollectionTagInfo::isEndianConvert(0));
    EXPECT_FALSE(CollectionTagInfo::isEndianConvert(3));
}

// More separate runs of swapped elements than one planning pass holds: every word is swapped once,
// in every channel, and no byte beside them.
TEST_F(MmsBlob, ManyRunsInOneCollection) {
    MMS_test::TestCollection top{"Top", 2, {}, {}};
    for (int i = 0; i < 150; ++i) {
        top.params.push_back({"w" + std::to_string(i), MMS::MMS_TYPE_U16, 1, 0});
        top.params.push_back({"b" + std::to_string(i), MMS::MMS_TYPE_U8, 1, 0});
    }
    uint32 dataSize = 0;
    std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
    // A word and a byte take 3 bytes without padding, so 150 pairs fill 450 bytes per channel, and
    // two channels make 900.
    ASSERT_EQ(dataSize, 900u);
    std::vector<uint8> data(dataSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8(i);
    std::vector<uint8> expected = data;
    // Each word starts at a multiple of 3 and the byte after it must stay. Since 450 is divisible
    // by 3, the same step carries on into the second channel.
    for (size_t at = 0; at < expected.size(); at += 3) std::swap(expected[at], expected[at + 1]);
    ASSERT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), uint32(tags.size()), data.data(), dataSize, 2), 0u);
    EXPECT_EQ(data, expected);
}

// Runs long enough for the wide swaps and their tails: every element reversed on its own.
TEST_F(MmsBlob, ElementRunsOfEverySize) {
    struct Case {
        uint32 type;
        uint16 count;
        uint16 size;
    };
    const Case cases[] = {{MMS::MMS_TYPE_U16, 5, 2}, {MMS::MMS_TYPE_S16, 8, 2}, {MMS::MMS_TYPE_S32, 3, 4},
                          {MMS::MMS_TYPE_FLOAT, 4, 4}, {MMS::MMS_TYPE_U32, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " x" + std::to_string(c.count));
        // The single byte behind the run acts as a guard: a swap that reaches past the last
        // element would change it.
        MMS_test::TestCollection top{"Top", 1, {{"a", c.type, c.count, 0}, {"b", MMS::MMS_TYPE_U8, 1, 0}}, {}};
        uint32 dataSize = 0;
        std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
        ASSERT_EQ(dataSize, uint32(c.count) * c.size + 1);
        std::vector<uint8> data(dataSize);
        // Counting from 1 gives each byte its own value, so a swap across two elements cannot look
        // like a correct one.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8(i + 1);
        std::vector<uint8> expected = data;
        for (size_t e = 0; e < c.count; ++e) {
            std::reverse(expected.begin() + e * c.size, expected.begin() + (e + 1) * c.size);
        }
        ASSERT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), uint32(tags.size()), data.data(), dataSize, 2),
                  0u);
        EXPECT_EQ(data, expected);
    }
    // Eight-byte elements only come from other writers: a class-1 tag of element size 8.
    std::vector<uint8> tags(80);
    // One 48-byte tag and one 32-byte tag fill the 80 bytes, and the block size 24 is three
    // elements of 8 bytes. The element size must come from the tag, since the type class alone
    // would suggest at most 4.
    ASSERT_EQ(CollectionTagInfo::appendCollectionTag(&tags[0], "Top", 32, 0, 0, 24, 1), 0u);
    ASSERT_EQ(CollectionTagInfo::appendParameterTag(&tags[48], "q", 8, 3, MMS::MMS_TYPE_S32), 0u);
    std::vector<uint8> data(24);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8(i);
    std::vector<uint8> expected = data;
    for (size_t e = 0; e < 3; ++e) std::reverse(expected.begin() + e * 8, expected.begin() + (e + 1) * 8);
    ASSERT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), 80, data.data(), 24, 2), 0u);
    EXPECT_EQ(data, expected);
}
