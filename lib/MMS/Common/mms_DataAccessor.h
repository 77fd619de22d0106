// Reading and writing parameter values, node facts and node exports directly in export blobs and
// dumps, without any field, root or node objects.
#ifndef MMS_DATAACCESSOR_H
#define MMS_DATAACCESSOR_H

#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "hlib_defs.h"
#include "mms_ExportFormat.h"

namespace MMS {

// How a value is written: in the parameter's format, as its low byte in every byte of the node,
// or as 0xFF / 0x00 in every byte (a bit set or cleared).
enum CATEGORY_SETTYPE : uint32 {
    // The only mode in which the parameter's own format shapes the bytes; the other two write one
    // byte pattern over the whole node.
    CATEGORY_SETTYPE_VALUE = 0,
    // A value of 0x1234 puts 0x34 into each byte of the node, so the higher bytes of the value
    // have no effect.
    CATEGORY_SETTYPE_LOW_BYTE = 1,
    // FilterDataModifier uses this mode for its marks: it passes 1 or 0, and a four-byte node
    // becomes FF FF FF FF or 00 00 00 00.
    CATEGORY_SETTYPE_MASK = 2,
};

// The two kinds tell which tag type an untyped T_NODE_TAGINFO::tag points to, so their values must
// stay distinct.
inline constexpr uint32 kNodeKindCollection = 0;
inline constexpr uint32 kNodeKindParameter = 1;

// One tag met on the way to a node; the tag points into the caller's blob.
struct T_NODE_TAGINFO {
    // Check this before casting tag: kNodeKindCollection goes with T_COLLECTION_TAG,
    // kNodeKindParameter with T_PARAMETER_TAG.
    uint32 kind;
    // Nothing is owned here. The pointer is good only while the caller's blob stays in memory at
    // the same place.
    void const* tag;
};

// Receives the tags met while an address is resolved, the root first.
class IGetTagVisitor {
public:
    virtual ~IGetTagVisitor() = default;
    // The overload taken, not an argument, carries the node kind, which is how a record gets its
    // kind although the tag is stored untyped.
    [[nodiscard]] virtual uint32 outputTagInfo(T_COLLECTION_TAG const* tag) = 0;
    [[nodiscard]] virtual uint32 outputTagInfo(T_PARAMETER_TAG const* tag) = 0;
    // Valid indexes run from 0 to tagNum() - 1, and what index 0 stands for depends on the
    // visitor: the root where all levels are kept, the last tag where only one is.
    [[nodiscard]] virtual T_NODE_TAGINFO const& tagInfo(uint32 index) const = 0;
    [[nodiscard]] virtual uint32 tagNum() const = 0;
};

// Keeps only the last tag met.
class GetTagVisitorFor1Param final : public IGetTagVisitor {
public:
    // Each call replaces the record of the call before, so after root, collection and parameter
    // only the parameter is left.
    uint32 outputTagInfo(T_COLLECTION_TAG const* tag) override;
    uint32 outputTagInfo(T_PARAMETER_TAG const* tag) override;
    T_NODE_TAGINFO const& tagInfo(uint32 index) const override;
    // Answers whether a tag was met, not how deep the path went: a path of three tags still gives
    // 1.
    uint32 tagNum() const override { return m_met ? 1u : 0u; }

private:
    // Until m_met is true this is only a filler; its collection kind with a null tag does not
    // describe a node.
    T_NODE_TAGINFO m_info = {kNodeKindCollection, nullptr};
    // Needed because the initial m_info already carries a valid kind, so the kind alone cannot
    // tell an empty visitor from one that met a collection.
    bool m_met = false;
};

// One record per level, the root first: at most the root and five levels below it.
class GetTagVisitorForArray final : public IGetTagVisitor {
public:
    // One root plus five levels makes 6. A format that allowed deeper nesting would need this
    // raised, since m_info is sized by it.
    static constexpr uint32 kMaxRecords = 6;
    uint32 outputTagInfo(T_COLLECTION_TAG const* tag) override;
    uint32 outputTagInfo(T_PARAMETER_TAG const* tag) override;
    T_NODE_TAGINFO const& tagInfo(uint32 index) const override;
    // A result of 3 means that the records 0, 1 and 2 are filled, with the addressed node in
    // record 2.
    uint32 tagNum() const override { return m_count; }

private:
    // Takes the two fields of a T_NODE_TAGINFO, so both tag types can go through one place that
    // deals with the limit of kMaxRecords.
    uint32 add(uint32 kind, void const* tag);
    // Zeroed at the start, and a zero kind equals kNodeKindCollection, so an unused record looks
    // like a collection with a null tag. Use m_count, not the kind, to tell which are filled.
    T_NODE_TAGINFO m_info[kMaxRecords] = {};
    // The number of filled records and also the index of the next free one. It starts at 0 and
    // nothing in the class interface resets it, so use a new visitor for each address.
    uint32 m_count = 0;
};

// Told about every tag of a flat walk over a tag area; a peek answering true ends the walk.
class IPeekCommand {
public:
    virtual ~IPeekCommand() = default;
    // The two questions are const while the two peeks are not: asking leaves the command as it is,
    // but a peek may change it.
    [[nodiscard]] virtual bool isCollectionSkippable() const = 0;
    [[nodiscard]] virtual bool isParameterSkippable() const = 0;
    // Not const, so that a command can gather its result, such as a running count, in its own
    // fields while the walk goes on. Answer false to see the next tag.
    [[nodiscard]] virtual bool peekCollection(T_COLLECTION_TAG const& tag) = 0;
    [[nodiscard]] virtual bool peekParameter(T_PARAMETER_TAG const& tag) = 0;
};

// The values a run writes, one per position; an invalid variant once there is none.
class IGetArrayValueStrategy {
public:
    virtual ~IGetArrayValueStrategy() = default;
    // Not const because a strategy may have to move on with each call. Call it once per position
    // and use the reference before calling again, since an implementation may hand out the same
    // member each time.
    [[nodiscard]] virtual HVariant const& value() = 0;
};

// Serves a run in which one value fills all positions. FilterDataModifier relies on this form of
// run when it marks a range with a one-element array.
class GetArrayValueStrategyForSameValue final : public IGetArrayValueStrategy {
public:
    explicit GetArrayValueStrategyForSameValue(HVariantArray const& values);
    // Returns the same member on each call and counts nothing, so the run's length is limited by
    // its channel range and not by the number of values.
    HVariant const& value() override { return m_value; }

private:
    // Held as a member, so value() does not go back to the array that was given to the
    // constructor.
    HVariant m_value;
};

// Serves a run in which each position has its own value, taken from the array in turn.
class GetArrayValueStrategyForDiffValue final : public IGetArrayValueStrategy {
public:
    // Stores a reference to the array. The array must outlive the strategy, and a temporary passed
    // here would be gone after the statement that builds it.
    explicit GetArrayValueStrategyForDiffValue(HVariantArray const& values) : m_values(values) {}
    HVariant const& value() override;

private:
    HVariantArray const& m_values;
    // Gives value() an object to refer to, since it returns a reference and not a variant by
    // value.
    HVariant m_value;
    // Starts at the first element. The position belongs to this object, so a second run over the
    // same array needs a new strategy.
    uint32 m_index = 0;
};

// The bytes setHVariant copies out of a value.
class ISetHVariantStrategy {
public:
    virtual ~ISetHVariantStrategy() = default;
    // Must agree with bytes(): a caller copies this many bytes from the pointer bytes() returns
    // for the same value.
    [[nodiscard]] virtual uint32 length(HVariant const& value) const = 0;
    [[nodiscard]] virtual uint8 const* bytes(HVariant const& value) const = 0;
};

// A text value's characters without its terminator.
class SetHVariantStrategyForString final : public ISetHVariantStrategy {
public:
    // Because the terminator is not counted, "abc" has length 3: in an 8-byte field setHVariant
    // copies 3 bytes and zeroes 5. A text of exactly 8 characters also fits, and then the field
    // holds no terminator.
    uint32 length(HVariant const& value) const override;
    uint8 const* bytes(HVariant const& value) const override;
};

// A byte-string value's bytes.
class SetHVariantStrategyForBinary final : public ISetHVariantStrategy {
public:
    // Zero bytes are ordinary data in a byte string, so the length cannot be found by looking for
    // a terminator as with text.
    uint32 length(HVariant const& value) const override;
    uint8 const* bytes(HVariant const& value) const override;
};

// Copies the value's bytes into the field and zeroes the rest; MMS_E_MISSING when they do not fit
// or the value has none of the kind.
[[nodiscard]] uint32 setHVariant(uint8* field, uint32 fieldSize, HVariant const& value,
                                 ISetHVariantStrategy const& strategy);

// Every operation checks what it touches along its path: the selected blob's header and areas,
// each tag inside its enclosing area, and each data position inside the data area. A call that
// fails while resolving its address leaves the blob unchanged.
class DataAccessor {
public:
    // Values.
    [[nodiscard]] static uint32 getPrm(HVariant* value, void const* blob, uint32 size, char const* rootName,
                                       char const* address, uint32 addressLength, uint32 const* channels,
                                       uint32 levels);
    // A fast address is a row of numbers without a length of its own, so levels is the only bound
    // for fastAddress as well as for channels; both must hold that many entries.
    [[nodiscard]] static uint32 getPrmFast(HVariant* value, void const* blob, uint32 size,
                                           char const* rootName, uint32 const* fastAddress,
                                           uint32 const* channels, uint32 levels);
    // Takes two channel vectors in place of one. Both are read with the same levels, so they must
    // have equal length, and the values come back in one array.
    [[nodiscard]] static uint32 getPrmArray(HVariantArray* values, void const* blob, uint32 size,
                                            char const* rootName, char const* address, uint32 addressLength,
                                            uint32 const* firstChannels, uint32 const* lastChannels,
                                            uint32 levels);
    [[nodiscard]] static uint32 getPrmArrayFast(HVariantArray* values, void const* blob, uint32 size,
                                                char const* rootName, uint32 const* fastAddress,
                                                uint32 const* firstChannels, uint32 const* lastChannels,
                                                uint32 levels);
    // Writes in place and has no output for a new size, so the blob keeps its length whatever the
    // value is. FilterDataModifier::allSet uses it with a null address and zero levels.
    [[nodiscard]] static uint32 setPrm(HVariant const& value, void* blob, uint32 size, char const* rootName,
                                       char const* address, uint32 addressLength, uint32 const* channels,
                                       uint32 levels, CATEGORY_SETTYPE setType);
    [[nodiscard]] static uint32 setPrmFast(HVariant const& value, void* blob, uint32 size,
                                           char const* rootName, uint32 const* fastAddress,
                                           uint32 const* channels, uint32 levels, CATEGORY_SETTYPE setType);
    // A run keeps what it wrote when it stops.
    [[nodiscard]] static uint32 setPrmArray(HVariantArray const& values, void* blob, uint32 size,
                                            char const* rootName, char const* address, uint32 addressLength,
                                            uint32 const* firstChannels, uint32 const* lastChannels,
                                            uint32 levels, uint8 sameValue, CATEGORY_SETTYPE setType);
    // A non-zero sameValue calls for a single value at all positions, as in
    // GetArrayValueStrategyForSameValue; with zero the array must supply one value per position.
    [[nodiscard]] static uint32 setPrmArrayFast(HVariantArray const& values, void* blob, uint32 size,
                                                char const* rootName, uint32 const* fastAddress,
                                                uint32 const* firstChannels, uint32 const* lastChannels,
                                                uint32 levels, uint8 sameValue, CATEGORY_SETTYPE setType);

