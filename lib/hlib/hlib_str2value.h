// Whole number texts with C-style prefixes and suffixes (0x1F, 017, -5, 1.5e-1, 10UL, 1.5f) to 32 bits.
#ifndef HLIB_STR2VALUE_H
#define HLIB_STR2VALUE_H

#include <stddef.h>

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

typedef enum {
    CATEGORY_HLIB_UINT = 0,
    CATEGORY_HLIB_SINT = 1,
    CATEGORY_HLIB_FLOAT = 2,
} CATEGORY_HLIB_TYPE;

#define HLIB_STR2VALUE_E_ARG ((uint32)0x80000001u)
#define HLIB_STR2VALUE_E_SYNTAX ((uint32)0x80000002u)
// Success, and the text filled all n characters without a terminator.
#define HLIB_STR2VALUE_S_UNTERMINATED ((uint32)1u)

// Writes 32 bits (uint32, int32 or float) to value when it is not null, and the category.
HLIB_NODISCARD uint32 hlib_str2value(void* value, CATEGORY_HLIB_TYPE* category, const char* text, size_t n);

HLIB_EXTERN_C_END

#endif  // HLIB_STR2VALUE_H
