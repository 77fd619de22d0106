/*
 * Passes each call straight to the kernel-layer timer record that the constructor initialises;
 * start folds its failure codes into HLIB_E_FAIL, and stop answers HLIB_OK.
 */
#include "scp_ScpTimer.h"

namespace SCP {

ScpTimer::ScpTimer() : m_timer() { (void)oswrap_svcInitTimerMs(&m_timer); }

uint32 ScpTimer::start(unsigned int ms) {
    return HLIB_FAILED(oswrap_svcStartOneshotTimerMs(&m_timer, ms)) ? HLIB_E_FAIL : HLIB_OK;
}

uint32 ScpTimer::stop() {
    (void)oswrap_svcStopTimerMs(&m_timer);
    return HLIB_OK;
}

bool ScpTimer::isExpired() const { return oswrap_svcCheckOneshotTimerMs(&m_timer) == OSWRAP_TIMEUP; }

bool ScpTimer::isActive() const { return oswrap_svcIsActiveTimerMs(&m_timer) == OSWRAP_E_OK; }

}  // namespace SCP
