#include <gtest/gtest.h>

#include "ossupport_IPv4Address.h"

using OSSUPPORT::IPv4Address;

namespace {

TEST(IPv4Address, FromText) {
    struct {
        char const* text;
        uint32 rc;
        unsigned int value;
    } const cases[] = {
        {"192.168.0.1", HLIB_OK, 0xC0A80001u},
        {"0.0.0.0", HLIB_OK, 0},
        {"255.255.255.255", HLIB_OK, 0xFFFFFFFFu},
        {"1.2.3.4x", HLIB_OK, 0x01020304u},  // what follows the fourth number is not read
        {"256.1.1.1", HLIB_E_FAIL, 0},
        {"1.2.3.256", HLIB_E_FAIL, 0},
        {"1.2.3", HLIB_E_FAIL, 0},
        {"1.2.3.", HLIB_E_FAIL, 0},
        {"1..2.3", HLIB_E_FAIL, 0},
        {"1,2,3,4", HLIB_E_FAIL, 0},
        {"", HLIB_E_FAIL, 0},
        {"a.b.c.d", HLIB_E_FAIL, 0},
        {"99999999999.1.1.1", HLIB_E_FAIL, 0},
    };
    for (auto const& c : cases) {
        // Starts non-zero, so an expected 0 on failure proves that set() cleared the old address.
        IPv4Address a(9, 9, 9, 9);
        EXPECT_EQ(a.set(c.text), c.rc) << c.text;
        EXPECT_EQ(a.rawData(), c.value) << c.text;
        // The constructor returns no code, so only its value can be compared.
        EXPECT_EQ(IPv4Address(c.text).rawData(), c.value) << c.text;
    }
    IPv4Address a(1, 2, 3, 4);
    EXPECT_EQ(a.set(nullptr), HLIB_E_FAIL);
    EXPECT_FALSE(a.isSet());
}

TEST(IPv4Address, ToTextAndOctets) {
    EXPECT_EQ(IPv4Address().get(), "0.0.0.0");
    IPv4Address all;
    // Goes through the assignment from a raw number, not through the text parser.
    all = 0xFFFFFFFFu;
    EXPECT_EQ(all.get(), "255.255.255.255");
    IPv4Address a("192.168.0.1");
    EXPECT_EQ(a.get(), "192.168.0.1");
    EXPECT_EQ(a[0], 192);
    EXPECT_EQ(a[3], 1);
    // Indexes just past either end, 4 and -1, must read as 0 rather than shift by a negative or
    // oversized count.
    EXPECT_EQ(a[4], 0);
    EXPECT_EQ(a[-1], 0);
    unsigned char o[4];
    a.get(o[0], o[1], o[2], o[3]);
    EXPECT_EQ(o[0], 192);
    EXPECT_EQ(o[1], 168);
    // The cast uses the conversion operator, which gives the same host-order number as rawData().
    EXPECT_EQ(static_cast<unsigned int>(a), 0xC0A80001u);
    a.clear();
    EXPECT_FALSE(a.isSet());
}

// Covers both ends of the accepted range, 1 and 30, and the neighbours 0 and 31 that must be
// refused.
TEST(IPv4Address, Masks) {
    struct {
        int prefix;
        uint32 rc;
        char const* text;
    } const cases[] = {
        {1, HLIB_OK, "128.0.0.0"}, {24, HLIB_OK, "255.255.255.0"}, {30, HLIB_OK, "255.255.255.252"},
        {0, HLIB_E_FAIL, "9.9.9.9"}, {31, HLIB_E_FAIL, "9.9.9.9"}, {32, HLIB_E_FAIL, "9.9.9.9"},
        {-1, HLIB_E_FAIL, "9.9.9.9"},
    };
    for (auto const& c : cases) {
        IPv4Address m(9, 9, 9, 9);
        EXPECT_EQ(m.makeNetworkMask(c.prefix), c.rc) << c.prefix;
        EXPECT_EQ(m.get(), c.text) << c.prefix;
    }
    // The mask keeps the first three octets, so only the final 20 changes: to 255 for broadcast
    // and to 0 for the network.
    IPv4Address const host("192.168.1.20"), mask("255.255.255.0");
    IPv4Address r;
    EXPECT_EQ(r.makeBroadcastAddress(host, mask), HLIB_OK);
    EXPECT_EQ(r.get(), "192.168.1.255");
    // The target still holds the broadcast address; the result must depend on the arguments alone.
    EXPECT_EQ(r.makeNetworkAddress(host, mask), HLIB_OK);
    EXPECT_EQ(r.get(), "192.168.1.0");
}

}  // namespace
