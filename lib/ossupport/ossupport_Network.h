// Network interfaces of the host: the interface list, IPv4 settings, hardware addresses, and
// configuration setters that change nothing on this platform.
#ifndef OSSUPPORT_NETWORK_H
#define OSSUPPORT_NETWORK_H

#include <string>
#include <vector>

#include "hlib_defs.h"
#include "ossupport_IPv4Address.h"

namespace OSSUPPORT {

struct NetworkInterface {
    std::string name;
    std::string displayName;  // the interface name again
};

// Appends every Ethernet interface that has an IPv4 address, in the system's order; 0, or
// 0x80000000 (list unchanged) when the interface list can't be read.
HLIB_NODISCARD uint32 GetNetworkInterfaces(std::vector<NetworkInterface>& list);
// Address and mask of the interface (0 when it has none); dhcp becomes true; gateway untouched.
uint32 GetIPSettings(char const* interfaceName, bool& dhcp, IPv4Address& address, IPv4Address& mask,
                     IPv4Address& gateway, bool current);
// Copies the 6-byte hardware address of the Ethernet interface of exactly that name; 0 also
// when none matches (address untouched); 0x80000000 when the list can't be read or size is
// below 6 (address untouched).
uint32 GetMacAddress(char const* interfaceName, unsigned char* address, unsigned int size);

// Setters and getters that do nothing on this platform and return 0 (getters leave outputs).
uint32 SetStaticIPTemporarily(char const* interfaceName, IPv4Address const& address, IPv4Address const& mask);
uint32 RestoreIPConfig(char const* interfaceName);
uint32 SetStaticIPConfig(char const* interfaceName, IPv4Address const& address, IPv4Address const& mask,
                         IPv4Address const& gateway);
uint32 SetDHCPConfig(char const* interfaceName);
uint32 SetDHCPOption(char const* interfaceName, bool noIPv4LinkLocal);
uint32 ApplyIPConfig(char const* interfaceName);
uint32 SetDefaultGateway(char const* interfaceName, IPv4Address const& gateway);
uint32 GetDefaultGateway(char const* interfaceName, IPv4Address& gateway);
uint32 SetDNSServer(char const* interfaceName, IPv4Address const& dns);
uint32 GetDNSServer(char const* interfaceName, IPv4Address& dns);
uint32 GetDNSServerSetting(char const* interfaceName, IPv4Address& dns);
uint32 SetMacAddressTemporarily(char const* interfaceName, unsigned char const* address, unsigned int size);

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_NETWORK_H
