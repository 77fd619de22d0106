// The thread of the debug console.
// Stand-in: a plain thread that serves no console yet; the console with its interpreter and TCP
// channel takes its place in this file.
#ifndef DBGC_DEBUGCONSOLETHREAD_H
#define DBGC_DEBUGCONSOLETHREAD_H

#include "hlib_defs.h"
#include "tms_AbstractThread.h"

namespace DBGC {

class DebugConsoleThread : public TMS::AbstractThread {
public:
    DebugConsoleThread();
    ~DebugConsoleThread() override;

    // The thread base's initialize; a failure is passed on, any other result becomes 0.
    uint32 initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                      uint32 logLines, uint32 timerMs, const TMS::DataMap& args) override;
    using TMS::AbstractThread::initialize;
};

}  // namespace DBGC

#endif  // DBGC_DEBUGCONSOLETHREAD_H
