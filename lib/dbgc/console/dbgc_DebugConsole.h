// The debug console's command interpreter: line editor, tokeniser and module dispatch over a byte channel.
#ifndef DBGC_DEBUGCONSOLE_H
#define DBGC_DEBUGCONSOLE_H

#include "dbgc_StringElement.h"
#include "dbgc_stdapi.h"
#include "hlib_defs.h"

namespace DBGC {

class DebugConsole;

// A module's command handler: argv[0] is the command word (argc may be 0), argv[argc] a null
// token. A result with the sign bit set is reported as the module's failure.
typedef uint32 (*DebugModuleHandler)(DebugConsole& console, uint32 argc, const StringElement* argv);

struct DBG_MODULE_INFO {
    const char* name;  // matched ignoring case
    DebugModuleHandler handler;
    const char* description;
};

// The console's owner: told from the channel's thread that the console has work, which the owner
// then does on its own thread with run().
class IDebugConsoleCallback {
public:
    virtual ~IDebugConsoleCallback() {}
    virtual uint32 onDebugConsoleWakeup(DebugConsole& console) = 0;
};

// Used by its owner's thread only, except onLowIOWakeup. Takes no lock of its own: the channel
// serialises its sends with the debug prints of other threads.
class DebugConsole : public IDebugConsoleLowIOCallback {
public:
    static constexpr uint32 kLineSize = 80;     // 79 characters and the terminator
    static constexpr uint32 kOutputSize = 256;  // one formatted output
    static constexpr uint32 kMaxTokens = 20;    // a line with this many tokens is refused

    DebugConsole();
    ~DebugConsole() override;
    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;

    // Binds the console to the channel and the module table (row 0 is the home module) and
    // initialises the channel; 0x80000000 when already bound, for no table or no rows, or when
    // the channel fails (the console then stays bound until finalize).
    uint32 initialize(IDebugConsoleCallback& callback, IDebugConsoleLowIO& channel, const DBG_MODULE_INFO* table,
                      uint32 count);
    uint32 finalize();
    // Lets the channel deliver its events; only the sign bit of its result.
    uint32 run();
    // Home module, empty line and last line.
    uint32 restart();
    // One text of at most 255 characters to the channel. A channel that reports success without
    // taking a byte ends the output with 0x80000000.
    uint32 output(const char* format, ...) HLIB_PRINTF(2, 3);
    uint32 startOutput();
    uint32 endOutput();
    // Runs the line editor on the bytes waiting in the channel.
    uint32 parse();
    // Splits the finished line into tokens and runs it.
    uint32 analyze();
    uint32 runCommand(const StringElement& module, uint32 argc, const StringElement* argv);
    uint32 cmdLog(uint32 argc, const StringElement* argv);

    uint32 onLowIOWakeup(IDebugConsoleLowIO& channel) override;
    // A new peer: the previous peer's line and last line are forgotten, so that nobody reads or
    // repeats what another typed; the module stays.
    uint32 onLowIOPrepared(IDebugConsoleLowIO& channel) override;
    uint32 onLowIOReceived(IDebugConsoleLowIO& channel) override;

    [[nodiscard]] const DBG_MODULE_INFO* moduleTable() const { return m_table; }
    [[nodiscard]] uint32 moduleCount() const { return m_count; }
    [[nodiscard]] uint32 currentModule() const { return m_current; }

private:
    uint32 prompt();
    uint32 echo(const unsigned char* bytes, unsigned int size);
    void clearLines();

    IDebugConsoleCallback* m_callback;
    IDebugConsoleLowIO* m_channel;
    const DBG_MODULE_INFO* m_table;
    uint32 m_count;
    uint32 m_current;
    char m_output[kOutputSize];
    char m_line[kLineSize];
    char m_lastLine[kLineSize];
    uint32 m_lineLength;
    uint32 m_lastLength;
};

// The banner a new peer sees.
uint32 dbgOpening(DebugConsole& console);

}  // namespace DBGC

#endif  // DBGC_DEBUGCONSOLE_H
