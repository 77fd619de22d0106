// Conversion of the file-system date-time record between UTC and local time.
#ifndef FSW_TIMECONV_H
#define FSW_TIMECONV_H

#include "fsw.h"
#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// Daylight saving follows the system's rules.
HLIB_NODISCARD uint32 oswrap_UTCtoLocalTime(FSW_DATETIME* local, FSW_DATETIME const* utc);
// The local record is read with daylight saving taken as not in effect.
HLIB_NODISCARD uint32 oswrap_LocalTimetoUTC(FSW_DATETIME* utc, FSW_DATETIME const* local);

HLIB_EXTERN_C_END

#endif  // FSW_TIMECONV_H
