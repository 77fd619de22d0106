// How a device model reports status changes and executed events to the OSC server it serves.
#ifndef HOSC_IOSCDEVICECALLBACK_H
#define HOSC_IOSCDEVICECALLBACK_H

#include "hlib_defs.h"

#include <string>
#include <vector>

namespace HOSC {

class IOscDeviceCallback {
public:
    virtual uint32 onDeviceStatusChanged(const char* status, const char* value) = 0;
    virtual uint32 onEventExecuted(uint8 source, const char* event, const std::vector<std::string>& args) = 0;
    virtual ~IOscDeviceCallback() {}
};

}  // namespace HOSC

#endif  // HOSC_IOSCDEVICECALLBACK_H
