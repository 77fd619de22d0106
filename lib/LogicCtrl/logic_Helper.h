// The logic library's ties to the application: port rules by kind name and the wake-up of the
// thread that runs the logic.
#ifndef LOGIC_HELPER_H
#define LOGIC_HELPER_H

#include "expr_IExpression.h"
#include "hlib_defs.h"

namespace LogicCtrl {

class ILogicComponent;

// Local event of the thread "DeviceControl" that asks for a triggered run.
constexpr uint32 kLogicTriggerEvent = 17;

// The application's rule for the name; the default rule for a null, empty or unknown name. Never
// null.
HLIB_NODISCARD const Expression::IExpression* logic_GetExpression(const char* name);

// Raises the triggered-run event in "DeviceControl" (nowhere when no such thread exists); 0. Events
// raised before the thread handles them merge into one.
uint32 logic_Trigger(const ILogicComponent& component);

}  // namespace LogicCtrl

#endif  // LOGIC_HELPER_H
