/*
 * Wraps one kernel timer record, folding start and stop failures into HLIB_E_FAIL.
 */
#include "hosc_OscTimer.h"

namespace HOSC {

OscTimer::OscTimer() : m_timer() { (void)oswrap_svcInitTimerMs(&m_timer); }

uint32 OscTimer::start(uint32 ms) {
    return HLIB_FAILED(oswrap_svcStartOneshotTimerMs(&m_timer, ms)) ? HLIB_E_FAIL : HLIB_OK;
}

uint32 OscTimer::stop() { return HLIB_FAILED(oswrap_svcStopTimerMs(&m_timer)) ? HLIB_E_FAIL : HLIB_OK; }

// Any status other than OSWRAP_TIMEUP, an error included, reads as not expired.
bool OscTimer::isExpired() const { return oswrap_svcCheckOneshotTimerMs(&m_timer) == OSWRAP_TIMEUP; }

bool OscTimer::isActive() const { return oswrap_svcIsActiveTimerMs(&m_timer) == OSWRAP_E_OK; }

}  // namespace HOSC
