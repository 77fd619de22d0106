// Plays a song of the storage card's player.
#ifndef KRVINCMDSDPLAYSELECTPLAY_H
#define KRVINCMDSDPLAYSELECTPLAY_H

#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_defs.h"

namespace KRV {

class KRVInCmdSDPlaySelectPlay : public FuncTrigger::IInputCommand {
public:
    KRVInCmdSDPlaySelectPlay();

    uint32 initialize(uint32 songNumber, uint8 factor);

    // Active states and events.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return false; }
    // Becoming active plays the song; song 0 plays nothing (0x80000000).
    uint32 onTriggerActiveState(bool active) override;
    // As becoming active.
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    uint32 m_songNumber;
    uint8 m_factor;
};

class KRVInCmdSDPlaySelectPlayFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdSDPlaySelectPlayFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDSDPLAYSELECTPLAY_H
