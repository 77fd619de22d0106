// The log hooks of a fuzz binary: every line is formatted, so that its arguments are checked,
// and none is kept. Include in exactly one file of each fuzz binary.
#ifndef COMCTRL_FUZZLOGHOOKS_H
#define COMCTRL_FUZZLOGHOOKS_H

#include <cstdarg>
#include <cstdio>

extern "C" int hlib_cfg_dbgbrk(char const*, unsigned int) { return 0; }
extern "C" int hlib_cfg_devicelog_head(char const*, unsigned int) { return 0; }
extern "C" int hlib_cfg_harderror_head(char const*, unsigned int) { return 0; }
static int formatLine(char const* format, va_list args) {
    char line[512];
    return std::vsnprintf(line, sizeof(line), format, args);
}
extern "C" int hlib_cfg_devicelog_msg(char const* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = formatLine(format, args);
    va_end(args);
    return n;
}
extern "C" int hlib_cfg_harderror_msg(char const* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = formatLine(format, args);
    va_end(args);
    return n;
}

#endif  // COMCTRL_FUZZLOGHOOKS_H
