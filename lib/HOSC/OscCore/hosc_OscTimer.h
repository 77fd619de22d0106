// One-shot millisecond timer of the OSC server library over the kernel layer's timer records.
#ifndef HOSC_OSCTIMER_H
#define HOSC_OSCTIMER_H

#include "hlib_defs.h"
#include "oswrap.h"

namespace HOSC {

class OscTimer {
public:
    OscTimer();
    OscTimer(const OscTimer& other) = default;
    OscTimer& operator=(const OscTimer& other) = default;
    virtual ~OscTimer() {}

    // 0, or 0x80000000 when the kernel layer refuses.
    uint32 start(uint32 ms);
    uint32 stop();
    // True once the duration has passed since start, until the next start or stop.
    bool isExpired() const;
    // False only for a timer never started, or stopped.
    bool isActive() const;

private:
    // Checking a one-shot record latches its expiry into it.
    mutable T_OSW_TIMER_MS m_timer;
};

}  // namespace HOSC

#endif  // HOSC_OSCTIMER_H
