// Object timers of a thread (periodic or one-shot, counted in periods) and a stopwatch for traces.
#ifndef TMS_THREADTIMER_H
#define TMS_THREADTIMER_H

#include "hlib_defs.h"
#include "tms_Defs.h"
#include "tms_TMSMutex.h"

#include <list>

namespace TMS {

class IObjectTimerObserver {
public:
    virtual uint32 onTimer(uint32 timerId, uint32 count) = 0;
    virtual ~IObjectTimerObserver() {}
};

class IObjectTimer {
public:
    virtual uint32 start() = 0;
    virtual uint32 stop() = 0;
    virtual uint32 restart() = 0;
    virtual uint32 getTimerId() const = 0;
    virtual uint32 getCount() const = 0;
    virtual uint32 getElapsedTime() const = 0;
    virtual bool isValid() const = 0;
    virtual bool isRunning() const = 0;
    virtual bool isNull() const = 0;
    virtual uint32 dump() const = 0;
    virtual ~IObjectTimer() {}
};

class ObjectTimer : public IObjectTimer {
public:
    static constexpr uint32 kNoId = 0xFFFFFFFFu;
    enum State : uint32 { INVALID = 0, STOPPED = 1, RUNNING = 2 };

    ObjectTimer();
    ~ObjectTimer() override;

    uint32 start() override;
    uint32 stop() override;
    uint32 restart() override;
    uint32 getTimerId() const override { return m_id; }
    uint32 getCount() const override { return m_count; }
    uint32 getElapsedTime() const override;
    bool isValid() const override { return m_state != INVALID; }
    bool isRunning() const override { return m_state == RUNNING; }
    bool isNull() const override { return false; }
    uint32 dump() const override;

    // A timer without observer that never fires.
    virtual uint32 initialize(uint32 id);
    // TMS_E_ARG for an interval of 0 (nothing changes).
    virtual uint32 initialize(uint32 id, uint32 intervalMs, bool oneShot, IObjectTimerObserver& observer);
    virtual uint32 release();
    // Counts every period that has passed and calls the observer once; keeps the phase.
    uint32 run();
    uint32 interval() const { return m_interval; }
    uint32 previousTime() const { return m_prevTime; }

private:
    uint32 m_id;
    uint32 m_interval;
    bool m_oneShot;
    IObjectTimerObserver* m_observer;
    uint32 m_state;
    uint32 m_prevTime;
    uint32 m_count;
};

// Stands for a timer id that a thread does not have: accepts everything and does nothing.
class NullObjectTimer : public IObjectTimer {
public:
    static NullObjectTimer& getInstance();
    uint32 start() override { return HLIB_OK; }
    uint32 stop() override { return HLIB_OK; }
    uint32 restart() override { return HLIB_OK; }
    uint32 getTimerId() const override { return ObjectTimer::kNoId; }
    uint32 getCount() const override { return 0; }
    uint32 getElapsedTime() const override { return 0; }
    bool isValid() const override { return false; }
    bool isRunning() const override { return false; }
    bool isNull() const override { return true; }
    uint32 dump() const override { return HLIB_OK; }
};

// The object timers of one thread, run on the thread's timer wake-up under its thread mutex.
class ThreadTimerManager {
public:
    ThreadTimerManager();
    ~ThreadTimerManager();

    ThreadTimerManager(const ThreadTimerManager&) = delete;
    ThreadTimerManager& operator=(const ThreadTimerManager&) = delete;

    uint32 initialize(const TMSMutex& mutex);
    uint32 release();
    // Adds a stopped timer, or re-initialises the one with this id; start it through getTimer.
    uint32 addTimer(uint32 id);
    uint32 addTimer(uint32 id, uint32 intervalMs, bool oneShot, IObjectTimerObserver& observer);
    // TMS_E_MISSING when no timer has this id; onlyRelease keeps an unfindable, invalid entry.
    uint32 deleteTimer(uint32 id, bool onlyRelease);
    // The null object timer when no timer has this id.
    IObjectTimer& getTimer(uint32 id);
    const IObjectTimer& getTimer(uint32 id) const;
    uint32 run();

private:
    bool mutexValid() const { return m_mutex && m_mutex->isValid(); }
    ObjectTimer* find(uint32 id);

    std::list<ObjectTimer> m_timers;
    const TMSMutex* m_mutex;
    bool m_running;
    bool m_removeAfterRun;
};

// Stopwatch whose start, trace and end lines go to the standard output.
class MeasurementTimer {
public:
    MeasurementTimer();
    MeasurementTimer(const char* startLabel, const char* endLabel);
    MeasurementTimer(const char* startLabel, const char* traceLabel, const char* endLabel);
    virtual ~MeasurementTimer();

    uint32 start();
    uint32 trace();
    uint32 stop();

private:
    void print(const char* label, uint32 ms) const;

    const char* m_startLabel;
    const char* m_traceLabel;
    const char* m_endLabel;
    ObjectTimer m_timer;
};

}  // namespace TMS

#endif  // TMS_THREADTIMER_H
