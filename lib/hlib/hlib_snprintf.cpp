/*
 * Formats text into a bounded buffer by handing the arguments and a digit table to the shared
 * format engine.
 */
#include "hlib_snprintf.h"

#include "hlib_formatEngine.h"

namespace {

// Lowercase hex digits fill entries 0 to 15, uppercase ones 16 to 31, so adding 16 to an index
// switches case.
const char numCharTable[32] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a',
                               'b', 'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5',
                               '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

} // namespace

extern "C" uint32 hlib_vsnprintf(char* buf, uint32 size, uint32* written, const char* format, va_list args) {
    return HLIB::detail::formatInto(buf, size, written, format, args, numCharTable);
}

extern "C" uint32 hlib_snprintf(char* buf, uint32 size, uint32* written, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32 rc = hlib_vsnprintf(buf, size, written, format, args);
    va_end(args);
    return rc;
}
