// A GPI output that shows whether any GPI input port is locked.
#ifndef KRVOUTCMDLOCKED_H
#define KRVOUTCMDLOCKED_H

#include "KRVOutCmdStateWatch.h"
#include "functrigger_AbstractOutputCommandFactory.h"

namespace KRV {

class KRVOutCmdLocked : public KRVOutCmdStateWatch {
public:
    KRVOutCmdLocked();

    // Watches "GPIInput/Locked" of the collection's "Setup". 0.
    uint32 initialize(PDB::ParameterDBCollection* collection,
                      FuncTrigger::IOutputCommandEventListener* listener);

protected:
    // Any element set.
    bool state(PDB::IParameterDB& db) const override;
    // Becoming locked; the direction takes no part.
    bool fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const override;
};

class KRVOutCmdLockedFactory : public FuncTrigger::AbstractOutputCommandFactory {
public:
    KRVOutCmdLockedFactory();
    FuncTrigger::IOutputCommand*
    createInstanceImpl(uint32 portX, uint32 portY,
                       FuncTrigger::IOutputCommandEventListener* listener) override;
};

} // namespace KRV

#endif // KRVOUTCMDLOCKED_H
