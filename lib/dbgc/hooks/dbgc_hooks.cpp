// The hlib_cfg_* hooks of a final binary: every debug break and log line goes to the log store
// and the debug print API.
#include <stdarg.h>

#include "dbgc_stdapi.h"
#include "hlib_cfg.h"

extern "C" int hlib_cfg_dbgbrk(char const* file, unsigned int line) { return DBGC::logDebugBreak(file, line); }

extern "C" int hlib_cfg_devicelog_head(char const* file, unsigned int line) { return DBGC::logLineHead(file, line); }

extern "C" int hlib_cfg_devicelog_msg(char const* format, ...) {
    va_list args;
    va_start(args, format);
    int const rc = DBGC::logLineMessage(format, args, false);
    va_end(args);
    return rc;
}

extern "C" int hlib_cfg_harderror_head(char const* file, unsigned int line) { return DBGC::logLineHead(file, line); }

extern "C" int hlib_cfg_harderror_msg(char const* format, ...) {
    va_list args;
    va_start(args, format);
    int const rc = DBGC::logLineMessage(format, args, true);
    va_end(args);
    return rc;
}
