// The live parameter array: one address's values with their factors, bound to its database,
// component, owner callback and strategy; its setVariant is the one checked write path.
#ifndef PDB_PARAMETERARRAY_H
#define PDB_PARAMETERARRAY_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "pdb_IParameterArray.h"

namespace PDB {

class IParameterDB;

namespace detail {
struct ImageSlot;
}

class ParameterArray final : public IParameterArray {
public:
    ParameterArray();
    // Takes src's binding and values; reports all elements dirty to the shared callback.
    ParameterArray(ParameterArray const& src);
    explicit ParameterArray(IParameterArray const& src);
    ParameterArray& operator=(ParameterArray const& src);
    ~ParameterArray() override;

    // Binds the array and fills every element with its default; no callback is called.
    HLIB_NODISCARD uint32 initialize(IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                     ParameterInfo const& info, IParameterArrayCallback* callback,
                                     ParameterStrategy const* strategy, HLIB::HeapId heap);
    uint32 finalize();

    IParameterArray& operator=(IParameterArray const& src) override;
    bool isValid() const override { return m_storage->isValid(); }
    ParameterInfo const& paramInfo() const override { return m_info; }
    IRawArray const& params() const override { return *m_storage; }
    uint32 totalSize() const override { return roundUp4(m_storage->totalSize()); }
    ParameterStrategy const* paramStrategy() const override { return m_strategy; }
    uint32 resize(uint32 numX, uint32 numY, bool keep, uint8 factor) override;
    uint32 setDirty(uint32 x, uint32 y, uint8 factor) override;
    uint32 setDefault(uint32 x, uint32 y, uint8 factor) override;
    uint32 setVariant(uint32 x, uint32 y, HVariant const& value, uint8 factor) override;
    uint32 setVariants(IParameterArray const& src, uint8 factor) override;
    uint32 getVariant(HVariant& out, uint32 x, uint32 y, uint8* factorOut, uint32 option) const override;
    uint32 getVariants(IParameterArray& dst, uint32 option) const override;
    uint32 getDefault(HVariant& out, uint32 x, uint32 y) const override;
    uint32 getRange(HVariant& min, HVariant& max, uint32 x, uint32 y) const override;
    uint8 getFactor(uint32 x, uint32 y) const override;
    uint32 duplicate(IParameterArray const& src, uint8 factor, HLIB::HeapId heap) override;
    uint32 recall(IParameterArray const& src, IFlagArray const& skip, ImportAttr const& attr, uint8 factor) override;
    uint32 exportData(void* buf, uint32 size, uint32& written) const override;
    uint32 importData(ParameterInfo const& srcInfo, void const* data, uint32 size, IFlagArray const& skip,
                      ImportAttr const& attr, uint8 factor) override;
    bool checkPosRange(uint32 x, uint32 y) const override { return x < m_info.xSize() && y < m_info.ySize(); }
    uint32 XYToPos(uint32 x, uint32 y) const override { return x * m_info.ySize() + y; }
    uint32 posToXY(uint32& x, uint32& y, uint32 pos) const override;

    // The component's table entry for this array, filled now and after every change of storage,
    // factors or description; null detaches. A copy of the array is never attached.
    void attachImageSlot(detail::ImageSlot* slot);
    detail::ImageSlot* imageSlot() const { return m_slot; }

    // Advances with every element this array stores through setVariant: a caller holding the
    // write lock tells a write that stored from one that found the value already there.
    uint32 storeCount() const { return m_stores; }

    IParameterDB& database() const { return *m_db; }
    uint32 componentIndex() const { return m_componentIndex; }
    uint32 addressIndex() const { return m_addressIndex; }

private:
    // Fills the attached slot when the scope it guards ends, whichever way it ends.
    struct ImageNote;

    void noteImage() const;
    // Takes whether the storage is one of plain numbers the write path may read and store itself.
    void notePlainStorage();
    // Takes what a write without hooks does from the description's kind and the storage.
    void noteWriteKind();
    template <typename T, typename V> uint32 writePlain(uint32 pos, V v, V min, V max, uint8 factor);
    // writePlain for an integer write kind, into the storage's own integer type.
    template <typename V> uint32 writeInPlain(uint32 pos, V v, V min, V max, uint8 factor);
    // The write of a checked position through the strategy's hooks, or of a text or byte string.
    uint32 setVariantChecked(uint32 x, uint32 y, uint32 pos, HVariant const& value, uint8 factor);
    // The default of element (x, y) as the strategy gives it.
    void defaultOf(HVariant& value, uint32 x, uint32 y) const;
    void fillDefaults();
    void setAllFactors(uint8 factor);
    // Replaces the factors by count entries of factor; false when out of memory.
    bool allocateFactors(uint32 count, uint8 factor);
    void destroyStorage();
    // Takes the bounds of m_info and whether m_strategy runs hooks: kept beside them, so that a
    // numeric write without hooks reads no variant.
    void noteBinding();

    // The description's bounds as each numeric kind compares them.
    struct Bounds {
        uint32 minU = 0;
        uint32 maxU = 0;
        int32 minS = 0;
        int32 maxS = 0;
        float minF = 0.0f;
        float maxF = 0.0f;
    };

    ParameterInfo m_info;
    Bounds m_bounds;
    bool m_hooks = false;
    IRawArray* m_storage;
    uint8* m_factors;
    HLIB::HeapId m_heap;
    IParameterDB* m_db;
    uint32 m_componentIndex;
    uint32 m_addressIndex;
    IParameterArrayCallback* m_callback;
    ParameterStrategy const* m_strategy;
    detail::ImageSlot* m_slot = nullptr;
    // The storage's elements and their C type when it holds plain numbers, else null.
    void* m_plain = nullptr;
    uint8 m_plainType = 0;
    // Without hooks: the checked path (0), or the kind of number and storage to write directly.
    uint8 m_writeKind = 0;
    uint32 m_stores = 0;
};

}  // namespace PDB

#endif  // PDB_PARAMETERARRAY_H
