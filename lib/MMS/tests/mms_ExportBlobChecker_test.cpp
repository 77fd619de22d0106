// The blob checker against mutations of the worked example, in both byte orders: every malformed
// blob is refused before a byte of it changes.
#include "mms_CollectionTagInfo.h"
#include "mms_CommonFunction.h"
#include "mms_ExportBlobChecker.h"
#include "mms_TestBlobs.h"
#include "mms_TestInput.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using MMS::CollectionTagInfo;
using MMS_test::ExactInput;
using MMS_test::TestCollection;

namespace {

// Offsets in the worked example's blob.
constexpr size_t kTop = 88;
// A COL record takes 48 bytes and a PR record 32. The child follows at 88 + 48 = 136, its
// parameter at 136 + 48 = 184, and the tags end at 184 + 32 = 216, where the 8 data bytes begin.
constexpr size_t kChild = 136;
constexpr size_t kParam = 184;

// Writes a u32 or u16 in the blob's own order.
struct Patch {
    std::vector<uint8>& blob;
    bool big;
    void u32(size_t at, uint32 v) {
        // i counts from the low byte of v: 81 becomes 51 00 00 00 (hex) in LIT and 00 00 00 51 in
        // BIG, whatever the host's order. The offset isn't checked, so at + 3 must lie inside the
        // blob.
        for (int i = 0; i < 4; ++i) blob[at + (big ? 3 - i : i)] = uint8(v >> (8 * i));
    }
    void u16(size_t at, uint16 v) {
        for (int i = 0; i < 2; ++i) blob[at + (big ? 1 - i : i)] = uint8(v >> (8 * i));
    }
};

std::vector<uint8> blobOf(TestCollection const& top, uint8 order) {
    uint32 dataSize = 0;
    const std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
    std::vector<uint8> data(dataSize);
    // 7 is odd, so the values repeat only after 256 bytes; within that span a moved or unswapped
    // element shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8(i * 7);
    return MMS_test::makeBlob(tags, data, order);
}

// Builds the chain from the top down: L3 holds L2, which holds L1, the one without a child. Each
// level has the same channel count, so channel passes multiply with depth.
TestCollection chain(uint32 levels, uint32 channels, bool withParam) {
    TestCollection c{"L" + std::to_string(levels), channels, {}, {}};
    if (withParam) c.params.push_back({"p", MMS::MMS_TYPE_U16, 1, 0});
    if (levels > 1) c.children.push_back(chain(levels - 1, channels, withParam));
    return c;
}

// Hands back the input's bytes as they are after the call, so the caller can tell whether a
// refused blob was changed.
uint32 readImport(std::vector<uint8> const& blob, std::vector<uint8>* after) {
    ExactInput input(blob);
    CollectionTagInfo info;
    const uint32 rc =
        info.readImportData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, input.data(), input.size());
    *after = input.bytes();
    return rc;
}

class MmsChecker : public ::testing::Test {
protected:
    void SetUp() override {
        if (MMS::CommonFunction::isBigEndian()) GTEST_SKIP() << "little-endian fixtures";
    }
};

} // namespace