    // Node facts; every output may be null.
    [[nodiscard]] static uint32 getNodeInfo(uint8* category, uint32* type, uint32* dataSize,
                                            uint32* arraySize, uint32* maxIndexes, uint32* depth,
                                            uint32 maxIndexCount, void const* blob, uint32 size,
                                            char const* rootName, char const* address, uint32 addressLength);
    // The text form gets the room in maxIndexes as maxIndexCount. Here levels is the only count
    // passed, so there is no separate capacity by which a shorter maxIndexes array could be
    // announced.
    [[nodiscard]] static uint32 getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize,
                                                uint32* arraySize, uint32* maxIndexes, uint32* depth,
                                                uint32 levels, void const* blob, uint32 size,
                                                char const* rootName, uint32 const* fastAddress);
    // This and the next three ask for one of getNodeInfo's facts. They take no channels, so the
    // answer is the same for all channels of the node.
    [[nodiscard]] static uint32 getPrmType(uint32* type, void const* blob, uint32 size, char const* rootName,
                                           char const* address, uint32 addressLength);
    [[nodiscard]] static uint32 getNodeDataSize(uint32* dataSize, void const* blob, uint32 size,
                                                char const* rootName, char const* address,
                                                uint32 addressLength);
    [[nodiscard]] static uint32 getNodeCategory(uint8* category, void const* blob, uint32 size,
                                                char const* rootName, char const* address,
                                                uint32 addressLength);
    [[nodiscard]] static uint32 getNodeArraySize(uint32* arraySize, void const* blob, uint32 size,
                                                 char const* rootName, char const* address,
                                                 uint32 addressLength);
    // The fast forms differ from the four above only in how the node is named: numbers bounded by
    // levels replace text bounded by addressLength.
    [[nodiscard]] static uint32 getPrmTypeFast(uint32* type, void const* blob, uint32 size,
                                               char const* rootName, uint32 const* fastAddress,
                                               uint32 levels);
    [[nodiscard]] static uint32 getNodeDataSizeFast(uint32* dataSize, void const* blob, uint32 size,
                                                    char const* rootName, uint32 const* fastAddress,
                                                    uint32 levels);
    [[nodiscard]] static uint32 getNodeCategoryFast(uint8* category, void const* blob, uint32 size,
                                                    char const* rootName, uint32 const* fastAddress,
                                                    uint32 levels);
    [[nodiscard]] static uint32 getNodeArraySizeFast(uint32* arraySize, void const* blob, uint32 size,
                                                     char const* rootName, uint32 const* fastAddress,
                                                     uint32 levels);

