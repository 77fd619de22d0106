// The parameter node: description of one typed parameter and the per-value work on its elements.
#ifndef MMS_PARAMETER_H
#define MMS_PARAMETER_H

#include "hlib_defs.h"
#include "mms_CommonFunction.h"

#include <type_traits>

class HVariant;
class HVariantArray;

namespace MMS {

class HVariantWrapper;
class IDirtyFlagHolder;
class SetOrderNotifyWrapper;

// Layout of an import filter: 0 this root's data layout, 1 the blob's layout, other values give
// the node its own mask directly.
enum E_FILTER_STRUCTURE : uint32 {
    FILTER_STRUCTURE_LOCAL = 0,
    FILTER_STRUCTURE_SOURCE = 1,
};

// Asked per element before a store; true vetoes the write.
class ISetChecker {
public:
    [[nodiscard]] virtual bool check(uint8 storedFactor, uint8 newFactor, uint32 dirtyIndex) const = 0;
    // Asked once per blob import with the blob's first collection name and the root's top
    // collection name; true skips the whole import.
    [[nodiscard]] virtual bool importVeto(char const* /*blobTop*/, char const* /*rootTop*/) const { return false; }

protected:
    ~ISetChecker() = default;
};

// Largest string capacity an export tag can describe.
inline constexpr uint32 kMaxStringCapacity = 0xFFFFu;

class Parameter {
public:
    // One attribute cell: signed, unsigned or float bits by the type's class.
    struct PrmPrivate {
        uint32 bits;
    };
    // A numeric value being checked (defined with the operations).
    struct Num;

    // result: 0, or MMS_E_MISSING when the name, count or type is refused (the record is unusable).
    Parameter(uint32* result, char const* name, uint32 count, uint32 type, HVariant const* min,
              HVariant const* max, HVariant const* def, HVariant const* step, HVariant const* nominal,
              uint32 unitOffset, uint32 unitSize, uint32 scaling, uint32 kind, uint32 nameFormatOffset,
              uint32 nameFormatSize);

    // Attributes. A null value leaves the attribute unset and answers 0.
    uint32 setPrmMin(HVariant const* value);
    uint32 setPrmMax(HVariant const* value);
    uint32 setPrmDef(HVariant const* value);
    uint32 setPrmStep(HVariant const* value);
    uint32 setPrmNominal(HVariant const* value);

    [[nodiscard]] uint32 getPrmType(uint32* out) const;
    [[nodiscard]] uint32 getPrmMin(HVariant* out) const;
    [[nodiscard]] uint32 getPrmMax(HVariant* out) const;
    [[nodiscard]] uint32 getPrmDef(HVariant* out, char const* stringPool) const;
    [[nodiscard]] uint32 getPrmStep(HVariant* out) const;
    [[nodiscard]] uint32 getPrmNominal(HVariant* out, char const* stringPool) const;
    [[nodiscard]] uint32 getPrmUnitSize(uint32* out) const;
    // out holds unit size + 1 bytes.
    [[nodiscard]] uint32 getPrmUnit(char* out, char const* stringPool) const;
    [[nodiscard]] uint32 getPrmScaling(uint32* out) const;
    [[nodiscard]] uint32 getPrmKind(uint32* out) const;
    [[nodiscard]] uint32 getPrmNameFormatSize(uint32* out) const;
    // out holds name-format size + 1 bytes.
    [[nodiscard]] uint32 getPrmNameFormat(char* out, char const* stringPool) const;

    [[nodiscard]] uint32 getNodeName(char* out) const;
    [[nodiscard]] uint32 getNodeArraySize(uint32* out) const;
    [[nodiscard]] uint32 getNodeCategory(uint32* out) const;
    [[nodiscard]] uint32 getNodePrmNum(uint32* out) const;
    [[nodiscard]] uint32 getNodeDirtyBitNum(uint32* out) const;
    [[nodiscard]] uint32 getNodeDataSize(uint32* out) const;
    [[nodiscard]] uint32 getNumOfChildNodes(uint32* out) const;
    [[nodiscard]] uint32 getChildNodeName(char* out, uint32 index) const;

