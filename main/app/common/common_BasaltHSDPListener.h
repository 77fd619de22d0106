// The discovery listener: the hosts that announce a service on the local network.
// Stand-in: it keeps the caller's names and callback but joins no discovery, so it never calls
// back and knows no host. The discovery wrapper with the listener and the responder takes its
// place in this file.
#ifndef COMMON_BASALTHSDPLISTENER_H
#define COMMON_BASALTHSDPLISTENER_H

#include "hlib_defs.h"

#include <string>
#include <vector>

namespace BASALT {

class IBasaltHSDPCallback {
public:
    // Called for every host-information report, on the discovery task.
    virtual uint32 onHSDPCallback() = 0;
    virtual ~IBasaltHSDPCallback() {}
};

class BasaltHSDPListener {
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

    // 0x80000000 for a null name or when already initialised.
    uint32 initialize(char const* manufacturer, char const* product, IBasaltHSDPCallback* callback);
    uint32 finalize();
    // The hosts announcing serviceName, in discovery order: none here.
    uint32 getServices(std::vector<ServiceRecord>& out, char const* serviceName) const;

    BasaltHSDPListener(BasaltHSDPListener const&) = delete;
    BasaltHSDPListener& operator=(BasaltHSDPListener const&) = delete;

private:
    BasaltHSDPListener() = default;

    std::string m_manufacturer;
    std::string m_product;
    IBasaltHSDPCallback* m_callback = nullptr;
};

} // namespace BASALT

#endif // COMMON_BASALTHSDPLISTENER_H
