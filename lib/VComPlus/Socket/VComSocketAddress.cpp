// A socket address of VCOM.
#include "VComSocketAddress.h"

#include <string.h>

namespace VCOM {

// Wraps one netc_addr and converts it to and from text through vsock_pton and vsock_ntop, or to
// raw address bytes. A default or initialized address is all zero, and each setter replaces the
// whole record.
VComSocketAddress::VComSocketAddress() { memset(&m_addr, 0, sizeof(m_addr)); }

VComSocketAddress::VComSocketAddress(_E_NETC_AF family, char const* text)
{
    memset(&m_addr, 0, sizeof(m_addr));
    (void)set(family, text);
}

VComSocketAddress::VComSocketAddress(netc_addr const& addr) : m_addr(addr) {}

uint32 VComSocketAddress::initialize()
{
    memset(&m_addr, 0, sizeof(m_addr));
    return HLIB_OK;
}

uint32 VComSocketAddress::set(_E_NETC_AF family, char const* text)
{
    // Parsed into a local first, so a bad text cannot leave m_addr half written.
    netc_addr parsed;
    if (HLIB_FAILED(vsock_pton(family, text, &parsed))) return HLIB_E_FAIL;
    m_addr = parsed;
    return HLIB_OK;
}

uint32 VComSocketAddress::set(netc_addr const& addr)
{
    m_addr = addr;
    return HLIB_OK;
}

VComSocketAddress& VComSocketAddress::operator=(netc_addr const& addr)
{
    m_addr = addr;
    return *this;
}

uint32 VComSocketAddress::get(_E_NETC_AF& family, char* text, unsigned int size) const
{
    if (HLIB_FAILED(vsock_ntop(&m_addr, text, size))) return HLIB_E_FAIL;
    // Written only after the conversion has succeeded, so on failure the caller's family keeps its
    // value.
    family = (_E_NETC_AF)m_addr.family;
    return HLIB_OK;
}

uint32 VComSocketAddress::get(netc_addr& addr) const
{
    addr = m_addr;
    return HLIB_OK;
}

uint32 VComSocketAddress::get(unsigned char* bytes, unsigned int size) const
{
    if (bytes == nullptr) return HLIB_E_FAIL;
    // An IPv4 address in a 16-byte buffer gives four address bytes and twelve zeros. An IPv6
    // address with size 8 fits neither case below, so the call fails and the buffer is left zero.
    memset(bytes, 0, size);
    if (m_addr.family == NETC_AF_INET6 && size >= 16) {
        memcpy(bytes, m_addr.addr, 16);
        return HLIB_OK;
    }
    if (m_addr.family == NETC_AF_INET && size >= 4) {
        memcpy(bytes, m_addr.addr, 4);
        return HLIB_OK;
    }
    return HLIB_E_FAIL;
}

}  // namespace VCOM
