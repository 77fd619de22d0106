// A program that never registered heap 1: every heap-1 allocation answers null, visibly.
#include "hlib_HHeapManager.h"
#include "mms_Function.h"
#include "mms_SharedMemWrapper.h"

#include <gtest/gtest.h>

TEST(MmsNoHeap, EveryHeapOneAllocationIsNull) {
    ASSERT_EQ(HLIB::GetHeapManager(1), nullptr);
    EXPECT_EQ(MMS::mmsMalloc(16), nullptr);
    MMS::SharedMemWrapper wrapper(nullptr);
    EXPECT_EQ(wrapper.malloc(16), nullptr);
    EXPECT_EQ(wrapper.realloc(nullptr, 0, 16), nullptr);
    // Freeing with no heap is harmless.
    EXPECT_EQ(MMS::mmsFree(nullptr), 0u);
    MMS::T_MMS_FILE* file = reinterpret_cast<MMS::T_MMS_FILE*>(1);
    EXPECT_EQ(MMS::mmsFileOpen(&file, "/dev/null", MMS::MMS_FILE_READ), 0x80000000u);
    EXPECT_EQ(file, nullptr);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
