#include "common_BasaltNetworkSettings.h"

#include "info_BasaltProductInfo.h"
#include "ossupport_Network.h"

namespace BASALT {

BasaltNetworkSettings::BasaltNetworkSettings(NetworkId id)
    : m_id(id), m_observer(nullptr), m_reported(false), m_reportedDHCP(false) {}

BasaltNetworkSettings& BasaltNetworkSettings::getInstance(NetworkId id) {
    static BasaltNetworkSettings objects[kCount] = {BasaltNetworkSettings(0), BasaltNetworkSettings(1),
                                                    BasaltNetworkSettings(2)};
    static BasaltNetworkSettings spare(kCount);
    return id < kCount ? objects[id] : spare;
}

uint32 BasaltNetworkSettings::GetIPSettings(bool& isDHCP, OSSUPPORT::IPv4Address& address,
                                            OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway,
                                            OSSUPPORT::IPv4Address& dns, bool& dnsAuto) const {
    isDHCP = false;
    address.clear();
    mask.clear();
    gateway.clear();
    dns.clear();
    dnsAuto = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_reported) {
            isDHCP = m_reportedDHCP;
            address = m_reportedAddress;
            mask = m_reportedMask;
            return 0;
        }
    }
    if (m_id >= kCount) return 0;
    std::string name = BasaltProductInfo::getInstance().etherPort(static_cast<EtherPortId>(m_id));
    if (name.empty()) return 0;
    (void)OSSUPPORT::GetIPSettings(name.c_str(), isDHCP, address, mask, gateway, true);
    return 0;
}

uint32 BasaltNetworkSettings::setObserver(IBasaltNetworkSettingsObserver& observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = &observer;
    return 0;
}

IBasaltNetworkSettingsObserver* BasaltNetworkSettings::observer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_observer;
}

void BasaltNetworkSettings::setReportedForTest(bool isDHCP, const OSSUPPORT::IPv4Address& address,
                                               const OSSUPPORT::IPv4Address& mask) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reported = true;
    m_reportedDHCP = isDHCP;
    m_reportedAddress = address;
    m_reportedMask = mask;
}

void BasaltNetworkSettings::clearReportedForTest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reported = false;
}

void BasaltNetworkSettings::clearObserverForTest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = nullptr;
}

}  // namespace BASALT
