/*
 * Exercises the raw array storages through their factory functions, their common interface and the
 * concrete classes. A typical test creates a storage, writes elements through the setters, then
 * checks them through the getters or byte by byte through dataPtr, so that conversions and memory
 * layout are both pinned down. Refused calls are judged by their result code and often also by the
 * number of debug breaks they record. That record outlives a single call, so tests reset the hooks
 * before the steps they count and create empty storages, which break too, ahead of that reset.
 */
#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_RawArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace PDB;

namespace {

// A type code with an item size that creates a usable storage; the tests that must hold for all
// types loop over these pairs.
struct TypeCase {
    uint8 type;
    uint32 itemSize;
};

// The ten type codes with a usable item size.
std::vector<TypeCase> const kAllTypes = {{0x11, 1}, {0x12, 2}, {0x14, 4}, {0x21, 1}, {0x22, 2},
                                         {0x24, 4}, {0x34, 4}, {0x41, 1}, {0x50, 6}, {0x60, 5}};

// The caller owns the result. A failed creation is only reported as a non-fatal expectation here,
// so the pointer can still be null, which is why some callers assert it. A count of 0 passes, but
// gives a storage whose isValid is false.
std::unique_ptr<IRawArray> make(uint8 type, uint32 itemSize, uint32 count) {
    IRawArray* a = nullptr;
    EXPECT_EQ(0u, createRawArray(a, type, itemSize, count, 0));
    return std::unique_ptr<IRawArray>(a);
}

// Counts the breaks recorded since the last resetHooks; a test that leaves out the reset also
// counts those of earlier steps.
size_t breaks() { return hlib_test::debugBreaks().size(); }

}  // namespace

