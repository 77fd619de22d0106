// Termination signals (SIGTERM, SIGINT) taken on one plain thread instead of in a handler.
#ifndef OSSUPPORT_SIGNALWATCHER_H
#define OSSUPPORT_SIGNALWATCHER_H

#include "hlib_defs.h"

#include <functional>
#include <thread>

namespace OSSUPPORT {

class SignalWatcher {
public:
    // Called on the watcher's thread with the signal number.
    typedef std::function<void(int)> Handler;

    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Blocks the termination signals in the calling thread; threads made later inherit the mask.
    // Call it before any other thread exists, or a signal may go to a thread that does not block it.
    static uint32 blockTerminationSignals();

    // first runs for the first signal taken, later for every one after it.
    // 0x80000001 when started already; 0x80000000 when the watcher cannot be set up.
    HLIB_NODISCARD uint32 start(Handler first, Handler later);
    // Ends the watcher's thread; signals that come afterwards stay pending.
    uint32 stop();
    bool isRunning() const { return m_thread.joinable(); }

private:
    void watch();

    Handler m_first;
    Handler m_later;
    int m_signalFd;
    int m_stopFd;
    std::thread m_thread;
};

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_SIGNALWATCHER_H
