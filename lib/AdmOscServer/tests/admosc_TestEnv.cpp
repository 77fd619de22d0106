// The thread system (and with it the kernel-object layer) and the socket layer are brought up
// once for the whole test binary.
#include "tms_SystemThread.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

namespace {

class ThreadSystemEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_system = new TMS::TMSystem;
        ASSERT_TRUE(m_system->isUp());
        ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
    }
    void TearDown() override {
        (void)vsock_wrappedSocketEndModule();
        delete m_system;
    }

private:
    TMS::TMSystem* m_system = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new ThreadSystemEnvironment);

} // namespace