TEST_F(MmsChecker, MalformedBlobsTable) {
    struct Case {
        const char* what;
        std::function<void(Patch&)> mutate;
    };
    // The good blob has header size h = 88, tag size T = 128 in field 80 and data size D = 8 in
    // field 84. D = 9 needs 88 + 128 + 9 = 225 of 224 bytes. The wrapping cases aim at 32-bit
    // results: 0xFFFFFFF0 + 0x20 gives 0x10, and 0x80000000 bytes times 2 channels gives 0, both
    // of which would seem to fit. In a COL record field 28 is the size of the parameters, 32 that
    // of the children, 36 the block's offset, 40 its size per channel and 44 the channel count.
    const Case cases[] = {
        {"magic", [](Patch& p) { p.blob[1] = 'X'; }},
        {"order tag", [](Patch& p) { p.blob[5] = 'X'; }},
        {"h = 7", [](Patch& p) { p.blob[3] = 7; }},
        {"h > length", [](Patch& p) { p.blob[3] = 230; }},
        {"h = 40: sizes read as 0", [](Patch& p) { p.blob[3] = 40; }},
        {"T + D past the length", [](Patch& p) { p.u32(84, 9); }},
        {"T + D wrapping", [](Patch& p) { p.u32(80, 0xFFFFFFF0u), p.u32(84, 0x20); }},
        {"T = 40", [](Patch& p) { p.u32(80, 40); }},
        {"COL size byte 0", [](Patch& p) { p.blob[kTop + 3] = 0; }},
        {"COL size byte 47", [](Patch& p) { p.blob[kChild + 3] = 47; }},
        {"COL size byte 49", [](Patch& p) { p.blob[kChild + 3] = 49; }},
        {"COL magic", [](Patch& p) { p.blob[kChild] = 'X'; }},
        {"PR size byte 0", [](Patch& p) { p.blob[kParam + 2] = 0; }},
        {"PR magic", [](Patch& p) { p.blob[kParam + 1] = 'X'; }},
        {"field 28 = 33", [](Patch& p) { p.u32(kChild + 28, 33); }},
        {"field 28 = 33, the sizes kept whole", [](Patch& p) { p.u32(kChild + 28, 33), p.u32(kTop + 32, 81); }},
        {"children one byte short", [](Patch& p) { p.u32(kTop + 32, 79); }},
        {"children one byte long", [](Patch& p) { p.u32(kTop + 32, 81); }},
        {"65536 channels", [](Patch& p) { p.u32(kChild + 44, 65536); }},
        {"top block past the data area", [](Patch& p) { p.u32(kTop + 40, 9); }},
        {"child block past its parent's", [](Patch& p) { p.u32(kChild + 40, 5); }},
        {"child offset past its parent's block", [](Patch& p) { p.u32(kChild + 36, 1); }},
        {"child offset wrapping", [](Patch& p) { p.u32(kChild + 36, 0xFFFFFFFCu); }},
        {"channels wrapping the block", [](Patch& p) { p.u32(kChild + 40, 0x80000000u), p.u32(kChild + 44, 2); }},
        {"parameters past their block", [](Patch& p) { p.u16(kParam + 6, 2); }},
        {"wider elements past their block", [](Patch& p) { p.u16(kParam + 4, 8); }},
    };
    for (bool big : {false, true}) {
        const std::vector<uint8> good = MMS_test::workedExampleBlob(big ? 2 : 0);
        std::vector<uint8> after;
        ASSERT_EQ(MMS::checkExportBlob(good.data(), uint32(good.size()), nullptr), 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (big ? " (BIG)" : " (LIT)"));
            std::vector<uint8> blob = good;
            Patch patch{blob, big};
            c.mutate(patch);
            ExactInput input(blob);
            MMS::ExportBlobView view;
            std::memset(&view, 0x5A, sizeof view);
            EXPECT_EQ(MMS::checkExportBlob(input.data(), input.size(), &view), 0x80000002u);
            EXPECT_EQ(view.order, 0x5Au);  // the view is written only for a blob that passes
            // Both import readers must give the same refusal as the checker, and before anything
            // is swapped in place.
            EXPECT_EQ(readImport(blob, &after), 0x80000002u);
            EXPECT_EQ(after, blob);
            uint8 const* tags = nullptr;
            CollectionTagInfo info;
            EXPECT_EQ(info.readImportFilterData(&tags, nullptr, nullptr, nullptr, nullptr, input.data(), input.size()),
                      0x80000002u);
        }
    }
}

