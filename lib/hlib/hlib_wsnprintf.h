// The printf engine over wide characters: format, output, %c and %s are wide; sizes count wide characters.
#ifndef HLIB_WSNPRINTF_H
#define HLIB_WSNPRINTF_H

#include "hlib_defs.h"

#include <stdarg.h>
#include <wchar.h>

HLIB_EXTERN_C_BEGIN

uint32 hlib_wsnprintf(wchar_t* buf, uint32 size, uint32* written, const wchar_t* format, ...);
uint32 hlib_wvsnprintf(wchar_t* buf, uint32 size, uint32* written, const wchar_t* format, va_list args);

HLIB_EXTERN_C_END

#endif // HLIB_WSNPRINTF_H
