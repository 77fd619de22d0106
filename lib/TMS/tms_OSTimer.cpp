#include "tms_OSTimer.h"

#include "oswrap.h"
#include "tms_Defs.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

namespace TMS {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kNsPerMs = 1000000;

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The steady-clock time at which the kernel layer's millisecond count (the wall clock) goes
// delayMs past fromMs. A count ahead of the clock (the clock was set back) counts as now.
int64_t steadyAt(uint32 fromMs, uint32 delayMs) {
    timespec wall{};
    (void)clock_gettime(CLOCK_REALTIME, &wall);
    const int64_t steady = steadyNs();
    const uint32 wallMs = (uint32)((uint64)wall.tv_sec * 1000u + (uint64)wall.tv_nsec / 1000000u);
    int64_t behindMs = (int32)(wallMs - fromMs);
    if (behindMs < 0) behindMs = 0;
    return steady - wall.tv_nsec % kNsPerMs - behindMs * kNsPerMs + (int64_t)delayMs * kNsPerMs;
}

// The first tick of the grid anchor + k * interval (k >= 1) at or after wantedNs.
int64_t gridTick(int64_t anchorNs, int64_t wantedNs, int64_t intervalNs) {
    if (wantedNs == kNever) return kNever;
    int64_t k = wantedNs <= anchorNs ? 1 : (wantedNs - anchorNs + intervalNs - 1) / intervalNs;
    if (k < 1) k = 1;
    return anchorNs + k * intervalNs;
}

}  // namespace

std::atomic<uint32> OSTimer::s_runState{OSTimer::IDLE};
std::atomic<uint16> OSTimer::s_taskId{0xFFFF};
std::atomic<uint64> OSTimer::s_intervalNs{0};

OSTimer& OSTimer::getInstance() {
    static OSTimer instance;
    return instance;
}

OSTimer::~OSTimer() {
    if (s_runState.load() == RUNNING) stop();
}

uint32 OSTimer::start(uint32 intervalMs, IOSTimerCallback& callback) {
    uint32 expected = IDLE;
    if (intervalMs == 0 || intervalMs >= 1000 || !s_runState.compare_exchange_strong(expected, STARTING))
        return TMS_E_FAIL;
    s_intervalNs = (uint64)intervalMs * 1000000u;
    // Stored before the task runs so that its first tick reaches the callback.
    m_callback = &callback;
    T_OSW_CTSK ctsk{};
    ctsk.task = &OSTimer::tickTask;
    ctsk.itskpri = 0;
    ctsk.stksz = 512;
    ctsk.name = "TimerThread";
    uint16 id = 0;
    if (oswrap_AcreTsk(&id, &ctsk) != OSWRAP_E_OK) {
        m_callback = nullptr;
        s_intervalNs = 0;
        s_runState = IDLE;
        return TMS_E_FAIL;
    }
    s_taskId = id;
    if (oswrap_StaTsk(id, this) != OSWRAP_E_OK) {
        oswrap_DelTsk(id);
        s_taskId = 0xFFFF;
        m_callback = nullptr;
        s_intervalNs = 0;
        s_runState = IDLE;
        return TMS_E_FAIL;
    }
    return HLIB_OK;
}

uint32 OSTimer::stop() {
    while (s_runState.load() == STARTING) oswrap_WaiTsk(1);
    uint32 expected = RUNNING;
    if (!s_runState.compare_exchange_strong(expected, STOP_ASKED)) return TMS_E_FAIL;
    {
        // The tick task may sleep without a deadline.
        std::lock_guard<std::mutex> lock(m_planMutex);
        m_planCond.notify_all();
    }
    while (s_runState.load() != STOPPED) oswrap_WaiTsk(10);
    oswrap_DelTsk(s_taskId.load());
    s_taskId = 0xFFFF;
    s_intervalNs = 0;
    m_callback = nullptr;
    // The tick source may be started again.
    s_runState = IDLE;
    return HLIB_OK;
}

uint32 OSTimer::onOSTimer() {
    if (IOSTimerCallback* cb = m_callback.load()) cb->onOSTimer();
    return HLIB_OK;
}

void OSTimer::plan(int64_t wantedNs) {
    uint16 self = 0;
    // Only the callback of a running pass plans, on the tick task.
    if (oswrap_GetTskId(&self) != OSWRAP_E_OK || self != s_taskId.load()) return;
    std::lock_guard<std::mutex> lock(m_planMutex);
    if (!m_inPass) return;
    // A wish made meanwhile by another thread stays when it is earlier.
    m_wantedNs = std::min(m_wantedNs, wantedNs);
    m_planned = true;
}

void OSTimer::planNextTick(uint32 fromMs, uint32 delayMs) { plan(steadyAt(fromMs, delayMs)); }

void OSTimer::planNoTick() { plan(kNever); }

void OSTimer::tickBy(uint32 fromMs, uint32 delayMs) {
    const int64_t wanted = steadyAt(fromMs, delayMs);
    std::lock_guard<std::mutex> lock(m_planMutex);
    if (wanted >= m_wantedNs) return;
    m_wantedNs = wanted;
    if (!m_inPass) m_planCond.notify_all();
}

void OSTimer::sleepToNextTick() {
    std::unique_lock<std::mutex> lock(m_planMutex);
    m_inPass = false;
    // Each tick comes whole intervals after the end of the previous pass.
    const int64_t anchor = steadyNs();
    const int64_t interval = (int64_t)s_intervalNs.load();
    if (!m_planned) m_wantedNs = anchor;
    while (s_runState.load() != STOP_ASKED) {
        const int64_t due = gridTick(anchor, m_wantedNs, interval);
        if (due == kNever) {
            m_planCond.wait(lock);
            continue;
        }
        if (steadyNs() >= due) break;
        m_planCond.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
    }
    m_inPass = true;
    m_planned = false;
    m_wantedNs = kNever;
}

void OSTimer::tickTask(void* arg) {
    OSTimer* self = static_cast<OSTimer*>(arg);
    uint32 expected = STARTING;
    s_runState.compare_exchange_strong(expected, RUNNING);
    {
        std::lock_guard<std::mutex> lock(self->m_planMutex);
        self->m_inPass = true;
        self->m_planned = false;
        self->m_wantedNs = kNever;
    }
    while (s_runState.load() != STOP_ASKED) {
        self->m_ticks.fetch_add(1, std::memory_order_relaxed);
        self->onOSTimer();
        self->sleepToNextTick();
    }
    {
        std::lock_guard<std::mutex> lock(self->m_planMutex);
        self->m_inPass = false;
        self->m_wantedNs = 0;
    }
    s_runState = STOPPED;
}

}  // namespace TMS
