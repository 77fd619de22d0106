// The discovery wrapper: announces this device's services over multicast service discovery with
// the product's port, group and interval, relays host-list changes to registered callbacks, and
// (listener role) lists the services other hosts announce.
#ifndef COMMON_BASALTHSDPLISTENER_H
#define COMMON_BASALTHSDPLISTENER_H

#include "hlib_defs.h"
#include "hsdp.h"

#include <string>
#include <vector>

namespace BASALT {

class IBasaltHSDPCallback {
public:
    // Called for every host-list change, on the discovery task: post work to the own thread only.
    virtual uint32 onHSDPCallback() = 0;
    virtual ~IBasaltHSDPCallback() {}
};

// The discovery service's calls the wrapper makes; production uses the service's own.
struct HSDPFunctions {
    uint32 (*startup)();
    uint32 (*cleanup)();
    uint32 (*subscribe)(HSDP_CALLBACK callback);
    uint32 (*setup)(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup);
    uint32 (*clear)(int handle);
    uint32 (*changeStatus)(int handle, uint8 status);
    uint32 (*getNumOfHost)(uint32* count);
    uint32 (*getHostInfo)(uint32 index, _HSDP_HOST_INFO* info);
};

class BasaltHSDPAbstract {
public:
    static constexpr uint16 kPort = 54330;
    static constexpr const char* kMulticastGroup = "239.192.0.64";
    static constexpr uint32 kInterval = 5000;
    static constexpr uint32 E_FAIL = 0x80000000u;

    struct ServiceInfo {
        std::string name;
        std::string data;
        int32 handle = -1; // -1 while not set up with the discovery service
        void set(const char* serviceName, const char* serviceData);
    };
    typedef std::vector<ServiceInfo> ServiceList;

    // Replaces the discovery calls (tests); realFunctions() restores them.
    static void setFunctions(const HSDPFunctions& functions);
    static HSDPFunctions realFunctions();
    // How often and how far apart a subscription the service is not ready for is tried again.
    static void setSubscribeRetry(uint32 attempts, uint32 intervalMs);

    BasaltHSDPAbstract();
    virtual ~BasaltHSDPAbstract();
    BasaltHSDPAbstract(const BasaltHSDPAbstract&) = delete;
    BasaltHSDPAbstract& operator=(const BasaltHSDPAbstract&) = delete;

    // 1 responder, 2 listener: handed to the service in every setup.
    [[nodiscard]] virtual uint8 role() const { return HSDP_ROLE_RESPONDER; }

    // Starts the service and subscribes to its host list. 0x80000000 for a null text, when
    // initialised already, or when the service cannot be started or subscribed (then undone).
    uint32 initialize(const char* manufacturer, const char* product, IBasaltHSDPCallback* callback);
    uint32 finalize();
    // Sets up every listed service; 0 or 0x80000000.
    uint32 start();
    // Sets up one listed service (none listed: 0).
    uint32 start(const char* name, const char* data);
    uint32 stop();
    uint32 stop(const char* name, const char* data);
    uint32 refresh();
    // The first listed service of this name and, when data is given, this data; else services().end().
    [[nodiscard]] ServiceList::iterator find(const char* name, const char* data);
    [[nodiscard]] const ServiceList& services() const { return m_services; }
    // Lists a service; it is announced from the next start.
    uint32 addService(const char* name, const char* data);
    // Removes every matching service (null data: every one of that name); setups are not cleared.
    uint32 removeService(const char* name, const char* data);
    uint32 setSessionEmpty(const char* name, const char* data, bool empty);
    uint32 setMACAddress(const unsigned char* mac, unsigned int length);
    uint32 setIPAddress(const char* address, const char* mask);
    uint32 setHostName(const char* name);
    // Appends one text as a length byte (at most 255) and that many bytes.
    static uint32 addExInfo(std::vector<unsigned char>& out, const std::string& text);
    // The complete length-prefixed texts of bytes; 0x80000000 for null bytes or length 0.
    uint32 getExInfo(std::vector<std::string>& out, const unsigned char* bytes, unsigned int length) const;

    [[nodiscard]] const std::string& manufacturer() const { return m_manufacturer; }
    [[nodiscard]] const std::string& product() const { return m_product; }

protected:
    static const HSDPFunctions& functions();

private:
    uint32 setUp(ServiceInfo& service);

    IBasaltHSDPCallback* m_callback;
    ServiceList m_services;
    unsigned char m_mac[6];
    std::string m_ipAddress;
    std::string m_netmask;
    std::string m_manufacturer;
    std::string m_product;
    std::string m_hostName;
};

class BasaltHSDPListener : public BasaltHSDPAbstract {
public:
    struct ServiceRecord {
        std::string serviceName;
        std::string ipAddress;
        unsigned char macAddress[6] = {0, 0, 0, 0, 0, 0};
        std::string manufacturer;
        std::string product;
        std::string hostName;
        unsigned char status = 0;
    };

    static BasaltHSDPListener& getInstance();
    [[nodiscard]] uint8 role() const override { return HSDP_ROLE_LISTENER; }
    // The hosts announcing serviceName (every service when null) with all three texts; always 0.
    uint32 getServices(std::vector<ServiceRecord>& out, const char* serviceName) const;

private:
    BasaltHSDPListener() = default;
};

class BasaltHSDPResponder : public BasaltHSDPAbstract {
public:
    static BasaltHSDPResponder& getInstance();

private:
    BasaltHSDPResponder() = default;
};

} // namespace BASALT

#endif // COMMON_BASALTHSDPLISTENER_H
