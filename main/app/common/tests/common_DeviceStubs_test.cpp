#include "common_BasaltAudioDeviceControlDriver.h"
#include "common_BasaltComPortFactory.h"
#include "common_DiagAccessor.h"

#include <gtest/gtest.h>

TEST(BasaltDeviceStubs, DriverAndSerialPortAnswerNothing) {
    BASALT::BasaltAudioDeviceControlDriver& driver = BASALT::BasaltAudioDeviceControlDriver::getInstance();
    EXPECT_EQ(&driver, &BASALT::BasaltAudioDeviceControlDriver::getInstance());
    const unsigned int frequencies[] = {48000, 96000, 0, 0xFFFFFFFFu};
    for (unsigned int fs : frequencies) {
        EXPECT_EQ(driver.setSamplingFrequency(fs), 0u);
        unsigned int back = 12345;
        EXPECT_EQ(driver.getSamplingFrequency(back), 0u);
        EXPECT_EQ(back, 0u);
    }
    const unsigned int ports[] = {0, 1, 6, 0xFFFFFFFFu};
    for (unsigned int port : ports) EXPECT_EQ(BASALT::makeComPort(port), nullptr);
}

TEST(DiagAccessorStandIn, IdsByNameAndRecordedReplies) {
    using DiagFramework::DiagAccessor;
    EXPECT_NE(DiagAccessor::getCommandId("FS_96"), DiagAccessor::kUnknownCommand);
    EXPECT_NE(DiagAccessor::getCommandId("FS_96"), DiagAccessor::getCommandId("FS_48"));
    EXPECT_EQ(DiagAccessor::getCommandId("FS_44"), DiagAccessor::kUnknownCommand);
    EXPECT_EQ(DiagAccessor::getCommandId(nullptr), DiagAccessor::kUnknownCommand);
    DiagAccessor::clearReplies();
    EXPECT_EQ(DiagAccessor::replyDiagResult(3, 17, 1, nullptr), 0u);
    EXPECT_EQ(DiagAccessor::replyDiagResult(4, 18, 0, "text"), 0u);
    const auto replies = DiagAccessor::replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].commandId, 3u);
    EXPECT_EQ(replies[0].sequenceNo, 17u);
    EXPECT_EQ(replies[0].result, 1u);
    EXPECT_FALSE(replies[0].hasMessage);
    EXPECT_EQ(replies[1].message, "text");
    DiagAccessor::clearReplies();
}
