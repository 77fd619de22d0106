/*
 * Reads interface data from the kernel by two routes: getifaddrs() supplies the interfaces and
 * their hardware addresses, and ioctl() requests on an IPv4 socket supply address and mask by
 * interface name. The list and the hardware address lookup share one filter for Ethernet entries,
 * while the IPv4 settings query takes the given name without that filter. Each call opens and
 * frees its own resources, so no state is shared between calls. The configuration functions at the
 * end only report success.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ossupport_Network.h"

namespace OSSUPPORT {

namespace {

// Ethernet link-layer entries stand for the interfaces; loopback and others are left out.
sockaddr_ll const* ethernetLink(ifaddrs const* entry) {
    // getifaddrs() may give an entry without an address, so the null test must come before the
    // family is read. Passing this filter also guarantees a non-null name to the callers.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_name == nullptr) {
        return nullptr;
    }
    // The AF_PACKET family just checked is what makes this cast to sockaddr_ll valid.
    sockaddr_ll const* link = reinterpret_cast<sockaddr_ll const*>(entry->ifa_addr);
    return link->sll_hatype == ARPHRD_ETHER ? link : nullptr;
}

// Asks for one IPv4 setting of the interface (name cut to 15 characters); false when it has none.
bool queryIPv4(int sock, unsigned long request, char const* name, in_addr& out) {
    ifreq req;
    // Zeroing first, with the copy limited to IFNAMSIZ - 1, guarantees a terminated name however
    // long the input is.
    memset(&req, 0, sizeof req);
    strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    req.ifr_addr.sa_family = AF_INET;
    // The kernel writes its answer into the same structure that carried the name.
    if (ioctl(sock, request, &req) != 0) return false;
    sockaddr_in sin;
    // Copied out rather than read through a cast pointer, since the field is declared as a plain
    // sockaddr.
    memcpy(&sin, request == SIOCGIFNETMASK ? &req.ifr_netmask : &req.ifr_addr, sizeof sin);
    out = sin.sin_addr;
    return true;
}

// The kernel gives network byte order and IPv4Address holds host order, hence ntohl(). Without a
// successful query the result stays 0, which means not set.
IPv4Address fromInAddr(bool ok, in_addr const& a) {
    IPv4Address address;
    if (ok) address.set(ntohl(a.s_addr));
    return address;
}

}  // namespace

uint32 GetNetworkInterfaces(std::vector<NetworkInterface>& list) {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return HLIB_E_FAIL;
    // Serves only as a handle for the ioctl() requests; nothing is sent through it.
    int const sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        // The interface list is already allocated here, so this early return must free it too.
        freeifaddrs(all);
        return HLIB_E_FAIL;
    }
    for (ifaddrs const* e = all; e != nullptr; e = e->ifa_next) {
        // getifaddrs() lists an interface once per address; taking only link-layer entries keeps
        // one with several IP addresses from appearing repeatedly.
        if (ethernetLink(e) == nullptr) continue;
        in_addr a;
        if (!queryIPv4(sock, SIOCGIFADDR, e->ifa_name, a)) continue;
        // Both strings are copies, so they stay valid after the list is freed.
        list.push_back(NetworkInterface{e->ifa_name, e->ifa_name});
    }
    freeifaddrs(all);
    close(sock);
    return HLIB_OK;
}

// Always returns 0: a null name, a failed socket or an interface without IPv4 shows only as an
// address and mask of 0. The two are queried separately, so one can be set without the other.
uint32 GetIPSettings(char const* interfaceName, bool& dhcp, IPv4Address& address, IPv4Address& mask,
                     IPv4Address& gateway, bool current) {
    (void)gateway;
    (void)current;
    in_addr a{}, m{};
    bool haveAddress = false, haveMask = false;
    int const sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock >= 0 && interfaceName != nullptr) {
        haveAddress = queryIPv4(sock, SIOCGIFADDR, interfaceName, a);
        haveMask = queryIPv4(sock, SIOCGIFNETMASK, interfaceName, m);
    }
    if (sock >= 0) close(sock);
    // Both outputs are overwritten in every case, so a caller never keeps values from an earlier
    // query.
    address = fromInAddr(haveAddress, a);
    mask = fromInAddr(haveMask, m);
    dhcp = true;
    return HLIB_OK;
}

uint32 GetMacAddress(char const* interfaceName, unsigned char* address, unsigned int size) {
    if (address != nullptr && size < 6) return HLIB_E_FAIL;  // no room for the whole address
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return HLIB_E_FAIL;
    // With a null name or output the list is still read, so the call returns 0 unless that reading
    // fails.
    if (interfaceName != nullptr && address != nullptr) {
        for (ifaddrs const* e = all; e != nullptr; e = e->ifa_next) {
            // The null test on link comes first in the condition below, which keeps strcmp() from
            // getting a null name.
            sockaddr_ll const* link = ethernetLink(e);
            // Whole names only: "eth1" must not match "eth10".
            if (link == nullptr || strcmp(e->ifa_name, interfaceName) != 0) continue;
            memcpy(address, link->sll_addr, 6);
            // Leaves the loop rather than the function, so the list is still freed below.
            break;
        }
    }
    freeifaddrs(all);
    return HLIB_OK;
}

uint32 SetStaticIPTemporarily(char const*, IPv4Address const&, IPv4Address const&) { return HLIB_OK; }
uint32 RestoreIPConfig(char const*) { return HLIB_OK; }
uint32 SetStaticIPConfig(char const*, IPv4Address const&, IPv4Address const&, IPv4Address const&) { return HLIB_OK; }
uint32 SetDHCPConfig(char const*) { return HLIB_OK; }
uint32 SetDHCPOption(char const*, bool) { return HLIB_OK; }
uint32 ApplyIPConfig(char const*) { return HLIB_OK; }
uint32 SetDefaultGateway(char const*, IPv4Address const&) { return HLIB_OK; }
uint32 GetDefaultGateway(char const*, IPv4Address&) { return HLIB_OK; }
uint32 SetDNSServer(char const*, IPv4Address const&) { return HLIB_OK; }
uint32 GetDNSServer(char const*, IPv4Address&) { return HLIB_OK; }
uint32 GetDNSServerSetting(char const*, IPv4Address&) { return HLIB_OK; }
uint32 SetMacAddressTemporarily(char const*, unsigned char const*, unsigned int) { return HLIB_OK; }

}  // namespace OSSUPPORT
