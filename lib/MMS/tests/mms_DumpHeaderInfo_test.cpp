// Dump headers in both orders, and finding a root's record without ever walking past the data.
#include "mms_CommonFunction.h"
#include "mms_DumpHeaderInfo.h"
#include "mms_TestBlobs.h"
#include "mms_TestInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using MMS::DumpHeaderInfo;
using MMS_test::ExactInput;

namespace {

// The two records hold the same blob and differ only in name. With 224-byte blobs the first record
// starts at 48, the second at 48 + 32 + 224 = 304, and the dump ends at 560.
std::vector<uint8> twoRootDump(uint8 order) {
    return MMS_test::makeDump({{"First", MMS_test::workedExampleBlob(order)},
                               {"Second", MMS_test::workedExampleBlob(order)}},
                              order);
}

class MmsDump : public ::testing::Test {
protected:
    void SetUp() override {
        // Expected values such as "LIT" for headers in host order hold on a little-endian host
        // only; a skip in SetUp keeps the test body from running.
        if (MMS::CommonFunction::isBigEndian()) GTEST_SKIP() << "little-endian fixtures";
    }
};

} // namespace

TEST_F(MmsDump, HeadersWrittenAndReadInBothOrders) {
    struct Case {
        uint8 order;
        const char* tag;
        uint8 reported;
        uint8 countByte44;
        uint8 countByte47;
        uint8 sizeByte28;  // the first root header's field 28, first byte
    };
    // Orders 0 and 1 both give a LIT dump that reads back as 0; only 2 gives BIG. The count 2
    // fills bytes 44 to 47, so its low byte is at 44 in LIT and at 47 in BIG. The blob size 224
    // fits one byte, so byte 28 of the root header is 224 in LIT and 0 in BIG.
    const Case cases[] = {
        {0, "LIT", 0, 2, 0, 224},
        {1, "LIT", 0, 2, 0, 224},
        {2, "BIG", 2, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.order));
        const std::vector<uint8> dump = twoRootDump(c.order);
        ASSERT_EQ(dump.size(), 48u + 2 * (32 + 224));
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(dump.data()), 8), std::string("MDF\x30") + c.tag + '\0');
        EXPECT_EQ(dump[44], c.countByte44);
        EXPECT_EQ(dump[47], c.countByte47);
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(&dump[48]), 4), "MDR ");
        EXPECT_EQ(dump[48 + 28], c.sizeByte28);

        ExactInput input(dump);
        MMS::T_DUMP_FIELD_HEADER field;
        // No case reports 9, so a read that left the order unset would show.
        uint8 order = 9;
        ASSERT_EQ(DumpHeaderInfo::readFieldHeader(&field, &order, input.data(), input.size()), 0u);
        EXPECT_EQ(order, c.reported);
        EXPECT_EQ(field.rootCount, 2u);
        // The header is handed back in host order, tag included: even the BIG dump yields "LIT"
        // here, and only the separate order value still tells how the dump was written.
        EXPECT_EQ(std::memcmp(field.endian, "LIT", 4), 0);

        MMS::T_DUMP_ROOT_HEADER root;
        ASSERT_EQ(DumpHeaderInfo::readRootHeader(&root, input.data() + 48, 32, order), 0u);
        EXPECT_EQ(root.blobSize, 224u);
        EXPECT_STREQ(root.name, "First");

        uint8 const* record = nullptr;
        ASSERT_EQ(DumpHeaderInfo::searchRootHeader(&record, &root, input.data(), input.size(), 0, "Second",
                                                   MMS::MMS_ORDER_FROM_DUMP),
                  0u);
        EXPECT_EQ(record, input.data() + 48 + 32 + 224);
        EXPECT_EQ(root.blobSize, 224u);
        EXPECT_STREQ(root.name, "Second");
    }
}

