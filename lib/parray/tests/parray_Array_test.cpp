/*
 * Tests the 1D, 2D and 3D array templates by themselves, without tables. Typed tests run once per
 * element type and cover shapes, zero fill, refused sizes, views, copies and moves; plain tests
 * cover byte copies, printed text and sizes beyond 32 bits. An array either owns zero-filled
 * storage or views memory of the caller, and that state decides whether it frees anything. A
 * refused or cleared array has no elements, and its sizes read 0.
 */
#include "parray_Array.h"

#include "parray_TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace PARRAY;
using parray_test::breaks;
using parray_test::kArray;

namespace {

// The fixture is built anew for each test and type, so the report counts start at 0. v() yields 1
// to 100 for the indices used here, which fits even signed char.
template <typename T> class TypedArray : public ::testing::Test {
protected:
    void SetUp() override { hlib_test::resetHooks(); }
    // A value that is not zero in every element type.
    static T v(int i) { return static_cast<T>(i % 100 + 1); }
};

using ElementTypes =
    ::testing::Types<unsigned int, unsigned short, unsigned char, int, short, signed char, float, double>;
TYPED_TEST_SUITE(TypedArray, ElementTypes);

} // namespace

TYPED_TEST(TypedArray, ShapesPositionsAndZeroFill) {
    using T = TypeParam;
    unsigned int const w = sizeof(T);

    Array1D<T> a1(10);
    Array2D<T> a2(4, 3);
    Array3D<T> a3(2, 3, 4);
    const IArray* all[] = {&a1, &a2, &a3};
    // 10, 4 * 3 and 2 * 3 * 4 elements; entry d belongs to the array of dimension d + 1.
    unsigned int const totals[] = {10, 12, 24};
    for (unsigned int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d + 1);
        const IArray& a = *all[d];
        EXPECT_TRUE(a.isValid());
        EXPECT_EQ(a.dimension(), d + 1);
        EXPECT_EQ(a.totalNum(), totals[d]);
        EXPECT_EQ(a.totalSize(), totals[d] * w);
        const T* data = static_cast<const T*>(a.dataPtr());
        for (unsigned int i = 0; i < totals[d]; ++i)
            EXPECT_EQ(data[i], T(0));
    }
    EXPECT_EQ(a1.num(0), 10u);
    EXPECT_EQ(a2.num(0), 4u);
    EXPECT_EQ(a2.num(1), 3u);
    EXPECT_EQ(a3.num(0), 2u);
    EXPECT_EQ(a3.num(1), 3u);
    EXPECT_EQ(a3.num(2), 4u);

    EXPECT_EQ(a1.pos(7), 7u);
    // The last index runs fastest: 2 * 3 + 1 is 7 here, and (1 * 3 + 2) * 4 + 3 is 23 below.
    EXPECT_EQ(a2.pos(2, 1), 7u);
    EXPECT_EQ(a3.pos(1, 2, 3), 23u);
    // The interface's form ignores the indices an array does not have.
    EXPECT_EQ(static_cast<const IArray&>(a1).pos(5, 7, 9), 5u);
    EXPECT_EQ(static_cast<const IArray&>(a2).pos(2, 1, 99), 7u);
    EXPECT_EQ(static_cast<const IArray&>(a3).pos(1, 2, 3), 23u);

    // at() reaches the element at pos() and nothing else.
    a1.at(7) = this->v(1);
    a2.at(2, 1) = this->v(2);
    a3.at(1, 2, 3) = this->v(3);
    EXPECT_EQ(static_cast<T*>(a1.dataPtr())[7], this->v(1));
    EXPECT_EQ(static_cast<T*>(a2.dataPtr())[7], this->v(2));
    EXPECT_EQ(static_cast<T*>(a3.dataPtr())[23], this->v(3));
    EXPECT_EQ(static_cast<const Array3D<T>&>(a3).at(1, 2, 3), this->v(3));
    EXPECT_EQ(static_cast<T*>(a3.dataPtr())[22], T(0));
    EXPECT_EQ(breaks(kArray), 0u);

    // A dimension the array lacks: 0 after a report.
    EXPECT_EQ(a1.num(1), 0u);
    EXPECT_EQ(a2.num(2), 0u);
    EXPECT_EQ(a3.num(3), 0u);
    EXPECT_EQ(breaks(kArray), 3u);
}

