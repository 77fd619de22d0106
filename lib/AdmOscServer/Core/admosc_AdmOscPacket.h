// A received ADM-OSC datagram taken apart: every size checked against the datagram first, then
// its messages handed over in packet order with their arguments as tag, number and text.
#ifndef ADMOSC_ADMOSCPACKET_H
#define ADMOSC_ADMOSCPACKET_H

#include "admosc_AdmOscServerCommandBasic.h"
#include "hlib_defs.h"

#include <functional>
#include <string_view>
#include <vector>

namespace ADMOSC {

// One message: its address and its arguments. A handler result of kAdmOscNumberTooLarge ends
// the walk of the datagram.
using AdmOscMessageHandler =
    std::function<uint32(std::string_view address, std::vector<OscArgument> const& args)>;

// 0 after the walk; 0x80000000 for a malformed datagram (nothing handed over) or one that broke
// off; kAdmOscNumberTooLarge when a handler ended it.
[[nodiscard]] uint32 walkAdmOscPacket(uint8 const* data, uint32 length, AdmOscMessageHandler const& handler);

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCPACKET_H
