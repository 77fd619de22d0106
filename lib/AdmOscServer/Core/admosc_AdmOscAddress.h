// The ADM-OSC address families: "/adm/obj/<number>/<name>", "/adm/env/<name>" and
// "/adm/lis/<name>", read by hand in one pass (no regular-expression engine, no recursion).
#ifndef ADMOSC_ADMOSCADDRESS_H
#define ADMOSC_ADMOSCADDRESS_H

#include "hlib_defs.h"

#include <string_view>

namespace ADMOSC {

// An object number above the largest signed 32-bit integer: the rest of the datagram is dropped.
constexpr uint32 kAdmOscNumberTooLarge = 0x80000002u;

struct AdmOscAddress {
    uint32 category; // CommandCategoryType
    uint32 number;   // objects only: the decimal number, leading zeros allowed
    std::string_view name;
};

// 0 with the parts; 0x80000000 for any other address; kAdmOscNumberTooLarge for an object
// number beyond 2147483647. A name holds no line feed or carriage return; the number is ASCII
// digits followed by "/".
[[nodiscard]] uint32 parseAdmOscAddress(std::string_view address, AdmOscAddress& out);

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCADDRESS_H
