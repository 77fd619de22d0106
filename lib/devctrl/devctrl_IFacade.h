// What a broker client holds in place of a registered field: the field's operations for one
// subscriber id, plus an alternate field the facade can build, fill, swap in and drop.
//
// Operations mean what the field operation of the same name means; the facade supplies the
// subscriber id and the trailing "with root name" flags itself.
#ifndef DEVCTRL_IFACADE_H
#define DEVCTRL_IFACADE_H

#include "hlib_defs.h"

// Forward declarations are enough because the interface passes these types by pointer or
// reference; code that uses their members needs the full definitions.
class HVariant;
class HVariantArray;

namespace OrderedNotify {
class ISetOrderedNotify;
}

namespace MMS {
class IEventFlagTrigger;
class IMutex;
class ISetChecker;
struct T_PRM_ATTRIB;
} // namespace MMS

namespace DeviceControl {

// Callers work through a pointer to this interface; its methods are pure virtual apart from the
// two channel-less getPrmDef variants and the destructor. Many come in pairs that differ in how a
// node is named: the Fast form takes an array of uint32 values with its depth, the other takes
// address text with its length. The dump methods carry the Fast suffix too but take no address.
// Answers go out through pointer parameters and the returned uint32 is a result code, except in
// getBuildCount and getRootAdditionFlag, where it is the answer itself.
class IFacade {
public:
    // ---- interfaces, status, subscription
    virtual MMS::IEventFlagTrigger* getEventTrigger() = 0;
    // Code that gets here through IFieldWrapper can receive null, the wrapper's answer while it
    // holds no facade, so test the pointer before using it.
    virtual MMS::IMutex* getMutex() = 0;
    // The status goes into out, apart from the result code. Called through an IFieldWrapper
    // without a facade, out is not written at all.
    virtual uint32 getStatus(uint8* out) = 0;
    // Root comes first and out last, the reverse of getDescName and getDepth.
    virtual uint32 getRootStatus(char const* root, uint8* out) = 0;
    // Returns the count directly. IFieldWrapper answers 0 when it holds no facade, so a zero read
    // through it does not prove that nothing was built.
    virtual uint32 getBuildCount() = 0;
    // The flag is the return value, not a result code, and IFieldWrapper gives 0 for it when there
    // is no facade. The wrapper's own version takes a further uint32 before clear, which it drops.
    virtual uint32 getRootAdditionFlag(char const* root, uint8 clear) = 0;
    // Takes three arguments where IFieldWrapper::subscribe takes four: the wrapper's second uint32
    // is left out, so dirtyAreaCount moves up to second place.
    virtual uint32 subscribe(uint32 ignoreMask, uint32 dirtyAreaCount, bool raiseAll) = 0;
    // Needs no argument because the facade already stands for one subscriber id; a caller cannot
    // name another subscription to end.
    virtual uint32 unsubscribe() = 0;
    virtual uint32 attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) = 0;

