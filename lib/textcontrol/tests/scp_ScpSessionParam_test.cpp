/*
 * Checks that the notify address type takes 1, keeps that value when 2 or 0xFFFFFFFF is refused,
 * and goes back to 0 on clear().
 */
#include "scp_ScpSessionParam.h"

#include <gtest/gtest.h>

using SCP::ScpSessionParam;

TEST(ScpSessionParam, TypeIsRefusedAboveOneAndClearedToZero) {
    ScpSessionParam p;
    EXPECT_EQ(p.getNotificationAddressType(), 0u);
    EXPECT_EQ(p.setNotifyAddressType(1), HLIB_OK);
    EXPECT_EQ(p.setNotifyAddressType(2), SCP::SCP_E_INVALID_ARGUMENT);
    EXPECT_EQ(p.setNotifyAddressType(0xFFFFFFFFu), SCP::SCP_E_INVALID_ARGUMENT);
    EXPECT_EQ(p.getNotificationAddressType(), 1u);
    EXPECT_EQ(p.clear(), HLIB_OK);
    EXPECT_EQ(p.getNotificationAddressType(), 0u);
}
