/*
 * Counts elapsed periods for a thread's timers and tells their observers, and prints stopwatch
 * times. No timer runs by itself: ThreadTimerManager::run() walks its list under the thread's
 * mutex, and a timer compares the current time with the start of its running period. A timer must
 * be initialised before start() works. Timers deleted during a pass stay in the list as invalid
 * entries until it ends. MeasurementTimer uses a timer without observer merely for its elapsed
 * time.
 */
#include "tms_ThreadTimer.h"

#include "tms_Defs.h"

#include <cstdio>

namespace TMS {

// ---- object timer

ObjectTimer::ObjectTimer()
    : m_id(kNoId), m_interval(0), m_oneShot(false), m_observer(nullptr), m_state(INVALID), m_prevTime(0),
      m_count(0) {}

ObjectTimer::~ObjectTimer() = default;

uint32 ObjectTimer::initialize(uint32 id) {
    m_id = id;
    m_interval = 0xFFFFFFFFu;
    m_oneShot = false;
    m_observer = nullptr;
    m_state = STOPPED;
    m_prevTime = 0;
    m_count = 0;
    return HLIB_OK;
}

uint32 ObjectTimer::initialize(uint32 id, uint32 intervalMs, bool oneShot, IObjectTimerObserver& observer) {
    // An interval of 0 would keep the loop in run() going forever, since elapsed would never
    // shrink.
    if (intervalMs == 0) return TMS_E_ARG;
    m_id = id;
    m_interval = intervalMs;
    m_oneShot = oneShot;
    m_observer = &observer;
    m_state = STOPPED;
    m_prevTime = 0;
    m_count = 0;
    return HLIB_OK;
}

// Back to the state of a new object: the id becomes kNoId, so find() no longer matches the old id,
// and start() fails until the next initialize().
uint32 ObjectTimer::release() {
    *this = ObjectTimer();
    return HLIB_OK;
}

uint32 ObjectTimer::start() {
    if (m_state == INVALID) return TMS_E_FAIL;
    m_state = RUNNING;
    m_prevTime = nowMs();
    m_count = 0;
    return HLIB_OK;
}

uint32 ObjectTimer::stop() {
    if (m_state == INVALID) return TMS_E_FAIL;
    m_state = STOPPED;
    m_prevTime = 0;
    m_count = 0;
    return HLIB_OK;
}

uint32 ObjectTimer::restart() { return start(); }

uint32 ObjectTimer::getElapsedTime() const { return diffTime(nowMs(), m_prevTime); }

uint32 ObjectTimer::dump() const {
    std::printf("[%d, %d] m_PrevTime = %08X\n", (int)m_id, (int)m_count, m_prevTime);
    return HLIB_OK;
}

uint32 ObjectTimer::run() {
    if (!m_observer) return HLIB_OK;
    if (m_state == INVALID) return TMS_E_FAIL;
    if (m_state == STOPPED) return HLIB_OK;
    uint32 elapsed = diffTime(nowMs(), m_prevTime);
    bool notified = false;
    // For a periodic timer with an interval of 100 and 250 ms passed, the observer is called once
    // with count 1, the second period only raises the count to 2, and m_prevTime moves on by 200.
    // The remaining 50 ms count towards the next period, so late calls do not shift the rhythm.
    while (elapsed >= m_interval) {
        ++m_count;
        if (!notified) {
            notified = true;
            // Taken before the call to detect changes made in it. A restart within the same
            // millisecond can leave m_prevTime equal, but it sets the count to 0, while the saved
            // one has just been raised.
            const uint32 prev = m_prevTime, count = m_count;
            m_observer->onTimer(m_id, m_count);
            // The observer may have stopped, restarted or re-initialised this timer: its own
            // settings then stand.
            if (m_state != RUNNING || m_prevTime != prev || m_count != count) break;
        }
        m_prevTime += m_interval;
        elapsed -= m_interval;
        // A one-shot timer stops after its first period, however many have passed; stop() also
        // sets the count back to 0.
        if (m_oneShot) {
            stop();
            break;
        }
    }
    return HLIB_OK;
}

NullObjectTimer& NullObjectTimer::getInstance() {
    static NullObjectTimer instance;
    return instance;
}

// ---- timers of a thread

ThreadTimerManager::ThreadTimerManager() : m_mutex(nullptr), m_running(false), m_removeAfterRun(false) {}

ThreadTimerManager::~ThreadTimerManager() = default;

uint32 ThreadTimerManager::initialize(const TMSMutex& mutex) {
    m_mutex = &mutex;
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    m_timers.clear();
    return HLIB_OK;
}

uint32 ThreadTimerManager::release() {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    // During a pass the loop in run() still stands on a list entry, so erasing that entry would
    // invalidate its iterator.
    if (m_running) {
        for (ObjectTimer& t : m_timers) t.release();
        m_removeAfterRun = true;
    } else {
        m_timers.clear();
    }
    return HLIB_OK;
}

ObjectTimer* ThreadTimerManager::find(uint32 id) {
    for (ObjectTimer& t : m_timers)
        if (t.getTimerId() == id) return &t;
    return nullptr;
}

uint32 ThreadTimerManager::addTimer(uint32 id) {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    ObjectTimer* t = find(id);
    if (!t) {
        m_timers.emplace_back();
        t = &m_timers.back();
    }
    t->initialize(id);
    return HLIB_OK;
}

uint32 ThreadTimerManager::addTimer(uint32 id, uint32 intervalMs, bool oneShot, IObjectTimerObserver& observer) {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    ObjectTimer* t = find(id);
    if (!t) {
        m_timers.emplace_back();
        t = &m_timers.back();
    }
    (void)t->initialize(id, intervalMs, oneShot, observer);
    return HLIB_OK;
}

uint32 ThreadTimerManager::deleteTimer(uint32 id, bool onlyRelease) {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->getTimerId() != id) continue;
        if (onlyRelease || m_running) {
            // While the timers run, removal waits until the pass is over.
            it->release();
            if (!onlyRelease) m_removeAfterRun = true;
        } else {
            m_timers.erase(it);
        }
        return HLIB_OK;
    }
    return TMS_E_MISSING;
}

