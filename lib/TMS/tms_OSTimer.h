// Process-wide tick source: the task "TimerThread" calls one callback every interval, or only on
// the ticks the callback asks for.
#ifndef TMS_OSTIMER_H
#define TMS_OSTIMER_H

#include "hlib_defs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

    // Ticks stay on the grid of whole intervals after the previous tick; the ones nobody needs
    // are skipped. The callback, from within its onOSTimer, names the next tick it needs: the
    // first once the millisecond count has gone delayMs past fromMs, or none. A callback that
    // names nothing gets the next tick one interval later.
    void planNextTick(uint32 fromMs, uint32 delayMs);
    void planNoTick();
    // From any thread: a tick is needed once the count has gone delayMs past fromMs. Wakes the
    // tick task when that comes before the tick it sleeps towards.
    void tickBy(uint32 fromMs, uint32 delayMs);
    // Ticks made since the process started, for tests.
    uint64 tickCount() const { return m_ticks.load(std::memory_order_relaxed); }

private:
    OSTimer() : m_callback(nullptr) {}
    ~OSTimer();
    static void tickTask(void* self);
    void plan(int64_t wantedNs);
    void sleepToNextTick();

    std::atomic<IOSTimerCallback*> m_callback;
    // Guards the plan of the next tick; the tick task waits on the condition for it.
    std::mutex m_planMutex;
    std::condition_variable m_planCond;
    int64_t m_wantedNs = 0;   // steady-clock time from which a tick is needed; kNever for none
    bool m_inPass = false;    // the callback runs
    bool m_planned = false;   // the running callback named its next tick
    std::atomic<uint64> m_ticks{0};
    static std::atomic<uint32> s_runState;
    static std::atomic<uint16> s_taskId;
    static std::atomic<uint64> s_intervalNs;
};

}  // namespace TMS

#endif  // TMS_OSTIMER_H
