// Removable-device watcher; it watches nothing on this platform.
#ifndef OSSUPPORT_DEVICEWATCHER_H
#define OSSUPPORT_DEVICEWATCHER_H

#include "hlib_defs.h"

namespace OSSUPPORT {

namespace SystemDevice {
enum DeviceType { kStorage = 0 };
}

class IDeviceWatcherCallback {
public:
    // Virtual, so deleting an observer through this base runs the derived destructor.
    virtual ~IDeviceWatcherCallback() {}
};

class IDeviceWatcher {
public:
    virtual ~IDeviceWatcher() {}
    virtual uint32 initialize() = 0;
    virtual uint32 finalize() = 0;
    // The callback comes by reference, so a caller must have an object to register.
    virtual uint32 addCallback(SystemDevice::DeviceType type, IDeviceWatcherCallback& callback) = 0;
};

// Drops its arguments and reports success: no callback is kept or called, so the watcher puts no
// demand on a callback's lifetime.
class DeviceWatcherImplement : public IDeviceWatcher {
public:
    uint32 initialize() override { return HLIB_OK; }
    uint32 finalize() override { return HLIB_OK; }
    uint32 addCallback(SystemDevice::DeviceType, IDeviceWatcherCallback&) override { return HLIB_OK; }
};

class DeviceWatcher {
public:
    // Returns the interface, so callers do not depend on the implementing class.
    static IDeviceWatcher& getInstance();
};

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_DEVICEWATCHER_H
