/*
 * Supplies time counts from the wall clock, sleeping and yielding, millisecond timers and atomic
 * operations on plain words. The timers live in the caller's structure and have no thread behind
 * them: a start stores the current count, and time passes for them only when a check call compares
 * it with a new one. Their state field decides which calls are accepted, so a timer must be
 * initialised before its first start.
 */
#include <errno.h>
#include <sched.h>
#include <sys/time.h>
#include <time.h>

#include "oswrap.h"
#include "oswrap_private.h"

// The sum is made in 64 bits and cut to 32, so the count wraps about every 49.7 days: 4294968 s
// gives 4294968000, stored as 704.
extern "C" uint32 oswrap_Get1msCount(uint32* count) {
    if (count == nullptr) return OSWRAP_E_OK;
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        *count = 0;
        return OSWRAP_E_OK;
    }
    // Follows the wall clock on purpose: the count jumps when the system time is set.
    *count = static_cast<uint32>(static_cast<uint64>(tv.tv_sec) * 1000u + static_cast<uint64>(tv.tv_usec) / 1000u);
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_Get1usCount(uint32* seconds, uint32* microseconds) {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        tv.tv_sec = 0;
        tv.tv_usec = 0;
    }
    if (seconds != nullptr) *seconds = static_cast<uint32>(tv.tv_sec);
    if (microseconds != nullptr) *microseconds = static_cast<uint32>(tv.tv_usec);
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_WaiTsk(uint32 ms) {
    if (ms == 0) {
        sched_yield();
        return OSWRAP_E_OK;
    }
    struct timespec left;
    left.tv_sec = ms / 1000u;
    // nanosleep needs a nanosecond part below one second, hence the split: 2500 ms becomes 2 s and
    // 500000000 ns.
    left.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    // When a signal interrupts the sleep, nanosleep writes the remaining time to left, so the next
    // round sleeps only the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_yield(void) {
    sched_yield();
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_CnvSysClk(uint32 ticks) { return ticks; }
extern "C" uint32 oswrap_CnvSysClkToMsec(uint32 ticks) { return ticks; }
extern "C" uint32 oswrap_VsysClk(void) { return OSWRAP_E_NOSPT; }
extern "C" uint32 oswrap_RefSys(void) { return OSWRAP_E_NOSPT; }
extern "C" uint32 oswrap_RotRdq(void) { return OSWRAP_E_OK; }

// Millisecond timers

namespace oswrap_detail {

std::atomic<uint32 (*)()> timerClock{nullptr};

}  // namespace oswrap_detail

namespace {

uint32 nowMs() {
    if (auto clock = oswrap_detail::timerClock.load(std::memory_order_relaxed)) return clock();
    uint32 count = 0;
    (void)oswrap_Get1msCount(&count);
    return count;
}

}  // namespace

extern "C" uint32 oswrap_svcInitTimerMs(T_OSW_TIMER_MS* timer) {
    if (timer == nullptr) return OSWRAP_E_PAR;
    timer->state = OSWRAP_TIMER_STOP;
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_svcStopTimerMs(T_OSW_TIMER_MS* timer) { return oswrap_svcInitTimerMs(timer); }

extern "C" uint32 oswrap_svcStartOneshotTimerMs(T_OSW_TIMER_MS* timer, uint32 ms) {
    if (timer == nullptr) return OSWRAP_E_PAR;
    // A one-shot or expired timer may be started again directly, but a free-running one must be
    // stopped first.
    if (timer->state == OSWRAP_TIMER_FREERUN) return OSWRAP_E_OBJ;
    timer->start = nowMs();
    timer->duration = ms;
    timer->state = OSWRAP_TIMER_ONESHOT;
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_svcCheckOneshotTimerMs(T_OSW_TIMER_MS* timer) {
    if (timer == nullptr) return OSWRAP_E_PAR;
    if (timer->state == OSWRAP_TIMER_EXPIRED) return OSWRAP_TIMEUP;
    if (timer->state != OSWRAP_TIMER_ONESHOT) return OSWRAP_E_OBJ;
    uint32 const count = nowMs();
    uint32 elapsed = count - timer->start;
    if (count < timer->start && timer->duration > elapsed) {
        // The 32-bit count wrapped: continue from here with what is left.
        timer->start = count;
        // With start 4294967000, duration 1000 and count 204, elapsed is 500. Start becomes 204
        // and duration 500, so the timer ends at count 704.
        timer->duration -= elapsed;
        elapsed = 0;
    }
    if (elapsed < timer->duration) return OSWRAP_E_OK;
    timer->state = OSWRAP_TIMER_EXPIRED;
    return OSWRAP_TIMEUP;
}

extern "C" uint32 oswrap_svcStartFreerunTimerMs(T_OSW_TIMER_MS* timer) {
    if (timer == nullptr) return OSWRAP_E_PAR;
    if (timer->state == OSWRAP_TIMER_ONESHOT || timer->state == OSWRAP_TIMER_EXPIRED) return OSWRAP_E_OBJ;
    timer->start = nowMs();
    timer->state = OSWRAP_TIMER_FREERUN;
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_svcWatchFreerunTimerMs(T_OSW_TIMER_MS* timer, uint32* elapsed, uint32 limit) {
    if (timer == nullptr) return OSWRAP_E_PAR;
    if (timer->state != OSWRAP_TIMER_FREERUN) {
        if (elapsed != nullptr) *elapsed = 0;
        return OSWRAP_E_OBJ;
    }
    // Unsigned subtraction stays right across one wrap: start 4294967290 and count 10 give 16. The
    // timer is not changed and runs on.
    uint32 const e = nowMs() - timer->start;
    if (elapsed != nullptr) *elapsed = e;
    return e >= limit ? OSWRAP_TIMEUP : OSWRAP_E_OK;
}

extern "C" uint32 oswrap_svcIsActiveTimerMs(T_OSW_TIMER_MS const* timer) {
    if (timer == nullptr) return OSWRAP_E_PAR;
    // An expired one-shot timer still counts as active until it is stopped.
    return timer->state != OSWRAP_TIMER_STOP ? OSWRAP_E_OK : OSWRAP_E_OBJ;
}

// Atomics

extern "C" uint32 oswrap_InterlockedCompareExchange(uint32* target, uint32 value, uint32 expected) {
    // On a mismatch the builtin writes the current value into expected, so the old value is
    // returned either way. A target of 7 with expected 5 stays 7 and gives 7.
    __atomic_compare_exchange_n(target, &expected, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

// Returns the value before the step: 4 becomes 5 and the call gives 4.
extern "C" uint32 oswrap_InterlockedIncrement(uint32* target) { return __atomic_fetch_add(target, 1u, __ATOMIC_SEQ_CST); }

extern "C" uint32 oswrap_InterlockedDecrement(uint32* target) { return __atomic_fetch_sub(target, 1u, __ATOMIC_SEQ_CST); }

extern "C" uint32 oswrap_InterlockedExchange(uint32* target, uint32 value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
