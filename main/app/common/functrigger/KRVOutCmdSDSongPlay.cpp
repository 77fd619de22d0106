/*
 * Ties an output port to the song player's "Status" by giving the shared state watch its
 * particulars: the address to follow, which status counts as on, and which edge fires an event.
 * The base class receives the changes, keeps the last state and calls the listener. The factory
 * builds a command and binds it to the global collection.
 */
#include "KRVOutCmdSDSongPlay.h"

#include "prmset_KRVSDPlayFacade.h"

#include <new>

namespace KRV {

namespace {
constexpr const char* kSource = "main/app/common/functrigger/KRVOutCmdSDSongPlay";
} // namespace

KRVOutCmdSDSongPlay::KRVOutCmdSDSongPlay() : KRVOutCmdStateWatch(kSource, "KRVOutCmdSDSongPlay", false) {}

uint32 KRVOutCmdSDSongPlay::initialize(PDB::ParameterDBCollection* collection,
                                       FuncTrigger::IOutputCommandEventListener* listener) {
    setUp(collection, "Component", BASALT::KRVSDPlayFacade::kSongPlayerUniqId, "Status", listener);
    return HLIB_OK;
}

bool KRVOutCmdSDSongPlay::state(PDB::IParameterDB& db) const {
    return db.getUInt32(m_address, 0, 0, nullptr, 0, nullptr) == BASALT::KRVSDPlayFacade::STATUS_PLAY;
}

// With the direction clear, a status going from 0 to 1 fires; with it set, 1 to 0 does. Going from
// 2 to 3 leaves was and now both false, so neither direction fires.
bool KRVOutCmdSDSongPlay::fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const {
    return port.direction ? was && !now : now && !was;
}

KRVOutCmdSDSongPlayFactory::KRVOutCmdSDSongPlayFactory() : AbstractOutputCommandFactory(nullptr, 0) {}

FuncTrigger::IOutputCommand*
KRVOutCmdSDSongPlayFactory::createInstanceImpl(uint32, uint32,
                                               FuncTrigger::IOutputCommandEventListener* listener) {
    // The non-throwing new turns a lack of memory into a null return instead of an exception.
    KRVOutCmdSDSongPlay* command = new (std::nothrow) KRVOutCmdSDSongPlay();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, listener);
    return command;
}

} // namespace KRV
