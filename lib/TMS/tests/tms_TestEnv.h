// Shared helpers of the thread-system tests.
#ifndef TMS_TESTENV_H
#define TMS_TESTENV_H

#include "hlib_TestHooks.h"

#include <string>

namespace tms_test {

// True when a debug break with this file and line was recorded since the last reset.
inline bool sawBreak(const std::string& file, unsigned line) {
    for (const auto& b : hlib_test::debugBreaks())
        if (b.file == file && b.line == line) return true;
    return false;
}

}  // namespace tms_test

#endif  // TMS_TESTENV_H
