// A component type (name, version, dimension ranges, ordered addresses) and the instance data a
// database keeps with each component built from it; the #CI1 record that names it in images.
#ifndef PDB_COMPONENTINFO_H
#define PDB_COMPONENTINFO_H

#include "hlib_defs.h"
#include "pdb_Attributes.h"
#include "pdb_ParameterInfo.h"
#include "pdb_ParameterStrategy.h"
#include "pdb_UniqId.h"

#include <map>
#include <string>
#include <vector>

namespace PDB {

// Serves both as a registered type and as one component's instance, which starts as a copy of the
// type and then carries its own id, user name, attribute, counts and generation. Each object owns
// its address descriptions, so changing them in one does not affect a copy. Call initialize first,
// then the adders; resize works only once an address exists. There is no locking here, so callers
// must serialise access while an object changes.
class ComponentInfo {
public:
    // Size in bytes of the #CI1 record: its last field, the 32-bit attribute at offset 92, ends at
    // 96.
    static constexpr uint32 kRecordSize = 96;
    // Lies beyond the list, so passing it to paramInfo() yields the empty description and a failed
    // lookup needs no separate test there.
    static constexpr uint32 kNoAddress = 0xFFFFFFFFu;

    // The shared empty type handed out where none exists.
    static ComponentInfo const& getEmptyObject();

    ComponentInfo();
    // Clones the addresses but shares the strategy pointer with the source.
    ComponentInfo(ComponentInfo const& other);
    // Moves leave the source without addresses, so it reads as invalid until it is rebuilt or
    // assigned.
    ComponentInfo(ComponentInfo&& other) noexcept;
    ComponentInfo& operator=(ComponentInfo const& other);
    ComponentInfo& operator=(ComponentInfo&& other) noexcept;
    // Deletes the addresses but not the strategy, which this class does not own.
    virtual ~ComponentInfo();

    // Keeps the strategy.
    uint32 clear();
    // Needs 1 <= min <= max <= 65535 in both dimensions; the counts start at the minimums.
    HLIB_NODISCARD uint32 initialize(char const* name, uint32 version, uint32 minX, uint32 minY, uint32 maxX,
                                     uint32 maxY, char const* commentX, char const* commentY,
                                     ParameterStrategy const* strategy);
    // 0 counts mean the minimums; every address's sizes follow.
    HLIB_NODISCARD uint32 resize(uint32 numX, uint32 numY, int16 generation);
    // A type with at least one address.
    bool isValid() const { return !m_addresses.empty(); }

    // This and the next three setters store one field and return 0; they check nothing and leave
    // the addresses alone.
    uint32 setUniqId(UniqId const& id) {
        m_uniqId = id;
        return 0;
    }
    // Accepts a text of any length, but only its first 47 bytes reach the record.
    uint32 setUserName(std::string const& name) {
        m_userName = name;
        return 0;
    }
    uint32 setAttribute(uint32 attribute) {
        m_attribute = attribute;
        return 0;
    }
    // Stores the pointer without taking ownership, so the strategy must outlive this object and
    // the copies made from it. Null is allowed.
    uint32 setParameterStrategy(ParameterStrategy const* strategy) {
        m_strategy = strategy;
        return 0;
    }

    // A repeated name replaces its address in place; the address index is the list position.
    uint32 addAddressUINT32(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                            char const* commentY, uint32 min, uint32 max, uint32 def, uint32 nominal, uint32 step,
                            uint32 scaling, ParamAttr const& attr, char const* unit, char const* kind,
                            char const* defaultUI);
    // As with the other adders, the address is sized for the counts in force at the call: added
    // after a resize, it follows the resized counts and not the minimums.
    uint32 addAddressUINT16(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                            char const* commentY, uint16 min, uint16 max, uint16 def, uint16 nominal, uint32 step,
                            uint32 scaling, ParamAttr const& attr, char const* unit, char const* kind,
                            char const* defaultUI);
    uint32 addAddressUINT8(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                           char const* commentY, uint8 min, uint8 max, uint8 def, uint8 nominal, uint32 step,
                           uint32 scaling, ParamAttr const& attr, char const* unit, char const* kind,
                           char const* defaultUI);
    // The step is unsigned although the limits are signed.
    uint32 addAddressSINT32(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                            char const* commentY, int32 min, int32 max, int32 def, int32 nominal, uint32 step,
                            uint32 scaling, ParamAttr const& attr, char const* unit, char const* kind,
                            char const* defaultUI);
    uint32 addAddressSINT16(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                            char const* commentY, int16 min, int16 max, int16 def, int16 nominal, uint32 step,
                            uint32 scaling, ParamAttr const& attr, char const* unit, char const* kind,
                            char const* defaultUI);
    uint32 addAddressSINT8(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                           char const* commentY, int8 min, int8 max, int8 def, int8 nominal, uint32 step,
                           uint32 scaling, ParamAttr const& attr, char const* unit, char const* kind,
                           char const* defaultUI);
    uint32 addAddressFLOAT(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                           char const* commentY, float min, float max, float def, float nominal, float step,
                           uint32 scaling, ParamAttr const& attr, char const* unit, char const* kind,
                           char const* defaultUI);
    // Nonzero min, max and def count as 1; step and scaling are fixed by the implementation.
    uint32 addAddressBOOL(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                          char const* commentY, uint32 min, uint32 max, uint32 def, ParamAttr const& attr,
                          char const* unit, char const* kind, char const* defaultUI);
    // A null def means the empty text. Returns PDB_E_NOMEM, with the list unchanged, if the
    // default text cannot be stored.
    uint32 addAddressSTRING(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                            char const* commentY, uint32 itemSize, char const* def, ParamAttr const& attr,
                            char const* unit, char const* kind, char const* defaultUI);
    // Has no parameter for a default value or limits; zeros are passed for them.
    uint32 addAddressBINARY(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                            char const* commentY, uint32 itemSize, ParamAttr const& attr, char const* unit,
                            char const* kind, char const* defaultUI);
    // First half of adding an address: finds or creates the slot and empties one whose name is
    // repeated. The slot must be given its name before postAddAddress.
    uint32 preAddAddress(char const* name, uint32& index);
    // Second half: makes the slot findable by name. An index beyond the list returns PDB_E_ARG.
    uint32 postAddAddress(uint32 index);

