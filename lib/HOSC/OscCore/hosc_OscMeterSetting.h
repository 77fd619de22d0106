// One meter a client receives: its meter index, period and the two timers that drive it.
#ifndef HOSC_OSCMETERSETTING_H
#define HOSC_OSCMETERSETTING_H

#include "hlib_defs.h"
#include "hosc_OscTimer.h"

namespace HOSC {

class OscMeterSetting {
public:
    static constexpr uint32 kEmptyIndex = 0xFFFFFFFFu;
    // An entry not started again within this time is dropped.
    static constexpr uint32 kLifeMs = 10000;

    // An empty entry.
    OscMeterSetting() : index(kEmptyIndex), interval(0) {}
    // Starts the life timer and the interval timer (with the interval as given; later periods
    // use it rounded down to tens).
    OscMeterSetting(uint32 index, uint32 interval);

    uint32 index;
    uint32 interval;  // ms, a multiple of 10
    OscTimer intervalTimer;
    OscTimer lifeTimer;
};

}  // namespace HOSC

#endif  // HOSC_OSCMETERSETTING_H
