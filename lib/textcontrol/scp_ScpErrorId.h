// Result codes of the text control protocol: 0, 1 and 2 succeed, 0x80000000 | n fails with error n.
#ifndef SCP_SCPERRORID_H
#define SCP_SCPERRORID_H

#include "hlib_defs.h"

namespace SCP {

typedef uint32 ScpErrorId;

// Successes; the two marked ones are answered "OKm".
const ScpErrorId SCP_S_OK = 0x00000000u;
const ScpErrorId SCP_S_MODIFIED = 0x00000001u;
const ScpErrorId SCP_S_MODIFIED2 = 0x00000002u;

const ScpErrorId SCP_E_INTERNAL_ERROR = 0x80000000u;
const ScpErrorId SCP_E_UNKNOWN_COMMAND = 0x80000001u;
const ScpErrorId SCP_E_UNSUPPORTED_COMMAND = 0x80000002u;
const ScpErrorId SCP_E_WRONG_FORMAT = 0x80000003u;
const ScpErrorId SCP_E_INVALID_ARGUMENT = 0x80000004u;
const ScpErrorId SCP_E_UNKNOWN_ADDRESS = 0x80000005u;
const ScpErrorId SCP_E_UNKNOWN_EVENT_ID = 0x80000006u;
const ScpErrorId SCP_E_TOO_LONG_COMMAND = 0x80000007u;
const ScpErrorId SCP_E_ACCESS_DENIED = 0x80000008u;
const ScpErrorId SCP_E_READ_ONLY = 0x80000009u;
const ScpErrorId SCP_E_NO_PERMISSION = 0x8000000Au;
const ScpErrorId SCP_E_OVERLOAD = 0x8000000Bu;
const ScpErrorId SCP_E_OVERFLOW = 0x8000000Cu;
const ScpErrorId SCP_E_CLIPPED = 0x8000000Du;
const ScpErrorId SCP_E_BUSY = 0x8000000Eu;
const ScpErrorId SCP_E_STORAGE_FULL = 0x8000000Fu;
const ScpErrorId SCP_E_CHECKSUM_ERROR = 0x80000010u;
const ScpErrorId SCP_E_WRONG_SEQUENCE = 0x80000011u;

// Number of named errors; an index at or above it is written as the first name.
const uint32 SCP_ERROR_NAME_COUNT = 18;

}  // namespace SCP

#endif  // SCP_SCPERRORID_H
