// Shift-JIS (code page 932) code to Unicode code point.
#ifndef HLIB_SJIS2UNICODE_H
#define HLIB_SJIS2UNICODE_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// Below 0x80 the code itself; a valid lead/trail pair its code point (0 when unmapped); else U+FFFD.
uint16 hlib_sjis2unicode(uint16 code);

HLIB_EXTERN_C_END

#endif  // HLIB_SJIS2UNICODE_H
