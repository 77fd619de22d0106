/*
 * Tests how descriptor lists become tables of arrays and how those tables are taken down again. A
 * size code combines a mode, an alignment and a value; the raw codes give the dimension, and the
 * type code decides the element type of the array put in the slot. The table itself is a tag, a
 * count and one pointer per array. destroyArrayTable has to be given the list that
 * createArrayTable got. Debug-break counts add up over calls, so expected counts are running
 * totals since the last reset.
 */
#include "parray_ArrayAccessorForClient.h"
#include "parray_ArrayFactory.h"

#include "parray_TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace PARRAY;
using parray_test::breaks;
using parray_test::kFactory;

namespace {

// Mode sits in the top 4 bits, the alignment exponent in the next 4 and the value in the low 24,
// so code(1, 2, 3) is 0x12000003. Nothing is masked: a value of 2^24 or more would spill into the
// alignment.
constexpr unsigned int code(unsigned int mode, unsigned int align, unsigned int value) {
    return (mode << 28) | (align << 24) | value;
}

// Slots are void pointers to be read as IArray, so the cast goes there first and a dynamic_cast
// can then find the concrete type. The slot pointer is dereferenced unchecked, so id must be in
// range.
IArray* arrayIn(void* table, unsigned int id) {
    return static_cast<IArray*>(*_getArrayPointer(table, id));
}

} // namespace

