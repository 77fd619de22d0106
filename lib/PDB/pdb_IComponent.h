// Interface through which a database reaches each of its components.
#ifndef PDB_ICOMPONENT_H
#define PDB_ICOMPONENT_H

#include "hlib_HHeapManager.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_Attributes.h"
#include "pdb_ComponentInfo.h"
#include "pdb_IParameterArray.h"
#include "pdb_ParameterInfo.h"

#include <string>

namespace PDB {

// Declared, not included: pdb_IParameterDB.h includes this header, and importBinary needs the name
// for no more than a reference.
class IParameterDB;

// a is an address index; sub a subscriber's dirty-flag index; factor the origin byte of a write.
class IComponent {
public:
    // Lets a component be deleted through this interface. LocalComponent depends on that, since it
    // holds its arrays by raw pointer and frees them in its destructor.
    virtual ~IComponent() {}
    virtual uint32 clear() = 0;
    virtual bool isValid() const = 0;
    virtual ComponentInfo const& componentInfo() const = 0;
    virtual uint32 addressNum() const = 0;
    virtual uint32 addressIndex(char const* name) const = 0;
    virtual ParameterInfo const& paramInfo(uint32 a) const = 0;
    // Copying into a LocalComponent reads source.paramArray(a) for each a below the address count
    // in componentInfo(), so the array at index a must belong to the description at index a.
    virtual IParameterArray const& paramArray(uint32 a) const = 0;
    virtual uint32 setUserName(std::string const& name) = 0;
    virtual uint32 setAttribute(uint32 attribute) = 0;
    // One X and Y go to the whole component, not to a single address. With keep set, the detached
    // component carries over the elements whose x and y fit both the previous and the new size.
    virtual uint32 resizeComponent(uint32 numX, uint32 numY, bool keep, uint8 factor) = 0;
    virtual uint32 resizeDirtyFlag(uint32 subscribers) = 0;
    virtual uint32 setVariant(uint32 a, uint32 x, uint32 y, HVariant const& value, uint8 factor) = 0;
    virtual uint32 setVariants(uint32 a, IParameterArray const& values, uint8 factor) = 0;
    virtual uint32 setUInt32(uint32 a, uint32 x, uint32 y, uint32 value, uint8 factor) = 0;
    virtual uint32 setSInt32(uint32 a, uint32 x, uint32 y, int32 value, uint8 factor) = 0;
    virtual uint32 setFloat(uint32 a, uint32 x, uint32 y, float value, uint8 factor) = 0;
    virtual uint32 setBool(uint32 a, uint32 x, uint32 y, bool value, uint8 factor) = 0;
    virtual uint32 setString(uint32 a, uint32 x, uint32 y, char const* text, uint8 factor) = 0;
    virtual uint32 setBinary(uint32 a, uint32 x, uint32 y, uint8 const* bytes, uint32 length, uint8 factor) = 0;
    virtual uint32 setDefault(uint32 a, uint32 x, uint32 y, uint8 factor) = 0;
    // Each overload with fewer arguments reaches further: one element, then one address, then the
    // component. The last argument stays the factor, so setDefault(3, 255) means address 3 with
    // factor 255.
    virtual uint32 setDefault(uint32 a, uint8 factor) = 0;
    virtual uint32 setDefault(uint8 factor) = 0;
    virtual uint32 setImportSafeFlag(uint32 a, uint32 x, uint32 y, bool safe) = 0;
    virtual uint32 setAllImportSafeFlag(bool safe) = 0;
    virtual uint32 setDirty(uint32 a, uint32 x, uint32 y, uint8 factor) = 0;
    virtual uint32 getVariant(HVariant& out, uint32 a, uint32 x, uint32 y, uint8* factorOut,
                              uint32 option) const = 0;
    virtual uint32 getVariants(IParameterArray& out, uint32 a, uint32 option) const = 0;
    // The return value is the number itself, so the status has to travel through resultOut; a
    // returned 0 alone does not tell a failed read from a stored 0.
    virtual uint32 getUInt32(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                             uint32* resultOut) const = 0;
    virtual int32 getSInt32(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                            uint32* resultOut) const = 0;
    virtual float getFloat(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                           uint32* resultOut) const = 0;
    virtual bool getBool(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                         uint32* resultOut) const = 0;
    virtual uint32 getDefault(HVariant& out, uint32 a, uint32 x, uint32 y) const = 0;
    virtual uint32 getRange(HVariant& min, HVariant& max, uint32 a, uint32 x, uint32 y) const = 0;
    virtual bool getImportSafeFlag(uint32 a, uint32 x, uint32 y) const = 0;
    virtual bool getDirty(int sub, uint32 a, uint32 x, uint32 y) const = 0;
    virtual uint32 clearAllDirty(int sub) = 0;
    virtual uint8 getFactor(uint32 a, uint32 x, uint32 y) const = 0;
    virtual bool checkPosRange(uint32 a, uint32 x, uint32 y) const = 0;
    virtual uint32 reevaluate(uint8 factor) = 0;
    virtual uint32 duplicate(uint32 a, IComponent const& source, uint8 factor) = 0;
    // At array level, LocalParameterArray::recall keeps its own description and asks attr first,
    // while duplicate takes over the description of the source as well.
    virtual uint32 recall(uint32 a, IComponent const& source, ImportAttr const& attr, uint8 factor) = 0;
    virtual uint32 reflectChange(uint32 a, uint32 x, uint32 y, IComponent const& source) = 0;
    virtual uint32 exportSize() const = 0;
    virtual uint32 exportBinary(void* buffer, uint32 size) const = 0;
    virtual uint32 importBinary(IParameterDB& db, uint32 componentIndex, void const* data, uint32 size,
                                ImportAttr const& attr, uint8 factor, HLIB::HeapId heap) = 0;
    virtual uint32 captureDirtyFlag(int sub) = 0;
    // The position travels through references, so the caller's own variables hold it between
    // calls. The detached component answers PDB_E_STATE and leaves them unchanged.
    virtual uint32 checkNextDirty(int sub, uint32& a, uint32& x, uint32& y) = 0;
};

}  // namespace PDB

#endif  // PDB_ICOMPONENT_H
