/*
 * Fills a meter entry and starts its timers, unless the index marks it empty.
 */
#include "hosc_OscMeterSetting.h"

namespace HOSC {

OscMeterSetting::OscMeterSetting(uint32 idx, uint32 ms) : index(idx), interval(0) {
    if (idx == kEmptyIndex) return;
    // Integer division drops the units: 57 is kept as 50, while the timer below starts with 57.
    interval = ms / 10 * 10;
    (void)lifeTimer.start(kLifeMs);
    (void)intervalTimer.start(ms);
}

}  // namespace HOSC
