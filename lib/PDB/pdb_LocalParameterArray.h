// The detached parameter array: values stored raw, without factors, database, callback or strategy.
#ifndef PDB_LOCALPARAMETERARRAY_H
#define PDB_LOCALPARAMETERARRAY_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "pdb_Defs.h"
#include "pdb_IParameterArray.h"

namespace PDB {

// The inline accessors below go through m_storage without testing it, so it must point to a
// storage object for the whole life of the array.
class LocalParameterArray : public IParameterArray {
public:
    LocalParameterArray();
    explicit LocalParameterArray(IParameterArray const& src);
    // The constructor from IParameterArray does not count as a copy constructor. Without this one
    // the compiler would copy the m_storage pointer, and two arrays would share one storage.
    LocalParameterArray(LocalParameterArray const& src);
    // Declared for the same reason as the copy constructor: the overload taking IParameterArray
    // does not replace the memberwise assignment.
    LocalParameterArray& operator=(LocalParameterArray const& src);
    ~LocalParameterArray() override;

    // Zeroed storage for the description.
    HLIB_NODISCARD uint32 initialize(ParameterInfo const& info);
    uint32 finalize();

    IParameterArray& operator=(IParameterArray const& src) override;
    bool isValid() const override { return m_storage->isValid(); }
    ParameterInfo const& paramInfo() const override { return m_info; }
    IRawArray const& params() const override { return *m_storage; }
    uint32 totalSize() const override { return roundUp4(m_storage->totalSize()); }
    ParameterStrategy const* paramStrategy() const override { return ParameterStrategy::getNullObject(); }
    uint32 resize(uint32 numX, uint32 numY, bool keep, uint8 factor) override;
    uint32 setDirty(uint32 x, uint32 y, uint8 factor) override;
    uint32 setDefault(uint32 x, uint32 y, uint8 factor) override;
    uint32 setVariant(uint32 x, uint32 y, HVariant const& value, uint8 factor) override;
    uint32 setVariants(IParameterArray const& src, uint8 factor) override;
    uint32 getVariant(HVariant& out, uint32 x, uint32 y, uint8* factorOut, uint32 option) const override;
    uint32 getVariants(IParameterArray& dst, uint32 option) const override;
    uint32 getDefault(HVariant& out, uint32 x, uint32 y) const override;
    uint32 getRange(HVariant& min, HVariant& max, uint32 x, uint32 y) const override;
    // No factor is kept, so the answer is 255 for any position, even one outside the array.
    uint8 getFactor(uint32, uint32) const override { return 255; }
    uint32 duplicate(IParameterArray const& src, uint8 factor, HLIB::HeapId heap) override;
    uint32 recall(IParameterArray const& src, IFlagArray const& skip, ImportAttr const& attr, uint8 factor) override;
    uint32 exportData(void* buf, uint32 size, uint32& written) const override;
    uint32 importData(ParameterInfo const& srcInfo, void const* data, uint32 size, IFlagArray const& skip,
                      ImportAttr const& attr, uint8 factor) override;
    // Both limits are exclusive, so an array with a zero size in either direction has no valid
    // position.
    bool checkPosRange(uint32 x, uint32 y) const override { return x < m_info.xSize() && y < m_info.ySize(); }
    // y runs fastest: with ySize 4, position (2, 3) becomes 2 * 4 + 3 = 11. The arguments are not
    // checked, and a y past the end would land in the next x, so checkPosRange belongs before it.
    uint32 XYToPos(uint32 x, uint32 y) const override { return x * m_info.ySize() + y; }
    uint32 posToXY(uint32& x, uint32& y, uint32 pos) const override;

private:
    void destroyStorage();

    ParameterInfo m_info;
    IRawArray* m_storage;
};

}  // namespace PDB

#endif  // PDB_LOCALPARAMETERARRAY_H
