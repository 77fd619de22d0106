// The records of the transfer command repository: a command slot, its command and progress,
// and the repository's result codes.
#ifndef TRANSFERCOMMANDS_TYPES_H
#define TRANSFERCOMMANDS_TYPES_H

#include "hlib_defs.h"
#include "vsock_wrappedSocket.h"

namespace TCM {

inline constexpr uint32 TCM_OK = 0x00000000u;
inline constexpr uint32 TCM_S_COMPLETE = 0x00000001u;  // update: the command completed
inline constexpr uint32 TCM_S_CUT = 0x00000005u;       // a name or path was cut to fit
inline constexpr uint32 TCM_E_NOSLOTS = 0x80000000u;
inline constexpr uint32 TCM_E_PARAM = 0x80000002u;     // bad argument or index
inline constexpr uint32 TCM_E_NOMEM = 0x80000003u;
inline constexpr uint32 TCM_E_INIT = 0x80000004u;      // not initialised, or initialised twice
inline constexpr uint32 TCM_E_SLOT = 0x80000005u;      // wrong state, or another owner's slot
inline constexpr uint32 TCM_E_NOENT = 0x80000007u;     // no free slot, nothing found or queued
inline constexpr uint32 TCM_E_TEXT = 0x8000000Au;      // the texts could not be stored

enum CATEGORY_TCM_ACTION : uint32 {
    TCM_ACTION_NONE = 0,
    TCM_ACTION_SEND_FILE = 1,
    TCM_ACTION_RECEIVE_FILE = 2,
    TCM_ACTION_SEND_HASH = 3,
    TCM_ACTION_RECEIVE_HASH = 4,
    TCM_ACTION_CANCEL = 5,
};

// Progress states of a slot.
enum : uint32 {
    TCM_STATE_EMPTY = 0,
    TCM_STATE_TAKEN = 1,  // a client fills its contents
    TCM_STATE_QUEUED = 2,
    TCM_STATE_RUNNING = 3,
    TCM_STATE_COMPLETE = 4,
    TCM_STATE_FAILED = 5,
};

inline constexpr uint32 TCM_NAME_CHARS = 23;
inline constexpr uint32 TCM_PATH_CHARS = 255;

struct T_COMMAND_CONTENTS {
    uint32 value;  // the client's, handed through
    char name[TCM_NAME_CHARS + 1];
    char path[TCM_PATH_CHARS + 1];
};

struct T_COMMAND_INFO {
    uint16 port;        // 0 when an address is given
    netc_addr address;  // all zero when a port is given
    CATEGORY_TCM_ACTION action;
    uint8 flag;
    T_COMMAND_CONTENTS contents;
};

struct T_COMMAND_PROGRESS {
    uint32 state;
    uint32 code;   // 0 to 22
    uint32 done;   // units reported so far; wraps in 32 bits
    uint32 total;  // units expected
};

struct T_REPOSITORY_ITEM {
    uint32 owner;  // never 0 in a used slot
    T_COMMAND_INFO info;
    T_COMMAND_PROGRESS progress;
};

} // namespace TCM

#endif // TRANSFERCOMMANDS_TYPES_H
