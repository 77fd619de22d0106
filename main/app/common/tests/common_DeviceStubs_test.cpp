/*
 * Pins down the device stubs: the driver is one shared instance that reports success and a
 * frequency of 0 whatever was set, and the port factory gives a null pointer for the port numbers
 * tried.
 */
#include "common_BasaltAudioDeviceControlDriver.h"
#include "common_BasaltComPortFactory.h"

#include <gtest/gtest.h>

TEST(BasaltDeviceStubs, DriverAndSerialPortAnswerNothing) {
    BASALT::BasaltAudioDeviceControlDriver& driver = BASALT::BasaltAudioDeviceControlDriver::getInstance();
    EXPECT_EQ(&driver, &BASALT::BasaltAudioDeviceControlDriver::getInstance());
    const unsigned int frequencies[] = {48000, 96000, 0, 0xFFFFFFFFu};
    for (unsigned int fs : frequencies) {
        EXPECT_EQ(driver.setSamplingFrequency(fs), 0u);
        // The nonzero start value shows that the getter really writes its output.
        unsigned int back = 12345;
        EXPECT_EQ(driver.getSamplingFrequency(back), 0u);
        EXPECT_EQ(back, 0u);
    }
    const unsigned int ports[] = {0, 1, 6, 0xFFFFFFFFu};
    for (unsigned int port : ports) EXPECT_EQ(BASALT::makeComPort(port), nullptr);
}
