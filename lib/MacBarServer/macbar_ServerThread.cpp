/*
 * Runs the identity server on a task of its own, over a TCP channel. A wakeup reported by the
 * channel is turned into kServerEvent, and onReceiveEvent then runs the server on this task, which
 * keeps the protocol work off the channel's thread. The remaining hooks hand their calls to the
 * thread base unchanged.
 */
#include "macbar_ServerThread.h"

#include <string>

#include "info_BasaltProductInfo.h"

namespace MACBAR {

namespace {

constexpr uint32 kQueueMessages = 1;
constexpr uint16 kNoTask = 0xFFFF;  // the task id of a thread without a task

// Kept until the channel has copied it.
std::string bindAddressOf(const char* given) {
    return given != nullptr ? std::string(given) : BASALT::BasaltProductInfo::getInstance().consoleBindAddress();
}

}  // namespace

MacBarServerThread::MacBarServerThread(uint16 port, const char* bindAddress)
    : TMS::AbstractThread(kQueueMessages), m_channel(port, bindAddressOf(bindAddress).c_str()) {}

// Members are destroyed in reverse order of declaration, so the channel goes before the server it
// calls back.
MacBarServerThread::~MacBarServerThread() {
    // The task runs the server over the channel: it ends before they go.
    if (taskId() != kNoTask) (void)TMS::AbstractThread::release();
}

uint32 MacBarServerThread::initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize,
                                      uint32 heapSize, uint32 logLines, uint32 timerMs, const TMS::DataMap& args) {
    if (HLIB_FAILED(
            TMS::AbstractThread::initialize(name, priority, stage, stackSize, heapSize, logLines, timerMs, args))) {
        (void)outputLog("[E] MacBarServerThread::initialize - Cannot initialize 'MACBAR Server Thread'!\n");
    }
    // Comes after the base's initialize because listening starts here, and a wakeup may then send
    // an event to this thread at once.
    const uint32 r = m_server.initialize(*this, m_channel);
    if (HLIB_FAILED(r)) {
        (void)outputLog("[E] MacBarServerThread::initialize - Cannot initialize 'MACBAR Server for TCP'!\n");
    }
    return r;
}

uint32 MacBarServerThread::onMacBarServerWakeup(MacBarServer& server) {
    // The event carries no data, so only a wakeup of this object's own server may raise it:
    // onReceiveEvent runs m_server and no other.
    if (&server == &m_server) (void)sendEvent(kServerEvent);
    return HLIB_OK;
}

uint32 MacBarServerThread::onInitialize(const TMS::DataMap& args) { return TMS::AbstractThread::onInitialize(args); }

uint32 MacBarServerThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    return TMS::AbstractThread::onChangeStatus(status, args);
}

uint32 MacBarServerThread::onChangeSystemInfo() { return TMS::AbstractThread::onChangeSystemInfo(); }

uint32 MacBarServerThread::onReceiveEvent(uint32 event) {
    // Other events are ignored and still reported as handled.
    if (event == kServerEvent) (void)m_server.run();
    return HLIB_OK;
}

uint32 MacBarServerThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    return TMS::AbstractThread::onReceiveMessage(message);
}

uint32 MacBarServerThread::onTimer(uint32 timerId, uint32 count) { return TMS::AbstractThread::onTimer(timerId, count); }

uint32 MacBarServerThread::onWakeup() { return TMS::AbstractThread::onWakeup(); }

uint32 MacBarServerThread::onFinalize() { return TMS::AbstractThread::onFinalize(); }

}  // namespace MACBAR
