/*
 * Prints text to the registered channels and standard output, and turns the log hooks into printed
 * lines plus DataLogger records. Locked prints pass through printLocked, which creates the print
 * semaphore on first use; raw prints skip it, and both end in dbgPutStr. A log line spans two
 * calls: logLineHead takes the print lock and logLineMessage gives it back, so they must come in
 * pairs. A successful dbgFinalize empties the channel list and ends locked printing for good, as
 * nothing here resets the finalised flag.
 */
#include "dbgc_stdapi.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "dbgc_DataLogger.h"
#include "hlib_HVector.h"
#include "hlib_cfg.h"
#include "hlib_ctype.h"
#include "hlib_snprintf.h"
#include "hlib_string_obsolete.h"
#include "hlib_strntol.h"
#include "oswrap.h"

namespace {

char const kThisFile[] = "lib/dbgc/dbgc_stdapi";
// Stands for a print lock not yet created or already deleted.
constexpr uint16 kNoSemaphore = 0xFFFF;

struct PrintState {
    std::atomic<uint32> mode{1};
    std::atomic<bool> finalised{false};
    std::atomic<uint16> semId{kNoSemaphore};
    std::mutex createMutex;  // the print lock is created exactly once
    std::mutex listMutex;    // guards the channel list, never held while a channel runs
    // Holds borrowed pointers that only dbgFinalize removes, so a registered channel must stay
    // alive until then.
    HLIB::HVector<DBGC::IDebugConsoleLowIO*> channels{0, "DBGC::gLowIOList", DBGC_MAX_LOWIO};
};

PrintState& state() {
    // Built by whichever caller comes first, so static initialisers in other files can print too.
    static PrintState s;
    return s;
}

// The channel list exists before main runs.
[[maybe_unused]] PrintState& gBuiltBeforeMain = state();

// Head and message of one log line run on the same thread.
struct PendingLine {
    char const* file = "";
    unsigned int line = 0;
};
thread_local PendingLine tPending;

// Set while this thread reports that the print lock can't be created: the debug break prints,
// and that print must not report again.
thread_local bool tReportingLockFailure = false;

bool ensurePrintLock() {
    PrintState& s = state();
    if (s.semId.load() != kNoSemaphore) return true;
    if (tReportingLockFailure) return false;
    bool created = false;
    {
        std::lock_guard<std::mutex> g(s.createMutex);
        // Tested again under the mutex, since another thread may have created the lock after the
        // first test.
        if (s.semId.load() != kNoSemaphore) return true;
        // dbgFinalize sets the flag while holding createMutex, so the lock can't be created anew
        // behind it.
        if (s.finalised.load()) return false;
        T_OSW_CSEM csem = {nullptr, 0, 1, "DBGC"};
        uint16 id = 0;
        created = HLIB_SUCCEEDED(oswrap_AcreSem(&id, &csem)) && id != 0;
        if (created) s.semId.store(id);
    }
    // Reported after createMutex is released, so the hook and the prints it makes run without
    // holding it.
    if (!created) {
        tReportingLockFailure = true;
        hlib_cfg_dbgbrk(kThisFile, 61);
        tReportingLockFailure = false;
    }
    return created;
}

unsigned int formatAndPut(char const* format, va_list args) {
    // A local buffer: raw prints may run without the lock.
    char text[DBGC_PRINT_BUFFER_SIZE];
    // A null format or failed formatting prints nothing and returns 0.
    if (format == nullptr || HLIB_FAILED(hlib_vsnprintf(text, sizeof text, nullptr, format, args))) return 0;
    return dbgPutStr(text);
}

// Runs print under the print lock unless the API is finalised, has no lock or is switched off.
template <typename Print> unsigned int printLocked(Print print) {
    PrintState& s = state();
    // The finalised test comes first so that a late print doesn't try to create a lock. The mode
    // comes last, so even a switched-off print creates it.
    if (s.finalised.load() || !ensurePrintLock() || s.mode.load() == 0) return 0;
    uint16 const id = s.semId.load();
    (void)oswrap_WaiSem(id);
    unsigned int const n = print();
    (void)oswrap_SigSem(id);
    return n;
}

// Every channel gets at least one send and flush, also for an empty text.
void sendAll(DBGC::IDebugConsoleLowIO& channel, unsigned char const* data, unsigned int length) {
    // If a channel takes 4 of 10 bytes, the next round offers the remaining 6 from data + 4; once
    // those are taken, sent equals length and the loop ends.
    for (;;) {
        unsigned int sent = 0;
        uint32 const rcSend = channel.send(data, length, &sent);
        uint32 const rcFlush = channel.flush();
        // A channel that takes nothing without failing would loop for ever.
        if (HLIB_FAILED(rcSend) || HLIB_FAILED(rcFlush) || sent == 0 || sent >= length) return;
        data += sent;
        length -= sent;
    }
}

uint32 convert(unsigned int* out, char const* text, int base, uint32 limit) {
    return hlib_strntoul(out, text, nullptr, base, limit);
}

}  // namespace