TYPED_TEST(TypedArray, RefusedShapesLeaveAnEmptyArray) {
    using T = TypeParam;
    // Starting with storage shows that a refusal also drops the old elements, instead of keeping
    // the previous shape.
    Array1D<T> a1(3);
    Array2D<T> a2(3, 3);
    Array3D<T> a3(3, 3, 3);
    EXPECT_EQ(a1.initialize(0), 0x80000000u);
    EXPECT_EQ(a2.initialize(4, 0), 0x80000000u);
    EXPECT_EQ(a3.initialize(4, 4, 0), 0x80000000u);
    EXPECT_EQ(breaks(kArray), 3u);
    // The casts give the braced list one common element type; three different pointer types would
    // not deduce.
    for (const IArray* a : {static_cast<const IArray*>(&a1), static_cast<const IArray*>(&a2),
                            static_cast<const IArray*>(&a3)}) {
        EXPECT_FALSE(a->isValid());
        EXPECT_EQ(a->dataPtr(), nullptr);
        EXPECT_EQ(a->totalNum(), 0u);
        EXPECT_EQ(a->totalSize(), 0u);
    }
    // Without elements every size reads 0: nothing divides by a stored size of 0.
    EXPECT_EQ(a2.num(0), 0u);
    EXPECT_EQ(a2.num(1), 0u);
    EXPECT_EQ(a3.num(0), 0u);
    EXPECT_EQ(a3.num(1), 0u);
    EXPECT_EQ(a3.num(2), 0u);
    // It can be initialised again.
    EXPECT_EQ(a2.initialize(2, 2), 0u);
    EXPECT_EQ(a2.num(0), 2u);
}

TYPED_TEST(TypedArray, ViewsOfMemoryThatTheCallerKeeps) {
    using T = TypeParam;
    unsigned int const w = sizeof(T);
    std::vector<T> memory(24);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = this->v(static_cast<int>(i));

    Array1D<T> a1;
    // One byte less than 10 elements need, so the check has to work in bytes, not elements.
    EXPECT_EQ(a1.initializeWithExistMemory(memory.data(), 10 * w - 1, 10), 0x80000000u);
    EXPECT_FALSE(a1.isValid());
    EXPECT_EQ(a1.initializeWithExistMemory(nullptr, 10 * w, 10), 0x80000000u);
    EXPECT_EQ(a1.initializeWithExistMemory(memory.data(), 10 * w, 0), 0x80000000u);
    EXPECT_EQ(breaks(kArray), 3u);
    EXPECT_EQ(a1.initializeWithExistMemory(memory.data(), 10 * w, 10), 0u);
    EXPECT_EQ(a1.dataPtr(), memory.data());
    EXPECT_EQ(a1.at(9), this->v(9)); // not cleared

    Array2D<T> a2;
    EXPECT_EQ(a2.initializeWithExistMemory(memory.data(), 12 * w - 1, 4, 3), 0x80000000u);
    // Memory for 24 elements is more than the 12 needed, which is allowed. Element (2, 1) is then
    // memory[7].
    EXPECT_EQ(a2.initializeWithExistMemory(memory.data(), 24 * w, 4, 3), 0u);
    EXPECT_EQ(a2.at(2, 1), this->v(7));
    EXPECT_EQ(a2.num(0), 4u);

    Array3D<T> a3(5, 5, 5); // owned storage is released when it becomes a view
    EXPECT_EQ(a3.initializeWithExistMemory(memory.data(), 24 * w - 1, 2, 3, 4), 0x80000000u);
    EXPECT_EQ(a3.initializeWithExistMemory(memory.data(), 24 * w, 2, 3, 4), 0u);
    EXPECT_EQ(a3.at(1, 2, 3), this->v(23));

    // A copy of a view owns its elements.
    Array3D<T> copy(a3);
    EXPECT_NE(copy.dataPtr(), memory.data());
    EXPECT_EQ(copy.at(1, 2, 3), this->v(23));
    EXPECT_EQ(copy.num(1), 3u);
    // The views go out of scope with the vector's memory untouched; freeing it would be caught.
}

