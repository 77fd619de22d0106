// Memory areas, heap-1 blocks and the low-level helpers.
#include "hlib_HHeapManager.h"
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Function.h"
#include "mms_HVariantWrapper.h"
#include "mms_SetOrderNotifyWrapper.h"
#include "mms_SharedMemWrapper.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

using MMS::SharedMemWrapper;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

// These tests share the single heap manager double behind heap 1 and compare its counters with
// absolute values, such as allocations() == 0 right after the start. Resetting on both sides keeps
// counts and an armed allocation failure from reaching the next test.
class MmsMemory : public ::testing::Test {
protected:
    void SetUp() override { TestHeapManager::instance().reset(); }
    void TearDown() override { TestHeapManager::instance().reset(); }
};

} // namespace

TEST_F(MmsMemory, HeapOneBlocksCarryTheTagAndTheTraceFlag) {
    TestHeapManager& heap = TestHeapManager::instance();
    // An assertion, not an expectation: the counters below say something about mmsMalloc and
    // mmsFree only if heap 1 really is the test double.
    ASSERT_EQ(HLIB::GetHeapManager(1), &heap);
    EXPECT_EQ(MMS::mmsMalloc(0), nullptr);
    EXPECT_EQ(heap.allocations(), 0u);
    // The trace setting has to be picked up at each call, in mmsMalloc as well as mmsFree.
    // Switching from true to false shows that the first value does not stick.
    for (bool trace : {true, false}) {
        ASSERT_EQ(HLIB::SetHeapDebugOutput(1, trace), 0u);
        void* block = MMS::mmsMalloc(16);
        ASSERT_NE(block, nullptr);
        EXPECT_STREQ(heap.lastTag(), "MMS Wrap");
        EXPECT_EQ(heap.lastTrace(), trace);
        EXPECT_EQ(MMS::mmsFree(block), 0u);
        EXPECT_EQ(heap.lastTrace(), trace);
    }
    EXPECT_EQ(heap.liveBytes(), 0u);
    EXPECT_EQ(MMS::mmsFree(nullptr), 0u);
}

