// The Thread module: the thread table and the threads' log rings.
#include <cctype>

#include "dbgc_DebugModules.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

namespace DBGC {

namespace {

const char* const kHelpLines[] = {
    "Thread Command help -----------------\n",
    " (STA_IDX:start index, END_IDX:end index)\n",
    "help | ?                                                :help\n",
    "tlist                                                   :thread list\n",
    "tlog  {ThreadName|TaskID} [STA_IDX(dec)] [END_IDX(dec)] :thread log\n",
    "tlogc {ThreadName|TaskID}                               :thread log clear\n",
    "\n",
};

const char* const kStatusNames[] = {"UNINITIALIZED", "OPENING", "STOP", "RUN", "PAUSE", "CLOSING", "CLOSED", "DESTROY"};

// The parameter is unsigned, so one upper bound covers every bad value: 7 gives DESTROY, while 8,
// or a negative status cast by the caller, gives UNKNOWN.
const char* statusName(uint32 status) {
    return status < sizeof kStatusNames / sizeof kStatusNames[0] ? kStatusNames[status] : "UNKNOWN";
}

// By name when the argument has a letter, otherwise by the low 16 bits of a decimal task id.
TMS::AbstractThread& findThread(const StringElement& argument) {
    // One letter anywhere selects the lookup by name, so "12a" is a name and "12" is a task id. A
    // null or empty argument skips the loop and goes to the number lookup. The cast to unsigned
    // char is required because isalpha is undefined for negative char values.
    for (const char* p = argument.c_str(); p != nullptr && *p != '\0'; ++p) {
        if (std::isalpha(static_cast<unsigned char>(*p))) return TMS::getThreadByName(argument.c_str());
    }
    // The mask drops the higher bits before the cast: 65541 (0x10005) looks up task id 5.
    return TMS::getThreadByTaskId(static_cast<uint16>(argument.dec2UInt() & 0xFFFFu));
}

// A ring that cannot be read (the null thread has none) holds no lines.
uint32 logSize(const TMS::AbstractThread& thread) {
    // size() returns either a count or a failure code in the same uint32, so it has to be tested
    // before it is used as a number.
    const uint32 size = thread.logger().size();
    return HLIB_FAILED(size) ? 0 : size;
}

uint32 listThreads(DebugConsole& console) {
    (void)console.output("  [ ThreadName ] [TaskID] [LogSize] [ElapseCount] [Status]\n");
    TMS::ThreadNameMap threads;
    (void)TMS::getAllThreads(threads);
    for (const auto& entry : threads) {
        TMS::AbstractThread* thread = entry.second;
        if (thread == nullptr) continue;
        // Only this listing writes the remembered count, always on the console's thread.
        const uint32 passes = thread->passCounter();
        // The counter is read once, so passes made during the listing count towards the next one.
        // Unsigned subtraction stays right when the counter wraps: a remembered 0xFFFFFFFE and a
        // current 3 give 5.
        const uint32 elapsed = passes - thread->listedPassCounter();
        thread->setListedPassCounter(passes);
        (void)console.output("  %-16s %4d        %2d     %10d   %-s\n", thread->name(), static_cast<int>(thread->taskId()),
                             static_cast<int>(logSize(*thread)), static_cast<int>(elapsed),
                             statusName(static_cast<uint32>(thread->status())));
    }
    return HLIB_OK;
}

uint32 printLog(DebugConsole& console, uint32 argc, const StringElement* argv) {
    if (argc < 2) return HLIB_E_FAIL;
    uint32 start = 0;
    // Without an END_IDX this maximum stays in place and is cut down to the last line below.
    uint32 end = 0xFFFFFFFFu;
    if (argc >= 3 && HLIB_FAILED(argv[2].toUInt(10, &start))) return HLIB_E_FAIL;
    if (argc == 4 && HLIB_FAILED(argv[3].toUInt(10, &end))) return HLIB_E_FAIL;
    TMS::AbstractThread& thread = findThread(argv[1]);
    const TMS::ThreadLogger& log = thread.logger();
    const uint32 lines = logSize(thread);
    // An empty ring has to leave here, since lines - 1 would wrap to the maximum for zero lines.
    if (lines == 0) return HLIB_E_FAIL;
    // With 20 lines, a start of 5 and no end print 5 to 19, and a start of 20 fails the next test
    // because end becomes 19. The cut also keeps end below the uint32 maximum, so the inclusive
    // loop ends.
    if (end > lines - 1) end = lines - 1;
    if (end < start) return HLIB_E_FAIL;
    (void)console.output("[THREAD:%s]\n", thread.name());
    for (uint32 i = start; i <= end; ++i) {
        char line[256] = {};
        (void)log.get(i, line, sizeof line);
        (void)console.output("%02d)%s", static_cast<int>(i), line);
    }
    return HLIB_OK;
}

}  // namespace

uint32 dbgThreadModule(DebugConsole& console, uint32 argc, const StringElement* argv) {
    if (argc == 0) return HLIB_E_FAIL;
    const StringElement& command = argv[0];
    if (command == "help" || command == "?") {
        for (const char* line : kHelpLines) (void)console.output("%s", line);
        return HLIB_OK;
    }
    if (command == "tlist") return listThreads(console);
    if (command == "tlog") return printLog(console, argc, argv);
    if (command == "tlogc") {
        if (argc < 2) return HLIB_E_FAIL;
        TMS::AbstractThread& thread = findThread(argv[1]);
        (void)console.output("[THREAD:%s] logs clear\n", thread.name());
        (void)thread.logger().clear();
        return HLIB_OK;
    }
    // An unrecognised command counts as success and prints nothing.
    return HLIB_OK;
}

}  // namespace DBGC
