// The application's debug console thread ("DebugConsole"): the TCP console follows "DebugState".
#ifndef DBGC_BASALTDEBUGCONSOLETHREAD_H
#define DBGC_BASALTDEBUGCONSOLETHREAD_H

#include "dbgc_DebugConsoleThread.h"

namespace BASALT {

class BasaltDebugConsoleThread : public DBGC::DebugConsoleThread {
public:
    explicit BasaltDebugConsoleThread(uint16 port = kPort, const char* bindAddress = nullptr);
    ~BasaltDebugConsoleThread() override;

    // With "UseDebugConsole" in the settings, the first change to RUN sets "DebugState" to 1, so
    // that the console is there even when a later stage fails to start.
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    // Starts the TCP console when "DebugState" becomes 1 and stops it when it leaves 1.
    uint32 onChangeSystemInfo() override;

private:
    bool m_consoleRunning;
    bool m_optInDone;
};

}  // namespace BASALT

#endif  // DBGC_BASALTDEBUGCONSOLETHREAD_H