TYPED_TEST(TypedArray, CopiesMovesAndClear) {
    using T = TypeParam;
    Array2D<T> a(3, 2);
    a.at(2, 1) = this->v(5);

    Array2D<T> b(a);
    EXPECT_NE(b.dataPtr(), a.dataPtr());
    EXPECT_EQ(b.at(2, 1), this->v(5));
    EXPECT_EQ(b.num(0), 3u);
    EXPECT_EQ(b.num(1), 2u);

    Array2D<T> c(7, 7);
    c = a; // its own storage is released first
    EXPECT_EQ(c.totalNum(), 6u);
    EXPECT_EQ(c.at(2, 1), this->v(5));

    Array2D<T>& same = c;
    // Since assignment releases the target's storage first, assigning an array to itself must be
    // caught before that, or the elements would be gone before they are copied.
    c = same; // assigning to itself keeps it
    EXPECT_EQ(c.totalNum(), 6u);
    EXPECT_EQ(c.at(2, 1), this->v(5));

    Array2D<T> empty;
    c = empty; // from an array without elements: empty
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(c.totalNum(), 0u);

    // A move hands over the storage; the source keeps its pointer but no longer frees it.
    const void* storage = b.dataPtr();
    {
        Array2D<T> moved(std::move(b));
        EXPECT_EQ(moved.dataPtr(), storage);
        EXPECT_EQ(b.dataPtr(), storage);
        EXPECT_EQ(b.totalNum(), 6u);
    } // freed here, once

    // b still holds the address that was just freed, so nothing below may read its elements.
    Array3D<T> d(2, 3, 4);
    EXPECT_EQ(d.clear(), 0u);
    EXPECT_FALSE(d.isValid());
    EXPECT_EQ(d.totalNum(), 0u);
    // A dimension the type has reads 0 without a report once the array is cleared, which the final
    // count of 0 confirms.
    EXPECT_EQ(d.num(1), 0u);
    Array1D<T> e(4);
    EXPECT_EQ(e.clear(), 0u);
    EXPECT_EQ(e.num(0), 0u);
    EXPECT_EQ(breaks(kArray), 0u);
}

TEST(ArrayCopy, MovesBytesNotValues) {
    Array1D<float> from(10);
    for (unsigned int i = 0; i < 10; ++i)
        from.at(i) = 0.5f + static_cast<float>(i);
    Array1D<int> to(4);
    // The smaller byte size decides: 16 of the 40 source bytes are copied, as bit patterns rather
    // than converted numbers.
    EXPECT_EQ(to.copy(from), 0u);
    for (unsigned int i = 0; i < 4; ++i) {
        int bits;
        float const f = 0.5f + static_cast<float>(i);
        std::memcpy(&bits, &f, sizeof bits);
        EXPECT_EQ(to.at(i), bits);
    }
    // The shorter source decides the other way round.
    Array2D<unsigned short> wide(2, 8);
    Array1D<unsigned char> bytes(3);
    bytes.at(0) = 0x34;
    bytes.at(1) = 0x12;
    bytes.at(2) = 0x99;
    EXPECT_EQ(wide.copy(bytes), 0u);
    // The bytes 34 12 form 0x1234 in little-endian order. The third byte fills only the low half
    // of the next element, whose high half keeps its 0 from the zero fill.
    EXPECT_EQ(wide.at(0, 0), 0x1234);
    EXPECT_EQ(wide.at(0, 1), 0x0099);
    // Either side without storage: nothing copied, still 0.
    Array1D<int> none;
    EXPECT_EQ(none.copy(from), 0u);
    EXPECT_EQ(to.copy(none), 0u);
}

