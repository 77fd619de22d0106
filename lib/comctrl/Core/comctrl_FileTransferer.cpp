#include "comctrl_FileTransferer.h"

#include "comctrl_Defs.h"

namespace ComControl {

uint32 FileTransferer::initialize(bool serverSide, IUnitComponentObserver& observer, int) {
    bindUnit(serverSide, observer);
    return COMCTRL_OK;
}
uint32 FileTransferer::setAccessor(const char*, IFileAccessor*, unsigned) { return COMCTRL_E_CLOSED; }
uint32 FileTransferer::setProgressMonitor(IProgressMonitor*) { return COMCTRL_E_CLOSED; }
uint32 FileTransferer::setUsage(const char*) { return COMCTRL_E_CLOSED; }
uint32 FileTransferer::transfer(bool, const char*) { return COMCTRL_E_CLOSED; }
uint32 FileTransferer::cancel() { return COMCTRL_E_CLOSED; }
uint32 FileTransferer::getProgress(bool* receiving, unsigned* done, unsigned* total) const {
    if (receiving != nullptr) *receiving = false;
    if (done != nullptr) *done = 0;
    if (total != nullptr) *total = 0;
    return COMCTRL_E_CLOSED;
}
uint32 FileTransferer::periodicHandle(unsigned) { return COMCTRL_E_CLOSED; }

}  // namespace ComControl
