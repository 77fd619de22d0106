// The facades the broker hands out: a read-only one over a registered field for one subscriber
// id, and a read-write one that adds the writes. Below a virtual unit with a link framework, value
// reads, writes, minimum and maximum requests go to the framework first.
//
// A facade takes no lock of its own (the fields lock themselves) and does not serialise its own
// calls: the alternate-field operations replace and destroy fields, so a caller runs them only
// while no other call on the same facade is in progress.
#ifndef DEVCTRL_FACADE_H
#define DEVCTRL_FACADE_H

#include "devctrl_IFacade.h"
#include "hlib_defs.h"

namespace MMS {
// Gives a client one object through which to read, and in the derived class also write, the
// parameters held in an MMS field. ReadonlyFacade implements the IFacade interface and holds the
// state: the current field, an optional alternate to swap with, the subscription and the optional
// link framework. Many operations come in pairs, one taking a numeric fast address and one a
// string address, with toFast as the bridge between the two. ReadwriteFacade adds no state and
// overrides just the writing calls, so subscription, swapping and cleanup work the same in both
// classes.
class IField;
}

namespace ParameterProc {
// A forward declaration is enough because this header handles the framework through a pointer. A
// source file that calls into it needs the full definition.
class ILinkFramework;
}

namespace DeviceControl {

// Holds the state and the cleanup shared by both facades. It also declares the writing calls,
// which ReadwriteFacade overrides again, so a write made through an IFacade pointer runs the
// version that belongs to the object's real class. The uint32 results are mostly status codes,
// with the data itself returned through out pointers.
class ReadonlyFacade : public IFacade {
public:
    // Size of the unit name buffer including its terminating zero. A name of 23 characters fits,
    // while one of 24 fails the "shorter than" test of the constructor and is not taken.
    static constexpr uint32 kUnitNameSize = 24;

    // Leaves the facade without a field, so an operation that goes through onField returns
    // 0x80000004 rather than following a null pointer.
    ReadonlyFacade();
    // Builds a facade with no link framework. linkDescName then reports false and values come
    // straight from the field.
    ReadonlyFacade(MMS::IField* field, uint32 subscriberId);
    // Stores a raw framework pointer, so the framework must stay alive for as long as calls may be
    // made on this facade.
    ReadonlyFacade(MMS::IField* field, uint32 subscriberId, ParameterProc::ILinkFramework* framework);
    // The unit name is taken only when given and shorter than kUnitNameSize.
    ReadonlyFacade(MMS::IField* field, uint32 subscriberId, ParameterProc::ILinkFramework* framework,
                   char const* unitName, uint32 unitNameLength);
    // Drops an alternate field (swapping back first) and unsubscribes when subscribed.
    ~ReadonlyFacade() override;
    // A copy would share the alternate field and the subscription with its source. Both
    // destructors would then drop the same alternate and unsubscribe the same id, so copying is
    // ruled out for this class and, through it, for ReadwriteFacade.
    ReadonlyFacade(ReadonlyFacade const&) = delete;
    ReadonlyFacade& operator=(ReadonlyFacade const&) = delete;

    using IFacade::getPrmDef;
    using IFacade::getPrmDefFast;

