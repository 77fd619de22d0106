#include "preset_PresetPool.h"

#include "dbgc_stdapi.h"
#include "fcache_FileAccessor.h"
#include "pdb_ParameterDBNULL.h"

namespace KRV {

PresetPool::PresetPool() : m_capacity(0) {}

PresetPool::~PresetPool() {}

uint32 PresetPool::initialize(char const* name, char const* directory, uint32 capacity) {
    if (name == nullptr || directory == nullptr) {
        return E_FAIL;
    }
    if (HLIB_FAILED(FILECACHE::FileAccessor::makeDir(directory))) {
        return E_FAIL;
    }
    m_name = name;
    m_directory = directory;
    m_capacity = capacity;
    return refresh();
}

uint32 PresetPool::refresh() {
    return 0;
}

uint32 PresetPool::finalize() {
    m_directory.clear();
    return 0;
}

uint32 PresetPool::clean() {
    return 0;
}

uint32 PresetPool::startCheck() {
    return 0;
}

uint32 PresetPool::stopCheck() {
    return 0;
}

uint32 PresetPool::cyclicCheck() {
    return 0;
}

uint32 PresetPool::itemNum() const {
    return 0;
}

uint32 PresetPool::store(std::string const&, PDB::PresetContentsList const&, std::string const&,
                         std::string const&, std::string const&, uint8) {
    return E_FAIL;
}

PDB::PresetData* PresetPool::find(std::string const&) {
    return nullptr;
}

uint32 PresetPool::recall(std::string const&, PDB::UniqId const&, uint8) {
    return E_FAIL;
}

uint32 PresetPool::deletePreset(std::string const&, uint8) {
    return E_FAIL;
}

uint32 PresetPool::erasePresetData(std::string const&) {
    return E_FAIL;
}

uint32 PresetPool::duplicate(std::string const&, std::string const&, std::string const&, std::string const&,
                             uint8) {
    return E_FAIL;
}

bool PresetPool::isExist(std::string const&) const {
    return false;
}

PDB::IParameterDB& PresetPool::presetInfo(std::string const&) {
    return PDB::ParameterDBNULL::getNullObject();
}

PDB::IParameterDB const& PresetPool::presetInfo(std::string const&) const {
    return PDB::ParameterDBNULL::getNullObject();
}

uint32 PresetPool::updatePresetInfo(std::string const&, uint8) {
    return E_FAIL;
}

uint32 PresetPool::printDebugInfo() const {
    (void)dbgPrintf("- PresetNum  : %u\n", itemNum());
    return 0;
}

} // namespace KRV
