/*
 * Makes the TCP console follow the "DebugState" system parameter. The first RUN may write the
 * parameter, and onChangeSystemInfo compares it with m_consoleRunning, starting or stopping the
 * console when they differ. Both overrides call the base class first and return its result.
 */
#include "dbgc_BasaltDebugConsoleThread.h"

#include "hlib_HVariant.h"
#include "info_BasaltProductInfo.h"

namespace BASALT {

namespace {
const char kDebugState[] = "DebugState";
}

BasaltDebugConsoleThread::BasaltDebugConsoleThread(uint16 port, const char* bindAddress)
    : DBGC::DebugConsoleThread(port, bindAddress), m_consoleRunning(false), m_optInDone(false) {}

BasaltDebugConsoleThread::~BasaltDebugConsoleThread() {}

uint32 BasaltDebugConsoleThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    uint32 r = DBGC::DebugConsoleThread::onChangeStatus(status, args);
    if (status == TMS::RUN && !m_optInDone) {
        // Set before the setting is read, so the opt-in is decided once, at the first RUN.
        m_optInDone = true;
        if (BasaltProductInfo::getInstance().useDebugConsole()) {
            (void)setSysParam(kDebugState, 0, HVariant(1u));
            (void)flushSysParam();
        }
    }
    return r;
}

uint32 BasaltDebugConsoleThread::onChangeSystemInfo() {
    uint32 r = DBGC::DebugConsoleThread::onChangeSystemInfo();
    if (!isSysParamChanged(kDebugState, 0, true)) return r;
    HVariant value;
    (void)getSysParam(value, kDebugState, 0);
    // Values other than 1 count as off, so a change from 2 to 3 does nothing.
    const bool wanted = value.toUInt32() == 1;
    if (wanted != m_consoleRunning) {
        // Followed also when the start or stop fails, so that leaving 1 and coming back retries.
        m_consoleRunning = wanted;
        (void)(wanted ? startEtherConsole() : stopEtherConsole());
    }
    return r;
}

}  // namespace BASALT
