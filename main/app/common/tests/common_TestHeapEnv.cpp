// Once per test process: heap 1, from which parameter-memory fields such as "Diagnostics" allocate.
#include "mms_TestHeapManager.h"

#include <gtest/gtest.h>

namespace {

class TestHeap : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(MMS_test::registerTestHeap()); }
};

const testing::Environment* const kTestHeap = testing::AddGlobalTestEnvironment(new TestHeap);

}  // namespace
