/*
 * Exercises the fixed-capacity containers: a vector, a ring that overwrites its oldest record, a
 * stream that refuses when full, and a plain buffer. They take their block from a heap chosen by
 * id, and a failed allocation shows as a capacity or size of 0 rather than an exception. The test
 * heap is shared between tests and can be told to fail or to limit its block size, so tests reset
 * it around such settings. Tracked logs destructions for the tests that check element lifetimes.
 */
#include "hlib_HBuffer.h"
#include "hlib_HDataStream.h"
#include "hlib_HRingBuffer.h"
#include "hlib_HVector.h"
#include "hlib_testHeap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace HLIB;
using hlib_test::testHeap;

// Records the order in which elements are destroyed.
struct Tracked {
    // Null switches logging off. A test that points this at a local vector must set it back to
    // null before that vector goes away, or later destructions would write to a dead object.
    static std::vector<int>* log;
    int id = 0;
    Tracked() = default;
    explicit Tracked(int i) : id(i) {}
    Tracked(const Tracked&) = default;
    Tracked& operator=(const Tracked&) = default;
    // Copies carry the id too, so a temporary passed to push is logged as well as the stored
    // element. Id 0 marks a default element and is skipped.
    ~Tracked() {
        if (log != nullptr && id != 0) {
            log->push_back(id);
        }
    }
};
std::vector<int>* Tracked::log = nullptr;

TEST(HVector, MaximumCountIsEnforcedAndRestoredByClear) {
    HVector<int> v(0, "test", 3);
    EXPECT_EQ(v.getMaxCount(), 3u);
    // The whole capacity is there from construction, before the first push.
    EXPECT_EQ(v.capacity(), 3u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(v.push_back(i), HLIB_OK);
    }
    // A full vector refuses the element and keeps its contents; it does not grow.
    EXPECT_EQ(v.push_back(4), HLIB_E_VECTOR_FULL);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(v.rbegin(), v.rend()), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(v.clear(), HLIB_OK);
    EXPECT_TRUE(v.empty());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(v.push_back(i), HLIB_OK);
    }
    EXPECT_EQ(v.push_back(4), HLIB_E_VECTOR_FULL);
}

TEST(HVector, ClearDestroysFromTheLast) {
    std::vector<int> log;
    Tracked::log = &log;
    {
        HVector<Tracked> v(0, "test", 4);
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(v.push_back(Tracked(i)), HLIB_OK);
        }
        // Drops the entries left by the temporaries pushed above, so that the log holds just what
        // clear destroys.
        log.clear();
        EXPECT_EQ(v.clear(), HLIB_OK);
        EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    }
    // Done after the inner scope, so the vector's own destructor still ran with a live log.
    Tracked::log = nullptr;
}

TEST(HVector, FailedReservationLeavesAnEmptyVectorWithoutThrowing) {
    hlib_test::TestHeap& heap = testHeap();
    heap.reset();
    heap.fail = true;
    HVector<int> noMemory(hlib_test::kTestHeapId, "t", 10);
    // A maximum of 0 is how a caller sees that the reservation failed, as the constructor returns
    // no code. Later pushes then report a full vector.
    EXPECT_EQ(noMemory.getMaxCount(), 0u);
    EXPECT_EQ(noMemory.push_back(1), HLIB_E_VECTOR_FULL);
    EXPECT_EQ(noMemory.clear(), HLIB_OK);

    heap.reset();
    heap.maxBlock = 16; // room for 4 ints
    // Five ints need 20 bytes, over the limit of 16, and the request fails as a whole instead of
    // being cut to 4.
    HVector<int> tooLong(hlib_test::kTestHeapId, "t", 5);
    EXPECT_EQ(tooLong.getMaxCount(), 0u);
    HVector<int> fits(hlib_test::kTestHeapId, "t", 4);
    EXPECT_EQ(fits.getMaxCount(), 4u);
    EXPECT_EQ(heap.lastTag, "t");
    heap.reset();
}

