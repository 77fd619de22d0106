#include "dbgc_DebugConsoleThread.h"

namespace DBGC {

DebugConsoleThread::DebugConsoleThread() : TMS::AbstractThread(1) {}

DebugConsoleThread::~DebugConsoleThread() {}

uint32 DebugConsoleThread::initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize,
                                      uint32 heapSize, uint32 logLines, uint32 timerMs, const TMS::DataMap& args) {
    uint32 r = TMS::AbstractThread::initialize(name, priority, stage, stackSize, heapSize, logLines, timerMs, args);
    return HLIB_FAILED(r) ? r : HLIB_OK;
}

}  // namespace DBGC
