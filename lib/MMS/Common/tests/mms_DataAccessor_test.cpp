// Reading and writing values in blobs: addresses, the bit layout, types, set categories, runs.
#include "mms_AccessorTestSupport.h"
#include "mms_DataAccessor.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MMS;
using namespace MMS_accessor_test;

namespace {

// Writes one value through an index address and returns the result code. The level count comes
// from idx alone, so ch must hold at least as many entries as idx, or the accessor is told to read
// past its end.
uint32 setFast(Bytes& blob, Vec idx, Vec ch, HVariant const& v,
               CATEGORY_SETTYPE cat = CATEGORY_SETTYPE_VALUE) {
    return DataAccessor::setPrmFast(v, blob.data(), uint32(blob.size()), nullptr, idx.data(), ch.data(),
                                    uint32(idx.size()), cat);
}

// Reads one value by string address, handing the result code back through rc. The address goes in
// with an explicit length, and an empty channel list becomes a null pointer with count 0. On an
// error the tests look at rc and ignore the returned value.
HVariant readStr(Bytes const& blob, char const* address, Vec ch, uint32* rc) {
    HVariant out;
    *rc = DataAccessor::getPrm(&out, blob.data(), uint32(blob.size()), nullptr, address,
                               uint32(std::strlen(address)), ch.empty() ? nullptr : ch.data(),
                               uint32(ch.size()));
    return out;
}

// Bit parameters share bytes with no padding between them. Parameter 0 takes bits 0 to 2,
// parameter 1 has seven elements from bit 3, and parameter 2 starts at bit 10. Element e of
// parameter 1 is therefore bit 3 + e of the data area: element 6 is bit 9, which is bit 1 of byte
// 1.
TEST(DataAccessor, BitsPackAcrossParametersAndBytes) {
    Bytes blob = smallBlob();
    for (uint32 e = 0; e < 3; ++e) {
        ASSERT_EQ(setFast(blob, {0}, {e}, HVariant(1u)), MMS_OK);
    }
    // Elements 0, 1 and 2 give 1 + 2 + 4 = 0x07, so the lowest bit of the byte is used first.
    EXPECT_EQ(dataOf(blob)[0], 0x07);
    ASSERT_EQ(setFast(blob, {1}, {0}, HVariant(1u)), MMS_OK); // bit 3 of byte 0
    ASSERT_EQ(setFast(blob, {1}, {6}, HVariant(1u)), MMS_OK); // bit 1 of byte 1
    ASSERT_EQ(setFast(blob, {2}, {0}, HVariant(1u)), MMS_OK); // bit 2 of byte 1
    EXPECT_EQ(dataOf(blob)[0], 0x0F);
    // Element 6 of parameter 1 adds 0x02 and parameter 2 adds 0x04. Bit 0 of this byte stays
    // clear, which is why element 5 (3 + 5 = bit 8) reads 0 below.
    EXPECT_EQ(dataOf(blob)[1], 0x06);
    ASSERT_EQ(setFast(blob, {3}, {0}, HVariant(0xBEEFu)), MMS_OK);
    EXPECT_EQ(mmsLoad16(dataOf(blob) + kW, false), 0xBEEF);
    uint32 rc = 0;
    HVariant v = readFast(blob, {1}, {6}, &rc);
    EXPECT_EQ(rc, MMS_OK);
    // A single bit comes back as an unsigned number, not as a type of its own.
    EXPECT_EQ(v.getType(), HVariant::UINT);
    EXPECT_EQ(v.toUInt32(), 1u);
    EXPECT_EQ(readFast(blob, {1}, {5}, &rc).toUInt32(), 0u);
    // Clearing one bit leaves its neighbours.
    ASSERT_EQ(setFast(blob, {1}, {0}, HVariant(0u), CATEGORY_SETTYPE_MASK), MMS_OK);
    EXPECT_EQ(dataOf(blob)[0], 0x07);
}

// The same stored byte 0xFF must read as -1 from a signed parameter and as 255 from an unsigned
// one. The bytes are planted directly in the data area, so the reads are checked without relying
// on the write path.
TEST(DataAccessor, SignedAndUnsignedReads) {
    Bytes blob = smallBlob();
    dataOf(blob)[kS + 1] = 0xFF;
    dataOf(blob)[kCol + kSub] = 0xFF; // Col[0]/Sub[0]/Z
    uint32 rc = 0;
    HVariant s = readFast(blob, {4}, {1}, &rc);
    EXPECT_EQ(rc, MMS_OK);
    EXPECT_EQ(s.getType(), HVariant::SINT);
    EXPECT_EQ(s.toInt32(), -1);
    // Three levels are walked here: channel 0 of Col, channel 0 of Sub, then element 0 of Z.
    HVariant u = readFast(blob, {7, 2, 0}, {0, 0, 0}, &rc);
    EXPECT_EQ(rc, MMS_OK);
    EXPECT_EQ(u.getType(), HVariant::UINT);
    EXPECT_EQ(u.toUInt32(), 255u);
}

// A value written by indices must be found by name, and the ways in which a string address can
// fail must each give their own result code.
TEST(DataAccessor, StringAddressesReachTheSameNodeAsFastOnes) {
    Bytes blob = smallBlob();
    ASSERT_EQ(setFast(blob, {7, 1}, {2, 1}, HVariant(-1234)), MMS_OK);
    uint32 rc = 0;
    // A leading slash makes the first name the root's, while without one the path starts below the
    // root. Repeated and trailing slashes are ignored, so all four spellings reach the same
    // element.
    for (char const* address : {"Col/Y", "/Top/Col/Y", "//Top//Col//Y/", "Col//Y"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(readStr(blob, address, {2, 1}, &rc).toInt32(), -1234);
        EXPECT_EQ(rc, MMS_OK);
    }
    // Another root name, an unknown name, a parameter on the way, too many channels.
    readStr(blob, "/Other/Col/Y", {2, 1}, &rc);
    EXPECT_EQ(rc, MMS_E_BADARG);
    readStr(blob, "Col/Nope", {2, 1}, &rc);
    EXPECT_EQ(rc, MMS_E_NOTFOUND);
    // W is a parameter and has nothing below it, so a path that goes on after it finds no node.
    readStr(blob, "W/Y", {0, 0}, &rc);
    EXPECT_EQ(rc, MMS_E_NOTFOUND);
    readStr(blob, "W", {0, 0}, &rc);
    EXPECT_EQ(rc, MMS_E_NOTFOUND);
    // Element index equal to the count; channel past the collection's count.
    readStr(blob, "S", {2}, &rc);
    EXPECT_EQ(rc, MMS_E_NOTFOUND);
    readStr(blob, "Col/Y", {4, 0}, &rc);
    EXPECT_EQ(rc, MMS_E_NOTFOUND);
    // Missing trailing channels count as 0.
    HVariant x;
    ASSERT_EQ(setFast(blob, {7, 0}, {0, 0}, HVariant(9u)), MMS_OK);
    // A null channel pointer is accepted here because the count is 0; both levels then use channel
    // 0, where the 9 was stored.
    EXPECT_EQ(DataAccessor::getPrm(&x, blob.data(), uint32(blob.size()), nullptr, "Col/X", 5, nullptr, 0),
              MMS_OK);
    EXPECT_EQ(x.toUInt32(), 9u);
    // A collection is not a value.
    readStr(blob, "Col", {0}, &rc);
    EXPECT_EQ(rc, MMS_E_BADARG);
}

// Index addresses fail in two ways: MMS_E_NOTFOUND when the walk cannot reach a node, and
// MMS_E_BADARG when the arguments are unusable or the node reached is a collection, which has no
// single value.
TEST(DataAccessor, FastAddressErrors) {
    Bytes blob = smallBlob();
    uint32 rc = 0;
    readFast(blob, {9}, {0}, &rc);
    EXPECT_EQ(rc, MMS_E_NOTFOUND);
    readFast(blob, {3, 0}, {0, 0}, &rc); // a parameter that is not the last level
    EXPECT_EQ(rc, MMS_E_NOTFOUND);
    readFast(blob, {7}, {0}, &rc);
    EXPECT_EQ(rc, MMS_E_BADARG);
    HVariant v;
    // One level is announced, but both vectors are null.
    EXPECT_EQ(DataAccessor::getPrmFast(&v, blob.data(), uint32(blob.size()), nullptr, nullptr, nullptr, 1),
              MMS_E_BADARG);
    EXPECT_EQ(
        DataAccessor::getPrmFast(nullptr, blob.data(), uint32(blob.size()), nullptr, nullptr, nullptr, 0),
        MMS_E_BADARG);
    // A null blob of size 0 is refused even though the output pointer is valid.
    EXPECT_EQ(DataAccessor::getPrmFast(&v, nullptr, 0, nullptr, nullptr, nullptr, 0), MMS_E_BADARG);
}

// The array visitor has room for six records, which bounds how deep an address can go. The
// one-parameter visitor has no such limit because it keeps just the latest record.
TEST(DataAccessor, SevenVisitorRecordsAreRefused) {
    GetTagVisitorForArray visitor;
    T_COLLECTION_TAG tag{};
    // Breaks recorded by earlier tests would upset the count checked below.
    hlib_test::resetHooks();
    for (uint32 i = 0; i < 6; ++i) {
        EXPECT_EQ(visitor.outputTagInfo(&tag), MMS_OK);
    }
    EXPECT_EQ(visitor.outputTagInfo(&tag), MMS_E_FAIL);
    // A lookup past the last record gives a null tag instead of reading beyond the array. Together
    // with the refused seventh record this accounts for the two debug breaks.
    EXPECT_EQ(visitor.tagInfo(6).tag, nullptr);
    ASSERT_EQ(hlib_test::debugBreaks().size(), 2u);
    EXPECT_EQ(hlib_test::debugBreaks()[0].file, "lib/MMS/Common/mms_DataAccessor");
    GetTagVisitorFor1Param one;
    EXPECT_EQ(one.tagNum(), 0u);
    T_PARAMETER_TAG prm{};
    EXPECT_EQ(one.outputTagInfo(&tag), MMS_OK);
    // The parameter tag replaces the collection tag recorded just before, so tagNum stays at 1.
    // The index given to tagInfo makes no difference: 5 and 0 both give this record.
    EXPECT_EQ(one.outputTagInfo(&prm), MMS_OK);
    EXPECT_EQ(one.tagNum(), 1u);
    EXPECT_EQ(one.tagInfo(5).tag, &prm);
    EXPECT_EQ(one.tagInfo(0).kind, kNodeKindParameter);
}

// setCore over the types and categories.
struct SetCase {
    char const* name;
    Vec idx;
    Vec ch;
    HVariant value;
    CATEGORY_SETTYPE cat;
    uint32 rc;
    uint32 at;
    Bytes expect; // bytes at `at` afterwards
};

TEST(DataAccessor, SetCoreTable) {
    // Category 0 stores the value itself, category 1 repeats its low byte over the node, and
    // category 2 fills with ones or zeros depending on whether the value is nonzero. So 0x1A5 in a
    // 16-bit node becomes A5 A5 under category 1, and 5 on channel 1 of Col turns its 10 bytes to
    // FF while the bytes on both sides stay 0. Collections refuse category 0, and single bits
    // refuse category 1.
    const std::vector<SetCase> cases = {
        {"s8 truncates", {4}, {0}, HVariant(0x1FF), CATEGORY_SETTYPE_VALUE, MMS_OK, kS, {0xFF, 0}},
        {"u16", {3}, {0}, HVariant(0x1234u), CATEGORY_SETTYPE_VALUE, MMS_OK, kW, {0x34, 0x12}},
        {"float", {6}, {0}, HVariant(1.5f), CATEGORY_SETTYPE_VALUE, MMS_OK, kF, {0, 0, 0xC0, 0x3F}},
        {"text into an int", {3}, {0}, HVariant("7", 1), CATEGORY_SETTYPE_VALUE, MMS_E_MISSING, kW, {0, 0}},
        {"abc fills 3 bytes",
         {5},
         {0},
         HVariant("abc", 3),
         CATEGORY_SETTYPE_VALUE,
         MMS_OK,
         kStr,
         {'a', 'b', 'c', 0}},
        {"abcd is too long",
         {5},
         {0},
         HVariant("abcd", 4),
         CATEGORY_SETTYPE_VALUE,
         MMS_E_MISSING,
         kStr,
         {0, 0, 0}},
        {"a number is no text",
         {5},
         {0},
         HVariant(5u),
         CATEGORY_SETTYPE_VALUE,
         MMS_E_MISSING,
         kStr,
         {0, 0, 0}},
        {"low byte fill", {3}, {0}, HVariant(0x1A5u), CATEGORY_SETTYPE_LOW_BYTE, MMS_OK, kW, {0xA5, 0xA5, 0}},
        {"mask fill", {6}, {0}, HVariant(3u), CATEGORY_SETTYPE_MASK, MMS_OK, kF, {0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"bit, low byte", {0}, {1}, HVariant(1u), CATEGORY_SETTYPE_LOW_BYTE, MMS_E_BADARG, 0, {0}},
        {"bit, mask", {0}, {1}, HVariant(1u), CATEGORY_SETTYPE_MASK, MMS_OK, 0, {0x02}},
        {"bit, value", {2}, {0}, HVariant(7u), CATEGORY_SETTYPE_VALUE, MMS_OK, 1, {0x04}},
        {"category 0 on a collection",
         {7},
         {1},
         HVariant(1u),
         CATEGORY_SETTYPE_VALUE,
         MMS_E_MISSING,
         kCol + 10,
         Bytes(10, 0)},
        {"category 2, 5 on a collection",
         {7},
         {1},
         HVariant(5u),
         CATEGORY_SETTYPE_MASK,
         MMS_OK,
         kCol + 9,
         {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"category 1 on a collection",
         {7},
         {3},
         HVariant(0x42u),
         CATEGORY_SETTYPE_LOW_BYTE,
         MMS_OK,
         kCol + 30,
         Bytes(10, 0x42)},
        {"category above 2", {3}, {0}, HVariant(1u), CATEGORY_SETTYPE(3), MMS_E_BADARG, kW, {0, 0}},
    };
    for (SetCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh blob, so the zeros expected after a refused write show that
        // nothing was stored, and the order of rows does not matter.
        Bytes blob = smallBlob();
        EXPECT_EQ(setFast(blob, c.idx, c.ch, c.value, c.cat), c.rc);
        EXPECT_EQ(Bytes(dataOf(blob) + c.at, dataOf(blob) + c.at + c.expect.size()), c.expect);
    }
    // Category 2 with 0 clears a channel again.
    Bytes blob = smallBlob();
    ASSERT_EQ(setFast(blob, {7}, {2}, HVariant(5u), CATEGORY_SETTYPE_MASK), MMS_OK);
    ASSERT_EQ(setFast(blob, {7}, {2}, HVariant(0u), CATEGORY_SETTYPE_MASK), MMS_OK);
    // The whole data area is compared with zeros, so a fill or a clear that strayed outside
    // channel 2 would show up too.
    EXPECT_EQ(Bytes(dataOf(blob), dataOf(blob) + (blob.size() - dataOffset(blob))),
              Bytes(blob.size() - dataOffset(blob), 0));
}

TEST(DataAccessor, BinaryElementOfClassTwo) {
    // A class-2 parameter of 3 bytes holds a byte string.
    MMS_test::TestCollection top{"T", 1, {MMS_test::TestParam{"Bin", MMS_TYPE_STRING, 1, 3}}, {}};
    uint32 dataSize = 0;
    Bytes tags = MMS_test::layoutTags(top, &dataSize);
    // The tags are laid out as for a string, then the class byte of the first parameter, which
    // follows the root's collection tag, is changed. The patch has to come before makeBlob, which
    // builds the blob from these tags.
    tags[kCollectionTagSize + kPrClass] = MMS_CLASS_UNSIGNED;
    Bytes blob = MMS_test::makeBlob(tags, Bytes(dataSize, 0), 0);
    uint32 type = 0;
    ASSERT_EQ(DataAccessor::getPrmType(&type, blob.data(), uint32(blob.size()), nullptr, "Bin", 3), MMS_OK);
    // The reported type is the 8-bit unsigned one although an element has 3 bytes, so the type
    // alone does not tell a byte string from a number; the element size is needed as well.
    EXPECT_EQ(type, MMS_TYPE_U8);
    const uint8 two[2] = {0xAB, 0xCD};
    EXPECT_EQ(setFast(blob, {0}, {0}, HVariant(two, 2)), MMS_OK);
    // Two bytes in a 3-byte element leave the last byte 0. Four bytes do not fit and are refused
    // whole, not cut off.
    EXPECT_EQ(Bytes(dataOf(blob), dataOf(blob) + 3), (Bytes{0xAB, 0xCD, 0}));
    const uint8 four[4] = {1, 2, 3, 4};
    EXPECT_EQ(setFast(blob, {0}, {0}, HVariant(four, 4)), MMS_E_MISSING);
    EXPECT_EQ(setFast(blob, {0}, {0}, HVariant(1u)), MMS_E_MISSING);
    uint32 rc = 0;
    HVariant v = readFast(blob, {0}, {0}, &rc);
    ASSERT_EQ(rc, MMS_OK);
    ASSERT_EQ(v.getType(), HVariant::BIN);
    // The read returns the full element size, padding included, so the length of 2 that was
    // written is not kept. The CD in position 1 also shows that the two refused writes changed
    // nothing.
    EXPECT_EQ(v.getBinaryLength(), 3u);
    EXPECT_EQ(v.toBinary()[1], 0xCD);
    // A string of element size 0 reads as empty and takes no data.
    tags[kCollectionTagSize + kPrClass] = MMS_CLASS_STRING;
    mmsStore16(tags.data() + kCollectionTagSize + kPrElementSize, 0);
    Bytes empty = MMS_test::makeBlob(tags, Bytes(dataSize, 0), 0);
    v = readFast(empty, {0}, {0}, &rc);
    EXPECT_EQ(rc, MMS_OK);
    EXPECT_EQ(v.getType(), HVariant::STR);
    EXPECT_STREQ(v.toString(), "");
}

TEST(DataAccessor, NodeFacts) {
    // The outputs start at 9, a value that none of the checks expects, so an output left unwritten
    // is noticed.
    Bytes blob = smallBlob();
    uint8 category = 9;
    uint32 type = 9, dataSize = 9, arraySize = 9, depth = 9;
    uint32 maxima[3] = {};
    ASSERT_EQ(DataAccessor::getNodeInfo(&category, &type, &dataSize, &arraySize, maxima, &depth, 3,
                                        blob.data(), uint32(blob.size()), nullptr, "Col/Sub/Z", 9),
              MMS_OK);
    EXPECT_EQ(category, 1);
    EXPECT_EQ(type, MMS_TYPE_U8);
    EXPECT_EQ(dataSize, 1u);
    EXPECT_EQ(arraySize, 1u);
    EXPECT_EQ(depth, 3u);
    // The maxima are the highest valid indices, one for each level, not counts: 4 channels of Col
    // give 3, 2 channels of Sub give 1, and the single element of Z gives 0.
    EXPECT_EQ(maxima[0], 3u);
    EXPECT_EQ(maxima[1], 1u);
    EXPECT_EQ(maxima[2], 0u);
    Vec idx{7};
    // The maxima pointer may be null when the caller does not need them. For a collection the
    // category and type are 0, the data size is that of one channel, and the array size is the
    // channel count.
    ASSERT_EQ(DataAccessor::getNodeInfoFast(&category, &type, &dataSize, &arraySize, nullptr, &depth, 1,
                                            blob.data(), uint32(blob.size()), nullptr, idx.data()),
              MMS_OK);
    EXPECT_EQ(category, 0);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(dataSize, kColStride);
    EXPECT_EQ(arraySize, 4u);
    // Room for fewer levels than the depth; the root has no levels.
    EXPECT_EQ(DataAccessor::getNodeInfo(nullptr, nullptr, nullptr, nullptr, maxima, nullptr, 2, blob.data(),
                                        uint32(blob.size()), nullptr, "Col/Sub/Z", 9),
              MMS_E_BADARG);
    EXPECT_EQ(DataAccessor::getNodeInfo(nullptr, nullptr, nullptr, nullptr, maxima, nullptr, 2, blob.data(),
                                        uint32(blob.size()), nullptr, "", 0),
              MMS_E_BADARG);
    // Asking for the type of a collection has its own result code, unlike reading its value, which
    // gives MMS_E_BADARG.
    EXPECT_EQ(DataAccessor::getPrmType(&type, blob.data(), uint32(blob.size()), nullptr, "Col", 3),
              MMS_E_NOMORE);
    EXPECT_EQ(DataAccessor::getPrmType(nullptr, blob.data(), uint32(blob.size()), nullptr, "W", 1),
              MMS_E_BADARG);
    EXPECT_EQ(DataAccessor::getNodeDataSizeFast(&dataSize, blob.data(), uint32(blob.size()), nullptr,
                                                idx.data(), 1),
              MMS_OK);
    EXPECT_EQ(DataAccessor::getNodeArraySize(&arraySize, blob.data(), uint32(blob.size()), nullptr, "S", 1),
              MMS_OK);
    EXPECT_EQ(arraySize, 2u);
    EXPECT_EQ(DataAccessor::getNodeCategoryFast(&category, blob.data(), uint32(blob.size()), nullptr,
                                                idx.data(), 1),
              MMS_OK);
    EXPECT_EQ(category, 0);
}

// ---- Runs ----

TEST(DataAccessor, RunOverTwoLevelsWithBits) {
    // Col (4 channels) / Y (2 elements): channels 1-2, elements 0-1.
    Bytes blob = smallBlob();
    uint8 memory[4 * 8] = {};
    // The array has room for eight values of 4 bytes, but four are stored, which is exactly what
    // the run below uses: 2 channels times 2 elements. They are -15, -5, 5 and 15.
    HVariantArray values(memory, HVariant::SINT, 4, 8);
    for (uint32 i = 0; i < 4; ++i) {
        ASSERT_EQ(values.setValue(i, HVariant(int(i) * 10 - 15)), 0u);
    }
    Vec idx{7, 1}, first{1, 0}, last{2, 1};
    // The 0 before the category makes the run take a new value at each step. The last level moves
    // fastest, so the values land on (1,0), (1,1), (2,0) and (2,1) in that order.
    ASSERT_EQ(DataAccessor::setPrmArrayFast(values, blob.data(), uint32(blob.size()), nullptr, idx.data(),
                                            first.data(), last.data(), 2, 0, CATEGORY_SETTYPE_VALUE),
              MMS_OK);
    uint32 rc = 0;
    EXPECT_EQ(readFast(blob, {7, 1}, {1, 0}, &rc).toInt32(), -15);
    EXPECT_EQ(readFast(blob, {7, 1}, {1, 1}, &rc).toInt32(), -5);
    EXPECT_EQ(readFast(blob, {7, 1}, {2, 0}, &rc).toInt32(), 5);
    EXPECT_EQ(readFast(blob, {7, 1}, {2, 1}, &rc).toInt32(), 15);
    // Channel 0 lies before the range and must still be 0.
    EXPECT_EQ(readFast(blob, {7, 1}, {0, 0}, &rc).toInt32(), 0);
    // Same value over bits 2..8 of B7 (crossing into byte 1).
    uint8 one[4] = {};
    HVariantArray single(one, HVariant::UINT, 4, 1);
    ASSERT_EQ(single.setValue(0, HVariant(1u)), 0u);
    Vec bIdx{1}, bFirst{2}, bLast{6};
    // The 1 before the category reuses the single value for the whole run. Elements 2 to 6 of B7
    // are bits 5 to 9 of the data area: bits 5 to 7 make byte 0 0xE0, and bits 8 and 9 make byte 1
    // 0x03.
    ASSERT_EQ(DataAccessor::setPrmArrayFast(single, blob.data(), uint32(blob.size()), nullptr, bIdx.data(),
                                            bFirst.data(), bLast.data(), 1, 1, CATEGORY_SETTYPE_VALUE),
              MMS_OK);
    EXPECT_EQ(dataOf(blob)[0], 0xE0);
    EXPECT_EQ(dataOf(blob)[1], 0x03);
    // Read them back by string address.
    uint8 out[4 * 7] = {};
    HVariantArray read(out, HVariant::UINT, 4, 7);
    Vec rFirst{0}, rLast{6};
    ASSERT_EQ(DataAccessor::getPrmArray(&read, blob.data(), uint32(blob.size()), nullptr, "B7", 2,
                                        rFirst.data(), rLast.data(), 1),
              MMS_OK);
    for (uint32 i = 0; i < 7; ++i) {
        EXPECT_EQ(read.toUInt32(i), i >= 2 ? 1u : 0u) << i;
    }
}

// A run that cannot be completed reports MMS_E_REFUSED but is not rolled back: whatever was
// transferred before the stop remains, both in the blob and in the output array. A caller must not
// take the error to mean that nothing changed.
TEST(DataAccessor, RunsStopWhenValuesRunOutOrTheArrayIsFull) {
    Bytes blob = smallBlob();
    uint8 memory[4 * 2] = {};
    HVariantArray two(memory, HVariant::UINT, 4, 2);
    ASSERT_EQ(two.setValue(0, HVariant(11u)), 0u);
    ASSERT_EQ(two.setValue(1, HVariant(22u)), 0u);
    // The range covers four channels for two values, so 11 and 22 go to channels 0 and 1 and the
    // run stops at channel 2.
    Vec idx{7, 0}, first{0, 0}, last{3, 0};
    EXPECT_EQ(DataAccessor::setPrmArrayFast(two, blob.data(), uint32(blob.size()), nullptr, idx.data(),
                                            first.data(), last.data(), 2, 0, CATEGORY_SETTYPE_VALUE),
              MMS_E_REFUSED);
    uint32 rc = 0;
    EXPECT_EQ(readFast(blob, {7, 0}, {1, 0}, &rc).toUInt32(), 22u); // kept
    EXPECT_EQ(readFast(blob, {7, 0}, {2, 0}, &rc).toUInt32(), 0u);
    uint8 outMemory[4 * 3] = {};
    HVariantArray three(outMemory, HVariant::UINT, 4, 3);
    // Four values are asked for with room for three. The entries read before the array filled up
    // are still usable.
    EXPECT_EQ(DataAccessor::getPrmArrayFast(&three, blob.data(), uint32(blob.size()), nullptr, idx.data(),
                                            first.data(), last.data(), 2),
              MMS_E_REFUSED);
    EXPECT_EQ(three.toUInt32(1), 22u);
    // Channels 0-7 of a collection with 4: channels 0-3 only, then the next outer level.
    uint8 wide[4 * 8] = {};
    HVariantArray eight(wide, HVariant::UINT, 4, 8);
    // Both upper limits lie past the real counts, 4 for Col and 2 for Sub, and are cut down to
    // them. The run makes 4 x 2 = 8 steps, just what the array can hold, and still returns MMS_OK.
    Vec zIdx{7, 2, 0}, zFirst{0, 0, 0}, zLast{7, 7, 0};
    for (uint32 c = 0; c < 4; ++c) {
        for (uint32 s = 0; s < 2; ++s) {
            // Numbering by c * 2 + s + 1 gives 1 to 8 in visiting order, so a skipped or repeated
            // step would shift every later value.
            ASSERT_EQ(setFast(blob, {7, 2, 0}, {c, s, 0}, HVariant(c * 2 + s + 1)), MMS_OK);
        }
    }
    ASSERT_EQ(DataAccessor::getPrmArrayFast(&eight, blob.data(), uint32(blob.size()), nullptr, zIdx.data(),
                                            zFirst.data(), zLast.data(), 3),
              MMS_OK);
    for (uint32 i = 0; i < 8; ++i) {
        EXPECT_EQ(eight.toUInt32(i), i + 1) << i;
    }
}

// Bad arguments must be found before the first write. Unlike a run that stops halfway, these calls
// have to leave the blob byte for byte as it was.
TEST(DataAccessor, RunArgumentsAreCheckedBeforeAnythingIsTouched) {
    Bytes blob = smallBlob();
    Bytes const before = blob;
    uint8 memory[4] = {};
    HVariantArray one(memory, HVariant::UINT, 4, 1);
    ASSERT_EQ(one.setValue(0, HVariant(1u)), 0u);
    Vec idx{7, 0}, first{2, 0}, last{1, 0};
    // Last below first.
    EXPECT_EQ(DataAccessor::setPrmArrayFast(one, blob.data(), uint32(blob.size()), nullptr, idx.data(),
                                            first.data(), last.data(), 2, 1, CATEGORY_SETTYPE_MASK),
              MMS_E_BADARG);
    // No levels.
    EXPECT_EQ(DataAccessor::setPrmArrayFast(one, blob.data(), uint32(blob.size()), nullptr, idx.data(),
                                            first.data(), last.data(), 0, 1, CATEGORY_SETTYPE_MASK),
              MMS_E_BADARG);
    // Six levels.
    Vec six(6, 0);
    // The hooks are cleared right before the call, so the single break counted below belongs to
    // the six-level request.
    hlib_test::resetHooks();
    EXPECT_EQ(DataAccessor::setPrmArrayFast(one, blob.data(), uint32(blob.size()), nullptr, six.data(),
                                            six.data(), six.data(), 6, 1, CATEGORY_SETTYPE_MASK),
              MMS_E_BADARG);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 1u);
    // No value at the start.
    uint8 none[4] = {};
    HVariantArray empty(none, HVariant::STR, 4, 0);
    // This upper limit makes the range valid, which leaves the empty value array as the one reason
    // for the refusal. Reusing one value does not help when there is no first value.
    Vec okLast{2, 0};
    EXPECT_EQ(DataAccessor::setPrmArrayFast(empty, blob.data(), uint32(blob.size()), nullptr, idx.data(),
                                            first.data(), okLast.data(), 2, 1, CATEGORY_SETTYPE_MASK),
              MMS_E_REFUSED);
    EXPECT_EQ(blob, before);
    // A string-addressed run must name every level.
    EXPECT_EQ(DataAccessor::setPrmArray(one, blob.data(), uint32(blob.size()), nullptr, "Col", 3,
                                        first.data(), okLast.data(), 2, 1, CATEGORY_SETTYPE_MASK),
              MMS_E_NOTFOUND);
    EXPECT_EQ(blob, before);
}

// The helpers behind the runs work like an odometer. The last digit counts up to its upper limit,
// then returns to its lower one and carries into the digit before it, and the memory position has
// to follow the same path.
TEST(DataAccessor, StepHelpers) {
    uint32 v[2] = {0, 1};
    const uint32 lo[2] = {0, 0}, hi[2] = {1, 1};
    EXPECT_EQ(DataAccessor::incrementVector(v, lo, hi, 2), MMS_OK);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], 0u);
    EXPECT_EQ(DataAccessor::incrementVector(v, lo, hi, 2), MMS_OK);
    // The vector stood at {1, 1}, its upper limit in both digits, so there is nothing left to
    // carry into.
    EXPECT_EQ(DataAccessor::incrementVector(v, lo, hi, 2), MMS_E_REFUSED);
    uint8 buffer[4] = {};
    uint8 const* p = buffer;
    uint32 bit = 7, digit = 0;
    // A stride of 0 means single bits: from bit 7 the position moves on to bit 0 of the next byte.
    // With a stride of 2 the pointer moves by whole bytes instead, from buffer + 1 to buffer + 3.
    EXPECT_EQ(DataAccessor::incrementMemDigit(&p, &bit, &digit, 0, 2, 0), MMS_OK);
    EXPECT_EQ(p, buffer + 1);
    EXPECT_EQ(bit, 0u);
    EXPECT_EQ(DataAccessor::incrementMemDigit(&p, &bit, &digit, 0, 2, 2), MMS_OK);
    EXPECT_EQ(p, buffer + 3);
    EXPECT_EQ(DataAccessor::incrementMemDigit(&p, &bit, &digit, 0, 2, 2), MMS_E_REFUSED);
    // A digit already above its upper limit is an error, distinct from having reached the end.
    // Neither failure moves the pointer.
    digit = 5;
    EXPECT_EQ(DataAccessor::incrementMemDigit(&p, &bit, &digit, 0, 2, 2), MMS_E_NOTFOUND);
    EXPECT_EQ(p, buffer + 3);
    // A vector over Col (stride 10) / Y (2 bytes) moves the position with it.
    Bytes blob = smallBlob();
    GetTagVisitorForArray visitor;
    uint8 const* data = nullptr;
    Vec idx{7, 1}, ch{1, 0};
    // This call fills the visitor with the levels of the address, and incrementMemVector later
    // takes its strides from there, so the root must be read first and with the same levels.
    ASSERT_EQ(DataAccessor::readFastRoot(&data, &bit, visitor, blob.data(), uint32(blob.size()), idx.data(),
                                         ch.data(), 2),
              MMS_OK);
    EXPECT_EQ(data, dataOf(blob) + kCol + kColStride + 4);
    uint32 cursor[2] = {1, 0};
    const uint32 first[2] = {1, 0}, last[2] = {2, 1};
    EXPECT_EQ(DataAccessor::incrementMemVector(&data, &bit, cursor, first, last, 2, visitor), MMS_OK);
    EXPECT_EQ(data, dataOf(blob) + kCol + kColStride + 6);
    EXPECT_EQ(DataAccessor::incrementMemVector(&data, &bit, cursor, first, last, 2, visitor), MMS_OK);
    // The carry takes Y back from element 1 to element 0 and moves Col on by one channel: 2 bytes
    // back and 10 forward, from offset 16 to offset 24 within Col.
    EXPECT_EQ(data, dataOf(blob) + kCol + 2 * kColStride + 4);
    EXPECT_EQ(DataAccessor::incrementMemVector(&data, &bit, cursor, first, last, 2, visitor), MMS_OK);
    // Stepping past the last position returns 8 and puts the pointer back at the start of the run,
    // so the return code, not the pointer, tells the caller to stop.
    EXPECT_EQ(DataAccessor::incrementMemVector(&data, &bit, cursor, first, last, 2, visitor), 8u);
    EXPECT_EQ(data, dataOf(blob) + kCol + kColStride + 4);
}

TEST(DataAccessor, TagHelpers) {
    char name[24] = "Gain";
    EXPECT_EQ(DataAccessor::tagNameCmp(name, "Gain", 4), MMS_OK);
    // A prefix is not a match: the stored name has to end where the given length ends.
    EXPECT_EQ(DataAccessor::tagNameCmp(name, "Gai", 3), MMS_E_BADARG);
    EXPECT_EQ(DataAccessor::tagNameCmp(name, "Gains", 5), MMS_E_BADARG);
    // A name that fills all 24 bytes has no terminating zero, so the comparison must stop at the
    // field size.
    std::memset(name, 'x', 24);
    EXPECT_EQ(DataAccessor::tagNameCmp(name, std::string(24, 'x').c_str(), 24), MMS_OK);
    T_PARAMETER_TAG prm{};
    // The class picks the upper byte of the type and the element size usually gives the lower one:
    // class 2 with size 4 is 0x104. Class 2 sizes with no number type, such as 3 and 5, count as
    // byte strings and give 0x101, and a text of 9 bytes gives 0x201. Other unsupported pairs,
    // such as class 1 with size 3, give 0.
    const struct {
        uint8 cls;
        uint16 size;
        uint32 type;
    } types[] = {{1, 1, 0x001}, {1, 2, 0x002}, {1, 4, 0x004}, {1, 3, 0},     {2, 0, 0x100},
                 {2, 1, 0x101}, {2, 3, 0x101}, {2, 5, 0x101}, {2, 2, 0x102}, {2, 4, 0x104},
                 {0, 9, 0x201}, {3, 4, 0x304}, {3, 8, 0},     {4, 4, 0}};
    for (auto const& t : types) {
        prm.typeClass = t.cls;
        prm.elementSize = t.size;
        EXPECT_EQ(DataAccessor::fromImportPrmType(prm), t.type) << int(t.cls) << "/" << t.size;
    }
    std::memcpy(prm.magic, "PR", 2);
    EXPECT_TRUE(DataAccessor::isValidPrmTag(prm));
    T_COLLECTION_TAG col{};
    // A zeroed tag has no magic and must not pass as a collection.
    EXPECT_FALSE(DataAccessor::isValidColTag(col));
    T_EXPORT_TAG exp{};
    std::memcpy(exp.magic, "MMS", 3);
    EXPECT_TRUE(DataAccessor::isValidExpTag(exp));
}

TEST(DataAccessor, SetHVariantCopiesAndPads) {
    uint8 field[5];
    // The filler differs from 0, so the zeros after "ab" can come from the padding alone.
    std::memset(field, 0xEE, sizeof field);
    EXPECT_EQ(setHVariant(field, 5, HVariant("ab", 2), SetHVariantStrategyForString()), MMS_OK);
    EXPECT_EQ(Bytes(field, field + 5), (Bytes{'a', 'b', 0, 0, 0}));
    // Two characters do not fit in a field of 1 byte. The copy is refused, not shortened, and a
    // number is likewise refused by the binary strategy below.
    EXPECT_EQ(setHVariant(field, 1, HVariant("ab", 2), SetHVariantStrategyForString()), MMS_E_MISSING);
    EXPECT_EQ(setHVariant(field, 5, HVariant(3u), SetHVariantStrategyForBinary()), MMS_E_MISSING);
}

} // namespace
