// Socket addresses and the mapping of socket-layer codes.
#include "VComAbstractSocket.h"
#include "vcom_test_util.h"

namespace {

using VCOM::VComSocketAddress;

// Tests how VComSocketAddress turns text into bytes and back, and how errorOccurred turns
// socket-layer codes into VCOM results. Each test stands alone; the two tables hold input and
// expected output side by side, so a new case is one more row. The first test shows that IPv6 text
// comes back in upper case.
TEST(VComSocketAddress, ParsesAndFormatsBothFamilies)
{
    struct {
        _E_NETC_AF family;
        const char* text;
        const char* back;
    } cases[] = {
        {NETC_AF_INET, "192.168.0.1", "192.168.0.1"},
        {NETC_AF_INET6, "fe80::1", "FE80::1"},
        {NETC_AF_INET6, "::ffff:10.0.0.1", "::FFFF:10.0.0.1"},
    };
    for (const auto& c : cases) {
        VComSocketAddress a(c.family, c.text);
        _E_NETC_AF family = NETC_AF_NONE;
        char text[50];
        ASSERT_EQ(HLIB_OK, a.get(family, text, sizeof(text))) << c.text;
        EXPECT_EQ(c.family, family);
        EXPECT_STREQ(c.back, text);
    }
}

TEST(VComSocketAddress, BadTextsAndShortBuffers)
{
    netc_addr raw;
    VComSocketAddress bad(NETC_AF_INET, "x");
    ASSERT_EQ(HLIB_OK, bad.get(raw));
    EXPECT_EQ(0u, raw.family);

    VComSocketAddress a(NETC_AF_INET, "10.1.2.3");
    EXPECT_EQ(HLIB_E_FAIL, a.set(NETC_AF_INET, "x"));
    unsigned char bytes[16];
    // The 0xEE fill shows what get writes: a 3-byte buffer is too short for IPv4, so its three
    // bytes are zeroed and byte 3 stays 0xEE.
    memset(bytes, 0xEE, sizeof(bytes));
    EXPECT_EQ(HLIB_E_FAIL, a.get(bytes, 3));
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(0, bytes[2]);
    EXPECT_EQ(0xEE, bytes[3]);
    ASSERT_EQ(HLIB_OK, a.get(bytes, 16));
    const unsigned char want[16] = {10, 1, 2, 3};
    EXPECT_EQ(0, memcmp(bytes, want, 16));
    EXPECT_EQ(HLIB_E_FAIL, a.get(nullptr, 4));

    // 1::2 is sixteen bytes holding 0x0001 first and 0x0002 last, hence the 1 at index 1 and the 2
    // at index 15.
    VComSocketAddress six(NETC_AF_INET6, "1::2");
    EXPECT_EQ(HLIB_E_FAIL, six.get(bytes, 15));
    EXPECT_EQ(HLIB_OK, six.get(bytes, 16));
    EXPECT_EQ(1, bytes[1]);
    EXPECT_EQ(2, bytes[15]);

    _E_NETC_AF family = NETC_AF_NONE;
    char small[8];
    EXPECT_EQ(HLIB_E_FAIL, a.get(family, small, sizeof(small)));
    EXPECT_EQ(NETC_AF_NONE, family);
    EXPECT_EQ(HLIB_OK, a.initialize());
    ASSERT_EQ(HLIB_OK, a.get(raw));
    EXPECT_EQ(0u, raw.family);
}

// The same code can map differently by operation: VSOCK_E_RES gives 0x80000083 for a send but
// 0x80000004 for a UDP receive.
TEST(VComErrorOccurred, MapsSocketLayerCodes)
{
    using VCOM::VComAbstractSocket;
    struct {
        VCOM::SockErrType type;
        uint32 code;
        uint32 result;
    } cases[] = {
        {VCOM::SOCK_ERR_SEND, 0, 0},
        {VCOM::SOCK_ERR_SEND, VSOCK_E_PAR, 0x80000080u},
        {VCOM::SOCK_ERR_SEND, VSOCK_E_NOEXS, 0x80000081u},
        {VCOM::SOCK_ERR_SEND, VSOCK_E_OBJ, 0x80000082u},
        {VCOM::SOCK_ERR_SEND, VSOCK_E_RES, 0x80000083u},
        {VCOM::SOCK_ERR_UDP_RECEIVE, VSOCK_E_RES, 0x80000004u},
        {VCOM::SOCK_ERR_SEND, VSOCK_E_WBLK, 1},
        {VCOM::SOCK_ERR_SEND, VSOCK_E_TIMEOUT, 0x80000005u},
        {VCOM::SOCK_ERR_UDP_RECEIVE, VSOCK_E_BOVR, 0x80000084u},
        {VCOM::SOCK_ERR_UDP_RECEIVE, VSOCK_E_NODATA, 0},
        {VCOM::SOCK_ERR_SEND, VSOCK_E_ERR, 0x80000084u},
        {VCOM::SOCK_ERR_SEND, 0x12345, 0x80000084u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, VComAbstractSocket::errorOccurred(c.type, (int)c.code)) << std::hex << c.code;
}

}  // namespace
