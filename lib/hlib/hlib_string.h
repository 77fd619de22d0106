// Bounded text and memory functions of the base library; all text is bytes.
#ifndef HLIB_STRING_H
#define HLIB_STRING_H

#include "hlib_defs.h"

// Failure codes shared by the text, memory and number functions.
#define HLIB_E_RANGE_HIGH ((uint32)0x80000002u) // value above the 32-bit range
#define HLIB_E_NULL ((uint32)0x80000003u)       // null pointer or zero length (also: below the signed range)
#define HLIB_E_NOTFOUND ((uint32)0x80000004u)   // no terminator within the bound, or character absent
#define HLIB_E_TRUNCATED ((uint32)0x80000005u)  // text cut to fit the destination

// Comparison results: never a negative difference.
#define HLIB_CMP_EQUAL 0u
#define HLIB_CMP_GREATER 1u
#define HLIB_CMP_SMALLER 2u

HLIB_EXTERN_C_BEGIN

// Bytes before the first NUL among the first n bytes; n when there is none; 0 for null s or n = 0.
HLIB_NODISCARD uint32 hlib_strlen(const char* s, uint32 n);
// Compares as signed bytes, at most n positions, stopping at a NUL of a: 0, 1 (a greater), 2 (a smaller).
HLIB_NODISCARD uint32 hlib_strncmp(const char* a, const char* b, uint32 n);
// Copies at most size - 1 bytes of src and terminates; HLIB_E_TRUNCATED when src was longer.
uint32 hlib_strcpy(char* dst, uint32 size, const char* src);
// Finds c in s[0..n-1] (stopping at a NUL), and also tests s[n]; found is null when absent.
uint32 hlib_strnchr(const char* s, int c, uint32 n, const char** found);
uint32 hlib_memset(void* p, int c, uint32 n);
// Regions must not overlap; n = 0 copies nothing.
uint32 hlib_memcpy(void* dst, const void* src, uint32 n);
// Compares n bytes as unsigned values: 0, 1, 2; 0 for n = 0.
HLIB_NODISCARD uint32 hlib_memcmp(const void* a, const void* b, uint32 n);

HLIB_EXTERN_C_END

#endif // HLIB_STRING_H
