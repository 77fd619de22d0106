// Debug print API: text to every registered console output channel and to standard output, and
// the log-line and debug-break logic behind the hlib_cfg_* hooks.
#ifndef DBGC_STDAPI_H
#define DBGC_STDAPI_H

#include <stdarg.h>

#include "hlib_defs.h"

#define DBGC_PRINT_BUFFER_SIZE 400u  // a print shows at most 399 characters
#define DBGC_MAX_LOWIO 2u

namespace DBGC {

class IDebugConsoleLowIO;

// What a channel tells the console it serves. onLowIOWakeup may come from any thread; the other
// two come from the channel's runCallback on the owner's thread.
class IDebugConsoleLowIOCallback {
public:
    virtual ~IDebugConsoleLowIOCallback() {}
    virtual uint32 onLowIOWakeup(IDebugConsoleLowIO& channel) = 0;
    virtual uint32 onLowIOPrepared(IDebugConsoleLowIO& channel) = 0;
    virtual uint32 onLowIOReceived(IDebugConsoleLowIO& channel) = 0;
};

// Byte-stream channel of a text console. The print API uses only send and flush; a channel
// either takes at least one byte or returns a failure code. Channels belong to whoever
// registers them.
class IDebugConsoleLowIO {
public:
    virtual ~IDebugConsoleLowIO() {}
    virtual uint32 initialize(IDebugConsoleLowIOCallback& callback) = 0;
    virtual uint32 finalize() = 0;
    virtual uint32 pollChar() = 0;
    virtual uint32 receive(unsigned char* buffer, unsigned int size, unsigned int* received) = 0;
    virtual uint32 send(unsigned char const* data, unsigned int size, unsigned int* sent) = 0;
    virtual uint32 flush() = 0;
    // Delivers the channel's pending events on the calling thread; an output-only channel has none.
    virtual uint32 runCallback() { return HLIB_OK; }
};

// Logic of the hooks; each final binary's hlib_cfg_* functions forward here.
int logDebugBreak(char const* file, unsigned int line);
int logLineHead(char const* file, unsigned int line);
int logLineMessage(char const* format, va_list args, bool hardError) HLIB_PRINTF(1, 0);

}  // namespace DBGC

HLIB_EXTERN_C_BEGIN

uint32 dbgAddLowIO(DBGC::IDebugConsoleLowIO& channel);
uint32 dbgFinalize(void);
uint32 dbgEnterCriticalSection(void);
uint32 dbgLeaveCriticalSection(void);
uint32 dbgSetDbgMode(unsigned int mode);
unsigned int dbgGetDbgMode(void);

// Characters written, 0 when nothing was printed. Not while this thread holds the print lock.
unsigned int dbgPrintf(char const* format, ...) HLIB_PRINTF(1, 2);
unsigned int dbgVPrintf(char const* format, va_list args) HLIB_PRINTF(1, 0);
unsigned int dbgPrintStr(char const* text);
// The same without the lock, for callers that hold it (log lines, console channels).
unsigned int dbgPrintfRaw(char const* format, ...) HLIB_PRINTF(1, 2);
unsigned int dbgVPrintfRaw(char const* format, va_list args) HLIB_PRINTF(1, 0);
unsigned int dbgPutStr(char const* text);

uint32 dbgCnvHex2Bin(unsigned int* out, char const* text);
uint32 dbgCnvDec2Bin(unsigned int* out, char const* text);
uint32 dbgCnvBit2Bin(unsigned int* out, char const* text);
uint32 dbgCnvChrBig2Small(char* text);
uint32 dbgCnvChrSmall2Big(char* text);

HLIB_EXTERN_C_END

#endif  // DBGC_STDAPI_H
