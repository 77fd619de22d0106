#include "comctrl_MmsSynchronizer.h"

#include "comctrl_Defs.h"

namespace ComControl {

uint32 MmsSynchronizer::initialize(bool serverSide, IUnitComponentObserver& observer) {
    bindUnit(serverSide, observer);
    return COMCTRL_OK;
}
uint32 MmsSynchronizer::setFacade(const char*, DeviceControl::IFacade*, const void*, unsigned, unsigned) {
    return COMCTRL_E_CLOSED;
}
uint32 MmsSynchronizer::synchronize(bool) { return COMCTRL_E_CLOSED; }
uint32 MmsSynchronizer::synchronizeWithoutDump() { return COMCTRL_E_CLOSED; }
uint32 MmsSynchronizer::asynchronize() { return COMCTRL_E_CLOSED; }
uint32 MmsSynchronizer::analyze() { return COMCTRL_E_CLOSED; }
uint32 MmsSynchronizer::transferAllParam() { return COMCTRL_E_CLOSED; }
uint32 MmsSynchronizer::notify() { return COMCTRL_E_CLOSED; }

}  // namespace ComControl
