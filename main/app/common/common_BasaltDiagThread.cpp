/*
 * Hosts a diagnostics console and, in one run mode, an identity server on a second thread, both
 * driven by system parameters. onChangeSystemInfo compares the current values with m_consoleBound
 * and m_lastRunMode and acts only on a transition. The console asks for its turn through
 * onDiagConsoleWakeup, which posts an event; onReceiveEvent then runs it. Requests, output and
 * replies arrive as thread messages, which onReceiveMessage unpacks for the console.
 */
#include "common_BasaltDiagThread.h"

#include "diagfrwk_DiagLogger.h"
#include "info_BasaltProductInfo.h"
#include "macbar_ServerThread.h"

#include <new>
#include <string>

namespace BASALT {

namespace {

constexpr uint32 kQueueMessages = 1;
constexpr uint16 kNoTask = 0xFFFF;  // the task id of a thread without a task
constexpr int32 kRunModeDiag = 2;
constexpr uint32 kUserCommand = 0;

uint32 sysParamUInt(const TMS::AbstractThread& thread, const char* name) {
    HVariant v;
    (void)thread.getSysParam(v, name, 0);
    return v.toUInt32();
}

// Read as unsigned 32-bit values: a missing one reads 0.
uint32 number(const TMS::AbstractMessage& m, const char* key) { return m.data(key).toUInt32(); }
const char* text(const TMS::AbstractMessage& m, const char* key) { return m.data(key).toString(); }

}  // namespace

// The last run mode starts at -1, which differs from kRunModeDiag, so a first reading of 2 already
// counts as entering that mode.
BasaltDiagThread::BasaltDiagThread(uint16 consolePort, uint16 identityPort)
    : TMS::AbstractThread(kQueueMessages),
      m_channel(consolePort, BasaltProductInfo::getInstance().consoleBindAddress().c_str()),
      m_identityThread(nullptr),
      m_identityPort(identityPort),
      m_lastRunMode(-1),
      m_consoleBound(false) {
    (void)DiagFramework::DiagLogger::initialize();
}

BasaltDiagThread::~BasaltDiagThread() {
    // The task runs the console over the channel: it ends before they go.
    if (taskId() != kNoTask) (void)TMS::AbstractThread::release();
    deleteIdentityThread();
    if (m_consoleBound) (void)m_console.finalize();
    (void)DiagFramework::DiagLogger::finalize();
}

// Does nothing when there is no thread, so both the destructor and a mode change may call it.
void BasaltDiagThread::deleteIdentityThread() {
    if (m_identityThread == nullptr) return;
    // A thread object goes only after its release.
    (void)m_identityThread->release();
    delete m_identityThread;
    // Null again, so that the next entry into run mode 2 creates a new thread.
    m_identityThread = nullptr;
}

uint32 BasaltDiagThread::onTimer(uint32 timerId, uint32 count) { return TMS::AbstractThread::onTimer(timerId, count); }

uint32 BasaltDiagThread::onInitialize(const TMS::DataMap& args) { return TMS::AbstractThread::onInitialize(args); }

uint32 BasaltDiagThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    return TMS::AbstractThread::onChangeStatus(status, args);
}

uint32 BasaltDiagThread::onWakeup() { return TMS::AbstractThread::onWakeup(); }

uint32 BasaltDiagThread::onFinalize() { return TMS::AbstractThread::onFinalize(); }