namespace {
// Captures what print() writes to stdout. The flush pushes buffered text out before the capture is
// read. GoogleTest allows one stdout capture at a time, so calls must not be nested.
std::string printed(const IArray& a) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(a.print(), 0u);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(ArrayPrint, WholeOutput) {
    struct Case {
        const char* what;
        std::string (*run)();
        const char* expected;
    };
    const Case cases[] = {
        {"1D int",
         [] {
             Array1D<int> a(3);
             a.at(0) = -1;
             a.at(2) = 42;
             return printed(a);
         },
         "{ -1, 0, 42 }\n"},
        {"1D empty",
         [] {
             // An empty 1D array prints empty braces, whereas empty 2D and 3D arrays print null.
             Array1D<int> a;
             return printed(a);
         },
         "{ }\n"},
        {"1D unsigned 32-bit read as signed",
         [] {
             // 0xFFFFFFFE has the bit pattern of -2 in 32-bit two's complement.
             Array1D<unsigned int> a(1);
             a.at(0) = 0xFFFFFFFEu;
             return printed(a);
         },
         "{ -2 }\n"},
        {"1D 8-bit types widened with and without sign",
         [] {
             Array1D<unsigned char> u(1);
             Array1D<signed char> s(1);
             u.at(0) = 200;
             s.at(0) = -56;
             // Each call returns its own text, so the order in which the two operands run does not
             // matter.
             return printed(u) + printed(s);
         },
         "{ 200 }\n{ -56 }\n"},
        {"2D float",
         [] {
             Array2D<float> a(2, 3);
             a.at(0, 1) = 1.5f;
             a.at(1, 2) = -0.25f;
             return printed(a);
         },
         "{\n\t{ 0.000000, 1.500000, 0.000000 },\n\t{ 0.000000, 0.000000, -0.250000 }\n}\n"},
        {"2D null",
         [] {
             Array2D<short> a;
             return printed(a);
         },
         "null\n"},
        {"3D short",
         [] {
             // The first index picks the outer block, the second the row and the third the place
             // in the row: (0, 1, 1) is the second entry of the second row in the first block.
             Array3D<short> a(2, 2, 2);
             a.at(0, 1, 1) = -3;
             a.at(1, 0, 0) = 7;
             return printed(a);
         },
         "{\n\t{\n\t\t{ 0, 0 },\n\t\t{ 0, -3 }\n\t},\n\t{\n\t\t{ 7, 0 },\n\t\t{ 0, 0 }\n\t}\n}\n"},
        {"3D double, one element",
         [] {
             Array3D<double> a(1, 1, 1);
             a.at(0, 0, 0) = 2.0;
             return printed(a);
         },
         "{\n\t{\n\t\t{ 2.000000 }\n\t}\n}\n"},
        {"3D null",
         [] {
             Array3D<unsigned short> a;
             return printed(a);
         },
         "null\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(ArraySizes, CountsAndBytesBeyond32BitsAreRefused) {
    hlib_test::resetHooks();
    Array2D<unsigned int> square(65536, 65536); // 2^32 elements: wraps to 0 in 32 bits
    EXPECT_FALSE(square.isValid());
    EXPECT_EQ(square.totalNum(), 0u);
    Array2D<unsigned int> bytes;
    EXPECT_EQ(bytes.initialize(0x10000, 0x4000), 0x80000000u); // 2^30 elements, 2^32 bytes
    Array3D<unsigned char> cube;
    // 2^48 elements. In 32 bits the product of the first two sizes is already 0; in the next call
    // it is 0x10000, and the third factor then brings it to 0.
    EXPECT_EQ(cube.initialize(0x10000, 0x10000, 0x10000), 0x80000000u);
    EXPECT_EQ(cube.initialize(0x10001, 0x10000, 0x10000), 0x80000000u);
    EXPECT_EQ(breaks(kArray), 4u);

    // A view whose byte size wraps to 8 in 32 bits must not pass for 16 bytes.
    double memory[2] = {1.0, 2.0};
    Array1D<double> view;
    // 0x20000001 * 8 is 0x100000008, of which 32 bits keep only the 8.
    EXPECT_EQ(view.initializeWithExistMemory(memory, sizeof memory, 0x20000001u), 0x80000000u);
    Array2D<double> view2;
    EXPECT_EQ(view2.initializeWithExistMemory(memory, sizeof memory, 0x10000, 0x10001), 0x80000000u);
    Array3D<short> view3;
    // 2^33 elements wrap to 0 in 32 bits, and 0 bytes would fit any memory.
    EXPECT_EQ(view3.initializeWithExistMemory(memory, sizeof memory, 0x8000, 0x8000, 8), 0x80000000u);
    EXPECT_FALSE(view.isValid());
    EXPECT_FALSE(view2.isValid());
    EXPECT_FALSE(view3.isValid());
    EXPECT_EQ(breaks(kArray), 7u);
    // Largest byte count that fits is still taken by a view.
    EXPECT_EQ(view.initializeWithExistMemory(memory, 0xFFFFFFF8u, 0x1FFFFFFFu), 0u);
    EXPECT_EQ(view.totalSize(), 0xFFFFFFF8u);
}
