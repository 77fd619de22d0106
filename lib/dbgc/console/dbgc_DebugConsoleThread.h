// The thread of the debug console: runs the TCP console and sends every debug print to its client.
#ifndef DBGC_DEBUGCONSOLETHREAD_H
#define DBGC_DEBUGCONSOLETHREAD_H

#include "dbgc_DebugConsole.h"
#include "dbgc_LowIOEtherServer.h"
#include "hlib_defs.h"
#include "tms_AbstractThread.h"

namespace DBGC {

class DebugConsoleThread : public TMS::AbstractThread, public IDebugConsoleCallback {
public:
    static constexpr uint16 kPort = 50002;
    static constexpr uint32 kFirstConsoleEvent = 16;
    static constexpr uint32 kEtherConsoleEvent = 17;

    // Sets up the process's log store and registers the TCP channel as an output of the debug
    // print API, for the life of this object. A null bind address takes "ConsoleBindAddress" of
    // the product settings, which must be loaded before.
    explicit DebugConsoleThread(uint16 port = kPort, const char* bindAddress = nullptr);
    // Ends the debug print API for the rest of the process (later prints are dropped).
    ~DebugConsoleThread() override;

    // The thread base's initialize; a failure is passed on, any other result becomes 0.
    uint32 initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                      uint32 logLines, uint32 timerMs, const TMS::DataMap& args) override;
    using TMS::AbstractThread::initialize;

    // Open and close the TCP console; on this thread's own task.
    uint32 startEtherConsole();
    uint32 stopEtherConsole();

    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveEvent(uint32 event) override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onWakeup() override;
    uint32 onFinalize() override;
    // From the channel's thread: the console's work is done on this thread through an event.
    uint32 onDebugConsoleWakeup(DebugConsole& console) override;

    [[nodiscard]] LowIOEtherServer& etherChannel() { return m_etherChannel; }

private:
    DebugConsole m_console;
    DebugConsole m_etherConsole;
    LowIOEtherServer m_etherChannel;
};

}  // namespace DBGC

#endif  // DBGC_DEBUGCONSOLETHREAD_H
