// The null component that every failed component look-up hands out.
#ifndef PDB_COMPONENTNULL_H
#define PDB_COMPONENTNULL_H

#include "hlib_defs.h"
#include "pdb_Defs.h"
#include "pdb_IComponent.h"

namespace PDB {

// Implements the component interface without holding any data, so callers can use the result of a
// failed look-up without testing for a null pointer. Queries answer with empty, invalid or zero
// values, and calls that write parameter values return PDB_E_STATE. The one instance comes from
// getNullObject; although that reference is not const, no call changes the object.
class ComponentNULL : public IComponent {
public:
    static ComponentNULL& getNullObject();

    // Returns 0 and not PDB_E_STATE, as do setUserName, setAttribute and the two resize calls:
    // these requests are ignored without an error.
    uint32 clear() override { return 0; }
    bool isValid() const override { return false; }
    // Empty objects are returned by reference here and in paramInfo and paramArray, so a chained
    // call still has an object to work on.
    ComponentInfo const& componentInfo() const override { return ComponentInfo::getEmptyObject(); }
    uint32 addressNum() const override { return 0; }
    // All bits set stands for no index, because 0 would name a first address.
    uint32 addressIndex(char const*) const override { return 0xFFFFFFFFu; }
    ParameterInfo const& paramInfo(uint32) const override { return ParameterInfo::getEmptyObject(); }
    IParameterArray const& paramArray(uint32) const override;
    uint32 setUserName(std::string const&) override { return 0; }
    uint32 setAttribute(uint32) override { return 0; }
    uint32 resizeComponent(uint32, uint32, bool, uint8) override { return 0; }
    uint32 resizeDirtyFlag(uint32) override { return 0; }
    // The setters from here on ignore their arguments and report PDB_E_STATE, so a caller can
    // notice by the result that the write was lost.
    uint32 setVariant(uint32, uint32, uint32, HVariant const&, uint8) override { return PDB_E_STATE; }
    uint32 setVariants(uint32, IParameterArray const&, uint8) override { return PDB_E_STATE; }
    uint32 setUInt32(uint32, uint32, uint32, uint32, uint8) override { return PDB_E_STATE; }
    uint32 setSInt32(uint32, uint32, uint32, int32, uint8) override { return PDB_E_STATE; }
    uint32 setFloat(uint32, uint32, uint32, float, uint8) override { return PDB_E_STATE; }
    uint32 setBool(uint32, uint32, uint32, bool, uint8) override { return PDB_E_STATE; }
    uint32 setString(uint32, uint32, uint32, char const*, uint8) override { return PDB_E_STATE; }
    uint32 setBinary(uint32, uint32, uint32, uint8 const*, uint32, uint8) override { return PDB_E_STATE; }
    uint32 setDefault(uint32, uint32, uint32, uint8) override { return PDB_E_STATE; }
    uint32 setDefault(uint32, uint8) override { return PDB_E_STATE; }
    uint32 setDefault(uint8) override { return PDB_E_STATE; }
    uint32 setImportSafeFlag(uint32, uint32, uint32, bool) override { return PDB_E_STATE; }
    uint32 setAllImportSafeFlag(bool) override { return PDB_E_STATE; }
    uint32 setDirty(uint32, uint32, uint32, uint8) override { return PDB_E_STATE; }
    uint32 getVariant(HVariant& out, uint32, uint32, uint32, uint8* factorOut, uint32) const override;
    // Leaves the array untouched, unlike getVariant, which clears its output.
    uint32 getVariants(IParameterArray&, uint32, uint32) const override { return PDB_E_STATE; }
    uint32 getUInt32(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const override;
    int32 getSInt32(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const override;
    float getFloat(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const override;
    bool getBool(uint32, uint32, uint32, uint8* factorOut, uint32, uint32* resultOut) const override;
    uint32 getDefault(HVariant& out, uint32, uint32, uint32) const override;
    uint32 getRange(HVariant& min, HVariant& max, uint32, uint32, uint32) const override;
    bool getImportSafeFlag(uint32, uint32, uint32) const override { return false; }
    bool getDirty(int, uint32, uint32, uint32) const override { return false; }
    uint32 clearAllDirty(int) override { return PDB_E_STATE; }
    // The same 255 that the getters write to factorOut.
    uint8 getFactor(uint32, uint32, uint32) const override { return 255; }
    bool checkPosRange(uint32, uint32, uint32) const override { return false; }
    uint32 reevaluate(uint8) override { return PDB_E_STATE; }
    uint32 duplicate(uint32, IComponent const&, uint8) override { return PDB_E_STATE; }
    uint32 recall(uint32, IComponent const&, ImportAttr const&, uint8) override { return PDB_E_STATE; }
    uint32 reflectChange(uint32, uint32, uint32, IComponent const&) override { return PDB_E_STATE; }
    uint32 exportSize() const override { return 0; }
    // Writes nothing to the buffer; exportSize gives 0 to match.
    uint32 exportBinary(void*, uint32) const override { return PDB_E_STATE; }
    uint32 importBinary(IParameterDB&, uint32, void const*, uint32, ImportAttr const&, uint8,
                        HLIB::HeapId) override {
        return PDB_E_STATE;
    }
    uint32 captureDirtyFlag(int) override { return 0; }
    // Ends a caller's loop over dirty entries at the first call; the three output references are
    // not written.
    uint32 checkNextDirty(int, uint32&, uint32&, uint32&) override { return PDB_S_NOMORE; }

private:
    // Private, so that new instances are made only inside the class, by getNullObject.
    ComponentNULL() {}
};

}  // namespace PDB

#endif  // PDB_COMPONENTNULL_H
