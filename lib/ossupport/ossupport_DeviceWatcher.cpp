/*
 * Keeps the one inert watcher as a function-local static, built once even under concurrent first
 * calls.
 */
#include "ossupport_DeviceWatcher.h"

namespace OSSUPPORT {

IDeviceWatcher& DeviceWatcher::getInstance() {
    static DeviceWatcherImplement instance;
    return instance;
}

}  // namespace OSSUPPORT
