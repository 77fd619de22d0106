// Stand-in for the parameter-memory synchronizer until the device-control broker's issue
// replaces it: the interface the unit calls, every operation answering 0x8000000B. Nothing in
// this system selects parameter-memory synchronizers.
#ifndef COMCTRL_MMSSYNCHRONIZER_H
#define COMCTRL_MMSSYNCHRONIZER_H

#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"

namespace DeviceControl {
class IFacade;
}

namespace ComControl {

enum MMSSyncStatus : unsigned { MMS_SYNC_STATUS_NONE = 0 };

class MmsSynchronizer final : public UnitComponent {
public:
    uint32 initialize(bool serverSide, IUnitComponentObserver& observer);
    uint32 setFacade(const char* name, DeviceControl::IFacade* facade, const void* filter, unsigned filterSize,
                     unsigned userId);
    [[nodiscard]] DeviceControl::IFacade* getFacade() const { return nullptr; }
    uint32 synchronize(bool fromTarget);
    uint32 synchronizeWithoutDump();
    uint32 asynchronize();
    uint32 analyze();
    uint32 transferAllParam();
    uint32 notify();
    [[nodiscard]] MMSSyncStatus syncStatus() const { return MMS_SYNC_STATUS_NONE; }
    [[nodiscard]] uint32 isTargetMatched() const { return 0; }
    [[nodiscard]] const char* name() const { return ""; }
};

}  // namespace ComControl

#endif  // COMCTRL_MMSSYNCHRONIZER_H