TEST(SizeCodes, EveryModeAndAlignment) {
    hlib_test::resetHooks();
    unsigned int const numX = 10;
    unsigned int const numY = 6;
    unsigned int const v = 3;
    // Mode applied first: v, v·numX, v·numY, numX/v and numY/v rounded up.
    unsigned int const unaligned[5] = {3, 30, 18, 4, 2};
    for (unsigned int mode = 0; mode <= 4; ++mode) {
        for (unsigned int k = 0; k <= 6; ++k) {
            unsigned int expected = unaligned[mode];
            while (expected % (1u << k) != 0)
                ++expected; // smallest multiple of 2^k not below
            // Alignment comes after the mode: mode 3 gives 10 / 3 rounded up, 4, and k = 3 lifts
            // that to 8.
            EXPECT_EQ(_decodeArraySize(code(mode, k, v), numX, numY), expected) << mode << " " << k;
        }
    }
    EXPECT_EQ(breaks(kFactory), 0u);

    // Reported and then used: an unknown mode keeps the value, an unknown alignment rounds nothing.
    EXPECT_EQ(_decodeArraySize(code(5, 0, 7), numX, numY), 7u);
    // The bad mode does not stop the alignment: 7 stays 7, then goes up to a multiple of 4.
    EXPECT_EQ(_decodeArraySize(code(15, 2, 7), numX, numY), 8u);
    EXPECT_EQ(breaks(kFactory), 2u);
    EXPECT_EQ(_decodeArraySize(code(1, 7, 3), numX, numY), 30u);
    EXPECT_EQ(_decodeArraySize(code(1, 15, 3), numX, numY), 30u);
    EXPECT_EQ(breaks(kFactory), 4u);
    // A divisor of 0 gives size 0 after a report.
    EXPECT_EQ(_decodeArraySize(code(3, 0, 0), numX, numY), 0u);
    EXPECT_EQ(_decodeArraySize(code(4, 3, 0), numX, numY), 0u);
    EXPECT_EQ(breaks(kFactory), 6u);

    // The examples of the descriptor format.
    EXPECT_EQ(_decodeArraySize(code(1, 2, 3), 5, 1), 16u);
    EXPECT_EQ(_decodeArraySize(code(3, 3, 3), 10, 1), 8u);
    EXPECT_EQ(_decodeArraySize(0x80, 1, 1), 128u);
    EXPECT_EQ(_decodeArraySize(0x00FFFFFFu, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(_decodeArraySize(code(0, 1, 0), 1, 1), 0u);

    // The dimension is the number of size codes before the first 0, so the 5s after a 0 in x do
    // not count.
    EXPECT_EQ(_decodeArrayDimension({6, 0, 5, 5}), 0u);
    EXPECT_EQ(_decodeArrayDimension({6, 5, 0, 5}), 1u);
    EXPECT_EQ(_decodeArrayDimension({6, 5, 5, 0}), 2u);
    EXPECT_EQ(_decodeArrayDimension({6, 5, 5, 5}), 3u);
    // Raw codes decide, not decoded sizes.
    EXPECT_EQ(_decodeArrayDimension({6, code(0, 1, 0), code(0, 1, 0), 0}), 2u);
}

TEST(ArrayTable, TwoDescriptorExample) {
    // With numX 8 and numY 4 the second array is 8 * 1 by 4 * 2, so 8 by 8.
    const ArrayInfo list[] = {{6, 128, 0, 0}, {0, code(1, 0, 1), code(2, 0, 2), 0}};
    void* table = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(createArrayTable(table, size, list, 2, 8, 4), 0u);
    // 4 bytes of tag, 4 of count and two 8-byte slots; the expected size holds for 64-bit
    // pointers.
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(std::memcmp(table, "#Ar1", 4), 0);
    EXPECT_EQ(_getArrayIDNum(table), 2u);
    IArray* a0 = arrayIn(table, 0);
    IArray* a1 = arrayIn(table, 1);
    EXPECT_EQ(a0->dimension(), 1u);
    EXPECT_EQ(a0->num(0), 128u);
    EXPECT_EQ(a0->totalSize(), 512u);
    EXPECT_NE(dynamic_cast<Array1D<float>*>(a0), nullptr);
    EXPECT_EQ(a1->dimension(), 2u);
    EXPECT_EQ(a1->num(0), 8u);
    EXPECT_EQ(a1->num(1), 8u);
    EXPECT_NE(dynamic_cast<Array2D<unsigned int>*>(a1), nullptr);
    EXPECT_EQ(_getArrayTablePointer(table), _getArrayPointer(table, 0));
    EXPECT_EQ(destroyArrayTable(table, list, 2), 0u);
}

TEST(ArrayTable, EveryTypeCodeMakesItsElementType) {
    std::vector<ArrayInfo> list;
    // t % 3 picks the shape: remainder 0 gives 1D, 1 gives 2D and 2 gives 3D, which spreads the
    // types over the three shapes.
    for (unsigned int t = 0; t < kTypeCount; ++t)
        list.push_back({t, 3, t % 3 ? 2u : 0u, t % 3 == 2 ? 2u : 0u});
    void* table = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(createArrayTable(table, size, list.data(), kTypeCount, 1, 1), 0u);
    unsigned int const width[kTypeCount] = {4, 2, 1, 4, 2, 1, 4, 8};
    for (unsigned int t = 0; t < kTypeCount; ++t) {
        // The accessor table is indexed by type code, so its order must match the codes.
        EXPECT_EQ(gAccessorTable[t].type, t);
        IArray* a = arrayIn(table, t);
        EXPECT_EQ(a->dimension(), _decodeArrayDimension(list[t]));
        EXPECT_EQ(a->totalSize(), a->totalNum() * width[t]) << t;
    }
    EXPECT_NE(dynamic_cast<Array1D<unsigned int>*>(arrayIn(table, 0)), nullptr);
    EXPECT_NE(dynamic_cast<Array2D<unsigned short>*>(arrayIn(table, 1)), nullptr);
    EXPECT_NE(dynamic_cast<Array3D<unsigned char>*>(arrayIn(table, 2)), nullptr);
    EXPECT_NE(dynamic_cast<Array1D<int>*>(arrayIn(table, 3)), nullptr);
    EXPECT_NE(dynamic_cast<Array2D<short>*>(arrayIn(table, 4)), nullptr);
    EXPECT_NE(dynamic_cast<Array3D<signed char>*>(arrayIn(table, 5)), nullptr);
    EXPECT_NE(dynamic_cast<Array1D<float>*>(arrayIn(table, 6)), nullptr);
    EXPECT_NE(dynamic_cast<Array2D<double>*>(arrayIn(table, 7)), nullptr);
    EXPECT_EQ(destroyArrayTable(table, list.data(), kTypeCount), 0u);
}

TEST(ArrayTable, RefusedBuildsLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::vector<ArrayInfo> list;
        unsigned int numX;
        unsigned int numY;
    };
    // The first two lists fail only after good arrays exist, which the builder must take back. The
    // last two fail on numX or numY alone, although the plain size 4 uses neither.
    const Case cases[] = {
        {"type code 8 after a good array", {{6, 16, 0, 0}, {8, 4, 0, 0}}, 1, 1},
        {"x code 0 (dimension 0) after two good arrays", {{0, 4, 4, 0}, {3, 2, 2, 2}, {6, 0, 4, 0}}, 1, 1},
        {"numX 0", {{6, 4, 0, 0}}, 0, 1},
        {"numY 0", {{6, 4, 0, 0}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hlib_test::resetHooks();
        void* table = reinterpret_cast<void*>(1);
        unsigned int size = 99;
        EXPECT_EQ(createArrayTable(table, size, c.list.data(), static_cast<unsigned int>(c.list.size()),
                                   c.numX, c.numY),
                  0x80000000u);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_GE(breaks(kFactory), 1u);
        // The leak check of the sanitizer build sees any array or block left behind.
    }
    void* table = nullptr;
    unsigned int size = 0;
    const ArrayInfo one{6, 4, 0, 0};
    EXPECT_EQ(createArrayTable(table, size, nullptr, 1, 1, 1), 0x80000000u);
    EXPECT_EQ(createArrayTable(table, size, &one, 0, 1, 1), 0x80000000u);
}

TEST(ArrayTable, ArraysWithoutStorageStillMakeATable) {
    hlib_test::resetHooks();
    // Both arrays get a size of 0 although the raw codes are non-zero: the first has value 0, the
    // second divides by 0. Their dimensions stay 1 and 2, so the build goes on.
    const ArrayInfo list[] = {{6, code(0, 1, 0), 0, 0}, {2, code(3, 0, 0), 4, 0}};
    void* table = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(createArrayTable(table, size, list, 2, 4, 4), 0u);
    EXPECT_FALSE(arrayIn(table, 0)->isValid());
    EXPECT_FALSE(arrayIn(table, 1)->isValid());
    EXPECT_EQ(breaks(kFactory), 1u); // the divisor 0
    // Each array refuses its own empty shape once, without failing the build.
    EXPECT_EQ(breaks(parray_test::kArray), 2u);
    const void* data = reinterpret_cast<const void*>(1);
    unsigned int bytes = 9;
    // Looking up an array without storage still succeeds, with null and 0 bytes.
    EXPECT_EQ(getArrayPointer(data, bytes, table, 0), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(destroyArrayTable(table, list, 2), 0u);
}

TEST(ArrayTable, DestroyChecksAndStops) {
    const ArrayInfo list[] = {{6, 4, 0, 0}, {1, 2, 2, 0}};
    void* table = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(createArrayTable(table, size, list, 2, 1, 1), 0u);

    hlib_test::resetHooks();
    char untagged[24] = "#Ar2";
    EXPECT_EQ(destroyArrayTable(nullptr, list, 2), 0x80000000u);
    EXPECT_EQ(destroyArrayTable(table, nullptr, 2), 0x80000000u);
    EXPECT_EQ(destroyArrayTable(table, list, 0), 0x80000000u);
    EXPECT_EQ(destroyArrayTable(untagged, list, 2), 0x80000000u);
    // A list shorter than the table cannot describe every array.
    EXPECT_EQ(destroyArrayTable(table, list, 1), 0x80000000u);
    EXPECT_EQ(breaks(kFactory), 5u);

    // A slot it cannot destroy stops it, leaving the block.
    void** slot1 = _getArrayPointer(table, 1);
    void* saved = *slot1;
    *slot1 = nullptr;
    EXPECT_EQ(destroyArrayTable(table, list, 2), 0x80000000u);
    EXPECT_EQ(*_getArrayPointer(table, 0), nullptr); // array 0 went before the stop
    EXPECT_EQ(_getArrayIDNum(table), 2u);
    // Put back what the slot held and make array 0 again, then everything goes.
    *slot1 = saved;
    // Without this, the retry would stop at the null slot 0. Accessor and dimension must match the
    // list entry, a float array of dimension 1.
    ASSERT_EQ(gAccessorFLOAT.create(*_getArrayPointer(table, 0), 1, 4, 0, 0), 0u);
    EXPECT_EQ(destroyArrayTable(table, list, 2), 0u);
}

TEST(ArrayTable, TypeAccessorsCreateAndDestroy) {
    hlib_test::resetHooks();
    void* slot = reinterpret_cast<void*>(1);
    // Dimensions 4 and 0 lie just outside the accepted 1 to 3; a refusal also clears the slot.
    EXPECT_EQ(gAccessorDOUBLE.create(slot, 4, 1, 1, 1), 0x80000000u);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(gAccessorDOUBLE.create(slot, 0, 1, 1, 1), 0x80000000u);
    EXPECT_EQ(breaks(kFactory), 2u);
    EXPECT_EQ(gAccessorSINT8.destroy(slot, 1), 0x80000000u); // empty slot
    ASSERT_EQ(gAccessorSINT8.create(slot, 3, 1, 2, 3), 0u);
    EXPECT_EQ(static_cast<IArray*>(slot)->totalSize(), 6u);
    // Dimension 4 is refused with the array left in its slot, so the next call can still destroy
    // it.
    EXPECT_EQ(gAccessorSINT8.destroy(slot, 4), 0x80000000u);
    EXPECT_NE(slot, nullptr);
    EXPECT_EQ(gAccessorSINT8.destroy(slot, 3), 0u);
    EXPECT_EQ(slot, nullptr);
}

TEST(ArrayTable, SlotLookUp) {
    const ArrayInfo list[] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    void* table = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(createArrayTable(table, size, list, 3, 1, 1), 0u);
    hlib_test::resetHooks();
    char untagged[32] = {};
    const void* constTable = table;
    EXPECT_NE(_getArrayPointer(constTable, 2), nullptr);
    EXPECT_EQ(_getArrayPointer(table, 2), _getArrayPointer(table, 0) + 2);
    EXPECT_EQ(breaks(kFactory), 0u);
    EXPECT_EQ(_getArrayPointer(table, 3), nullptr);
    EXPECT_EQ(_getArrayPointer(constTable, 3), nullptr);
    EXPECT_EQ(_getArrayPointer(static_cast<void*>(nullptr), 0), nullptr);
    EXPECT_EQ(_getArrayPointer(untagged, 0), nullptr);
    // Past the end through both overloads, null table, missing tag: four reports.
    EXPECT_EQ(breaks(kFactory), 4u);
    // The engine's build reads slot 0 and the count without looking at the tag.
    std::memcpy(untagged, "XXXX\x05\0\0\0", 8);
    EXPECT_EQ(static_cast<void*>(_getArrayTablePointer(untagged)), static_cast<void*>(untagged + 8));
    // The count is read from bytes 4 to 7, where 05 00 00 00 is 5 in little-endian order.
    EXPECT_EQ(_getArrayIDNum(untagged), 5u);
    EXPECT_EQ(breaks(kFactory), 4u);
    EXPECT_EQ(destroyArrayTable(table, list, 3), 0u);
}