    // Node exports and merges.
    [[nodiscard]] static uint32 getExportDataSize(uint32* exportSize, void const* blob, uint32 size,
                                                  char const* rootName, char const* address,
                                                  uint32 addressLength, uint8 allChannels, uint8 withParents);
    // Ask with the same address and the same two flags as the export that follows, because
    // allChannels and withParents both decide how much goes into it.
    [[nodiscard]] static uint32 getExportDataSizeFast(uint32* exportSize, void const* blob, uint32 size,
                                                      char const* rootName, uint32 const* fastAddress,
                                                      uint32 levels, uint8 allChannels, uint8 withParents);
    // The caller owns out and states its room in capacity; outSize reports the size separately.
    // Unlike the size query it takes channels, as the values to copy depend on them.
    [[nodiscard]] static uint32 exportData(void* out, uint32* outSize, uint32 capacity, void const* blob,
                                           uint32 size, char const* rootName, char const* address,
                                           uint32 addressLength, uint32 const* channels, uint32 levels,
                                           uint8 allChannels, uint8 withParents);
    [[nodiscard]] static uint32 exportDataFast(void* out, uint32* outSize, uint32 capacity, void const* blob,
                                               uint32 size, char const* rootName, uint32 const* fastAddress,
                                               uint32 const* channels, uint32 levels, uint8 allChannels,
                                               uint8 withParents);
    // Only failures to find the two nodes are reported.
    [[nodiscard]] static uint32 importData(void* blob, uint32 size, void const* nodeExport, uint32 exportSize,
                                           char const* rootName, char const* address, uint32 addressLength,
                                           uint32 const* channels, uint32 levels);
    // MMS_OK means that both nodes were found, not that each value was taken over. A caller that
    // needs to be sure must read the values back.
    [[nodiscard]] static uint32 importDataFast(void* blob, uint32 size, void const* nodeExport,
                                               uint32 exportSize, char const* rootName,
                                               uint32 const* fastAddress, uint32 const* channels,
                                               uint32 levels);
    // Does not take the new name, so the size cannot depend on it: names sit in fixed fields of
    // kNodeNameSize bytes. Only the new top address matters.
    [[nodiscard]] static uint32 getTopAddrChangedSize(uint32* newSize, char const* topAddress,
                                                      uint32 topAddressLength, void const* nodeExport,
                                                      uint32 exportSize);
    // Writes to a separate buffer and leaves nodeExport alone. Size the buffer with
    // getTopAddrChangedSize, using the same top address.
    [[nodiscard]] static uint32 getTopAddrChangedData(void* out, uint32* outSize, uint32 capacity,
                                                      char const* topAddress, uint32 topAddressLength,
                                                      void const* nodeExport, uint32 exportSize,
                                                      char const* newName);
    // Neither uniqueness nor legality of the name is checked; the structure digest is cleared.
    [[nodiscard]] static uint32 changeNodeName(char const* newName, void* blob, uint32 size,
                                               char const* rootName, char const* address,
                                               uint32 addressLength);
    // The name goes into a fixed field, so the blob keeps its size. After the call the cleared
    // digest can no longer serve to compare structures.
    [[nodiscard]] static uint32 changeNodeNameFast(char const* newName, void* blob, uint32 size,
                                                   char const* rootName, uint32 const* fastAddress,
                                                   uint32 levels);

