/*
 * Checks the heap registry, the HNew and HDelete object functions, the trace output and
 * HAllocator. Test heaps that count calls and remember the last request take the place of the
 * process heap, so a test can tell whether a refused request got as far as the heap. These heaps,
 * the registry's trace flags and the Counted counters outlive a single test, hence the resets
 * around their use.
 */
#include "hlib_HHeapManager.h"
#include "hlib_testHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace HLIB;
using hlib_test::testHeap;
using hlib_test::tracingHeap;

// Counts constructor and destructor runs; value shows that an element was really constructed.
struct Counted {
    static int constructed;
    static int destroyed;
    int value = 7;
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

TEST(HeapRegistry, Lookups) {
    EXPECT_EQ(GetHeapManager(0), GetGlobalHeapManager());
    EXPECT_STREQ(GetGlobalHeapManager()->getName(), "GlobalHeapManager");
    EXPECT_EQ(GetGlobalHeapManager()->getMaxBlock(), 0xFFFFFFFFu);
    for (HeapId id : {HeapId(5), HeapId(31), HeapId(32), HeapId(255)}) {
        // The two test heaps may already be registered by a test that ran earlier in this process.
        if (id != hlib_test::kTestHeapId && id != hlib_test::kTracingHeapId) {
            EXPECT_EQ(GetHeapManager(id), nullptr) << int(id);
        }
    }
}

TEST(HeapRegistry, SubscribeKeepsTheFirstManager) {
    // This local object must be refused under each id below: the registry hands back the address
    // of what it accepted, and this one dies with the test.
    hlib_test::TestHeap other;
    EXPECT_EQ(SubscribeHeapId(0, other), HLIB_E_HEAP_TAKEN);
    EXPECT_EQ(SubscribeHeapId(40, other), HLIB_E_FAIL);
    EXPECT_EQ(GetHeapManager(0), GetGlobalHeapManager());
    hlib_test::TestHeap& mine = testHeap();
    EXPECT_EQ(GetHeapManager(hlib_test::kTestHeapId), &mine);
    EXPECT_EQ(SubscribeHeapId(hlib_test::kTestHeapId, other), HLIB_E_HEAP_TAKEN);
    EXPECT_EQ(GetHeapManager(hlib_test::kTestHeapId), &mine);
}

TEST(HeapRegistry, DebugOutputFlagNeedsAManager) {
    EXPECT_EQ(SetHeapDebugOutput(3, true), HLIB_E_FAIL);
    EXPECT_FALSE(GetHeapDebugOutputMode(3));
    EXPECT_EQ(SetHeapDebugOutput(32, true), HLIB_E_FAIL);
    EXPECT_FALSE(GetHeapDebugOutputMode(32));
    EXPECT_FALSE(GetHeapDebugOutputMode(0));
    testHeap();
    EXPECT_EQ(SetHeapDebugOutput(hlib_test::kTestHeapId, true), HLIB_OK);
    EXPECT_TRUE(GetHeapDebugOutputMode(hlib_test::kTestHeapId));
    EXPECT_EQ(SetHeapDebugOutput(hlib_test::kTestHeapId, false), HLIB_OK);
    EXPECT_FALSE(GetHeapDebugOutputMode(hlib_test::kTestHeapId));
}

TEST(HNew, BlockHeaderAndObjects) {
    Counted::constructed = Counted::destroyed = 0;
    Counted* p = HNew<Counted>(0, "test", 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    // Eight bytes sit in front of the first object: the heap id, the element count in three bytes,
    // then four zero bytes.
    const uint8* h = reinterpret_cast<const uint8*>(p) - 8;
    const uint8 want[8] = {0, 0, 0, 3, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(h, want, 8), 0);
    EXPECT_EQ(Counted::constructed, 3);
    EXPECT_EQ(p[2].value, 7);
    EXPECT_EQ(HDelete(p), HLIB_OK);
    EXPECT_EQ(Counted::destroyed, 3);
}

TEST(HNew, CountBytesAreBigEndian) {
    // The three count bytes lie at p - 7 to p - 5, highest first.
    uint8* p = HNew<uint8>(0, "test", 0x012345);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[-7], 0x01);
    EXPECT_EQ(p[-6], 0x23);
    EXPECT_EQ(p[-5], 0x45);
    EXPECT_EQ(HDelete(p), HLIB_OK);
}

struct Big {
    char bytes[0x1000];
};

TEST(HNew, RefusedRequests) {
    hlib_test::TestHeap& heap = testHeap();
    heap.reset();
    struct Case {
        HeapId id;
        uint32 count;
    };
    // In order: no elements, one more than three count bytes can hold, an id without a manager,
    // and a size past 32 bits. Cut to 32 bits, the last one would ask for only 8 bytes.
    const Case cases[] = {
        {0, 0},
        {0, 0x1000000},
        {hlib_test::kUnusedHeapId, 1},
        {hlib_test::kTestHeapId, 0x100000}, // 0x100000 x 4096 + 8 passes 32 bits: refused, never cut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HNew<Big>(c.id, "big", c.count), nullptr) << int(c.id) << "/" << c.count;
    }
    EXPECT_EQ(heap.allocations, 0);

    // Here the heap is asked and fails, so the call is counted once but no constructor may run.
    heap.fail = true;
    Counted::constructed = 0;
    EXPECT_EQ(HNew<Counted>(hlib_test::kTestHeapId, "t", 2), nullptr);
    EXPECT_EQ(heap.allocations, 1);
    EXPECT_EQ(Counted::constructed, 0);
    heap.reset();
}

TEST(HNew, UsesTheHeapOfItsIdWithItsTraceFlag) {
    hlib_test::TestHeap& heap = testHeap();
    heap.reset();
    ASSERT_EQ(SetHeapDebugOutput(hlib_test::kTestHeapId, true), HLIB_OK);
    uint32* p = HNew<uint32>(hlib_test::kTestHeapId, "tagged", 5);
    ASSERT_NE(p, nullptr);
    // Five uint32 plus the 8-byte header: 28 bytes.
    EXPECT_EQ(heap.lastSize, 5u * 4u + 8u);
    EXPECT_EQ(heap.lastTag, "tagged");
    EXPECT_TRUE(heap.lastTrace);
    EXPECT_EQ(reinterpret_cast<uint8*>(p)[-8], hlib_test::kTestHeapId);
    EXPECT_EQ(HDelete(p), HLIB_OK);
    EXPECT_EQ(heap.frees, 1);
    ASSERT_EQ(SetHeapDebugOutput(hlib_test::kTestHeapId, false), HLIB_OK);
    heap.reset();
}

TEST(HDelete, RefusesNullAndBlocksOfUnknownHeaps) {
    EXPECT_EQ(HDelete<Counted>(nullptr), HLIB_E_FAIL);
    // A handmade block whose header names an unregistered heap and one element. HDelete has to
    // refuse it before running the destructor, as the explicit call below would otherwise destroy
    // the object a second time.
    alignas(8) uint8 block[8 + sizeof(Counted)] = {hlib_test::kUnusedHeapId, 0, 0, 1};
    Counted* objects = reinterpret_cast<Counted*>(block + 8);
    new (objects) Counted();
    Counted::destroyed = 0;
    EXPECT_EQ(HDelete(objects), HLIB_E_FAIL);
    EXPECT_EQ(Counted::destroyed, 0);
    objects->~Counted();
}

TEST(GlobalHeapManager, TraceLines) {
    hlib_test::TracingGlobalHeap& heap = tracingHeap();
    heap.lines.clear();
    ASSERT_EQ(SetHeapDebugOutput(hlib_test::kTracingHeapId, true), HLIB_OK);
    HAllocator<uint32> alloc(hlib_test::kTracingHeapId);
    uint32* p = alloc.allocate(4);
    alloc.deallocate(p, 4);
    void* q = heap.allocateMemory(3, true, nullptr);
    // Neither an untraced free nor a failed one adds a line, which leaves three lines for the five
    // calls.
    EXPECT_EQ(heap.freeMemory(q, false), HLIB_OK);
    EXPECT_EQ(heap.freeMemory(nullptr, true), HLIB_E_FAIL);
    ASSERT_EQ(SetHeapDebugOutput(hlib_test::kTracingHeapId, false), HLIB_OK);

    char newLine[128], deleteLine[128], untagged[128];
    // Traces show the low 32 bits of the address. The size is 16 for four uint32, as HAllocator
    // asks for no object header.
    const unsigned int low = static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(p));
    std::snprintf(newLine, sizeof newLine,
                  "     GlobalHeapManager::new    > 0x%08X (          16) = HAllocator\n", low);
    std::snprintf(deleteLine, sizeof deleteLine, "     GlobalHeapManager::delete > 0x%08X\n", low);
    std::snprintf(untagged, sizeof untagged,
                  "     GlobalHeapManager::new    > 0x%08X (           3) = ????\n",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(q)));
    ASSERT_EQ(heap.lines.size(), 3u);
    EXPECT_EQ(heap.lines[0], newLine);
    EXPECT_EQ(heap.lines[1], deleteLine);
    EXPECT_EQ(heap.lines[2], untagged);
    // The process heap's own sink prints nothing.
    GlobalHeapManagerBase base;
    EXPECT_EQ(base.debugOutput("%d", 1), 0);
}

