// The plug-in's hlib_cfg_* hooks: its reports and log lines are dropped; only the head's file name
// is kept. Plain C names, like the program's hooks; the plug-in's symbol rule keeps them private.
#include "hlib_cfg.h"
#include "hlib_cfg_component.h"

#include <cstring>

namespace HLIB {
const char* gpFileName = nullptr;
}

namespace {
int rememberFile(char const* file) {
    if (file == nullptr) {
        HLIB::gpFileName = nullptr;
        return 0;
    }
    char const* slash = std::strrchr(file, '/');
    HLIB::gpFileName = slash != nullptr ? slash + 1 : file;
    return 0;
}
} // namespace

extern "C" int hlib_cfg_dbgbrk(char const*, unsigned int) {
    return 0;
}

extern "C" int hlib_cfg_devicelog_head(char const* file, unsigned int) {
    return rememberFile(file);
}

extern "C" int hlib_cfg_devicelog_msg(char const*, ...) {
    return 0;
}

extern "C" int hlib_cfg_harderror_head(char const* file, unsigned int) {
    return rememberFile(file);
}

extern "C" int hlib_cfg_harderror_msg(char const*, ...) {
    return 0;
}