    // Roots of a dump or a single export blob.
    // The number of roots as the value: 0 for anything that is neither a dump nor an export blob.
    [[nodiscard]] static uint32 getRootNum(void const* blob, uint32 size);
    // Indexes start at 0 and end one below the number getRootNum gives.
    [[nodiscard]] static uint32 getRootId(char const** rootName, void const* blob, uint32 size, uint32 index);
    [[nodiscard]] static uint32 getRootName(char const** nodeName, void const* blob, uint32 size,
                                            char const* rootName);
    // The size output may be null: FilterDataModifier::mergeFilters passes null when it only wants
    // to know whether a root exists. It also passes a null root name for a root that has none.
    [[nodiscard]] static uint32 searchExportData(uint8 const** exportBlob, uint32* exportSize,
                                                 void const* blob, uint32 size, char const* rootName);
    // The type of the output pointer picks the overload: a uint8** needs a writable blob, while a
    // uint8 const** takes the const form even if the blob is writable.
    [[nodiscard]] static uint32 searchExportData(uint8** exportBlob, uint32* exportSize, void* blob,
                                                 uint32 size, char const* rootName);
    // Can serve as an iterator: count index up from 0 until the call fails. The name may come back
    // null, and it may lack a terminator if it fills its whole field, so copy it into a larger
    // buffer before using it as a C string.
    [[nodiscard]] static uint32 getExportData(uint8 const** exportBlob, uint32* exportSize,
                                              char const** rootName, void const* blob, uint32 size,
                                              uint32 index);
    [[nodiscard]] static uint32 getExportData(uint8** exportBlob, uint32* exportSize, char const** rootName,
                                              void* blob, uint32 size, uint32 index);
    // Also refuses a root whose channel block passes the end of its data area.
    [[nodiscard]] static uint32 getPrmArea(uint8 const** dataArea, T_COLLECTION_TAG const** rootTag,
                                           void const* blob, uint32 size, char const* rootName);
    // Data may be changed through this form, but the root tag stays const. FilterDataModifier
    // writes a whole channel block through dataArea, which depends on the block having been
    // checked against the area's end.
    [[nodiscard]] static uint32 getPrmArea(uint8** dataArea, T_COLLECTION_TAG const** rootTag, void* blob,
                                           uint32 size, char const* rootName);
    // Works on a single export blob. It takes no root name, so a root of a dump has to be selected
    // first, for example with searchExportData.
    [[nodiscard]] static uint32 prepareReadingCollection(uint8 const** tagArea,
                                                         T_COLLECTION_TAG const** rootTag, bool* flag,
                                                         void const* exportBlob, uint32 size);

