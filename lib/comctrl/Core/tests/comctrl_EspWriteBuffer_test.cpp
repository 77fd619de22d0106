/*
 * Exercises a write view laid over a ring buffer, against a 16-byte ring whose positions are set
 * by hand. Building the view sets aside 8 bytes for a header and moves the view's own write
 * position past them, while the ring's position stays put. Writes then go to offsets counted from
 * the view, and finish moves the view on. A position carries an index in its low 24 bits and a lap
 * number above, and the last tests check the helpers that advance and count on that form.
 */
#include "comctrl_EspWriteBuffer.h"
#include "comctrl_RingBytes.h"
#include "comctrl_TestSupport.h"
#include "hlib_ringBuf.h"

#include <gtest/gtest.h>

using namespace comctrl_test;
using ComControl::EspWriteBuffer;

namespace {

// A 16-byte ring whose pointers stand at the given positions.
struct Ring {
    // The 0xAA fill shows later which bytes a write touched. The positions are set after the init
    // call, so they hold whatever init put there.
    Ring(uint32 readPos, uint32 writePos) : storage(16 + 8, 0xAA) {
        EXPECT_EQ(0u, hlib_ringBufInit(1, 16, storage.data(), &info));
        info.readPos = readPos;
        info.writePos = writePos;
    }
    Bytes storage;
    T_RINGBUF_INFO info;
};

// lap(1) | 4 is 0x01000004: index 4, one lap on. lap(255) plus one lap falls back to 0, since the
// lap has 8 bits.
constexpr uint32 lap(uint32 n) { return n << 24; }

}  // namespace