    // Returns a pointer, as getMutex does, so it has no way to hand back a status code such as
    // 0x80000004. Callers have to be ready for a missing object instead of testing a code.
    MMS::IEventFlagTrigger* getEventTrigger() override;
    MMS::IMutex* getMutex() override;
    // The status is written to out, and the return value tells whether the call itself worked. The
    // two must not be mixed up, as both are plain integers.
    uint32 getStatus(uint8* out) override;
    uint32 getRootStatus(char const* root, uint8* out) override;
    // Has no out pointer, unlike getStatus, so the return value is the sole carrier of the result.
    uint32 getBuildCount() override;
    // Also answers through its return value alone. The clear argument lets the query change state,
    // so repeating the call need not give the same answer.
    uint32 getRootAdditionFlag(char const* root, uint8 clear) override;
    // Works with m_subscribed, which the destructor consults to decide whether there is a
    // subscription to end. A change here has to keep that flag in step with what the field
    // believes, or cleanup will skip an unsubscribe or make one too many.
    uint32 subscribe(uint32 ignoreMask, uint32 dirtyAreaCount, bool raiseAll) override;
    uint32 unsubscribe() override;
    uint32 attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) override;
    // The address converters translate between string, fast, scalar and parameter index forms. An
    // array of levels does not carry its own length, so a fast address is returned together with
    // its depth, and capacity tells the callee how much room the caller's arrays have.
    uint32 cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                            char const* address, uint32 length) override;
    // Here outSize limits the text buffer, while depth gives the number of levels to read from
    // fast.
    uint32 cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast,
                            uint32 depth) override;
    uint32 cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                               uint32 scalarIndex) override;
    // The result is a single number, which is why this direction needs no capacity argument.
    uint32 cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                               uint32 depth) override;
    // A parameter index can stand for one element of an array node, so channels are returned next
    // to the fast address. Both arrays share the one depth and the one capacity, and must be given
    // the same room.
    uint32 cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                 char const* root, uint32 parameterIndex) override;
    uint32 cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                uint32 capacity, char const* root, uint32 parameterIndex) override;
    uint32 exchangeSettingDirtyArea() override;
    uint32 exchangeGettingDirtyArea() override;
    // Exchanges the roles of m_current and m_other and records it in m_swapped. With a registered
    // field R and an alternate A, the state goes from current R, other A, swapped false to current
    // A, other R, swapped true. Later operations on the facade then act on A until it is swapped
    // back.
    uint32 swapAlternateField(bool restore) override;
    // Needs an alternate created beforehand by createAlternateField.
    uint32 copyToAlternateField(uint8 option) override;
    // Starts the alternate sequence: create, optionally copy and swap, then destroy. Since these
    // four calls are declared in this class alone, a ReadwriteFacade uses the same ones.
    uint32 createAlternateField() override;
    // Ends the life of the alternate, so pointers obtained from that field must not be used
    // afterwards.
    uint32 destroyAlternateField() override;
    // Takes the blob as const, so the caller's buffer stays as it was. This is the form to use
    // when the same blob is needed again or lies in read-only memory.
    uint32 importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                         char const* root, uint32 const* fast, uint32 const* channels,
                                         uint32 depth, uint8 factor, uint8 notifySetter, uint8 option,
                                         MMS::ISetChecker const* checker, uint32 notifyMode) override;
    uint32 importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                     char const* root, char const* address, uint32 length,
                                     uint32 const* channels, uint32 channelCount, uint8 factor,
                                     uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                                     uint32 notifyMode) override;
    // The blob is not const here, unlike in the form using much memory, so the callee may alter
    // it. Pass a buffer whose contents are not needed afterwards.
    uint32 importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 factor,
                          uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                          uint32 notifyMode) override;
    // In the string form the address has its own length and the channels their own channelCount.
    // In the fast form a single depth covers both arrays.
    uint32 importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                      char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                      uint8 factor, uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                      uint32 notifyMode) override;
    // A dump call takes neither root nor address because it covers the whole field, so there is no
    // string-address twin to keep in step.
    uint32 setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                      uint32 filterSize, uint8 factor, uint8 notifySetter, uint8 option,
                                      MMS::ISetChecker const* checker, uint32 notifyMode) override;
    uint32 setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize, uint8 factor,
                       uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                       uint32 notifyMode) override;
    // The value is a const reference, so a caller cannot learn from its own variant whether a
    // different value was stored. checkPrmFast, which takes a pointer, can report that.
    uint32 setPrmFast(HVariant const& value, char const* root, uint32 const* fast, uint32 const* channels,
                      uint32 depth, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                      MMS::ISetChecker const* checker, uint32 notifyMode) override;
    uint32 setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                  uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                  uint32 notifyMode) override;
    // Writes a range instead of a single element: firstChannels and lastChannels hold the start
    // and end for each level, so both arrays need depth entries.
    uint32 setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                           uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                           uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                           MMS::ISetChecker const* checker, uint32 linkOption, uint32 notifyMode) override;
    uint32 setPrmArray(HVariantArray const& values, char const* root, char const* address, uint32 length,
                       uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                       uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                       MMS::ISetChecker const* checker, uint32 linkOption, uint32 notifyMode) override;
    // Differs from setPrmArrayFast in taking a pointer to factors in place of one factor. No count
    // comes with that pointer, so the caller must size the array to suit the channel ranges and
    // the singleFactor flag.
    uint32 setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                    uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                    uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                    uint8 notifySetter, uint16 checkMode, uint8 option,
                                    MMS::ISetChecker const* checker, uint32 linkOption,
                                    uint32 notifyMode) override;
    uint32 setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                uint32 channelCount, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                uint8 notifySetter, uint16 checkMode, uint8 option,
                                MMS::ISetChecker const* checker, uint32 linkOption,
                                uint32 notifyMode) override;
    // Takes a root but no address, so it resets on the level of a whole root and not of one
    // parameter.
    uint32 setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter) override;
    // The variant is passed by non-const pointer, so the check may change it. Keep a copy if the
    // original value matters. ReadwriteFacade does not override this, so checking behaves alike in
    // both classes.
    uint32 checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                        uint16 checkMode) override;
    uint32 checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                    uint16 checkMode) override;
    // With clear set, a query can reset the state it reports, even on a read-only facade. Two
    // readers sharing one facade can therefore take changes away from each other.
    uint32 isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth, uint8 clear) override;
    uint32 isChanged(uint8* out, char const* root, char const* address, uint32 length, uint32 const* channels,
                     uint32 channelCount, uint8 clear) override;
    uint32 isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                          uint32 depth, uint8 clear) override;
    uint32 isImported(uint8* out, char const* root, char const* address, uint32 length,
                      uint32 const* channels, uint32 channelCount, uint8 clear) override;
    uint32 getRootNum(uint32* out) override;
    // Takes no buffer size, so out must already be large enough for the identifier. The valid
    // range of index follows from getRootNum.
    uint32 getRootIdentifier(char* out, uint32 index) override;
    uint32 getDescName(char* out, char const* root) override;
    uint32 getDepth(uint32* out, char const* root) override;
    uint32 getPrmNum(uint32* out, char const* root) override;
    uint32 getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getTransactionDirty(uint8* out, char const* root) override;
    // The size depends on wholeLastLevel. Pass the same value here and to exportDataFast, or the
    // buffer may not match what the export needs.
    uint32 getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                 uint8 wholeLastLevel) override;
    // As with the single export, the ranges and rangesOnAllLevels have to be the same in the size
    // query and in exportArrayFast.
    uint32 getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                  uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                  uint8 rangesOnAllLevels) override;
    uint32 getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                             uint8 wholeLastLevel) override;
    uint32 getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                              uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                              uint8 rangesOnAllLevels) override;
    // bufferSize is the room available and written receives the amount used, so the caller should
    // go by written and not by the size of its buffer. The clear flags make this read change state
    // as well.
    uint32 exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 wholeLastLevel,
                          uint8 clearDirty, uint8 byteOrder, uint8 clearImport, uint8* factorsOut) override;
    // factorsOut has its own factorsCount because a range yields several factors, whereas
    // exportDataFast has no such count.
    uint32 exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                           uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                           uint32 depth, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 byteOrder,
                           uint8 clearImport, uint8* factorsOut, uint32 factorsCount) override;
    uint32 exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root, char const* address,
                      uint32 length, uint32 const* channels, uint32 channelCount, uint8 wholeLastLevel,
                      uint8 clearDirty, uint8 byteOrder, uint8 clearImport, uint8* factorsOut) override;
    uint32 exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                       char const* address, uint32 length, uint32 const* firstChannels,
                       uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                       uint8 clearDirty, uint8 byteOrder, uint8 clearImport, uint8* factorsOut,
                       uint32 factorsCount) override;
    // Gives the size to allocate before getDumpFast. The field can change between the two calls,
    // since the facade holds no lock across them.
    uint32 getDumpSizeFast(uint32* size) override;
    uint32 getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty,
                       uint8 byteOrder) override;
    // Returns the value and its factor from one call, so the caller need not pair results of two
    // separate reads.
    uint32 getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                      uint32 const* channels, uint32 depth, uint8 clear) override;
    uint32 getPrm(HVariant* value, uint8* factor, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 clear) override;
    uint32 getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                           uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                           uint32 depth, uint8 clear) override;
    uint32 getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                       char const* address, uint32 length, uint32 const* firstChannels,
                       uint32 const* lastChannels, uint32 channelCount, uint8 clear) override;
    // Extends getPrmArrayFast with a dirty array. That array has no count of its own, so it must
    // be sized by the caller to fit the requested range.
    uint32 getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                   char const* root, uint32 const* fast, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 clear) override;
    uint32 getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                               char const* root, char const* address, uint32 length,
                               uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                               uint8 clear) override;
    // Searches below the given node for a changed parameter and returns where it was found. The
    // input address limits the search, while fastOut, channelsOut and depthOut receive the result
    // and are bounded by capacity.
    uint32 getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut, uint32* channelsOut,
                                 uint32* depthOut, uint32 capacity, char const* root, uint32 const* fast,
                                 uint32 const* channels, uint32 depth, uint8 clear) override;
    // The overload for callers that want the location without the value and its factor.
    uint32 getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                 char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                 uint8 clear) override;
    uint32 getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                             uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                             char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                             uint8 clear) override;
    uint32 getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut, uint32* depthOut,
                             uint32 capacity, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount, uint8 clear) override;
    // Returns channels but no address, for a caller that already knows the node and needs to learn
    // which element of it changed.
    uint32 getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                               uint32 capacity, char const* root, uint32 const* fast, uint32 const* channels,
                               uint32 depth, uint8 clear) override;
    uint32 getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                               uint32 const* fast, uint32 const* channels, uint32 depth,
                               uint8 clear) override;
    uint32 getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                           uint32 capacity, char const* root, char const* address, uint32 length,
                           uint32 const* channels, uint32 channelCount, uint8 clear) override;
    uint32 getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                           char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                           uint8 clear) override;
    // The counterpart of getChangedPrmAddrFast for imported collections. It has no value or factor
    // outputs, because a collection is not a single value.
    uint32 getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                         uint32 capacity, char const* root, uint32 const* fast,
                                         uint32 const* channels, uint32 depth, uint8 clear) override;
    uint32 getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                     uint32* depthOut, uint32 capacity, char const* root, char const* address,
                                     uint32 length, uint32 const* channels, uint32 channelCount,
                                     uint8 clear) override;
    uint32 getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) override;
    // The name is written without a size limit from the caller, so out must be big enough
    // beforehand.
    uint32 getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                            uint32 childIndex) override;
    uint32 getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) override;
    // Takes depth before fast, the reverse of the other fast calls here. Check the order when
    // copying an argument list from a neighbouring call.
    uint32 getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                           uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                           uint32 const* fast) override;
    uint32 getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                       uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                       uint32 length) override;
    uint32 getPrmAttribFast(MMS::T_PRM_ATTRIB* out, char const* root, uint32 const* fast,
                            uint32 depth) override;
    uint32 getPrmAttrib(MMS::T_PRM_ATTRIB* out, char const* root, char const* address,
                        uint32 length) override;
    uint32 getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmType(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) override;
    // Declaring this name would hide the other getPrmDefFast overloads of IFacade from callers
    // using the class directly. The using-declarations at the top of the class keep those visible
    // and must stay, as must the one for getPrmDef.
    uint32 getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth) override;
    uint32 getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                     uint32 const* channels, uint32 channelCount) override;
    uint32 getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) override;
    // Has no size argument. The buffer has to be prepared beforehand, with getPrmUnitSizeFast as
    // the matching size query.
    uint32 getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmUnit(char* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmKind(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNameFormatSize(uint32* out, char const* root, char const* address, uint32 length) override;
    // Also writes without a limit, so ask getPrmNameFormatSizeFast first.
    uint32 getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) override;

    // Reads the flag without a lock, so the answer can be out of date if another thread is
    // subscribing or unsubscribing at that moment.
    [[nodiscard]] bool isSubscribed() const { return m_subscribed; }
    [[nodiscard]] uint32 subscriberId() const { return m_subscriberId; }

protected:
    // The field operation through fn, or 0x80000004 without a current field.
    template <typename Fn> uint32 onField(Fn&& fn);
    // The root's descriptor name (zero-filled); false when there is no framework or it fails.
    bool linkDescName(char (&name)[kUnitNameSize + 1], char const* root);
    // Converts a string address into a zeroed 5-level fast address and its depth.
    uint32 toFast(uint32 (&fast)[5], uint32* depth, char const* root, char const* address, uint32 length);

    // The field that operations act on: the registered one, or the alternate while swapped. Null
    // means there is no field, which onField turns into an error code.
    MMS::IField* m_current = nullptr;
    // The field not in use at the moment, null while no alternate exists. It holds the alternate
    // normally and the registered field while swapped, so destroying it without looking at
    // m_swapped could hit the registered field.
    MMS::IField* m_other = nullptr;
    // Tells which of the two pointers is the registered field. It must change together with them,
    // since registeredField relies on it.
    bool m_swapped = false;
    // Identifies this facade's subscriber to the field, so the same id has to be used for
    // subscribing and unsubscribing.
    uint32 m_subscriberId = 0;
    bool m_subscribed = false;
    // Null when the facade was built without a framework, so test it before use.
    ParameterProc::ILinkFramework* m_framework = nullptr;
    // Starts zero-filled, and an accepted name is at most 23 characters long, so the text stays
    // terminated. An empty string means no name was taken.
    char m_unitName[kUnitNameSize] = {};

private:
    // The registered field while an alternate exists (current unless swapped), else current.
    MMS::IField* registeredField() const;
    // Swaps back before destroying, so that m_other is the alternate by the time it is removed.
    // Without that step a swapped facade would destroy the registered field and keep the
    // alternate.
    void dropAlternate();
};

