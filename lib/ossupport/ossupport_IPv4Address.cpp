#include "ossupport_IPv4Address.h"

#include "hlib_ctype.h"
#include "hlib_snprintf.h"
#include "hlib_strntol.h"

namespace OSSUPPORT {

IPv4Address::IPv4Address(char const* text) : m_value(0) { (void)set(text); }

IPv4Address::IPv4Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) : m_value(0) {
    set(a, b, c, d);
}

uint32 IPv4Address::set(char const* text) {
    // Cleared first, so each failing return leaves the address unset rather than holding its
    // former value.
    m_value = 0;
    if (text == nullptr) return HLIB_E_FAIL;
    // Octets gather in a local, so a text that fails at its third part never leaves half an
    // address in m_value.
    unsigned int value = 0;
    char const* p = text;
    for (int i = 0; i < 4; ++i) {
        uint32 octet = 0;
        char const* end = p;
        uint32 const rc = hlib_strntoul(&octet, p, &end, 10, 0xFFFFFFFFu);
        // A part without digits ("1..2.3", "1.2.3") is no number.
        if (HLIB_FAILED(rc) || end == p || !hlib_isdigit(static_cast<unsigned char>(end[-1])) || octet > 255) {
            return HLIB_E_FAIL;
        }
        if (i < 3) {
            if (*end != '.') return HLIB_E_FAIL;
            ++end;
        }
        // Each octet pushes the earlier ones up a byte: 192, then 0xC0A8, then 0xC0A800, then
        // 0xC0A80001.
        value = (value << 8) | octet;
        p = end;
    }
    m_value = value;
    return HLIB_OK;
}

void IPv4Address::set(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    m_value = (static_cast<unsigned int>(a) << 24) | (static_cast<unsigned int>(b) << 16) |
              (static_cast<unsigned int>(c) << 8) | static_cast<unsigned int>(d);
}

std::string IPv4Address::get() const {
    char text[20];
    if (HLIB_FAILED(hlib_snprintf(text, sizeof text, nullptr, "%d.%d.%d.%d", (*this)[0], (*this)[1], (*this)[2],
                                  (*this)[3]))) {
        return std::string();
    }
    return std::string(text);
}

void IPv4Address::get(unsigned char& a, unsigned char& b, unsigned char& c, unsigned char& d) const {
    a = (*this)[0];
    b = (*this)[1];
    c = (*this)[2];
    d = (*this)[3];
}

unsigned char IPv4Address::operator[](int index) const {
    if (index < 0 || index > 3) return 0;
    // Index 0 shifts by 24 and index 3 by 0; the cast keeps the low byte.
    return static_cast<unsigned char>(m_value >> (8 * (3 - index)));
}

uint32 IPv4Address::makeNetworkMask(int prefixLength) {
    // The lower bound also keeps the shift below 32 bits, which would be undefined for a 32-bit
    // value.
    if (prefixLength < 1 || prefixLength > 30) return HLIB_E_FAIL;
    // Prefix 24 shifts by 8 and gives 0xFFFFFF00, which is 255.255.255.0.
    m_value = 0xFFFFFFFFu << (32 - prefixLength);
    return HLIB_OK;
}

uint32 IPv4Address::makeNetworkAddress(IPv4Address const& address, IPv4Address const& mask) {
    m_value = address.m_value & mask.m_value;
    return HLIB_OK;
}

uint32 IPv4Address::makeBroadcastAddress(IPv4Address const& address, IPv4Address const& mask) {
    m_value = address.m_value | ~mask.m_value;
    return HLIB_OK;
}

}  // namespace OSSUPPORT
