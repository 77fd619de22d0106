// How device models report status changes and executed events to the text control protocol's server.
#ifndef SCP_ISCPDEVICECALLBACK_H
#define SCP_ISCPDEVICECALLBACK_H

#include "hlib_defs.h"
#include "scp_ScpUtil.h"

#include <vector>
#include <wchar.h>

namespace SCP {

class IScpDeviceCallback {
public:
    virtual uint32 onDeviceStatusChanged(const wchar_t* tag, const wchar_t* data) = 0;
    virtual uint32 onEventExecuted(unsigned char session, const UnicodeString& eventid,
                                   const std::vector<UnicodeString>& data) = 0;
    virtual ~IScpDeviceCallback() {}
};

}  // namespace SCP

#endif  // SCP_ISCPDEVICECALLBACK_H
