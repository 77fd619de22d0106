// One-shot millisecond timer of the text control protocol over the kernel layer's timer records.
#ifndef SCP_SCPTIMER_H
#define SCP_SCPTIMER_H

#include "hlib_defs.h"
#include "oswrap.h"

namespace SCP {

class ScpTimer {
public:
    ScpTimer();
    virtual ~ScpTimer() {}

    // 0, or 0x80000000 when the clock or the timer record refuses.
    HLIB_NODISCARD uint32 start(unsigned int ms);
    uint32 stop();
    // True once the duration has passed, until the next start or stop.
    bool isExpired() const;
    // True from start to stop, running or expired.
    bool isActive() const;

private:
    // Checking a one-shot record latches its expiry into it.
    mutable T_OSW_TIMER_MS m_timer;
};

}  // namespace SCP

#endif  // SCP_SCPTIMER_H
