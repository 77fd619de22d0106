// The diagnostics console: reads command lines from a byte channel, runs each command as request
// messages to its destination threads step by step, and prints what the replies decide.
#ifndef DIAGFRWK_DIAGCONSOLE_H
#define DIAGFRWK_DIAGCONSOLE_H

#include "dbgc_StringElement.h"
#include "dbgc_stdapi.h"
#include "diagfrwk_CommandTable.h"
#include "diagfrwk_DiagCommand.h"
#include "hlib_defs.h"

#include <string>
#include <vector>

namespace DiagFramework {

class DiagConsole;

// The hosting thread: told from the channel's thread that the console has work.
class IDiagConsoleCallback {
public:
    virtual uint32 onDiagConsoleWakeup(DiagConsole& console) = 0;
    virtual ~IDiagConsoleCallback() {}
};

// Results: 0 success, 0x80000000 failure, unless named. Everything runs on the hosting thread
// (no lock of its own), except onLowIOWakeup, which the channel's thread calls.
class DiagConsole : public DBGC::IDebugConsoleLowIOCallback {
public:
    static constexpr uint32 kOutputSize = 1024;  // one output, at most 1023 characters
    static constexpr uint32 kLineSize = 80;      // 79 characters and the terminator

    DiagConsole();
    ~DiagConsole() override;
    DiagConsole(const DiagConsole&) = delete;
    DiagConsole& operator=(const DiagConsole&) = delete;

    // Binds the table's commands and opens the channel; on a channel failure the console stays
    // bound and answers 0x80000000. A second binding starts from a fresh command list.
    uint32 initialize(IDiagConsoleCallback& callback, DBGC::IDebugConsoleLowIO& channel);
    // Unbinds; the running flag, the current command, the client threads and the requester stay.
    uint32 finalize();
    uint32 reset();
    uint32 restart();
    // The channel's pending events; 0 without a channel.
    uint32 run();

    // Formats, logs and sends one text; 1024 characters or more are dropped with a debug break.
    uint32 output(const char* format, ...) HLIB_PRINTF(2, 3);
    uint32 parse();
    uint32 analyze();

    uint32 onReceiveRequest(const char* command, unsigned int sequenceNo, const char* requester, unsigned int value);
    uint32 onReceiveReply(const char* command, unsigned int sequenceNo, DiagResult result, const char* message);
    uint32 onReceiveOutputMessage(const char* text);

    [[nodiscard]] DiagCommand* findDiagCommand(const DBGC::StringElement& name);
    uint32 processCommandSeq(DiagCommand& command, DiagResult result, const char* message);
    uint32 finalizeCommandSeq(DiagCommand& command);
    uint32 addClientThreadName(const char* name);

    uint32 onLowIOWakeup(DBGC::IDebugConsoleLowIO& channel) override;
    uint32 onLowIOPrepared(DBGC::IDebugConsoleLowIO& channel) override;
    uint32 onLowIOReceived(DBGC::IDebugConsoleLowIO& channel) override;

    // For the hosting thread and its tests.
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool isEchoOn() const { return m_echo; }
    [[nodiscard]] const DiagCommand* currentCommand() const { return m_current; }
    [[nodiscard]] size_t commandCount() const { return m_commands.size(); }
    [[nodiscard]] const std::vector<DBGC::StringElement>& clientThreads() const { return m_clientThreads; }

private:
    uint32 broadcast(const char* command);
    void clearLineAndOutput();
    void resetCommands();

    IDiagConsoleCallback* m_callback;
    DBGC::IDebugConsoleLowIO* m_channel;
    char m_output[kOutputSize];
    char m_line[kLineSize];
    uint32 m_lineLength;
    bool m_echo;
    const DIAG_COMMAND_INFO* m_table;
    uint32 m_rowCount;
    bool m_running;
    DiagCommand* m_current;
    std::vector<DiagCommand> m_commands;
    std::vector<DBGC::StringElement> m_clientThreads;
    std::string m_requester;
};

}  // namespace DiagFramework

#endif  // DIAGFRWK_DIAGCONSOLE_H
