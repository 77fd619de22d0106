// Packed version words ('V'/'R', major, minor, sub, letter) and their text form such as "V1.02d".
#ifndef HLIB_MAKEVERSION_H
#define HLIB_MAKEVERSION_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// vFlag 1 gives 'V', 0 'R'; major < 256, minor and sub 0..9, letter 'a'..'z' (either case).
HLIB_NODISCARD uint32 hlib_encodeVersion(uint32* word, uint32 vFlag, uint32 major, uint32 minor, uint32 sub,
                                         char letter);
// Each non-null output gets its part; HLIB_E_FAIL for an invalid word.
HLIB_NODISCARD uint32 hlib_decodeVersion(uint32* vFlag, uint32* major, uint32* minor, uint32* sub,
                                         char* letter, uint32 word);
// "V1.02d" (the letter is left out when it is 'a'); "V?.???" and HLIB_E_FAIL for an invalid word.
uint32 hlib_makeVersionString(char* buf, uint32 size, uint32 word);
HLIB_NODISCARD uint32 hlib_decodeVersionString(uint32* vFlag, uint32* major, uint32* minor, uint32* sub,
                                               char* letter, const char* text, uint32 n);
// The word for a version text, 0 when the text is not one.
uint32 hlib_makeVersionNumber(const char* text, uint32 n);
// +-8, +-4, +-2, +-1 for the first differing part (negative when a is lower); 64 / -64 when only one is
// valid.
int32 hlib_compareVersion(uint32 a, uint32 b);

HLIB_EXTERN_C_END

#endif // HLIB_MAKEVERSION_H
