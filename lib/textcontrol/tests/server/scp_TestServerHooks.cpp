// The protocol test server's debug and log hooks: hard errors go to standard error, the rest is
// dropped (standard output carries only the listening line).
#include "hlib_cfg.h"

#include <cstdarg>
#include <cstdio>

extern "C" int hlib_cfg_dbgbrk(char const*, unsigned int) { return 0; }

extern "C" int hlib_cfg_devicelog_head(char const*, unsigned int) { return 0; }

extern "C" int hlib_cfg_devicelog_msg(char const*, ...) { return 0; }

extern "C" int hlib_cfg_harderror_head(char const* file, unsigned int line) {
    std::fprintf(stderr, "scp_test_server: %s:%u: ", file != nullptr ? file : "?", line);
    return 0;
}

extern "C" int hlib_cfg_harderror_msg(char const* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    return 0;
}
