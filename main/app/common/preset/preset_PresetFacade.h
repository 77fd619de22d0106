// The preset facade of one component and preset type: changes run on the device-control thread
// (other threads post them there), queries under the facade's own reader/writer lock.
#ifndef PRESET_PRESETFACADE_H
#define PRESET_PRESETFACADE_H

#include "hlib_defs.h"
#include "pdb_Mutex.h"
#include "pdb_PresetContentsList.h"
#include "preset_IPresetFacade.h"
#include "preset_PresetConfigData.h"
#include "preset_PresetPool.h"

#include <string>

namespace KRV {

// Ties one component id and preset type to a pool of numbered files. Until initialize succeeds,
// the id and capacity are 0 and the type is empty. It cannot be copied, so the lock and pool
// belong to one object.
class PresetFacade : public IPresetFacade {
public:
    // Returned for a refused message, a missing preset, a failed recall or a failed pool setup;
    // codes from the pool's store, duplicate and delete calls pass through as they are.
    static constexpr uint32 E_FAIL = 0x80000000u;

    PresetFacade();
    ~PresetFacade() override;
    PresetFacade(PresetFacade const&) = delete;
    PresetFacade& operator=(PresetFacade const&) = delete;

    // E_FAIL, and the facade left unconfigured, when the pool cannot be set up.
    HLIB_NODISCARD uint32 initialize(char const* directory, PresetConfigData const& config);
    uint32 finalize();

    // Lets a caller holding only the interface tell this facade from a null one.
    bool isNull() const override { return false; }
    uint32 startCheck() override;
    uint32 stopCheck() override;
    uint32 cyclicCheck() override;
    uint32 refresh() override;
    uint32 store(uint32 n, std::string const& title, std::string const& comment, uint8 factor) override;
    uint32 update(uint32 n, uint8 factor) override;
    uint32 recall(uint32 n, uint8 factor) override;
    uint32 duplicate(uint32 source, uint32 destination, std::string const& title, std::string const& comment,
                     uint8 factor) override;
    uint32 clear(uint32 n, uint8 factor) override;
    bool isProtect(uint32 n) const override;
    uint32 setProtect(uint32 n, bool on, uint8 factor) override;
    std::string title(uint32 n) const override;
    uint32 setTitle(uint32 n, std::string const& title, uint8 factor) override;
    std::string comment(uint32 n) const override;
    uint32 setComment(uint32 n, std::string const& comment, uint8 factor) override;
    uint32 updatePresetInfo(uint32 n, uint8 factor) override;
    PDB::IParameterDB& presetInfo(uint32 n) override;
    PDB::IParameterDB const& presetInfo(uint32 n) const override;
    uint32 readLock() const override;
    uint32 readUnlock() const override;
    uint32 writeLock() override;
    uint32 writeUnlock() override;
    // This and the next two getters take no lock; their values change only in initialize.
    uint32 componentId() const override { return m_componentId; }
    std::string presetType() const override { return m_presetType; }
    PDB::PresetContentsList const& contentsList() const override { return m_contents; }
    uint32 printDebug() const override;

    uint32 capacity() const { return m_capacity; }
    // Read-only access that bypasses m_lock.
    PresetPool const& pool() const { return m_pool; }

    // "%u.krvps": the file of preset n.
    static std::string fileName(uint32 n);

private:
    // Returns the queue's success code, or E_FAIL when the message is refused.
    uint32 post(char const* command, uint32 n, uint8 factor) const;
    std::string infoText(uint32 n, char const* address) const;
    uint32 setInfo(uint32 n, char const* address, HVariant const& value, uint8 factor);

    // Shared by the guards inside the operations and by the public lock methods; update takes it
    // again while already holding it.
    PDB::ReadWriteMutex m_lock;
    uint32 m_componentId;
    std::string m_presetType;
    PDB::PresetContentsList m_contents;
    uint32 m_capacity;
    // Declared last, so it is destroyed first, while the lock and configuration still exist.
    PresetPool m_pool;
};

} // namespace KRV

#endif // PRESET_PRESETFACADE_H
