// Result codes of the parameter memory: failures with the top bit set, outcomes as OR-able bits.
#ifndef MMS_RESULT_H
#define MMS_RESULT_H

#include "hlib_defs.h"

namespace MMS {

inline constexpr uint32 MMS_OK = 0x00000000u;
// General failure: the file helpers and the notifier holder answer every failure with it.
inline constexpr uint32 MMS_E_FAIL = 0x80000000u;
inline constexpr uint32 MMS_E_MISSING = 0x80000001u;      // a needed pointer or node is missing
inline constexpr uint32 MMS_E_BADARG = 0x80000002u;       // bad argument, malformed blob or dump
inline constexpr uint32 MMS_E_NOMEM = 0x80000003u;
inline constexpr uint32 MMS_E_STATE = 0x80000004u;        // wrong state
inline constexpr uint32 MMS_E_NODEFAULT = 0x80000005u;
inline constexpr uint32 MMS_E_NOTFOUND = 0x80000006u;     // not found or out of range
inline constexpr uint32 MMS_E_NOMORE = 0x80000007u;       // nothing further, or unknown subscriber
inline constexpr uint32 MMS_E_REFUSED = 0x80000008u;      // refused under the check mode, no free id
inline constexpr uint32 MMS_E_EXISTS = 0x80000009u;
inline constexpr uint32 MMS_E_UNSUPPORTED = 0x8000000Au;

inline constexpr uint32 MMS_S_CHANGED = 0x100u;           // a stored value changed
inline constexpr uint32 MMS_S_CLAMPED = 0x200u;           // clamped or rounded; import flags cleared
inline constexpr uint32 MMS_S_PLUGIN_CHANGED = 0x400u;    // a plug-in changed further values
inline constexpr uint32 MMS_S_PLUGIN_TOOK = 0x800u;       // a plug-in took the value
inline constexpr uint32 MMS_S_DIRTY_BELOW = 0x1000u;      // a collection bit stayed: still dirty below
inline constexpr uint32 MMS_S_FOUND = 0x8000u;

[[nodiscard]] inline constexpr bool mmsFailed(uint32 rc) {
    return (rc & 0x80000000u) != 0;
}

} // namespace MMS

#endif // MMS_RESULT_H
