// The facade handed out where no preset facade exists: it changes nothing and answers success.
#ifndef PRESET_PRESETFACADENULL_H
#define PRESET_PRESETFACADENULL_H

#include "preset_IPresetFacade.h"

namespace KRV {

// Lets callers use a lookup result without testing for null. Its zero results look the same as
// real success, so a caller that must know whether a facade exists has to ask isNull.
class PresetFacadeNull : public IPresetFacade {
public:
    // The one shared instance. The caller does not own it, and PresetFacadeFactory::destroy passes
    // over it.
    static PresetFacadeNull& getNullObject();

    bool isNull() const override { return true; }
    uint32 startCheck() override { return 0; }
    uint32 stopCheck() override { return 0; }
    uint32 cyclicCheck() override { return 0; }
    uint32 refresh() override { return 0; }
    uint32 store(uint32, std::string const&, std::string const&, uint8) override { return 0; }
    uint32 update(uint32, uint8) override { return 0; }
    uint32 recall(uint32, uint8) override { return 0; }
    uint32 duplicate(uint32, uint32, std::string const&, std::string const&, uint8) override { return 0; }
    uint32 clear(uint32, uint8) override { return 0; }
    bool isProtect(uint32) const override { return false; }
    uint32 setProtect(uint32, bool, uint8) override { return 0; }
    std::string title(uint32) const override { return std::string(); }
    uint32 setTitle(uint32, std::string const&, uint8) override { return 0; }
    std::string comment(uint32) const override { return std::string(); }
    uint32 setComment(uint32, std::string const&, uint8) override { return 0; }
    uint32 updatePresetInfo(uint32, uint8) override { return 0; }
    // Both overloads answer with the shared null database, whatever the number, so the reference
    // is valid even though no preset stands behind it.
    PDB::IParameterDB& presetInfo(uint32) override;
    PDB::IParameterDB const& presetInfo(uint32) const override;
    // The four lock calls lock nothing. Paired calls around a null facade succeed but exclude no
    // other thread.
    uint32 readLock() const override { return 0; }
    uint32 readUnlock() const override { return 0; }
    uint32 writeLock() override { return 0; }
    uint32 writeUnlock() override { return 0; }
    uint32 componentId() const override { return 0; }
    std::string presetType() const override { return std::string(); }
    PDB::PresetContentsList const& contentsList() const override;
    uint32 printDebug() const override { return 0; }
};

} // namespace KRV

#endif // PRESET_PRESETFACADENULL_H