// The reference points into a std::list, so adding other timers does not move it; it holds until
// this entry is erased.
IObjectTimer& ThreadTimerManager::getTimer(uint32 id) {
    if (!mutexValid()) return NullObjectTimer::getInstance();
    TMSScopedLock lock(m_mutex);
    ObjectTimer* t = find(id);
    if (t) return *t;
    return NullObjectTimer::getInstance();
}

const IObjectTimer& ThreadTimerManager::getTimer(uint32 id) const {
    return const_cast<ThreadTimerManager*>(this)->getTimer(id);
}

uint32 ThreadTimerManager::run() {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    if (m_running) return HLIB_OK;  // an observer asked for a nested pass
    m_running = true;
    // A timer added by an observer goes to the end of the list and is still reached in this pass.
    for (ObjectTimer& t : m_timers) t.run();
    m_running = false;
    if (m_removeAfterRun) {
        m_removeAfterRun = false;
        // Drops every invalid entry, including those left by deleteTimer with onlyRelease.
        m_timers.remove_if([](const ObjectTimer& t) { return !t.isValid(); });
    }
    return HLIB_OK;
}

// ---- stopwatch

MeasurementTimer::MeasurementTimer()
    : MeasurementTimer("[i] MeasurementTimer   start", "[i] MeasurementTimer   trace", "[i] MeasurementTimer   end  ") {}

MeasurementTimer::MeasurementTimer(const char* startLabel, const char* endLabel)
    : MeasurementTimer(startLabel, "[i] MeasurementTimer   trace", endLabel) {}

MeasurementTimer::MeasurementTimer(const char* startLabel, const char* traceLabel, const char* endLabel)
    : m_startLabel(startLabel), m_traceLabel(traceLabel), m_endLabel(endLabel) {
    m_timer.initialize(0);
    start();
}

// Prints the end line unless stop() already did.
MeasurementTimer::~MeasurementTimer() {
    if (m_timer.isRunning()) stop();
}

void MeasurementTimer::print(const char* label, uint32 ms) const {
    if (label) std::printf("%s\t\t", label);
    std::printf("%ums\n", ms);
}

uint32 MeasurementTimer::start() {
    m_timer.start();
    print(m_startLabel, 0);
    return HLIB_OK;
}

// The timer is not reset, so each trace shows the time since start().
uint32 MeasurementTimer::trace() {
    if (!m_timer.isRunning()) return TMS_E_FAIL;
    print(m_traceLabel, m_timer.getElapsedTime());
    return HLIB_OK;
}

uint32 MeasurementTimer::stop() {
    if (!m_timer.isRunning()) return TMS_E_FAIL;
    // Read before m_timer.stop(), which sets the start time to 0 and would spoil the result.
    print(m_endLabel, m_timer.getElapsedTime());
    m_timer.stop();
    return HLIB_OK;
}

}  // namespace TMS
