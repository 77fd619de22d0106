// Unicode code point to Shift-JIS (code page 932) code.
#ifndef HLIB_UNICODE2SJIS_H
#define HLIB_UNICODE2SJIS_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// A single-byte code, lead byte * 256 + trail byte, or 0 when there is no code (and above 0xFFFF).
uint16 hlib_unicode2sjis(uint32 u);

HLIB_EXTERN_C_END

#endif  // HLIB_UNICODE2SJIS_H
