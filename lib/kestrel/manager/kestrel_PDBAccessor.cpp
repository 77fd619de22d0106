/*
 * Forwards one component's parameter reads and writes to the parameter database, supplying the
 * component index each time. Numeric reads pass the database's answer through, while text and
 * binary reads go through an HVariant and copy only a value of the matching type. Writes carry
 * writeFactor() and have their result reduced by writeResult. The database is held by pointer and
 * must outlive the accessor.
 */
#include "kestrel_PDBAccessor.h"

#include "hlib_HVariant.h"
#include "hlib_string.h"
#include "kestrel_ConvertPDBValue.h"
#include "pdb_ComponentInfo.h"

#include <cstring>

namespace KESTREL {

namespace {

// Success codes other than 0 become HLIB_OK, and the particular failure code is lost.
uint32 writeResult(uint32 r) {
    return HLIB_FAILED(r) ? HLIB_E_FAIL : HLIB_OK;
}

} // namespace

uint32 PDBAccessor::getParamUInt32(uint32 a, uint32 x, uint32 y) {
    return m_db->getUInt32(m_componentIndex, a, x, y, nullptr, 0, nullptr);
}

int32 PDBAccessor::getParamSInt32(uint32 a, uint32 x, uint32 y) {
    return m_db->getSInt32(m_componentIndex, a, x, y, nullptr, 0, nullptr);
}

float PDBAccessor::getParamFloat(uint32 a, uint32 x, uint32 y) {
    return m_db->getFloat(m_componentIndex, a, x, y, nullptr, 0, nullptr);
}

uint8 PDBAccessor::getParamBool(uint32 a, uint32 x, uint32 y) {
    return m_db->getBool(m_componentIndex, a, x, y, nullptr, 0, nullptr) ? 1 : 0;
}

// Clearing first means that a missing value or one of another type reads as an empty text. Only a
// null buffer fails; a size of 0 writes nothing and still succeeds.
uint32 PDBAccessor::getParamString(uint32 a, uint32 x, uint32 y, char* buffer, uint32 size) {
    if (buffer == nullptr)
        return HLIB_E_FAIL;
    if (size != 0)
        std::memset(buffer, 0, size);
    HVariant value;
    (void)m_db->getVariant(value, m_componentIndex, a, x, y, nullptr, 0);
    if (value.getType() == HVariant::STR && size != 0)
        (void)hlib_strcpy(buffer, size, value.toString());
    return HLIB_OK;
}

// Unlike the text read, this does not clear the buffer or report a length, so the caller should
// fill it beforehand. With a size of 8, a 5-byte value leaves the last 3 bytes as they were and a
// 9-byte value leaves all 8.
uint32 PDBAccessor::getParamBinary(uint32 a, uint32 x, uint32 y, uint8* buffer, uint32 size) {
    if (buffer == nullptr)
        return HLIB_E_FAIL;
    HVariant value;
    (void)m_db->getVariant(value, m_componentIndex, a, x, y, nullptr, 0);
    if (value.getType() == HVariant::BIN) {
        uint32 const length = value.getBinaryLength();
        if (length <= size && length != 0)
            std::memcpy(buffer, value.toBinary(), length);
    }
    return HLIB_OK;
}

// As in the other setters, a served factor of 240 is passed on as 240, and any other, such as 255,
// as 224.
uint32 PDBAccessor::setParamUInt32(uint32 a, uint32 x, uint32 y, uint32 value) {
    return writeResult(m_db->setUInt32(m_componentIndex, a, x, y, value, writeFactor()));
}

uint32 PDBAccessor::setParamSInt32(uint32 a, uint32 x, uint32 y, int32 value) {
    return writeResult(m_db->setSInt32(m_componentIndex, a, x, y, value, writeFactor()));
}

uint32 PDBAccessor::setParamFloat(uint32 a, uint32 x, uint32 y, float value) {
    return writeResult(m_db->setFloat(m_componentIndex, a, x, y, value, writeFactor()));
}

// Any non-zero byte is stored as true.
uint32 PDBAccessor::setParamBool(uint32 a, uint32 x, uint32 y, uint8 value) {
    return writeResult(m_db->setBool(m_componentIndex, a, x, y, value != 0, writeFactor()));
}

uint32 PDBAccessor::setParamString(uint32 a, uint32 x, uint32 y, char const* value) {
    return writeResult(m_db->setString(m_componentIndex, a, x, y, value, writeFactor()));
}

uint32 PDBAccessor::setParamBinary(uint32 a, uint32 x, uint32 y, uint8 const* data, uint32 size) {
    return writeResult(m_db->setBinary(m_componentIndex, a, x, y, data, size, writeFactor()));
}

// The parameter's own extent, as opposed to the component's from getComponentNumX.
uint32 PDBAccessor::getParamNumX(uint32 a) {
    return m_db->paramInfo(m_componentIndex, a).xSize();
}

uint32 PDBAccessor::getParamNumY(uint32 a) {
    return m_db->paramInfo(m_componentIndex, a).ySize();
}

// This and the four getters below return the conversion's result as it is, without writeResult.
uint32 PDBAccessor::getParamMin(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_db->paramInfo(m_componentIndex, a).minValue(), value);
}

uint32 PDBAccessor::getParamMax(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_db->paramInfo(m_componentIndex, a).maxValue(), value);
}

uint32 PDBAccessor::getParamDefault(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_db->paramInfo(m_componentIndex, a).defaultValue(), value);
}

uint32 PDBAccessor::getParamNominal(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_db->paramInfo(m_componentIndex, a).nominalValue(), value);
}

uint32 PDBAccessor::getParamStep(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_db->paramInfo(m_componentIndex, a).stepValue(), value);
}

uint32 PDBAccessor::getComponentNumX() {
    return m_db->componentInfo(m_componentIndex).numX();
}

uint32 PDBAccessor::getComponentNumY() {
    return m_db->componentInfo(m_componentIndex).numY();
}

} // namespace KESTREL
