/*
 * Looks up port rules by name in BASALT and wakes the DeviceControl thread with an event that
 * names no node.
 */
#include "logic_Helper.h"

#include "common_BasaltExpression.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

namespace LogicCtrl {

const Expression::IExpression* logic_GetExpression(const char* name) { return BASALT::getExpression(name); }

uint32 logic_Trigger(const ILogicComponent&) {
    (void)TMS::getThreadByName("DeviceControl").sendEvent(kLogicTriggerEvent);
    return HLIB_OK;
}

}  // namespace LogicCtrl
