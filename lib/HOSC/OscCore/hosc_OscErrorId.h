// Error ids of the OSC server and the names its "error" answers carry.
#ifndef HOSC_OSCERRORID_H
#define HOSC_OSCERRORID_H

#include "hlib_defs.h"

namespace HOSC {

enum OscErrorId : uint32 {
    OSC_E_INTERNAL_ERROR = 0x80000000u,
    OSC_E_UNKNOWN_COMMAND = 0x80000001u,
    OSC_E_UNSUPPORTED_COMMAND = 0x80000002u,
    OSC_E_WRONG_FORMAT = 0x80000003u,
    OSC_E_INVALID_ARGUMENT = 0x80000004u,
    OSC_E_UNKNOWN_ADDRESS = 0x80000005u,
    OSC_E_UNKNOWN_EVENT_ID = 0x80000006u,
    OSC_E_TOO_LONG_COMMAND = 0x80000007u,
    OSC_E_ACCESS_DENIED = 0x80000008u,
    OSC_E_READ_ONLY = 0x80000009u,
    OSC_E_NO_PERMISSION = 0x8000000Au,
    OSC_E_OVERLOAD = 0x8000000Bu,
    OSC_E_OVERFLOW = 0x8000000Cu,
    OSC_E_CLIPPED = 0x8000000Du,
};

// The name of a negative result: its entry of the table, "InternalError" beyond it.
const char* getErrorName(uint32 result);

}  // namespace HOSC

#endif  // HOSC_OSCERRORID_H