    // Positions in the root's areas, from running counters that advance.
    [[nodiscard]] uint32 setMemAddrInfo(uint32* dataByte, uint32* dirtyCounter, uint32* serialCounter,
                                        uint32* tagCounter, uint32* scalarCounter, uint32* dataBit);
    [[nodiscard]] uint32 setParamMemAddr(uint32* dataByte, uint32* dataBit);
    [[nodiscard]] uint32 setDirtyFlagMemAddr(uint32* counter);
    [[nodiscard]] uint32 setParamSerNumMemAddr(uint32* counter);
    [[nodiscard]] uint32 setTagInfoMemAddr(uint32* counter);
    [[nodiscard]] uint32 setScalarInfoMemAddr(uint32* counter);
    [[nodiscard]] static uint32 setAddrInfo(T_ADDR_INFO& info, uint32* counter, uint32 width, uint32 count);
    // This node's "PR" tag at its tag position of a table of tableSize bytes.
    [[nodiscard]] uint32 setImportTags(void* tagTable, uint32 tableSize) const;

    // Values. dataPool is the root's data area; factors holds one byte per dirty bit.
    [[nodiscard]] uint32 setPrm(HVariant* oldValue, HVariant const& value, T_FAST_ADDRESS const* address,
                                uint32 depth, uint8 factor, uint16 checkMode, ISetChecker const* checker,
                                uint8* dataPool, IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors,
                                SetOrderNotifyWrapper* notify, uint32 serialBase) const;
    // Channels first..lastChannels[depth - 1] of level depth; values from *valueIndex on (always
    // index 0 with repeat), which advances per value read. Failing elements are skipped.
    [[nodiscard]] uint32 setPrmArray(uint32* valueIndex, HVariantArray* oldValues, HVariantArray const& values,
                                     T_FAST_ADDRESS const* first, uint32 const* lastChannels, uint32 depth,
                                     uint8 const* factorArray, uint8 repeat, uint8 singleFactor, uint16 checkMode,
                                     ISetChecker const* checker, uint8* dataPool, IDirtyFlagHolder* holder,
                                     uint32 dirtyBase, uint8* factors, SetOrderNotifyWrapper* notify,
                                     uint32 serialBase) const;
    [[nodiscard]] uint32 getPrmArray(uint32* valueIndex, HVariantArray* out, uint8* factorsOut, uint8* dirtyCopyOut,
                                     T_FAST_ADDRESS const* first, uint32 const* lastChannels, uint32 depth,
                                     uint8 clearDirty, uint8 const* dataPool, uint8* dirtyArea, uint32 dirtyBase,
                                     uint8 const* factors) const;
    [[nodiscard]] uint32 checkPrm(HVariant* value, T_FAST_ADDRESS const* address, uint32 depth,
                                  uint16 checkMode) const;
    // out receives value clamped and rounded.
    [[nodiscard]] uint32 setValueRangeCheck(HVariant* out, HVariant const& value, uint16 checkMode) const;
    [[nodiscard]] uint32 getPrm(HVariantWrapper* out, uint8* factorOut, T_FAST_ADDRESS const* address,
                                uint32 depth, uint8 clearDirty, uint8 const* dataPool, uint8* dirtyArea,
                                uint32 dirtyBase, uint8 const* factors) const;
    // Encode and decode one element; dataPool is the root's data area.
    [[nodiscard]] uint32 setPrmValue(uint8* dataPool, HVariant const& value, uint32 channel) const;
    [[nodiscard]] uint32 getPrmValue(HVariantWrapper* out, uint8 const* dataPool, uint32 channel) const;
    [[nodiscard]] uint32 setDefaultPrms(uint8* dataPool, char const* stringPool, uint8 factor,
                                        IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors) const;

    // Import of this node's elements from an export blob's "PR" tag and data.
    [[nodiscard]] uint32 importDataEx(uint8 factor, void const* tag, uint32 tagSize, uint8 const* source,
                                      uint32 sourceSize, uint8* dataPool, uint8 const* filter,
                                      E_FILTER_STRUCTURE layout, IDirtyFlagHolder* holder, uint32 dirtyBase,
                                      uint8* factors, uint32 sourceStartBit) const;
    // The same for source elements laid out exactly as this node's (a tag equal to its own, no
    // filter): source holds sourceSize bytes from this node's data offset on.
    [[nodiscard]] uint32 importSameLayout(uint8 factor, uint8 const* source, uint32 sourceSize, uint8* dataPool,
                                          IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors) const;
    [[nodiscard]] uint32 elementCount() const { return m_count; }

