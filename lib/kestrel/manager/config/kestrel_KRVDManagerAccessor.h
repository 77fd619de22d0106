// The host's manager accessor: a component instance's parameters from a private copy, its
// coefficient and meter tables, its parameter writes and its read-only data files.
#ifndef KESTREL_KRVDMANAGERACCESSOR_H
#define KESTREL_KRVDMANAGERACCESSOR_H

#include "hlib_defs.h"
#include "kestrel_IManagerAccessor.h"
#include "parray_ArrayAccessorForServer.h"
#include "pdb_IParameterDB.h"
#include "pdb_LocalComponent.h"

#include <string>

namespace KESTREL {

// Parameter reads come from a copy of the component taken at initialize and brought up to date
// one element at a time by reflectChangedParameter, so the owning thread reads a state that
// changes only between its own calls and never waits on the database lock. Writes go to the
// database and reach the copy only through reflectChangedParameter. One thread owns an
// accessor: nothing in it is locked.
class KRVDManagerAccessor : public IManagerAccessor_V1 {
public:
    static constexpr uint32 kNotInitialized = 0xFFFFFFFFu;

    KRVDManagerAccessor();
    ~KRVDManagerAccessor() override;
    KRVDManagerAccessor(const KRVDManagerAccessor&) = delete;
    KRVDManagerAccessor& operator=(const KRVDManagerAccessor&) = delete;

    // The tables are kept by address and must outlive the accessor (or its finalize).
    HLIB_NODISCARD uint32 initialize(uint32 uniqID, uint32 numX, uint32 numY,
                                     PARRAY::ArrayAccessorForServer& coefArrays,
                                     PARRAY::ArrayAccessorForServer& meterRawArrays,
                                     PARRAY::ArrayAccessorForServer& meterCurrentArrays,
                                     PARRAY::ArrayAccessorForServer& meterHoldArrays, PDB::IParameterDB& db);
    uint32 finalize();
    // Copies element (x, y) of address a from the database into the copy, with its factor.
    uint32 reflectChangedParameter(uint32 a, uint32 x, uint32 y);
    // The path a component file name opens; empty when there is none to open.
    std::string componentFileGetPath(char const* name) const;

    uint32 uniqID() const { return m_uniqID; }
    uint32 componentIndex() const { return m_componentIndex; }
    PDB::IParameterDB* database() const { return m_db; }

    uint32 getParamUInt32(uint32 a, uint32 x, uint32 y) override;
    int32 getParamSInt32(uint32 a, uint32 x, uint32 y) override;
    float getParamFloat(uint32 a, uint32 x, uint32 y) override;
    uint8 getParamBool(uint32 a, uint32 x, uint32 y) override;
    uint32 getParamString(uint32 a, uint32 x, uint32 y, char* buffer, uint32 size) override;
    uint32 getParamBinary(uint32 a, uint32 x, uint32 y, uint8* buffer, uint32 size) override;
    uint32 getParamNumX(uint32 a) override;
    uint32 getParamNumY(uint32 a) override;
    uint32 getParamMin(uint32 a, VariantType& value) override;
    uint32 getParamMax(uint32 a, VariantType& value) override;
    uint32 getParamDefault(uint32 a, VariantType& value) override;
    uint32 getParamNominal(uint32 a, VariantType& value) override;
    uint32 getParamStep(uint32 a, VariantType& value) override;

    // Coefficient writes answer 1 whatever happened.
    uint32 setCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z, uint8 value) override;
    uint32 setCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z, int8 value) override;
    uint32 setCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z, uint32 value) override;
    uint32 setCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z, int32 value) override;
    uint32 setCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z, float value) override;
    uint32 setCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z, double value) override;
    uint8 getCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z) override;
    int8 getCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z) override;
    uint32 getCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z) override;
    int32 getCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z) override;
    float getCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z) override;
    double getCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z) override;

    uint32 getMeterUInt32(uint32 index, uint32 x, uint32 y, uint32 z) override;
    int32 getMeterSInt32(uint32 index, uint32 x, uint32 y, uint32 z) override;
    float getMeterFloat(uint32 index, uint32 x, uint32 y, uint32 z) override;
    uint8 getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) override;
    int16 getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) override;
    uint8 getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) override;
    // 254 (no reduction) when there is no current meter table.
    uint8 getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) override;

    uint32 setParamUInt32(uint32 a, uint32 x, uint32 y, uint32 value) override;
    uint32 setParamSInt32(uint32 a, uint32 x, uint32 y, int32 value) override;
    uint32 setParamFloat(uint32 a, uint32 x, uint32 y, float value) override;
    uint32 setParamBool(uint32 a, uint32 x, uint32 y, uint8 value) override;
    uint32 setParamString(uint32 a, uint32 x, uint32 y, char const* value) override;
    uint32 setParamBinary(uint32 a, uint32 x, uint32 y, uint8 const* data, uint32 size) override;

    // Messages take another road; this one does nothing.
    uint32 sendMessage(uint32 uniqID, char const* name, uint32 value1, uint32 value2,
                       VariantType const& value) override;

    // Component files are read-only: a mode with a write, append or create bit is refused.
    uint32 componentFileOpen(void** handle, char const* name, uint32 mode) override;
    uint32 componentFileClose(void* const* handle) override;
    uint32 componentFileRead(void* buffer, uint32* count, uint32 size, void* const* handle) override;
    uint32 componentFileWrite(void const* buffer, uint32* count, uint32 size, void* const* handle) override;
    uint32 componentFileSeek(int offset, KESTREL_FSW_SEEK_ORIGIN origin, void* const* handle) override;
    uint32 componentFileGetSize(uint32* size, char const* name) override;

private:
    template <typename T> uint32 setCoef(uint32 index, uint32 x, uint32 y, uint32 z, T value);
    template <typename T> T getCoef(uint32 index, uint32 x, uint32 y, uint32 z) const;
    template <typename T>
    static T getElement(PARRAY::ArrayAccessorForServer const* table, uint32 index, uint32 x, uint32 y,
                        uint32 z);
    uint32 writeResult(uint32 r) const;
    uint32 noDatabase(unsigned int line) const;

    PDB::LocalComponent m_params;
    uint32 m_uniqID;
    uint32 m_componentIndex;
    uint32 m_numX;
    uint32 m_numY;
    PARRAY::ArrayAccessorForServer* m_coefArrays;
    PARRAY::ArrayAccessorForServer* m_meterRawArrays;
    PARRAY::ArrayAccessorForServer* m_meterCurrentArrays;
    PARRAY::ArrayAccessorForServer* m_meterHoldArrays;
    PDB::IParameterDB* m_db;
    std::string m_dataPath;
    std::string m_userFilePath;
};

} // namespace KESTREL

#endif // KESTREL_KRVDMANAGERACCESSOR_H
