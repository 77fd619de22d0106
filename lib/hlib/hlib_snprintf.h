// The system's own printf engine for byte text: %d %u %x %X %c %s with flags 0 + - and a width.
// Arguments of d, u, x, X and c are 32-bit; other conversions are written out as text.
#ifndef HLIB_SNPRINTF_H
#define HLIB_SNPRINTF_H

#include "hlib_defs.h"

#include <stdarg.h>

HLIB_EXTERN_C_BEGIN

// Stores at most size - 1 characters and a terminator; written (may be null) gets the characters
// stored. 0, also when the output was cut; HLIB_E_FAIL for a null buf or format, or size 0.
uint32 hlib_snprintf(char* buf, uint32 size, uint32* written, const char* format, ...) HLIB_PRINTF(4, 5);
uint32 hlib_vsnprintf(char* buf, uint32 size, uint32* written, const char* format, va_list args)
    HLIB_PRINTF(4, 0);

HLIB_EXTERN_C_END

#endif // HLIB_SNPRINTF_H
