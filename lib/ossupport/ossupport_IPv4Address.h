// An IPv4 address as one 32-bit value (first octet in the top byte), with text and mask helpers.
#ifndef OSSUPPORT_IPV4ADDRESS_H
#define OSSUPPORT_IPV4ADDRESS_H

#include <string>

#include "hlib_defs.h"

namespace OSSUPPORT {

class IPv4Address {
public:
    IPv4Address() : m_value(0) {}
    // Dotted text; an invalid text gives 0 (not set).
    explicit IPv4Address(char const* text);
    IPv4Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d);

    // 0, or 0x80000000 (value 0) unless the text is four dotted numbers of at most 255.
    uint32 set(char const* text);
    void set(unsigned char a, unsigned char b, unsigned char c, unsigned char d);
    void set(unsigned int value) { m_value = value; }
    void clear() { m_value = 0; }
    IPv4Address& operator=(unsigned int value) {
        m_value = value;
        return *this;
    }

    bool isSet() const { return m_value != 0; }
    std::string get() const;
    void get(unsigned char& a, unsigned char& b, unsigned char& c, unsigned char& d) const;
    // Octet index (0 is the first); 0 for an index outside 0 to 3.
    unsigned char operator[](int index) const;
    unsigned int rawData() const { return m_value; }
    operator unsigned int() const { return m_value; }

    // Prefix lengths 1 to 30; any other gives 0x80000000 and leaves the value.
    uint32 makeNetworkMask(int prefixLength);
    uint32 makeNetworkAddress(IPv4Address const& address, IPv4Address const& mask);
    uint32 makeBroadcastAddress(IPv4Address const& address, IPv4Address const& mask);

private:
    unsigned int m_value;
};

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_IPV4ADDRESS_H