    // Address resolution in one export blob.
    [[nodiscard]] static uint32 readRoot(uint8 const** data, uint32* bit, IGetTagVisitor& visitor,
                                         void const* exportBlob, uint32 size, char const* address,
                                         uint32 addressLength, uint32 const* channels, uint32 levels);
    // The position comes back in two parts, a byte pointer and a bit number, because a bit
    // parameter need not start on a byte boundary. Keep the two together when stepping on. The
    // visitor gets the tags met on the way.
    [[nodiscard]] static uint32 readRoot(uint8** data, uint32* bit, IGetTagVisitor& visitor, void* exportBlob,
                                         uint32 size, char const* address, uint32 addressLength,
                                         uint32 const* channels, uint32 levels);
    [[nodiscard]] static uint32 readFastRoot(uint8 const** data, uint32* bit, IGetTagVisitor& visitor,
                                             void const* exportBlob, uint32 size, uint32 const* fastAddress,
                                             uint32 const* channels, uint32 levels);
    // The resolved pointer leads into the caller's blob and is writable, so it must not be used
    // after the blob is moved or freed.
    [[nodiscard]] static uint32 readFastRoot(uint8** data, uint32* bit, IGetTagVisitor& visitor,
                                             void* exportBlob, uint32 size, uint32 const* fastAddress,
                                             uint32 const* channels, uint32 levels);

