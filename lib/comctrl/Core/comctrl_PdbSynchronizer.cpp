#include "comctrl_PdbSynchronizer.h"

#include "comctrl_Defs.h"

namespace ComControl {

uint32 PdbSynchronizer::initialize(bool serverSide, IUnitComponentObserver& observer) {
    bindUnit(serverSide, observer);
    return COMCTRL_OK;
}
uint32 PdbSynchronizer::setFacade(unsigned, unsigned, unsigned) { return COMCTRL_E_CLOSED; }
uint32 PdbSynchronizer::extendBufferSize() { return COMCTRL_E_CLOSED; }
uint32 PdbSynchronizer::setSyncFilter(const std::vector<std::pair<unsigned, unsigned>>&) { return COMCTRL_E_CLOSED; }
uint32 PdbSynchronizer::synchronize(bool) { return COMCTRL_E_CLOSED; }
uint32 PdbSynchronizer::asynchronize() { return COMCTRL_E_CLOSED; }
uint32 PdbSynchronizer::notify() { return COMCTRL_E_CLOSED; }

}  // namespace ComControl
