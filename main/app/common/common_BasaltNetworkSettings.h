// Settings of the device's three network interfaces (control, device control, Dante) and the
// observer told when an interface's address changes.
// Stand-in: it reports the interface's present IPv4 settings as the host has them and changes
// nothing; the settings object that applies and records new settings replaces it here.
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

    // Ids 0 to 2; any other id gets a spare object that reports no interface.
    static BasaltNetworkSettings& getInstance(NetworkId id);

    // The settings of the interface that the product information names for this id, or all
    // "0.0.0.0" when it names none. Always 0.
    uint32 GetIPSettings(bool& isDHCP, OSSUPPORT::IPv4Address& address, OSSUPPORT::IPv4Address& mask,
                         OSSUPPORT::IPv4Address& gateway, OSSUPPORT::IPv4Address& dns, bool& dnsAuto) const;
    uint32 setObserver(IBasaltNetworkSettingsObserver& observer);
    IBasaltNetworkSettingsObserver* observer() const;

    // Reports these values in place of the host's until cleared (tests of the observers).
    void setReportedForTest(bool isDHCP, const OSSUPPORT::IPv4Address& address, const OSSUPPORT::IPv4Address& mask);
    void clearReportedForTest();
    // Forgets the observer (tests that start the device more than once).
    void clearObserverForTest();

private:
    explicit BasaltNetworkSettings(NetworkId id);

    NetworkId m_id;
    mutable std::mutex m_mutex;
    IBasaltNetworkSettingsObserver* m_observer;
    bool m_reported;
    bool m_reportedDHCP;
    OSSUPPORT::IPv4Address m_reportedAddress;
    OSSUPPORT::IPv4Address m_reportedMask;
};

}  // namespace BASALT

#endif  // COMMON_BASALTNETWORKSETTINGS_H