    // Change queries.
    [[nodiscard]] uint32 isChanged(uint8* changed, T_FAST_ADDRESS const* address, uint32 depth, uint8 clear,
                                   uint8* dirtyArea, uint32 dirtyBase) const;
    [[nodiscard]] uint32 getChangedPrm(uint8 const* dirtyArea, uint32 dirtyBase, uint32 from, uint32 to) const;
    // The next element after the given address's channel of level depth whose dirty bit is set:
    // MMS_S_FOUND with depth and channel (at depth - 1) reported, 0 without one.
    [[nodiscard]] uint32 getChangedPrmAddr(HVariant* value, uint8* factorOut, uint32* depthOut, uint32* channelsOut,
                                           uint32 capacity, T_FAST_ADDRESS const* from, uint32 depth, uint8 clear,
                                           uint8 const* dataPool, uint8* dirtyArea, uint32 dirtyBase,
                                           uint8 const* factors) const;
    [[nodiscard]] uint32 setDiffPrmDirty(uint32* skip, uint32 byteIndex, uint8 factor, IDirtyFlagHolder* holder,
                                         uint32 dirtyBase, uint8* factors) const;

    [[nodiscard]] uint32 isChannelSize(uint32 channel) const;
    // Addresses: the node's name appended to a string address, its scalar address, and the element
    // of a parameter index.
    [[nodiscard]] uint32 cnvFastToStrAddr(char* buffer, uint32 size, bool leadingSlash) const;
    // Adds this node's part of a string address (name and its separator) to *inOut.
    [[nodiscard]] uint32 getStrAddrSize(uint32* inOut, bool leadingSlash) const;
    [[nodiscard]] uint32 cnvFastToScalarAddr(uint32* scalar, uint32 base) const;
    // 0 when scalar (relative to the parent collection) names this node, else MMS_E_NOMORE.
    [[nodiscard]] uint32 cnvScalarToFastAddr(uint32 scalar) const;
    // 1 below this node's scalar, 0 on it, 2 above.
    [[nodiscard]] uint32 isScalarRange(uint32 scalar) const;
    [[nodiscard]] uint32 cnvPrmIndexToFastAddr(uint32* channelsOut, uint32 capacity, uint32 prmIndex,
                                               uint32 depth) const;
    // 1 below this node's parameter indexes, 0 inside, 2 above.
    [[nodiscard]] uint32 isPrmIndexRange(uint32 prmIndex) const;
    // A node allocated on its own is freed with release; a parameter holds no items.
    static uint32 release(Parameter* node);
    uint32 releaseItems() { return 0; }
    [[nodiscard]] T_ADDR_INFO const& dataInfo() const { return m_data; }
    [[nodiscard]] T_ADDR_INFO const& dirtyInfo() const { return m_dirty; }
    [[nodiscard]] T_ADDR_INFO const& serialInfo() const { return m_serial; }
    [[nodiscard]] T_ADDR_INFO const& tagInfo() const { return m_tag; }
    [[nodiscard]] T_ADDR_INFO const& scalarInfo() const { return m_scalar; }
    [[nodiscard]] uint32 startBit() const { return m_startBit; }

private:
    enum : uint8 { kMinSet = 1, kMaxSet = 2, kDefSet = 4, kStepSet = 8, kNominalSet = 16 };
    enum class Class { Signed, Unsigned, Text, Float, Bad };

