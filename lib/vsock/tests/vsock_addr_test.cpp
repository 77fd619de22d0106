// Address text conversions.
#include <gtest/gtest.h>
#include <string.h>

#include "vsock_wrappedSocket.h"

namespace {

// Checks vsock_ntop and vsock_pton, which turn a netc_addr into text and back, against tables of
// inputs with their exact answers. v4 and v6 build zero-filled addresses for the formatting tests,
// and ntop wraps the formatter so that a result can be compared as a string. The IPv6 parsing test
// formats each parsed address again, so a fault in the formatter shows up there too. Refusals are
// checked by code, and for the parser also by the output record staying as it was.
netc_addr v6(std::initializer_list<uint16> groups)
{
    netc_addr a;
    memset(&a, 0, sizeof(a));
    a.family = NETC_AF_INET6;
    int i = 0;
    for (uint16 g : groups) {
        a.addr[2 * i] = (uint8)(g >> 8);
        a.addr[2 * i + 1] = (uint8)g;
        ++i;
    }
    return a;
}

netc_addr v4(uint8 a, uint8 b, uint8 c, uint8 d)
{
    netc_addr r;
    // An IPv4 address uses only the first four address bytes; zeroing clears the others and the
    // scope.
    memset(&r, 0, sizeof(r));
    r.family = NETC_AF_INET;
    r.addr[0] = a;
    r.addr[1] = b;
    r.addr[2] = c;
    r.addr[3] = d;
    return r;
}

std::string ntop(const netc_addr& a)
{
    char text[64];
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_EQ(HLIB_OK, vsock_ntop(&a, text, sizeof(text)));
    return text;
}

TEST(VsockNtop, FormatsAddresses)
{
    // The longest run of zero groups becomes "::", so 1:0:0:2:0:0:0:3 gives "1:0:0:2::3"; of two
    // equal runs the first is cut, and a single zero group stays "0". The dotted tail needs five
    // zero groups before FFFF: a 1 in the third group brings back plain hex.
    struct {
        netc_addr addr;
        const char* text;
    } cases[] = {
        {v4(192, 168, 0, 1), "192.168.0.1"},
        {v4(0, 0, 0, 0), "0.0.0.0"},
        {v4(255, 255, 255, 255), "255.255.255.255"},
        {v6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), "2001:DB8::1"},
        {v6({0xfe80, 0, 0, 0, 0, 0, 0, 1}), "FE80::1"},
        {v6({1, 0, 0, 0, 0, 0, 0, 0}), "1::"},
        {v6({1, 0, 0, 2, 0, 0, 0, 3}), "1:0:0:2::3"},
        {v6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:DB8::1:0:0:1"},
        {v6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), "2001:DB8:0:1:1:1:1:1"},
        {v6({0, 0, 0, 0, 0, 0, 0, 0}), "::"},
        {v6({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
        {v6({0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0001}), "::FFFF:192.168.0.1"},
        {v6({0, 0, 1, 0, 0, 0xffff, 0xc0a8, 0x0001}), "::1:0:0:FFFF:C0A8:1"},
        {v6({0xabcd, 0, 0, 0, 0, 0, 0, 0xffff}), "ABCD::FFFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, ntop(c.addr)) << c.text;
}

TEST(VsockNtop, RefusesBadArgumentsAndShortBuffers)
{
    netc_addr a = v4(192, 168, 0, 1);
    char text[16];
    memset(text, 'x', sizeof(text));
    EXPECT_EQ(HLIB_E_FAIL, vsock_ntop(&a, text, 11));
    EXPECT_EQ('x', text[0]);
    EXPECT_EQ(HLIB_OK, vsock_ntop(&a, text, 12));
    EXPECT_STREQ("192.168.0.1", text);
    EXPECT_EQ(VSOCK_E_PAR, vsock_ntop(nullptr, text, 16));
    EXPECT_EQ(VSOCK_E_PAR, vsock_ntop(&a, nullptr, 16));
    EXPECT_EQ(VSOCK_E_PAR, vsock_ntop(&a, text, 0));
    a.family = 5;
    EXPECT_EQ(VSOCK_E_PAR, vsock_ntop(&a, text, 16));
}

TEST(VsockPton, ParsesIPv4WithTheLayersLenientRules)
{
    // A stray character after a digit is skipped: "1x2" reads as 12, and in "192.168.0.1.5" the
    // fifth part joins the fourth as 15. A leading zero is refused, with VSOCK_E_ERR in the last
    // part and HLIB_E_FAIL in the first.
    struct {
        const char* text;
        uint32 result;
        uint8 addr[4];
    } cases[] = {
        {"192.168.0.1", HLIB_OK, {192, 168, 0, 1}},
        {"0.0.0.0", HLIB_OK, {0, 0, 0, 0}},
        {"1x2.3.4.5", HLIB_OK, {12, 3, 4, 5}},
        {"1.2.3.4.", HLIB_OK, {1, 2, 3, 4}},
        {"192.168.0.1.5", HLIB_OK, {192, 168, 0, 15}},
        {"255.255.255.255", HLIB_OK, {255, 255, 255, 255}},
        {"", HLIB_E_FAIL, {}},
        {"01.2.3.4", HLIB_E_FAIL, {}},
        {"256.1.1.1", HLIB_E_FAIL, {}},
        {"1.2.3", HLIB_E_FAIL, {}},
        {"1..2.3", HLIB_E_FAIL, {}},
        {"a.1.2.3", HLIB_E_FAIL, {}},
        {"1.2.3.04", VSOCK_E_ERR, {}},
        {"1.2.3.0x", VSOCK_E_ERR, {}},
    };
    for (const auto& c : cases) {
        netc_addr out;
        // The pattern shows what the parser wrote: after a failure family still reads 0xAAAAAAAA,
        // after a success the scope and the last address byte must have become 0.
        memset(&out, 0xAA, sizeof(out));
        EXPECT_EQ(c.result, vsock_pton(NETC_AF_INET, c.text, &out)) << c.text;
        if (c.result == HLIB_OK) {
            EXPECT_EQ((uint32)NETC_AF_INET, out.family) << c.text;
            EXPECT_EQ(0, memcmp(out.addr, c.addr, 4)) << c.text;
            EXPECT_EQ(0u, out.scope_id);
            EXPECT_EQ(0, out.addr[15]);
        } else {
            EXPECT_EQ(0xAAAAAAAAu, out.family) << "untouched on failure: " << c.text;
        }
    }
}

TEST(VsockPton, ParsesIPv6)
{
    struct {
        const char* text;
        uint32 result;
        const char* back;  // the address formatted again
    } cases[] = {
        {"::", HLIB_OK, "::"},
        {"fe80::", HLIB_OK, "FE80::"},
        {"1::2:3", HLIB_OK, "1::2:3"},
        {"::1", HLIB_OK, "::1"},
        {"1:2:3:4:5:6:7:8", HLIB_OK, "1:2:3:4:5:6:7:8"},
        {"0001:02:3:4:5:6:7:00000008", HLIB_OK, "1:2:3:4:5:6:7:8"},
        {"::ffff:1.2.3.4", HLIB_OK, "::FFFF:1.2.3.4"},
        {"::0:ffff:1.2.3.4", HLIB_OK, "::FFFF:1.2.3.4"},
        {"::1.2.3.4", HLIB_OK, "::102:304"},
        {"0:0:0:0:0:ffff:1.2.3.4", HLIB_OK, "::FFFF:1.2.3.4"},
        {"ABCD:ef01::", HLIB_OK, "ABCD:EF01::"},
        {"1::2.3.4.5", HLIB_E_FAIL, nullptr},
        {"ffff::1.2.3.4", HLIB_E_FAIL, nullptr},
        {"1::2::3", HLIB_E_FAIL, nullptr},
        {"1:2:3:4:5:6:7:8:9", HLIB_E_FAIL, nullptr},
        {"1:2:3:4:5:6:7", HLIB_E_FAIL, nullptr},
        {"1:", HLIB_E_FAIL, nullptr},
        {":1::", HLIB_E_FAIL, nullptr},
        {"fe80::1%en0", HLIB_E_FAIL, nullptr},
        {"10000::", HLIB_E_FAIL, nullptr},
        {"1:::2", HLIB_E_FAIL, nullptr},
        {"", HLIB_E_FAIL, nullptr},
        {"g::", HLIB_E_FAIL, nullptr},
    };
    for (const auto& c : cases) {
        netc_addr out;
        memset(&out, 0xAA, sizeof(out));
        EXPECT_EQ(c.result, vsock_pton(NETC_AF_INET6, c.text, &out)) << c.text;
        if (c.result == HLIB_OK) {
            EXPECT_EQ((uint32)NETC_AF_INET6, out.family);
            EXPECT_EQ(c.back, ntop(out)) << c.text;
        } else {
            EXPECT_EQ(0xAAAAAAAAu, out.family) << c.text;
        }
    }
}

TEST(VsockPton, RefusesBadArguments)
{
    netc_addr out;
    EXPECT_EQ(VSOCK_E_PAR, vsock_pton(NETC_AF_INET, nullptr, &out));
    EXPECT_EQ(VSOCK_E_PAR, vsock_pton(NETC_AF_INET, "1.2.3.4", nullptr));
    // The text is a valid IPv4 address, so the refusal comes from the family alone; it is not
    // worked out from the text.
    EXPECT_EQ(VSOCK_E_PAR, vsock_pton((_E_NETC_AF)5, "1.2.3.4", &out));
    EXPECT_EQ(VSOCK_E_PAR, vsock_pton(NETC_AF_NONE, "1.2.3.4", &out));
}

}  // namespace