// Overrides the writing calls and inherits the rest, including the constructors and the
// destructor's cleanup. A new writing call must be overridden here too, or a read-write facade
// will silently run the version from ReadonlyFacade. The override keyword makes the compiler
// reject a signature that drifts away from the base.
class ReadwriteFacade : public ReadonlyFacade {
public:
    using ReadonlyFacade::ReadonlyFacade;

    // The const blob is kept from the base signature, so this form also leaves the caller's data
    // unchanged.
    uint32 importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                         char const* root, uint32 const* fast, uint32 const* channels,
                                         uint32 depth, uint8 factor, uint8 notifySetter, uint8 option,
                                         MMS::ISetChecker const* checker, uint32 notifyMode) override;
    uint32 importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                     char const* root, char const* address, uint32 length,
                                     uint32 const* channels, uint32 channelCount, uint8 factor,
                                     uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                                     uint32 notifyMode) override;
    // May alter the blob, so the same data should not be passed to a second import without a fresh
    // copy.
    uint32 importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 factor,
                          uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                          uint32 notifyMode) override;
    uint32 importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                      char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                      uint8 factor, uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                      uint32 notifyMode) override;
    uint32 setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                      uint32 filterSize, uint8 factor, uint8 notifySetter, uint8 option,
                                      MMS::ISetChecker const* checker, uint32 notifyMode) override;
    uint32 setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize, uint8 factor,
                       uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                       uint32 notifyMode) override;
    // The checker and checkMode belong to this one call and are not stored in the facade, so two
    // writes can use different rules.
    uint32 setPrmFast(HVariant const& value, char const* root, uint32 const* fast, uint32 const* channels,
                      uint32 depth, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                      MMS::ISetChecker const* checker, uint32 notifyMode) override;
    uint32 setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                  uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                  uint32 notifyMode) override;
    // linkOption is found on the array writes but not on setPrmFast, so replacing an array write
    // with a loop of single writes loses that choice.
    uint32 setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                           uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                           uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                           MMS::ISetChecker const* checker, uint32 linkOption, uint32 notifyMode) override;
    uint32 setPrmArray(HVariantArray const& values, char const* root, char const* address, uint32 length,
                       uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                       uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                       MMS::ISetChecker const* checker, uint32 linkOption, uint32 notifyMode) override;
    uint32 setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                    uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                    uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                    uint8 notifySetter, uint16 checkMode, uint8 option,
                                    MMS::ISetChecker const* checker, uint32 linkOption,
                                    uint32 notifyMode) override;
    uint32 setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                uint32 channelCount, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                uint8 notifySetter, uint16 checkMode, uint8 option,
                                MMS::ISetChecker const* checker, uint32 linkOption,
                                uint32 notifyMode) override;
    uint32 setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter) override;
};

} // namespace DeviceControl

#endif // DEVCTRL_FACADE_H
