// A component procedure's view of its own component in one parameter database, and the set-source
// factors of the host's writes.
#ifndef KESTREL_PDBACCESSOR_H
#define KESTREL_PDBACCESSOR_H

#include "hlib_defs.h"
#include "kestrel_IDataBaseAccessor.h"
#include "pdb_IParameterDB.h"

namespace KESTREL {

// Set-source factors: an ordinary host write, the fade engine's, and a link procedure's result.
inline constexpr uint8 kFactorHost = 255;
inline constexpr uint8 kFactorFade = 240;
inline constexpr uint8 kFactorLinkResult = 224;

// Writes caused by a link procedure keep the fade engine's mark; every other cause becomes 224.
constexpr uint8 calcLinkResultFactor(uint8 factor) {
    return factor == kFactorFade ? kFactorFade : kFactorLinkResult;
}

// Lives on the stack of one strategy procedure. Reads answer the database's values unchanged
// (failure values included); writes go through the full write path with calcLinkResultFactor of
// the served write's factor and answer 0x80000000 for any refusal, 0 otherwise.
class PDBAccessor : public IDataBaseAccessor_V1 {
public:
    PDBAccessor(PDB::IParameterDB& db, uint32 componentIndex, uint8 factor)
        : m_db(&db), m_componentIndex(componentIndex), m_factor(factor) {}
    ~PDBAccessor() override {}

    uint32 getParamUInt32(uint32 a, uint32 x, uint32 y) override;
    int32 getParamSInt32(uint32 a, uint32 x, uint32 y) override;
    float getParamFloat(uint32 a, uint32 x, uint32 y) override;
    uint8 getParamBool(uint32 a, uint32 x, uint32 y) override;
    // Zero-fills the buffer, then copies a stored text cut to fit; 0 also when there is none.
    uint32 getParamString(uint32 a, uint32 x, uint32 y, char* buffer, uint32 size) override;
    // Copies a stored byte string only when it fits; 0 also when nothing was copied.
    uint32 getParamBinary(uint32 a, uint32 x, uint32 y, uint8* buffer, uint32 size) override;
    uint32 setParamUInt32(uint32 a, uint32 x, uint32 y, uint32 value) override;
    uint32 setParamSInt32(uint32 a, uint32 x, uint32 y, int32 value) override;
    uint32 setParamFloat(uint32 a, uint32 x, uint32 y, float value) override;
    uint32 setParamBool(uint32 a, uint32 x, uint32 y, uint8 value) override;
    uint32 setParamString(uint32 a, uint32 x, uint32 y, char const* value) override;
    uint32 setParamBinary(uint32 a, uint32 x, uint32 y, uint8 const* data, uint32 size) override;
    uint32 getParamNumX(uint32 a) override;
    uint32 getParamNumY(uint32 a) override;
    uint32 getParamMin(uint32 a, VariantType& value) override;
    uint32 getParamMax(uint32 a, VariantType& value) override;
    uint32 getParamDefault(uint32 a, VariantType& value) override;
    uint32 getParamNominal(uint32 a, VariantType& value) override;
    uint32 getParamStep(uint32 a, VariantType& value) override;
    uint32 getComponentNumX() override;
    uint32 getComponentNumY() override;

private:
    uint8 writeFactor() const { return calcLinkResultFactor(m_factor); }

    PDB::IParameterDB* m_db;
    uint32 m_componentIndex;
    uint8 m_factor;
};

} // namespace KESTREL

#endif // KESTREL_PDBACCESSOR_H
