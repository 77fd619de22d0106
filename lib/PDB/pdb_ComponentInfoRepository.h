// The process-wide registry of component types, by the tag name_version.
#ifndef PDB_COMPONENTINFOREPOSITORY_H
#define PDB_COMPONENTINFOREPOSITORY_H

#include "hlib_defs.h"
#include "pdb_ComponentInfo.h"

#include <map>
#include <string>

namespace PDB {

class ComponentInfoRepository {
public:
    static ComponentInfoRepository& singleton();

    virtual ~ComponentInfoRepository() {}

    std::string makeTag(std::string const& name, uint32 version) const;
    // PDB_E_ARG for a type without addresses, PDB_E_DUPLICATE (the first stays) for a taken tag.
    uint32 addComponentInfo(ComponentInfo const& info);
    // The shared empty type when the tag is not stored.
    ComponentInfo const& getComponentInfo(std::string const& name, uint32 version) const;
    uint32 clear();

private:
    ComponentInfoRepository() {}

    std::map<std::string, ComponentInfo> m_types;
};

ComponentInfoRepository& getComponentInfoRepository();

}  // namespace PDB

#endif  // PDB_COMPONENTINFOREPOSITORY_H
