/*
 * Stores component types in one map, keyed by a tag built from name and version, behind a single
 * shared instance.
 */
#include "pdb_ComponentInfoRepository.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_ComponentInfoRepository";

}  // namespace

ComponentInfoRepository& ComponentInfoRepository::singleton() {
    static ComponentInfoRepository instance;
    return instance;
}

ComponentInfoRepository& getComponentInfoRepository() {
    return ComponentInfoRepository::singleton();
}

std::string ComponentInfoRepository::makeTag(std::string const& name, uint32 version) const {
    // The version is digits only, so the last underscore splits the tag unambiguously: "A_1" with
    // 2 gives "A_1_2".
    return name + "_" + std::to_string(version);
}

uint32 ComponentInfoRepository::addComponentInfo(ComponentInfo const& info) {
    if (!info.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (!m_types.emplace(makeTag(info.name(), info.version()), info).second) {
        return PDB_E_DUPLICATE;
    }
    return PDB_OK;
}

// Returns a reference into the map when found; further additions leave it valid, clear() does not.
ComponentInfo const& ComponentInfoRepository::getComponentInfo(std::string const& name, uint32 version) const {
    auto const found = m_types.find(makeTag(name, version));
    return found != m_types.end() ? found->second : ComponentInfo::getEmptyObject();
}

uint32 ComponentInfoRepository::clear() {
    m_types.clear();
    return PDB_OK;
}

}  // namespace PDB
