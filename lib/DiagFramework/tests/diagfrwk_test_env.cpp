// Once per test process: the kernel-object layer the threads and mutexes need.
#include "oswrap.h"

#include <gtest/gtest.h>

namespace {

class KernelObjects : public testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(oswrap_init(), 0u); }
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new KernelObjects);

}  // namespace
