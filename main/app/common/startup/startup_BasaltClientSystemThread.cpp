/*
 * Sets up the root of the thread system and ties its release to the process's main loop.
 * onInitialize registers the system information and the expression collection first, and only then
 * initialises and adds the children, using the table rows below. A caller runs initialize and
 * start, reads initializeResult, and then blocks in waitForReleaseEx until the loop is stopped,
 * for example by release. The callbacks hand their work to the base class and add a step of their
 * own only for the product state, the "Close" message and the expression collection.
 */
#include "startup_BasaltClientSystemThread.h"

#include "common_BasaltExpression.h"
#include "info_BasaltProductInfo.h"
#include "ossupport_MainLoop.h"
#include "oswrap.h"
#include "tms_AbstractMessage.h"

namespace BASALT {

namespace {

// This is never null, because setSystemInfoRegistrar stores the default in place of a null, so
// onInitialize can call the loaded pointer untested.
std::atomic<BasaltClientSystemThread::SystemInfoRegistrar> gRegistrar{&registSystemInfo};

struct ChildRow {
    const char* name;
    int16 priority;
    uint8 stage;
    uint32 timerMs;
};

constexpr uint32 kStackBytes = 20000;
constexpr uint32 kHeapBytes = 20000;
constexpr uint32 kLogLines = 100;
constexpr uint32 kReleasePollMs = 10;

const ChildRow kDebugConsole = {"DebugConsole", 0, 1, 100};
const ChildRow kDeviceControl = {"DeviceControl", 0, 2, 100};
const ChildRow kSync = {"Sync", 0, 5, 100};
// Stage 4 starts this thread before Sync (stage 5), although onInitialize adds Sync first.
const ChildRow kVelumOscServer = {"VelumOscServer", 0, 4, 10};
const ChildRow kAdmOscServer = {"AdmOscServer", 2, 9, 100};

uint32 initializeChild(TMS::AbstractThread& child, const ChildRow& row) {
    return child.initialize(row.name, row.priority, row.stage, kStackBytes, kHeapBytes, kLogLines, row.timerMs,
                            TMS::AbstractMessage::getNullDataMap());
}

}  // namespace

BasaltClientSystemThread::BasaltClientSystemThread() : TMS::SystemThread(1), m_initializeResult(E_SYSTEM) {}

BasaltClientSystemThread::~BasaltClientSystemThread() {
    (void)TMS::SystemThread::release();
    // A release that ended on this thread's own task returns above at once, while that task may
    // still be finishing with calls into this object, and the tick source still reaches it: the
    // task must end and the thread leave the repository before the object goes.
    while (loopRunning()) (void)oswrap_WaiTsk(kReleasePollMs);
    if (status() == TMS::DESTROY) (void)TMS::AbstractThread::release();
    // The qualified calls above go past this class's own release(), so the loop has to be stopped
    // here too.
    OSSUPPORT::MainLoop::getMain().stop();
}

void BasaltClientSystemThread::setSystemInfoRegistrar(SystemInfoRegistrar registrar) {
    gRegistrar = registrar ? registrar : &registSystemInfo;
}

uint32 BasaltClientSystemThread::onTimer(uint32 timerId, uint32 count) {
    return TMS::SystemThread::onTimer(timerId, count);
}

uint32 BasaltClientSystemThread::initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize,
                                            uint32 heapSize, uint32 logLines, uint32 timerMs,
                                            const TMS::DataMap& args) {
    return TMS::SystemThread::initialize(name, priority, stage, stackSize, heapSize, logLines, timerMs, args);
}

uint32 BasaltClientSystemThread::release() {
    uint32 r = TMS::SystemThread::release();
    // When called on a thread of the system, the line above returns early, so the loop may stop
    // while children are still closing. The destructor then does the waiting.
    OSSUPPORT::MainLoop::getMain().stop();
    return r;
}

uint32 BasaltClientSystemThread::onInitialize(const TMS::DataMap& args) {
    uint32 result = E_SYSTEM;
    // The first failure ends the chain: no child is initialised or added, and E_SYSTEM is returned
    // instead of the callee's own code.
    if (HLIB_SUCCEEDED(gRegistrar.load()(*this)) && HLIB_SUCCEEDED(initializeExpressionCollection())) {
        // Results are not examined: the thread system logs a child that cannot start.
        (void)m_debugConsole.DBGC::DebugConsoleThread::initialize(
            kDebugConsole.name, kDebugConsole.priority, kDebugConsole.stage, kStackBytes, kHeapBytes, kLogLines,
            kDebugConsole.timerMs, TMS::AbstractMessage::getNullDataMap());
        (void)initializeChild(m_deviceControl, kDeviceControl);
        (void)initializeChild(m_sync, kSync);
        (void)initializeChild(m_velumOscServer, kVelumOscServer);
        (void)initializeChild(m_admOscServer, kAdmOscServer);
        (void)addThread(m_debugConsole);
        (void)addThread(m_deviceControl);
        (void)addThread(m_sync);
        (void)addThread(m_velumOscServer);
        (void)addThread(m_admOscServer);
        result = TMS::SystemThread::onInitialize(args);
    }
    m_initializeResult = result;
    return result;
}

uint32 BasaltClientSystemThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    return TMS::SystemThread::onChangeStatus(status, args);
}

uint32 BasaltClientSystemThread::onChangeChildStatus() { return TMS::SystemThread::onChangeChildStatus(); }

uint32 BasaltClientSystemThread::onChangeSystemInfo() {
    uint32 result = TMS::SystemThread::onChangeSystemInfo();
    // Both marks are tested, so both are cleared.
    bool product = isSysParamChanged("ProductState", 0, true);
    bool pdb = isSysParamChanged("PDBState", 0, true);
    if (!product && !pdb) return result;
    HVariant productState;
    HVariant pdbState;
    (void)getSysParam(productState, "ProductState", 0);
    (void)getSysParam(pdbState, "PDBState", 0);
    // With ProductState 0 and PDBState 1 the product moves to 1; with PDBState 2 it stays at 0.
    // After the write ProductState is 1, so a further change notice does not write again.
    if (productState.toUInt32() == 0 && pdbState.toUInt32() == 1) {
        (void)setSysParam("ProductState", 0, HVariant((int32)1));
        (void)flushSysParam();
    }
    return result;
}

uint32 BasaltClientSystemThread::onReceiveEvent(uint32 event) { return TMS::SystemThread::onReceiveEvent(event); }

uint32 BasaltClientSystemThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    uint32 result = TMS::SystemThread::onReceiveMessage(message);
    if (message.messageType() == TMS::MESSAGE_USER && message.messageId() == 0 &&
        message.data("CommandName") == "Close") {
        (void)release();
    }
    return result;
}

uint32 BasaltClientSystemThread::onFinalize() {
    // The | calls both functions whatever either returns and keeps the failure bit: 0x80000000 | 0
    // is still a failure.
    return TMS::SystemThread::onFinalize() | finalizeExpressionCollection();
}

uint32 BasaltClientSystemThread::onChangePDBStatus(PDBSTAT) { return HLIB_OK; }

uint32 BasaltClientSystemThread::waitForReleaseEx() {
    OSSUPPORT::MainLoop::getMain().run();
    return HLIB_OK;
}

}  // namespace BASALT
