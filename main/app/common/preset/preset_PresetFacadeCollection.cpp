/*
 * Keeps a list of facade pointers under one reader/writer lock, looks facades up by id and type,
 * and passes periodic work on to each entry in the order added. Because only pointers are kept, a
 * facade has to be removed before it is destroyed.
 */
#include "preset_PresetFacadeCollection.h"

#include "preset_PresetFacadeNull.h"

#include <algorithm>

namespace KRV {

PresetFacadeCollection& PresetFacadeCollection::getInstance() {
    static PresetFacadeCollection instance;
    return instance;
}

PresetFacadeCollection::PresetFacadeCollection() {}

PresetFacadeCollection::~PresetFacadeCollection() {}

// The lock covers only the search; the returned reference is used without it, so the facade has to
// outlive that use.
IPresetFacade& PresetFacadeCollection::get(uint32 componentId, std::string const& presetType) const {
    PDB::MutexReadLocker guard(m_lock);
    for (IPresetFacade* facade : m_facades) {
        if (facade->componentId() == componentId && facade->presetType() == presetType) {
            return *facade;
        }
    }
    return PresetFacadeNull::getNullObject();
}

uint32 PresetFacadeCollection::add(IPresetFacade& facade) {
    PDB::MutexWriteLocker guard(m_lock);
    m_facades.push_back(&facade);
    return 0;
}

uint32 PresetFacadeCollection::remove(IPresetFacade& facade) {
    PDB::MutexWriteLocker guard(m_lock);
    // With entries A, B, A, removing A leaves only B; removing a facade not held changes nothing.
    m_facades.erase(std::remove(m_facades.begin(), m_facades.end(), &facade), m_facades.end());
    return 0;
}

// Holds the write lock for the whole pass, so lookups and changes to the list wait until it ends.
// One facade's failure neither stops the pass nor shows in the result.
uint32 PresetFacadeCollection::startCheck() {
    PDB::MutexWriteLocker guard(m_lock);
    for (IPresetFacade* facade : m_facades) {
        (void)facade->startCheck();
    }
    return 0;
}

uint32 PresetFacadeCollection::stopCheck() {
    PDB::MutexWriteLocker guard(m_lock);
    for (IPresetFacade* facade : m_facades) {
        (void)facade->stopCheck();
    }
    return 0;
}

uint32 PresetFacadeCollection::cyclicCheck() {
    PDB::MutexWriteLocker guard(m_lock);
    for (IPresetFacade* facade : m_facades) {
        (void)facade->cyclicCheck();
    }
    return 0;
}

uint32 PresetFacadeCollection::refresh() {
    PDB::MutexWriteLocker guard(m_lock);
    for (IPresetFacade* facade : m_facades) {
        (void)facade->refresh();
    }
    return 0;
}

uint32 PresetFacadeCollection::printDebug() const {
    PDB::MutexReadLocker guard(m_lock);
    for (IPresetFacade const* facade : m_facades) {
        (void)facade->printDebug();
    }
    return 0;
}

// Counts entries, so a facade added twice counts twice.
uint32 PresetFacadeCollection::size() const {
    PDB::MutexReadLocker guard(m_lock);
    return static_cast<uint32>(m_facades.size());
}

} // namespace KRV
