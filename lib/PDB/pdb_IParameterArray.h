// Interface of one address's X × Y values (element (x, y) at position x × Y + y), and of the
// owner an array reports its writes to.
#ifndef PDB_IPARAMETERARRAY_H
#define PDB_IPARAMETERARRAY_H

#include "hlib_HHeapManager.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_Attributes.h"
#include "pdb_FlagArray.h"
#include "pdb_ParameterInfo.h"
#include "pdb_ParameterStrategy.h"
#include "pdb_RawArray.h"

namespace PDB {

// The factor is the origin byte stored with every accepted write; 255 is the neutral value.
// Shared with component libraries: the slot order is fixed, the destructor comes last.
class IParameterArray {
public:
    // Becomes a copy of src and keeps its own binding.
    virtual IParameterArray& operator=(IParameterArray const& src) = 0;
    virtual bool isValid() const = 0;
    virtual ParameterInfo const& paramInfo() const = 0;
    virtual IRawArray const& params() const = 0;
    // Bytes of the array image.
    virtual uint32 totalSize() const = 0;
    virtual ParameterStrategy const* paramStrategy() const = 0;
    virtual uint32 resize(uint32 numX, uint32 numY, bool keep, uint8 factor) = 0;
    virtual uint32 setDirty(uint32 x, uint32 y, uint8 factor) = 0;
    virtual uint32 setDefault(uint32 x, uint32 y, uint8 factor) = 0;
    virtual uint32 setVariant(uint32 x, uint32 y, HVariant const& value, uint8 factor) = 0;
    virtual uint32 setVariants(IParameterArray const& src, uint8 factor) = 0;
    virtual uint32 getVariant(HVariant& out, uint32 x, uint32 y, uint8* factorOut, uint32 option) const = 0;
    virtual uint32 getVariants(IParameterArray& dst, uint32 option) const = 0;
    virtual uint32 getDefault(HVariant& out, uint32 x, uint32 y) const = 0;
    virtual uint32 getRange(HVariant& min, HVariant& max, uint32 x, uint32 y) const = 0;
    virtual uint8 getFactor(uint32 x, uint32 y) const = 0;
    virtual uint32 duplicate(IParameterArray const& src, uint8 factor, HLIB::HeapId heap) = 0;
    virtual uint32 recall(IParameterArray const& src, IFlagArray const& skip, ImportAttr const& attr,
                          uint8 factor) = 0;
    virtual uint32 exportData(void* buf, uint32 size, uint32& written) const = 0;
    // srcInfo describes the image: type, item size and the X and Y of the array that wrote it.
    virtual uint32 importData(ParameterInfo const& srcInfo, void const* data, uint32 size, IFlagArray const& skip,
                              ImportAttr const& attr, uint8 factor) = 0;
    virtual bool checkPosRange(uint32 x, uint32 y) const = 0;
    virtual uint32 XYToPos(uint32 x, uint32 y) const = 0;
    virtual uint32 posToXY(uint32& x, uint32& y, uint32 pos) const = 0;
    virtual ~IParameterArray() {}
};

// The owner of live arrays; called on the writing thread with the database lock held.
class IParameterArrayCallback {
public:
    virtual ~IParameterArrayCallback() {}
    // pos 0xFFFFFFFF: every element of the address changed.
    virtual uint32 onNeedToSetDirty(uint32 addressIndex, uint32 pos, bool byRecall) = 0;
    // The strategy refused a write; clampFlag is PDB_S_CLAMPED when the value had been clamped.
    virtual uint32 onErrorOccured(uint32 addressIndex, uint32 x, uint32 y, uint32 clampFlag) = 0;
};

class DummyParameterArrayCallback : public IParameterArrayCallback {
public:
    static DummyParameterArrayCallback& getNullObject();

    uint32 onNeedToSetDirty(uint32, uint32, bool) override { return 0; }
    uint32 onErrorOccured(uint32, uint32, uint32, uint32) override { return 0; }
};

}  // namespace PDB

#endif  // PDB_IPARAMETERARRAY_H
