/*
 * Serves the debug consoles on one task, while their channels may call from other threads. A
 * wakeup enters onDebugConsoleWakeup, which turns it into an event for this task; onReceiveEvent
 * then runs the matching console, and that lets the channel deliver its bytes. The constructor
 * sets up the log store and registers the channel for debug prints, but the TCP console works only
 * between startEtherConsole and stopEtherConsole.
 */
#include "dbgc_DebugConsoleThread.h"

#include <string>

#include "dbgc_DataLogger.h"
#include "dbgc_DebugModules.h"
#include "info_BasaltProductInfo.h"

namespace DBGC {

namespace {

constexpr uint32 kLogHeap = 0;
constexpr uint32 kGeneralRecords = 300;
constexpr uint32 kDeviceRecords = 1000;
constexpr uint16 kNoTask = 0xFFFF;  // the task id of a thread without a task

// Kept until the channel has copied it.
std::string bindAddressOf(const char* given) {
    return given != nullptr ? std::string(given) : BASALT::BasaltProductInfo::getInstance().consoleBindAddress();
}

}  // namespace

DebugConsoleThread::DebugConsoleThread(uint16 port, const char* bindAddress)
    : TMS::AbstractThread(1), m_etherChannel(port, bindAddressOf(bindAddress).c_str()) {
    (void)DataLogger::getInstance().initialize(kLogHeap, kGeneralRecords, kDeviceRecords);
    (void)dbgAddLowIO(m_etherChannel);
}

// Undoes the constructor's steps in reverse. The print API ends in this body because the channel
// registered with it is a member, and members are destroyed only after the body has run.
DebugConsoleThread::~DebugConsoleThread() {
    // The task serves the consoles and the channel: it ends before they go.
    if (taskId() != kNoTask) (void)TMS::AbstractThread::release();
    (void)dbgFinalize();
    (void)DataLogger::getInstance().finalize();
}

uint32 DebugConsoleThread::initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize,
                                      uint32 heapSize, uint32 logLines, uint32 timerMs, const TMS::DataMap& args) {
    uint32 r = TMS::AbstractThread::initialize(name, priority, stage, stackSize, heapSize, logLines, timerMs, args);
    return HLIB_FAILED(r) ? r : HLIB_OK;
}

// A failed start leaves the console bound, so a further start fails as well until stopEtherConsole
// has released it. The same happens when the console is already running.
uint32 DebugConsoleThread::startEtherConsole() {
    uint32 r = m_etherConsole.initialize(*this, m_etherChannel, gDebugModuleTable, getDebugModuleTableSize());
    if (HLIB_FAILED(r)) {
        (void)outputLog("[E] DebugConsoleThread::startEtherConsole - Cannot initialize 'DebugConsole for TCP Server'!\n");
        return HLIB_E_FAIL;
    }
    (void)outputLog("[i] DebugConsoleThread::startEtherConsole - listening on port %u\n",
                    static_cast<unsigned>(m_etherChannel.localPort()));
    return r;
}

uint32 DebugConsoleThread::stopEtherConsole() {
    uint32 r = m_etherConsole.finalize();
    if (HLIB_FAILED(r)) {
        (void)outputLog("[E] DebugConsoleThread::stopEtherConsole - Cannot finalize 'DebugConsole for TCP Server'!\n");
        return HLIB_E_FAIL;
    }
    return r;
}

uint32 DebugConsoleThread::onInitialize(const TMS::DataMap& args) { return TMS::AbstractThread::onInitialize(args); }

uint32 DebugConsoleThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    return TMS::AbstractThread::onChangeStatus(status, args);
}

uint32 DebugConsoleThread::onChangeSystemInfo() { return TMS::AbstractThread::onChangeSystemInfo(); }

// Events other than the two console ones are ignored with HLIB_OK and do not reach the base class.
// A failing run is not reported to the task either.
uint32 DebugConsoleThread::onReceiveEvent(uint32 event) {
    if (event == kEtherConsoleEvent) {
        (void)m_etherConsole.run();
    } else if (event == kFirstConsoleEvent) {
        (void)m_console.run();
    }
    return HLIB_OK;
}

uint32 DebugConsoleThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    return TMS::AbstractThread::onReceiveMessage(message);
}

uint32 DebugConsoleThread::onTimer(uint32 timerId, uint32 count) { return TMS::AbstractThread::onTimer(timerId, count); }

uint32 DebugConsoleThread::onWakeup() { return TMS::AbstractThread::onWakeup(); }

uint32 DebugConsoleThread::onFinalize() { return TMS::AbstractThread::onFinalize(); }

// The console's address picks the event: m_etherConsole sends 17, which onReceiveEvent turns into
// m_etherConsole.run() on the task.
uint32 DebugConsoleThread::onDebugConsoleWakeup(DebugConsole& console) {
    if (&console == &m_etherConsole) {
        (void)sendEvent(kEtherConsoleEvent);
    } else if (&console == &m_console) {
        (void)sendEvent(kFirstConsoleEvent);
    }
    return HLIB_OK;
}

}  // namespace DBGC
