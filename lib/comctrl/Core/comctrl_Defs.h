// Result codes of the console network protocol's components, multiplexer and codec.
#ifndef COMCTRL_DEFS_H
#define COMCTRL_DEFS_H

#include "hlib_defs.h"

namespace ComControl {

inline constexpr uint32 COMCTRL_OK = 0;
inline constexpr uint32 COMCTRL_NOTHING = 1;  // nothing to commit, or a complete frame is still held
inline constexpr uint32 COMCTRL_E_FAIL = 0x80000000u;
inline constexpr uint32 COMCTRL_E_ARG = 0x80000002u;        // bad argument or unusable type
inline constexpr uint32 COMCTRL_E_NOPORT = 0x80000003u;     // no port with that name
inline constexpr uint32 COMCTRL_E_NOMEM = 0x80000004u;
inline constexpr uint32 COMCTRL_E_NOSPACE = 0x80000006u;    // no room in the transmit ring: try later
inline constexpr uint32 COMCTRL_E_MALFORMED = 0x80000007u;  // malformed received message
inline constexpr uint32 COMCTRL_E_NOTMINE = 0x80000008u;    // not for this component
inline constexpr uint32 COMCTRL_E_BUSY = 0x8000000Au;
inline constexpr uint32 COMCTRL_E_CLOSED = 0x8000000Bu;     // port closed, or not possible now
inline constexpr uint32 COMCTRL_E_NOTREADY = 0x8000000Cu;

// Flag bits a component sets in a send step or a delivery.
inline constexpr unsigned char COMCTRL_FLAG_AGAIN = 0x01;  // call again at once for further data
inline constexpr unsigned char COMCTRL_FLAG_KEEP = 0x02;   // the received frame was not consumed

}  // namespace ComControl

#endif  // COMCTRL_DEFS_H
