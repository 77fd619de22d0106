// ASCII character classes and case mapping; each class test returns 1 or 0, no locale.
#ifndef HLIB_CTYPE_H
#define HLIB_CTYPE_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

HLIB_NODISCARD int hlib_isblank(int c);
HLIB_NODISCARD int hlib_isspace(int c);
HLIB_NODISCARD int hlib_isalnum(int c);
HLIB_NODISCARD int hlib_isalpha(int c);
HLIB_NODISCARD int hlib_iscntrl(int c);
HLIB_NODISCARD int hlib_isprint(int c);
HLIB_NODISCARD int hlib_isgraph(int c);
HLIB_NODISCARD int hlib_ispunct(int c);
HLIB_NODISCARD int hlib_isdigit(int c);
HLIB_NODISCARD int hlib_isxdigit(int c);
HLIB_NODISCARD int hlib_isupper(int c);
HLIB_NODISCARD int hlib_islower(int c);
HLIB_NODISCARD int hlib_toupper(int c);
HLIB_NODISCARD int hlib_tolower(int c);

HLIB_EXTERN_C_END

#endif // HLIB_CTYPE_H
