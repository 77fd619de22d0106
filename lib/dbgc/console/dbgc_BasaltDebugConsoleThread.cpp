#include "dbgc_BasaltDebugConsoleThread.h"

namespace BASALT {

BasaltDebugConsoleThread::BasaltDebugConsoleThread() {}

BasaltDebugConsoleThread::~BasaltDebugConsoleThread() {}

}  // namespace BASALT
