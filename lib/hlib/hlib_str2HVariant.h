// Number texts (as hlib_str2value) stored in a variant value.
#ifndef HLIB_STR2HVARIANT_H
#define HLIB_STR2HVARIANT_H

#include <stddef.h>

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "hlib_str2value.h"

HLIB_EXTERN_C_BEGIN

// The variant gets an unsigned, signed or float value by category; untouched on failure.
HLIB_NODISCARD uint32 hlib_str2HVariant(HVariant* v, CATEGORY_HLIB_TYPE* category, const char* text, size_t n);

HLIB_EXTERN_C_END

#endif  // HLIB_STR2HVARIANT_H
