// What a port of an input source runs: a command driven by active states, events or continuous
// values, with the indicator lamps of the port.
#ifndef FUNCTRIGGER_IINPUTCOMMAND_H
#define FUNCTRIGGER_IINPUTCOMMAND_H

#include "expr_IExpression.h"
#include "functrigger_Types.h"
#include "hlib_defs.h"

namespace FuncTrigger {

// The slot order is fixed.
class IInputCommand {
public:
    virtual ~IInputCommand() {}

    virtual bool acceptTriggerType(TriggerType type) const = 0;
    // Whether the command still acts while the source is locked.
    virtual bool isActiveOnLock() const = 0;
    virtual uint32 onTriggerActiveState(bool active) = 0;
    virtual uint32 onTriggerEvent(int value) = 0;
    virtual uint32 onTriggerContinuousValue(uint32 basisPoints) = 0;
    // Fills count indicator colours for the port's present input.
    virtual uint32 toIndicator(TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                               uint32 count) const = 0;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_IINPUTCOMMAND_H
