/*
 * Stores one value at the last position of five small arrays, one per element type, and checks the
 * text that arrayElementText gives for it and the number of debug breaks raised. Positions outside
 * the shape and unknown array ids must return false and leave the text alone.
 */
#include "common_KRVArrayElementText.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

namespace {

// One array of each element type the console knows, and one it does not: 2 x 3 elements.
const PARRAY::ArrayInfo kArrays[] = {
    {PARRAY::kTypeUINT32, 2, 3, 0}, {PARRAY::kTypeSINT32, 2, 3, 0}, {PARRAY::kTypeFLOAT, 2, 3, 0},
    {PARRAY::kTypeDOUBLE, 2, 3, 0}, {PARRAY::kTypeUINT16, 2, 3, 0},
};

}  // namespace

TEST(ArrayElementText, EachTypeAndPositionsOutsideTheShape) {
    PARRAY::ArrayAccessorForServer arrays;
    ASSERT_EQ(arrays.initialize(kArrays, 5, 1, 1), 0u);
    arrays.setParam<uint32>(0, 1, 2, 0, 4000000000u);
    arrays.setParam<int32>(1, 1, 2, 0, -7);
    arrays.setParam<float>(2, 1, 2, 0, 0.5f);
    arrays.setParam<double>(3, 1, 2, 0, 1e300);
    arrays.setParam<uint16>(4, 1, 2, 0, 9);
    // 1e300 is beyond the range of a float, so it reads "inf" with one break. The unknown UINT16
    // still returns true, with empty text and one break.
    struct Case {
        unsigned int id;
        const char* text;
        size_t breaks;
    } cases[] = {{0, "4000000000", 0}, {1, "-7", 0}, {2, "0.500000", 0}, {3, "inf", 1}, {4, "", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        hlib_test::resetHooks();
        // The start text shows that the result replaces it, even when the result is empty.
        std::string text = "x";
        ASSERT_TRUE(BASALT::arrayElementText(arrays, kArrays[c.id], 1, 1, c.id, 1, 2, 0, "src", text));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(hlib_test::debugBreaks().size(), c.breaks);
    }
    struct Outside {
        // Each row has one value at fault: x reaches 2, y reaches 3, z reaches 1, or the id is
        // past 4.
        unsigned int id, x, y, z;
    } outside[] = {{0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}, {5, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}};
    for (const Outside& o : outside) {
        std::string text = "kept";
        EXPECT_FALSE(BASALT::arrayElementText(arrays, kArrays[0], 1, 1, o.id, o.x, o.y, o.z, "src", text));
        EXPECT_EQ(text, "kept");
    }
}
