/*
 * Checks the arena allocator directly, then the manager that puts a name and an arena behind one
 * object. Blocks are taken from a given arena but freed by pointer alone, so the arena must find a
 * block's owner from its address. The free-byte count is the main proof that nothing leaked: once
 * every block is back it must equal the size the arena was created with.
 */
#include "tms_ThreadArena.h"
#include "tms_ThreadHeapManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace TMS;

TEST(ThreadArena, AllocatesUntilFullAndReusesFreedBlocks) {
    ThreadArena* a = arenaCreate(4096);
    ASSERT_NE(a, nullptr);
    std::vector<void*> blocks;
    while (void* p = arenaAllocate(a, 48)) {
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        std::memset(p, 0xAB, 48);
        blocks.push_back(p);
    }
    // At least 41 blocks must fit, so a 48-byte request may cost at most 4096 / 41, about 99
    // bytes, including bookkeeping and rounding.
    ASSERT_GT(blocks.size(), 40u);
    EXPECT_EQ(arenaAllocate(a, 48), nullptr);  // full
    // In a full arena the block just freed is the only place that fits, so the same address must
    // return. That also keeps the list valid for the loop that frees everything.
    EXPECT_EQ(arenaFree(blocks.back()), 0u);
    EXPECT_EQ(arenaAllocate(a, 48), blocks.back());
    // Freed small blocks merge again so that one large block fits.
    for (void* p : blocks) EXPECT_EQ(arenaFree(p), 0u);
    EXPECT_EQ(arenaFreeBytes(a), 4096u);
    void* big = arenaAllocate(a, 3000);
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(arenaAllocate(a, 5000), nullptr);
    arenaDestroy(a);
}

TEST(ThreadArena, RefusesWhatItDidNotHandOut) {
    ThreadArena* a = arenaCreate(1024);
    ThreadArena* b = arenaCreate(1024);
    void* p = arenaAllocate(a, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arenaOf(p), a);
    EXPECT_EQ(arenaFree(nullptr), 0x80000000u);
    // Still a multiple of 16, so alignment alone cannot be the reason for refusing it.
    EXPECT_EQ(arenaFree((char*)p + 16), 0x80000000u);
    EXPECT_EQ(arenaFree(p), 0u);
    EXPECT_EQ(arenaFree(p), 0x80000000u);  // twice
    EXPECT_EQ(arenaAllocate(a, 0), nullptr);
    EXPECT_EQ(arenaCreate(0), nullptr);
    arenaDestroy(a);
    arenaDestroy(b);
    arenaDestroy(nullptr);
}

TEST(ThreadArena, RandomMixKeepsBlocksIntact) {
    ThreadArena* a = arenaCreate(64 * 1024);
    std::mt19937 rng(7);
    struct Held {
        uint8* p;
        uint32 size;
        uint8 fill;
    };
    std::vector<Held> held;
    for (int i = 0; i < 20000; ++i) {
        if (held.empty() || rng() % 3 != 0) {
            uint32 size = 1 + rng() % 2000;
            uint8* p = (uint8*)arenaAllocate(a, size);
            // Allocations outnumber frees about two to one, so the arena fills up and a null here
            // is expected.
            if (!p) continue;
            uint8 fill = (uint8)rng();
            std::memset(p, fill, size);
            held.push_back({p, size, fill});
        } else {
            size_t k = rng() % held.size();
            // A neighbour's data or bookkeeping written into this block would show as a changed
            // fill byte.
            for (uint32 j = 0; j < held[k].size; ++j) ASSERT_EQ(held[k].p[j], held[k].fill);
            ASSERT_EQ(arenaFree(held[k].p), 0u);
            held[k] = held.back();
            held.pop_back();
        }
    }
    for (const Held& h : held) ASSERT_EQ(arenaFree(h.p), 0u);
    EXPECT_EQ(arenaFreeBytes(a), 64u * 1024u);
    arenaDestroy(a);
}

TEST(ThreadHeapManager, WithAndWithoutArena) {
    ThreadHeapManager none;
    EXPECT_STREQ(none.getName(), "");
    EXPECT_EQ(none.getMaxBlock(), 0x80000000u);
    EXPECT_EQ(none.allocateMemory(8, false, "t"), nullptr);
    EXPECT_EQ(none.freeMemory(nullptr, false), 0x80000000u);

    ThreadHeapManager noArena;  // an arena that cannot be made is not reported here
    EXPECT_EQ(noArena.initialize(nullptr, 0), 0u);
    EXPECT_STREQ(noArena.getName(), "(Unknown)");
    EXPECT_EQ(noArena.allocateMemory(8, false, "t"), nullptr);
    EXPECT_EQ(noArena.freeMemory(nullptr, false), 0x80000000u);

    ThreadHeapManager one, two;
    ASSERT_EQ(one.initialize("One", 4096), 0u);
    ASSERT_EQ(two.initialize("Two", 4096), 0u);
    EXPECT_STREQ(one.getName(), "One");
    EXPECT_EQ(one.getMaxBlock(), 0xFFFFFFFFu);
    void* p = one.allocateMemory(100, false, nullptr);
    ASSERT_NE(p, nullptr);
    // The block goes back to the arena it came from, whichever manager is asked.
    EXPECT_EQ(two.freeMemory(p, false), 0u);
    EXPECT_EQ(one.freeMemory(nullptr, false), 0u);  // nothing to give back
    EXPECT_EQ(one.release(), 0u);
    EXPECT_EQ(one.allocateMemory(8, false, nullptr), nullptr);
}