    // ---- address conversion
    virtual uint32 cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                    char const* address, uint32 length) = 0;
    // outSize describes the text buffer and depth describes the fast array, so the two numbers are
    // unrelated although both are uint32.
    virtual uint32 cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast,
                                    uint32 depth) = 0;
    // The caller supplies the array and passes its room as capacity. depthOut carries back the
    // depth that belongs to the result, so both can then be handed to a Fast method.
    virtual uint32 cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                       uint32 scalarIndex) = 0;
    // Reverse of cnvScalarToFastAddr: an array and its depth go in and one number comes out, which
    // is why no capacity is needed.
    virtual uint32 cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                                       uint32 depth) = 0;
    // A single capacity goes with both fastOut and channelsOut, so the smaller array decides it:
    // with room for 5 and 3 entries, pass 3.
    virtual uint32 cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                         uint32 capacity, char const* root, uint32 parameterIndex) = 0;
    // Two separate limits apply: outSize belongs to the text buffer, capacity to the channel
    // array. Exchanging them would still compile, as both are uint32.
    virtual uint32 cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                        uint32 capacity, char const* root, uint32 parameterIndex) = 0;

    // ---- dirty areas
    virtual uint32 exchangeSettingDirtyArea() = 0;
    // Setting and getting have an exchange each, so a caller that needs both has to make both
    // calls.
    virtual uint32 exchangeGettingDirtyArea() = 0;

    // ---- alternate field
    // restore: only swap back to the alternate, answering 4 when nothing is swapped.
    virtual uint32 swapAlternateField(bool restore) = 0;
    // Fills the alternate field, so it belongs after createAlternateField and before the swap that
    // brings the contents into use.
    virtual uint32 copyToAlternateField(uint8 option) = 0;
    // First step of the sequence build, fill, swap in, drop; the other alternate-field methods
    // presuppose it.
    virtual uint32 createAlternateField() = 0;
    virtual uint32 destroyAlternateField() = 0;

    // ---- writes
    virtual uint32 importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter,
                                                 uint32 filterSize, char const* root, uint32 const* fast,
                                                 uint32 const* channels, uint32 depth, uint8 factor,
                                                 uint8 notifySetter, uint8 option,
                                                 MMS::ISetChecker const* checker, uint32 notifyMode) = 0;
    // An address text does not tell how many channel entries follow, so channels comes with its
    // own channelCount, where the Fast form uses depth for both arrays.
    virtual uint32 importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter,
                                             uint32 filterSize, char const* root, char const* address,
                                             uint32 length, uint32 const* channels, uint32 channelCount,
                                             uint8 factor, uint8 notifySetter, uint8 option,
                                             MMS::ISetChecker const* checker, uint32 notifyMode) = 0;
    // blob is not const here, unlike in the UsingMuchMemory variants, so the signature lets the
    // callee write into it. A caller whose bytes must stay unchanged should use the const variant
    // or pass a copy.
    virtual uint32 importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                  char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                  uint8 factor, uint8 notifySetter, uint8 option,
                                  MMS::ISetChecker const* checker, uint32 notifyMode) = 0;
    // The writable blob of importDataFast applies here too. Three lengths are in play: size for
    // blob, filterSize for filter and length for address.
    virtual uint32 importData(void* blob, uint32 size, void const* filter, uint32 filterSize,
                              char const* root, char const* address, uint32 length, uint32 const* channels,
                              uint32 channelCount, uint8 factor, uint8 notifySetter, uint8 option,
                              MMS::ISetChecker const* checker, uint32 notifyMode) = 0;
    // There is no root, address or channel argument, so a dump cannot be aimed at one node as
    // importData can. dump is const, so the caller's buffer may be read-only.
    virtual uint32 setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                              uint32 filterSize, uint8 factor, uint8 notifySetter,
                                              uint8 option, MMS::ISetChecker const* checker,
                                              uint32 notifyMode) = 0;
    // As with importDataFast, the main buffer is not const and may be overwritten; filterDump is
    // const in both dump setters.
    virtual uint32 setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize,
                               uint8 factor, uint8 notifySetter, uint8 option,
                               MMS::ISetChecker const* checker, uint32 notifyMode) = 0;
    // fast and channels share one count: with depth 3 the caller supplies three address entries
    // and three channels.
    virtual uint32 setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                              uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                              uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                              uint32 notifyMode) = 0;
    // length measures address and channelCount measures channels. Exchanging the two compiles, but
    // then both arrays are described wrongly.
    virtual uint32 setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                          uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                          uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                          uint32 notifyMode) = 0;
    // firstChannels and lastChannels hold the two ends of the channel ranges under the shared
    // depth. One factor serves the whole call; setPrmAndFactorArrayFast takes a factor array
    // instead.
    virtual uint32 setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                   uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                   uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode,
                                   uint8 option, MMS::ISetChecker const* checker, uint32 linkOption,
                                   uint32 notifyMode) = 0;
    // One channelCount describes both range arrays, so they must be equally long.
    virtual uint32 setPrmArray(HVariantArray const& values, char const* root, char const* address,
                               uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                               uint32 channelCount, uint8 factor, uint8 repeat, uint8 notifySetter,
                               uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                               uint32 linkOption, uint32 notifyMode) = 0;
    // factors comes without a count, so the callee cannot check its length; the caller must
    // provide as many entries as the chosen range and singleFactor call for.
    virtual uint32 setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                            uint32 const* firstChannels, uint32 const* lastChannels,
                                            uint32 depth, uint8 const* factors, uint8 repeat,
                                            uint8 singleFactor, uint8 notifySetter, uint16 checkMode,
                                            uint8 option, MMS::ISetChecker const* checker, uint32 linkOption,
                                            uint32 notifyMode) = 0;
    // repeat, singleFactor and notifySetter are neighbours of the same type, so a swapped pair
    // compiles without complaint. Keep the declared order when adding or moving arguments.
    virtual uint32 setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                        uint32 length, uint32 const* firstChannels,
                                        uint32 const* lastChannels, uint32 channelCount, uint8 const* factors,
                                        uint8 repeat, uint8 singleFactor, uint8 notifySetter,
                                        uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                                        uint32 linkOption, uint32 notifyMode) = 0;
    // Takes a root name and no node address, checker or notifyMode, so none of these can be chosen
    // when going back to defaults.
    virtual uint32 setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter) = 0;

    // ---- checks
    virtual uint32 checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                                uint16 checkMode) = 0;
    // value is a non-const pointer, unlike in setPrm, so the signature lets the check alter it.
    // Keep a copy if the original is needed afterwards.
    virtual uint32 checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                            uint16 checkMode) = 0;
    // The yes-or-no answer arrives in out, while the return value tells how the call itself went.
    // Do not test the return value as if it were the answer.
    virtual uint32 isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                 uint32 depth, uint8 clear) = 0;
    virtual uint32 isChanged(uint8* out, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount, uint8 clear) = 0;
    // Changed and imported are separate questions with a clear argument each, just as the exports
    // take clearDirty apart from clearImport.
    virtual uint32 isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                  uint32 depth, uint8 clear) = 0;
    virtual uint32 isImported(uint8* out, char const* root, char const* address, uint32 length,
                              uint32 const* channels, uint32 channelCount, uint8 clear) = 0;

    // ---- roots
    virtual uint32 getRootNum(uint32* out) = 0;
    // getRootNum gives the number of roots to step through with index. The signature carries no
    // buffer size, so out must have enough room beforehand.
    virtual uint32 getRootIdentifier(char* out, uint32 index) = 0;
    virtual uint32 getDescName(char* out, char const* root) = 0;
    virtual uint32 getDepth(uint32* out, char const* root) = 0;
    virtual uint32 getPrmNum(uint32* out, char const* root) = 0;
    virtual uint32 getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getTransactionDirty(uint8* out, char const* root) = 0;

    // ---- exports and dump
    virtual uint32 getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                         uint8 wholeLastLevel) = 0;
    // Give the later export the same ranges and the same rangesOnAllLevels, since a size obtained
    // for other ranges need not fit.
    virtual uint32 getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                          uint32 const* firstChannels, uint32 const* lastChannels,
                                          uint32 depth, uint8 rangesOnAllLevels) = 0;
    // The size is asked for without channels, although exportData takes them. Use the same
    // wholeLastLevel in both calls so that the buffer suits what is exported.
    virtual uint32 getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                                     uint8 wholeLastLevel) = 0;
    virtual uint32 getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                      uint32 const* firstChannels, uint32 const* lastChannels,
                                      uint32 channelCount, uint8 rangesOnAllLevels) = 0;
    // bufferSize is the room offered and written is the amount reported back. factorsOut has no
    // count beside it, so the caller must size it for the export requested.
    virtual uint32 exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                  uint32 const* fast, uint32 const* channels, uint32 depth,
                                  uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint8 clearImport,
                                  uint8* factorsOut) = 0;
    // Unlike in exportDataFast, the factor buffer comes with factorsCount, so the callee can tell
    // how much room there is.
    virtual uint32 exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                   uint32 const* fast, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels,
                                   uint8 clearDirty, uint8 byteOrder, uint8 clearImport, uint8* factorsOut,
                                   uint32 factorsCount) = 0;
    virtual uint32 exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                              char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                              uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint8 clearImport,
                              uint8* factorsOut) = 0;
    virtual uint32 exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                               char const* address, uint32 length, uint32 const* firstChannels,
                               uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                               uint8 clearDirty, uint8 byteOrder, uint8 clearImport, uint8* factorsOut,
                               uint32 factorsCount) = 0;
    // Comes before getDumpFast, to learn how large its buffer has to be.
    virtual uint32 getDumpSizeFast(uint32* size) = 0;
    virtual uint32 getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty,
                               uint8 byteOrder) = 0;

    // ---- value reads
    virtual uint32 getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                              uint32 const* channels, uint32 depth, uint8 clear) = 0;
    // Value and factor come back from one call, so the caller need not fetch them separately and
    // risk a change in between.
    virtual uint32 getPrm(HVariant* value, uint8* factor, char const* root, char const* address,
                          uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear) = 0;
    // count is the one size given for the outputs, so factors needs room for that many entries.
    virtual uint32 getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                   uint32 const* fast, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 clear) = 0;
    virtual uint32 getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                               char const* address, uint32 length, uint32 const* firstChannels,
                               uint32 const* lastChannels, uint32 channelCount, uint8 clear) = 0;
    // A third output, dirty, joins values and factors under the same count: for count 4, supply
    // four factor entries and four dirty entries.
    virtual uint32 getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                           char const* root, uint32 const* fast, uint32 const* firstChannels,
                                           uint32 const* lastChannels, uint32 depth, uint8 clear) = 0;
    virtual uint32 getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                       char const* root, char const* address, uint32 length,
                                       uint32 const* firstChannels, uint32 const* lastChannels,
                                       uint32 channelCount, uint8 clear) = 0;

    // ---- change queries
    virtual uint32 getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut, uint32* channelsOut,
                                         uint32* depthOut, uint32 capacity, char const* root,
                                         uint32 const* fast, uint32 const* channels, uint32 depth,
                                         uint8 clear) = 0;
    // Overload for callers that want the address alone: without value and factor it has nine
    // parameters instead of eleven, which is how the compiler tells the two apart.
    virtual uint32 getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                         uint32 capacity, char const* root, uint32 const* fast,
                                         uint32 const* channels, uint32 depth, uint8 clear) = 0;
    // The address found comes back as text limited by addressSize; capacity belongs to
    // channelsOut.
    virtual uint32 getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                                     uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                     char const* address, uint32 length, uint32 const* channels,
                                     uint32 channelCount, uint8 clear) = 0;
    virtual uint32 getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                     uint32* depthOut, uint32 capacity, char const* root, char const* address,
                                     uint32 length, uint32 const* channels, uint32 channelCount,
                                     uint8 clear) = 0;
    // Gives back channels but no address, which suits a caller that already knows the node it is
    // asking about.
    virtual uint32 getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                       uint32 capacity, char const* root, uint32 const* fast,
                                       uint32 const* channels, uint32 depth, uint8 clear) = 0;
    virtual uint32 getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                       char const* root, uint32 const* fast, uint32 const* channels,
                                       uint32 depth, uint8 clear) = 0;
    virtual uint32 getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                   uint32 capacity, char const* root, char const* address, uint32 length,
                                   uint32 const* channels, uint32 channelCount, uint8 clear) = 0;
    virtual uint32 getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                   char const* address, uint32 length, uint32 const* channels,
                                   uint32 channelCount, uint8 clear) = 0;
    // Reports where an import happened, so it has no value or factor outputs and no overload with
    // them.
    virtual uint32 getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                                 uint32 capacity, char const* root, uint32 const* fast,
                                                 uint32 const* channels, uint32 depth, uint8 clear) = 0;
    virtual uint32 getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                             uint32* depthOut, uint32 capacity, char const* root,
                                             char const* address, uint32 length, uint32 const* channels,
                                             uint32 channelCount, uint8 clear) = 0;

    // ---- structure
    virtual uint32 getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast,
                                          uint32 depth) = 0;
    virtual uint32 getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    // Names the child by its parent's address plus childIndex, whereas getNodeNameFast takes the
    // fast address of the node itself.
    virtual uint32 getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                                    uint32 childIndex) = 0;
    virtual uint32 getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) = 0;
    // depth comes before fast, the reverse of the other Fast methods that take both.
    // Implementations must accept null outputs: IFieldWrapper::getNodeDataSizeFast passes null for
    // five of the six and asks for dataSize alone.
    virtual uint32 getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                   uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                                   uint32 const* fast) = 0;
    // The same rule on null outputs holds here, because IFieldWrapper::getNodeDataSize asks for
    // dataSize alone.
    virtual uint32 getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                               uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                               uint32 length) = 0;

    // ---- attributes
    virtual uint32 getPrmAttribFast(MMS::T_PRM_ATTRIB* out, char const* root, uint32 const* fast,
                                    uint32 depth) = 0;
    virtual uint32 getPrmAttrib(MMS::T_PRM_ATTRIB* out, char const* root, char const* address,
                                uint32 length) = 0;
    virtual uint32 getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmType(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    // Takes channels, unlike the min, max, step and nominal getters, so an implementation can give
    // a different default for each channel.
    virtual uint32 getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 const* channels,
                                 uint32 depth) = 0;
    // Implementations are also reached through the shorter overload, which passes five zeros and a
    // channelCount of 5 whatever the address.
    virtual uint32 getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount) = 0;
    // Channel 0 on every level.
    virtual uint32 getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth);
    // A derived class that overrides just the longer getPrmDef hides this one from calls made on
    // the derived type; calls through IFacade still find it.
    virtual uint32 getPrmDef(HVariant* out, char const* root, char const* address, uint32 length);
    virtual uint32 getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    // Ask this before getPrmUnitFast, whose text buffer is passed without a size.
    virtual uint32 getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmUnit(char* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmKind(uint32* out, char const* root, char const* address, uint32 length) = 0;
    // Serves getPrmNameFormatFast in the same way: learn the size first, then pass a buffer large
    // enough.
    virtual uint32 getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast,
                                            uint32 depth) = 0;
    virtual uint32 getPrmNameFormatSize(uint32* out, char const* root, char const* address,
                                        uint32 length) = 0;
    virtual uint32 getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) = 0;

    // Virtual so that deleting an implementation through an IFacade pointer runs the derived
    // destructor.
    virtual ~IFacade() = default;
};

} // namespace DeviceControl

#endif // DEVCTRL_IFACADE_H
