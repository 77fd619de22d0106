// The shared null parameter array, handed out instead of a null pointer.
#ifndef PDB_PARAMETERARRAYNULL_H
#define PDB_PARAMETERARRAYNULL_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "pdb_Defs.h"
#include "pdb_IParameterArray.h"

namespace PDB {

// Stands in where no array exists, so that callers can chain calls without a null test. It has no
// fields of its own: writes are refused and change nothing, and one instance can serve every
// caller. To tell it from a real array, ask isValid rather than the result of a read.
class ParameterArrayNULL : public IParameterArray {
public:
    static ParameterArrayNULL& getNullObject();

    // Drops the source and reports nothing, since an assignment has no result code to carry a
    // refusal.
    IParameterArray& operator=(IParameterArray const&) override { return *this; }
    bool isValid() const override { return false; }
    ParameterInfo const& paramInfo() const override;
    IRawArray const& params() const override;
    uint32 totalSize() const override { return 0; }
    ParameterStrategy const* paramStrategy() const override { return ParameterStrategy::getNullObject(); }
    // Refused with PDB_E_STATE, unlike the other writes, which give PDB_E_NULLOBJECT.
    uint32 resize(uint32, uint32, bool, uint8) override { return PDB_E_STATE; }
    uint32 setDirty(uint32, uint32, uint8) override { return PDB_E_NULLOBJECT; }
    uint32 setDefault(uint32, uint32, uint8) override { return PDB_E_NULLOBJECT; }
    uint32 setVariant(uint32, uint32, HVariant const&, uint8) override { return PDB_E_NULLOBJECT; }
    uint32 setVariants(IParameterArray const&, uint8) override { return PDB_E_NULLOBJECT; }
    // Succeeds with a cleared value and factor 255, the factor getFactor gives too.
    uint32 getVariant(HVariant& out, uint32 x, uint32 y, uint8* factorOut, uint32 option) const override;
    uint32 getVariants(IParameterArray&, uint32) const override { return PDB_E_NULLOBJECT; }
    uint32 getDefault(HVariant& out, uint32 x, uint32 y) const override;
    uint32 getRange(HVariant& min, HVariant& max, uint32 x, uint32 y) const override;
    uint8 getFactor(uint32, uint32) const override { return 255; }
    uint32 duplicate(IParameterArray const&, uint8, HLIB::HeapId) override { return PDB_E_NULLOBJECT; }
    uint32 recall(IParameterArray const&, IFlagArray const&, ImportAttr const&, uint8) override {
        return PDB_E_NULLOBJECT;
    }
    uint32 exportData(void*, uint32, uint32& written) const override;
    uint32 importData(ParameterInfo const&, void const*, uint32, IFlagArray const&, ImportAttr const&,
                      uint8) override {
        return PDB_E_NULLOBJECT;
    }
    // False for every position, so a caller that checks first does not go on to use the 0 from
    // XYToPos.
    bool checkPosRange(uint32, uint32) const override { return false; }
    uint32 XYToPos(uint32, uint32) const override { return 0; }
    uint32 posToXY(uint32& x, uint32& y, uint32 pos) const override;

private:
    // Private, so getNullObject is the only way to an instance.
    ParameterArrayNULL() {}
};

}  // namespace PDB

#endif  // PDB_PARAMETERARRAYNULL_H
