/*
 * Formats wide text by passing the arguments and a wide digit table to HLIB::detail::formatInto.
 * The variadic function wraps its arguments in a va_list and goes through the va_list one, so both
 * return the same status.
 */
#include "hlib_wsnprintf.h"

#include "hlib_formatEngine.h"

namespace {

// Lowercase hex digits from index 0, uppercase from 16.
const wchar_t numCharTable[32] = {L'0', L'1', L'2', L'3', L'4', L'5', L'6', L'7', L'8', L'9', L'a',
                                  L'b', L'c', L'd', L'e', L'f', L'0', L'1', L'2', L'3', L'4', L'5',
                                  L'6', L'7', L'8', L'9', L'A', L'B', L'C', L'D', L'E', L'F'};

} // namespace

extern "C" uint32 hlib_wvsnprintf(wchar_t* buf, uint32 size, uint32* written, const wchar_t* format,
                                  va_list args) {
    return HLIB::detail::formatInto(buf, size, written, format, args, numCharTable);
}

extern "C" uint32 hlib_wsnprintf(wchar_t* buf, uint32 size, uint32* written, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32 rc = hlib_wvsnprintf(buf, size, written, format, args);
    va_end(args);
    return rc;
}
