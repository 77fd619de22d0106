// Once per test process: the kernel-object layer the threads and mutexes need, and heap 1, from
// which the "Diagnostics" field allocates.
#include "mms_TestHeapManager.h"
#include "oswrap.h"

#include <gtest/gtest.h>

namespace {

class KernelObjects : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(oswrap_init(), 0u);
        ASSERT_TRUE(MMS_test::registerTestHeap());
    }
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new KernelObjects);

}  // namespace
