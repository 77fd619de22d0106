/*
 * Answers for an array that does not exist: value reads clear their outputs and report PDB_OK,
 * while export and the position look-up give zeros with PDB_E_NULLOBJECT.
 */
#include "pdb_ParameterArrayNULL.h"

namespace PDB {

ParameterArrayNULL& ParameterArrayNULL::getNullObject() {
    // Created on first use, once even when threads race, and not deleted, so the reference still
    // holds while other statics are destroyed at exit.
    static ParameterArrayNULL* const instance = new ParameterArrayNULL();
    return *instance;
}

ParameterInfo const& ParameterArrayNULL::paramInfo() const {
    return ParameterInfo::getEmptyObject();
}

IRawArray const& ParameterArrayNULL::params() const {
    return RawArrayNull::getNullObject();
}

uint32 ParameterArrayNULL::getVariant(HVariant& out, uint32, uint32, uint8* factorOut, uint32) const {
    out.clear();
    if (factorOut != nullptr) {
        *factorOut = 255;
    }
    return PDB_OK;
}

uint32 ParameterArrayNULL::getDefault(HVariant& out, uint32, uint32) const {
    out.clear();
    return PDB_OK;
}

uint32 ParameterArrayNULL::getRange(HVariant& min, HVariant& max, uint32, uint32) const {
    min.clear();
    max.clear();
    return PDB_OK;
}

uint32 ParameterArrayNULL::exportData(void*, uint32, uint32& written) const {
    written = 0;
    return PDB_E_NULLOBJECT;
}

uint32 ParameterArrayNULL::posToXY(uint32& x, uint32& y, uint32) const {
    x = 0;
    y = 0;
    return PDB_E_NULLOBJECT;
}

}  // namespace PDB
