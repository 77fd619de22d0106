// The application's debug console thread ("DebugConsole").
// Stand-in: an idle thread; the console switched on and off by the system parameter "DebugState"
// takes its place in this file.
#ifndef DBGC_BASALTDEBUGCONSOLETHREAD_H
#define DBGC_BASALTDEBUGCONSOLETHREAD_H

#include "dbgc_DebugConsoleThread.h"

namespace BASALT {

class BasaltDebugConsoleThread : public DBGC::DebugConsoleThread {
public:
    BasaltDebugConsoleThread();
    ~BasaltDebugConsoleThread() override;
};

}  // namespace BASALT

#endif  // DBGC_BASALTDEBUGCONSOLETHREAD_H
