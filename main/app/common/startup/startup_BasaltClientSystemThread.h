// The root thread "System": owns the five service threads, starts them by stage and ends the process.
#ifndef STARTUP_BASALTCLIENTSYSTEMTHREAD_H
#define STARTUP_BASALTCLIENTSYSTEMTHREAD_H

#include "common_BasaltAppThread.h"
#include "dbgc_BasaltDebugConsoleThread.h"
#include "devicecontrol_BasaltDeviceControlThread.h"
#include "hlib_defs.h"
#include "oak_KRVAdmOscServerThread.h"
#include "oak_OakOscServerThread.h"
#include "tms_SystemThread.h"
#include "velum_BasaltClientSyncThread.h"

#include <atomic>

namespace BASALT {

class BasaltClientSystemThread : public TMS::SystemThread {
public:
    static constexpr uint32 E_SYSTEM = 0x80000000u;
    // Registers the system information; replaceable so that a test can make it fail.
    typedef uint32 (*SystemInfoRegistrar)(TMS::SystemThread& root);

    BasaltClientSystemThread();
    // Releases the children by stage (waiting without a time limit), then destroys them.
    ~BasaltClientSystemThread() override;

    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                      uint32 logLines, uint32 timerMs, const TMS::DataMap& args) override;
    using TMS::SystemThread::initialize;
    // The thread system's release, then the process's main loop is stopped. From a thread of the
    // system it returns at once.
    uint32 release() override;
    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onChangeChildStatus() override;
    // Moves "ProductState" from 0 to 1 once "PDBState" is 1.
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveEvent(uint32 event) override;
    // A user message with id 0 whose "CommandName" is "Close" releases this thread.
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onFinalize() override;
    uint32 onChangePDBStatus(PDBSTAT status);

    // Blocks the calling thread in the process's main loop until release(); 0.
    uint32 waitForReleaseEx();
    // What onInitialize returned; E_SYSTEM until it has run.
    uint32 initializeResult() const { return m_initializeResult.load(); }

    static void setSystemInfoRegistrar(SystemInfoRegistrar registrar);

    BasaltDebugConsoleThread& debugConsole() { return m_debugConsole; }
    BasaltDeviceControlThread& deviceControl() { return m_deviceControl; }
    BasaltClientSyncThread& sync() { return m_sync; }
    OAK::OakOscServerThread& velumOscServer() { return m_velumOscServer; }
    KRVAdmOscServerThread& admOscServer() { return m_admOscServer; }

private:
    // Constructed in this order and destroyed in the reverse one.
    BasaltDebugConsoleThread m_debugConsole;
    BasaltDeviceControlThread m_deviceControl;
    BasaltClientSyncThread m_sync;
    OAK::OakOscServerThread m_velumOscServer;
    KRVAdmOscServerThread m_admOscServer;
    std::atomic<uint32> m_initializeResult;
};

}  // namespace BASALT

#endif  // STARTUP_BASALTCLIENTSYSTEMTHREAD_H