TEST(HAllocator, FailuresAreExceptionsForTheStandardContainers) {
    hlib_test::TestHeap& heap = testHeap();
    heap.reset();
    HAllocator<uint32> alloc(hlib_test::kTestHeapId, "mine");
    // 64 bytes hold 16 uint32, so 17 is rejected by the allocator itself and the heap sees no
    // call.
    heap.maxBlock = 64;
    EXPECT_EQ(alloc.max_size(), 16u);
    EXPECT_THROW((void)alloc.allocate(17), std::length_error);
    EXPECT_EQ(heap.allocations, 0);
    // A heap that fails on a permitted size gives bad_alloc instead of length_error.
    heap.fail = true;
    EXPECT_THROW((void)alloc.allocate(2), std::bad_alloc);
    heap.reset();
    uint32* p = alloc.allocate(2);
    EXPECT_EQ(heap.lastTag, "mine");
    alloc.deallocate(p, 2);
    EXPECT_EQ(heap.frees, 1);

    // An id without a manager falls back to the process heap.
    HAllocator<uint32> fallback(hlib_test::kUnusedHeapId);
    // The fallback changes where memory comes from, not the stored id, which the vector's copy
    // still reports.
    EXPECT_EQ(fallback.resolve(), GetGlobalHeapManager());
    std::vector<uint32, HAllocator<uint32>> v(fallback);
    v.push_back(1);
    EXPECT_EQ(v.get_allocator().heapId(), hlib_test::kUnusedHeapId);
    heap.reset();
}

} // namespace
