// A GPI output that shows whether the storage card's song player is playing.
#ifndef KRVOUTCMDSDSONGPLAY_H
#define KRVOUTCMDSDSONGPLAY_H

#include "KRVOutCmdStateWatch.h"
#include "functrigger_AbstractOutputCommandFactory.h"

namespace KRV {

class KRVOutCmdSDSongPlay : public KRVOutCmdStateWatch {
public:
    KRVOutCmdSDSongPlay();

    // Watches "Status" of the song player in the collection's "Component". 0.
    uint32 initialize(PDB::ParameterDBCollection* collection,
                      FuncTrigger::IOutputCommandEventListener* listener);

protected:
    // "Status" 1 is playing; every other status is not.
    bool state(PDB::IParameterDB& db) const override;
    // Playback starting, or with the direction set, stopping.
    bool fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const override;
};

class KRVOutCmdSDSongPlayFactory : public FuncTrigger::AbstractOutputCommandFactory {
public:
    KRVOutCmdSDSongPlayFactory();
    FuncTrigger::IOutputCommand*
    createInstanceImpl(uint32 portX, uint32 portY,
                       FuncTrigger::IOutputCommandEventListener* listener) override;
};

} // namespace KRV

#endif // KRVOUTCMDSDSONGPLAY_H
