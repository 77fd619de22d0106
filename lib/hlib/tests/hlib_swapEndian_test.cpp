/*
 * Checks byte reversal in place, for a single value and for an array given by its length in bytes
 * and its element size. Both calls accept only certain element sizes and return HLIB_E_ARG for
 * others.
 */
#include "hlib_swapEndian.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SwapEndian, SingleValues) {
    uint8 v4[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(hlib_swapEndian(v4, 4), HLIB_OK);
    const uint8 want4[4] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(v4, want4, 4), 0);

    uint8 v8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(hlib_swapEndian(v8, 8), HLIB_OK);
    const uint8 want8[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(v8, want8, 8), 0);

    // One byte has nothing to reverse, but it is a valid size and not an error.
    uint8 v1 = 7;
    EXPECT_EQ(hlib_swapEndian(&v1, 1), HLIB_OK);
    EXPECT_EQ(v1, 7);
    for (uint16 bad : {0, 3, 5, 16}) {
        EXPECT_EQ(hlib_swapEndian(v4, bad), HLIB_E_ARG) << bad;
    }
}

TEST(SwapEndian, Arrays) {
    uint8 a[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(hlib_swapEndianArray(a, 6, 2), HLIB_OK);
    const uint8 want[6] = {2, 1, 4, 3, 6, 5};
    EXPECT_EQ(std::memcmp(a, want, 6), 0);

    // A partial last element stays inside the given bytes and is left alone.
    uint8 b[6] = {1, 2, 3, 4, 5, 6};
    // Six bytes hold one whole element of 4, so only bytes 0 to 3 are reversed.
    ASSERT_EQ(hlib_swapEndianArray(b, 6, 4), HLIB_OK);
    const uint8 wantB[6] = {4, 3, 2, 1, 5, 6};
    EXPECT_EQ(std::memcmp(b, wantB, 6), 0);

    EXPECT_EQ(hlib_swapEndianArray(nullptr, 4, 2), HLIB_E_ARG);
    EXPECT_EQ(hlib_swapEndianArray(a, 4, 3), HLIB_E_ARG);
    // An empty array is a success, while a null pointer or an element size of 3 is refused.
    EXPECT_EQ(hlib_swapEndianArray(a, 0, 4), HLIB_OK);
    EXPECT_EQ(hlib_swapEndianArray(a, 6, 1), HLIB_OK);
}
