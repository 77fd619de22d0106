/*
 * Reports whether any element of the GPI input lock parameter is set. The state is recomputed by
 * scanning the whole parameter, not by tracking single changes, so unlocking one port keeps it
 * true while another is still locked.
 */
#include "KRVOutCmdLocked.h"

#include "pdb_ParameterInfo.h"

#include <new>

namespace KRV {

namespace {
constexpr const char* kSource = "main/app/common/functrigger/KRVOutCmdLocked";
} // namespace

KRVOutCmdLocked::KRVOutCmdLocked() : KRVOutCmdStateWatch(kSource, "KRVOutCmdLocked", true) {}

uint32 KRVOutCmdLocked::initialize(PDB::ParameterDBCollection* collection,
                                   FuncTrigger::IOutputCommandEventListener* listener) {
    setUp(collection, "Setup", 0, "GPIInput/Locked", listener);
    return HLIB_OK;
}

bool KRVOutCmdLocked::state(PDB::IParameterDB& db) const {
    // The loop bounds come from the parameter's own description, so they follow its size; a
    // dimension of 0 yields false.
    const PDB::ParameterInfo& info = db.paramInfo(m_address);
    for (uint32 x = 0; x < info.xSize(); ++x) {
        for (uint32 y = 0; y < info.ySize(); ++y) {
            if (db.getUInt32(m_address, x, y, nullptr, 0, nullptr) != 0)
                return true;
        }
    }
    return false;
}

bool KRVOutCmdLocked::fires(bool was, bool now, const FuncTrigger::OutPortInfo&) const {
    // Locking a second port while the first is still locked leaves both states true and fires
    // nothing.
    return now && !was;
}

KRVOutCmdLockedFactory::KRVOutCmdLockedFactory() : AbstractOutputCommandFactory(nullptr, 0) {}

FuncTrigger::IOutputCommand*
KRVOutCmdLockedFactory::createInstanceImpl(uint32, uint32,
                                           FuncTrigger::IOutputCommandEventListener* listener) {
    KRVOutCmdLocked* command = new (std::nothrow) KRVOutCmdLocked();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, listener);
    return command;
}

} // namespace KRV
