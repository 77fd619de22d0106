// A socket address of VCOM: one address record of the socket layer, ports kept beside it.
#ifndef VCOM_SOCKETADDRESS_H
#define VCOM_SOCKETADDRESS_H

#include "hlib_defs.h"
#include "vsock_wrappedSocket.h"

namespace VCOM {

class VComSocketAddress {
public:
    VComSocketAddress();
    // A text that does not parse leaves the address all zero.
    VComSocketAddress(_E_NETC_AF family, char const* text);
    VComSocketAddress(netc_addr const& addr);
    virtual ~VComSocketAddress() {}

    uint32 initialize();
    // 0, or 0x80000000 when the text does not parse (the address is then unchanged).
    HLIB_NODISCARD uint32 set(_E_NETC_AF family, char const* text);
    uint32 set(netc_addr const& addr);
    VComSocketAddress& operator=(netc_addr const& addr);
    HLIB_NODISCARD uint32 get(_E_NETC_AF& family, char* text, unsigned int size) const;
    uint32 get(netc_addr& addr) const;
    // Clears size bytes, then copies the 16 (IPv6) or 4 (IPv4) address bytes when they fit.
    HLIB_NODISCARD uint32 get(unsigned char* bytes, unsigned int size) const;

private:
    netc_addr m_addr;
};

}  // namespace VCOM

#endif  // VCOM_SOCKETADDRESS_H