TEST_F(MmsChecker, PassingBlobsAndTheirView) {
    for (uint8 order : {uint8(0), uint8(2)}) {
        std::vector<uint8> blob = MMS_test::workedExampleBlob(order);
        blob.insert(blob.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // a linked field's link data
        ExactInput input(blob);
        MMS::ExportBlobView view;
        // The input has 228 bytes but h + T + D is 88 + 128 + 8 = 224: bytes behind the data area
        // are allowed.
        ASSERT_EQ(MMS::checkExportBlob(input.data(), input.size(), &view), 0u);
        EXPECT_EQ(view.order, order);
        EXPECT_EQ(view.headerSize, 88u);
        EXPECT_EQ(view.tags, input.data() + 88);
        EXPECT_EQ(view.tagSize, 128u);
        EXPECT_EQ(view.data, input.data() + 216);
        EXPECT_EQ(view.dataSize, 8u);
        // The view's header is in host order, so a BIG blob also shows 128 and "LIT" here. The
        // blob's own order survives in view.order, while view.tags and view.data point into the
        // input, which stays as it was.
        EXPECT_EQ(view.header.tagSize, 128u);
        EXPECT_EQ(std::memcmp(view.header.endian, "LIT", 4), 0);
        EXPECT_EQ(input.bytes(), blob);
    }
}

TEST_F(MmsChecker, AtMostSixteenLevels) {
    for (uint32 levels : {16u, 17u}) {
        for (uint8 order : {uint8(0), uint8(2)}) {
            SCOPED_TRACE(std::to_string(levels) + " levels, order " + std::to_string(order));
            TestCollection top = chain(levels, 1, true);
            uint32 dataSize = 0;
            std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
            std::vector<uint8> data(dataSize, 0x11);
            const uint32 expected = levels <= 16 ? 0u : 0x80000002u;
            EXPECT_EQ(MMS::checkExportAreas(tags.data(), uint32(tags.size()), dataSize, false), expected);
            // The copy is taken before the conversion, which works on the tags in place. At 17
            // levels it must refuse before the first swap, as half-converted tags would fit
            // neither order.
            const std::vector<uint8> before = tags;
            EXPECT_EQ(CollectionTagInfo::endianCnvOfExportData(tags.data(), uint32(tags.size()), data.data(),
                                                               dataSize, 2),
                      expected);
            if (expected != 0) {
                EXPECT_EQ(tags, before);
            }
        }
    }
}

TEST_F(MmsChecker, ChannelCountLimit) {
    for (uint32 channels : {65535u, 65536u}) {
        // E has no parameters, so its channels take no data: 65536 is refused for the count
        // itself, not for running out of bytes.
        TestCollection top{"T", 1, {}, {{"E", channels, {}, {}}}};
        uint32 dataSize = 0;
        const std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
        EXPECT_EQ(MMS::checkExportAreas(tags.data(), uint32(tags.size()), dataSize, false),
                  channels <= 65535 ? 0u : 0x80000002u)
            << channels;
    }
}

TEST_F(MmsChecker, OneTopCollectionAndNoOverlappingBlocks) {
    // A second top-level "COL" behind the first.
    std::vector<uint8> blob = MMS_test::workedExampleBlob(0);
    std::vector<uint8> extra(48, 0);
    ASSERT_EQ(CollectionTagInfo::appendCollectionTag(extra.data(), "X", 0, 0, 0, 0, 0), 0u);
    blob.insert(blob.begin() + 216, extra.begin(), extra.end());
    // T grows from 128 to 128 + 48 = 176 so that the sizes still add up; what is left to refuse is
    // the second collection at the top level.
    Patch{blob, false}.u32(80, 176);
    EXPECT_EQ(MMS::checkExportBlob(blob.data(), uint32(blob.size()), nullptr), 0x80000002u);

    // A child whose blocks start inside its parent's parameters, or inside its elder sibling's.
    TestCollection top{"T", 1, {{"w", MMS::MMS_TYPE_U32, 1, 0}}, {{"A", 2, {{"a", MMS::MMS_TYPE_U16, 1, 0}}, {}},
                                                                   {"B", 1, {{"b", MMS::MMS_TYPE_U16, 1, 0}}, {}}}};
    uint32 dataSize = 0;
    const std::vector<uint8> tags = MMS_test::layoutTags(top, &dataSize);
    // 4 bytes for w, 2 channels of 2 bytes for A and 2 bytes for B: A's block starts at 4, B's at
    // 8.
    ASSERT_EQ(dataSize, 10u);
    ASSERT_EQ(MMS::checkExportAreas(tags.data(), uint32(tags.size()), dataSize, false), 0u);
    const size_t childA = 48 + 32;
    const size_t childB = childA + 48 + 32;
    struct Case {
        size_t at;
        uint32 offset;
        uint32 rc;
    };
    // Offset 3 would share a byte with w, and 7 one with A's second channel, which takes bytes 6
    // and 7. Both moved blocks still end inside the 10 bytes, so a check of the bounds alone would
    // pass them.
    const Case cases[] = {{childA, 4, 0}, {childA, 3, 0x80000002u}, {childB, 8, 0}, {childB, 7, 0x80000002u}};
    for (const Case& c : cases) {
        std::vector<uint8> moved = tags;
        Patch{moved, false}.u32(c.at + 36, c.offset);
        EXPECT_EQ(MMS::checkExportAreas(moved.data(), uint32(moved.size()), dataSize, false), c.rc)
            << c.at << " at " << c.offset;
    }
}

// Six nested empty collections of 65535 channels each would make 65535^6 channel passes; their
// blocks are empty, so the conversion never walks a channel. A regression hangs here.
TEST_F(MmsChecker, EmptyCollectionsConvertWithoutChannelPasses) {
    // A word beside them, so the data walk runs at all.
    TestCollection top{"Top", 1, {{"w", MMS::MMS_TYPE_U16, 1, 0}}, {chain(6, 65535, false)}};
    std::vector<uint8> big = blobOf(top, 2);
    ASSERT_EQ(big.size(), 88u + 7 * 48 + 32 + 2);
    ExactInput input(big);
    CollectionTagInfo info;
    uint8* tags = nullptr;
    uint8* data = nullptr;
    uint32 tagSize = 0;
    uint32 dataSize = 0;
    uint8 order = 0;
    // The read reports where the areas are and which order they are in, but leaves them
    // unconverted; the conversion that follows needs all five values.
    ASSERT_EQ(info.readImportData(nullptr, &tags, &tagSize, &data, &dataSize, &order, input.data(), input.size()), 0u);
    ASSERT_EQ(dataSize, 2u);
    ASSERT_EQ(CollectionTagInfo::endianCnvOfImportData(tags, tagSize, data, dataSize, order), 0u);
    uint32 unused = 0;
    EXPECT_EQ(MMS_test::layoutTags(top, &unused), std::vector<uint8>(tags, tags + tagSize));
    EXPECT_EQ(data[0], 0u);  // blobOf fills byte i with i * 7: the word is back in host order
    EXPECT_EQ(data[1], 7u);
}

TEST_F(MmsChecker, ConversionRoundTripOfAMixedTree) {
    // Elements of different widths stand side by side, so a wrong width or step spoils what
    // follows. In has 2 channels in each of Ch's 3, so its parameters occur 3 * 2 = 6 times in the
    // data.
    TestCollection top{"Top",
                       1,
                       {{"b", MMS::MMS_TYPE_BIT, 5, 0}, {"f", MMS::MMS_TYPE_FLOAT, 3, 0}},
                       {{"Ch", 3,
                         {{"s", MMS::MMS_TYPE_S16, 2, 0}, {"t", MMS::MMS_TYPE_STRING, 1, 7}, {"u", MMS::MMS_TYPE_U32, 1, 0}},
                         {{"In", 2, {{"x", MMS::MMS_TYPE_BIT, 9, 0}, {"y", MMS::MMS_TYPE_S8, 3, 0}}, {}}}}}};
    const std::vector<uint8> host = blobOf(top, 0);
    std::vector<uint8> converted = blobOf(top, 2);
    ASSERT_EQ(converted.size(), host.size());
    EXPECT_NE(converted, host);
    CollectionTagInfo info;
    uint8* tags = nullptr;
    uint8* data = nullptr;
    uint32 tagSize = 0;
    uint32 dataSize = 0;
    uint8 order = 0;
    ASSERT_EQ(info.readImportData(nullptr, &tags, &tagSize, &data, &dataSize, &order, converted.data(),
                                  uint32(converted.size())),
              0u);
    // The pointers lead into converted itself, so the swap changes that vector in place.
    ASSERT_EQ(CollectionTagInfo::endianCnvOfImportData(tags, tagSize, data, dataSize, order), 0u);
    // Only the id differs: it names the swapped tags.
    std::memcpy(&converted[44], &host[44], 36);
    // The whole blob is compared, header included, though the conversion was given only tags and
    // data: the header has to be in host order once readImportData returns. The copied id covers
    // bytes 44 to 79, so T and D at 80 and 84 are still compared.
    EXPECT_EQ(converted, host);
}

TEST_F(MmsChecker, DumpRecordRule) {
    std::vector<uint8> dump(32 + 10, 0);
    std::memcpy(dump.data(), "MDR", 3);
    struct Case {
        uint8 sizeByte;
        uint32 blobSize;
        uint32 length;
        uint32 rc;
        uint32 next;
    };
    // A record passes if its size byte is at least 32 and size byte plus blob size stay within the
    // length; the next record starts at that sum. A longer header is allowed: 40 + 2 = 42.
    // 0xFFFFFFFF + 32 would wrap to 31 in 32 bits and seem to fit.
    const Case cases[] = {
        {32, 10, 42, 0, 42},
        {32, 11, 42, 0x80000002u, 0},
        {40, 2, 42, 0, 42},
        {31, 0, 42, 0x80000002u, 0},
        {0, 0, 42, 0x80000002u, 0},
        {32, 0xFFFFFFFFu, 42, 0x80000002u, 0},
        {32, 0, 31, 0x80000002u, 0},
    };
    for (const Case& c : cases) {
        dump[3] = c.sizeByte;
        Patch{dump, false}.u32(28, c.blobSize);
        ExactInput input(std::vector<uint8>(dump.begin(), dump.begin() + c.length));
        uint32 next = 0;
        uint32 blobOffset = 0;
        EXPECT_EQ(MMS::checkDumpRecord(input.data(), input.size(), 0, false, nullptr, &blobOffset, nullptr, &next),
                  c.rc)
            << int(c.sizeByte) << "/" << c.blobSize;
        if (c.rc == 0) {
            EXPECT_EQ(next, c.next);
            EXPECT_EQ(blobOffset, c.sizeByte);
        }
    }
    // An offset already past the end is refused too; in unsigned arithmetic 42 - 43 would wrap to
    // a huge remaining length.
    EXPECT_EQ(MMS::checkDumpRecord(dump.data(), 42, 43, false, nullptr, nullptr, nullptr, nullptr), 0x80000002u);
}
