// The kernel-object and socket layers are brought up once for the whole test binary: the units
// run on threads of the thread system and over the socket layer's TCP sockets. The parameter
// memory of the memory synchronizer's tests lives in heap 1.
#include "mms_TestHeapManager.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(MMS_test::registerTestHeap());
        ASSERT_EQ(oswrap_init(), 0u);
        ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
    }
    void TearDown() override { oswrap_exit(); }
};

[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

}  // namespace
