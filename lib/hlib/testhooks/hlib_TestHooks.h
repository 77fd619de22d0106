// Test-side view of the recording hlib_cfg_* hooks: counts debug breaks and keeps log lines.
#ifndef HLIB_TESTHOOKS_H
#define HLIB_TESTHOOKS_H

#include <string>
#include <vector>

namespace hlib_test {

struct DebugBreak {
    std::string file;
    unsigned int line;
};

struct LogLine {
    std::string file;
    unsigned int line;
    std::string message;
    bool hardError;
    // The message hook's format as given: the device log reads a line's level from its tag.
    std::string format;
};

// Forgets every recorded call.
void resetHooks();
std::vector<DebugBreak> debugBreaks();
std::vector<LogLine> logLines();

}  // namespace hlib_test

#endif  // HLIB_TESTHOOKS_H