TEST(HVector, CopyKeepsHeapTagAndCapacity) {
    HVector<int> a(hlib_test::kTestHeapId, "orig", 5);
    testHeap().reset();
    ASSERT_EQ(a.push_back(1), HLIB_OK);
    ASSERT_EQ(a.push_back(2), HLIB_OK);
    HVector<int> b(a);
    EXPECT_EQ(b.getHeapId(), hlib_test::kTestHeapId);
    EXPECT_STREQ(b.getTag(), "orig");
    // The copy reserves the source's 5 places, not just the 2 in use.
    EXPECT_EQ(b.getMaxCount(), 5u);
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{1, 2}));
    EXPECT_EQ(testHeap().lastTag, "orig");

    testHeap().fail = true;
    // The copy comes out empty although a holds two elements, so a caller has to check getMaxCount
    // after copying.
    HVector<int> c(a);
    EXPECT_EQ(c.getMaxCount(), 0u);
    EXPECT_TRUE(c.empty());
    testHeap().reset();
}

TEST(HRingBuffer, DropsTheOldestWhenFull) {
    HRingBuffer<int> ring;
    ASSERT_EQ(ring.initialize(0, 3), HLIB_OK);
    EXPECT_EQ(ring.storageKind(), 2u);
    for (int i = 1; i <= 4; ++i) {
        // The fourth push succeeds by overwriting 1 in slot 0, so the slots now hold 4, 2, 3.
        EXPECT_EQ(ring.push(i), HLIB_OK);
    }
    EXPECT_EQ(ring.size(), 3u);
    struct Case {
        unsigned int index;
        uint32 rc;
        int value;
    };
    // Index 0 is the oldest record, here 2 in slot 1. A refused index sets out to 0 rather than
    // leaving the -1.
    const Case cases[] = {
        {0, HLIB_OK, 2}, {1, HLIB_OK, 3}, {2, HLIB_OK, 4}, {3, HLIB_E_RING_ARG, 0}, {99, HLIB_E_RING_ARG, 0}};
    for (const Case& c : cases) {
        int out = -1;
        EXPECT_EQ(ring.at(c.index, out), c.rc) << c.index;
        EXPECT_EQ(out, c.value) << c.index;
    }
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    int out = -1;
    // Success from at does not mean that the ring holds a record; callers must go by size().
    EXPECT_EQ(ring.at(0, out), HLIB_OK);
    EXPECT_EQ(out, 4); // records stay in place: slot 0 last held 4
}

TEST(HRingBuffer, FailedSetUpLeavesAnEmptyRing) {
    HRingBuffer<int> ring;
    ASSERT_EQ(ring.initialize(0, 2), HLIB_OK);
    EXPECT_EQ(ring.initialize(0, 0), HLIB_E_RING_ARG); // the earlier block is released first
    int out = -1;
    // Without storage the code is EMPTY, not ARG, even for index 0.
    EXPECT_EQ(ring.at(0, out), HLIB_E_RING_EMPTY);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(ring.push(1), HLIB_E_RING_EMPTY);

    struct Case {
        HeapId id;
        unsigned int capacity;
    };
    // The first case has no usable heap; the second asks heap 0 for 16777216 ints, or 64 MiB with
    // 4-byte ints.
    const Case cases[] = {{hlib_test::kUnusedHeapId, 4}, {0, 0x1000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(ring.initialize(c.id, c.capacity), HLIB_E_RING_NOMEM);
        EXPECT_EQ(ring.capacity(), 0u);
        EXPECT_EQ(ring.storageKind(), 0u);
        EXPECT_EQ(ring.push(1), HLIB_E_RING_EMPTY);
    }
}

TEST(HDataStream, RefusesWhenFullAndWraps) {
    HDataStream<int> s;
    ASSERT_EQ(s.initialize(0, 2), HLIB_OK);
    EXPECT_EQ(s.storageKind(), 3u);
    EXPECT_TRUE(s.push(1));
    EXPECT_TRUE(s.push(2));
    // Both slots are usable; none is kept free to tell full from empty.
    EXPECT_FALSE(s.push(3));
    int out = 0;
    EXPECT_TRUE(s.pop(out));
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(s.push(3));
    EXPECT_EQ(s.memory()[0], 3); // stored in the slot freed at the start of the block
    EXPECT_TRUE(s.pop(out));
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(s.pop(out));
    EXPECT_EQ(out, 3);
    EXPECT_FALSE(s.pop(out));

    const int three[3] = {7, 8, 9};
    EXPECT_FALSE(s.push(three, 3)); // all or nothing
    EXPECT_EQ(s.count(), 0u);
    // The third single push went to slot 0, so this run starts in slot 1 and wraps to slot 0.
    EXPECT_TRUE(s.push(three, 2));
    s.clear();
    EXPECT_EQ(s.count(), 0u);
    EXPECT_EQ(s.writePos(), 0u);
    EXPECT_EQ(s.readPos(), 0u);
}

// Runs of records go in and out across the end of the storage, in order, at every start.
TEST(HDataStream, RunsWrapAroundTheEndInOrder) {
    for (uint32 start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        HDataStream<int> s;
        ASSERT_EQ(s.initialize(0, 5), HLIB_OK);
        int out[6] = {};
        for (uint32 i = 0; i < start; ++i) ASSERT_TRUE(s.push(0));
        // Pushing and popping start records leaves the stream empty with both positions moved to
        // start.
        EXPECT_EQ(s.pop(out, start), start);
        const int four[4] = {1, 2, 3, 4};
        ASSERT_TRUE(s.push(four, 4));
        EXPECT_EQ(s.pop(out, 0), 0u);
        EXPECT_EQ(s.pop(out, 3), 3u);
        // With start 3 the first run took slots 3, 4, 0, 1. The record 4 remains in slot 1, and
        // this run fills slots 2, 3, 4, 0, so the stream is full.
        EXPECT_TRUE(s.push(four, 4)); // 4 then 1..4: wraps for every start
        EXPECT_FALSE(s.push(four, 1));
        EXPECT_EQ(s.pop(out, 6), 5u); // never more than it holds
        EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{4, 1, 2, 3, 4}));
        EXPECT_EQ(s.count(), 0u);
        EXPECT_EQ(s.pop(out, 1), 0u);
    }
}

