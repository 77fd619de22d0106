// Shared types of the thread system: result codes, message kinds, thread states, the data map.
#ifndef TMS_DEFS_H
#define TMS_DEFS_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <map>

namespace TMS {

// Failure codes of the thread system; callers test the sign of the result.
constexpr uint32 TMS_E_FAIL = 0x80000000u;
constexpr uint32 TMS_E_ARG = 0x80000002u;
constexpr uint32 TMS_E_BUSY = 0x80000003u;       // duplicate, not found, or still full after retrying
constexpr uint32 TMS_E_RESOURCE = 0x80000004u;   // no valid mutex, or a kernel object failed
constexpr uint32 TMS_E_NOTOWNER = 0x80000005u;
constexpr uint32 TMS_E_INVALIDMSG = 0x80000006u;
constexpr uint32 TMS_E_EMPTY = 0x80000007u;
constexpr uint32 TMS_E_FULL = 0x80000008u;
constexpr uint32 TMS_E_MISSING = 0x80000009u;
// Outcomes that are not failures.
constexpr uint32 TMS_S_ALREADY = 1u;
constexpr uint32 TMS_S_NOMUTEX = 4u;
constexpr uint32 TMS_S_MORE = 10u;

// Orders C texts by content; a null pointer counts as the empty text.
struct cmp_str {
    bool operator()(const char* a, const char* b) const;
};

// Argument map of messages and thread requests. Keys are stored as given, never copied: every
// key must outlive the map and its copies (in practice, string constants).
typedef std::map<const char*, HVariant, cmp_str> DataMap;

typedef uint32 MessageType;
constexpr MessageType MESSAGE_NONE = 0;
constexpr MessageType MESSAGE_SYSTEM = 1;
constexpr MessageType MESSAGE_USER = 2;

typedef uint32 SysMessageId;
constexpr SysMessageId SYSMSG_START = 0;
constexpr SysMessageId SYSMSG_STOP = 1;
constexpr SysMessageId SYSMSG_PAUSE = 2;
constexpr SysMessageId SYSMSG_RELEASE = 3;

enum ThreadStatus : uint32 {
    UNINITIALIZED = 0,
    OPENING = 1,
    STOP = 2,
    RUN = 3,
    PAUSE = 4,
    CLOSING = 5,
    CLOSED = 6,
    DESTROY = 7,
};

// Millisecond counts wrap at 2^32; differences are taken modulo 2^32.
// The kernel layer's millisecond count.
uint32 nowMs();
inline uint32 diffTime(uint32 a, uint32 b) { return a - b; }
inline uint32 offsetTime(uint32 t, int32 offset) { return t + (uint32)offset; }

}  // namespace TMS

#endif  // TMS_DEFS_H
