// What the live and the detached components share: typed access by address index, defaults,
// re-evaluation, copies between components, and the component image (#CI1 and one #PR1 per address).
#ifndef PDB_ABSTRACTCOMPONENT_H
#define PDB_ABSTRACTCOMPONENT_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "pdb_ComponentInfo.h"
#include "pdb_FlagArray.h"
#include "pdb_IComponent.h"
#include "pdb_IParameterArray.h"

namespace PDB {

namespace detail {
struct ImageSlot;
}

class AbstractComponent : public IComponent {
public:
    // Bytes of the #PR1 header in front of each address's data.
    static constexpr uint32 kRecordHeaderSize = 20;

    AbstractComponent() {}
    AbstractComponent(AbstractComponent const&) = delete;
    AbstractComponent& operator=(AbstractComponent const&) = delete;

    bool isValid() const override { return m_info.isValid(); }
    ComponentInfo const& componentInfo() const override { return m_info; }
    uint32 addressNum() const override { return m_info.addressNum(); }
    uint32 addressIndex(char const* name) const override { return m_info.addressIndex(name); }
    // The array's own description: its sizes follow the array.
    ParameterInfo const& paramInfo(uint32 a) const override { return params(a).paramInfo(); }
    IParameterArray const& paramArray(uint32 a) const override { return params(a); }
    uint32 setUserName(std::string const& name) override { return m_info.setUserName(name); }
    uint32 setAttribute(uint32 attribute) override { return m_info.setAttribute(attribute); }

    uint32 setVariant(uint32 a, uint32 x, uint32 y, HVariant const& value, uint8 factor) override;
    uint32 setVariants(uint32 a, IParameterArray const& values, uint8 factor) override;
    uint32 setUInt32(uint32 a, uint32 x, uint32 y, uint32 value, uint8 factor) override;
    uint32 setSInt32(uint32 a, uint32 x, uint32 y, int32 value, uint8 factor) override;
    uint32 setFloat(uint32 a, uint32 x, uint32 y, float value, uint8 factor) override;
    uint32 setBool(uint32 a, uint32 x, uint32 y, bool value, uint8 factor) override;
    uint32 setString(uint32 a, uint32 x, uint32 y, char const* text, uint8 factor) override;
    uint32 setBinary(uint32 a, uint32 x, uint32 y, uint8 const* bytes, uint32 length, uint8 factor) override;
    uint32 setDefault(uint32 a, uint32 x, uint32 y, uint8 factor) override;
    // PDB_E_DEFAULTS when any element failed; the owner is told once.
    uint32 setDefault(uint32 a, uint8 factor) override;
    uint32 setDefault(uint8 factor) override;

    uint32 getVariant(HVariant& out, uint32 a, uint32 x, uint32 y, uint8* factorOut,
                      uint32 option) const override;
    uint32 getVariants(IParameterArray& out, uint32 a, uint32 option) const override;
    uint32 getUInt32(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                     uint32* resultOut) const override;
    int32 getSInt32(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                    uint32* resultOut) const override;
    float getFloat(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                   uint32* resultOut) const override;
    bool getBool(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                 uint32* resultOut) const override;
    uint32 getDefault(HVariant& out, uint32 a, uint32 x, uint32 y) const override;
    uint32 getRange(HVariant& min, HVariant& max, uint32 a, uint32 x, uint32 y) const override;
    uint8 getFactor(uint32 a, uint32 x, uint32 y) const override { return params(a).getFactor(x, y); }
    bool checkPosRange(uint32 a, uint32 x, uint32 y) const override { return params(a).checkPosRange(x, y); }

    // Every stored value passes the write path again; the owner is told once.
    uint32 reevaluate(uint8 factor) override;
    uint32 duplicate(uint32 a, IComponent const& source, uint8 factor) override;
    uint32 recall(uint32 a, IComponent const& source, ImportAttr const& attr, uint8 factor) override;
    uint32 reflectChange(uint32 a, uint32 x, uint32 y, IComponent const& source) override;
    uint32 exportSize() const override;
    // PDB_E_ARG before writing past size.
    uint32 exportBinary(void* buffer, uint32 size) const override;
    uint32 importBinary(IParameterDB& db, uint32 componentIndex, void const* data, uint32 size,
                        ImportAttr const& attr, uint8 factor, HLIB::HeapId heap) override;

    virtual IParameterArray& params(uint32 a) = 0;
    virtual IParameterArray const& params(uint32 a) const = 0;
    // The import-safe flags of address a: recall and import leave flagged elements unchanged.
    virtual IFlagArray const& recallSafeFlags(uint32 a) const = 0;
    // Rebuilds the component for a new type description.
    virtual uint32 recreate(IParameterDB& db, uint32 componentIndex, ComponentInfo const& info,
                            HLIB::HeapId heap) = 0;
    // Tells the owner that values changed.
    virtual uint32 callbackOnSetParam() = 0;

    // Whether a #CI1 record names this component's type as registered, at counts the type allows:
    // what a type read from it would be, found without copying the type.
    bool namesOwnType(uint8 const* record, uint32& addressCount) const;
    // importBinary after its type check: the count address records that follow the type record of
    // an image of size bytes, read into the arrays. For a caller that found namesOwnType true.
    uint32 importRecords(void const* data, uint32 size, uint32 count, ImportAttr const& attr, uint8 factor);

protected:
    // One entry per address that the image paths read in place of the arrays; null where the
    // component keeps none.
    virtual detail::ImageSlot const* imageSlots() const { return nullptr; }

    // The instance copy of the component's type.
    ComponentInfo m_info;
};

}  // namespace PDB

#endif  // PDB_ABSTRACTCOMPONENT_H