    [[nodiscard]] static constexpr Class classOf(uint32 type);
    [[nodiscard]] Class typeClass() const;
    [[nodiscard]] uint32 elementSize() const;
    [[nodiscard]] bool isSet(uint8 flag) const { return (m_attributes & flag) != 0; }
    // The attribute value as a cell of this type; MMS_E_BADARG outside the type's range.
    [[nodiscard]] uint32 dataRangeCheck(PrmPrivate* out, HVariant const& value) const;
    // <0, 0, >0 as a compares with b in this type's class.
    [[nodiscard]] int dataTypeCompare(PrmPrivate a, PrmPrivate b) const;
    // cls is typeClass(), decoded once by the caller.
    [[nodiscard]] uint32 limitNum(Class cls, Num& value, bool* atLimit, uint16 checkMode) const;
    [[nodiscard]] uint32 roundNum(Class cls, Num& value, uint16 checkMode) const;
    // Numbers of the node's type (not Text).
    [[nodiscard]] uint32 setNumValue(uint8* dataPool, Num const& value, uint32 channel) const;
    // The same with the class or the type as a constant (a number's class: Signed, Unsigned, Float).
    template <Class C>
    [[nodiscard]] uint32 limitNumAs(Num& value, bool* atLimit, uint16 checkMode) const;
    template <Class C>
    [[nodiscard]] uint32 roundNumAs(Num& value, uint16 checkMode) const;
    template <uint32 Type>
    [[nodiscard]] uint32 setNumValueAs(uint8* dataPool, Num const& value, uint32 channel) const;
    // setPrm past its address and pool checks, for one type (Text too).
    template <uint32 Type>
    [[nodiscard]] uint32 setPrmAs(HVariant* oldValue, HVariant const& value, uint32 channel, uint8 factor,
                                  uint16 checkMode, ISetChecker const* checker, uint8* dataPool,
                                  IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors,
                                  SetOrderNotifyWrapper* notify, uint32 serialBase) const;
    [[nodiscard]] uint32 limitChecker(HVariant& value, bool* atLimit, uint16 checkMode) const;
    [[nodiscard]] uint32 roundChecker(HVariant& value, uint16 checkMode) const;
    [[nodiscard]] uint32 checkAddress(T_FAST_ADDRESS const* address, uint32 depth, uint32* channel) const;
    void cellToVariant(HVariant* out, PrmPrivate cell) const;
    [[nodiscard]] uint32 readPoolText(HVariant* out, uint32 offset, char const* stringPool) const;
    [[nodiscard]] uint32 markChanged(uint32 channel, uint8 factor, IDirtyFlagHolder* holder, uint32 dirtyBase,
                                     uint8* factors) const;
    [[nodiscard]] uint32 searchedChangePrm(uint8 factor, uint8 const* source, uint32 n, uint8* dataPool,
                                           uint8 const* mask, IDirtyFlagHolder* holder, uint32 dirtyBase,
                                           uint8* factors) const;
    [[nodiscard]] uint32 copyChangedBits(uint8 factor, uint8 const* source, uint32 sourceStartBit, uint32 n,
                                         uint8* dataPool, uint8 const* mask, IDirtyFlagHolder* holder,
                                         uint32 dirtyBase, uint8* factors) const;
    [[nodiscard]] uint32 sizeDiffCopyData(uint8 factor, uint32 sourceSize, uint8 const* source, uint32 n,
                                          uint8* dataPool, uint8 const* filter, E_FILTER_STRUCTURE layout,
                                          IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors,
                                          uint32 sourceStartBit) const;

    char m_name[24];
    uint32 m_count;
    uint32 m_type;
    PrmPrivate m_min;
    PrmPrivate m_max;
    PrmPrivate m_def;
    PrmPrivate m_step;
    PrmPrivate m_nominal;
    uint32 m_unitOffset;
    uint32 m_unitSize;
    uint32 m_scaling;
    uint32 m_kind;
    uint32 m_nameFormatOffset;
    uint32 m_nameFormatSize;
    uint8 m_attributes;
    T_ADDR_INFO m_data;
    T_ADDR_INFO m_serial;
    T_ADDR_INFO m_dirty;
    T_ADDR_INFO m_tag;
    T_ADDR_INFO m_scalar;
    uint32 m_startBit;
};

static_assert(std::is_trivially_copyable_v<Parameter>, "node tables copy parameters by byte image");
static_assert(std::is_standard_layout_v<Parameter>, "node tables copy parameters by byte image");

} // namespace MMS

#endif // MMS_PARAMETER_H
