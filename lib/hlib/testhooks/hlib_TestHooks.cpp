/*
 * Records debug breaks, log lines and warning requests so that tests can read them back. A log
 * line is built in two steps: head stores file, line and severity in the thread's pending entry,
 * then message adds the text and appends a copy to the shared list. One mutex guards the three
 * lists, and resetHooks empties them.
 */
#include "hlib_TestHooks.h"
#include "hlib_TestWarnings.h"

#include "hlib_WMSG.h"
#include "hlib_cfg.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<hlib_test::DebugBreak> breaks;
    std::vector<hlib_test::LogLine> lines;
    std::vector<hlib_test::WarningRequest> warnings;
    // Head and message of one line arrive in two calls on the same thread.
    static thread_local hlib_test::LogLine pending;
};
thread_local hlib_test::LogLine Recorder::pending;

// Built on first use, so a hook called during static initialisation, before this file's own
// objects are ready, still finds a live recorder.
Recorder& recorder() {
    static Recorder r;
    return r;
}

int head(char const* file, unsigned int line, bool hard) {
    // No lock is needed, as pending belongs to the calling thread.
    Recorder::pending = {file ? file : "", line, "", hard, ""};
    return 0;
}

int message(char const* format, va_list args) {
    char buf[1024];
    // Text beyond 1023 characters is cut to fit the buffer; the format itself is kept whole below.
    std::vsnprintf(buf, sizeof buf, format ? format : "", args);
    Recorder::pending.message = buf;
    Recorder::pending.format = format ? format : "";
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    // pending keeps its content, so a second message without a new head repeats the same file and
    // line.
    r.lines.push_back(Recorder::pending);
    return 0;
}

void warning(char const* id, bool on) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.warnings.push_back({id, on});
}

// Linked into every test binary that takes the hooks, so alert requests are recorded from the start.
const bool g_warningObserverSet = [] {
    WMSG::setRequestObserver(warning);
    return true;
}();

}  // namespace

namespace hlib_test {

void resetHooks() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.breaks.clear();
    r.lines.clear();
    r.warnings.clear();
}

std::vector<WarningRequest> warningRequests() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The copy is made while the lock is held; later recordings do not change what the caller got.
    return r.warnings;
}

std::vector<DebugBreak> debugBreaks() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.breaks;
}

std::vector<LogLine> logLines() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.lines;
}

}  // namespace hlib_test

extern "C" int hlib_cfg_dbgbrk(char const* file, unsigned int line) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.breaks.push_back({file ? file : "", line});
    return 0;
}

extern "C" int hlib_cfg_devicelog_head(char const* file, unsigned int line) { return head(file, line, false); }

extern "C" int hlib_cfg_devicelog_msg(char const* format, ...) {
    va_list args;
    va_start(args, format);
    int rc = message(format, args);
    va_end(args);
    return rc;
}

extern "C" int hlib_cfg_harderror_head(char const* file, unsigned int line) { return head(file, line, true); }

extern "C" int hlib_cfg_harderror_msg(char const* format, ...) {
    va_list args;
    va_start(args, format);
    int rc = message(format, args);
    va_end(args);
    return rc;
}
