#include "hlib_haad.h"

#include <gtest/gtest.h>

#include "hlib_WMSG.h"
#include "hlib_devdrv.h"

TEST(Haad, InitAndGain) {
    haad_if_init();
    const uint8* r = haad_registers(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0xFF);
    EXPECT_EQ(haad_registers(1)[1], 0xFF);
    EXPECT_EQ(haad_registers(2), nullptr);

    EXPECT_EQ(haad_set_gain(0, 3, 30), 1u);
    EXPECT_EQ(r[1], 0xF7);       // bit 3 cleared: range bit of 30 dB is 0
    EXPECT_EQ(r[3] >> 4, 3);     // odd channel: high nibble of byte 3
    EXPECT_EQ(r[3] & 0x0F, 0);
    EXPECT_EQ(haad_set_gain(0, 2, 72), 1u);
    EXPECT_EQ(r[3] & 0x0F, 15);  // 8 + 7
    EXPECT_EQ(haad_set_gain(0, 0, 12), 1u);
    EXPECT_EQ(r[2] & 0x0F, 5);
    EXPECT_EQ(r[1] & 1, 1);

    const uint8 before[6] = {r[0], r[1], r[2], r[3], r[4], r[5]};
    const struct {
        uint32 unit, channel, gain;
    } bad[] = {{0, 0, 73}, {2, 0, 0}, {0, 8, 0}};
    for (const auto& b : bad) {
        EXPECT_EQ(haad_set_gain(b.unit, b.channel, b.gain), 0u);
        EXPECT_EQ(haad_set_gain_NoNoise_Finish(b.unit, b.channel, b.gain), 0u);
    }
    EXPECT_EQ(haad_set_phantom(0, 1, 2), 0u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[i], before[i]);

    EXPECT_EQ(haad_set_phantom(1, 7, 1), 1u);
    EXPECT_EQ(haad_registers(1)[0], 0x80);
    EXPECT_EQ(haad_set_phantom(1, 7, 0), 1u);
    EXPECT_EQ(haad_registers(1)[0], 0);
}

TEST(Haad, WriteCounterWraps) {
    // Bring the counter to 0 first: it only ever counts modulo 16.
    while (haad_send() != 0) {
    }
    for (uint32 i = 1; i <= 16; ++i) {
        EXPECT_EQ(haad_send(), i % 16);
    }
    // A gain change is two writes.
    EXPECT_EQ(haad_set_gain(1, 0, 0), 1u);
    EXPECT_EQ(haad_send(), 3u);
}

TEST(Haad, LowNoiseGainChange) {
    haad_if_init();
    unsigned char finish = 9;
    const uint8* r = haad_registers(1);
    // Channel 5 of unit 1 starts from step 0: a plain change, finished.
    EXPECT_EQ(haad_set_gain_NoNoise(1, 5, 54, &finish), 1u);  // step 9
    EXPECT_EQ(finish, 1);
    EXPECT_EQ(r[4] >> 4, 11);  // 8 + 3
    // From step 9 down to 36 dB: new coarse with the old fine, not finished.
    EXPECT_EQ(haad_set_gain_NoNoise(1, 5, 36, &finish), 1u);  // step 6
    EXPECT_EQ(finish, 0);
    EXPECT_EQ(r[4] >> 4, 3);  // 0 + fine of step 9
    EXPECT_EQ(haad_set_gain_NoNoise_Finish(1, 5, 36), 1u);
    EXPECT_EQ(r[4] >> 4, 5);
    // From step 6 to 18 dB: nibble left alone, not finished; the range bit still follows.
    EXPECT_EQ(haad_set_gain_NoNoise(1, 5, 18, &finish), 1u);
    EXPECT_EQ(finish, 0);
    EXPECT_EQ(r[4] >> 4, 5);
    EXPECT_EQ((r[1] >> 5) & 1, 1);
    EXPECT_EQ(haad_set_gain_NoNoise(1, 5, 80, &finish), 0u);
}

TEST(InertInterfaces, AcceptAndDoNothing) {
    const HVariant a(1), b(2u);
    EXPECT_EQ(WMSG::requestWarningMessage("ALRT_TEST"), 0u);
    EXPECT_EQ(WMSG::requestWarningMessage("ALRT_TEST", a, b, a, b), 0u);
    EXPECT_EQ(WMSG::requestWarningMessageOff("ALRT_TEST", a), 0u);
    EXPECT_EQ(WMSG::requestWarningString("ALRT_TEST", "text"), 0u);
    EXPECT_EQ(WMSG::requestWarningStringOff("ALRT_TEST", "text"), 0u);
    EXPECT_EQ(uartSendData(0, nullptr, 5), 0u);
    EXPECT_EQ(rtcGetTime(nullptr), 0u);
}
