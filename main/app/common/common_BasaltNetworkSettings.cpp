/*
 * Holds, for each network interface, the configured IP settings next to the ones currently in
 * effect, and turns changes into ConfigNetwork messages for another thread. A setter checks its
 * input, then request marks the object busy, sends the message and, once it is accepted, stores
 * the new values and tells the observer. completedSettings later ends the busy state, and update
 * reads the values in effect back from the host layer. One non-recursive mutex per object guards
 * this state; sends, host reads and observer calls are made with it released.
 */
#include "common_BasaltNetworkSettings.h"

#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "ossupport_Network.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <atomic>

namespace BASALT {

namespace {

constexpr const char* kSourceFile = "common_BasaltNetworkSettings.cpp";
constexpr uint32 E_FAIL = 0x80000000u;
constexpr uint32 E_SEND = 0x80000001u;
constexpr uint32 E_BROADCAST = 0x80000003u; // also link-local
constexpr uint32 E_MASK = 0x80000004u;
constexpr uint32 E_NETWORK = 0x80000005u;

// Null selects the host layer's own reader.
std::atomic<BasaltNetworkSettings::ReadIPSettings> gReadIPSettings{nullptr};

uint32 readIPSettings(const char* name, bool& dhcp, OSSUPPORT::IPv4Address& address,
                      OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway, bool current) {
    // Loaded once into a local, so a concurrent setReadIPSettings(nullptr) cannot slip in between
    // the test and the call.
    BasaltNetworkSettings::ReadIPSettings read = gReadIPSettings.load();
    if (read == nullptr)
        read = OSSUPPORT::GetIPSettings;
    return read(name, dhcp, address, mask, gateway, current);
}

// Every id other than 1 and 2, including one out of range, falls back to ETHER_PORT.
EtherPortId etherPortOf(uint32 id) {
    return id == 1 ? ETHER_PORT_DEVICE : id == 2 ? ETHER_PORT_DANTE : ETHER_PORT;
}

bool isNetworkMask(const OSSUPPORT::IPv4Address& mask) {
    for (int n = 1; n <= 30; ++n) {
        OSSUPPORT::IPv4Address m;
        (void)m.makeNetworkMask(n);
        if (m.rawData() == mask.rawData())
            return true;
    }
    return false;
}

// The host part's two reserved values: all zero (network) and all one (broadcast).
uint32 checkHostPart(uint32 address, uint32 mask) {
    const uint32 host = address & ~mask;
    if (host == 0)
        return E_NETWORK;
    if (host == ~mask)
        return E_BROADCAST;
    return 0;
}

} // namespace

// The constructor reads through this hook too, so it must be set before the first getInstance if
// the instances are to start from replaced values.
void BasaltNetworkSettings::setReadIPSettings(ReadIPSettings read) {
    gReadIPSettings.store(read);
}

BasaltNetworkSettings::BasaltNetworkSettings(NetworkId id)
    : m_interfaceName(BasaltProductInfo::getInstance().etherPort(etherPortOf(id))), m_destination("Sync"),
      m_busy(false), m_linkUp(false), m_dhcp(true), m_address(192, 168, 0, 2), m_mask(255, 255, 255, 0),
      m_gateway(192, 168, 0, 1), m_dnsAuto(false), m_currentDnsAuto(false), m_observer(nullptr) {
    // The first read asks for the values in effect, the second for the configured ones. Both write
    // m_dhcp, so the configured read, coming last, decides it. The defaults above remain for
    // whatever the host layer does not fill in.
    const char* name = m_interfaceName.c_str();
    (void)readIPSettings(name, m_dhcp, m_currentAddress, m_currentMask, m_currentGateway, true);
    (void)OSSUPPORT::GetDNSServer(name, m_currentDns);
    (void)readIPSettings(name, m_dhcp, m_address, m_mask, m_gateway, false);
    (void)OSSUPPORT::GetDNSServerSetting(name, m_dns);
}

BasaltNetworkSettings::~BasaltNetworkSettings() {}

// The first call builds all the instances, including their host reads. The elements are
// constructed in place, as the mutex member can be neither copied nor moved.
BasaltNetworkSettings& BasaltNetworkSettings::getInstance(NetworkId id) {
    static BasaltNetworkSettings objects[kCount] = {BasaltNetworkSettings(0), BasaltNetworkSettings(1),
                                                    BasaltNetworkSettings(2)};
    if (id < kCount)
        return objects[id];
    (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    // An unknown id still gets a usable object. Its state is separate from entry 0, but it carries
    // the same interface name, so a request made on it addresses that interface.
    static BasaltNetworkSettings spare(0);
    return spare;
}

BasaltNetworkSettings& BasaltNetworkSettings::getInstance(const std::string& interfaceName) {
    for (NetworkId id = 0; id < kCount; ++id) {
        BasaltNetworkSettings& s = getInstance(id);
        if (s.m_interfaceName == interfaceName)
            return s;
    }
    // kCount is out of range on purpose: an unknown name takes the same debug break and spare
    // object as an unknown id.
    return getInstance(kCount);
}

// Shared path of the three setters. apply holds the caller's member assignments and runs under the
// lock, only after a successful send; a failed request therefore leaves the stored settings as
// they were. Whatever step failed, the caller sees E_SEND.
template <class Apply>
uint32 BasaltNetworkSettings::request(const Request& r, const OSSUPPORT::IPv4Address& gateway,
                                      const OSSUPPORT::IPv4Address& dns, bool applyImmediately, Apply apply) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the send, because the receiver may finish at once: a completedSettings call
        // arriving first would find nothing to clear, and the object would then stay busy. After a
        // successful send only completedSettings clears it.
        m_busy = true;
    }
    // Named strings keep the characters alive for the c_str() pointers used below.
    const std::string gatewayText = gateway.get(), dnsText = dns.get();
    TMS::AbstractMessage m;
    uint32 result = m.initialize(TMS::MESSAGE_USER, 0);
    result |= m.addData("CommandName", "ConfigNetwork");
    result |= m.addData("Interface", m_interfaceName.c_str());
    result |= m.addData("isDHCP", r.isDHCP);
    result |= m.addData("IPAddress", r.address.c_str());
    result |= m.addData("Netmask", r.mask.c_str());
    result |= m.addData("Gateway", gatewayText.c_str());
    result |= m.addData("DNSServer", dnsText.c_str());
    result |= m.addData("DNSServerAddressAuto", r.dnsAuto);
    result |= m.addData("noIPV4ll", r.noIPv4LinkLocal);
    result |= m.addData("ApplyImmediately", static_cast<int32>(applyImmediately ? 1 : 0));
    result |= m.addData("isUnitIDMode", r.unitIdMode);
    // Not under the lock: the send may wait for a full queue for seconds. The thread look-up
    // answers a missing thread with one that takes every message, so that case is told here.
    TMS::AbstractThread& destination = TMS::getThreadByName(m_destination.c_str());
    result |= destination.isNull() ? E_SEND : m.sendWithWaiting(destination);
    if (HLIB_FAILED(result)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
        return E_SEND;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        apply();
    }
    // Must come after the lock is released, since notifyObserver takes the same mutex and would
    // deadlock.
    notifyObserver();
    return result;
}

