// Settings of the device's three network interfaces (control, device control, Dante): what the
// user asked for, what the interface has, and the observer told when an interface's address
// changes. New settings go as "ConfigNetwork" to the network-service thread.
#ifndef COMMON_BASALTNETWORKSETTINGS_H
#define COMMON_BASALTNETWORKSETTINGS_H

#include "hlib_defs.h"
#include "ossupport_IPv4Address.h"

#include <mutex>
#include <string>

namespace BASALT {

class IBasaltNetworkSettingsObserver {
public:
    virtual uint32 onChangeIPAddress(const char* interfaceName) = 0;
    virtual ~IBasaltNetworkSettingsObserver() {}
};

class BasaltNetworkSettings {
public:
    typedef uint32 NetworkId;
    static constexpr uint32 kCount = 3;

    // The host read of an interface's settings, as OSSUPPORT::GetIPSettings.
    typedef uint32 (*ReadIPSettings)(const char* interfaceName, bool& dhcp, OSSUPPORT::IPv4Address& address,
                                     OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway,
                                     bool current);
    // Tests only: replaces the host read (null restores it); set before the first getInstance.
    static void setReadIPSettings(ReadIPSettings read);

    // Ids 0 to 2, all three made on the first call; any other id is a debug break and gives the
    // spare object (made as for id 0).
    [[nodiscard]] static BasaltNetworkSettings& getInstance(NetworkId id);
    // The first of the three whose interface name is this; none: debug break and the spare object.
    [[nodiscard]] static BasaltNetworkSettings& getInstance(const std::string& interfaceName);

    virtual ~BasaltNetworkSettings();
    BasaltNetworkSettings(const BasaltNetworkSettings&) = delete;
    BasaltNetworkSettings& operator=(const BasaltNetworkSettings&) = delete;

    // 0x80000004 for a mask that is not /1 to /30, 0x80000003 for a link-local or broadcast
    // address, 0x80000005 for the network address; 0x80000001 when the request cannot be sent.
    uint32 SetStaticIPConfig(const OSSUPPORT::IPv4Address& address, const OSSUPPORT::IPv4Address& mask,
                             const OSSUPPORT::IPv4Address& gateway, const OSSUPPORT::IPv4Address& dns,
                             bool applyImmediately);
    uint32 SetDHCPConfig(const OSSUPPORT::IPv4Address& gateway, const OSSUPPORT::IPv4Address& dns,
                         bool dnsAuto, bool noIPv4LinkLocal, bool applyImmediately);
    // 192.168.0.unitId/24; unit ids 0 (0x80000005) and 255 (0x80000003) are refused.
    uint32 SetUnitIDConfig(unsigned char unitId, const OSSUPPORT::IPv4Address& gateway,
                           const OSSUPPORT::IPv4Address& dns, bool applyImmediately);

    // With DHCP the current values; without, the configured ones, and pending while they differ
    // from the current ones. Always 0.
    uint32 GetIPSettings(bool& linkUp, bool& isDHCP, bool& pending, OSSUPPORT::IPv4Address& address,
                         OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway,
                         OSSUPPORT::IPv4Address& dns, bool& dnsAuto) const;
    uint32 GetIPSettings(bool& linkUp, bool& isDHCP, OSSUPPORT::IPv4Address& address,
                         OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway,
                         OSSUPPORT::IPv4Address& dns, bool& dnsAuto) const;
    uint32 GetIPSettings(bool& isDHCP, OSSUPPORT::IPv4Address& address, OSSUPPORT::IPv4Address& mask,
                         OSSUPPORT::IPv4Address& gateway, OSSUPPORT::IPv4Address& dns, bool& dnsAuto) const;
    uint32 GetCurrentIPSettings(OSSUPPORT::IPv4Address& address, OSSUPPORT::IPv4Address& mask,
                                OSSUPPORT::IPv4Address& gateway, OSSUPPORT::IPv4Address& dns) const;
    uint32 GetIfName(std::string& name) const;
    uint32 SetIsLinkUp(bool linkUp);
    [[nodiscard]] bool isBusy() const;
    // When busy: clears it and tells the observer.
    uint32 completedSettings();
    [[nodiscard]] bool isUserLevelPermitted() const { return true; }
    // 0x80000000 when an observer is set already; otherwise stores it and runs update().
    uint32 setObserver(IBasaltNetworkSettingsObserver& observer);
    // Reads the interface's current values again and tells the observer.
    uint32 update();

private:
    explicit BasaltNetworkSettings(NetworkId id);

    struct Request {
        int32 isDHCP;
        std::string address;
        std::string mask;
        int32 dnsAuto;
        int32 noIPv4LinkLocal;
        int32 unitIdMode;
    };
    // Sends "ConfigNetwork"; on success records through apply and tells the observer.
    template <class Apply>
    uint32 request(const Request& r, const OSSUPPORT::IPv4Address& gateway, const OSSUPPORT::IPv4Address& dns,
                   bool applyImmediately, Apply apply);
    void notifyObserver();

    std::string m_interfaceName;
    std::string m_destination;
    mutable std::mutex m_mutex;
    bool m_busy;
    bool m_linkUp;
    bool m_dhcp;
    OSSUPPORT::IPv4Address m_address, m_mask, m_gateway, m_dns;
    bool m_dnsAuto;
    OSSUPPORT::IPv4Address m_currentAddress, m_currentMask, m_currentGateway, m_currentDns;
    bool m_currentDnsAuto;
    IBasaltNetworkSettingsObserver* m_observer;
};

} // namespace BASALT

#endif // COMMON_BASALTNETWORKSETTINGS_H
