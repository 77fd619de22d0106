/*
 * Turns a result code into its error name by table position.
 */
#include "hosc_OscErrorId.h"

namespace HOSC {

namespace {

// Must stay in the order of OscErrorId, whose low bits are the position.
const char* const kErrorNames[] = {
    "InternalError", "UnknownCommand", "UnsupportedCommand", "WrongFormat", "InvalidArgument",
    "UnknownAddress", "UnknownEventID", "TooLongCommand", "AccessDenied", "ReadOnly",
    "NoPermission", "Overload", "Overflow", "Clipped",
};

}  // namespace

const char* getErrorName(uint32 result) {
    // Dropping the top bit makes 0x80000009 entry 9, "ReadOnly"; 0x8000000E gives 14, past the
    // last entry, so entry 0 is used.
    const uint32 n = result & 0x7FFFFFFFu;
    return n < sizeof(kErrorNames) / sizeof(kErrorNames[0]) ? kErrorNames[n] : kErrorNames[0];
}

}  // namespace HOSC