    // The shared empty description for an index beyond the list.
    ParameterInfo const& paramInfo(uint32 index) const;
    // Also counts a slot obtained from preAddAddress that is not yet registered by name.
    uint32 addressNum() const { return static_cast<uint32>(m_addresses.size()); }
    // kNoAddress when absent; a null name is looked up as the empty text.
    uint32 addressIndex(char const* name) const;

    uint32 exportSize() const { return kRecordSize; }
    // Writes kRecordSize bytes even into a larger buffer; a null or smaller one gives PDB_E_ARG.
    HLIB_NODISCARD uint32 exportBinary(void* buffer, uint32 size) const;
    // Becomes the registered type the record names, with the record's instance data.
    HLIB_NODISCARD uint32 importBinary(void const* data, uint32 size, uint32& addressCount);

    UniqId const& uniqId() const { return m_uniqId; }
    std::string const& userName() const { return m_userName; }
    uint32 attribute() const { return m_attribute; }
    // Never null: the null strategy stands in for none.
    ParameterStrategy const* parameterStrategy() const;
    std::string const& name() const { return m_name; }
    uint32 version() const { return m_version; }
    // -1 on an empty object, 0 after initialize or importBinary, otherwise the value last accepted
    // by resize.
    int16 generation() const { return m_generation; }
    uint32 numX() const { return m_numX; }
    uint32 numY() const { return m_numY; }
    uint32 minX() const { return m_minX; }
    uint32 minY() const { return m_minY; }
    uint32 maxX() const { return m_maxX; }
    uint32 maxY() const { return m_maxY; }
    std::string const& commentX() const { return m_commentX; }
    std::string const& commentY() const { return m_commentY; }

private:
    // The type tag, item size and variants must describe the same value type; nothing here checks
    // that they agree.
    uint32 addAddress(char const* name, uint8 type, uint32 itemSize, uint32 patternX, uint32 patternY,
                      char const* commentX, char const* commentY, HVariant const& min, HVariant const& max,
                      HVariant const& def, HVariant const& nominal, HVariant const& step, uint32 scaling,
                      ParamAttr const& attr, char const* unit, char const* kind, char const* defaultUI);
    void freeAddresses();
    // Everything but the addresses.
    void copyScalars(ComponentInfo const& other);
    // Frees this object's addresses first, so other must be a different object.
    void copyFrom(ComponentInfo const& other);

    UniqId m_uniqId;
    std::string m_userName;
    uint32 m_attribute;
    // Not owned, and may be null after initialize or setParameterStrategy; read it through
    // parameterStrategy().
    ParameterStrategy const* m_strategy;
    std::string m_name;
    uint32 m_version;
    int16 m_generation;
    // Kept within min and max of their dimension: initialize starts them at the minimums and
    // resize refuses values outside.
    uint32 m_numX;
    uint32 m_numY;
    uint32 m_minX;
    uint32 m_minY;
    // At most 65535, so that a count within the range fits the record's 16-bit field.
    uint32 m_maxX;
    uint32 m_maxY;
    std::string m_commentX;
    std::string m_commentY;
    // Owning pointers, none of them null. The position is the address index, so entries are
    // replaced in place and not removed singly or reordered.
    std::vector<ParameterInfo*> m_addresses;
    // Name to position in m_addresses. Must be emptied whenever the list is, since preAddAddress
    // uses a found position without a range check.
    std::map<std::string, uint32> m_addressIndex;
};

}  // namespace PDB

#endif  // PDB_COMPONENTINFO_H
