#include "comctrl_DirectorySynchronizer.h"

#include "comctrl_Defs.h"

#include <new>

namespace ComControl {

DirectorySynchronizer::~DirectorySynchronizer() {
    delete[] m_sending;
    delete[] m_receiving;
}

uint32 DirectorySynchronizer::initialize(bool serverSide, IUnitComponentObserver& observer, int id,
                                         unsigned count) {
    if (count == 0) return COMCTRL_E_ARG;
    if (m_sending != nullptr) return COMCTRL_E_CLOSED;
    FileTransferer* sending = new (std::nothrow) FileTransferer[count];
    FileTransferer* receiving = sending != nullptr ? new (std::nothrow) FileTransferer[count] : nullptr;
    if (receiving == nullptr) {
        delete[] sending;
        return COMCTRL_E_NOMEM;
    }
    bindUnit(serverSide, observer);
    for (unsigned k = 0; k < count; ++k) {
        (void)sending[k].initialize(serverSide, observer, id);
        (void)receiving[k].initialize(serverSide, observer, id);
    }
    m_sending = sending;
    m_receiving = receiving;
    m_count = count;
    return COMCTRL_OK;
}

uint32 DirectorySynchronizer::registDirectory(const char*, const char*, unsigned, unsigned, bool, IDirSyncStrategy*,
                                              IVDirFactory*) {
    return COMCTRL_E_CLOSED;
}
uint32 DirectorySynchronizer::setUsage(const char*) { return COMCTRL_E_CLOSED; }
uint32 DirectorySynchronizer::start(bool) { return COMCTRL_E_CLOSED; }
uint32 DirectorySynchronizer::stop() { return COMCTRL_E_CLOSED; }
unsigned DirectorySynchronizer::getRequestedFileNum(bool) const { return 0; }
uint32 DirectorySynchronizer::getTransferringFileInfo(const char**, bool*, unsigned*, unsigned*) const {
    return COMCTRL_E_CLOSED;
}
uint32 DirectorySynchronizer::periodicHandle(unsigned) { return COMCTRL_E_CLOSED; }

FileTransferer* DirectorySynchronizer::transferer(E_DUPLEX_DIRECTION d, unsigned k) {
    if (k >= m_count) return nullptr;
    if (d == DUPLEX_SEND) return m_sending != nullptr ? &m_sending[k] : nullptr;
    if (d == DUPLEX_RECEIVE) return m_receiving != nullptr ? &m_receiving[k] : nullptr;
    return nullptr;
}

}  // namespace ComControl
