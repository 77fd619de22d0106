/*
 * Exercises the ring buffer through its public calls: argument checks at init, filling and
 * draining across the wrap, the lap counter, and the detection of impossible positions. The caller
 * owns both the storage area and the T_RINGBUF_INFO descriptor, and init has to succeed on them
 * before the other calls are tried. The assertions read a position as an element index in the low
 * 24 bits and a lap number in the top 8, which lets a full ring be told from an empty one although
 * both have equal indexes.
 */
#include "hlib_ringBuf.h"

#include <gtest/gtest.h>

TEST(RingBuf, InitArguments) {
    uint32 area[4];
    T_RINGBUF_INFO info;
    // Element sizes 1, 2 and 4 are accepted in these tests; 0, 3 and 8 are refused.
    for (uint16 size : {0, 3, 8}) {
        EXPECT_EQ(hlib_ringBufInit(size, 4, area, &info), HLIB_RINGBUF_E_ARG) << size;
    }
    EXPECT_EQ(hlib_ringBufInit(1, HLIB_RINGBUF_MAX_COUNT + 1, area, &info), HLIB_RINGBUF_E_ARG);
    EXPECT_EQ(hlib_ringBufInit(1, 4, nullptr, &info), HLIB_RINGBUF_E_ARG);
    EXPECT_EQ(hlib_ringBufInit(4, 4, area, &info), HLIB_OK);
    EXPECT_EQ(hlib_ringBufGetBlankSize(&info), 4u);
}

TEST(RingBuf, OverfillThenPartialReadWrapsTheLap) {
    uint8 area[4];
    T_RINGBUF_INFO info;
    ASSERT_EQ(hlib_ringBufInit(1, 4, area, &info), HLIB_OK);
    const uint8 in[6] = {1, 2, 3, 4, 5, 6};
    uint32 done = 99;
    EXPECT_EQ(hlib_ringBufSetData(6, in, &done, &info), HLIB_RINGBUF_E_FULL);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(info.writePos, 1u << 24);  // index 0, lap 1
    uint8 out[6] = {};
    // Three of the four stored elements leave, so the success code tells the reader that something
    // is still waiting.
    EXPECT_EQ(hlib_ringBufGetData(3, out, &done, &info), HLIB_RINGBUF_S_MORE);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(hlib_ringBufGetDataSize(&info), 1u);

    // Two more go in across the wrap and come out in order.
    const uint8 more[2] = {7, 8};
    EXPECT_EQ(hlib_ringBufSetData(2, more, &done, &info), HLIB_OK);
    // Asking for six when three are stored still gives HLIB_OK, and done tells how many came. The
    // empty code is for a read that finds nothing.
    EXPECT_EQ(hlib_ringBufGetData(6, out, &done, &info), HLIB_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], 8);
    EXPECT_EQ(hlib_ringBufGetData(1, out, &done, &info), HLIB_RINGBUF_E_EMPTY);
    EXPECT_EQ(done, 0u);
}

TEST(RingBuf, WideElementsAndLapCounterWrap) {
    uint16 area[3];
    T_RINGBUF_INFO info;
    ASSERT_EQ(hlib_ringBufInit(2, 3, area, &info), HLIB_OK);
    uint16 v = 0, got = 0;
    uint32 done = 0;
    // 256 laps bring the counters back to 0 and the ring keeps working.
    for (int i = 0; i < 3 * 256 + 1; ++i) {
        v = static_cast<uint16>(1000 + i);
        ASSERT_EQ(hlib_ringBufSetData(1, &v, &done, &info), HLIB_OK) << i;
        ASSERT_EQ(hlib_ringBufGetData(1, &got, &done, &info), HLIB_OK) << i;
        ASSERT_EQ(got, v);
    }
    // 769 elements over 3 slots are 256 full laps plus one, so the 8-bit lap is back at 0 and the
    // index is 1.
    EXPECT_EQ(info.writePos >> 24, 0u);
    EXPECT_EQ(info.writePos & 0xFFFFFFu, 1u);
}

TEST(RingBuf, FullClearAndCorruptDescriptors) {
    uint8 area[5];
    T_RINGBUF_INFO info;
    ASSERT_EQ(hlib_ringBufInit(1, 5, area, &info), HLIB_OK);
    EXPECT_EQ(hlib_ringBufFull(&info), HLIB_OK);
    EXPECT_EQ(hlib_ringBufGetDataSize(&info), 5u);
    EXPECT_EQ(hlib_ringBufGetBlankSize(&info), 0u);
    EXPECT_EQ(hlib_ringBufClear(&info), HLIB_OK);
    EXPECT_EQ(hlib_ringBufGetDataSize(&info), 0u);

    const struct {
        uint32 write, read;
        uint32 corrupt;
    } cases[] = {
        {0x02000000u, 0x00000000u, 1},  // two laps ahead
        {0x01000002u, 0x00000001u, 1},  // more than the count stored
        {0x00000001u, 0x00000002u, 1},  // reader ahead of the writer in one lap
        {0x00000005u, 0x00000000u, 1},  // index at the count would address past the area
        {0x00FFFFFFu, 0x00000000u, 1},
        {0x00000003u, 0x00000001u, 0},
        {0x00000001u, 0xFF000003u, 0},  // lap 255 to lap 0
    };
    for (const auto& c : cases) {
        // The positions are planted by hand while the count stays 5. The second row, for example,
        // would mean 5 + 2 - 1 = 6 elements in 5 slots.
        info.writePos = c.write;
        info.readPos = c.read;
        EXPECT_EQ(hlib_ringBufIsCorrupt(&info), c.corrupt) << std::hex << c.write << " " << c.read;
        if (c.corrupt) {
            uint8 x = 1;
            uint32 done = 9;
            // Both sizes read 0 for a corrupt descriptor, so a write reports no room and a read
            // reports no data.
            EXPECT_EQ(hlib_ringBufGetDataSize(&info), 0u);
            EXPECT_EQ(hlib_ringBufGetBlankSize(&info), 0u);
            EXPECT_EQ(hlib_ringBufSetData(1, &x, &done, &info), HLIB_RINGBUF_E_FULL);
            EXPECT_EQ(done, 0u);
            EXPECT_EQ(hlib_ringBufGetData(1, &x, &done, &info), HLIB_RINGBUF_E_EMPTY);
        }
    }
}