// The pointer is copied under the lock and called without it, so the observer may call the getters
// of this object from its callback. It is held by address and must outlive the notifications.
void BasaltNetworkSettings::notifyObserver() {
    IBasaltNetworkSettingsObserver* observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        observer = m_observer;
    }
    if (observer != nullptr)
        (void)observer->onChangeIPAddress(m_interfaceName.c_str());
}

uint32 BasaltNetworkSettings::SetStaticIPConfig(const OSSUPPORT::IPv4Address& address,
                                                const OSSUPPORT::IPv4Address& mask,
                                                const OSSUPPORT::IPv4Address& gateway,
                                                const OSSUPPORT::IPv4Address& dns, bool applyImmediately) {
    // Checked first, because the host part test below relies on a contiguous mask.
    if (!isNetworkMask(mask))
        return E_MASK;
    if ((address.rawData() & 0xFFFF0000u) == 0xA9FE0000u)
        return E_BROADCAST;
    const uint32 host = checkHostPart(address.rawData(), mask.rawData());
    if (host != 0)
        return host;
    // The values are positional: isDHCP, address, mask, dnsAuto, noIPv4LinkLocal, unitIdMode.
    const Request r{0, address.get(), mask.get(), 0, 0, 0};
    // Only the configured values change here. The current ones wait for update, and until they
    // match GetIPSettings reports the change as pending. Capturing by reference is fine because
    // request runs the lambda before it returns.
    return request(r, gateway, dns, applyImmediately, [&] {
        m_dhcp = false;
        m_address = address;
        m_mask = mask;
        m_gateway = gateway;
        m_dns = dns;
        m_dnsAuto = false;
    });
}

