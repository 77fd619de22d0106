/*
 * Answers for a component that does not exist: getters with outputs clear or zero them and report
 * PDB_E_STATE, and those with a factor set it to 255.
 */
#include "pdb_ComponentNULL.h"

#include "pdb_ParameterArrayNULL.h"

namespace PDB {

namespace {

// Shared by the four typed getters, whose return value alone cannot show a failure, as 0 or false
// could be a real value. Both outputs are optional, so each pointer is tested.
template <typename T> T answerNothing(uint8* factorOut, uint32* resultOut) {
    if (factorOut != nullptr) {
        *factorOut = 255;
    }
    if (resultOut != nullptr) {
        *resultOut = PDB_E_STATE;
    }
    return T(0);
}

}  // namespace

ComponentNULL& ComponentNULL::getNullObject() {
    // Never deleted, so references handed out earlier stay valid until the process ends.
    static ComponentNULL* const instance = new ComponentNULL();
    return *instance;
}

IParameterArray const& ComponentNULL::paramArray(uint32) const {
    return ParameterArrayNULL::getNullObject();
}

uint32 ComponentNULL::getVariant(HVariant& out, uint32, uint32, uint32, uint8* factorOut, uint32) const {
    // Clearing keeps a caller from reading an old value left in out.
    out.clear();
    if (factorOut != nullptr) {
        *factorOut = 255;
    }
    return PDB_E_STATE;
}

uint32 ComponentNULL::getUInt32(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const {
    return answerNothing<uint32>(factorOut, resultOut);
}

int32 ComponentNULL::getSInt32(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const {
    return answerNothing<int32>(factorOut, resultOut);
}

float ComponentNULL::getFloat(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const {
    return answerNothing<float>(factorOut, resultOut);
}

bool ComponentNULL::getBool(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const {
    return answerNothing<bool>(factorOut, resultOut);
}

uint32 ComponentNULL::getDefault(HVariant& out, uint32, uint32, uint32) const {
    out.clear();
    return PDB_E_STATE;
}

uint32 ComponentNULL::getRange(HVariant& min, HVariant& max, uint32, uint32, uint32) const {
    min.clear();
    max.clear();
    return PDB_E_STATE;
}

}  // namespace PDB
