// The kernel-object layer must be up for the product information's mutex and the root thread.
#include "oswrap.h"

#include <gtest/gtest.h>

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(oswrap_init(), 0u); }
    void TearDown() override { oswrap_exit(); }
};

[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

}  // namespace