TEST_F(MmsMemory, WrapperWithAnAreaPassesEverySizeOn) {
    TestSharedMemory area;
    SharedMemWrapper wrapper(&area);
    // With an area, size 0 is not filtered out: the area counts one allocation of size 0 and the
    // null result is its answer. Without an area, the same call further down returns null and the
    // heap double counts no allocation.
    EXPECT_EQ(wrapper.malloc(0), nullptr);
    EXPECT_EQ(area.allocations(), 1u);
    EXPECT_EQ(area.lastSize(), 0u);
    void* block = wrapper.malloc(24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(wrapper.free(block), 0u);
    EXPECT_EQ(wrapper.free(nullptr), 0u);
    // Two frees for one real block: the null pointer is handed to the area as well and counted
    // there.
    EXPECT_EQ(area.frees(), 2u);
    EXPECT_EQ(area.liveBytes(), 0u);

    SharedMemWrapper onHeap(nullptr);
    EXPECT_EQ(onHeap.malloc(0), nullptr);
    EXPECT_EQ(TestHeapManager::instance().allocations(), 0u);
}

// realloc over both kinds of memory: growth keeps the old bytes and zeroes the rest, shrinking
// copies only what fits (a copy of the old size would run past the new block), 0 frees, and a
// failed allocation keeps the old block.
TEST_F(MmsMemory, ReallocTable) {
    struct Case {
        const char* what;
        uint32 oldSize;
        uint32 newSize;
        bool failNext;
    };
    const Case cases[] = {
        {"grow 3 to 8", 3, 8, false},
        {"shrink 8 to 3", 8, 3, false},
        {"to 0", 8, 0, false},
        {"heap failing", 3, 8, true},
    };
    // The four rows run once per kind of memory, so eight times in all.
    for (bool arena : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (arena ? " (arena)" : " (heap 1)"));
            // The area is new for each row, but the heap double is shared by the whole loop. A
            // heap row must therefore give back all it takes, or the live byte check of later rows
            // fails.
            TestSharedMemory area(256, true);
            SharedMemWrapper wrapper(arena ? &area : nullptr);
            uint8* old = static_cast<uint8*>(wrapper.malloc(c.oldSize));
            ASSERT_NE(old, nullptr);
            for (uint32 i = 0; i < c.oldSize; ++i) old[i] = uint8(0xA0 + i);
            // Armed only after the first malloc, so the count of 1 hits the allocation inside
            // realloc. Set any earlier, it would hit the old block instead.
            if (c.failNext) {
                if (arena) {
                    area.failAllocation(1);
                } else {
                    TestHeapManager::instance().failAllocation(1);
                }
            }
            uint8* grown = static_cast<uint8*>(wrapper.realloc(old, c.oldSize, c.newSize));
            if (c.failNext) {
                EXPECT_EQ(grown, nullptr);
                // After a failed realloc the caller still owns the old block, with its contents
                // untouched, and has to free it itself.
                for (uint32 i = 0; i < c.oldSize; ++i) EXPECT_EQ(old[i], uint8(0xA0 + i));
                (void)wrapper.free(old);
                continue;
            }
            // Null is the success result for size 0 and looks just like a failure. What tells them
            // apart is the live byte check below, which demands that the old block is gone.
            if (c.newSize == 0) {
                EXPECT_EQ(grown, nullptr);
            } else {
                ASSERT_NE(grown, nullptr);
                // Growing 3 to 8 keeps A0 A1 A2 and expects five zero bytes after them. Shrinking
                // 8 to 3 also keeps three bytes, and the zero loop has nothing to do.
                const uint32 kept = std::min(c.oldSize, c.newSize);
                for (uint32 i = 0; i < kept; ++i) EXPECT_EQ(grown[i], uint8(0xA0 + i));
                for (uint32 i = kept; i < c.newSize; ++i) EXPECT_EQ(grown[i], 0u);
                if (arena) {
                    // Placed below the old block: a copy of the old size would overwrite it.
                    EXPECT_LT(grown, old);
                }
                (void)wrapper.free(grown);
            }
            // The test freed just the new block, so a zero here shows that realloc released the
            // old one.
            EXPECT_EQ(arena ? area.liveBytes() : TestHeapManager::instance().liveBytes(), 0u);
        }
    }
}

TEST_F(MmsMemory, ReallocOfNoBlockIsAZeroedAllocation) {
    SharedMemWrapper wrapper(nullptr);
    // The old size of 5 is deliberately larger than the new size: with a null block it must be
    // ignored, since there is nothing to copy, and all four bytes come back as zero.
    uint8* block = static_cast<uint8*>(wrapper.realloc(nullptr, 5, 4));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], 0u);
    (void)wrapper.free(block);
}

TEST(MmsFmod, RemainderTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a;
        float b;
        float expected;
    };
    // The quotient is cut towards zero and the remainder is a - b * quotient: 1.3 / 0.5 = 2.6
    // becomes 2, and -2.6 becomes -2, so the sign follows a. The expected values use the same
    // float expression because they are compared exactly. -2147483904 is the next float below
    // -2^31, so it is the closest quotient that no longer fits.
    const Case cases[] = {
        {1.3f, 0.5f, 1.3f - 0.5f * 2.0f},
        {-1.3f, 0.5f, -1.3f + 0.5f * 2.0f},
        {7.0f, 7.0f, 0.0f},
        // Quotients beyond the 32-bit range or not finite give no remainder.
        {1e10f, 1.0f, 0.0f},
        {3e38f, 1e-3f, 0.0f},
        {nan, 1.0f, 0.0f},
        {1.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f},
        {-2147483904.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " fmod " + std::to_string(c.b));
        EXPECT_EQ(MMS::mmsFmod(c.a, c.b), c.expected);
    }
    EXPECT_NEAR(MMS::mmsFmod(1.3f, 0.5f), 0.3f, 1e-6f);
    EXPECT_NEAR(MMS::mmsFmod(-1.3f, 0.5f), -0.3f, 1e-6f);
    // The lowest 32-bit quotient itself still converts.
    EXPECT_EQ(MMS::mmsFmod(-2147483648.0f, 1.0f), 0.0f);
}