    // Tag walks over every root.
    [[nodiscard]] static uint32 peekData(void const* blob, uint32 size, IPeekCommand& command);
    // Gives two separate totals, added up over all roots and not per root.
    [[nodiscard]] static uint32 countNodeTags(uint32* collections, uint32* parameters, void const* blob,
                                              uint32 size);
    // Returns a plain bool with no room for an error code, so a false answer does not tell a sound
    // blob without bit parameters from an unreadable one.
    [[nodiscard]] static bool containsBitParameter(void const* blob, uint32 size);

    // Stepping.
    [[nodiscard]] static uint32 incrementVector(uint32* vector, uint32 const* min, uint32 const* max,
                                                uint32 levels);
    // Moves the vector and the data position together, so they must describe the same element on
    // entry. The visitor has to know the tag of each level; use GetTagVisitorForArray, since
    // GetTagVisitorFor1Param has kept only the last one.
    [[nodiscard]] static uint32 incrementMemVector(uint8 const** data, uint32* bit, uint32* vector,
                                                   uint32 const* min, uint32 const* max, uint32 levels,
                                                   IGetTagVisitor const& visitor);
    [[nodiscard]] static uint32 incrementMemVector(uint8** data, uint32* bit, uint32* vector,
                                                   uint32 const* min, uint32 const* max, uint32 levels,
                                                   IGetTagVisitor const& visitor);
    // The one-level counterpart: it gets the element size as an argument where the vector form
    // gets a visitor. The digit moves between min and max, and data and bit follow it.
    [[nodiscard]] static uint32 incrementMemDigit(uint8 const** data, uint32* bit, uint32* digit, uint32 min,
                                                  uint32 max, uint32 elementSize);
    [[nodiscard]] static uint32 incrementMemDigit(uint8** data, uint32* bit, uint32* digit, uint32 min,
                                                  uint32 max, uint32 elementSize);

    // Tags.
    [[nodiscard]] static uint32 tagNameCmp(char const* tagName, char const* name, uint32 length);
    // The three tests look at one tag by itself. Whether the tag lies inside its enclosing area is
    // a separate check that needs the area's bounds.
    [[nodiscard]] static bool isValidExpTag(T_EXPORT_TAG const& tag);
    [[nodiscard]] static bool isValidColTag(T_COLLECTION_TAG const& tag);
    [[nodiscard]] static bool isValidPrmTag(T_PARAMETER_TAG const& tag);
    [[nodiscard]] static uint32 fromImportPrmType(T_PARAMETER_TAG const& tag);
};

} // namespace MMS

#endif // MMS_DATAACCESSOR_H
