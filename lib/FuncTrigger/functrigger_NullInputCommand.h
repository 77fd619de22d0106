// The command of an empty input port.
#ifndef FUNCTRIGGER_NULLINPUTCOMMAND_H
#define FUNCTRIGGER_NULLINPUTCOMMAND_H

#include "functrigger_IInputCommand.h"

namespace FuncTrigger {

// Accepts no trigger type, so a list never places it in a port; every call fails (0x80000000),
// toIndicator after zeroing the colours.
class NullInputCommand : public IInputCommand {
public:
    // Made on first use and never destroyed.
    static NullInputCommand& singleton();

    bool acceptTriggerType(TriggerType type) const override;
    bool isActiveOnLock() const override;
    uint32 onTriggerActiveState(bool active) override;
    uint32 onTriggerEvent(int value) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    uint32 toIndicator(TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    NullInputCommand() = default;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_NULLINPUTCOMMAND_H
