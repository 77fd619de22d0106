// A panel switch that sets a parameter to a stored value, or toggles a two-state parameter.
#ifndef KRVINCMDDIRECTVALUELUXSWITCH_H
#define KRVINCMDDIRECTVALUELUXSWITCH_H

#include "KRVInCmdDirectValue.h"
#include "functrigger_AbstractInputCommandFactory.h"
#include "hlib_defs.h"

namespace KRV {

// The stored value keeps the type it was read with.
class KRVInCmdDirectValueLUXSwitch : public KRVInCmdDirectValue {
public:
    uint32 onTriggerEvent(int step) override;
    // The switch editor's lamp.
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;
};

class KRVInCmdDirectValueLUXSwitchFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdDirectValueLUXSwitchFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDDIRECTVALUELUXSWITCH_H
