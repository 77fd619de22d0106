// Stops the storage card's player (a stop that is not forced, not a pause).
#ifndef KRVINCMDSDPLAYPAUSE_H
#define KRVINCMDSDPLAYPAUSE_H

#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_defs.h"

namespace KRV {

// The factor is the sole state and no trigger handler changes it, so one instance can serve any
// number of events.
class KRVInCmdSDPlayPause : public FuncTrigger::IInputCommand {
public:
    KRVInCmdSDPlayPause();

    // Call before the first event; until then a stop goes out with the constructor's
    // kDirectFactor.
    uint32 initialize(uint8 factor);

    // Events only.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return false; }
    uint32 onTriggerActiveState(bool active) override;
    // The step is ignored: 1 and -3 each request one stop.
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    uint8 m_factor;
};

class KRVInCmdSDPlayPauseFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdSDPlayPauseFactory();
    // The caller receives the new object as a raw pointer; the factory keeps no reference to it.
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDSDPLAYPAUSE_H