uint32 BasaltNetworkSettings::SetDHCPConfig(const OSSUPPORT::IPv4Address& gateway,
                                            const OSSUPPORT::IPv4Address& dns, bool dnsAuto,
                                            bool noIPv4LinkLocal, bool applyImmediately) {
    const Request r{1, "", "", dnsAuto ? 1 : 0, noIPv4LinkLocal ? 1 : 0, 0};
    return request(r, gateway, dns, applyImmediately, [&] {
        m_dhcp = true;
        // The address is not known until the host layer reports one, so the configured and current
        // copies are both emptied. The current ones matter most, as GetIPSettings answers from
        // them in DHCP mode.
        m_address.clear();
        m_mask.clear();
        m_gateway = gateway;
        m_dns = dns;
        m_dnsAuto = dnsAuto;
        m_currentAddress.clear();
        m_currentMask.clear();
        m_currentGateway = gateway;
        m_currentDns = dns;
        m_currentDnsAuto = dnsAuto;
    });
}

uint32 BasaltNetworkSettings::SetUnitIDConfig(unsigned char unitId, const OSSUPPORT::IPv4Address& gateway,
                                              const OSSUPPORT::IPv4Address& dns, bool applyImmediately) {
    // 0 and 255 would make the network and the broadcast address of 192.168.0.0/24.
    const OSSUPPORT::IPv4Address address(192, 168, 0, unitId), mask(255, 255, 255, 0);
    const uint32 host = checkHostPart(address.rawData(), mask.rawData());
    if (host != 0)
        return host;
    const Request r{0, address.get(), mask.get(), 0, 0, 1};
    return request(r, gateway, dns, applyImmediately, [&] {
        m_dhcp = false;
        m_address = address;
        m_mask = mask;
        m_gateway = gateway;
        m_dns = dns;
        m_dnsAuto = false;
    });
}

uint32 BasaltNetworkSettings::GetIPSettings(bool& linkUp, bool& isDHCP, bool& pending,
                                            OSSUPPORT::IPv4Address& address, OSSUPPORT::IPv4Address& mask,
                                            OSSUPPORT::IPv4Address& gateway, OSSUPPORT::IPv4Address& dns,
                                            bool& dnsAuto) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    pending = false;
    linkUp = m_linkUp;
    isDHCP = m_dhcp;
    if (m_dhcp) {
        address = m_currentAddress;
        mask = m_currentMask;
        gateway = m_currentGateway;
        dns = m_currentDns;
        dnsAuto = m_currentDnsAuto;
    } else {
        address = m_address;
        mask = m_mask;
        gateway = m_gateway;
        dns = m_dns;
        dnsAuto = false;
        pending =
            !(m_address.rawData() == m_currentAddress.rawData() &&
              m_mask.rawData() == m_currentMask.rawData() &&
              m_gateway.rawData() == m_currentGateway.rawData() && m_dns.rawData() == m_currentDns.rawData());
    }
    return 0;
}

// The shorter overloads take no lock themselves; the full one does, and locking the mutex twice on
// one thread is not allowed.
uint32 BasaltNetworkSettings::GetIPSettings(bool& linkUp, bool& isDHCP, OSSUPPORT::IPv4Address& address,
                                            OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway,
                                            OSSUPPORT::IPv4Address& dns, bool& dnsAuto) const {
    bool pending = false;
    return GetIPSettings(linkUp, isDHCP, pending, address, mask, gateway, dns, dnsAuto);
}

uint32 BasaltNetworkSettings::GetIPSettings(bool& isDHCP, OSSUPPORT::IPv4Address& address,
                                            OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway,
                                            OSSUPPORT::IPv4Address& dns, bool& dnsAuto) const {
    bool linkUp = false, pending = false;
    return GetIPSettings(linkUp, isDHCP, pending, address, mask, gateway, dns, dnsAuto);
}

// Gives the values in effect whatever the mode, unlike GetIPSettings, which answers a static setup
// with the configured ones.
uint32 BasaltNetworkSettings::GetCurrentIPSettings(OSSUPPORT::IPv4Address& address,
                                                   OSSUPPORT::IPv4Address& mask,
                                                   OSSUPPORT::IPv4Address& gateway,
                                                   OSSUPPORT::IPv4Address& dns) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    address = m_currentAddress;
    mask = m_currentMask;
    gateway = m_currentGateway;
    dns = m_currentDns;
    return 0;
}

uint32 BasaltNetworkSettings::GetIfName(std::string& name) const {
    name = m_interfaceName;
    return 0;
}

// Stores the state without telling the observer.
uint32 BasaltNetworkSettings::SetIsLinkUp(bool linkUp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_linkUp = linkUp;
    return 0;
}

bool BasaltNetworkSettings::isBusy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

// Reading and clearing the flag under one lock means that two completions of the same request
// notify once. The current values are not refreshed here; that is left to update.
uint32 BasaltNetworkSettings::completedSettings() {
    bool wasBusy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wasBusy = m_busy;
        m_busy = false;
    }
    if (wasBusy)
        notifyObserver();
    return 0;
}

uint32 BasaltNetworkSettings::setObserver(IBasaltNetworkSettingsObserver& observer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // There is room for one observer, and a second registration is refused, even of the same
        // object.
        if (m_observer != nullptr)
            return E_FAIL;
        m_observer = &observer;
    }
    // Runs after the lock is released, as update locks too. It also gives the new observer its
    // first notification, on the calling thread.
    return update();
}

// Copies the stored values, reads from the host layer without the lock so that getters are not
// held up, then stores the results together. m_dhcp follows what is in effect, while the
// configured address, mask, gateway and DNS server stay untouched, which lets GetIPSettings
// compare the two sets.
uint32 BasaltNetworkSettings::update() {
    const char* name = m_interfaceName.c_str();
    bool dhcp = false;
    OSSUPPORT::IPv4Address address, mask, gateway, dns;
    bool linkUp;
    {
        // The read starts from the stored values: the host layer leaves what it does not know.
        std::lock_guard<std::mutex> lock(m_mutex);
        dhcp = m_dhcp;
        address = m_currentAddress;
        mask = m_currentMask;
        gateway = m_currentGateway;
        dns = m_currentDns;
    }
    (void)readIPSettings(name, dhcp, address, mask, gateway, true);
    (void)OSSUPPORT::GetDNSServer(name, dns);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dhcp = dhcp;
        m_currentAddress = address;
        m_currentMask = mask;
        m_currentGateway = gateway;
        m_currentDns = dns;
        // Taken under the same lock for the log line below, which runs unlocked.
        linkUp = m_linkUp;
    }
    notifyObserver();
    const std::string dotted = address.get();
    hlib_cfg_devicelog_head(kSourceFile, __LINE__);
    hlib_cfg_devicelog_msg("[i] BasaltNetworkSettings::update Interface:%s UP:%d, isDHCP:%d IPv4Address:%s\n",
                           name, linkUp ? 1 : 0, dhcp ? 1 : 0, dotted.c_str());
    return 0;
}

} // namespace BASALT