TEST_F(MmsDump, SearchTable) {
    const std::vector<uint8> good = twoRootDump(2);
    std::vector<uint8> zeroStep = good;
    // Behind the copied field header there are only zeros. Such a record has a step of 0 + 0
    // bytes, so a walk that merely added the step would stay at offset 48 for good.
    std::vector<uint8> stuck(48 + 32, 0);
    std::memcpy(stuck.data(), good.data(), 48);  // field header, then a record of size byte 0 and blob 0
    std::vector<uint8> shortField = good;
    shortField[3] = 60;  // the field header claims bytes of the first record: records start there
    struct Case {
        const char* what;
        std::vector<uint8> dump;
        uint32 rootCount;
        const char* name;
        uint8 order;
        uint32 rc;
        long record;  // offset of the found record, -1 for none
    };
    // With a count of 0 a miss answers 0x80000007. In the dump cut to 559 bytes the second record
    // would end at 560, so it isn't found although its name is there. With order 0 the BIG size
    // 224 reads as 0xE0000000, and the step leaves the data.
    const Case cases[] = {
        {"first", good, 0, "First", 255, 0, 48},
        {"second", good, 2, "Second", 255, 0, 48 + 256},
        {"not found", good, 0, "Third", 255, 0x80000007u, -1},
        // Within the count a miss answers the last read's result; callers preset the outputs.
        {"not found within the count", good, 2, "Third", 255, 0, -1},
        {"count passed first", good, 1, "Second", 255, 0, -1},
        {"name compared on 24 characters", good, 0, "Secon", 255, 0x80000007u, -1},
        {"record past the end", std::vector<uint8>(good.begin(), good.end() - 1), 0, "Second", 255, 0x80000007u, -1},
        {"first record still there", std::vector<uint8>(good.begin(), good.end() - 1), 0, "First", 255, 0, 48},
        {"zero-step record, no count", stuck, 0, "First", 255, 0x80000007u, -1},
        {"explicit wrong order: sizes unreadable", good, 0, "Second", 0, 0x80000007u, -1},
        {"field header size byte past the first record", shortField, 0, "First", 255, 0x80000007u, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExactInput input(c.dump);
        uint8 const* record = nullptr;
        MMS::T_DUMP_ROOT_HEADER header;
        // The fill makes an untouched header recognisable: on a miss its size byte must still be
        // 0x33, even where the result is 0.
        std::memset(&header, 0x33, sizeof header);
        EXPECT_EQ(DumpHeaderInfo::searchRootHeader(&record, &header, input.data(), input.size(), c.rootCount, c.name,
                                                   c.order),
                  c.rc);
        if (c.record < 0) {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(header.size, 0x33u);
        } else {
            EXPECT_EQ(record, input.data() + c.record);
            EXPECT_STREQ(header.name, c.name);
        }
        EXPECT_EQ(input.bytes(), c.dump);
    }
    // Without a field header the caller's order is used from the first byte on.
    std::vector<uint8> records(good.begin() + 48, good.end());
    ExactInput bare(records);
    uint8 const* record = nullptr;
    MMS::T_DUMP_ROOT_HEADER header;
    EXPECT_EQ(DumpHeaderInfo::searchRootHeader(&record, &header, bare.data(), bare.size(), 0, "Second", 2), 0u);
    // Offsets count from the first byte given, so the second record is at 32 + 224 = 256 here, not
    // at 304.
    EXPECT_EQ(record, bare.data() + 256);
}

TEST_F(MmsDump, FieldHeaderReadsTable) {
    const std::vector<uint8> good = twoRootDump(0);
    std::vector<uint8> small = good;
    small[3] = 8;  // a header of 8 bytes: no root count
    std::vector<uint8> badTag = good;
    badTag[5] = 'X';
    std::vector<uint8> badMagic = good;
    badMagic[2] = 'R';
    std::vector<uint8> past(good.begin(), good.begin() + 40);
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        uint32 rc;
        uint32 count;
    };
    // An 8-byte header holds just the magic and the tag, so the read succeeds with a count of 0,
    // although byte 44 of the input still holds 2. The 40-byte input is shorter than the 48 bytes
    // its size byte claims, and 7 bytes can't hold the whole tag.
    const Case cases[] = {
        {"whole", good, 0, 2},
        {"8-byte header", small, 0, 0},
        {"order tag", badTag, 0x80000002u, 0},
        {"magic", badMagic, 0x80000002u, 0},
        {"size byte past the input", past, 0x80000002u, 0},
        {"7 bytes", std::vector<uint8>(good.begin(), good.begin() + 7), 0x80000002u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExactInput input(c.bytes);
        MMS::T_DUMP_FIELD_HEADER field;
        uint8 order = 0;
        EXPECT_EQ(DumpHeaderInfo::readFieldHeader(&field, &order, input.data(), input.size()), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(field.rootCount, c.count);
        }
    }
}

TEST_F(MmsDump, HeaderHelpers) {
    MMS::T_DUMP_FIELD_HEADER field;
    MMS::T_DUMP_ROOT_HEADER root;
    ASSERT_EQ(DumpHeaderInfo::prepareFieldHeader(&field), 0u);
    ASSERT_EQ(DumpHeaderInfo::prepareRootHeader(&root), 0u);
    EXPECT_EQ(DumpHeaderInfo::prepareFieldHeader(nullptr), 0x80000002u);
    EXPECT_EQ(DumpHeaderInfo::adjustEndian(&field, 3), 0x80000002u);
    EXPECT_EQ(DumpHeaderInfo::adjustEndian(&root, 3), 0x80000002u);
    EXPECT_EQ(std::string(field.productName, 24), std::string(24, '\0'));

    // Texts that are too long are cut, not refused, and a zero closes the field: 30 letters leave
    // 23 in the 24-byte name, and the 12-character version loses its last one.
    ASSERT_EQ(DumpHeaderInfo::setProductInfo(&field, std::string(30, 'p').c_str(), "V1.2.3.4.5.6"), 0u);
    EXPECT_EQ(std::string(field.productName, 24), std::string(23, 'p') + '\0');
    EXPECT_EQ(std::string(field.productVersion, 12), std::string("V1.2.3.4.5.") + '\0');

    field.rootCount = 3;
    ASSERT_EQ(DumpHeaderInfo::adjustEndian(&field, 2), 0u);
    // The bytes 03 00 00 00 become 00 00 00 03, which a little-endian host reads as 0x03000000.
    // swapEndian then turns both the count and the tag back.
    EXPECT_EQ(field.rootCount, 0x03000000u);
    EXPECT_EQ(std::memcmp(field.endian, "BIG", 4), 0);
    DumpHeaderInfo::swapEndian(&field);
    EXPECT_EQ(field.rootCount, 3u);
    EXPECT_EQ(std::memcmp(field.endian, "LIT", 4), 0);

    // The root header's magic is not looked at.
    std::vector<uint8> odd(32, 0);
    std::memcpy(odd.data(), "XYZ", 3);
    odd[3] = 32;
    odd[28] = 5;
    ExactInput input(odd);
    ASSERT_EQ(DumpHeaderInfo::readRootHeader(&root, input.data(), input.size(), 2), 0u);
    EXPECT_EQ(root.blobSize, 0x05000000u);
    // A length of 4 is enough although the size byte says 32: field 28 lies past the input and
    // reads as 0. With 3 bytes the size byte itself, at offset 3, is out of reach and the read is
    // refused.
    ASSERT_EQ(DumpHeaderInfo::readRootHeader(&root, input.data(), 4, 0), 0u);
    EXPECT_EQ(root.blobSize, 0u);
    EXPECT_EQ(DumpHeaderInfo::readRootHeader(&root, input.data(), 3, 0), 0x80000002u);
}
