// The plug-in's build: range-checked element access and checked table headers.
#include "parray_Array.h"
#include "parray_ArrayAccessorForServer.h"
#include "parray_ArrayFactory.h"

#include "../parray_TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PARRAY;
using parray_test::breaks;
using parray_test::kArray;
using parray_test::kFactory;

// Pins the object sizes, so a member that enlarges an array class in this build stops the compile.
static_assert(sizeof(Array1D<int>) == 24 && sizeof(Array2D<int>) == 32 && sizeof(Array3D<int>) == 32,
              "both builds share one layout");

// Separates the three ways of meeting a bad index: checkRange only answers, at() falls back to
// gDummy, and pos() returns 0 and reports.
TEST(CheckedArrays, TwoDimensions) {
    hlib_test::resetHooks();
    Array2D<int> a(4, 3);
    a.at(3, 2) = 11;
    EXPECT_TRUE(a.checkRange(3, 2));
    EXPECT_FALSE(a.checkRange(4, 0));
    EXPECT_FALSE(a.checkRange(0, 3));
    // The last index runs fastest: x * numY + y = 3 * 3 + 2 = 11.
    EXPECT_EQ(a.pos(3, 2), 11u);
    EXPECT_EQ(breaks(kArray), 0u);

    // The nonzero start value shows that at() itself clears the dummy; otherwise a value written
    // through an earlier bad access would be read back.
    Array2D<int>::gDummy = 5;
    int& dummy = a.at(4, 0);
    EXPECT_EQ(&dummy, &Array2D<int>::gDummy);
    EXPECT_EQ(dummy, 0); // cleared by the non-const form
    Array2D<int>::gDummy = 6;
    EXPECT_EQ(&static_cast<const Array2D<int>&>(a).at(0, 3), &Array2D<int>::gDummy);
    EXPECT_EQ(static_cast<const Array2D<int>&>(a).at(0, 3), 6); // as it stands
    EXPECT_EQ(breaks(kArray), 0u);                              // at() does not report

    EXPECT_EQ(a.pos(4, 0), 0u);
    EXPECT_EQ(breaks(kArray), 1u);
    EXPECT_EQ(static_cast<const IArray&>(a).pos(0, 3, 0), 0u);
    EXPECT_EQ(breaks(kArray), 2u);
    // In two dimensions z is ignored, so 99 does no harm: 2 * 3 + 1 = 7.
    EXPECT_EQ(static_cast<const IArray&>(a).pos(2, 1, 99), 7u);
    EXPECT_EQ(static_cast<const Array2D<int>&>(a).at(3, 2), 11);
}

TEST(CheckedArrays, OneAndThreeDimensions) {
    hlib_test::resetHooks();
    Array1D<float> a(5);
    a.at(4) = 1.25f;
    EXPECT_TRUE(a.checkRange(4));
    EXPECT_FALSE(a.checkRange(5));
    EXPECT_EQ(a.pos(4), 4u);
    EXPECT_EQ(a.pos(7), 0u); // no report in one dimension
    EXPECT_EQ(static_cast<const IArray&>(a).pos(7, 1, 1), 0u);
    // The const form must return 2.5 before the non-const form runs, since that one resets the
    // shared dummy to 0.
    Array1D<float>::gDummy = 2.5f;
    EXPECT_EQ(static_cast<const Array1D<float>&>(a).at(7), 2.5f);
    EXPECT_EQ(a.at(7), 0.0f);
    EXPECT_EQ(a.at(4), 1.25f);
    EXPECT_EQ(breaks(kArray), 0u);

    Array3D<short> c(2, 3, 4);
    c.at(1, 2, 3) = -9;
    EXPECT_TRUE(c.checkRange(1, 2, 3));
    struct Case {
        unsigned int x, y, z;
    };
    // One index at a time sits exactly on its limit. The last case would pass as -1 if the
    // comparison were signed.
    const Case outside[] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {0xFFFFFFFFu, 0, 0}};
    for (const Case& o : outside) {
        SCOPED_TRACE(testing::Message() << o.x << "," << o.y << "," << o.z);
        // Hooks are reset for each case, so the single report expected below belongs to this
        // case's pos() call alone.
        hlib_test::resetHooks();
        EXPECT_FALSE(c.checkRange(o.x, o.y, o.z));
        Array3D<short>::gDummy = 3;
        EXPECT_EQ(static_cast<const Array3D<short>&>(c).at(o.x, o.y, o.z), 3);
        EXPECT_EQ(c.at(o.x, o.y, o.z), 0);
        EXPECT_EQ(c.pos(o.x, o.y, o.z), 0u);
        EXPECT_EQ(breaks(kArray), 1u);
    }
    // (1 * 3 + 2) * 4 + 3 = 23, the last element of the 24.
    EXPECT_EQ(c.pos(1, 2, 3), 23u);
    EXPECT_EQ(c.at(1, 2, 3), -9);
}

