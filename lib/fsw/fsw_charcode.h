// Text conversion between UTF-8 and UTF-16.
#ifndef FSW_CHARCODE_H
#define FSW_CHARCODE_H

#include "hlib_defs.h"

#include <stddef.h>

HLIB_EXTERN_C_BEGIN

// Both return the length of the whole converted text in destination units including the
// terminator, or 0 when it does not fit (the destination then holds the terminated prefix that
// did) or the source is malformed. A null destination with a count of 0 only measures. The source
// ends at its first zero unit or after the given count.
size_t Charcode_Utf8toUtf16(unsigned char const* source, size_t sourceBytes, unsigned short* destination,
                            size_t destinationUnits);
size_t Charcode_Utf16toUtf8(unsigned short const* source, size_t sourceUnits, unsigned char* destination,
                            size_t destinationBytes);

HLIB_EXTERN_C_END

#endif  // FSW_CHARCODE_H
