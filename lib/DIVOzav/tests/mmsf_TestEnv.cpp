// The kernel-object layer and the parameter memory's test heap are brought up once for the whole
// test binary, before any test runs.
#include "mms_TestHeapManager.h"
#include "oswrap.h"

#include <gtest/gtest.h>

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(oswrap_init(), 0u);
        ASSERT_TRUE(MMS_test::registerTestHeap());
    }
    void TearDown() override { oswrap_exit(); }
};

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

}  // namespace