namespace DBGC {

int logDebugBreak(char const* file, unsigned int line) {
    // The logger accepts a null file itself; the printed text needs the empty string instead. The
    // record is stored first, so it doesn't depend on printing being switched on.
    char const* shown = file != nullptr ? file : "";
    (void)DataLogger::getInstance().push(kLogCategoryDevice, kLogLevelDebugBreak, file, line, "H_DBGBRK %s:[%d]", shown,
                                         line);
    (void)dbgPrintf("****** H_DBGBRK %s:[%d]\n", shown, line);
    return 0;
}

int logLineHead(char const* file, unsigned int line) {
    char const* base = file != nullptr ? file : "";
    char const* slash = strrchr(base, '/');
    // Cuts the path to its last part: "lib/dbgc/a.cpp" is shown as "a.cpp", and a name without a
    // slash stays whole.
    if (slash != nullptr) base = slash + 1;
    (void)dbgEnterCriticalSection();
    (void)dbgPrintfRaw("%-23s\t[%5d]:\t", base, line);
    // Points into the caller's string, which must stay valid until logLineMessage has stored the
    // record.
    tPending.file = base;
    tPending.line = line;
    return 0;
}

int logLineMessage(char const* format, va_list args, bool hardError) {
    // hardError wins over the prefix: "[W] low" is level 2 normally but 4 as a hard error. "[E]"
    // gives 3 and other text 1; the prefix stays in the message.
    uint32 level = kLogLevelInfo;
    if (hardError) {
        level = kLogLevelHardError;
    } else if (format != nullptr && strncmp(format, "[E]", 3) == 0) {
        level = kLogLevelError;
    } else if (format != nullptr && strncmp(format, "[W]", 3) == 0) {
        level = kLogLevelWarning;
    }
    // Formatting uses up a va_list, so the logger gets a copy and args stays fresh for the print.
    // The print lock is still held here, which fixes the order: print lock first, then the
    // logger's semaphore.
    va_list copy;
    va_copy(copy, args);
    (void)DataLogger::getInstance().push(kLogCategoryDevice, level, tPending.file, tPending.line, format, copy);
    va_end(copy);
    (void)dbgVPrintfRaw(format, args);
    (void)dbgLeaveCriticalSection();
    // Cleared so that this place isn't attached to a later message; being thread-local, it needs
    // no lock.
    tPending = PendingLine();
    return 0;
}

}  // namespace DBGC

extern "C" uint32 dbgAddLowIO(DBGC::IDebugConsoleLowIO& channel) {
    PrintState& s = state();
    // After dbgFinalize, or without a print lock, the channel isn't registered although the result
    // is HLIB_OK.
    if (s.finalised.load()) return HLIB_OK;
    if (!ensurePrintLock()) return HLIB_OK;
    std::lock_guard<std::mutex> g(s.listMutex);
    // Duplicates aren't looked for: a channel added twice receives each text twice.
    return s.channels.push_back(&channel) == HLIB_OK ? HLIB_OK : HLIB_E_FAIL;
}

extern "C" uint32 dbgFinalize(void) {
    PrintState& s = state();
    // Held for the whole call, which keeps ensurePrintLock from creating a lock meanwhile. The
    // order is createMutex, print lock, listMutex.
    std::lock_guard<std::mutex> create(s.createMutex);
    uint16 const id = s.semId.load();
    // Without a lock nothing is finalised, and a first print can still create one later.
    if (id == kNoSemaphore) return HLIB_E_FAIL;
    (void)oswrap_WaiSem(id);
    {
        std::lock_guard<std::mutex> g(s.listMutex);
        (void)s.channels.clear();
    }
    // Set before the semaphore is deleted, so that new locked prints turn back at their first
    // test. If the deletion fails, the flag stays set and the id is kept.
    s.finalised.store(true);
    (void)oswrap_SigSem(id);
    if (HLIB_FAILED(oswrap_DelSem(id))) return HLIB_E_FAIL;
    s.semId.store(kNoSemaphore);
    return HLIB_OK;
}

