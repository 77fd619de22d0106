// Stand-in for the parameter-database synchronizer until its own issue replaces it: the
// interface the unit calls, every operation answering 0x8000000B.
#ifndef COMCTRL_PDBSYNCHRONIZER_H
#define COMCTRL_PDBSYNCHRONIZER_H

#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"

#include <utility>
#include <vector>

namespace ComControl {

enum PDBSyncStatus : unsigned { PDB_SYNC_STATUS_NONE = 0 };

class PdbSynchronizer final : public UnitComponent {
public:
    uint32 initialize(bool serverSide, IUnitComponentObserver& observer);
    uint32 setFacade(unsigned pdbIndex, unsigned subscriberId, unsigned userId);
    uint32 extendBufferSize();
    uint32 setSyncFilter(const std::vector<std::pair<unsigned, unsigned>>& pairs);
    uint32 synchronize(bool fromTarget);
    uint32 asynchronize();
    uint32 notify();
    [[nodiscard]] PDBSyncStatus syncStatus() const { return PDB_SYNC_STATUS_NONE; }
    [[nodiscard]] bool isTargetMatched() const { return false; }
    [[nodiscard]] bool isServer() const { return isServerSide(); }
    // The name of the database it serves (empty while none is bound).
    [[nodiscard]] const char* name() const { return ""; }
};

}  // namespace ComControl

#endif  // COMCTRL_PDBSYNCHRONIZER_H