TEST(HDataStream, DestroysEverySlotOfItsBlock) {
    std::vector<int> log;
    Tracked::log = &log;
    {
        HDataStream<Tracked> s;
        ASSERT_EQ(s.initialize(0, 4), HLIB_OK);
        ASSERT_TRUE(s.push(Tracked(5)));
        // Removes the entry of the pushed temporary, leaving the log to the stream's destructor.
        log.clear();
    }
    // One used slot and three default ones (id 0, not logged): every slot was destroyed once.
    EXPECT_EQ(log, (std::vector<int>{5}));
    Tracked::log = nullptr;
}

TEST(HDataStream, WithoutStorage) {
    HDataStream<int> s;
    EXPECT_EQ(s.storageKind(), 1u);
    EXPECT_FALSE(s.push(1));
    EXPECT_EQ(s.initialize(hlib_test::kUnusedHeapId, 4), HLIB_E_STREAM_NOMEM);
    EXPECT_EQ(s.storageKind(), 1u);
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_FALSE(s.push(1));
    int mine[2] = {};
    // The stream now works directly on the caller's array, as mine[0] shows, and its storage kind
    // stays 1, the same as with no storage.
    s.attach(mine, 2);
    EXPECT_TRUE(s.push(4));
    EXPECT_EQ(mine[0], 4);
    EXPECT_EQ(s.storageKind(), 1u);
}

TEST(HBuffer, AllocatesOnItsHeap) {
    hlib_test::TestHeap& heap = testHeap();
    heap.reset();
    {
        HBuffer<unsigned char> b(hlib_test::kTestHeapId, "read buffer", 1024);
        ASSERT_NE(b.data(), nullptr);
        EXPECT_EQ(b.size(), 1024u);
        EXPECT_EQ(heap.lastSize, 1024u);
        EXPECT_EQ(heap.lastTag, "read buffer");
        b[1023] = 1;
    }
    // Checked after the scope has closed: the destructor gave the block back exactly once.
    EXPECT_EQ(heap.frees, 1);
    heap.fail = true;
    HBuffer<unsigned char> failed(hlib_test::kTestHeapId, "x", 16);
    // Null data goes with size 0, so a loop bounded by size() does not touch it.
    EXPECT_EQ(failed.data(), nullptr);
    EXPECT_EQ(failed.size(), 0u);
    heap.reset();
    HBuffer<uint32> noHeap(hlib_test::kUnusedHeapId, "x", 16);
    EXPECT_EQ(noHeap.data(), nullptr);
    EXPECT_EQ(noHeap.size(), 0u);
}

} // namespace
