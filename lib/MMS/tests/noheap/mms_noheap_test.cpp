// A program that never registered heap 1: every heap-1 allocation answers null, visibly.
#include "hlib_HHeapManager.h"
#include "mms_Base.h"
#include "mms_Function.h"
#include "mms_Result.h"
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

// A field whose root list cannot be made is born broken and stays so.
TEST(MmsNoHeap, FieldIsBornBroken) {
    MMS::Base field(nullptr, nullptr, nullptr, nullptr);
    uint8 status = 0;
    ASSERT_EQ(field.getStatus(&status), MMS::MMS_OK);
    EXPECT_EQ(status, MMS::MMS_FIELD_BROKEN);
    EXPECT_EQ(field.startBuild(), MMS::MMS_E_STATE);
    EXPECT_EQ(field.subscribe(0, 1, 1, false), MMS::MMS_E_STATE);
    EXPECT_EQ(field.finishBuild(0), MMS::MMS_E_STATE);
    uint32 roots = 7;
    EXPECT_TRUE(MMS::mmsFailed(field.getRootNum(&roots)));
    EXPECT_EQ(roots, 7u);
    uint32 size = 7;
    EXPECT_EQ(field.getDumpSizeFast(&size), MMS::MMS_E_STATE);
    EXPECT_EQ(field.getBuildCount(), 0u);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
