#include "hsdp_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace HSDP;

netc_addr ipv4(uint8 a, uint8 b, uint8 c, uint8 d) {
    netc_addr r;
    std::memset(&r, 0, sizeof r);
    r.family = NETC_AF_INET;
    r.addr[0] = a;
    r.addr[1] = b;
    r.addr[2] = c;
    r.addr[3] = d;
    return r;
}

TEST(HsdpAddress, SubnetBroadcast) {
    const netc_addr b = subnetBroadcast(ipv4(192, 168, 1, 20), ipv4(255, 255, 255, 0));
    EXPECT_TRUE(addrEqual(b, ipv4(192, 168, 1, 255)));
}

} // namespace
