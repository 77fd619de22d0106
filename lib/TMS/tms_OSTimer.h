// Process-wide tick source: the task "TimerThread" calls one callback every interval.
#ifndef TMS_OSTIMER_H
#define TMS_OSTIMER_H

#include "hlib_defs.h"

#include <atomic>

namespace TMS {

class IOSTimerCallback {
public:
    virtual ~IOSTimerCallback() {}
    virtual uint32 onOSTimer() = 0;
};

class OSTimer {
public:
    enum RunState : uint32 { IDLE = 0, STARTING = 1, RUNNING = 2, STOP_ASKED = 3, STOPPED = 4 };

    static OSTimer& getInstance();

    // intervalMs 1 to 999; TMS_E_FAIL unless idle, or when the task cannot be made.
    uint32 start(uint32 intervalMs, IOSTimerCallback& callback);
    // TMS_E_FAIL unless running; waits until the tick task has ended.
    uint32 stop();
    uint32 onOSTimer();
    RunState runState() const { return (RunState)s_runState.load(); }

private:
    OSTimer() : m_callback(nullptr) {}
    ~OSTimer();
    static void tickTask(void* self);

    std::atomic<IOSTimerCallback*> m_callback;
    static std::atomic<uint32> s_runState;
    static std::atomic<uint16> s_taskId;
    static std::atomic<uint64> s_intervalNs;
};

}  // namespace TMS

#endif  // TMS_OSTIMER_H
