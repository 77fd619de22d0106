// Watcher of interface address and link changes; it reports every link up on this platform.
#ifndef OSSUPPORT_IPADDRESSWATCHER_H
#define OSSUPPORT_IPADDRESSWATCHER_H

#include "hlib_defs.h"

namespace OSSUPPORT {

class IIPAddressWatcherObserver {
public:
    virtual ~IIPAddressWatcherObserver() {}
};

class IPAddressWatcher {
public:
    IPAddressWatcher() : m_observer(nullptr) {}
    virtual ~IPAddressWatcher() {}

    // The one watcher, created on first use.
    static IPAddressWatcher& getInstance();

    uint32 setObserver(IIPAddressWatcherObserver& observer) {
        (void)observer;
        return HLIB_OK;
    }
    uint32 start() { return HLIB_OK; }
    uint32 stop() { return HLIB_OK; }
    bool isLinkUp(char const* interfaceName) const {
        (void)interfaceName;
        return true;
    }

private:
    IIPAddressWatcherObserver* m_observer;  // stays null on this platform
};

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_IPADDRESSWATCHER_H