TEST(EspWriteBuffer, ReservesTheHeaderOnlyWhenItFits) {
    struct Case {
        const char* name;
        uint32 readPos, writePos;
        uint32 status;
        uint32 viewWrite;  // after the reservation
        unsigned size;
    };
    // For "across the end" 6 bytes are stored and 10 free; 12 + 8 = 20 wraps to lap 1, index 4,
    // and 2 bytes remain. With 7 free the header is refused and the view stays at 13.
    const Case cases[] = {
        {"empty", 0, 0, 0, 8, 8},
        {"across the end", 6, 12, 0, lap(1) | 4, 2},
        {"wrapped ring", 10, lap(1) | 2, 0, lap(1) | 10, 0},
        {"exactly 8 free", 4, 12, 0, lap(1) | 4, 0},
        {"7 free", 4, 13, 0x80000006u, 13, 7},
        {"lap 255 to 0", lap(255) | 6, lap(255) | 12, 0, 4, 2},
        {"inconsistent laps", 0, lap(2), 0x80000006u, lap(2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring r(c.readPos, c.writePos);
        EspWriteBuffer view(r.info);
        EXPECT_EQ(c.status, view.status());
        EXPECT_EQ(c.viewWrite, view.state().writePos);
        EXPECT_EQ(c.size, view.size());
        // The ring itself never moves.
        EXPECT_EQ(c.writePos, r.info.writePos);
    }
}

TEST(EspWriteBuffer, WritesWrapAndStopAtTheFreeSpace) {
    Ring r(6, 8);
    EspWriteBuffer view(r.info);  // the view stands at lap 1, index 0; 6 bytes free
    ASSERT_EQ(0u, view.status());
    EXPECT_EQ(6u, view.size());
    unsigned written = 99;
    const Bytes data = {1, 2, 3, 4};
    // Offset 1 lands in storage[1] to storage[4], so the bytes on both sides keep 0xAA.
    EXPECT_EQ(0u, view.write(1, data.data(), 4, &written));
    EXPECT_EQ(4u, written);
    EXPECT_EQ((Bytes{0xAA, 1, 2, 3, 4, 0xAA}), Bytes(r.storage.begin(), r.storage.begin() + 6));
    EXPECT_EQ(6u, view.size());  // writing does not move the view

    EXPECT_EQ(0x80000006u, view.write(4, data.data(), 4, &written));
    EXPECT_EQ(2u, written);  // as many as fit
    EXPECT_EQ(0x80000006u, view.write(7, data.data(), 1, &written));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(0u, view.write(6, data.data(), 0, &written));
    // A null source with a nonzero length is an argument error, and the written count may be null.
    EXPECT_EQ(0x80000002u, view.write(0, nullptr, 1, nullptr));
    EXPECT_EQ(0u, view.put(5, 0x77));
    EXPECT_EQ(0x77, r.storage[5]);

    EXPECT_EQ(0x80000006u, view.finish(7));
    EXPECT_EQ(0u, view.finish(6));
    EXPECT_EQ(lap(1) | 6, view.state().writePos);
    EXPECT_EQ(0u, view.size());
}

TEST(EspWriteBuffer, ExportableAreaOnlyWhenContiguous) {
    Ring r(0, 0);
    EspWriteBuffer view(r.info);  // view at 8, 8 free up to the end of the storage
    EXPECT_EQ(r.storage.data() + 8, view.exportableArea(0, 8));
    EXPECT_EQ(r.storage.data() + 10, view.exportableArea(2, 6));
    EXPECT_EQ(nullptr, view.exportableArea(2, 7));
    // Offset 9 lies beyond the 8 free bytes, so even an empty area is refused.
    EXPECT_EQ(nullptr, view.exportableArea(9, 0));

    Ring w(12, 12);
    EspWriteBuffer across(w.info);  // view at lap 1, index 4; 8 free, contiguous
    EXPECT_EQ(w.storage.data() + 4, across.exportableArea(0, 8));
    Ring e(6, 6);
    EspWriteBuffer split(e.info);  // view at 14; 8 free: 2 before the end, 6 after
    EXPECT_EQ(nullptr, split.exportableArea(0, 3));
    EXPECT_EQ(e.storage.data() + 14, split.exportableArea(0, 2));
    EXPECT_EQ(e.storage.data(), split.exportableArea(2, 6));

    // A view without a ring has size 0 and refuses writes and finish.
    EspWriteBuffer none;
    EXPECT_EQ(0u, none.size());
    EXPECT_EQ(nullptr, none.exportableArea(0, 0));
    EXPECT_EQ(0x80000006u, none.write(0, "x", 1, nullptr));
    EXPECT_EQ(0x80000006u, none.finish(1));
}

TEST(EspWriteBuffer, PositionAdvanceRules) {
    using ComControl::ring::advance;
    EXPECT_EQ(5u, advance(0, 5, 16));
    EXPECT_EQ(lap(1), advance(15, 1, 16));
    EXPECT_EQ(lap(1) | 3, advance(10, 9, 16));
    EXPECT_EQ(lap(1) | 7, advance(7, 16, 16));  // a whole lap
    EXPECT_EQ(2u, advance(lap(255) | 14, 4, 16));
    // The largest capacity uses all 24 index bits, so the carry must reach the lap without
    // spoiling the index.
    EXPECT_EQ(lap(1) | 0xFFFFFF, advance(0xFFFFFF, 0x1000000, 0x1000000));
}

// The multiplexer counts stored and free bytes itself, on the ring's own rules: both must agree
// with the ring's functions, inconsistent states included.
TEST(EspWriteBuffer, CountsAgreeWithTheRing) {
    Bytes storage(16 + 8);
    T_RINGBUF_INFO r;
    ASSERT_EQ(0u, hlib_ringBufInit(1, 16, storage.data(), &r));
    // Indexes 16 and 17 lie outside the storage, and some pairs are several laps apart.
    const uint32 positions[] = {0, 1, 7, 15, 16, 17, lap(1), lap(1) | 3, lap(1) | 15, lap(2) | 4, lap(255), lap(255) | 9};
    for (uint32 w : positions) {
        for (uint32 rd : positions) {
            r.writePos = w;
            r.readPos = rd;
            EXPECT_EQ(hlib_ringBufGetDataSize(&r), ComControl::ring::dataSize(r)) << std::hex << w << " " << rd;
            EXPECT_EQ(hlib_ringBufGetBlankSize(&r), ComControl::ring::freeSize(r)) << std::hex << w << " " << rd;
        }
    }
    r.writePos = r.readPos = 0;
    r.area = nullptr;
    EXPECT_EQ(0u, ComControl::ring::freeSize(r));
    EXPECT_EQ(0u, ComControl::ring::dataSize(r));
}
