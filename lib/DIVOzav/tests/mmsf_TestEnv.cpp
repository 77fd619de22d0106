// The kernel-object layer is brought up once for the whole test binary.
#include "oswrap.h"

#include <gtest/gtest.h>

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(oswrap_init(), 0u); }
    void TearDown() override { oswrap_exit(); }
};

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

}  // namespace