TEST(RawArray, CreationAndSizesOverAllTypes) {
    struct Row {
        uint8 type;
        uint32 itemSize, count, totalSize, imageSize;
    };
    // totalSize is what the storage reports, imageSize is that value rounded up to 4. Three
    // elements of 0x11 take 3 bytes and an image of 4. Nine booleans need 2 bytes and 33 need 5,
    // reported as 4 and 8 because booleans are already rounded. Items of 0x50 and 0x60 are rounded
    // one by one: size 5 has a stride of 8, so three items take 24.
    std::vector<Row> const rows = {
        {0x11, 1, 3, 3, 4},   {0x12, 2, 3, 6, 8},   {0x14, 4, 3, 12, 12}, {0x21, 1, 5, 5, 8},
        {0x22, 2, 1, 2, 4},   {0x24, 4, 2, 8, 8},   {0x34, 4, 2, 8, 8},   {0x41, 1, 9, 4, 4},
        {0x41, 0, 33, 8, 8},  {0x50, 5, 3, 24, 24}, {0x60, 3, 2, 8, 8},
    };
    for (Row const& r : rows) {
        auto a = make(r.type, r.itemSize, r.count);
        ASSERT_TRUE(a) << int(r.type);
        EXPECT_EQ(r.type, a->type());
        EXPECT_TRUE(a->isValid());
        EXPECT_EQ(r.count, a->totalNum());
        EXPECT_EQ(r.totalSize, a->totalSize()) << int(r.type);
        EXPECT_EQ(r.imageSize, calcTotalSize(r.type, r.itemSize, r.count)) << int(r.type);
        EXPECT_EQ(roundUp4(a->totalSize()), calcTotalSize(r.type, r.itemSize, r.count));
        // Memory is zero-filled.
        std::vector<uint8> zero(a->totalSize(), 0);
        EXPECT_EQ(0, std::memcmp(a->dataPtr(0), zero.data(), zero.size()));
    }

    hlib_test::resetHooks();
    // 0x33 is not a known type code: the size is 0 and one break is recorded.
    EXPECT_EQ(0u, calcTotalSize(0x33, 4, 1));
    EXPECT_EQ(1u, breaks());

    // Starts as a non-null dummy that is never dereferenced, so the null found afterwards proves
    // that the failing call wrote it.
    IRawArray* out = reinterpret_cast<IRawArray*>(1);
    EXPECT_EQ(PDB_E_NOMEM, createRawArray(out, 0x15, 4, 3, 0));
    EXPECT_EQ(nullptr, out);
    hlib_test::resetHooks();
    for (TypeCase const& t : kAllTypes) {
        // Creation with count 0 reports success, yet the object is not valid and at least one
        // break is recorded for each type.
        auto empty = make(t.type, t.itemSize, 0);
        ASSERT_TRUE(empty);
        EXPECT_FALSE(empty->isValid());
        EXPECT_EQ(0u, empty->totalNum());
    }
    EXPECT_GE(breaks(), kAllTypes.size());

    // From an image: the first min(size, totalSize) bytes unchanged; count 0 refuses.
    uint8 const image[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Three elements of 2 bytes use only the first 6 of the 9 bytes. Element 2 comes from bytes 5
    // and 6, low byte first, hence 0x0605.
    ASSERT_EQ(0u, createRawArray(out, 0x12, 2, 3, image, 9, 0));
    // Takes ownership before out is reused; the refused call below sets out to null and would
    // otherwise lose the object.
    std::unique_ptr<IRawArray> owned(out);
    EXPECT_EQ(0x0201u, out->getUInt16(0));
    EXPECT_EQ(0x0605u, out->getUInt16(2));
    EXPECT_EQ(PDB_E_NOMEM, createRawArray(out, 0x12, 2, 0, image, 9, 0));
    EXPECT_EQ(nullptr, out);

    // Over caller memory: used in place, size checked.
    uint8 mem[8] = {0};
    // Three elements of 4 bytes need 12, more than the 8 on offer; two fit exactly.
    EXPECT_EQ(PDB_E_NOMEM, createRawArrayWithExistingMemory(out, 0x14, 4, 3, mem, 8));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(0u, createRawArrayWithExistingMemory(out, 0x14, 4, 2, mem, 8));
    EXPECT_EQ(0u, out->setUInt32(1, 0x01020304));
    // Element 1 starts at byte 4 and its low byte 0x04 is stored first, so the write is visible in
    // the caller's own array.
    EXPECT_EQ(4, mem[4]);
    delete out;
    EXPECT_EQ(4, mem[4]);  // not freed, not cleared
    // 33 bits fill 5 bytes, but the check uses the rounded size of 8, so 7 bytes are refused.
    EXPECT_EQ(PDB_E_NOMEM, createRawArrayWithExistingMemory(out, 0x41, 1, 33, mem, 7));
    ASSERT_EQ(0u, createRawArrayWithExistingMemory(out, 0x41, 1, 33, mem, 8));
    delete out;
    // One item of 5 at stride 8 would fit, so the null pointer alone causes the refusal.
    EXPECT_EQ(PDB_E_NOMEM, createRawArrayWithExistingMemory(out, 0x50, 5, 1, nullptr, 8));
}

TEST(RawArray, NumericConversions) {
    auto u8 = make(0x11, 1, 2);
    // Integer setters keep the low bits without an error: 0x1FF becomes 0xFF, which the signed
    // getter reads as -1.
    EXPECT_EQ(0u, u8->setUInt32(0, 0x1FF));
    EXPECT_EQ(0xFFu, u8->getUInt32(0));
    EXPECT_EQ(-1, u8->getSInt8(0));

    auto s8 = make(0x21, 1, 2);
    EXPECT_EQ(0u, s8->setSInt32(0, -1));
    // The stored byte 0xFF is sign-extended before it is converted to the wider unsigned type, so
    // the result is 0xFFFF and not 0x00FF.
    EXPECT_EQ(0xFFFFu, s8->getUInt16(0));
    HVariant v;
    EXPECT_EQ(0u, s8->getVariant(v, 0));
    EXPECT_EQ(HVariant::SINT, v.getType());
    EXPECT_EQ(-1, v.toInt32());
    EXPECT_EQ(0xFFFFFFFFu, s8->getUInt32(0));
    EXPECT_EQ(-1.0f, s8->getFloat(0));

    auto u32 = make(0x14, 4, 2);
    // The fraction is cut off towards zero and the negative value wraps: -1.5 becomes -1, stored
    // as 0xFFFFFFFF. A value above the signed range, such as 3000000000, must still survive.
    EXPECT_EQ(0u, u32->setFloat(0, -1.5f));
    EXPECT_EQ(0xFFFFFFFFu, u32->getUInt32(0));
    EXPECT_EQ(0u, u32->setFloat(1, 3000000000.0f));
    EXPECT_EQ(3000000000u, u32->getUInt32(1));
    EXPECT_EQ(3000000000.0f, u32->getFloat(1));  // converted as unsigned

    auto s16 = make(0x22, 2, 2);
    EXPECT_EQ(0u, s16->setFloat(0, 2.9f));
    EXPECT_EQ(2, s16->getSInt16(0));
    EXPECT_EQ(0u, s16->setFloat(0, -2.9f));
    EXPECT_EQ(-2, s16->getSInt32(0));
    // Only the low 16 bits, 0x8000, are kept, and they read as -32768.
    EXPECT_EQ(0u, s16->setUInt32(1, 0x18000));
    EXPECT_EQ(-32768, s16->getSInt32(1));

    // A float variant has no integer conversion: integer and boolean storages store 0.
    for (auto const& t : std::vector<TypeCase>{{0x11, 1}, {0x24, 4}, {0x41, 1}}) {
        auto a = make(t.type, t.itemSize, 1);
        // Stores 1 first, so the 0 read below must come from the variant and not from the initial
        // zero fill.
        ASSERT_EQ(0u, a->setUInt32(0, 1));
        EXPECT_EQ(0u, a->setVariant(0, HVariant(5.0f)));
        EXPECT_EQ(0u, a->getUInt32(0)) << int(t.type);
    }

    auto f = make(0x34, 4, 3);
    EXPECT_EQ(0u, f->setVariant(0, HVariant(7u)));
    EXPECT_EQ(7.0f, f->getFloat(0));
    EXPECT_EQ(0u, f->setVariant(1, HVariant(-3)));
    EXPECT_EQ(-3.0f, f->getFloat(1));
    EXPECT_EQ(0u, f->setVariant(2, HVariant("12", 2)));  // text converts to 0.0
    EXPECT_EQ(0.0f, f->getFloat(2));
    EXPECT_EQ(0u, f->setFloat(0, -2.5f));
    // -2.5 is cut to -2 and then wraps to 0xFFFFFFFE, the same route as when a float is written to
    // an integer storage.
    EXPECT_EQ(0xFFFFFFFEu, f->getUInt32(0));
    EXPECT_EQ(-2, f->getSInt8(0));
    EXPECT_TRUE(f->getBool(0));
    EXPECT_EQ(0u, f->setFloat(1, std::nanf("")));
    EXPECT_EQ(0, f->getSInt32(1));  // defined for NaN
    EXPECT_EQ(0u, f->getVariant(v, 0));
    EXPECT_EQ(HVariant::FLT, v.getType());

    // Text and byte accessors do not apply to numbers.
    char buf[4] = {'x', 'x', 'x', 'x'};
    // Even the refused read writes to the buffer: its last byte becomes 0.
    EXPECT_EQ(PDB_E_STATE, u8->getString(0, buf, 4));
    EXPECT_EQ(0, buf[3]);
    EXPECT_EQ(PDB_E_STATE, u8->setString(0, "a"));
    EXPECT_EQ(PDB_E_STATE, u8->setBinary(0, "a", 1));
}

TEST(RawArray, BooleanBits) {
    hlib_test::resetHooks();
    RawArrayBool b;
    ASSERT_EQ(0u, b.initialize(9));
    // Nine bits need 2 bytes, rounded up to 4.
    EXPECT_EQ(4u, b.totalSize());
    EXPECT_EQ(0u, b.setBool(0, true));
    // Any non-zero integer counts as true. Bits are numbered from the top of each byte, so element
    // 8 is the 0x80 bit of byte 1.
    EXPECT_EQ(0u, b.setUInt32(8, 7));
    uint8 const* bytes = static_cast<uint8 const*>(b.dataPtr(0));
    EXPECT_EQ(0x80, bytes[0]);
    EXPECT_EQ(0x80, bytes[1]);
    // A single bit has no address of its own; dataPtr gives the byte that holds it.
    EXPECT_EQ(bytes + 1, b.dataPtr(8));
    EXPECT_EQ(0u, b.setFloat(1, 0.5f));  // truncates to 0
    EXPECT_FALSE(b.getBool(1));
    EXPECT_EQ(0u, b.setFloat(1, -1.0f));
    EXPECT_TRUE(b.getBool(1));
    EXPECT_EQ(0xC0, bytes[0]);
    EXPECT_EQ(0u, b.setSInt8(0, 0));
    EXPECT_EQ(0x40, bytes[0]);  // only that bit changes
    EXPECT_EQ(1.0f, b.getFloat(1));
    HVariant v;
    EXPECT_EQ(0u, b.getVariant(v, 1));
    EXPECT_EQ(HVariant::UINT, v.getType());
    EXPECT_EQ(1u, v.toUInt32());
    EXPECT_EQ(0u, breaks());
    // The item size of a boolean storage is 1, but asking for it records a break.
    EXPECT_EQ(1u, b.itemSize());
    EXPECT_EQ(1u, breaks());
}

TEST(RawArray, BooleanRunsKeepEveryBit) {
    // Runs that start on a byte are copied bytewise, the rest bit by bit.
    uint8 const image[4] = {0xA5, 0x3C, 0xF0, 0x80};
    // Independent model of the bit order: element 10 is in byte 1, shifted right by 5, and 0x3C
    // gives 1 there.
    auto bitOf = [&](uint32 i) { return ((image[i / 8] >> (7 - i % 8)) & 1u) != 0; };
    RawArrayBool src;
    ASSERT_EQ(0u, src.initialize(25));
    ASSERT_EQ(0u, src.recall(image, 4, 0x41, 1));
    for (uint32 i = 0; i < 25; ++i) {
        ASSERT_EQ(bitOf(i), src.getBool(i)) << i;
    }
    struct Row {
        uint32 dstPos, srcPos, num;
    };
    // Covers runs with both ends on a byte boundary, with only one of them there, and with a
    // length that leaves a partial last byte. Each run stays within 25 elements on both sides.
    for (Row const r : {Row{0, 0, 25}, Row{8, 0, 13}, Row{3, 0, 10}, Row{0, 5, 19}, Row{16, 8, 9}, Row{8, 16, 9}}) {
        RawArrayBool dst;
        ASSERT_EQ(0u, dst.initialize(25));
        for (uint32 i = 0; i < 25; ++i) {
            // Starting from all ones makes a bit cleared outside the run show up, for instance by
            // a bytewise copy that overruns the last partial byte.
            ASSERT_EQ(0u, dst.setBool(i, true));
        }
        (void)dst.recall(src, r.dstPos, r.srcPos, r.num);
        for (uint32 i = 0; i < 25; ++i) {
            // For the row 3, 0, 10, elements 3 to 12 must match source bits 0 to 9 and the others
            // must still be 1.
            bool const copied = i >= r.dstPos && i < r.dstPos + r.num;
            EXPECT_EQ(copied ? bitOf(r.srcPos + i - r.dstPos) : true, dst.getBool(i))
                << r.dstPos << " " << r.srcPos << " " << i;
        }
    }
}

TEST(RawArray, TextItems) {
    hlib_test::resetHooks();
    auto t = make(0x50, 6, 3);
    // The text is cut to the item size of 6, not to the stride of 8; the two padding bytes stay 0.
    EXPECT_EQ(PDB_S_PARTIAL, t->setString(0, "abcdefgh"));
    HVariant v;
    EXPECT_EQ(0u, t->getVariant(v, 0));
    EXPECT_EQ(std::string("abcdef"), v.toString());
    uint8 const* item = static_cast<uint8 const*>(t->dataPtr(0));
    EXPECT_EQ(0, item[6]);
    EXPECT_EQ(0, item[7]);
    EXPECT_EQ(0u, t->setString(0, ""));
    // A shorter text clears the rest of the whole stride, so nothing of the old text is left
    // behind.
    EXPECT_EQ(0, std::memcmp(item, "\0\0\0\0\0\0\0\0", 8));

    char small[6];
    // The buffer must hold the item size plus a terminator, 7 bytes here, however short the stored
    // text is.
    EXPECT_EQ(PDB_E_ARG, t->getString(0, small, 6));
    EXPECT_EQ(PDB_E_ARG, t->getString(0, nullptr, 7));
    char buf[7];
    EXPECT_EQ(0u, t->setVariant(1, HVariant("abc", 3)));
    EXPECT_EQ(0u, t->getString(1, buf, 7));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(PDB_S_PARTIAL, t->setVariant(1, HVariant("0123456789", 10)));
    EXPECT_EQ(0u, t->getString(1, buf, 7));
    EXPECT_STREQ("012345", buf);
    EXPECT_EQ(0u, t->setVariant(1, HVariant(5u)));  // not text: the item is emptied
    EXPECT_EQ(0u, t->getString(1, buf, 7));
    EXPECT_STREQ("", buf);

    // A text that fills an item of a multiple of 4 has no terminator in its stride.
    auto full = make(0x50, 4, 2);
    EXPECT_EQ(0u, full->setString(0, "wxyz"));
    EXPECT_EQ(0u, full->setString(1, "ab"));
    EXPECT_EQ(0, std::memcmp(full->dataPtr(0), "wxyzab\0\0", 8));
    // The read has to stop at the item size: without that bound it would run on into the next item
    // and give "wxyzab".
    EXPECT_EQ(0u, full->getVariant(v, 0));
    EXPECT_EQ(std::string("wxyz"), v.toString());

    size_t const before = breaks();
    EXPECT_EQ(0u, t->getUInt32(0));
    EXPECT_EQ(PDB_E_STATE, t->setUInt32(0, 1));
    EXPECT_EQ(PDB_E_STATE, t->setBinary(0, "a", 1));
    // The getter returns 0 like a real value, so only the break tells that it does not apply to
    // text.
    EXPECT_EQ(before + 3, breaks());
}

TEST(RawArray, BinaryItems) {
    hlib_test::resetHooks();
    auto b = make(0x60, 4, 2);
    uint8 const two[] = {1, 2};
    EXPECT_EQ(0u, b->setBinary(0, two, 2));
    HVariant v;
    EXPECT_EQ(0u, b->getVariant(v, 0));
    // The length is that of the item, not of the 2 bytes written; the rest is padded with 0.
    ASSERT_EQ(4u, v.getBinaryLength());
    EXPECT_EQ(0, std::memcmp(v.toBinary(), "\x01\x02\x00\x00", 4));
    uint8 const six[] = {9, 8, 7, 6, 5, 4};
    EXPECT_EQ(PDB_S_PARTIAL, b->setVariant(1, HVariant(six, 6)));
    uint8 buf[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(PDB_E_ARG, b->getBinary(1, buf, 3));
    EXPECT_EQ(0u, b->getBinary(1, buf, 6));
    // A buffer larger than the item is filled up with 0, which is why the last two bytes are no
    // longer 0xEE.
    EXPECT_EQ(0, std::memcmp(buf, "\x09\x08\x07\x06\x00\x00", 6));
    // A null pointer is accepted with length 0 and clears the item.
    EXPECT_EQ(0u, b->setBinary(1, nullptr, 0));
    EXPECT_EQ(0u, b->getBinary(1, buf, 4));
    EXPECT_EQ(0, std::memcmp(buf, "\0\0\0\0", 4));
    char text[8] = {'q'};
    size_t const before = breaks();
    EXPECT_EQ(0u, b->getString(0, text, 8));  // not applicable: untouched
    EXPECT_EQ('q', text[0]);
    EXPECT_EQ(PDB_E_STATE, b->setString(0, "x"));
    EXPECT_EQ(before + 2, breaks());
}

TEST(RawArray, RecallBetweenStorages) {
    hlib_test::resetHooks();
    auto src = make(0x24, 4, 20);
    for (uint32 i = 0; i < 20; ++i) {
        ASSERT_EQ(0u, src->setSInt32(i, int32(i) + 100));
    }
    struct Row {
        // copied is the smallest of num, the room after dstPos and the source elements after
        // srcPos. For 5, 1, 17, 4 the room is 4 but only elements 17 to 19 are left, so 3 are
        // copied and the result is PDB_S_PARTIAL.
        uint32 dstCount, dstPos, srcPos, num, result, copied;
    };
    std::vector<Row> const rows = {
        {5, 3, 0, 10, PDB_S_PARTIAL, 2}, {5, 5, 0, 1, PDB_S_PARTIAL, 0}, {5, 0, 20, 1, PDB_S_PARTIAL, 0},
        {5, 0, 0, 5, 0, 5},              {5, 1, 17, 4, PDB_S_PARTIAL, 3}, {30, 0, 0, 30, PDB_S_PARTIAL, 20},
    };
    for (Row const& r : rows) {
        auto dst = make(0x24, 4, r.dstCount);
        EXPECT_EQ(r.result, dst->recall(*src, r.dstPos, r.srcPos, r.num));
        for (uint32 i = 0; i < r.dstCount; ++i) {
            bool const inBlock = i >= r.dstPos && i < r.dstPos + r.copied;
            EXPECT_EQ(inBlock ? int32(r.srcPos + i - r.dstPos + 100) : 0, dst->getSInt32(i));
        }
    }
    // Falling short, even with nothing copied, is a normal outcome and records no break.
    EXPECT_EQ(0u, breaks());

    auto empty = make(0x24, 4, 0);
    hlib_test::resetHooks();
    auto dst = make(0x24, 4, 5);
    // An invalid target gives PDB_E_NOTVALID, an invalid source PDB_E_ARG. The null object also
    // has another type code, yet gives PDB_E_ARG, so validity comes before the type check.
    EXPECT_EQ(PDB_E_NOTVALID, empty->recall(*src));
    EXPECT_EQ(PDB_E_ARG, dst->recall(*empty));
    auto other = make(0x14, 4, 5);
    EXPECT_EQ(PDB_E_TYPE, dst->recall(*other));
    EXPECT_EQ(PDB_E_ARG, dst->recall(RawArrayNull::getNullObject()));
    EXPECT_EQ(4u, breaks());

    // Booleans bit by bit; items by each side's own stride.
    auto bits = make(0x41, 1, 10);
    auto bits2 = make(0x41, 1, 10);
    ASSERT_EQ(0u, bits->setBool(1, true));
    ASSERT_EQ(0u, bits->setBool(9, true));
    // Source bits 1 to 8 go to 2 to 9. The set bit 9 lies outside the run, so target bit 9
    // receives the clear bit 8.
    EXPECT_EQ(0u, bits2->recall(*bits, 2, 1, 8));
    EXPECT_TRUE(bits2->getBool(2));
    EXPECT_TRUE(bits2->getBool(9) == false);
    EXPECT_FALSE(bits2->getBool(1));

    auto longItems = make(0x50, 6, 2);
    auto shortItems = make(0x50, 3, 2);
    ASSERT_EQ(0u, longItems->setString(0, "abcdef"));
    ASSERT_EQ(0u, longItems->setString(1, "uvw"));
    // Cutting "abcdef" to 3 characters still returns 0: PDB_S_PARTIAL is about the number of
    // elements, not their length.
    EXPECT_EQ(0u, shortItems->recall(*longItems));
    EXPECT_EQ(0, std::memcmp(shortItems->dataPtr(0), "abc\0uvw\0", 8));
    ASSERT_EQ(0u, shortItems->setString(1, "xy"));
    EXPECT_EQ(0u, longItems->recall(*shortItems));
    EXPECT_EQ(0, std::memcmp(longItems->dataPtr(0), "abc\0\0\0\0\0xy\0\0\0\0\0\0", 16));
}

TEST(RawArray, RecallFromImage) {
    hlib_test::resetHooks();
    auto dst = make(0x24, 4, 5);
    int32 const image[] = {11, 22, 33};
    // 10 bytes hold only two whole elements of 4; the 2 bytes left over are ignored.
    EXPECT_EQ(PDB_S_PARTIAL, dst->recall(image, 10, 0x24, 4));
    EXPECT_EQ(11, dst->getSInt32(0));
    EXPECT_EQ(22, dst->getSInt32(1));
    EXPECT_EQ(0, dst->getSInt32(2));
    // Unlike the storage-to-storage form, this one takes a single position for both sides, then a
    // count. Position 1 with count 2 copies 22 and 33 to elements 1 and 2. Position 3 below is
    // already past the three image elements.
    EXPECT_EQ(0u, dst->recall(image, 12, 0x24, 4, 1, 2));
    EXPECT_EQ(33, dst->getSInt32(2));
    EXPECT_EQ(PDB_S_PARTIAL, dst->recall(image, 12, 0x24, 4, 3, 1));
    EXPECT_EQ(0u, breaks());

    struct Row {
        void const* data;
        uint32 size;
        uint8 type;
        uint32 itemSize;
        uint32 result;
    };
    std::vector<Row> const refusals = {
        {image, 12, 0x24, 2, PDB_E_ARG},
        {nullptr, 12, 0x24, 4, PDB_E_ARG},
        {image, 0, 0x24, 4, PDB_E_ARG},
        {image, 12, 0x14, 4, PDB_E_TYPE},
    };
    for (Row const& r : refusals) {
        hlib_test::resetHooks();
        EXPECT_EQ(r.result, dst->recall(r.data, r.size, r.type, r.itemSize));
        EXPECT_EQ(1u, breaks());
    }
    auto empty = make(0x24, 4, 0);
    EXPECT_EQ(PDB_E_NOTVALID, empty->recall(image, 12, 0x24, 4));

    // Boolean images count 8 elements per byte.
    auto bits = make(0x41, 1, 20);
    uint8 const bitImage[] = {0x81};
    EXPECT_EQ(PDB_S_PARTIAL, bits->recall(bitImage, 1, 0x41, 1));
    EXPECT_TRUE(bits->getBool(0));
    EXPECT_TRUE(bits->getBool(7));
    EXPECT_FALSE(bits->getBool(8));

    // Item images at their own stride.
    auto text = make(0x50, 2, 3);
    char const textImage[] = "abcdefghijkl";  // items of 5 at stride 8
    // 16 bytes are two items at stride 8, so the second starts at "ij", not at "fg". Each is cut
    // to 2 characters and stored at the target's stride of 4.
    EXPECT_EQ(0u, text->recall(textImage, 16, 0x50, 5, 0, 2));
    EXPECT_EQ(0, std::memcmp(text->dataPtr(0), "ab\0\0ij\0\0", 8));
}

TEST(RawArray, ItemSizesThatCannotBeCountedAreRefused) {
    uint8 const image[16] = {1, 2, 3, 4};
    for (uint8 type : {uint8(0x50), uint8(0x60)}) {
        // Besides 0, these are sizes whose rounding up to 4 leaves the 32-bit range: 0xFFFFFFFD
        // would become 0x100000000.
        for (uint32 itemSize : {0u, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
            hlib_test::resetHooks();
            IRawArray* out = reinterpret_cast<IRawArray*>(1);
            EXPECT_EQ(PDB_E_NOMEM, createRawArray(out, type, itemSize, 2, 0));
            EXPECT_EQ(nullptr, out);
            EXPECT_EQ(PDB_E_NOMEM, createRawArray(out, type, itemSize, 2, image, 16, 0));
            EXPECT_EQ(nullptr, out);
            uint8 mem[16];
            EXPECT_EQ(PDB_E_NOMEM, createRawArrayWithExistingMemory(out, type, itemSize, 2, mem, 16));
            EXPECT_EQ(nullptr, out);

            std::unique_ptr<RawArrayAbstractByteData> direct;
            if (type == 0x50) {
                direct = std::make_unique<RawArrayString>();
            } else {
                direct = std::make_unique<RawArrayBinary>();
            }
            // The classes themselves answer PDB_E_FAIL, where the factory functions above give
            // PDB_E_NOMEM and a null pointer.
            EXPECT_EQ(PDB_E_FAIL, direct->initialize(2, itemSize));
            EXPECT_EQ(PDB_E_FAIL, direct->initialize(2, itemSize, image, 16));
            EXPECT_EQ(PDB_E_FAIL, direct->initializeWithExistMemory(2, itemSize, mem, 16));
            EXPECT_FALSE(direct->isValid());

            // Reading an image with such items: refused, nothing copied.
            auto dst = make(type, 4, 2);
            ASSERT_EQ(0u, type == 0x50 ? dst->setString(0, "zzzz") : dst->setBinary(0, "zzzz", 4));
            hlib_test::resetHooks();
            EXPECT_EQ(PDB_E_ARG, dst->recall(image, 16, type, itemSize));
            EXPECT_EQ(1u, breaks());
            EXPECT_EQ(0, std::memcmp(dst->dataPtr(0), "zzzz", 4));
        }
    }
}

TEST(RawArray, SizesBeyond32BitsAreNotCreated) {
    struct Row {
        uint8 type;
        uint32 itemSize, count;
    };
    // Each byte size is 2^32 or more; a 32-bit product would wrap to a small number.
    std::vector<Row> const rows = {
        {0x12, 2, 0x80000000u}, {0x14, 4, 0x40000000u}, {0x24, 4, 0x40000001u}, {0x34, 4, 0x40000000u},
        {0x50, 0x10000, 0x10000}, {0x60, 0xFFFFFFFCu, 2},
    };
    for (Row const& r : rows) {
        hlib_test::resetHooks();
        EXPECT_GT(calcTotalSize64(r.type, r.itemSize, r.count), 0xFFFFFFFFull) << int(r.type);
        // 0x40000001 elements of 4 bytes are 2^32 + 4, which would wrap to 4. The 32-bit function
        // returns 0 with a break instead, while the 64-bit one gives the true size.
        EXPECT_EQ(0u, calcTotalSize(r.type, r.itemSize, r.count)) << int(r.type);
        EXPECT_EQ(1u, breaks());

        IRawArray* out = nullptr;
        // Without an image the call succeeds and hands over an invalid object that must still be
        // deleted; the two other forms refuse and return null.
        EXPECT_EQ(0u, createRawArray(out, r.type, r.itemSize, r.count, 0));
        ASSERT_NE(nullptr, out);
        EXPECT_FALSE(out->isValid()) << int(r.type);
        delete out;
        uint8 const image[4] = {0};
        EXPECT_EQ(PDB_E_NOMEM, createRawArray(out, r.type, r.itemSize, r.count, image, 4, 0));
        EXPECT_EQ(nullptr, out);
        uint8 mem[16];
        // The claimed size is the largest possible, so a comparison with a wrapped size would
        // pass. The refusal must come before the memory is touched, as mem has only 16 bytes.
        EXPECT_EQ(PDB_E_NOMEM, createRawArrayWithExistingMemory(out, r.type, r.itemSize, r.count, mem, 0xFFFFFFFFu));
        EXPECT_EQ(nullptr, out);
    }
    // Booleans and bytes cannot exceed 32 bits by count alone; their 64-bit sizes agree.
    EXPECT_EQ(calcTotalSize(0x41, 0, 0xFFFFFFFFu), calcTotalSize64(0x41, 0, 0xFFFFFFFFu));
    // Rounding 0xFFFFFFFF bytes up to a multiple of 4 gives 2^32, which only the 64-bit result can
    // hold.
    EXPECT_EQ(0x100000000ull, calcTotalSize64(0x11, 1, 0xFFFFFFFFu));
    EXPECT_EQ(0u, calcTotalSize64(0x33, 4, 1));
}

TEST(RawArray, DuplicateOverAllTypes) {
    for (TypeCase const& t : kAllTypes) {
        hlib_test::resetHooks();
        auto src = make(t.type, t.itemSize, 3);
        // Each storage gets a variant it can convert, since a float would store 0 in an integer
        // storage and leave nothing to tell apart in the comparison.
        ASSERT_EQ(0u, src->setVariant(1, t.type == 0x50   ? HVariant("ab", 2)
                                         : t.type == 0x60 ? HVariant(reinterpret_cast<unsigned char const*>("ab"), 2)
                                         : t.type == 0x34 ? HVariant(1.0f)
                                                          : HVariant(1u)));
        auto dst = make(t.type, t.itemSize, 1);
        // With 32 as second argument the call is refused and the target keeps its single element;
        // with 0 it is resized to the source's count.
        EXPECT_EQ(PDB_E_STATE, dst->duplicate(*src, 32));
        EXPECT_EQ(1u, dst->totalNum());
        EXPECT_EQ(0u, dst->duplicate(*src, 0));
        EXPECT_EQ(3u, dst->totalNum());
        EXPECT_EQ(0, std::memcmp(dst->dataPtr(0), src->dataPtr(0), src->totalSize())) << int(t.type);
        auto empty = make(t.type, t.itemSize, 0);
        EXPECT_EQ(PDB_E_ARG, dst->duplicate(*empty, 0));

        // Across type codes: refused, nothing changed.
        for (TypeCase const& o : kAllTypes) {
            if (o.type == t.type) {
                continue;
            }
            // The count of 7 differs from the target's 3, so a resize before the type check would
            // be noticed.
            auto other = make(o.type, o.itemSize, 7);
            hlib_test::resetHooks();
            EXPECT_EQ(PDB_E_TYPE, dst->duplicate(*other, 0)) << int(t.type) << "<-" << int(o.type);
            EXPECT_EQ(1u, breaks());
            EXPECT_EQ(3u, dst->totalNum());
            EXPECT_EQ(0, std::memcmp(dst->dataPtr(0), src->dataPtr(0), src->totalSize()));
        }
    }
    // Items of another size: reallocated at the source's item size.
    auto a = make(0x50, 3, 2);
    auto b = make(0x50, 9, 2);
    ASSERT_EQ(0u, b->setString(1, "123456789"));
    EXPECT_EQ(0u, a->duplicate(*b, 0));
    EXPECT_EQ(9u, a->itemSize());
    char buf[10];
    EXPECT_EQ(0u, a->getString(1, buf, 10));
    EXPECT_STREQ("123456789", buf);
}

TEST(RawArray, CopiesAndMoves) {
    RawArray<short> a(3);
    ASSERT_EQ(0u, a.setSInt16(2, -7));
    RawArray<short> copy(a);
    EXPECT_EQ(-7, copy.getSInt16(2));
    EXPECT_NE(copy.dataPtr(0), a.dataPtr(0));
    RawArray<short> moved(std::move(copy));
    // Moving takes the memory along and leaves the source invalid.
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(-7, moved.getSInt16(2));

    short mem[2] = {5, 6};
    RawArray<short> over;
    ASSERT_EQ(0u, over.initializeWithExistMemory(2, mem, sizeof mem));
    RawArray<short> deep(over);  // a copy owns its memory
    EXPECT_EQ(6, deep.getSInt16(1));
    EXPECT_NE(static_cast<void*>(mem), deep.dataPtr(0));

    RawArrayString s(2, 3);
    ASSERT_EQ(0u, s.setString(0, "hey"));
    RawArrayString t;
    // The target starts without an item size and takes it from the source along with the data.
    t = s;
    char buf[4];
    EXPECT_EQ(0u, t.getString(0, buf, 4));
    EXPECT_STREQ("hey", buf);
    RawArrayBool b(5);
    ASSERT_EQ(0u, b.setBool(4, true));
    RawArrayBool c;
    c = std::move(b);
    EXPECT_TRUE(c.getBool(4));
    EXPECT_FALSE(b.isValid());
}

TEST(RawArray, NullStorage) {
    RawArrayNull& n = RawArrayNull::getNullObject();
    EXPECT_EQ(&n, &RawArrayNull::getNullObject());
    EXPECT_EQ(0, n.type());
    EXPECT_FALSE(n.isValid());
    EXPECT_EQ(nullptr, n.dataPtr(0));
    EXPECT_EQ(0u, n.totalSize());
    HVariant v(5u);
    EXPECT_EQ(0u, n.getVariant(v, 0));
    // The variant held 5 before, so the call actively resets it although there is no element to
    // read.
    EXPECT_FALSE(v.isValid());
    char buf[3] = {'a', 'b', 'c'};
    EXPECT_EQ(0u, n.getString(0, buf, 3));
    EXPECT_EQ(0, buf[2]);
    auto src = make(0x11, 1, 2);
    // Writes, recalls and duplicates on the null object report success even though it has no
    // memory.
    EXPECT_EQ(0u, n.duplicate(*src, 0));
    EXPECT_EQ(0u, n.recall(*src));
    EXPECT_EQ(0u, n.setUInt32(0, 1));
    EXPECT_EQ(0u, n.clear());
}

TEST(RawArray, Print) {
    struct Row {
        uint8 type;
        uint32 itemSize;
        std::string expected;
    };
    std::vector<Row> const rows = {
        {0x14, 4, "{ -1, 2 }\n"}, {0x34, 4, "{ 1.500000, 2.000000 }\n"}, {0x41, 1, "{ 1, 0 }\n"},
        {0x50, 3, "{ abc, z }\n"}, {0x60, 2, "{ 0x0AFF, 0x0000 }\n"},
    };
    for (Row const& r : rows) {
        auto a = make(r.type, r.itemSize, 2);
        switch (r.type) {
            case 0x14:
                // The results are joined with a bitwise or, so the sum is 0 only if both setters
                // returned 0. The unsigned 0xFFFFFFFF is printed as -1.
                ASSERT_EQ(0u, a->setUInt32(0, 0xFFFFFFFFu) | a->setUInt32(1, 2));
                break;
            case 0x34:
                ASSERT_EQ(0u, a->setFloat(0, 1.5f) | a->setFloat(1, 2.0f));
                break;
            case 0x41:
                ASSERT_EQ(0u, a->setBool(0, true));
                break;
            case 0x50:
                ASSERT_EQ(0u, a->setString(0, "abc") | a->setString(1, "z"));
                break;
            default:
                // Item 1 is never set, here as for 0x41; its printed zeros come from the initial
                // zero fill.
                ASSERT_EQ(0u, a->setBinary(0, "\x0A\xFF", 2));
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(0u, a->print());
        EXPECT_EQ(r.expected, testing::internal::GetCapturedStdout());
    }
    testing::internal::CaptureStdout();
    // An empty storage prints the same "null" as the null object.
    EXPECT_EQ(0u, make(0x11, 1, 0)->print());
    EXPECT_EQ(0u, RawArrayNull::getNullObject().print());
    EXPECT_EQ("null\nnull\n", testing::internal::GetCapturedStdout());
}
