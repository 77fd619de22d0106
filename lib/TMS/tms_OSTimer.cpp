#include "tms_OSTimer.h"

#include "oswrap.h"
#include "tms_Defs.h"

#include <cerrno>
#include <ctime>

namespace TMS {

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

void OSTimer::tickTask(void* arg) {
    OSTimer* self = static_cast<OSTimer*>(arg);
    uint32 expected = STARTING;
    s_runState.compare_exchange_strong(expected, RUNNING);
    bool slept = true;
    while (s_runState.load() != STOP_ASKED) {
        if (slept) self->onOSTimer();
        uint64 ns = s_intervalNs.load();
        timespec ts{(time_t)(ns / 1000000000u), (long)(ns % 1000000000u)};
        slept = nanosleep(&ts, nullptr) == 0;
    }
    s_runState = STOPPED;
}

}  // namespace TMS