// Covers arrays left without storage in different ways: never initialized, a failed initialize and
// a clear. Each must refuse even index 0.
TEST(CheckedArrays, ArraysWithoutStorageFailEveryCheck) {
    hlib_test::resetHooks();
    Array1D<double> d1;
    Array2D<unsigned int> d2;
    Array3D<signed char> d3;
    Array2D<unsigned int> failed2;
    (void)failed2.initialize(0, 4);
    Array2D<unsigned int> cleared2(3, 3);
    (void)cleared2.clear();
    Array3D<signed char> cleared3(2, 2, 2); // keeps its x stride, loses numZ
    (void)cleared3.clear();
    // Reset again so that reports raised while preparing the arrays do not enter the counts below.
    hlib_test::resetHooks();

    EXPECT_FALSE(d1.checkRange(0));
    Array1D<double>::gDummy = 4.0;
    EXPECT_EQ(static_cast<const Array1D<double>&>(d1).at(0), 4.0);
    EXPECT_EQ(d1.at(0), 0.0);
    EXPECT_EQ(d1.pos(0), 0u);
    EXPECT_EQ(breaks(kArray), 0u);

    for (Array2D<unsigned int>* a : {&d2, &failed2, &cleared2}) {
        hlib_test::resetHooks();
        EXPECT_FALSE(a->checkRange(0, 0));
        Array2D<unsigned int>::gDummy = 8;
        EXPECT_EQ(static_cast<const Array2D<unsigned int>&>(*a).at(0, 0), 8u);
        EXPECT_EQ(a->at(0, 0), 0u);
        EXPECT_EQ(a->pos(0, 0), 0u);
        EXPECT_EQ(static_cast<const IArray*>(a)->pos(0, 0, 0), 0u);
        // Two reports, one from the two-index pos() and one from the IArray form; checkRange and
        // at() add none.
        EXPECT_EQ(breaks(kArray), 2u);
    }
    for (Array3D<signed char>* a : {&d3, &cleared3}) {
        hlib_test::resetHooks();
        EXPECT_FALSE(a->checkRange(0, 0, 0));
        Array3D<signed char>::gDummy = 1;
        EXPECT_EQ(static_cast<const Array3D<signed char>&>(*a).at(0, 0, 0), 1);
        EXPECT_EQ(a->at(0, 0, 0), 0);
        EXPECT_EQ(a->pos(0, 0, 0), 0u);
        // With a middle dimension of 0 no y index can be in range, even where the x stride
        // survives.
        EXPECT_EQ(a->num(1), 0u);
        EXPECT_EQ(breaks(kArray), 1u);
    }
}

TEST(CheckedTables, HeaderIsChecked) {
    hlib_test::resetHooks();
    // Differs from the real tag only in its fourth character, so a comparison of fewer bytes would
    // let it through.
    char other[16] = "#Ar0";
    EXPECT_EQ(_getArrayTablePointer(static_cast<void*>(other)), nullptr);
    EXPECT_EQ(_getArrayTablePointer(static_cast<const void*>(other)), nullptr);
    EXPECT_EQ(_getArrayIDNum(other), 0u);
    // One report for each of the three refused calls.
    EXPECT_EQ(breaks(kFactory), 3u);

    // The count bytes 3, 0, 0, 0 read as 3 in little-endian order. The block has no room for three
    // pointers, which is fine because only the header is read and no slot is followed.
    char tagged[16] = {'#', 'A', 'r', '1', 3, 0, 0, 0};
    EXPECT_EQ(_getArrayIDNum(tagged), 3u);
    EXPECT_EQ(static_cast<void*>(_getArrayTablePointer(static_cast<void*>(tagged))),
              static_cast<void*>(tagged + 8));
    EXPECT_EQ(breaks(kFactory), 3u);

    // The rest of the build behaves as the engine's.
    const ArrayInfo list[] = {{6, 4, 0, 0}, {3, 2, 2, 0}};
    ArrayAccessorForServer acc;
    // Both descriptors use mode 0 and no alignment, so their sizes are literal; numX and numY are
    // 1 because createArrayTable refuses 0.
    ASSERT_EQ(acc.initialize(list, 2, 1, 1), 0u);
    acc.setParam<int>(1, 1, 1, 0, 42);
    EXPECT_EQ(acc.getParam<int>(1, 1, 1, 0), 42);
    // Starting at 0, the scan must pass the untouched float array and stop at array 1, the only
    // one written through setParam.
    unsigned int id = 0;
    EXPECT_EQ(acc.checkNextDirty(id), 0u);
    EXPECT_EQ(id, 1u);
}