uint32 BasaltDiagThread::onChangeSystemInfo() {
    const uint32 r = TMS::AbstractThread::onChangeSystemInfo();
    if (isSysParamChanged("DiagState", 0, true)) {
        const bool on = sysParamUInt(*this, "DiagState") == 1;
        if (on != m_consoleBound) {
            // Records the state asked for, not the outcome: after a failed start, the next attempt
            // here comes once DiagState has left 1 and returned to it.
            m_consoleBound = on;
            if (on) {
                (void)startEtherConsole();
            } else {
                (void)stopEtherConsole();
            }
        }
    }
    const bool product = isSysParamChanged("ProductState", 0, true);
    // RunMode is not tested when ProductState has changed; both values are read afresh below in
    // either case.
    const bool runMode = !product && isSysParamChanged("RunMode", 0, true);
    if (product || runMode) {
        const uint32 productState = sysParamUInt(*this, "ProductState");
        const int32 mode = static_cast<int32>(sysParamUInt(*this, "RunMode"));
        // While ProductState is not 1, m_lastRunMode stays as it was. If the mode goes from 2 to 3
        // in that time, the change is noticed on the return to 1: 3 is compared with the
        // remembered 2 and the identity thread is deleted.
        if (productState == 1) {
            if (mode != kRunModeDiag && m_lastRunMode == kRunModeDiag) deleteIdentityThread();
            if (mode == kRunModeDiag && m_lastRunMode != kRunModeDiag && m_identityThread == nullptr) {
                // A failed allocation leaves the pointer null, yet the mode is still remembered as
                // 2, so the next attempt waits for another entry into that mode.
                m_identityThread = new (std::nothrow) MACBAR::MacBarServerThread(m_identityPort);
                if (m_identityThread != nullptr) {
                    const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
                    (void)m_identityThread->initialize("MacBarServer", 0, 0, 20000, 20000, 100, 100, none);
                    (void)m_identityThread->start(none);
                }
            }
            m_lastRunMode = mode;
        }
    }
    return r;
}

// Passing *this makes this thread the console's callback, which is how onDiagConsoleWakeup gets
// called. A failure is logged and returned.
uint32 BasaltDiagThread::startEtherConsole() {
    const uint32 r = m_console.initialize(*this, m_channel);
    if (HLIB_FAILED(r)) {
        (void)outputLog("[E] BasaltDiagThread::startEtherConsole - Cannot initialize 'DiagConsole for TCP Server'!\n");
    }
    return r;
}

uint32 BasaltDiagThread::stopEtherConsole() {
    const uint32 r = m_console.finalize();
    if (HLIB_FAILED(r)) {
        (void)outputLog("[E] BasaltDiagThread::stopEtherConsole - Cannot finalize 'DiagConsole for TCP Server'!\n");
    }
    return r;
}

uint32 BasaltDiagThread::onReceiveEvent(uint32 event) {
    if (event == kConsoleEvent) (void)m_console.run();
    return HLIB_OK;
}

uint32 BasaltDiagThread::onReceiveMessage(const TMS::AbstractMessage& m) {
    switch (m.messageId()) {
    case DiagFramework::kDiagRequestMessage:
        (void)m_console.onReceiveRequest(text(m, "CommandName"), number(m, "SequenceNo"), m.fromWhere(),
                                         number(m, "Value"));
        break;
    case DiagFramework::kDiagOutputMessage:
        (void)m_console.onReceiveOutputMessage(text(m, "Message"));
        break;
    case DiagFramework::kDiagResultMessage:
        (void)m_console.onReceiveReply(text(m, "CommandName"), number(m, "SequenceNo"),
                                       static_cast<DiagFramework::DiagResult>(number(m, "Result")),
                                       text(m, "Message"));
        break;
    case kUserCommand: {
        const char* command = text(m, "CommandName");
        // The null test must come first, since a std::string may not be built from a null pointer.
        // Other command names are ignored.
        if (command != nullptr && std::string(command) == "SaveDiagLog") {
            (void)DiagFramework::DiagLogger::getInstance().exportToFile(text(m, "Path"));
        }
        break;
    }
    default:
        break;
    }
    return HLIB_OK;
}

// Only posts the event: the console's run() is left to onReceiveEvent instead of being called from
// inside this callback.
uint32 BasaltDiagThread::onDiagConsoleWakeup(DiagFramework::DiagConsole&) {
    (void)sendEvent(kConsoleEvent);
    return HLIB_OK;
}

}  // namespace BASALT