extern "C" uint32 dbgEnterCriticalSection(void) { return oswrap_WaiSem(state().semId.load()); }

extern "C" uint32 dbgLeaveCriticalSection(void) { return oswrap_SigSem(state().semId.load()); }

extern "C" uint32 dbgSetDbgMode(unsigned int mode) {
    if (mode > 1) return HLIB_E_FAIL;
    state().mode.store(mode);
    return HLIB_OK;
}

extern "C" unsigned int dbgGetDbgMode(void) { return state().mode.load(); }

extern "C" unsigned int dbgPrintf(char const* format, ...) {
    va_list args;
    va_start(args, format);
    unsigned int const n = dbgVPrintf(format, args);
    va_end(args);
    return n;
}

extern "C" unsigned int dbgVPrintf(char const* format, va_list args) {
    // The lambda runs before printLocked returns, so capturing args by reference is enough.
    return printLocked([&] { return formatAndPut(format, args); });
}

extern "C" unsigned int dbgPrintStr(char const* text) {
    return printLocked([&] { return text != nullptr ? dbgPutStr(text) : 0u; });
}

extern "C" unsigned int dbgPrintfRaw(char const* format, ...) {
    va_list args;
    va_start(args, format);
    unsigned int const n = dbgVPrintfRaw(format, args);
    va_end(args);
    return n;
}

extern "C" unsigned int dbgVPrintfRaw(char const* format, va_list args) {
    // Raw prints test only the mode, so after dbgFinalize they still reach standard output.
    if (state().mode.load() == 0) return 0;
    return formatAndPut(format, args);
}

extern "C" unsigned int dbgPutStr(char const* text) {
    if (text == nullptr) return 0;
    // Stays 0 if the length can't be determined, which makes the print an empty one.
    uint32 length = 0;
    (void)hlib_strnlen_s(text, 0xFFFFFFFFu, &length);
    PrintState& s = state();
    // The list is copied so that listMutex is free during the sends; a channel may then print raw
    // text from its own send without blocking on it.
    DBGC::IDebugConsoleLowIO* channels[DBGC_MAX_LOWIO];
    uint32 count = 0;
    {
        std::lock_guard<std::mutex> g(s.listMutex);
        for (DBGC::IDebugConsoleLowIO* c : s.channels) {
            if (count < DBGC_MAX_LOWIO) channels[count++] = c;
        }
    }
    for (uint32 i = 0; i < count; ++i) {
        sendAll(*channels[i], reinterpret_cast<unsigned char const*>(text), length);
    }
    // Standard output gets the text once, whatever the channels did, and the result is the text
    // length, not what they took.
    fwrite(text, 1, length, stdout);
    return length;
}

// The limits match the digits a full 32-bit value can need: 8 in hex, 10 in decimal (4294967295)
// and 32 in binary.
extern "C" uint32 dbgCnvHex2Bin(unsigned int* out, char const* text) { return convert(out, text, 16, 8); }
extern "C" uint32 dbgCnvDec2Bin(unsigned int* out, char const* text) { return convert(out, text, 10, 10); }
extern "C" uint32 dbgCnvBit2Bin(unsigned int* out, char const* text) { return convert(out, text, 2, 32); }

extern "C" uint32 dbgCnvChrBig2Small(char* text) {
    // A null text is left alone. The cast keeps characters above 127 from reaching hlib_tolower as
    // negative numbers.
    for (char* p = text; p != nullptr && *p != '\0'; ++p) *p = static_cast<char>(hlib_tolower(static_cast<unsigned char>(*p)));
    return HLIB_OK;
}

extern "C" uint32 dbgCnvChrSmall2Big(char* text) {
    for (char* p = text; p != nullptr && *p != '\0'; ++p) *p = static_cast<char>(hlib_toupper(static_cast<unsigned char>(*p)));
    return HLIB_OK;
}