TEST(MmsHelpers, Md5TextLeavesTheByteAfterIt) {
    // Room for the 32 hex digits plus marker bytes. mmsCalcMD5 writes no terminator, so the text
    // must be read with an explicit length of 32.
    char text[34];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(MMS::mmsCalcMD5(text, "abc", 3), 0u);
    EXPECT_EQ(std::string(text, 32), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(text[32], '#');
    EXPECT_EQ(MMS::mmsCalcMD5(text, "", 0), 0u);
    EXPECT_EQ(std::string(text, 32), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MmsHelpers, StringsNeverReadPastTheirCount) {
    // An exact 24-byte slot without terminator, allocated with nothing behind it.
    std::unique_ptr<char[]> slot(new char[24]);
    std::memset(slot.get(), 'x', 24);
    EXPECT_EQ(MMS::mmsStrnlen(slot.get(), 24), 24u);
    EXPECT_EQ(MMS::mmsStrnlen("abc", 24), 3u);
    EXPECT_EQ(MMS::mmsStrnlen(nullptr, 24), 0u);
    EXPECT_EQ(MMS::mmsStrnlen("abc", 0), 0u);

    char out[24];
    // The source has no terminator within the 23 bytes, which gives return code 5 instead of 0.
    // The copy is still usable: 23 characters, and the terminator in the last byte of out.
    EXPECT_EQ(MMS::mmsStrncpy(out, slot.get(), 23), 5u);
    EXPECT_EQ(std::string(out), std::string(23, 'x'));
    EXPECT_EQ(MMS::mmsStrncmp("abc", "abd", 2), 0u);
    EXPECT_NE(MMS::mmsStrncmp("abc", "abd", 3), 0u);
    // A count of 0 reports a difference even for equal texts, unlike the standard strncmp, which
    // returns 0 there.
    EXPECT_NE(MMS::mmsStrncmp("abc", "abc", 0), 0u);
}

TEST(MmsHelpers, StrchrTable) {
    const char text[] = "ab/cd/ef";
    struct Case {
        uint32 from;
        uint32 to;
        char c;
        uint32 expected;
    };
    // The range includes from and excludes to, and the result counts from the start of the text,
    // not from from: searching 3..8 finds the slash at 5, while 3..5 looks at indexes 3 and 4
    // only. An empty or reversed range has its own code, which a null text shares.
    const Case cases[] = {
        {0, 8, '/', 2},
        {3, 8, '/', 5},
        {3, 5, '/', 0x80000004u},  // the end is not inside the range
        {0, 8, 'z', 0x80000004u},
        {2, 2, '/', 0x80000003u},
        {5, 2, '/', 0x80000003u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MMS::mmsStrchr(text, c.c, c.from, c.to), c.expected) << c.from << ".." << c.to;
    }
    EXPECT_EQ(MMS::mmsStrchr(nullptr, '/', 0, 4), 0x80000003u);
}

TEST(MmsHelpers, DirtyMemorySize) {
    // Eight entries share one byte, rounded up: 9 needs 2 bytes. For 0xFFFFFFFF, adding 7 before
    // dividing would wrap to 6 in 32 bits and give 0 instead of 0x20000000.
    const std::pair<uint32, uint32> cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {0xFFFFFFFFu, 0x20000000u}};
    for (auto const& c : cases) EXPECT_EQ(MMS::mmsLinkDirtyMemorySize(c.first), c.second) << c.first;
}

TEST(MmsHelpers, AssertOutputCutsLongTexts) {
    const std::string longText(1000, 'y');
    EXPECT_EQ(MMS::mmsAssertOutput("%s", longText.c_str()), 0u);
}

TEST_F(MmsMemory, FilesAnswerEveryFailureWithTheGeneralCode) {
    char path[] = "/tmp/mms_file_testXXXXXX";
    // mkstemp replaces the X characters in place, so path must be a writable array and afterwards
    // holds the real file name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "hello", 5), 5);
    close(fd);

    MMS::T_MMS_FILE* file = nullptr;
    EXPECT_EQ(MMS::mmsFileOpen(nullptr, path, 1), 0x80000000u);
    EXPECT_EQ(MMS::mmsFileOpen(&file, path, 4), 0x80000000u);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(MMS::mmsFileOpen(&file, "/nonexistent/mms", 3), 0x80000000u);
    EXPECT_EQ(file, nullptr);
    // The same open succeeds a few lines later without the armed failure, so the allocation on
    // heap 1 is the sole cause of this error.
    TestHeapManager::instance().failAllocation(1);
    EXPECT_EQ(MMS::mmsFileOpen(&file, path, 3), 0x80000000u);
    EXPECT_EQ(file, nullptr);

    ASSERT_EQ(MMS::mmsFileOpen(&file, path, 3), 0u);
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    uint32 count = 0;
    EXPECT_EQ(MMS::mmsFileRead(buffer, &count, sizeof buffer, file), 0u);  // cut short by the end
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(MMS::mmsFileRead(buffer, &count, sizeof buffer, nullptr), 0x80000000u);
    EXPECT_EQ(MMS::mmsFileClose(file), 0u);
    EXPECT_EQ(MMS::mmsFileClose(nullptr), 0x80000000u);
    // Covers both the closed file and the failed opens before it: none may leave a block on heap
    // 1.
    EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    unlink(path);
}

TEST(MmsValueTarget, AssignsToTheVariantTheArrayOrBoth) {
    uint16 memory[3] = {0, 0, 0};
    HVariantArray array(memory, HVariant::UINT, 2, 3);
    HVariant variant;
    MMS::HVariantWrapper both(&variant, &array, 2);
    // 513 is 0x0201, with both bytes set, so a write of just one byte to the 16-bit element would
    // show.
    both = HVariant(513u);
    EXPECT_EQ(variant.toUInt32(nullptr), 513u);
    EXPECT_EQ(memory[2], 513u);

    MMS::HVariantWrapper arrayOnly(nullptr, &array, 0);
    arrayOnly = HVariant(7u);
    EXPECT_EQ(memory[0], 7u);
    // Index 3 is one past the three elements. The check looks at memory[1], the one element that
    // no assignment in this test addresses.
    MMS::HVariantWrapper beyond(nullptr, &array, 3);
    beyond = HVariant(9u);
    EXPECT_EQ(memory[1], 0u);
}

namespace {

// release only counts and does not delete, so the tests can keep notifiers on the stack. notify
// answers 0x100 + index, a value that set can return only by passing it through.
class RecordingNotifier : public OrderedNotify::ISetOrderedNotify {
public:
    uint32 release() override {
        ++released;
        return 0;
    }
    uint32 notify(uint32 index) override {
        notified.push_back(index);
        return 0x100u + index;
    }
    int released = 0;
    std::vector<uint32> notified;
};

} // namespace

TEST(MmsOrderedNotify, OneNotifierReleasedByTheHolder) {
    RecordingNotifier first;
    RecordingNotifier second;
    {
        MMS::SetOrderNotifyWrapper holder;
        // Without a notifier, set succeeds and the index is dropped, not kept for later: after the
        // attach, first sees 3 but never 4.
        EXPECT_EQ(holder.set(4), 0u);
        EXPECT_EQ(holder.attach(nullptr), 0x80000000u);
        EXPECT_EQ(holder.attach(&first), 0u);
        EXPECT_EQ(holder.attach(&second), 0x80000000u);
        EXPECT_EQ(holder.notifier(), &first);
        EXPECT_EQ(holder.set(3), 0x103u);
    }
    EXPECT_EQ(first.notified, std::vector<uint32>{3});
    EXPECT_EQ(first.released, 1);
    EXPECT_EQ(second.released, 0);
    EXPECT_TRUE(second.notified.empty());
}
