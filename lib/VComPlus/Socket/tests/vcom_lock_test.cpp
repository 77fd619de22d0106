// The shared socket lock: a socket built while no semaphore can be had.
#include <stdlib.h>

#include <vector>

#include "VComSocketMapper.h"
#include "VComUdpSocket.h"
#include "hlib_TestHooks.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;

// Runs in a process of its own, where no socket has created the shared lock yet.
int buildWithoutSemaphores()
{
    if (HLIB_FAILED(oswrap_init()) || HLIB_FAILED(vsock_wrappedSocketInitModule())) return 10;
    (void)VCOM::getSocketMapper();
    std::vector<uint16> held;
    for (;;) {
        uint16 id = 0;
        T_OSW_CSEM c = {nullptr, 0, 1, "filler"};
        if (HLIB_FAILED(oswrap_AcreSem(&id, &c))) break;
        held.push_back(id);
    }
    hlib_test::resetHooks();
    Wakeup wake;
    {
        VCOM::VComUdpSocket first;
        std::vector<hlib_test::DebugBreak> breaks = hlib_test::debugBreaks();
        if (breaks.size() != 1 || breaks[0].file != "lib/VComPlus/Socket/VComAbstractSocket" || breaks[0].line != 51)
            return 11;
        if (first.start(1, wake) != 0 || first.listen(loopback(), 0) != VCOM::VCOM_E_RES) return 12;
    }
    // Once a semaphore is free again the next socket gets the lock instead of waiting for ever.
    (void)oswrap_DelSem(held.back());
    VCOM::VComUdpSocket second;
    if (second.start(2, wake) != 0 || second.listen(loopback(), 0) != 0) return 13;
    return 0;
}

TEST(VComSocketLock, FailedCreationIsReportedAndRetried)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(buildWithoutSemaphores()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
