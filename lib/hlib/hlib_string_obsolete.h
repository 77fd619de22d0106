// Older bounded text and memory functions, kept for existing callers.
#ifndef HLIB_STRING_OBSOLETE_H
#define HLIB_STRING_OBSOLETE_H

#include "hlib_defs.h"
#include "hlib_string.h"

// hlib_strncpy: n characters were copied and the terminator written at dst[n] (not a failure).
#define HLIB_S_STRNCPY_FULL ((uint32)5u)

HLIB_EXTERN_C_BEGIN

// Looks at s[0..n-1]: len = index of the first NUL, or n with HLIB_E_NOTFOUND.
uint32 hlib_strnlen_s(const char* s, uint32 n, uint32* len);
// Looks at s[0..n] (n + 1 bytes): a text of exactly n characters gives 0 and len = n.
uint32 hlib_strnlen(const char* s, uint32 n, uint32* len);
// Same as hlib_strcpy: size counts the terminator.
uint32 hlib_strcpy_s(char* dst, uint32 size, const char* src);
// Copies at most n characters, then a NUL (at dst[n] at most: dst needs n + 1 bytes).
// 0 when src ended within n bytes, HLIB_S_STRNCPY_FULL when n bytes were copied.
uint32 hlib_strncpy(char* dst, const char* src, uint32 n);
// Fills n bytes (a multiple of 4, p aligned to 4) with copies of value.
uint32 hlib_memsetlong(uint32* p, uint32 value, uint32 n);
uint32 hlib_memncpy(void* dst, const void* src, uint32 n);
HLIB_NODISCARD uint32 hlib_memncmp(const void* a, const void* b, uint32 n);

HLIB_EXTERN_C_END

#endif // HLIB_STRING_OBSOLETE_H
