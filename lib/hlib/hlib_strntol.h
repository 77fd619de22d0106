// Integer and decimal parsing from bounded text; parsing stops at the first foreign character.
#ifndef HLIB_STRNTOL_H
#define HLIB_STRNTOL_H

#include "hlib_defs.h"
#include "hlib_string.h"

HLIB_EXTERN_C_BEGIN

// After blanks and one sign, reads digits of base (0 = from the prefix, or 2 to 36) from at most n
// characters (0xFFFFFFFF: up to the terminator). Saturates and goes on reading on overflow:
// HLIB_E_RANGE_HIGH above 0x7FFFFFFF, HLIB_E_NULL below -0x80000000. end may be null.
uint32 hlib_strntol(int32* out, const char* s, const char** end, int base, uint32 n);
// As hlib_strntol, saturating at 0xFFFFFFFF (HLIB_E_RANGE_HIGH); a '-' negates the 32-bit result.
uint32 hlib_strntoul(uint32* out, const char* s, const char** end, int base, uint32 n);
// Decimal number with an optional fraction; no exponent. Always 0 unless out or s is null.
uint32 hlib_strntod(double* out, const char* s, const char** end, uint32 n);

HLIB_EXTERN_C_END

#endif // HLIB_STRNTOL_H
