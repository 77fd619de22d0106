// Hooks through which all code reports debug breaks and log lines; each final binary provides them.
#ifndef HLIB_CFG_H
#define HLIB_CFG_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// Debug break: records an impossible state and returns 0; the caller goes on and returns its code.
int hlib_cfg_dbgbrk(char const* file, unsigned int line);

// One device-log line is written in two calls on the same thread: the head, then the message.
int hlib_cfg_devicelog_head(char const* file, unsigned int line);
int hlib_cfg_devicelog_msg(char const* format, ...) HLIB_PRINTF(1, 2);

int hlib_cfg_harderror_head(char const* file, unsigned int line);
int hlib_cfg_harderror_msg(char const* format, ...) HLIB_PRINTF(1, 2);

HLIB_EXTERN_C_END

#endif  // HLIB_CFG_H
