#include "preset_PresetFacadeNull.h"

#include "pdb_ParameterDBNULL.h"

namespace KRV {

PresetFacadeNull& PresetFacadeNull::getNullObject() {
    // Never destroyed: threads may still hold it while the process ends.
    static PresetFacadeNull* const null = new PresetFacadeNull;
    return *null;
}

PDB::IParameterDB& PresetFacadeNull::presetInfo(uint32) {
    return PDB::ParameterDBNULL::getNullObject();
}

PDB::IParameterDB const& PresetFacadeNull::presetInfo(uint32) const {
    return PDB::ParameterDBNULL::getNullObject();
}

PDB::PresetContentsList const& PresetFacadeNull::contentsList() const {
    static PDB::PresetContentsList const* const empty = new PDB::PresetContentsList;
    return *empty;
}

} // namespace KRV
